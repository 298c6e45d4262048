// The HEIF readers' YCbCr to RGB conversion (kinds/heif_ycbcr.h) on patterned planes of every depth, subsampling,
// range and matrix, sample for sample against libheif 1.15's own conversion of the same planes (the one the readers
// took before, and heif-convert's), and on a few samples whose values are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "decode/colour_profile.h"
#include "decode/decode.h"
#include "decode/kinds/heic.h"
#include "decode/kinds/heif_ycbcr.h"
#include "decode/library_reader_fixtures.h"
#include "decode/pixel_sink.h"
#include "pipeline/fixtures.h"

// libheif's own conversion, from its source (its internal headers, not installed).
#include "heif_colorconversion.h"
#include <libheif/heif.h>

namespace tessary::decode {
namespace {

struct Nclx {
  int matrix, primaries;
  bool full_range;
};

struct Case {
  int bits;
  heif_chroma chroma;
  std::optional<Nclx> nclx;  // none: the picture carries no nclx at all
  std::string name() const {
    std::string n = std::to_string(bits) + " bits, chroma " + std::to_string(static_cast<int>(chroma));
    if (!nclx) return n + ", no nclx";
    return n + ", matrix " + std::to_string(nclx->matrix) + ", primaries " + std::to_string(nclx->primaries) +
           (nclx->full_range ? ", full range" : ", limited range");
  }
};

// A picture's planes in libheif's own image, and the same planes as the readers take them.
struct Planes {
  std::shared_ptr<heif::HeifPixelImage> image;
  YcbcrPlanes view;
};

// Samples over the whole range of the depth, the extremes among them: each plane its own pattern, so that a sample
// taken from the wrong row, column or plane shows.
std::uint32_t pattern(int plane, std::int32_t x, std::int32_t y, int bits) {
  const std::uint32_t most = (1u << bits) - 1;
  if ((x + y + plane) % 11 == 0) return most;
  if ((x * 3 + y + plane) % 13 == 0) return 0;
  std::uint32_t v = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u ^
                    static_cast<std::uint32_t>(plane) * 97u;
  v ^= v >> 13;
  return v & most;
}

Planes make_planes(const Case& c, std::int32_t width, std::int32_t height) {
  Planes p;
  p.image = std::make_shared<heif::HeifPixelImage>();
  p.image->create(width, height, heif_colorspace_YCbCr, c.chroma);
  const int sx = c.chroma == heif_chroma_444 ? 0 : 1, sy = c.chroma == heif_chroma_420 ? 1 : 0;
  p.view.width = width;
  p.view.height = height;
  p.view.bits = c.bits;
  p.view.chroma_shift_x = sx;
  p.view.chroma_shift_y = sy;
  const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  for (int k = 0; k < 3; ++k) {
    const std::int32_t w = k == 0 ? width : ((width - 1) >> sx) + 1, h = k == 0 ? height : ((height - 1) >> sy) + 1;
    EXPECT_TRUE(p.image->add_plane(channels[k], w, h, c.bits));
    int stride = 0;
    std::uint8_t* plane = p.image->get_plane(channels[k], &stride);
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const std::uint32_t v = pattern(k, x, y, c.bits);
        if (c.bits > 8) {
          const auto wide = static_cast<std::uint16_t>(v);
          std::memcpy(plane + y * stride + 2 * x, &wide, 2);
        } else {
          plane[y * stride + x] = static_cast<std::uint8_t>(v);
        }
      }
    }
    p.view.plane[k] = plane;
    p.view.stride[k] = stride;
  }
  if (c.nclx) {
    auto nclx = std::make_shared<heif::color_profile_nclx>();
    nclx->set_matrix_coefficients(static_cast<std::uint16_t>(c.nclx->matrix));
    nclx->set_colour_primaries(static_cast<std::uint16_t>(c.nclx->primaries));
    nclx->set_full_range_flag(c.nclx->full_range);
    p.image->set_color_profile_nclx(nclx);
  }
  return p;
}

