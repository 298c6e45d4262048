// The bitmap reader on bitmaps built here byte by byte: each layout's exact pixels on a small asymmetric
// picture, the clipboard's packed DIBs, run-length coding across bands, and a table of hostile files.
#include <gtest/gtest.h>

#include <algorithm>

#include "decode/kinds/bmp.h"
#include "decode/reader_fixtures.h"

namespace tessary::test {
namespace {

// The parts of a bitmap; file() and dib() lay them out.
struct Bitmap {
  std::uint32_t header = 40;  // 12: core; 40, 108, 124
  // A case in this document names just the fields that differ from these defaults, a 3 x 2 picture
  // of 24 bits. A negative height, such as -2, declares rows stored top first.
  std::int32_t width = 3, height = 2;
  unsigned bits = 24;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks{}; // in the header (108, 124) or after a 40-byte one
  std::vector<std::uint32_t> table{}; // 0x00RRGGBB
  std::uint32_t colours_used = 0;     // 0: the table's own length
  std::vector<std::uint8_t> pixels{}; // as stored
  std::uint32_t gap = 0;              // bytes between the table and the pixels (a file only)
  // Goes into the header's image size field. No case here sets it, so the reader meets 0 there,
  // for run-length coded pictures as well.
  std::uint32_t declared_bytes = 0;

  // A packed DIB has no file header and so no stored offset: the pixels follow the masks and table
  // directly, and the reader has to work out where they start. The gap is left out here for that
  // reason.
  std::vector<std::uint8_t> dib() const { return info(true); }
  std::vector<std::uint8_t> file() const {
    const std::vector<std::uint8_t> body = info(false);
    ByteWriter w;
    // The 14 is the file header's length. For five colours behind a 40-byte header the body is 40
    // + 20 bytes, so the pixels start at 74 when there is no gap.
    const std::uint32_t offset = 14 + static_cast<std::uint32_t>(body.size()) + gap;
    // After the magic come the file size, four reserved bytes and the pixel offset. The size
    // counts the gap and the pixels, so that an unedited file declares its true length.
    w.raw({'B', 'M'}).u32(offset + static_cast<std::uint32_t>(pixels.size())).u32(0).u32(offset);
    w.bytes.insert(w.bytes.end(), body.begin(), body.end());
    for (std::uint32_t i = 0; i < gap; ++i) w.u8(0xEE);  // junk that must not be read as pixels
    w.bytes.insert(w.bytes.end(), pixels.begin(), pixels.end());
    return w.bytes;
  }

