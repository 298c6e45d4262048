// 智能取景: the frame of a set placed on the picture's subject by itself.
//
// The choice is a pure function of what was found in the picture (faces, or without faces the attention map's
// subject) and of the layout, so it can be worked out and tested on boxes alone:
//  - A face counts as kept whole when its head (the detector's box with a margin for hair and chin, head_box)
//    lies inside the frame.
//  - It counts as well placed when, brought into the set, the head lies inside one piece: the wall's cover (the
//    picture's rows 0-319 of 480) or one tile, the nine-grid's one tile, so no seam runs through it; and, with
//    the badges on, when it lies clear of both badges.
//  - Frames are compared by the faces kept whole (all of them when they fit together, else the largest group
//    that does), then the faces well placed, then their size (the largest frame of the layout's proportion that
//    the picture allows, down to half its side where a smaller frame keeps more faces whole or well placed),
//    then how near their centre lies to the picture's centre.
//  - Without faces the largest frame is centred on the attention subject (kept inside the picture), which keeps
//    the subject whole whenever it fits; with neither, the centred largest frame.
// Every comparison is exact, in 64-bit integers: a head that one seam crosses by a fraction of a pixel is cut.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pixels/image.h"
#include "pipeline/layout.h"

namespace tessary::pipeline {

// What decides the frame.
enum class FrameBasis { Faces, Attention, Centre };

struct Subject {
  std::vector<Rect> faces;        // the detector's face boxes, in pixels of the upright picture
  std::optional<Rect> attention;  // without faces: where the attention map puts the subject, likewise
};

struct ChosenFrame {
  Rect region{};  // of the upright picture, of the layout's proportion
  FrameBasis basis = FrameBasis::Centre;
  int faces = 0;         // faces taken into account
  int faces_whole = 0;   // of them, whose heads the region holds
  int faces_placed = 0;  // of those, whose heads lie inside one piece (and clear of the badges)
};

// The most faces taken into account: the largest ones, by area (a crowd's smallest faces decide nothing).
inline constexpr int kMaxFrameFaces = 32;

// The steps between the largest frame and its half: the side shrinks by a twentieth of the largest side a step.
inline constexpr int kFrameSizeSteps = 10;

// The head around a face box: a face box covers brows to chin and cheek to cheek; the head reaches half a box
// higher (forehead and hair), a fifth lower (chin) and a fifth wider on each side (ears), clipped to the picture.
Rect head_box(Rect face, Size picture);

// Where, in the layout's source picture (layout.source, the region averaged to it), the pieces lie, and the
// badges when they are stamped: what the frame keeps heads inside of and clear of.
struct FrameTargets {
  Size source{};
  std::vector<Rect> pieces;  // each piece's part of the source picture (the wall's cover: rows 0-319 of 480)
  std::vector<Rect> avoid;   // the badges' rectangles on the source picture, when stamped
};
FrameTargets frame_targets(const Layout& layout, bool badges);

// The frame for a picture of this (upright) size.
ChosenFrame choose_frame(Size picture, const Subject& subject, const Layout& layout, bool badges);
ChosenFrame choose_frame(Size picture, const Subject& subject, FrameShape shape, const FrameTargets& targets);

}  // namespace tessary::pipeline