YcbcrMatrix matrix_for(const Case& c) {
  return c.nclx ? ycbcr_matrix(c.nclx->matrix, c.nclx->primaries, c.nclx->full_range) : YcbcrMatrix{};
}

// The conversion's R, G and B planes, each sample widened.
struct Rgb {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint32_t> samples[3];
};

Rgb ours(const Planes& p, const YcbcrMatrix& matrix, unsigned threads) {
  const std::int32_t w = p.view.width, h = p.view.height;
  const int bytes = p.view.bits > 8 ? 2 : 1;
  std::vector<std::uint8_t> planes[3];
  RgbOutPlanes out;
  for (int k = 0; k < 3; ++k) {
    out.stride[k] = static_cast<std::ptrdiff_t>(w + 1) * bytes;  // one sample longer than a row
    planes[k].assign(static_cast<size_t>(out.stride[k]) * static_cast<size_t>(h), 0xA5);
    out.plane[k] = planes[k].data();
  }
  ycbcr_to_rgb_on_threads(p.view, matrix, out, threads);
  Rgb rgb{w, h, {}};
  for (int k = 0; k < 3; ++k) {
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        std::uint16_t v = 0;
        std::memcpy(&v, out.plane[k] + y * out.stride[k] + bytes * x, static_cast<size_t>(bytes));
        rgb.samples[k].push_back(v);
      }
    }
  }
  return rgb;
}