 private:
  // Writes the part that both forms share, in the order the format fixes: header, masks, colour
  // table, then the pixels if asked for. file() leaves the pixels out because its gap has to go in
  // before them.
  std::vector<std::uint8_t> info(bool with_pixels) const {
    ByteWriter w;
    w.u32(header);
    if (header == 12) {
      // A core header stores its sizes in 16 bits and has no compression, colour count or masks;
      // those fields of the struct are ignored for it, which makes 4 + 4 * 2 = 12 bytes.
      w.u16(static_cast<std::uint32_t>(width)).u16(static_cast<std::uint32_t>(height)).u16(1).u16(bits);
    } else {
      w.u32(static_cast<std::uint32_t>(width)).u32(static_cast<std::uint32_t>(height)).u16(1).u16(bits);
      w.u32(compression).u32(declared_bytes).u32(2835).u32(2835);
      // With colours_used at 0 the table's length is written, so a case with a table always
      // declares a count and one without a table writes 0.
      w.u32(colours_used ? colours_used : static_cast<std::uint32_t>(table.size())).u32(0);
      if (header > 40) {
        // The longer headers hold four masks at bytes 40 to 55, with 0 for those not given, and
        // zeros fill the rest: 68 of them for 124. The subtraction is unsigned, so a header length
        // above 40 must be at least 56.
        for (size_t i = 0; i < 4; ++i) w.u32(i < masks.size() ? masks[i] : 0);
        w.zeros(header - 56);
      } else {
        // Behind a 40-byte header just the listed masks are written, three or four of them, and
        // they push the colour table and pixels back by 4 bytes each.
        for (std::uint32_t m : masks) w.u32(m);
      }
    }
    // Table entries are stored blue first, so 0x123456 becomes 56 34 12. A fourth, zero byte
    // follows except after a core header, whose entries are 3 bytes long.
    for (std::uint32_t c : table) {
      w.u8(c & 0xFF).u8((c >> 8) & 0xFF).u8((c >> 16) & 0xFF);
      if (header != 12) w.u8(0);
    }
    if (with_pixels) w.bytes.insert(w.bytes.end(), pixels.begin(), pixels.end());
    return w.bytes;
  }
};

// Rows as stored, each padded to 4 bytes.
std::vector<std::uint8_t> rows(std::initializer_list<std::initializer_list<unsigned>> stored) {
  // The padding looks at the total length, which works because each row begins at a multiple of 4:
  // {4, 3, 2} gets one zero, and the next row starts at byte 4.
  ByteWriter w;
  for (const auto& row : stored) {
    for (unsigned b : row) w.u8(b);
    while (w.bytes.size() % 4) w.u8(0);
  }
  return w.bytes;
}

// The bitmaps store the bottom row first unless their height is negative, while the expected
// pixels start at the top, so the two lists of a case usually show their rows in opposite order.
struct LayoutCase {
  const char* what;
  Bitmap bitmap;
  std::vector<std::uint32_t> expected;  // 3x2, top row first
};

// Decodes each case twice, as a file whose header gives the pixel offset and as a packed DIB where
// the offset must be computed, and wants the same pixels from both.
void expect_layouts(const std::vector<LayoutCase>& cases) {
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool packed : {false, true}) {
      KeptPicture kept;
      const std::vector<std::uint8_t> bytes = packed ? c.bitmap.dib() : c.bitmap.file();
      // An empty refusal means the picture was read. The assertion returns from this helper when
      // it fails, so the cases after a refused one are not run.
      ASSERT_EQ(narrow(refusal(packed ? decode::dib_decode : decode::bmp_decode, bytes, kept)), "")
          << (packed ? "packed" : "file");
      EXPECT_EQ(kept.faults, "");
      EXPECT_EQ(kept.width, c.bitmap.width);
      EXPECT_EQ(kept.pixels, c.expected) << (packed ? "packed" : "file");
    }
  }
}

// The last colour has three different channels, so swapped red and blue would show. Entry 0 is
// black, the same as an index past the table; the case for such an index therefore brings a table
// without black.
const std::vector<std::uint32_t> kTable = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456};

