// The face detector's search, compiled twice: for any x86-64 processor (face_search_portable.cpp) and with AVX2
// (face_search_avx2.cpp, which renames dlib's namespace so that none of its templates, instantiated there with
// AVX2 instructions, is shared with the other copy). Each defines TESSARY_FACE_SEARCH, the name of its
// search, before including this file; face_detector.cpp picks one when the program runs.
//
// Included by those two files only.
#ifndef TESSARY_FACE_SEARCH
#error "define TESSARY_FACE_SEARCH, the search's name, before including face_search.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms/interpolation.h>

#include "decode/face_detector.h"
#include "dlib_frontal_faces.inc"

namespace tessary {

namespace {

using Scanner = dlib::scan_fhog_pyramid<dlib::pyramid_down<6>>;
using Grey = dlib::array2d<unsigned char>;

// The detector's model, taken apart so that one level, or a part of one, can be scanned at a time: a scanner of a
// single level and the five filters with their thresholds, as dlib's detector builds and applies them.
struct Model {
  Model() {
    // dlib's get_frontal_face_detector() expands its compressed copy of the model first (about 180 ms); the
    // build has expanded it already.
    dlib::frontal_face_detector detector;
    std::istringstream serialised(std::string(kSerialisedFrontalFaces, kSerialisedFrontalFacesSize));
    dlib::deserialize(detector, serialised);
    const Scanner& whole = detector.get_scanner();
    scanner.copy_configuration(whole);
    scanner.set_max_pyramid_levels(1);
    min_level_width = whole.get_min_pyramid_layer_width();
    min_level_height = whole.get_min_pyramid_layer_height();
    overlap = detector.get_overlap_tester();
    for (unsigned long i = 0; i < detector.num_detectors(); ++i) {
      filters.push_back(whole.build_fhog_filterbank(detector.get_w(i)));
      thresholds.push_back(detector.get_w(i)(whole.get_num_dimensions()));
    }
  }
  Scanner scanner;
  unsigned long min_level_width = 0, min_level_height = 0;
  dlib::test_box_overlap overlap;
  std::vector<Scanner::fhog_filterbank> filters;
  std::vector<double> thresholds;
};

struct Found {
  double confidence;     // the window's score less its filter's threshold
  dlib::rectangle box;   // in the searched picture's pixels
  int level;
};

// Pixels a scanned part reaches beyond where its boxes may lie, a multiple of the detector's 8-pixel cells so
// that the part's cells are the level's own: a box this far inside a part's cut edges is scored on cells (and
// their neighbours' normalisation) that lie wholly inside it, so exactly as on the whole level.
constexpr long kReach = 32;
constexpr long kCell = 8;

// Scans `area` of a level (where a box may lie, in the level's pixels; the whole level when it covers it) with
// every filter and adds the windows scoring at least `floor` above their threshold.
void scan(Model& model, const Grey& level, int index, dlib::rectangle area, double floor, std::vector<Found>& out) {
  const dlib::pyramid_down<6> pyramid;
  const long x0 = std::max(0L, (area.left() - kReach) / kCell * kCell);
  const long y0 = std::max(0L, (area.top() - kReach) / kCell * kCell);
  const long x1 = std::min(level.nc(), area.right() + 1 + kReach);
  const long y1 = std::min(level.nr(), area.bottom() + 1 + kReach);
  if (x1 - x0 < kCell || y1 - y0 < kCell) return;
  const bool whole = x0 == 0 && y0 == 0 && x1 == level.nc() && y1 == level.nr();
  Grey part;
  if (whole) {
    model.scanner.load(level);
  } else {
    part.set_size(y1 - y0, x1 - x0);
    for (long y = y0; y < y1; ++y) std::copy(&level[y][x0], &level[y][x0] + (x1 - x0), &part[y - y0][0]);
    model.scanner.load(part);
  }
  const long width = x1 - x0, height = y1 - y0;
  std::vector<std::pair<double, dlib::rectangle>> windows;
  for (size_t f = 0; f < model.filters.size(); ++f) {
    model.scanner.detect(model.filters[f], windows, model.thresholds[f] + floor);
    for (const auto& [score, box] : windows) {
      // A box near a cut edge was scored on cells the cut changed; the part next to it scans it whole.
      constexpr long inside = kReach - kCell;
      if ((x0 > 0 && box.left() < inside) || (y0 > 0 && box.top() < inside) ||
          (x1 < level.nc() && box.right() > width - 1 - inside) ||
          (y1 < level.nr() && box.bottom() > height - 1 - inside)) {
        continue;
      }
      out.push_back({score - model.thresholds[f], pyramid.rect_up(dlib::translate_rect(box, x0, y0), index), index});
    }
  }
}

// The parts of a level to scan: where a box of that level may lie around the leads found one level smaller (each
// lead's box, two fifths of its width larger each side), joined where they touch; each part is the bounding box of one joined
// group, in the level's pixels.
std::vector<dlib::rectangle> parts_around(const std::vector<Found>& leads, const Grey& level, int index) {
  const dlib::pyramid_down<6> pyramid;
  const long columns = (level.nc() + kCell - 1) / kCell, rows = (level.nr() + kCell - 1) / kCell;
  std::vector<std::uint8_t> marked(static_cast<size_t>(columns * rows), 0);
  bool any = false;
  for (const Found& lead : leads) {
    if (lead.level != index + 1) continue;
    dlib::rectangle box = pyramid.rect_down(lead.box, index);
    box = dlib::grow_rect(box, static_cast<long>(box.width() * 2 / 5)).intersect(dlib::get_rect(level));
    if (box.is_empty()) continue;
    any = true;
    for (long r = box.top() / kCell; r <= box.bottom() / kCell; ++r) {
      for (long c = box.left() / kCell; c <= box.right() / kCell; ++c) marked[r * columns + c] = 1;
    }
  }
  std::vector<dlib::rectangle> parts;
  if (!any) return parts;
  // Joined groups of marked cells (each cell touching its eight neighbours), one pass with a stack.
  std::vector<long> stack;
  for (long start = 0; start < columns * rows; ++start) {
    if (marked[start] != 1) continue;
    long left = start % columns, right = left, top = start / columns, bottom = top;
    marked[start] = 2;
    stack.push_back(start);
    while (!stack.empty()) {
      const long cell = stack.back();
      stack.pop_back();
      const long r = cell / columns, c = cell % columns;
      left = std::min(left, c), right = std::max(right, c), top = std::min(top, r), bottom = std::max(bottom, r);
      for (long nr = std::max(0L, r - 1); nr <= std::min(rows - 1, r + 1); ++nr) {
        for (long nc = std::max(0L, c - 1); nc <= std::min(columns - 1, c + 1); ++nc) {
          if (marked[nr * columns + nc] == 1) {
            marked[nr * columns + nc] = 2;
            stack.push_back(nr * columns + nc);
          }
        }
      }
    }
    parts.push_back(dlib::rectangle(left * kCell, top * kCell, std::min(level.nc(), (right + 1) * kCell) - 1,
                                    std::min(level.nr(), (bottom + 1) * kCell) - 1));
  }
  // Parts together as large as the level (with what each reaches beyond itself) cost more than the level whole.
  double area = 0;
  for (const dlib::rectangle& part : parts) {
    area += static_cast<double>(part.width() + 2 * kReach) * static_cast<double>(part.height() + 2 * kReach);
  }
  if (area >= static_cast<double>(level.nc()) * static_cast<double>(level.nr())) return {dlib::get_rect(level)};
  return parts;
}

// dlib's detector on one picture: the same pyramid (each level made from the one before by pyramid_down<6>,
// down to its smallest level size), the same filters and thresholds, and its suppression of overlapping boxes.
std::vector<dlib::rectangle> search(Grey& picture, FaceSearch how) {
  thread_local Model model;  // a scanner holds the level it scans: one a thread (about 1 ms to make)
  std::vector<Grey> levels(1);
  levels[0].swap(picture);  // the picture is the first level (not copied: 3 MB a photo)
  const dlib::pyramid_down<6> pyramid;
  for (dlib::rectangle rect = pyramid.rect_down(dlib::get_rect(levels[0]));
       rect.width() >= model.min_level_width &&
       rect.height() >= model.min_level_height;
       rect = pyramid.rect_down(rect)) {
    Grey next;
    pyramid(levels.back(), next);
    levels.push_back(std::move(next));
  }
  const int count = static_cast<int>(levels.size());
  int whole_from = 0;
  if (how == FaceSearch::Quick) {
    while (whole_from + 1 < count && std::max(levels[whole_from].nc(), levels[whole_from].nr()) > kWholeLevelSide) {
      ++whole_from;
    }
  }
  const double floor = how == FaceSearch::Everywhere ? 0 : -kLeadMargin;
  std::vector<Found> found;
  for (int l = count - 1; l >= whole_from; --l) scan(model, levels[l], l, dlib::get_rect(levels[l]), floor, found);
  for (int l = whole_from - 1; l >= 0; --l) {
    for (const dlib::rectangle& part : parts_around(found, levels[l], l)) scan(model, levels[l], l, part, floor, found);
  }
  // The most certain first; a box overlapping one kept already is the same face.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.confidence > b.confidence; });
  std::vector<dlib::rectangle> faces;
  for (const Found& f : found) {
    if (f.confidence < 0) break;
    if (std::none_of(faces.begin(), faces.end(), [&](const dlib::rectangle& kept) { return model.overlap(kept, f.box); })) {
      faces.push_back(f.box);
    }
  }
  return faces;
}

}  // namespace

std::vector<Rect> TESSARY_FACE_SEARCH(const Image& copy, FaceSearch how) {
  if (copy.empty()) return {};
  Grey grey(copy.height(), copy.width());
  for (std::int32_t y = 0; y < copy.height(); ++y) {
    const Pixel* row = copy.row(y);
    for (std::int32_t x = 0; x < copy.width(); ++x) {
      const Pixel p = row[x];
      grey[y][x] = static_cast<unsigned char>((2126 * red(p) + 7152 * green(p) + 722 * blue(p) + 5000) / 10000);
    }
  }
  const std::int32_t long_side = std::max(copy.width(), copy.height());
  const bool as_it_is = long_side >= kFaceSearchLeast && long_side <= kFaceSearchMost;
  const double scale = as_it_is ? 1.0 : static_cast<double>(kFaceSearchSide) / long_side;
  Grey searched;
  if (as_it_is) {
    searched.swap(grey);
  } else {
    searched.set_size(std::max<long>(1, std::lround(copy.height() * scale)),
                      std::max<long>(1, std::lround(copy.width() * scale)));
    dlib::resize_image(grey, searched);
  }

  std::vector<Rect> faces;
  for (const dlib::rectangle& r : search(searched, how)) {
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
