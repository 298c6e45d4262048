#include "pixels/attention.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessary {
namespace {

// Luma, 0 to 255, BT.709's weights in integers.
std::int32_t luma(Pixel p) {
  return static_cast<std::int32_t>((2126 * red(p) + 7152 * green(p) + 722 * blue(p) + 5000) / 10000);
}

std::int32_t luma_at(const Image& image, std::int32_t x, std::int32_t y) {
  x = std::clamp(x, 0, image.width() - 1);
  y = std::clamp(y, 0, image.height() - 1);
  return luma(image.at(x, y));
}

// Skin's direction in RGB (libvips' smartcrop uses the same one) and how near a colour's direction must lie.
constexpr double kSkin[3] = {0.78, 0.57, 0.44};
constexpr double kSkinDistance = 0.12;
constexpr std::int32_t kSkinMinLuma = 40;  // darker pixels tell no colour
// Saturation counts between these lumas.
constexpr std::int32_t kColourMinLuma = 30, kColourMaxLuma = 235;

std::uint32_t skin_score(Pixel p) {
  const double r = red(p), g = green(p), b = blue(p);
  const double length = std::sqrt(r * r + g * g + b * b);
  if (length == 0 || luma(p) < kSkinMinLuma) return 0;
  const double skin_length = std::sqrt(kSkin[0] * kSkin[0] + kSkin[1] * kSkin[1] + kSkin[2] * kSkin[2]);
  const double dr = r / length - kSkin[0] / skin_length, dg = g / length - kSkin[1] / skin_length,
               db = b / length - kSkin[2] / skin_length;
  const double distance = std::sqrt(dr * dr + dg * dg + db * db);
  if (distance >= kSkinDistance) return 0;
  return static_cast<std::uint32_t>(std::lround(255.0 * (1.0 - distance / kSkinDistance)));
}

}  // namespace

std::uint32_t attention_score(const Image& small, std::int32_t x, std::int32_t y) {
  const Pixel p = small.at(x, y);
  const std::int32_t edge = std::abs(4 * luma_at(small, x, y) - luma_at(small, x - 1, y) - luma_at(small, x + 1, y) -
                                     luma_at(small, x, y - 1) - luma_at(small, x, y + 1));
  const std::int32_t y_luma = luma(p);
  const std::uint32_t most = std::max({red(p), green(p), blue(p)}), least = std::min({red(p), green(p), blue(p)});
  const std::uint32_t saturation = (y_luma >= kColourMinLuma && y_luma <= kColourMaxLuma) ? most - least : 0;
  return static_cast<std::uint32_t>(std::min(edge, 255)) + skin_score(p) + saturation;
}

std::optional<Rect> attention_subject(const Image& small, Size picture) {
  const std::int32_t w = small.width(), h = small.height();
  if (w < 1 || h < 1 || picture.width < 1 || picture.height < 1) return std::nullopt;
  // Summed scores: sum[(y) * (w + 1) + x] holds the scores of the pixels above and left of (x, y).
  const size_t stride = static_cast<size_t>(w) + 1;
  std::vector<std::uint64_t> sum(stride * (static_cast<size_t>(h) + 1), 0);
  std::uint64_t total = 0;
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint64_t row = 0;
    for (std::int32_t x = 0; x < w; ++x) {
      row += attention_score(small, x, y);
      sum[(static_cast<size_t>(y) + 1) * stride + static_cast<size_t>(x) + 1] =
          sum[static_cast<size_t>(y) * stride + static_cast<size_t>(x) + 1] + row;
    }
    total += row;
  }
  if (total == 0) return std::nullopt;
  const std::int32_t side = std::max(1, std::min(w, h) / 3);
  auto window = [&](std::int32_t x, std::int32_t y) {
    const size_t x0 = static_cast<size_t>(x), y0 = static_cast<size_t>(y), x1 = x0 + static_cast<size_t>(side),
                 y1 = y0 + static_cast<size_t>(side);
    return sum[y1 * stride + x1] - sum[y0 * stride + x1] - sum[y1 * stride + x0] + sum[y0 * stride + x0];
  };
  std::uint64_t best = 0;
  std::int32_t best_x = 0, best_y = 0;
  for (std::int32_t y = 0; y + side <= h; ++y) {
    for (std::int32_t x = 0; x + side <= w; ++x) {
      const std::uint64_t s = window(x, y);
      if (s > best) best = s, best_x = x, best_y = y;
    }
  }
  // The box centred on the scores' centroid within the best window (so a subject smaller than the window stands
  // in its middle), kept inside the copy. Centres in half pixels: pixel x's centre is at 2x + 1.
  std::uint64_t weight = 0, sum_x2 = 0, sum_y2 = 0;
  for (std::int32_t y = best_y; y < best_y + side; ++y) {
    for (std::int32_t x = best_x; x < best_x + side; ++x) {
      const std::uint64_t s = attention_score(small, x, y);
      weight += s;
      sum_x2 += s * static_cast<std::uint64_t>(2 * x + 1);
      sum_y2 += s * static_cast<std::uint64_t>(2 * y + 1);
    }
  }
  const std::int64_t centre_x2 = static_cast<std::int64_t>(sum_x2 / weight), centre_y2 = static_cast<std::int64_t>(sum_y2 / weight);
  const std::int32_t left = static_cast<std::int32_t>(std::clamp<std::int64_t>((centre_x2 - side) / 2, 0, w - side));
  const std::int32_t top = static_cast<std::int32_t>(std::clamp<std::int64_t>((centre_y2 - side) / 2, 0, h - side));
  // Into the picture's pixels: copy pixel x covers the picture's [x * W / w, (x + 1) * W / w).
  auto scale = [](std::int32_t v, std::int32_t from, std::int32_t to) {
    return static_cast<std::int32_t>(std::int64_t{v} * to / from);
  };
  return Rect{scale(left, w, picture.width), scale(top, h, picture.height), scale(left + side, w, picture.width),
              scale(top + side, h, picture.height)};
}

}  // namespace tessary