// In the packed layouts the leftmost pixel sits in the highest bits. 0b01000000 at 1 bit gives
// indices 0, 1, 0, and as the first stored row these are the bottom row, the last three expected
// values.
TEST(BmpReader, EachLayoutGivesItsExactPixels) {
  std::vector<std::uint32_t> core_table = kTable;  // a core header has no count: its table is all 8 bits index
  // The 251 added entries are black. They make the table 256 * 3 = 768 bytes long, which matters
  // most in the packed form, where the table's full length alone tells where the pixels begin.
  core_table.resize(256);
  // The top-down case stores the same bytes as the plain 8-bit one and expects its rows swapped.
  // In the case of narrow and wide fields the bytes FF FF 0F C0 are 0xC00FFFFF: red 3 of 3, green
  // 0, blue full, hence 0xFF00FF.
  expect_layouts({
      {"1 bit", {.bits = 1, .table = {0x102030, 0xF0E0D0}, .pixels = rows({{0b01000000}, {0b10100000}})},
       {0xF0E0D0, 0x102030, 0xF0E0D0, 0x102030, 0xF0E0D0, 0x102030}},
      {"2 bits", {.bits = 2, .table = kTable, .pixels = rows({{0b00011011}, {0b10010000}})},
       {0x00FF00, 0xFF0000, 0x000000, 0x000000, 0xFF0000, 0x00FF00}},
      {"4 bits", {.bits = 4, .table = kTable, .pixels = rows({{0x12, 0x30}, {0x41, 0x00}})},
       {0x123456, 0xFF0000, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF}},
      {"8 bits", {.bits = 8, .table = kTable, .pixels = rows({{4, 3, 2}, {1, 0, 4}})},
       {0xFF0000, 0x000000, 0x123456, 0x123456, 0x0000FF, 0x00FF00}},
      // An index past a short table is black.
      {"8 bits, past the table", {.bits = 8, .table = {0x111111, 0x222222}, .colours_used = 2,
                                  .pixels = rows({{0, 1, 2}, {255, 1, 0}})},
       {0x000000, 0x222222, 0x111111, 0x111111, 0x222222, 0x000000}},
      {"core header, 3-byte table", {.header = 12, .bits = 8, .table = core_table, .pixels = rows({{4, 3, 2}, {1, 0, 4}})},
       {0xFF0000, 0x000000, 0x123456, 0x123456, 0x0000FF, 0x00FF00}},
      {"top-down", {.height = -2, .bits = 8, .table = kTable, .pixels = rows({{4, 3, 2}, {1, 0, 4}})},
       {0x123456, 0x0000FF, 0x00FF00, 0xFF0000, 0x000000, 0x123456}},
      // 5-5-5: 31 -> 255, 16 -> 131, 1 -> 8 (v * 255 / 31 rounded down).
      {"16 bits, 5-5-5", {.bits = 16, .pixels = rows({{0x00, 0x7C, 0x10, 0x42, 0x01, 0x00}, {0xFF, 0x7F, 0, 0, 0x1F, 0}})},
       {0xFFFFFF, 0x000000, 0x0000FF, 0xFF0000, 0x838383, 0x000008}},
      // 5-6-5: green 63 -> 255, 32 -> 129.
      {"16 bits, 5-6-5 fields", {.bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
                                 .pixels = rows({{0x00, 0xF8, 0x00, 0x04, 0x1F, 0x00}, {0xE0, 0x07, 0, 0, 0, 0}})},
       {0x00FF00, 0x000000, 0x000000, 0xFF0000, 0x008100, 0x0000FF}},
      {"24 bits", {.pixels = rows({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}})},
       {0x0C0B0A, 0x0F0E0D, 0x121110, 0x030201, 0x060504, 0x090807}},
      // The fourth byte of a plain 32-bit pixel is not alpha.
      {"32 bits", {.bits = 32, .pixels = rows({{1, 2, 3, 0x80, 4, 5, 6, 0, 7, 8, 9, 0xFF}, {10, 11, 12, 1, 13, 14, 15, 2, 16, 17, 18, 3}})},
       {0x0C0B0A, 0x0F0E0D, 0x121110, 0x030201, 0x060504, 0x090807}},
      // 2-bit red, 10-bit green, 20-bit blue: 3 -> 255, 1 -> 85; 1023 -> 255, 512 -> 127; 2^20 - 1 -> 255.
      {"32 bits, narrow and wide fields", {.bits = 32, .compression = 3, .masks = {0xC0000000, 0x3FF00000, 0x000FFFFF},
                                           .pixels = rows({{0xFF, 0xFF, 0x0F, 0xC0, 0, 0, 0, 0x40, 0, 0, 0, 0x20},
                                                           {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}})},
       {0x000000, 0x000000, 0x000000, 0xFF00FF, 0x550000, 0x007F00}},
  });
}

