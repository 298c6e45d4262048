// PNG pictures read by png_decode: files of every colour type and depth made at build time by make_png_files.py
// with the pixels each must give, the band protocol, and damaged or hostile files built here byte by byte.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "decode/library_reader_fixtures.h"
#include "decode/kinds/png.h"
#include "base/error.h"

namespace tessary::decode {
namespace {

using test::BandRecorder;

std::string png_folder() { return test::built_folder("png_files"); }

TEST(PngReader, EveryColourTypeAndDepthGivesItsPixelsExactly) {
  const std::vector<std::uint8_t> list = test::read_all(png_folder() + "list.txt");
  std::istringstream names(std::string(list.begin(), list.end()));
  int files = 0;
  for (std::string name; names >> name; ++files) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = test::read_all(png_folder() + name + ".png");
    BandRecorder sink;
    png_decode(bytes, L"t.png", sink);
    EXPECT_EQ(sink.orientation, 1);
    EXPECT_EQ(sink.next_row, sink.height) << "rows missing";
    EXPECT_TRUE(test::same_pixels(sink.pixels, sink.width, sink.height,
                                  test::read_expected(png_folder() + name + ".pixels")));
  }
  EXPECT_GT(files, 0) << "make_png_files.py made nothing";
}

// A plain picture comes a band at a time; an interlaced one needs every row until its last pass: one band.
TEST(PngReader, PlainPicturesComeInBandsInterlacedOnesAsOne) {
  struct Case {
    const char* file;
    bool several_bands;
  };
  for (const Case& c : {Case{"rgb8-tall", true}, Case{"c6-d16-adam7", false}, Case{"rgba8-one-column-adam7", false}}) {
    SCOPED_TRACE(c.file);
    BandRecorder sink;
    png_decode(test::read_all(png_folder() + c.file + ".png"), L"t.png", sink);
    EXPECT_EQ(sink.bands > 1, c.several_bands);
    EXPECT_EQ(sink.next_row, sink.height);
  }
}

// The sinks the program uses: the whole picture, and the averaging one, which takes an interlaced picture's one
// band of every row like any other band (averaged to its own size, the picture is unchanged). Windows only: the
// averaging sink waits on the system's own locks (pipeline/pixel_sink.cpp).
#ifdef _WIN32
TEST(PngReader, TheProgramsSinksTakeBandsAndTheInterlacedWhole) {
  for (const char* file : {"rgb8-tall", "c6-d16-adam7"}) {
    SCOPED_TRACE(file);
    const test::ExpectedPixels expected = test::read_expected(png_folder() + file + ".pixels");
    const std::vector<std::uint8_t> bytes = test::read_all(png_folder() + file + ".png");
    WholePicture whole;
    png_decode(bytes, L"t.png", whole);
    AveragedPicture averaged(Size{expected.width, expected.height});
    png_decode(bytes, L"t.png", averaged);
    const Image result = averaged.finish();
    for (const Image* picture : {static_cast<const Image*>(&whole.picture), &result}) {
      std::vector<Pixel> pixels;
      for (std::int32_t y = 0; y < picture->height(); ++y)
        pixels.insert(pixels.end(), picture->row(y), picture->row(y) + picture->width());
      EXPECT_TRUE(test::same_pixels(pixels, picture->width(), picture->height(), expected));
    }
  }
}
#endif

// A PNG file built from its parts: the signature, chunks with their CRCs (or a wrong one), and raw rows
// (filter byte included) deflated.
std::vector<std::uint8_t> chunk(const char* kind, const std::vector<std::uint8_t>& data, bool bad_crc = false) {
  std::vector<std::uint8_t> out;
  const auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  put32(static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), kind, kind + 4);
  out.insert(out.end(), data.begin(), data.end());
  std::uint32_t crc = crc32(0, out.data() + 4, static_cast<uInt>(data.size() + 4));
  put32(bad_crc ? crc ^ 1 : crc);
  return out;
}

std::vector<std::uint8_t> header(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8,
                                 std::uint8_t colour = 2) {
  std::vector<std::uint8_t> data;
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(v >> shift));
  data.insert(data.end(), {depth, colour, 0, 0, 0});
  return data;
}

std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> png_of(std::initializer_list<std::vector<std::uint8_t>> chunks) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// 4 x 3 RGB, 8 bits: rows of filter 0 and samples 10 * x + y, 100 + x, 200 - y.
std::vector<std::uint8_t> small_rows() {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < 3; ++y) {
    raw.push_back(0);
    for (int x = 0; x < 4; ++x) raw.insert(raw.end(), {std::uint8_t(10 * x + y), std::uint8_t(100 + x), std::uint8_t(200 - y)});
  }
  return raw;
}

std::vector<std::uint8_t> small_png() {
  return png_of({chunk("IHDR", header(4, 3)), chunk("IDAT", deflated(small_rows())), chunk("IEND", {})});
}

