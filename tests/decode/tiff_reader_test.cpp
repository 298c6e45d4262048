// TIFF pictures read by tiff_decode: layouts libtiff's RGBA reader leaves to the program (built here byte by
// byte, with hand-worked pixels), and a table of damaged and hostile files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode/library_reader_fixtures.h"
#include "decode/kinds/tiff.h"
#include "base/error.h"
#include "decode/hostile_files.h"

namespace tessary::decode {
namespace {

using test::BandRecorder;
using test::Bytes;
using test::TiffTag;

constexpr std::uint16_t kShort = 3, kLong = 4;

// An uncompressed little-endian TIFF of width x height with the given pixel bytes (one strip, or one strip per
// plane) and tags besides the size, strips and counts.
Bytes tiff_of(std::uint32_t width, std::uint32_t height, std::vector<TiffTag> tags, const Bytes& pixels,
              std::uint32_t planes = 1) {
  Bytes payload = pixels;
  std::uint32_t offsets = 8, counts = 8;
  const auto per_plane = static_cast<std::uint32_t>(pixels.size() / planes);
  if (planes > 1) {  // the arrays of strip offsets and byte counts after the pixels
    offsets = static_cast<std::uint32_t>(8 + payload.size());
    for (std::uint32_t p = 0; p < planes; ++p) test::put32(payload, 8 + p * per_plane);
    counts = static_cast<std::uint32_t>(8 + payload.size());
    for (std::uint32_t p = 0; p < planes; ++p) test::put32(payload, per_plane);
  }
  tags.push_back({256, kLong, width});
  tags.push_back({257, kLong, height});
  tags.push_back({273, kLong, offsets, planes});
  tags.push_back({278, kLong, height});
  tags.push_back({279, kLong, planes > 1 ? counts : per_plane, planes});
  std::sort(tags.begin(), tags.end(), [](const TiffTag& a, const TiffTag& b) { return a.tag < b.tag; });
  return test::tiff_file(tags, 0, 0, payload);
}

unsigned over_white(unsigned c, unsigned a) { return (c * a + 255 * (255 - a) + 127) / 255; }
Pixel grey(unsigned v) { return rgb(v, v, v); }

// Grey and palette pictures with alpha, associated or not, in one plane or two: two pixels each, the first
// transparent, the second half covered.
TEST(TiffReader, GreyAndPaletteWithAlphaAreLaidOverWhite) {
  // BitsPerSample 8, 8 as an array in the payload would move the pixels: a SHORT pair fits in the entry itself.
  const TiffTag bits2 = {258, kShort, 8 | (8u << 16), 2};
  const TiffTag two_samples = {277, kShort, 2};
  const auto extra = [](std::uint32_t kind) { return TiffTag{338, kShort, kind}; };
  Bytes colormap;  // 256 entries of 16-bit red, then green, then blue: entry i is (i, 255 - i, 7) scaled by 257
  for (int channel = 0; channel < 3; ++channel)
    for (unsigned i = 0; i < 256; ++i) test::put16(colormap, (channel == 0 ? i : channel == 1 ? 255 - i : 7) * 257);
  struct Case {
    const char* name;
    Bytes file;
    std::vector<Pixel> expected;
  };
  Bytes palette_pixels = {3, 0, 200, 128};
  const auto palette_file = [&](std::uint32_t kind) {
    Bytes payload = palette_pixels;
    payload.resize(8, 0);
    const auto at = static_cast<std::uint32_t>(8 + payload.size());
    payload.insert(payload.end(), colormap.begin(), colormap.end());
    std::vector<TiffTag> tags = {bits2, {259, kShort, 1}, {262, kShort, 3}, two_samples, {284, kShort, 1},
                                 {320, kShort, at, 768}, extra(kind)};
    tags.push_back({256, kLong, 2});
    tags.push_back({257, kLong, 1});
    tags.push_back({273, kLong, 8});
    tags.push_back({278, kLong, 1});
    tags.push_back({279, kLong, 4});
    std::sort(tags.begin(), tags.end(), [](const TiffTag& a, const TiffTag& b) { return a.tag < b.tag; });
    return test::tiff_file(tags, 0, 0, payload);
  };
  const std::vector<TiffTag> grey_tags = {bits2, {259, kShort, 1}, {262, kShort, 1}, two_samples};
  auto with = [](std::vector<TiffTag> tags, TiffTag more) { tags.push_back(more); return tags; };
  const std::vector<Case> cases = {
      {"grey, unassociated alpha", tiff_of(2, 1, with(grey_tags, extra(2)), {10, 0, 200, 128}),
       {kWhite, grey(over_white(200, 128))}},
      {"grey, associated alpha", tiff_of(2, 1, with(grey_tags, extra(1)), {0, 0, 100, 128}),
       {kWhite, grey(100 + 255 - 128)}},
      {"grey, unassociated alpha in its own plane",
       tiff_of(2, 1, with(with(grey_tags, extra(2)), {284, kShort, 2}), {10, 200, 0, 128}, 2),
       {kWhite, grey(over_white(200, 128))}},
      {"palette, unassociated alpha", palette_file(2), {kWhite, rgb(over_white(200, 128), over_white(55, 128), over_white(7, 128))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BandRecorder sink;
    try {
      tiff_decode(c.file, L"t.tif", sink);
    } catch (const Error& e) {
      ADD_FAILURE() << to_utf8(e.message());
      continue;
    }
    EXPECT_EQ(sink.pixels, c.expected);
  }
}

// 16-bit grey in either byte order: rounded to 8 bits, not cut to the high byte.
TEST(TiffReader, SixteenBitGreyIsRoundedInEitherByteOrder) {
  const std::vector<std::uint16_t> samples = {0, 128, 383, 65535, 0x80FF};
  Bytes little, big;
  for (std::uint16_t v : samples) {
    little.push_back(std::uint8_t(v));
    little.push_back(std::uint8_t(v >> 8));
    big.push_back(std::uint8_t(v >> 8));
    big.push_back(std::uint8_t(v));
  }
  std::vector<Pixel> expected;
  for (std::uint16_t v : samples) expected.push_back(grey((v * 255u + 32767u) / 65535u));
  const std::vector<TiffTag> tags = {{258, kShort, 16}, {259, kShort, 1}, {262, kShort, 1}, {277, kShort, 1}};
  Bytes le = tiff_of(5, 1, tags, little);
  // The same file big-endian: every number of the header and directory turned round.
  Bytes be = {'M', 'M', 0, 42};
  const auto put32be = [&](std::uint32_t v) { for (int s = 24; s >= 0; s -= 8) be.push_back(std::uint8_t(v >> s)); };
  const auto put16be = [&](std::uint32_t v) { be.push_back(std::uint8_t(v >> 8)); be.push_back(std::uint8_t(v)); };
  put32be(8 + 10 + 2);  // the directory after the 10 bytes of pixels, on an even byte
  be.insert(be.end(), big.begin(), big.end());
  be.resize(20, 0);
  const std::vector<std::array<std::uint32_t, 3>> entries = {{256, kLong, 5}, {257, kLong, 1}, {258, kShort, 16},
      {259, kShort, 1}, {262, kShort, 1}, {273, kLong, 8}, {277, kShort, 1}, {278, kLong, 1}, {279, kLong, 10}};
  put16be(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [tag, type, value] : entries) {
    put16be(tag), put16be(type), put32be(1);
    if (type == kShort) put16be(value), put16be(0);
    else put32be(value);
  }
  put32be(0);
  for (const Bytes* file : {&le, &be}) {
    SCOPED_TRACE(file == &le ? "little-endian" : "big-endian");
    BandRecorder sink;
    tiff_decode(*file, L"t.tif", sink);
    EXPECT_EQ(sink.pixels, expected);
  }
}

// CIE L*a*b* shown in sRGB: white is white, L* = 50 (8-bit 128 is 50.2) grey 119, colours as a colour-managed
// reader shows them (worked out apart from the program, Lab of D50 through Bradford to sRGB; LittleCMS gives the
// same), 16-bit samples (a* and b* in 1/256 steps) from their full precision, and a WhitePoint tag taken as the
// white the samples are relative to.
TEST(TiffReader, LabPicturesAreShownInSrgb) {
  struct Case {
    const char* name;
    std::uint32_t bits;
    Bytes samples;  // L*, a*, b* of each pixel of one row
    bool d65_white;
    std::vector<Pixel> expected;
  };
  const auto words = [](std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) test::put16(out, static_cast<std::uint32_t>(v) & 0xFFFF);
    return out;
  };
  const std::vector<Case> cases = {
      {"8 bits", 8, {255, 0, 0, 0, 0, 0, 128, 0, 0, 128, 100, 0, 128, 156, 0, 77, 236, 196, 200, 30, 90}, false,
       {kWhite, rgb(0, 0, 0), grey(119), rgb(255, 0, 125), rgb(0, 152, 117), rgb(0, 83, 166), rgb(255, 171, 0)}},
      {"16 bits", 16, words({65535, 0, 0, 32768, 0, 0, 19661, 3200, -7808, 52000, -3000, 15000}), false,
       {kWhite, grey(119), rgb(68, 65, 119), rgb(200, 202, 80)}},
      {"8 bits, D50 white", 8, {255, 0, 0, 128, 20, 226}, false, {kWhite, rgb(133, 109, 171)}},
      {"8 bits, D65 white", 8, {255, 0, 0, 128, 20, 226}, true, {kWhite, rgb(127, 110, 171)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto width = static_cast<std::uint32_t>(c.samples.size() / (c.bits / 8) / 3);
    Bytes payload = c.samples;
    payload.resize((payload.size() + 1) & ~std::size_t{1}, 0);
    std::vector<TiffTag> tags = {{256, kLong, width}, {257, kLong, 1}, {258, kShort, c.bits}, {259, kShort, 1},
                                 {262, kShort, 8}, {273, kLong, 8}, {277, kShort, 3}, {278, kLong, 1},
                                 {279, kLong, static_cast<std::uint32_t>(c.samples.size())}};
    if (c.d65_white) {  // x = 0.3127, y = 0.3290 as two rationals after the pixels
      tags.push_back({318, 5, static_cast<std::uint32_t>(8 + payload.size()), 2});
      for (std::uint32_t v : {3127u, 10000u, 3290u, 10000u}) test::put32(payload, v);
    }
    BandRecorder sink;
    tiff_decode(test::tiff_file(tags, 0, 0, payload), L"t.tif", sink);
    EXPECT_EQ(sink.pixels, c.expected);
  }
}

Bytes deflated(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

// A chain of count directories: the grey picture's, then empty ones.
Bytes chained(std::size_t count) {
  Bytes file = test::tiff_file(test::grey_tiff_tags(), count > 1 ? 0xFFFFFFFF : 0);
  for (std::size_t i = 1; i < count; ++i) {
    const auto at = static_cast<std::uint32_t>(file.size());
    for (int b = 0; b < 4; ++b) file[file.size() - 4 + b] = static_cast<std::uint8_t>(at >> (8 * b));
    test::put16(file, 0);
    test::put32(file, i + 1 < count ? 0xFFFFFFFF : 0);
  }
  return file;
}

TEST(TiffReader, TheFirstPictureOfALongChainIsRead) {
  BandRecorder sink;
  tiff_decode(chained(kMaxTiffDirectories), L"t.tif", sink);
  EXPECT_EQ(sink.pixels, std::vector<Pixel>(8, grey(0x80)));
}

struct Hostile {
  const char* what;
  Bytes bytes;
  const wchar_t* reason;  // the message's reason, or its start
};

std::vector<Hostile> hostile_tiffs() {
  const Bytes good = test::tiff_file(test::grey_tiff_tags());
  const auto cut = [&](size_t size) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };
  const auto tags_with = [](std::uint16_t tag, std::uint32_t value) {
    std::vector<TiffTag> tags = test::grey_tiff_tags();
    for (TiffTag& t : tags)
      if (t.tag == tag) t.value = value;
    return tags;
  };
  Bytes loop = test::tiff_file(test::grey_tiff_tags(), 200);  // the second directory points back to the first
  loop.resize(200, 0);
  test::put16(loop, 0);
  test::put32(loop, 16);
  // 10000 x 10000 RGBA at 16 bits in one Deflate strip of a few bytes: 800 MB for libtiff to decode at once.
  const Bytes tiny = deflated(Bytes(4096, 0));
  const Bytes bomb16 = test::tiff_file({{256, kLong, 10000}, {257, kLong, 10000}, {258, kShort, 16},
                                        {259, kShort, 8}, {262, kShort, 2}, {273, kLong, 8}, {277, kShort, 4},
                                        {278, kLong, 10000}, {279, kLong, static_cast<std::uint32_t>(tiny.size())},
                                        {338, kShort, 2}},
                                       0, 0, tiny);
  // 3000 x 3000 grey in one Deflate strip whose stream holds 100 rows.
  const Bytes rows = deflated(Bytes(3000 * 100, 0));
  const Bytes short_stream = test::tiff_file({{256, kLong, 3000}, {257, kLong, 3000}, {258, kShort, 8},
                                              {259, kShort, 8}, {262, kShort, 1}, {273, kLong, 8}, {277, kShort, 1},
                                              {278, kLong, 3000}, {279, kLong, static_cast<std::uint32_t>(rows.size())}},
                                             0, 0, rows);
  return {
      {"empty", {}, L"The file ends too early."},
      {"cut inside the header", cut(5), L"The file ends too early."},
      {"not a TIFF", Bytes(64, 'x'), L"Its data is damaged."},
      {"cut inside the first directory", cut(good.size() - 30), L"Its directory at byte 16 runs past the end of the file."},
      {"cut inside the next-directory pointer", cut(good.size() - 2), L"Its directory at byte 16 runs past the end of the file."},
      {"first directory outside the file", test::tiff_file(test::grey_tiff_tags(), 0, 0x7FFFFFF0),
       L"Its directory at byte 2147483632 lies outside the file."},
      {"a loop of directories", loop, L"Its chain of directories loops back to the directory at byte 16."},
      {"one directory past the limit", chained(kMaxTiffDirectories + 1), L"It chains more than 1024 directories."},
      {"size over the limit", test::tiff_file(test::grey_tiff_tags(20000, 20000)),
       L"is too large (20000 x 20000 pixels; at most 200 million)"},
      {"pixels outside the file", test::tiff_file(tags_with(273, 100000)), L"The file ends too early."},
      {"an unknown compression", test::tiff_file(tags_with(259, 12345)), L"is a TIFF picture of a kind this program does not read: its compression (12345)."},
      {"a compression not built in", test::tiff_file(tags_with(259, 34925)),
       L"is a TIFF picture of a kind this program does not read: its compression (34925, LZMA)."},
      {"a 16-bit RGBA bomb in one strip", bomb16,
       L"is a TIFF picture of a kind this program does not read: its strips or tiles of 762 MB (at most 256 MB)."},
      {"a Deflate stream short of its strip", short_stream, L"Its data is damaged."},
  };
}

TEST(TiffReader, DamagedAndHostileFilesAreRefusedWithTheirReason) {
  for (const Hostile& c : hostile_tiffs()) {
    SCOPED_TRACE(c.what);
    BandRecorder sink(false);
    try {
      tiff_decode(c.bytes, L"t.tif", sink);
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      const std::wstring& m = e.message();
      EXPECT_NE(m.find(c.reason), std::wstring::npos) << to_utf8(m);
      EXPECT_TRUE(m.starts_with(L"The picture file \"t.tif\" ")) << to_utf8(m);
    }
  }
}

}  // namespace
}  // namespace tessary::decode