TEST(BmpReader, AlphaIsLaidOverWhiteOnlyWhenSomePixelHasIt) {
  // The masks stand in the header's order of red, green, blue, alpha. Read as little-endian
  // numbers, they put blue in a pixel's first byte and alpha in its fourth.
  const std::vector<std::uint32_t> bgra = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  // Red at alpha 0x80 has green (0 * 128 + 255 * 127 + 127) / 255 = 127, so it becomes 0xFF7F7F. A
  // pixel of alpha 0 turns white when another pixel has alpha, but keeps its colour when alpha is
  // 0 throughout, as the second case shows.
  expect_layouts({
      // Alpha 0xFF, 0x80, 0x00: (c * a + 255 * (255 - a) + 127) / 255.
      {"V5 with alpha", {.header = 124, .bits = 32, .compression = 3, .masks = bgra,
                         .pixels = rows({{0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0x80, 0x10, 0x20, 0x30, 0x00},
                                         {0x10, 0x20, 0x30, 0xFF, 0, 0, 0, 0x80, 0, 0, 0, 0}})},
       {0x302010, 0x7F7F7F, 0xFFFFFF, 0xFF0000, 0xFF7F7F, 0xFFFFFF}},
      {"V5 whose alpha is 0 everywhere: opaque", {.header = 124, .bits = 32, .compression = 3, .masks = bgra,
                                                  .pixels = rows({{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, {10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0}})},
       {0x0C0B0A, 0x0F0E0D, 0x121110, 0x030201, 0x060504, 0x090807}},
      {"40-byte header, four masks after it", {.bits = 32, .compression = 6, .masks = bgra,
                                               .pixels = rows({{0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0x80, 0x10, 0x20, 0x30, 0x00},
                                                               {0x10, 0x20, 0x30, 0xFF, 0, 0, 0, 0x80, 0, 0, 0, 0}})},
       {0x302010, 0x7F7F7F, 0xFFFFFF, 0xFF0000, 0xFF7F7F, 0xFFFFFF}},
      {"V5 without bit fields: its alpha mask is not used", {.header = 124, .bits = 32, .masks = bgra,
                                                             .pixels = rows({{1, 2, 3, 0x80, 4, 5, 6, 0, 7, 8, 9, 1}, {10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0}})},
       {0x0C0B0A, 0x0F0E0D, 0x121110, 0x030201, 0x060504, 0x090807}},
  });
}

TEST(BmpReader, PixelsAfterAGapAreReadFromTheFilesOffset) {
  Bitmap b{.bits = 8, .table = kTable, .pixels = rows({{4, 3, 2}, {1, 0, 4}})};
  // The pixels start at 75, 76 and 174 instead of 74. A reader that computed the start from the
  // header and table would take the junk 0xEE for an index past the five colours and draw black.
  for (const std::uint32_t gap : {1u, 2u, 100u}) {
    SCOPED_TRACE(gap);
    b.gap = gap;
    KeptPicture kept;
    ASSERT_EQ(narrow(refusal(decode::bmp_decode, b.file(), kept)), "");
    EXPECT_EQ(kept.pixels, (std::vector<std::uint32_t>{0xFF0000, 0x000000, 0x123456, 0x123456, 0x0000FF, 0x00FF00}));
  }
}

// The clipboard's packed DIBs as programs put them there.
TEST(BmpReader, ClipboardDibs) {
  expect_layouts({
      {"CF_DIB: BITMAPINFOHEADER with its three masks after it",
       {.bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF},
        .pixels = rows({{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, {10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0}})},
       {0x0C0B0A, 0x0F0E0D, 0x121110, 0x030201, 0x060504, 0x090807}},
      {"CF_DIB: 8 bits, a table of 5",
       {.bits = 8, .table = kTable, .colours_used = 5, .pixels = rows({{4, 3, 2}, {1, 0, 4}})},
       {0xFF0000, 0x000000, 0x123456, 0x123456, 0x0000FF, 0x00FF00}},
      {"CF_DIBV5: alpha", {.header = 124, .bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                           .pixels = rows({{0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0x80, 0x10, 0x20, 0x30, 0x00},
                                           {0x10, 0x20, 0x30, 0xFF, 0, 0, 0, 0x80, 0, 0, 0, 0}})},
       {0x302010, 0x7F7F7F, 0xFFFFFF, 0xFF0000, 0xFF7F7F, 0xFFFFFF}},
  });
}

// Keeps one band only, and what the test asks about: each band's size and a few pixels.
class BandOnly final : public decode::PixelSink {
 public:
  // Positions are (x, y) with row 0 at the top. Pixels are collected as their band is finished, so
  // the list must run from top to bottom for the order of seen to match it.
  explicit BandOnly(std::vector<std::pair<std::int32_t, std::int32_t>> watch) : watch_(std::move(watch)) {}
  void begin(std::int32_t width, std::int32_t height, int) override {
    width_ = width;
    height = height;
  }
  // Bands must follow one another without a hole: y has to equal the count of rows already
  // finished. The buffer is reused, so the returned pointer holds only until the next call.
  Pixel* band(std::int32_t y, std::int32_t count) override {
    if (y != rows) ordered = false;
    // The fill has a non-zero top byte, unlike the colours the test expects, so a watched pixel
    // the reader forgot to write cannot pass for a real one.
    band_.assign(static_cast<size_t>(width_) * static_cast<size_t>(count), 0xDEADBEEF);
    // Counted in pixels, not bytes.
    largest_band = std::max(largest_band, band_.size());
    return band_.data();
  }
  // The watched pixels are copied out now because the next band overwrites the buffer.
  void band_done(std::int32_t y, std::int32_t count) override {
    for (const auto& [x, wy] : watch_)
      if (wy >= y && wy < y + count) seen.push_back(band_[static_cast<size_t>(wy - y) * width_ + x]);
    rows = y + count;
  }
  std::int32_t height = 0, rows = 0;
  bool ordered = true;
  size_t largest_band = 0;
  std::vector<Pixel> seen;

 private:
  std::vector<std::pair<std::int32_t, std::int32_t>> watch_;
  std::int32_t width_ = 0;
  std::vector<Pixel> band_;
};

TEST(BmpReader, AKilobyteOfRle8DeclaringTenThousandSquaredIsDrawnABandAtATime) {
  ByteWriter codes;
  // A run code is a count and a colour, with a count of at most 255, so the row takes 39 * 255 +
  // 55 = 10000 pixels. The pair 0, 0 then moves to the start of stored row 1.
  for (int i = 0; i < 39; ++i) codes.u8(255).u8(1);  // the bottom row: colour 1
  codes.u8(55).u8(1).u8(0).u8(0);                    // ... to 10000, end of the row
  // The code 0, 2, dx, dy moves without drawing. From row 1, 39 moves of 255 reach row 9946, and
  // the 53 of the next code reach 9999, the top row of the picture.
  for (int i = 0; i < 39; ++i) codes.u8(0).u8(2).u8(0).u8(255);  // up 9945 rows
  codes.u8(0).u8(2).u8(100).u8(53).u8(3).u8(2);      // to (100, 9999): three pixels of colour 2
  codes.u8(0).u8(1);
  const Bitmap b{.width = 10000, .height = 10000, .bits = 8, .compression = 1, .table = {0x111111, 0x222222, 0x333333},
                 .pixels = codes.bytes};
  // Header, table and codes come to 40 + 12 + 246 = 298 bytes for 100 million pixels. The check
  // keeps the test about a tiny input that declares a huge picture.
  ASSERT_LT(b.dib().size(), 1024u);
  // Watched top row first (the order the bands come in): the three pixels of colour 2 on the top row, a pixel
  // never written, the bottom row.
  BandOnly sink({{99, 0}, {100, 0}, {102, 0}, {103, 0}, {5000, 5000}, {0, 9999}, {9999, 9999}});
  ASSERT_EQ(narrow(refusal(decode::dib_decode, b.dib(), sink)), "");
  EXPECT_TRUE(sink.ordered);
  EXPECT_EQ(sink.rows, 10000);
  // The bound is 65536 pixels, which leaves room for six whole rows of 10000. Holding the full
  // picture at once would fail here.
  EXPECT_LE(sink.largest_band, 64u * 1024);
  EXPECT_EQ(sink.seen, (std::vector<Pixel>{0x111111, 0x333333, 0x333333, 0x111111, 0x111111, 0x222222, 0x222222}));
}

// A picture of several bands: every stored row y is a run of colour y % 5, but for a delta across a band's edge
// and an early end of the picture; unwritten pixels are colour 0.
TEST(BmpReader, RunLengthCodingAcrossBands) {
  const std::int32_t width = 300, height = 700;  // bands of 218 rows
  for (const bool rle4 : {false, true}) {
    SCOPED_TRACE(rle4 ? "RLE4" : "RLE8");
    ByteWriter codes;
    // Starts as colour 0 throughout, so pixels that the codes skip need no entry of their own. The
    // rows are in stored order, bottom first, and are turned over in the comparison at the end.
    std::vector<std::uint32_t> expected(static_cast<size_t>(width) * height, 0);  // colour indices, stored rows
    auto put_row = [&](std::int32_t y, unsigned colour) {
      for (std::int32_t x = 0; x < width; ++x) expected[static_cast<size_t>(y) * width + x] = colour;
    };
    std::int32_t y = 0;
    while (y < 650) {
      if (y == 210) {  // half a row, then up 20 rows and right 7: across the first band's edge
        // The run covers columns 0 to 149 of row 210, and the move leads to column 157 of row 230.
        // The rest of row 210, rows 211 to 229 and the first 157 columns of row 230 stay colour 0.
        codes.u8(150).u8(rle4 ? 0x11 : 1).u8(0).u8(2).u8(7).u8(20);
        for (std::int32_t x = 0; x < 150; ++x) expected[static_cast<size_t>(y) * width + x] = 1;
        y += 20;
        // the rest of row 230 from x = 157: absolute pixels 2, 3, 4, then a run to the end
        codes.u8(0).u8(3).u8(rle4 ? 0x23 : 2);
        // Absolute pixels must fill an even count of bytes. In RLE8 the three indices need a zero
        // after them; in RLE4 they take the two bytes 0x23 0x40, which are even already, with the
        // last half byte unused.
        if (rle4) codes.u8(0x40); else codes.u8(3).u8(4).u8(0);  // padded to an even count of bytes
        // The absolute pixels end at column 159, so a run of 140 completes the row of 300.
        codes.u8(width - 160).u8(rle4 ? 0x44 : 4).u8(0).u8(0);
        expected[static_cast<size_t>(y) * width + 157] = 2;
        expected[static_cast<size_t>(y) * width + 158] = 3;
        for (std::int32_t x = 159; x < width; ++x) expected[static_cast<size_t>(y) * width + x] = 4;
        ++y;
        continue;
      }
      const unsigned colour = static_cast<unsigned>(y % 5);
      // A row of 300 is longer than one run can be, so it is split into 45 + 255. An RLE4 run
      // alternates between the two halves of its byte; multiplying by 0x11 puts the colour in
      // both, 3 giving 0x33. The odd first run makes the second start at an odd column.
      codes.u8(width - 255).u8(rle4 ? colour * 0x11 : colour).u8(255).u8(rle4 ? colour * 0x11 : colour).u8(0).u8(0);
      put_row(y, colour);
      ++y;
    }
    codes.u8(0).u8(1);  // rows 650 to 699 never written
    // Colour 0 is 0x000010 and not black, so pixels left unwritten have to come from the table; a
    // buffer that was merely zeroed would fail.
    const Bitmap b{.width = width, .height = height, .bits = rle4 ? 4u : 8u, .compression = rle4 ? 2u : 1u,
                   .table = {0x000010, 0x000020, 0x000030, 0x000040, 0x000050}, .pixels = codes.bytes};
    KeptPicture kept;
    ASSERT_EQ(narrow(refusal(decode::bmp_decode, b.file(), kept)), "");
    EXPECT_EQ(kept.faults, "");
    // Guards the test itself: with one or two bands it would say little about codes that carry on
    // from band to band.
    EXPECT_GT(kept.bands, 2);
    for (std::int32_t sy = 0; sy < height; ++sy) {
      for (std::int32_t x = 0; x < width; ++x) {
        const Pixel want = b.table[expected[static_cast<size_t>(sy) * width + x]];
        // Stored row 0 is the bottom one, so it is looked up at picture row 699.
        ASSERT_EQ(kept.at(x, height - 1 - sy), want) << "stored row " << sy << ", column " << x;
      }
    }
  }
}

struct HostileCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  std::string message;  // after 'The picture file "x.bmp" '
};

