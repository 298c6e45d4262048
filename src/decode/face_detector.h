// Faces in a picture: dlib's HOG frontal face detector (its model compiled in), run in the decoder process on a
// copy of the picture it has already averaged down.
//
// The detector finds upright faces of about 80 pixels and more. A copy is searched with its long side at
// kFaceSearchSide pixels (a smaller one enlarged, a larger one reduced; one near that size as it is), so faces of
// about a twenty-fifth of the picture's long side and more are found; phone photos of groups hold such faces.
//
// dlib scans every level of a pyramid of the picture (each level 5/6 of the one before) with its five filters;
// the largest levels, where the smallest faces are found, cost most. The quick search scans the levels from
// kWholeLevelSide down whole, and each larger level only where the level just smaller than it holds a lead: a
// window scoring at least kLeadMargin under the detector's threshold (a face of a level scores well above that
// one level smaller, where it is a sixth too small for the window). Where it scans, it computes exactly what
// dlib's own search computes there, so it finds the faces dlib's whole search finds unless a face leaves no lead
// one level smaller.
//
// The search is compiled twice, for any x86-64 processor and with AVX2 (about a fifth quicker: dlib's HOG features
// and filters eight floats at a time); the program uses the second where the processor and the system have it.
// Both compute the same boxes.
#pragma once

#include <vector>

#include "pixels/image.h"

namespace tessary {

inline constexpr std::int32_t kFaceSearchSide = 2000;
// A copy whose long side lies between these is searched at its own size (the decoder's copy of a photo decoded
// reduced, not averaged again); any other is brought to kFaceSearchSide first.
inline constexpr std::int32_t kFaceSearchLeast = kFaceSearchSide * 9 / 10;
inline constexpr std::int32_t kFaceSearchMost = kFaceSearchSide * 6 / 5;

// The pyramid's levels searched whole: the first whose long side is at most this (964 pixels of a 2000-pixel
// copy, its fifth level) and the smaller ones.
inline constexpr long kWholeLevelSide = 1000;
// How far under the detector's threshold a window is still a lead for the next larger level.
inline constexpr double kLeadMargin = 1.2;

enum class FaceSearch {
  Quick,       // the larger levels only around leads (the program's own)
  Everywhere,  // every level whole, as dlib's detector itself searches (the reference the quick one is held to)
};

enum class FaceCode {
  Fastest,   // AVX2 where the processor and the system have it, else Portable
  Portable,  // any x86-64 processor
};

// The faces' boxes, in the copy's own pixels, most certain first. The detector is made once in a thread, on
// the first call.
std::vector<Rect> detect_faces(const Image& copy, FaceSearch search = FaceSearch::Quick,
                               FaceCode code = FaceCode::Fastest);

// Whether FaceCode::Fastest searches with AVX2 here.
bool face_search_uses_avx2();

// The two compiled copies of the search (face_search_portable.cpp, face_search_avx2.cpp); detect_faces picks one.
std::vector<Rect> detect_faces_portable(const Image& copy, FaceSearch search);
std::vector<Rect> detect_faces_avx2(const Image& copy, FaceSearch search);

}  // namespace tessary
