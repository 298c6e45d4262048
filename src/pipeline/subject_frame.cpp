#include "pipeline/subject_frame.h"

#include <algorithm>
#include <bit>

#include "pixels/frame.h"

namespace tessary::pipeline {
namespace {

using Mask = std::uint32_t;  // one bit a face
static_assert(kMaxFrameFaces <= 32);

// One axis of the search. A head spans [lo, hi) picture pixels; the frame spans [x, x + w) of the picture's
// extent; the source picture (the frame averaged) spans [0, s). Source coordinate u lies at picture coordinate
// x + u * w / s, so "the head's part of the source lies within [a, b)" is (lo - x) * s >= a * w and
// (hi - x) * s <= b * w, and "it overlaps [a, b)" is (hi - x) * s > a * w and (lo - x) * s < b * w.
struct Span {
  std::int64_t lo, hi;
};

struct Axis {
  std::int64_t extent = 0;  // the picture's width or height
  std::int64_t source = 0;  // the source picture's
  std::vector<Span> inside;  // the pieces' spans on this axis, in source coordinates
  std::vector<Span> avoid;   // the badges'
};

// The frame positions worth looking at on one axis: every position where some head enters or leaves the frame, a
// piece or a badge's band, together with the ends and the centre. The best frame lies at one of them: for a given
// set of satisfied conditions the positions allowed form intervals whose ends are among these, and the position
// nearest the centre in an interval is the centre or one of its ends.
std::vector<std::int64_t> candidates(const Axis& axis, const std::vector<Span>& heads, std::int64_t w) {
  const std::int64_t most = axis.extent - w;
  std::vector<std::int64_t> out{0, most, most / 2};
  auto add_edge = [&](std::int64_t edge) {
    // x at which lo or hi meets the source coordinate edge: lo - edge * w / s, rounded both ways.
    const std::int64_t scaled_floor = edge * w / axis.source;
    const std::int64_t scaled_ceil = (edge * w + axis.source - 1) / axis.source;
    for (const Span& h : heads) {
      out.insert(out.end(), {h.lo - scaled_floor, h.lo - scaled_ceil, h.hi - scaled_floor, h.hi - scaled_ceil});
    }
  };
  for (const Span& h : heads) out.insert(out.end(), {h.lo, h.hi - w});
  for (const Span& p : axis.inside) add_edge(p.lo), add_edge(p.hi);
  for (const Span& b : axis.avoid) add_edge(b.lo), add_edge(b.hi);
  for (std::int64_t& x : out) x = std::clamp<std::int64_t>(x, 0, most);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The masks of one frame position on one axis: which heads the frame holds, which lie within each piece's span,
// which overlap each badge's.
struct Position {
  std::int64_t at = 0;
  Mask held = 0;
  std::vector<Mask> within;    // per piece
  std::vector<Mask> overlaps;  // per badge
};

Position position(const Axis& axis, const std::vector<Span>& heads, std::int64_t at, std::int64_t w) {
  Position p;
  p.at = at;
  p.within.assign(axis.inside.size(), 0);
  p.overlaps.assign(axis.avoid.size(), 0);
  const std::int64_t s = axis.source;
  for (size_t f = 0; f < heads.size(); ++f) {
    const Mask bit = Mask{1} << f;
    const std::int64_t lo = heads[f].lo - at, hi = heads[f].hi - at;
    if (lo >= 0 && hi <= w) p.held |= bit;
    for (size_t i = 0; i < axis.inside.size(); ++i) {
      if (lo * s >= axis.inside[i].lo * w && hi * s <= axis.inside[i].hi * w) p.within[i] |= bit;
    }
    for (size_t i = 0; i < axis.avoid.size(); ++i) {
      if (hi * s > axis.avoid[i].lo * w && lo * s < axis.avoid[i].hi * w) p.overlaps[i] |= bit;
    }
  }
  return p;
}

struct Score {
  int whole = -1, placed = -1, size_step = 0;
  std::int64_t distance = 0;
  // Better: more heads whole, then more well placed, then a larger frame, then nearer the centre.
  bool better_than(const Score& o) const {
    if (whole != o.whole) return whole > o.whole;
    if (placed != o.placed) return placed > o.placed;
    if (size_step != o.size_step) return size_step < o.size_step;
    return distance < o.distance;
  }
};

std::vector<Span> spans(const std::vector<Rect>& rects, bool horizontal) {
  std::vector<Span> out;
  for (const Rect& r : rects) out.push_back(horizontal ? Span{r.left, r.right} : Span{r.top, r.bottom});
  return out;
}

// The faces that decide: inside the picture, not empty, the largest kMaxFrameFaces by area.
std::vector<Rect> deciding_faces(const std::vector<Rect>& faces, Size picture) {
  std::vector<Rect> out;
  for (Rect f : faces) {
    f = {std::max(f.left, 0), std::max(f.top, 0), std::min(f.right, picture.width), std::min(f.bottom, picture.height)};
    if (f.width() > 0 && f.height() > 0) out.push_back(f);
  }
  std::stable_sort(out.begin(), out.end(), [](const Rect& a, const Rect& b) {
    return std::int64_t{a.width()} * a.height() > std::int64_t{b.width()} * b.height();
  });
  if (out.size() > static_cast<size_t>(kMaxFrameFaces)) out.resize(static_cast<size_t>(kMaxFrameFaces));
  return out;
}

Size frame_size(Size picture, FrameShape shape, int step) {
  if (shape == FrameShape::Square) {
    const std::int32_t most = std::min(picture.width, picture.height);
    const std::int32_t side = most - static_cast<std::int32_t>(std::int64_t{most} * step / (2 * kFrameSizeSteps));
    return {side, side};
  }
  const std::int32_t most = std::min(picture.width / 2, picture.height / 3);
  const std::int32_t k = most - static_cast<std::int32_t>(std::int64_t{most} * step / (2 * kFrameSizeSteps));
  return {2 * k, 3 * k};
}

}  // namespace

Rect head_box(Rect face, Size picture) {
  const std::int32_t w = face.width(), h = face.height();
  return {std::max(0, face.left - w / 5), std::max(0, face.top - h / 2), std::min(picture.width, face.right + w / 5),
          std::min(picture.height, face.bottom + h / 5)};
}

FrameTargets frame_targets(const Layout& layout, bool badges) {
  FrameTargets t;
  t.source = layout.source;
  // Composed-picture coordinates to source coordinates: the source stands at place_picture.
  const Rect place = layout.place_picture;
  auto to_source = [&](Rect r) {
    r = {std::max(r.left, place.left), std::max(r.top, place.top), std::min(r.right, place.right),
         std::min(r.bottom, place.bottom)};
    return Rect{r.left - place.left, r.top - place.top, r.right - place.left, r.bottom - place.top};
  };
  auto on_sheet = [&](int sheet, Rect r) {
    const Rect s = layout.sheets[static_cast<size_t>(sheet)];
    return Rect{r.left + s.left, r.top + s.top, r.right + s.left, r.bottom + s.top};
  };
  for (const LayoutPiece& piece : layout.piece_list()) {
    const Rect r = to_source(on_sheet(piece.sheet, piece.from));
    if (r.width() > 0 && r.height() > 0) t.pieces.push_back(r);
  }
  if (badges && layout.has_badges) {
    for (const Rect badge : {layout.certified_badge, layout.brand_badge}) {
      const Rect r = to_source(on_sheet(layout.badge_sheet, badge));
      if (r.width() > 0 && r.height() > 0) t.avoid.push_back(r);
    }
  }
  return t;
}

ChosenFrame choose_frame(Size picture, const Subject& subject, const Layout& layout, bool badges) {
  return choose_frame(picture, subject, layout.frame, frame_targets(layout, badges));
}

ChosenFrame choose_frame(Size picture, const Subject& subject, FrameShape shape, const FrameTargets& targets) {
  ChosenFrame chosen;
  chosen.region = largest_frame_of_shape(picture, shape);
  const Size largest = frame_size(picture, shape, 0);
  if (largest.width < 1 || largest.height < 1 || largest.width > picture.width || largest.height > picture.height ||
      targets.source.width < 1 || targets.source.height < 1) {
    return chosen;  // a picture smaller than one frame unit: the centred frame, as always
  }

  const std::vector<Rect> faces = deciding_faces(subject.faces, picture);
  if (faces.empty()) {
    if (subject.attention) {
      const Rect a = *subject.attention;
      chosen.basis = FrameBasis::Attention;
      chosen.region = moved_frame(chosen.region, picture, (a.left + a.right - chosen.region.left - chosen.region.right) / 2,
                                  (a.top + a.bottom - chosen.region.top - chosen.region.bottom) / 2);
    }
    return chosen;
  }

  std::vector<Rect> heads;
  for (const Rect& f : faces) heads.push_back(head_box(f, picture));
  Axis across{picture.width, targets.source.width, spans(targets.pieces, true), spans(targets.avoid, true)};
  Axis down{picture.height, targets.source.height, spans(targets.pieces, false), spans(targets.avoid, false)};
  const std::vector<Span> head_x = spans(heads, true), head_y = spans(heads, false);

  Score best;
  for (int step = 0; step <= kFrameSizeSteps; ++step) {
    const Size size = frame_size(picture, shape, step);
    if (size.width < 1 || size.height < 1) break;
    std::vector<Position> xs, ys;
    for (std::int64_t x : candidates(across, head_x, size.width)) xs.push_back(position(across, head_x, x, size.width));
    for (std::int64_t y : candidates(down, head_y, size.height)) ys.push_back(position(down, head_y, y, size.height));
    for (const Position& px : xs) {
      if (std::popcount(px.held) < best.whole) continue;  // cannot win
      for (const Position& py : ys) {
        const Mask whole = px.held & py.held;
        Mask within = 0, overlapping = 0;
        for (size_t i = 0; i < px.within.size(); ++i) within |= px.within[i] & py.within[i];
        for (size_t i = 0; i < px.overlaps.size(); ++i) overlapping |= px.overlaps[i] & py.overlaps[i];
        const std::int64_t dx = 2 * px.at + size.width - picture.width;
        const std::int64_t dy = 2 * py.at + size.height - picture.height;
        Score score{std::popcount(whole), std::popcount(whole & within & ~overlapping), step, dx * dx + dy * dy};
        if (score.better_than(best)) {
          best = score;
          chosen.region = {static_cast<std::int32_t>(px.at), static_cast<std::int32_t>(py.at),
                           static_cast<std::int32_t>(px.at) + size.width, static_cast<std::int32_t>(py.at) + size.height};
        }
      }
    }
  }
  chosen.basis = FrameBasis::Faces;
  chosen.faces = static_cast<int>(faces.size());
  chosen.faces_whole = best.whole;
  chosen.faces_placed = best.placed;
  return chosen;
}

}  // namespace tessary::pipeline