// The size is meant to be below the length; a larger one would append zeros instead of cutting.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}
// Overwrites bytes in place and keeps the length, so the values must fit inside the bytes from
// that position on. Larger fields are given byte by byte, lowest first.
std::vector<std::uint8_t> with(std::vector<std::uint8_t> bytes, size_t at, std::initializer_list<unsigned> values) {
  for (unsigned v : values) bytes[at++] = static_cast<std::uint8_t>(v);
  return bytes;
}

void expect_refusals(const std::vector<HostileCase>& cases, bool packed) {
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    KeptPicture kept;
    // A mismatch does not stop the loop, so one run reports all the cases that fail.
    EXPECT_EQ(narrow(refusal(packed ? decode::dib_decode : decode::bmp_decode, c.bytes, kept)),
              std::string("The picture file \"x.bmp\" ") + c.message);
    // This is asked of the run-length cases too, so bad codes must be found before the sink is
    // told to begin, not halfway through drawing.
    EXPECT_FALSE(kept.begun);
  }
}

TEST(BmpReader, HostileFilesAreRefusedForWhatIsWrong) {
  const std::string damaged = "is damaged or not a Windows bitmap. ";
  // Five one-byte pixels are padded to 8, so the three rows take 24 bytes. The pixels start at 74
  // and the file ends at 98, the numbers that the cuts and messages below rely on.
  const Bitmap pal8{.width = 5, .height = 3, .bits = 8, .table = kTable,
                    .pixels = rows({{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {1, 1, 1, 1, 1}})};
  const std::vector<std::uint8_t> file = pal8.file();  // 14 + 40 + 20 + 24 bytes
  // Fifteen bytes a row are padded to 16, so 48 bytes are exactly three rows. Declaring a height
  // of 4 asks for 64 and must be refused.
  const std::vector<std::uint8_t> a24 = Bitmap{.width = 5, .height = 3, .pixels = std::vector<std::uint8_t>(48, 7)}.file();
  // Wraps the codes in a valid 4-pixel-wide file with a true size and offset, so that the codes
  // alone are at fault.
  auto rle8 = [](std::vector<std::uint8_t> codes, std::int32_t height = 2) {
    return Bitmap{.width = 4, .height = height, .bits = 8, .compression = 1, .table = kTable, .pixels = codes}.file();
  };
  // Positions count from the file's start: 2 file size, 10 pixel offset, 18 width, 22 height, 26
  // planes, 28 bits, 30 compression, 46 colour count. The most negative height has no positive
  // 32-bit counterpart, yet the message must give 2147483648. 20000 x 10000 would be exactly 200
  // million, so width 20001 is the first one refused at that height.
  const std::vector<HostileCase> cases = {
      {"not a bitmap", {'G', 'I', 'F', '8'}, (damaged + "It does not start with \"BM\".")},
      {"the file header cut", cut(file, 10), (damaged + "The file ends inside its headers.")},
      {"the info header cut", cut(file, 14 + 20), (damaged + "The file ends inside its headers.")},
      {"the table cut", cut(file, 54 + 10), (damaged + "Its colour table of 5 colours runs past the end of the file.")},
      {"the pixels cut by a byte", cut(file, file.size() - 1), (damaged + "The file ends inside its pixel data.")},
      {"the pixels cut at their start", cut(file, 74), (damaged + "The file ends inside its pixel data.")},
      {"a height larger than the rows", with(a24, 22, {4}), (damaged + "The file ends inside its pixel data.")},
      {"a table past the end", with(file, 46, {0x00, 0x00, 0x01, 0x00}), (damaged + "Its colour table of 65536 colours runs past the end of the file.")},
      {"pixels starting past the end", with(file, 10, {0xFF, 0xFF, 0, 0}), (damaged + "Its pixel data starts outside the file.")},
      {"pixels starting inside the header", with(file, 10, {40, 0, 0, 0}), (damaged + "Its pixel data starts inside its headers.")},
      {"width 0", with(file, 18, {0, 0, 0, 0}), (damaged + "Its width is 0.")},
      {"height 0", with(file, 22, {0, 0, 0, 0}), (damaged + "Its height is 0.")},
      {"negative width", with(file, 18, {0xC0, 0xFF, 0xFF, 0xFF}), (damaged + "Its width is negative (-64).")},
      {"the most negative height", with(file, 22, {0, 0, 0, 0x80}), "is too large (5 x 2147483648 pixels; at most 200 million)"},
      {"one pixel row over the limit", with(file, 18, {0x21, 0x4E, 0, 0, 0x10, 0x27, 0, 0}), "is too large (20001 x 10000 pixels; at most 200 million)"},
      {"3 bits per pixel", with(file, 28, {3}), (damaged + "Its 3 bits per pixel are not a bitmap's.")},
      {"compression 7", with(file, 30, {7}), (damaged + "Its compression (7) is not one of a bitmap's.")},
      {"RLE4 at 8 bits", with(file, 30, {2}), (damaged + "Its compression (2) does not go with its 8 bits per pixel.")},
      {"two planes", with(file, 26, {2}), (damaged + "It has 2 colour planes; a bitmap has 1.")},
      {"a JPEG inside", with(file, 30, {4}), "is a Windows bitmap of a kind this program does not read: its pixels are a JPEG picture."},
      {"a PNG inside", with(file, 30, {5}), "is a Windows bitmap of a kind this program does not read: its pixels are a PNG picture."},
      {"CMYK", with(file, 30, {11}), "is a Windows bitmap of a kind this program does not read: its pixels are CMYK."},
      {"masks with a gap", Bitmap{.bits = 16, .compression = 3, .masks = {0xF00F, 0x0F00, 0x00F0}, .pixels = std::vector<std::uint8_t>(16)}.file(),
       (damaged + "Its bit fields overlap, have gaps or reach past its pixels.")},
      {"masks overlapping", Bitmap{.bits = 16, .compression = 3, .masks = {0xF800, 0x0FE0, 0x001F}, .pixels = std::vector<std::uint8_t>(16)}.file(),
       (damaged + "Its bit fields overlap, have gaps or reach past its pixels.")},
      {"a mask past 16 bits", Bitmap{.bits = 16, .compression = 3, .masks = {0x1F0000, 0x07E0, 0x001F}, .pixels = std::vector<std::uint8_t>(16)}.file(),
       (damaged + "Its bit fields overlap, have gaps or reach past its pixels.")},
      {"masks cut", cut(Bitmap{.bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}}.file(), 60),
       (damaged + "The file ends inside its headers.")},
      {"a file size larger than the file", with(file, 2, {0, 0, 1, 0}), (damaged + "It declares a file size of 65536 bytes, but the file has 98.")},
      // Run-length codes on a 4 x 2 picture.
      {"RLE: a run past the row", rle8({5, 1, 0, 1}), (damaged + "Its compressed rows run past the picture's right edge.")},
      {"RLE: a run after a full row", rle8({4, 1, 1, 1, 0, 1}), (damaged + "Its compressed rows run past the picture's right edge.")},
      {"RLE: absolute pixels past the row", rle8({2, 1, 0, 3, 1, 2, 3, 0, 0, 1}), (damaged + "Its compressed rows run past the picture's right edge.")},
      {"RLE: a move past the top", rle8({0, 2, 0, 2, 0, 1}), (damaged + "Its compressed rows move past the picture's edge.")},
      {"RLE: a move past the right", rle8({0, 2, 5, 0, 0, 1}), (damaged + "Its compressed rows move past the picture's edge.")},
      {"RLE: no end", rle8({4, 1, 0, 0, 2, 1}), (damaged + "The file ends inside its pixel data.")},
      {"RLE: absolute pixels past the end", rle8({0, 4, 1, 2}), (damaged + "The file ends inside its pixel data.")},
      {"RLE: a move cut", rle8({0, 2, 1}), (damaged + "The file ends inside its pixel data.")},
      {"RLE: top-down", with(rle8({0, 1}), 22, {0xFE, 0xFF, 0xFF, 0xFF}), (damaged + "It is compressed and top-down, which a bitmap cannot be.")},
  };
  // The edited positions include the 14-byte file header, so these cases go through the file
  // reader and not the packed one.
  expect_refusals(cases, false);
}

