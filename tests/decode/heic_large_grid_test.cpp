// HEIC grids of phones' largest photos (make_format_files.py's large/): 16320 x 12240 (200 megapixels) and
// 12000 x 9000 (108), tiles of 512 x 512. Read a row of tiles at a time, every pixel is heif-convert's decoding
// of its tile; in the decoder process, the process stays far under its allowance and the caller holds only the
// averaged result.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <array>
#include <string>
#include <vector>

#include "base/error.h"
#include "decode/decode.h"
#include "decode/decoder_service.h"
#include "decode/kinds/heic.h"
#include "decode/library_reader_fixtures.h"
#include "decode/pixel_sink.h"

namespace tessary::decode {
namespace {

std::string large_folder() { return test::built_folder("format_files") + "large/"; }

struct Tiles {
  std::array<test::ExpectedPixels, 6> tile;
  Tiles() {
    for (size_t k = 0; k < tile.size(); ++k) tile[k] = test::read_expected(large_folder() + "big-tile-" + std::to_string(k) + ".pixels");
  }
  // The grid's pixel at (x, y): its tile's, placed as make_format_files.py places them.
  Pixel at(std::int32_t x, std::int32_t y) const {
    const test::ExpectedPixels& t = tile[static_cast<size_t>((y / 512 * 2 + x / 512) % 6)];
    return t.pixels[static_cast<size_t>(y % 512) * 512 + static_cast<size_t>(x % 512)];
  }
};

// Compares each band as it comes, holding only the band.
class CheckingSink final : public PixelSink {
 public:
  explicit CheckingSink(const Tiles& tiles) : tiles_(tiles) {}
  void begin(std::int32_t w, std::int32_t h, int o) override {
    width = w;
    height = h;
    orientation = o;
  }
  Pixel* band(std::int32_t, std::int32_t count) override {
    band_.assign(static_cast<size_t>(width) * count, 0xDEADBEEF);
    largest_band = std::max(largest_band, count);
    return band_.data();
  }
  void band_done(std::int32_t y, std::int32_t count) override {
    EXPECT_EQ(y, next_row);
    for (std::int32_t i = 0; i < count; ++i)
      for (std::int32_t x = 0; x < width; ++x) {
        const Pixel got = band_[static_cast<size_t>(i) * width + x] & 0xFFFFFF, want = tiles_.at(x, y + i);
        if (got != want && ++wrong <= 5) ADD_FAILURE() << "at " << x << ", " << y + i << ": " << std::hex << got << ", not " << want;
      }
    next_row = y + count;
  }
  std::int32_t width = 0, height = 0, next_row = 0, largest_band = 0;
  int orientation = 0;
  std::uint64_t wrong = 0;

 private:
  const Tiles& tiles_;
  std::vector<Pixel> band_;
};

const struct {
  const char* file;
  std::int32_t width, height;
} kLarge[] = {{"heic-grid-200mp.heic", 16320, 12240}, {"heic-grid-108mp.heic", 12000, 9000}};

TEST(HeicLargeGrid, EveryPixelIsItsTilesAsHeifConvertDecodesIt) {
  const Tiles tiles;
  for (const auto& c : kLarge) {
    SCOPED_TRACE(c.file);
    CheckingSink sink(tiles);
    heic_decode(test::read_all(large_folder() + c.file), L"t.heic", sink);
    EXPECT_EQ(sink.width, c.width);
    EXPECT_EQ(sink.height, c.height);
    EXPECT_EQ(sink.orientation, 1);
    EXPECT_EQ(sink.next_row, c.height);
    EXPECT_EQ(sink.wrong, 0u);
    EXPECT_LE(sink.largest_band, 64);
  }
}

// In the decoder process: the whole picture would be 800 MB in the decoder (and libheif's planes as much again);
// a row of tiles and the sink's bands are a small part of that. The result is the same pixels averaged as the
// program averages them.
TEST(HeicLargeGrid, TheDecoderProcessHoldsTilesNotThePicture) {
  const Tiles tiles;
  for (const auto& c : kLarge) {
    SCOPED_TRACE(c.file);
    const Size target{816, 612};
    AveragedPicture expected_sink(target);
    expected_sink.begin(c.width, c.height, 1);
    for (std::int32_t y = 0; y < c.height; y += 64) {
      const std::int32_t count = std::min(64, c.height - y);
      Pixel* band = expected_sink.band(y, count);
      for (std::int32_t i = 0; i < count; ++i)
        for (std::int32_t x = 0; x < c.width; ++x) band[static_cast<size_t>(i) * c.width + x] = tiles.at(x, y + i);
      expected_sink.band_done(y, count);
    }
    const Image expected = expected_sink.finish();

    PROCESS_MEMORY_COUNTERS before{};
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof(before));
    const NormalisedPicture got = decode_normalised(from_utf8(large_folder() + c.file), PictureFormat::Heic, target);
    PROCESS_MEMORY_COUNTERS after{};
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof(after));
    EXPECT_EQ(got.size, (Size{c.width, c.height}));
    EXPECT_TRUE(got.pixels == expected);
    const std::uint64_t peak = DecoderService::for_this_thread().process_peak_memory();
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, 400ull * 1024 * 1024) << "the decoder process's peak, in bytes";
    EXPECT_LT(after.PeakPagefileUsage, before.PeakPagefileUsage + 100ull * 1024 * 1024) << "the caller's";
  }
}

// A crop is not read in tiles: libheif reads such a grid whole, which over 64 million pixels is refused with a
// message that says why.
TEST(HeicLargeGrid, ACroppedGridOverTheWholePictureLimitIsRefused) {
  const std::wstring path = from_utf8(large_folder() + "heic-grid-108mp-cropped.heic");
  try {
    decode_normalised(path, PictureFormat::Heic);
    ADD_FAILURE() << "read";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), L"The picture file \"" + path +
                               L"\" is a HEIC picture of 11000 x 8000 pixels in tiles, cropped (clap) or with an alpha "
                               L"picture of its own; such pictures are read up to 64 million pixels");
  }
}

}  // namespace
}  // namespace tessary::decode
