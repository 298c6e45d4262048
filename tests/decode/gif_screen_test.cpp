// GIF pictures read by gif_decode as browsers show a GIF's first frame: the picture is the logical screen, the
// frame clipped to it, and what the frame does not cover or leaves transparent is transparent, so white. The files
// are written here byte by byte (uncompressed LZW: a clear code often enough that the codes never widen).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "decode/kinds/gif.h"
#include "decode/library_reader_fixtures.h"

namespace tessary::decode {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::BandRecorder;

// Eight colours, none of them white; index 7 is the usual transparent one, and black, so that a pixel left at its
// colour shows.
constexpr Pixel kPalette[8] = {0xE01020, 0x10C040, 0x2030D0, 0xF0E010, 0x808080, 0x40E0E0, 0x9030A0, 0x000000};
constexpr Pixel kWhite = 0xFFFFFF;

struct Frame {
  std::uint16_t left = 0, top = 0, width = 1, height = 1;
  bool interlaced = false;
  int transparent = -1;  // the graphic control extension's transparent index, none when negative
};

// The frame's index at (x, y): all eight, no two neighbours alike along a row or a column.
std::uint8_t index_at(std::int64_t x, std::int64_t y) { return static_cast<std::uint8_t>((x * 3 + y * 5) % 8); }

void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The frame's indices as LZW codes of 4 bits (code size 3: clear 8, end 9), a clear code before every 6 indices
// so that the table never reaches 16 entries; in data sub-blocks of up to 255 bytes.
Bytes lzw_data(const std::vector<std::uint8_t>& indices) {
  std::vector<int> codes;
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i % 6 == 0) codes.push_back(8);
    codes.push_back(indices[i]);
  }
  codes.push_back(9);
  Bytes packed;
  std::uint32_t bits = 0;
  int count = 0;
  for (const int code : codes) {
    bits |= static_cast<std::uint32_t>(code) << count;
    count += 4;
    while (count >= 8) {
      packed.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) packed.push_back(static_cast<std::uint8_t>(bits));
  Bytes out = {3};  // the code size
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at), packed.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);
  return out;
}

// A GIF89a file: the screen with the eight colours as its table, the frame (rows in interlaced order when it is
// interlaced), the trailer. rows_given: how many of the frame's rows have data (all when negative).
Bytes gif(std::uint16_t screen_width, std::uint16_t screen_height, const Frame& f, std::int64_t rows_given = -1) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, screen_width);
  put16(out, screen_height);
  out.insert(out.end(), {0x82, 0, 0});  // a global table of 8 colours; background 0
  for (const Pixel c : kPalette) out.insert(out.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
  if (f.transparent >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<std::uint8_t>(f.transparent), 0});
  out.push_back(0x2C);
  put16(out, f.left);
  put16(out, f.top);
  put16(out, f.width);
  put16(out, f.height);
  out.push_back(f.interlaced ? 0x40 : 0);
  std::vector<std::int64_t> order;
  if (f.interlaced) {
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
      for (std::int64_t y = start; y < f.height; y += step) order.push_back(y);
  } else {
    for (std::int64_t y = 0; y < f.height; ++y) order.push_back(y);
  }
  if (rows_given >= 0) order.resize(static_cast<size_t>(rows_given));
  std::vector<std::uint8_t> indices;
  for (const std::int64_t y : order)
    for (std::int64_t x = 0; x < f.width; ++x) indices.push_back(index_at(x, y));
  const Bytes data = lzw_data(indices);
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(0x3B);
  return out;
}

struct Case {
  const char* what;
  std::uint16_t screen_width, screen_height;
  Frame frame;
  std::int32_t width, height;  // the picture's
};

// What a browser shows at (x, y): the frame's colour where it covers the pixel with an index not transparent,
// else white.
Pixel shown(const Case& c, std::int32_t x, std::int32_t y) {
  const std::int64_t fx = x - std::int64_t{c.frame.left}, fy = y - std::int64_t{c.frame.top};
  if (fx < 0 || fy < 0 || fx >= c.frame.width || fy >= c.frame.height) return kWhite;
  const std::uint8_t i = index_at(fx, fy);
  return i == c.frame.transparent ? kWhite : kPalette[i];
}