TEST(BmpReader, RunLengthCodesThatFinishThePicture) {
  // The end code may be missing once both rows are full, whereas the hostile case without an end
  // stops after 2 of the 4 pixels in its last row. In the third case one pixel of colour 4 is
  // drawn, the move goes up a row to column 1, and the absolute pixels 2, 3, 1 fill columns 1 to 3
  // there.
  const struct {
    const char* what;
    std::vector<std::uint8_t> codes;
    std::vector<Pixel> expected;  // 4 x 2, top row first
  } cases[] = {
      {"end of the picture at once", {0, 1}, std::vector<Pixel>(8, kTable[0])},
      {"both rows, no end code", {4, 1, 0, 0, 4, 2, 0, 0}, {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}},
      {"a move, then absolute pixels", {1, 4, 0, 2, 0, 1, 0, 3, 2, 3, 1, 0, 0, 1},
       {0, 0x00FF00, 0x0000FF, 0xFF0000, 0x123456, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bitmap b{.width = 4, .height = 2, .bits = 8, .compression = 1, .table = kTable, .pixels = c.codes};
    KeptPicture kept;
    ASSERT_EQ(narrow(refusal(decode::bmp_decode, b.file(), kept)), "");
    // Pixels the codes never reach must come out as the table's colour 0, which is black here.
    EXPECT_EQ(kept.pixels, c.expected);
  }
}

}  // namespace
}  // namespace tessary::test
