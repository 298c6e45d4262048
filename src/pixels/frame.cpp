/*
 * Works out crop rectangles in whole pixels, keeping no state: each call takes a rectangle or a
 * size and returns a new rectangle. Portrait frames are reduced to one unit k, so that 2k x 3k is
 * exactly 2:3, and a shared helper fits the result into the picture. Moving, centring and zooming
 * start from the caller's current frame; mapping to the stored orientation is a separate
 * conversion of the finished rectangle.
 */
#include "pixels/frame.h"

#include <algorithm>

namespace tessary {
namespace {

// One frame unit: a frame is 2k x 3k.
std::int32_t largest_unit(Size picture) { return std::max(1, std::min(picture.width / 2, picture.height / 3)); }

Rect placed(std::int32_t k, std::int32_t left, std::int32_t top, Size picture) {
  // A picture under 2 wide or 3 high still gets k = 1, so the frame is cut to the picture here;
  // this also keeps the upper bounds of the clamps below from going negative.
  const std::int32_t w = std::min(2 * k, picture.width), h = std::min(3 * k, picture.height);
  left = std::clamp(left, 0, picture.width - w);
  top = std::clamp(top, 0, picture.height - h);
  return {left, top, left + w, top + h};
}

}  // namespace

Rect largest_frame(Size picture) {
  const std::int32_t k = largest_unit(picture);
  return placed(k, (picture.width - 2 * k) / 2, (picture.height - 3 * k) / 2, picture);
}

Rect largest_square(Size picture) {
  const std::int32_t side = std::min(picture.width, picture.height);
  const std::int32_t left = (picture.width - side) / 2, top = (picture.height - side) / 2;
  return {left, top, left + side, top + side};
}

Rect largest_frame_of_shape(Size picture, FrameShape shape) {
  return shape == FrameShape::Square ? largest_square(picture) : largest_frame(picture);
}

Rect moved_frame(Rect frame, Size picture, std::int32_t dx, std::int32_t dy) {
  const std::int32_t w = frame.width(), h = frame.height();
  // The inner max keeps the clamp's bounds in order when the frame is wider than the picture; left
  // is then 0.
  const std::int32_t left = std::clamp(frame.left + dx, 0, std::max(0, picture.width - w));
  const std::int32_t top = std::clamp(frame.top + dy, 0, std::max(0, picture.height - h));
  return {left, top, left + w, top + h};
}

Rect centred_frame(Rect frame, Size picture) {
  const std::int32_t w = std::min(frame.width(), picture.width), h = std::min(frame.height(), picture.height);
  const std::int32_t left = (picture.width - w) / 2, top = (picture.height - h) / 2;
  return {left, top, left + w, top + h};
}

Rect zoomed_frame(Rect frame, Size picture, int steps, FrameShape shape) {
  if (shape == FrameShape::Square) {
    const std::int32_t most = std::max(1, std::min(picture.width, picture.height));
    const std::int32_t least = std::min(most, kMinSquareSide);
    std::int32_t side = std::max(1, frame.width());
    // Steps compound on the rounded-down tenth, at least 1 pixel: 100, 90, 81. Stepping back gives
    // 89, then 97, so zooming does not exactly reverse. The limits apply only after the last step.
    for (; steps > 0; --steps) side = side - std::max(1, side / 10);
    for (; steps < 0; ++steps) side = side + std::max(1, side / 10);
    side = std::clamp(side, least, most);
    const std::int32_t cx2 = frame.left + frame.right, cy2 = frame.top + frame.bottom;
    const std::int32_t left = std::clamp((cx2 - side) / 2, 0, picture.width - side);
    const std::int32_t top = std::clamp((cy2 - side) / 2, 0, picture.height - side);
    return {left, top, left + side, top + side};
  }
  const std::int32_t most = largest_unit(picture);
  // In units: 32 / 2 = 16, lowered to most for small pictures so that the clamp's bounds stay
  // ordered.
  const std::int32_t least = std::min(most, kMinFrameSize.width / 2);
  std::int32_t k = std::max(1, frame.width() / 2);
  for (; steps > 0; --steps) k = k - std::max(1, k / 10);
  for (; steps < 0; ++steps) k = k + std::max(1, k / 10);
  k = std::clamp(k, least, most);
  // About the centre, in doubled units so that odd sizes keep it exactly.
  const std::int32_t cx2 = frame.left + frame.right, cy2 = frame.top + frame.bottom;
  // A 320x480 frame at (320, 0) in a 960x480 picture, one step in: k goes from 160 to 144, giving
  // left (960 - 288) / 2 = 336 and top (480 - 432) / 2 = 24.
  return placed(k, (cx2 - 2 * k) / 2, (cy2 - 3 * k) / 2, picture);
}

Rect stored_region(Rect r, Size stored, int orientation) {
  const std::int32_t W = stored.width, H = stored.height;
  switch (orientation) {
    case 2: return {W - r.right, r.top, W - r.left, r.bottom};
    case 3: return {W - r.right, H - r.bottom, W - r.left, H - r.top};
    case 4: return {r.left, H - r.bottom, r.right, H - r.top};
    case 5: return {r.top, r.left, r.bottom, r.right};
    // Upright x runs against stored y. With 6000x4000 stored, upright {0, 0, 1000, 500} becomes
    // {0, 3000, 500, 4000}; the exclusive right edge turns into the inclusive top, so no 1 is
    // subtracted.
    case 6: return {r.top, H - r.right, r.bottom, H - r.left};
    case 7: return {W - r.bottom, H - r.right, W - r.top, H - r.left};
    case 8: return {W - r.bottom, r.left, W - r.top, r.right};
    default: return r;
  }
}

}  // namespace tessary