Rgb libheifs(const Planes& p) {
  const std::shared_ptr<heif::HeifPixelImage> converted =
      heif::convert_colorspace(p.image, heif_colorspace_RGB, heif_chroma_444, nullptr, 0);
  Rgb rgb{p.view.width, p.view.height, {}};
  if (!converted) return rgb;
  const heif_channel channels[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
  const int bytes = p.view.bits > 8 ? 2 : 1;
  for (int k = 0; k < 3; ++k) {
    int stride = 0;
    const std::uint8_t* plane = converted->get_plane(channels[k], &stride);
    for (std::int32_t y = 0; y < p.view.height; ++y) {
      for (std::int32_t x = 0; x < p.view.width; ++x) {
        std::uint16_t v = 0;
        std::memcpy(&v, plane + y * stride + bytes * x, static_cast<size_t>(bytes));
        rgb.samples[k].push_back(v);
      }
    }
  }
  return rgb;
}

// Every sample the same, or the first that differs.
::testing::AssertionResult same(const Rgb& got, const Rgb& want) {
  for (int k = 0; k < 3; ++k) {
    if (want.samples[k].size() != got.samples[k].size())
      return ::testing::AssertionFailure() << "libheif made no picture, or another size";
    for (size_t i = 0; i < want.samples[k].size(); ++i) {
      if (got.samples[k][i] != want.samples[k][i]) {
        return ::testing::AssertionFailure()
               << "channel " << "RGB"[k] << " at (" << i % static_cast<size_t>(want.width) << ", "
               << i / static_cast<size_t>(want.width) << "): " << got.samples[k][i] << ", libheif "
               << want.samples[k][i];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// 37 x 203: odd sides (the last chroma column and row cover one luma column and row), and rows enough for three
// bands of at least 64.
TEST(HeifYcbcr, EverySampleIsLibheifsOwnConversion) {
  std::vector<Case> cases;
  const std::optional<Nclx> matrices[] = {
      std::nullopt,         Nclx{2, 2, true},    Nclx{1, 1, true},   Nclx{1, 1, false}, Nclx{6, 1, true},
      Nclx{6, 1, false},    Nclx{5, 5, true},    Nclx{4, 4, false},  Nclx{7, 7, true},  Nclx{9, 9, true},
      Nclx{9, 9, false},    Nclx{10, 9, true},   Nclx{12, 12, true}, Nclx{12, 1, false}, Nclx{13, 9, true},
      Nclx{12, 2, true},    Nclx{0, 1, true},    Nclx{0, 1, false},  Nclx{8, 1, true},  Nclx{14, 9, true},
  };
  // 9 and 16 bits: the least and the most above 8 that the readers convert (heif_ycbcr_planes).
  for (const int bits : {8, 9, 10, 12, 16})
    for (const heif_chroma chroma : {heif_chroma_420, heif_chroma_422, heif_chroma_444})
      for (const std::optional<Nclx>& nclx : matrices) cases.push_back({bits, chroma, nclx});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name());
    const Planes planes = make_planes(c, 37, 203);
    const Rgb want = libheifs(planes);
    EXPECT_TRUE(same(ours(planes, matrix_for(c), 3), want));
    EXPECT_TRUE(same(ours(planes, matrix_for(c), 1), want));
  }
}

// A decoded picture's planes are converted here only when each holds every sample the conversion reads of it, in
// the depth the luma has: chroma planes of half the luma's width (and, in 4:2:0, height) rounded up, at 37 x 23
// 19 x 12 in 4:2:0 and 19 x 23 in 4:2:2; one column or row fewer, another depth, a missing plane, alpha, grey or
// RGB, or a depth outside 8 to 16 bits, and libheif converts the picture itself.
TEST(HeifYcbcr, OnlyPlanesHoldingEverySampleAreConvertedHere) {
  struct Plane {
    std::int32_t width, height;
    int bits;
  };
  const struct {
    const char* name;
    heif_colorspace colorspace;
    heif_chroma chroma;
    std::vector<Plane> planes;  // Y, Cb, Cr, then alpha
    bool taken;
  } cases[] = {
      {"4:2:0", heif_colorspace_YCbCr, heif_chroma_420, {{37, 23, 8}, {19, 12, 8}, {19, 12, 8}}, true},
      {"4:2:0, a Cb column short", heif_colorspace_YCbCr, heif_chroma_420, {{37, 23, 8}, {18, 12, 8}, {19, 12, 8}}, false},
      {"4:2:0, a Cr row short", heif_colorspace_YCbCr, heif_chroma_420, {{37, 23, 8}, {19, 12, 8}, {19, 11, 8}}, false},
      {"4:2:0, chroma larger", heif_colorspace_YCbCr, heif_chroma_420, {{37, 23, 8}, {37, 23, 8}, {20, 13, 8}}, true},
      {"4:2:2", heif_colorspace_YCbCr, heif_chroma_422, {{37, 23, 10}, {19, 23, 10}, {19, 23, 10}}, true},
      {"4:2:2, a Cb column short", heif_colorspace_YCbCr, heif_chroma_422, {{37, 23, 10}, {18, 23, 10}, {19, 23, 10}}, false},
      {"4:2:2, a Cr row short", heif_colorspace_YCbCr, heif_chroma_422, {{37, 23, 10}, {19, 23, 10}, {19, 22, 10}}, false},
      {"4:2:2, halved down too", heif_colorspace_YCbCr, heif_chroma_422, {{37, 23, 10}, {19, 12, 10}, {19, 12, 10}}, false},
      {"4:4:4", heif_colorspace_YCbCr, heif_chroma_444, {{37, 23, 16}, {37, 23, 16}, {37, 23, 16}}, true},
      {"4:4:4, a Cb column short", heif_colorspace_YCbCr, heif_chroma_444, {{37, 23, 12}, {36, 23, 12}, {37, 23, 12}}, false},
      {"4:4:4, a Cr row short", heif_colorspace_YCbCr, heif_chroma_444, {{37, 23, 12}, {37, 23, 12}, {37, 22, 12}}, false},
      {"one pixel, 9 bits", heif_colorspace_YCbCr, heif_chroma_420, {{1, 1, 9}, {1, 1, 9}, {1, 1, 9}}, true},
      {"Cb of 8 bits, luma of 10", heif_colorspace_YCbCr, heif_chroma_420, {{37, 23, 10}, {19, 12, 8}, {19, 12, 10}}, false},
      {"Cr of 16 bits, luma of 10", heif_colorspace_YCbCr, heif_chroma_420, {{37, 23, 10}, {19, 12, 10}, {19, 12, 16}}, false},
      {"7 bits", heif_colorspace_YCbCr, heif_chroma_444, {{37, 23, 7}, {37, 23, 7}, {37, 23, 7}}, false},
      {"17 bits", heif_colorspace_YCbCr, heif_chroma_444, {{37, 23, 17}, {37, 23, 17}, {37, 23, 17}}, false},
      {"no Cr", heif_colorspace_YCbCr, heif_chroma_420, {{37, 23, 8}, {19, 12, 8}}, false},
      {"alpha", heif_colorspace_YCbCr, heif_chroma_420, {{37, 23, 8}, {19, 12, 8}, {19, 12, 8}, {37, 23, 8}}, false},
      {"grey", heif_colorspace_monochrome, heif_chroma_monochrome, {{37, 23, 8}}, false},
      {"RGB", heif_colorspace_RGB, heif_chroma_444, {{37, 23, 8}, {37, 23, 8}, {37, 23, 8}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    heif_image* raw = nullptr;
    ASSERT_EQ(heif_image_create(c.planes[0].width, c.planes[0].height, c.colorspace, c.chroma, &raw).code, heif_error_Ok);
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(raw, heif_image_release);
    const heif_channel ycbcr[4] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr, heif_channel_Alpha};
    const heif_channel rgb[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
    for (size_t k = 0; k < c.planes.size(); ++k) {
      const heif_channel channel = c.colorspace == heif_colorspace_RGB ? rgb[k] : ycbcr[k];
      ASSERT_EQ(heif_image_add_plane(image.get(), channel, c.planes[k].width, c.planes[k].height, c.planes[k].bits).code,
                heif_error_Ok);
    }
    const std::optional<YcbcrPlanes> planes = heif_ycbcr_planes(image.get());
    ASSERT_EQ(planes.has_value(), c.taken);
    if (!planes) continue;
    EXPECT_EQ(planes->width, c.planes[0].width);
    EXPECT_EQ(planes->height, c.planes[0].height);
    EXPECT_EQ(planes->bits, c.planes[0].bits);
    EXPECT_EQ(planes->chroma_shift_x, c.chroma == heif_chroma_444 ? 0 : 1);
    EXPECT_EQ(planes->chroma_shift_y, c.chroma == heif_chroma_420 ? 1 : 0);
    for (int k = 0; k < 3; ++k) {
      int stride = 0;
      EXPECT_EQ(planes->plane[k], heif_image_get_plane_readonly(image.get(), ycbcr[k], &stride));
      EXPECT_EQ(planes->stride[k], stride);
    }
  }
}

// The pixels made straight into bands (ycbcr_to_pixels) are libheif's RGB brought to 8 bits as libheif brings its
// planes to 8 bits: shifted right by the bits above 8.
TEST(HeifYcbcr, PixelsAreTheRgbSamplesBroughtTo8Bits) {
  for (const int bits : {8, 10, 12}) {
    for (const heif_chroma chroma : {heif_chroma_420, heif_chroma_444}) {
      for (const std::optional<Nclx>& nclx : {std::optional<Nclx>{}, std::optional<Nclx>{Nclx{9, 9, false}},
                                              std::optional<Nclx>{Nclx{0, 1, false}}, std::optional<Nclx>{Nclx{8, 1, true}}}) {
        const Case c{bits, chroma, nclx};
        SCOPED_TRACE(c.name());
        const Planes planes = make_planes(c, 37, 203);
        const Rgb want = libheifs(planes);
        ASSERT_EQ(want.samples[0].size(), 37u * 203u);
        // Rows 5 to 150: a run that starts and ends inside a pair of 4:2:0 rows.
        std::vector<std::uint32_t> pixels(37 * 146, 0xDEADBEEF);
        ycbcr_to_pixels_on_threads(planes.view, matrix_for(c), pixels.data(), 5, 146, 3);
        const auto expected = [&](size_t at) {
          return ((want.samples[0][at] >> (bits - 8)) << 16) | ((want.samples[1][at] >> (bits - 8)) << 8) |
                 (want.samples[2][at] >> (bits - 8));
        };
        for (size_t i = 0; i < pixels.size(); ++i)
          ASSERT_EQ(pixels[i], expected(i + 37 * 5)) << "pixel " << i % 37 << ", row " << 5 + i / 37;
        // The whole picture in bands of 10 rows (the last of 3) on threads kept for it, each band into one buffer.
        YcbcrBands bands(planes.view, matrix_for(c), 3);
        std::vector<std::uint32_t> band(37 * 10);
        for (std::int32_t y = 0; y < 203; y += 10) {
          const std::int32_t count = std::min(10, 203 - y);
          std::fill(band.begin(), band.end(), 0xDEADBEEF);
          bands.make(band.data(), y, count);
          for (size_t i = 0; i < static_cast<size_t>(count) * 37; ++i)
            ASSERT_EQ(band[i], expected(i + 37 * static_cast<size_t>(y))) << "pixel " << i % 37 << ", row " << y + i / 37;
        }
      }
    }
  }
}

// The readers' pictures from the HEIC and AVIF test files are exactly what libheif's own road makes of them (its
// conversion of every pixel to interleaved 8-bit RGB, alpha laid over white here): the coded pictures made RGB
// straight into the bands, turned by the sink, and the tiles' RGB planes made here alike.
TEST(HeifYcbcr, EachFileIsWhatLibheifsOwnRoadMakesOfIt) {
  const struct {
    const char* folder;
    const char* file;
    bool display_p3 = false;
  } files[] = {
      {"avif_files", "avif-420.avif"},       {"avif_files", "avif-422.avif"},   {"avif_files", "avif-444.avif"},
      {"avif_files", "avif-grey.avif"},      {"avif_files", "avif-10-bit.avif"}, {"avif_files", "avif-12-bit.avif"},
      {"avif_files", "avif-422-odd-10-bit.avif"},
      {"avif_files", "avif-alpha.avif"},     {"avif_files", "avif-alpha-10-bit.avif"},
      {"avif_files", "avif-grid.avif"},      {"avif_files", "avif-irot.avif"},  {"avif_files", "avif-imir-0.avif"},
      {"avif_files", "avif-imir-1.avif"},    {"avif_files", "avif-clap.avif"},  {"avif_files", "avif-sequence.avif"},
      {"format_files", "heic-plain.heic"},   {"format_files", "heic-10-bit.heic"},
      {"format_files", "heic-odd-size.heic"}, {"format_files", "heic-alpha.heic"},
      {"format_files", "heic-grey.heic"},    {"format_files", "heic-rotated.heic"},
      {"format_files", "heic-mirrored.heic"}, {"format_files", "heic-mirrored-other-axis.heic"},
      {"format_files", "heic-rotated-mirrored.heic"}, {"format_files", "heic-grid.heic"},
      {"format_files", "heic-grid-turned-mirrored.heic"}, {"format_files", "heic-grid-cropped.heic"},
      // Display P3 by nclx: libheif's pixels converted here as the reader converts its bands (on its threads).
      {"avif_files", "avif-p3-nclx.avif", true}, {"avif_files", "avif-p3-nclx-420.avif", true},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const std::wstring path = from_utf8(test::built_folder(f.folder) + f.file);
    const std::vector<std::uint8_t> bytes = test::read_bytes(path);
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    ASSERT_EQ(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code,
              heif_error_Ok);
    heif_image_handle* handle = nullptr;
    ASSERT_EQ(heif_context_get_primary_image_handle(context.get(), &handle).code, heif_error_Ok);
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    heif_image* image = nullptr;
    const heif_error error = heif_decode_image(
        handle, &image, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    heif_image_handle_release(handle);
    ASSERT_EQ(error.code, heif_error_Ok);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* rows = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    std::vector<Pixel> want;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = rows + y * stride + x * (alpha ? 4 : 3);
        want.push_back((alpha ? Pixel{p[3]} << 24 : 0) | (Pixel{p[0]} << 16) | (Pixel{p[1]} << 8) | p[2]);
      }
    }
    heif_image_release(image);
    if (alpha) lay_over_white(want.data(), want.size());
    if (f.display_p3) ColourConversion(coded_colour_profile(12, 13), ProfiledPixels::Rgb).convert(want.data(), want.size());
    const Image got = decode_picture_file(path, decode::format_for_path(path));
    ASSERT_EQ(got.width(), width);
    ASSERT_EQ(got.height(), height);
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(got.data()[i] & 0xFFFFFF, want[i] & 0xFFFFFF) << "pixel " << i % width << ", row " << i / width;
  }
}

// Samples worked out by hand: BT.601 in full range (no nclx), limited range at 8 and 10 bits, the identity matrix.
TEST(HeifYcbcr, SamplesWorkedOutByHand) {
  const struct {
    int bits;
    std::optional<Nclx> nclx;
    std::uint16_t y, cb, cr;
    std::uint16_t r, g, b;
  } cases[] = {
      {8, std::nullopt, 128, 128, 128, 128, 128, 128},
      // R = 0 + 1.402 x 127 = 178.05; G = -0.714136 x 127 below 0; B = 0 + 1.772 x 0.
      {8, std::nullopt, 0, 128, 255, 178, 0, 0},
      // B = 100 + 1.772 x 100 = 277.2, clipped; G = 100 - 0.344136 x 100 = 65.59; R = 100.
      {8, std::nullopt, 100, 228, 128, 100, 66, 255},
      // Limited range: (235 - 16) x 1.1689 = 255.99 rounds to 256, clipped to 255; 16 is black.
      {8, Nclx{1, 1, false}, 235, 128, 128, 255, 255, 255},
      {8, Nclx{1, 1, false}, 16, 128, 128, 0, 0, 0},
      // (126 - 16) x 1.1689 = 128.58.
      {8, Nclx{1, 1, false}, 126, 128, 128, 129, 129, 129},
      // 10 bits limited: (940 - 64) x 1.1689 = 1023.96, clipped to 1023; (502 - 64) x 1.1689 = 511.98.
      {10, Nclx{6, 1, false}, 940, 512, 512, 1023, 1023, 1023},
      {10, Nclx{6, 1, false}, 502, 512, 512, 512, 512, 512},
      // Identity: G from Y, B from Cb, R from Cr; in limited range (v x 219 + 128) / 256 + 16.
      {8, Nclx{0, 1, true}, 10, 20, 30, 30, 10, 20},
      {8, Nclx{0, 1, false}, 255, 0, 128, 126, 234, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, Y " + std::to_string(c.y) + " Cb " + std::to_string(c.cb) +
                 " Cr " + std::to_string(c.cr));
    const int bytes = c.bits > 8 ? 2 : 1;
    std::uint8_t in[3][2] = {}, out[3][2] = {};
    const std::uint16_t values[3] = {c.y, c.cb, c.cr};
    YcbcrPlanes planes;
    planes.width = planes.height = 1;
    planes.bits = c.bits;
    RgbOutPlanes rgb;
    for (int k = 0; k < 3; ++k) {
      std::memcpy(in[k], &values[k], static_cast<size_t>(bytes));
      planes.plane[k] = in[k];
      planes.stride[k] = bytes;
      rgb.plane[k] = out[k];
      rgb.stride[k] = bytes;
    }
    ycbcr_to_rgb(planes, c.nclx ? ycbcr_matrix(c.nclx->matrix, c.nclx->primaries, c.nclx->full_range) : YcbcrMatrix{},
                 rgb, 0, 1);
    std::uint16_t got[3] = {};
    for (int k = 0; k < 3; ++k) std::memcpy(&got[k], out[k], static_cast<size_t>(bytes));
    EXPECT_EQ(got[0], c.r);
    EXPECT_EQ(got[1], c.g);
    EXPECT_EQ(got[2], c.b);
  }
}

}  // namespace
}  // namespace tessary::decode