TEST(GifReader, TheScreenAsBrowsersShowIt) {
  const Case cases[] = {
      {"frame inside the screen", 6, 5, {2, 1, 3, 2}, 6, 5},
      {"frame the screen's size, index 7 transparent", 5, 4, {0, 0, 5, 4, false, 7}, 5, 4},
      {"smaller frame, index 2 transparent", 7, 6, {1, 2, 4, 3, false, 2}, 7, 6},
      {"frame past the right and bottom edges", 4, 3, {2, 1, 5, 4}, 4, 3},
      {"frame past the edges at the screen's corner", 4, 3, {3, 2, 2, 2}, 4, 3},
      {"frame right of the screen", 4, 3, {4, 0, 2, 2}, 4, 3},
      {"frame below the screen", 4, 3, {0, 3, 2, 2}, 4, 3},
      {"interlaced frame inside the screen", 5, 12, {1, 1, 3, 10, true}, 5, 12},
      {"interlaced frame past the bottom edge", 4, 6, {1, 2, 3, 10, true}, 4, 6},
      {"interlaced frame showing only its first row", 4, 6, {0, 5, 3, 10, true, 3}, 4, 6},
      {"screen of no pixels: the frame's extent", 0, 0, {2, 1, 3, 2}, 5, 3},
      // Bands of 32 rows: the frame crosses the band boundary and both edges.
      {"frame past the edges of a screen of two bands", 2000, 40, {1990, 28, 20, 20, false, 4}, 2000, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BandRecorder sink;
    gif_decode(gif(c.screen_width, c.screen_height, c.frame), L"t.gif", sink);
    ASSERT_EQ(sink.width, c.width);
    ASSERT_EQ(sink.height, c.height);
    EXPECT_EQ(sink.next_row, sink.height);
    int wrong = 0;
    for (std::int32_t y = 0; y < c.height; ++y)
      for (std::int32_t x = 0; x < c.width; ++x) {
        const Pixel got = sink.pixels[static_cast<size_t>(y) * c.width + x];
        if (got != shown(c, x, y) && ++wrong <= 5)
          ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << got << ", not " << shown(c, x, y);
      }
  }
}

// Past the screen's last row, a plain frame's remaining rows are not read: a file whose data ends there reads.
// An interlaced frame's rows are read up to the last one the screen shows, and no further.
TEST(GifReader, RowsPastTheLastShownAreNotRead) {
  BandRecorder plain;
  gif_decode(gif(4, 3, {0, 1, 4, 50}, 2), L"t.gif", plain);
  EXPECT_EQ(plain.pixels[4], kPalette[index_at(0, 0)]);
  EXPECT_EQ(plain.pixels[11], kPalette[index_at(3, 1)]);
  // A screen of 3 rows: rows 0 to 48 by 8 (7 rows), 4 to 44 by 8 (6), 2 to 46 by 4 (12), then row 1, the last
  // shown, first of the odd rows.
  const Frame f{0, 0, 4, 50, true};
  BandRecorder interlaced;
  gif_decode(gif(4, 3, f, 7 + 6 + 12 + 1), L"t.gif", interlaced);
  for (std::int32_t y = 0; y < 3; ++y)
    for (std::int32_t x = 0; x < 4; ++x) EXPECT_EQ(interlaced.pixels[static_cast<size_t>(y) * 4 + x], kPalette[index_at(x, y)]);
  BandRecorder cut;
  EXPECT_THROW(gif_decode(gif(4, 3, f, 7 + 6 + 12), L"t.gif", cut), Error);
}

TEST(GifReader, FramesOverTheLimitAndCutFramesAreRefused) {
  const struct {
    const char* what;
    Bytes file;
    std::wstring message;
  } cases[] = {
      // Its rows would all be read to reach the screen's: refused by its own size, though the screen is small.
      {"a frame one row past the limit", gif(4, 4, {0, 0, 20000, 10001}, 0),
       L"The picture file \"t.gif\" is too large (20000 x 10001 pixels; at most 200 million)"},
      {"a screen past the limit", gif(20000, 10001, {0, 0, 1, 1}),
       L"The picture file \"t.gif\" is too large (20000 x 10001 pixels; at most 200 million)"},
      // A frame at the limit on a small screen whose data ends in its first row: refused in bounded time.
      {"a frame at the limit whose data ends", gif(4, 4, {0, 0, 20000, 10000}, 0),
       L"The picture file \"t.gif\" is damaged or not a GIF picture."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BandRecorder sink;
    try {
      gif_decode(c.file, L"t.gif", sink);
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      EXPECT_EQ(e.message().substr(0, c.message.size()), c.message) << to_utf8(e.message());
    }
  }
}

}  // namespace
}  // namespace tessary::decode
