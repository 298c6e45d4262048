// Faces in a picture: dlib's HOG frontal face detector (its model compiled in), run in the decoder process on a
// copy of the picture it has already averaged down.
//
// The detector finds upright faces of about 80 pixels and more. A copy is searched with its long side at
// kFaceSearchSide pixels (a smaller one enlarged, a larger one reduced), so faces of about a twenty-fifth of the
// picture's long side and more are found; phone photos of groups hold such faces.
#pragma once

#include <vector>

#include "pixels/image.h"

namespace tessary {

inline constexpr std::int32_t kFaceSearchSide = 2000;

// The faces' boxes, in the copy's own pixels, in the detector's order (most certain first). The detector is made
// once in a process, on the first call.
std::vector<Rect> detect_faces(const Image& copy);

}  // namespace tessary