TEST(PngReader, TheSmallBuiltFileIsRead) {
  BandRecorder sink;
  png_decode(small_png(), L"t.png", sink);
  ASSERT_EQ(sink.width, 4);
  ASSERT_EQ(sink.height, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(sink.pixels[y * 4 + x], rgb(10 * x + y, 100 + x, 200 - y)) << x << "," << y;
}

struct Hostile {
  const char* what;
  std::vector<std::uint8_t> bytes;
  const wchar_t* reason;  // the end of the message
};

std::vector<Hostile> hostile_pngs() {
  const std::vector<std::uint8_t> good = small_png();
  const auto cut = [&](size_t size) { return std::vector<std::uint8_t>(good.begin(), good.begin() + size); };
  const size_t idat = 8 + 25;  // the pixel data's chunk starts after the signature and the header chunk
  std::vector<std::uint8_t> flipped = good;
  flipped[idat + 8 + 3] ^= 0x40;  // a byte of the deflated data (its CRC is checked at the chunk's end)
  std::vector<std::uint8_t> garbage(40, 0x5A);
  // 10000 x 10000 grey: a 10 KB deflate stream of zero rows that ends 9000 rows short of the declared size.
  std::vector<std::uint8_t> zero_rows(static_cast<size_t>(10001) * 1000, 0);
  const std::vector<std::uint8_t> bomb_data = deflated(zero_rows);
  return {
      {"empty", {}, L"It does not start with the PNG signature."},
      {"cut inside the signature", cut(5), L"It does not start with the PNG signature."},
      {"another kind of file", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, L"It does not start with the PNG signature."},
      {"only the signature", cut(8), L"The file ends too early."},
      {"cut inside the header chunk", cut(20), L"The file ends too early."},
      {"cut inside the pixel data", cut(idat + 8 + 10), L"The file ends too early."},
      {"cut inside the pixel data's CRC", cut(good.size() - 12 - 2), L"The file ends too early."},
      {"header CRC wrong", png_of({chunk("IHDR", header(4, 3), true), chunk("IDAT", deflated(small_rows())), chunk("IEND", {})}),
       L"Its data is damaged."},
      {"pixel data CRC wrong", png_of({chunk("IHDR", header(4, 3)), chunk("IDAT", deflated(small_rows()), true), chunk("IEND", {})}),
       L"Its data is damaged."},
      {"a byte of the deflated data changed", flipped, L"Its data is damaged."},
      {"pixel data not a deflate stream", png_of({chunk("IHDR", header(4, 3)), chunk("IDAT", garbage), chunk("IEND", {})}),
       L"Its data is damaged."},
      {"bit depth 3", png_of({chunk("IHDR", header(4, 3, 3, 0)), chunk("IDAT", deflated(small_rows())), chunk("IEND", {})}),
       L"Its data is damaged."},
      {"no pixel data", png_of({chunk("IHDR", header(4, 3)), chunk("IEND", {})}),
       L"Its data is damaged."},
      {"an unknown critical chunk", png_of({chunk("IHDR", header(4, 3)), chunk("ABCD", {1, 2}), chunk("IDAT", deflated(small_rows())), chunk("IEND", {})}),
       L"Its data is damaged."},
      {"a deflate bomb short of its size", png_of({chunk("IHDR", header(10000, 10000, 8, 0)), chunk("IDAT", bomb_data), chunk("IEND", {})}),
       L"Its data is damaged."},
      {"one row over the limit", png_of({chunk("IHDR", header(20001, 10000)), chunk("IDAT", bomb_data), chunk("IEND", {})}),
       L"is too large (20001 x 10000 pixels; at most 200 million)"},
      {"a side over libpng's limit", png_of({chunk("IHDR", header(0x7FFFFFFF, 1)), chunk("IEND", {})}),
       L"is too large (2147483647 x 1 pixels; at most 200 million)"},
      {"no width", png_of({chunk("IHDR", header(0, 5)), chunk("IEND", {})}), L"declares no pixels (0 x 5)"},
  };
}

TEST(PngReader, DamagedAndHostileFilesAreRefusedWithTheirReason) {
  for (const Hostile& c : hostile_pngs()) {
    SCOPED_TRACE(c.what);
    BandRecorder sink(false);
    try {
      png_decode(c.bytes, L"t.png", sink);
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      const std::wstring& m = e.message();
      EXPECT_TRUE(m.ends_with(c.reason)) << to_utf8(m);
      EXPECT_NE(m.find(L"\"t.png\""), std::wstring::npos) << to_utf8(m);
    }
    // The bomb's rows went through bands the size of the decoder's own, never the whole picture.
    EXPECT_LE(sink.largest_band, 64);
  }
}

}  // namespace
}  // namespace tessary::decode
