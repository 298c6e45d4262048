#include "decode/face_detector.h"

#include <algorithm>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms/interpolation.h>

namespace tessary {

std::vector<Rect> detect_faces(const Image& copy) {
  if (copy.empty()) return {};
  // Building the detector's model takes a good part of a detection: once a process.
  static dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();

  dlib::array2d<unsigned char> grey(copy.height(), copy.width());
  for (std::int32_t y = 0; y < copy.height(); ++y) {
    const Pixel* row = copy.row(y);
    for (std::int32_t x = 0; x < copy.width(); ++x) {
      const Pixel p = row[x];
      grey[y][x] = static_cast<unsigned char>((2126 * red(p) + 7152 * green(p) + 722 * blue(p) + 5000) / 10000);
    }
  }
  const std::int32_t long_side = std::max(copy.width(), copy.height());
  const double scale = static_cast<double>(kFaceSearchSide) / long_side;
  dlib::array2d<unsigned char> searched(std::max<long>(1, std::lround(copy.height() * scale)),
                                        std::max<long>(1, std::lround(copy.width() * scale)));
  dlib::resize_image(grey, searched);

  std::vector<Rect> faces;
  for (const dlib::rectangle& r : detector(searched)) {
    // Back into the copy's pixels, kept inside it; dlib's rectangles include their right and bottom.
    auto back = [&](long v, std::int32_t most) {
      return std::clamp(static_cast<std::int32_t>(std::lround(v / scale)), 0, most);
    };
    const Rect face{back(r.left(), copy.width()), back(r.top(), copy.height()), back(r.right() + 1, copy.width()),
                    back(r.bottom() + 1, copy.height())};
    if (face.width() > 0 && face.height() > 0) faces.push_back(face);
  }
  return faces;
}

}  // namespace tessary
