// Embedded ICC profiles: the files make_profile_files.py made at build time (the same patterned picture with
// each profile), read as the program reads them, against ImageMagick's conversion of the same pixels to sRGB
// with Little CMS, perceptual intent; and the pictures taken as sRGB, byte for byte the same as one without a
// profile.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "pixels/normalise.h"
#include "decode/colour_profile.h"
#include "decode/decode.h"
#include "decode/library_reader_fixtures.h"
#include "pipeline/fixtures.h"

namespace tessary::decode {
namespace {

std::wstring folder() { return from_utf8(test::built_folder("profile_files")); }
std::vector<std::uint8_t> bytes_of(const std::string& name) { return test::read_bytes(folder() + from_utf8(name)); }

// A binary P6 file as an image.
Image read_ppm(const std::string& name) {
  const std::vector<std::uint8_t> bytes = bytes_of(name);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string magic;
  int width = 0, height = 0, top = 0;
  in >> magic >> width >> height >> top;
  in.get();
  EXPECT_EQ(magic, "P6") << name;
  Image out(width, height);
  const size_t start = static_cast<size_t>(in.tellg());
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = bytes.data() + start + (static_cast<size_t>(y) * width + x) * 3;
      out.row(y)[x] = rgb(p[0], p[1], p[2]);
    }
  return out;
}

std::vector<Pixel> pixels_of(const Image& picture) {
  return {picture.data(), picture.data() + static_cast<size_t>(picture.width()) * picture.height()};
}

Image decoded(const std::string& name) {
  const std::wstring path = folder() + from_utf8(name);
  return decode_picture_file(path, format_for_path(path));
}

// The largest difference of any channel of any pixel.
int largest_difference(const Image& a, const Image& b) {
  EXPECT_EQ(a.width(), b.width());
  EXPECT_EQ(a.height(), b.height());
  int largest = 0;
  for (std::int32_t y = 0; y < std::min(a.height(), b.height()); ++y)
    for (std::int32_t x = 0; x < std::min(a.width(), b.width()); ++x) {
      const Pixel p = a.row(y)[x], q = b.row(y)[x];
      for (const int shift : {0, 8, 16})
        largest = std::max(largest, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)));
    }
  return largest;
}

// Little CMS here converts 8-bit pixels through its optimised 8-bit tables; ImageMagick (Q16) through 16 bits:
// matrix/TRC profiles land within one step per channel. The CMYK reference is Little CMS's own 8-bit conversion
// through Pillow.
struct Converted {
  const char* file;
  const char* reference;  // ImageMagick's conversion of the same pixels
  int tolerance;
};
const Converted kConverted[] = {
    {"display_p3.jpg", "display_p3.jpg.ppm", 1},
    {"p3_at_limit.jpg", "p3_at_limit.jpg.ppm", 1},  // the largest profile read, in 65 APP2 markers
    {"srgb_off.jpg", "srgb_off.jpg.ppm", 1},        // a colorant just past the sRGB rule's tolerance
    {"srgb_gamma22.jpg", "srgb_gamma22.jpg.ppm", 1},
    {"p3.png", "p3.ppm", 1},
    {"p3.tif", "p3.ppm", 1},
    {"p3.webp", "p3.ppm", 1},
    {"cmyk.jpg", "cmyk.jpg.ppm", 1},  // Adobe CMYK, its profile in nine APP2 markers
    {"lut_rgb.jpg", "lut_rgb.jpg.ppm", 1},  // RGB through lookup tables (mft2), a table for each intent
    // HEIC: heif-convert's pixels converted by ImageMagick from Display P3.
    {"p3.heic", "p3.heic.ppm", 1},                        // heif-enc's colr prof box, from p3.png's iCCP
    {"p3_ricc.heic", "plain.heic.as_p3.ppm", 1},          // the profile in a colr rICC box
    {"p3_nclx.heic", "plain.heic.as_p3.ppm", 1},          // nclx primaries 12, transfer 13
    {"p3_icc_srgb_nclx.heic", "plain.heic.as_p3.ppm", 1}, // a P3 profile and an sRGB nclx box: the profile decides
    {"p3_at_limit.heic", "plain.heic.as_p3.ppm", 1},      // the P3 profile padded to kMaxProfileBytes
    // PNG with a cICP chunk: converted as an nclx box of the same code points is.
    {"cicp_12_13.png", "p3.ppm", 1},             // Display P3
    {"cicp_9_1.png", "nclx_9_1.ppm", 1},         // BT.2020 with BT.709's curve
    {"cicp_9_13.png", "nclx_9_13.ppm", 1},       // BT.2020 with sRGB's curve
    {"cicp_1_1.png", "nclx_1_1.ppm", 1},         // BT.709 with its own curve
    {"cicp_12_13_icc_srgb.png", "p3.ppm", 1},    // and an sRGB profile: the code points decide
    {"cicp_12_13_video.png", "cicp_12_13_video.ppm", 1},  // video levels brought to the full range first
};

TEST(ColourProfiles, ConvertedAsLittleCmsConvertsThem) {
  for (const Converted& c : kConverted) {
    SCOPED_TRACE(c.file);
    const Image picture = decoded(c.file);
    const Image reference = read_ppm(c.reference);
    EXPECT_LE(largest_difference(picture, reference), c.tolerance);
  }
  // The intent is the perceptual one: where an RGB profile's tables differ by intent, the relative colorimetric
  // conversion is far from the picture's.
  EXPECT_GT(largest_difference(decoded("lut_rgb.jpg"), read_ppm("lut_rgb.jpg.relative.ppm")), 40);
  // And the conversion shows: P3's saturated colours are not sRGB's.
  EXPECT_GT(largest_difference(decoded("display_p3.jpg"), read_ppm("plain.ppm")), 40);
  EXPECT_GT(largest_difference(decoded("p3_nclx.heic"), read_ppm("plain.heic.unmanaged.ppm")), 40);
}

// Through the decoder process, averaged band by band: the reference averaged the same way.
TEST(ColourProfiles, AveragedInTheDecoderProcess) {
  for (const char* file : {"display_p3.jpg", "p3.png", "p3.tif", "cmyk.jpg", "p3.heic", "p3_nclx.heic", "cicp_12_13.png"}) {
    SCOPED_TRACE(file);
    const NormalisedPicture got = decode_normalised(folder() + from_utf8(file), format_for_path(from_utf8(file)), {12, 8});
    const Converted* row = nullptr;
    for (const Converted& c : kConverted)
      if (std::string(c.file) == file) row = &c;
    ASSERT_NE(row, nullptr);
    EXPECT_LE(largest_difference(got.pixels, normalise(read_ppm(row->reference), 12, 8)), row->tolerance);
  }
}

// Taken as sRGB: the same pixels, byte for byte, as the picture without a profile, whole and averaged.
TEST(ColourProfiles, SrgbBrokenAndOversizedProfilesChangeNothing) {
  const Image plain = decoded("plain.jpg");
  const NormalisedPicture plain_set = decode_normalised(folder() + L"plain.jpg", PictureFormat::Jpeg, {12, 8});
  for (const char* file : {"srgb_builtin.jpg", "srgb_table.jpg", "srgb_near.jpg", "broken.jpg", "p3_past_limit.jpg",
                           "grey_srgb.jpg" /* a grey profile on a colour picture */}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(pixels_of(decoded(file)), pixels_of(plain));
    const NormalisedPicture set = decode_normalised(folder() + from_utf8(file), PictureFormat::Jpeg, {12, 8});
    EXPECT_EQ(pixels_of(set.pixels), pixels_of(plain_set.pixels));
  }
}

// PNG whose cICP chunk says sRGB, an unspecified space, or HDR's PQ or HLG curve (shown as stored): the
// pattern's own pixels, even with a P3 profile beside the chunk; video levels brought to the full range.
TEST(ColourProfiles, PngCicpTakenAsStored) {
  const Image plain = read_ppm("plain.ppm");
  for (const char* file : {"cicp_1_13.png", "cicp_2_2.png", "cicp_9_16.png", "cicp_12_18.png", "cicp_1_13_icc_p3.png"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(pixels_of(decoded(file)), pixels_of(plain));
  }
  EXPECT_LE(largest_difference(decoded("cicp_1_13_video.png"), plain), 1);
  EXPECT_GT(largest_difference(read_ppm("p3.ppm"), plain), 40);  // so P3's conversion above shows
}

TEST(ColourProfiles, DamagedPngCicpChunksAreRefused) {
  const struct {
    const char* file;
    const wchar_t* reason;
  } cases[] = {
      {"cicp_length_5.png", L"\" is damaged or not a PNG picture. Its cICP chunk has 5 bytes (4 expected)."},
      {"cicp_matrix_6.png", L"\" is damaged or not a PNG picture. Its cICP chunk names matrix coefficients 6, but PNG pixels are RGB (0)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::wstring path = folder() + from_utf8(c.file);
    try {
      decoded(c.file);
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), L"The picture file \"" + path + c.reason);
    }
    try {
      decode_normalised(path, PictureFormat::Png, {12, 8});
      ADD_FAILURE() << "read in the decoder process";
    } catch (const Error& e) {
      EXPECT_NE(e.message().find(c.reason), std::wstring::npos) << to_utf8(e.message());
    }
  }
}

// HEIC files whose colr boxes say sRGB, or nothing the program reads: plain.heic's pixels (no colr box, exactly
// heif-convert's), byte for byte, whole and averaged.
TEST(ColourProfiles, HeicTakenAsSrgb) {
  const Image plain = decoded("plain.heic");
  EXPECT_EQ(pixels_of(plain), pixels_of(read_ppm("plain.heic.unmanaged.ppm")));
  const NormalisedPicture plain_set = decode_normalised(folder() + L"plain.heic", PictureFormat::Heic, {12, 8});
  for (const char* file : {
           "srgb_nclx.heic",                  // primaries 1, transfer 13
           "srgb_nclx_unspecified.heic",      // 2, 2
           "srgb_nclx_709_unspecified.heic",  // 1, 2
           "srgb_nclx_pq.heic",               // 1, 16: PQ's curve taken as sRGB's
           "srgb_nclx_hlg.heic",              // 2, 18: HLG's too
           "srgb_nclx_ebu.heic",              // 22, 13: primaries not read
           "srgb_nclx_unknown.heic",          // 99, 99: code points libheif does not know
           "srgb_icc.heic",                   // Little CMS's sRGB profile in colr prof
           "srgb_icc_p3_nclx.heic",           // that profile, and nclx 12, 13: the profile decides
           "broken_icc.heic",                 // a damaged profile
           "oversized_icc.heic",              // the P3 profile padded one byte past kMaxProfileBytes
       }) {
    SCOPED_TRACE(file);
    EXPECT_EQ(pixels_of(decoded(file)), pixels_of(plain));
    const NormalisedPicture set = decode_normalised(folder() + from_utf8(file), PictureFormat::Heic, {12, 8});
    EXPECT_EQ(pixels_of(set.pixels), pixels_of(plain_set.pixels));
  }
}

// The profile made from nclx code points converts as ImageMagick does with a profile written from the same
// published values (make_profile_files.py), the pattern's pixels in.
TEST(ColourProfiles, CodedColourProfiles) {
  const struct {
    int primaries, transfer;
    const char* reference;
  } cases[] = {
      {12, 13, "p3.ppm"},         // Display P3, as display_p3.icc
      {9, 1, "nclx_9_1.ppm"},     // BT.2020 with BT.709's curve
      {11, 13, "nclx_11_13.ppm"}, // DCI-P3: DCI's white
      {5, 4, "nclx_5_4.ppm"},     // BT.601 625 lines, gamma 2.2
      {6, 1, "nclx_6_1.ppm"},     // BT.601 525 lines, BT.709's curve
      {12, 8, "nclx_12_8.ppm"},   // linear
      {1, 5, "nclx_1_5.ppm"},     // gamma 2.8
      {1, 1, "nclx_1_1.ppm"},     // sRGB's primaries, BT.709's curve
      {1, 6, "nclx_1_1.ppm"},     // transfer 6, 14 and 15 are BT.709's curve too
      {1, 14, "nclx_1_1.ppm"},
      {1, 15, "nclx_1_1.ppm"},
      {12, 2, "p3.ppm"},          // an unspecified curve is sRGB's
      {12, 16, "p3.ppm"},         // and so are PQ's and HLG's
      {12, 18, "p3.ppm"},
      {2, 5, "nclx_1_5.ppm"},     // unspecified primaries are sRGB's
  };
  const Image plain = read_ppm("plain.ppm");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.primaries) + ", " + std::to_string(c.transfer));
    const ColourConversion conversion(coded_colour_profile(c.primaries, c.transfer), ProfiledPixels::Rgb);
    ASSERT_TRUE(conversion);
    Image band = plain;
    conversion.convert(band.data(), static_cast<size_t>(band.width()) * band.height());
    EXPECT_LE(largest_difference(band, read_ppm(c.reference)), 1);
  }
}

TEST(ColourProfiles, CodedColourProfilesOfSrgb) {
  const struct {
    int primaries, transfer;
    bool srgb;
  } cases[] = {
      {1, 13, true},   {1, 2, true},   {2, 2, true},   {2, 13, true},   {1, 16, true},   {1, 18, true},
      {22, 13, true},  {99, 99, true}, {0, 0, true},   {12, 13, false}, {11, 13, false}, {9, 13, false},
      {5, 13, false},  {6, 13, false}, {1, 1, false},  {1, 4, false},   {1, 8, false},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> profile = coded_colour_profile(c.primaries, c.transfer);
    EXPECT_FALSE(profile.empty());
    EXPECT_EQ(is_srgb_profile(profile), c.srgb) << c.primaries << ", " << c.transfer;
    EXPECT_EQ(static_cast<bool>(ColourConversion(profile, ProfiledPixels::Rgb)), !c.srgb)
        << c.primaries << ", " << c.transfer;
  }
}

TEST(ColourProfiles, SrgbRule) {
  const struct {
    const char* profile;
    bool srgb;
  } cases[] = {
      {"srgb_builtin.icc", true},  {"srgb_table.icc", true},    {"srgb_near.icc", true}, {"grey_srgb.icc", true},
      {"srgb_off.icc", false},     {"srgb_gamma22.icc", false}, {"display_p3.icc", false},
      {"cmyk.icc", false},         {"broken.icc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_srgb_profile(bytes_of(c.profile)), c.srgb) << c.profile;
}

// Profiles that make no conversion, for the pixels they are given.
TEST(ColourProfiles, MalformedOrMismatchedProfilesAreIgnored) {
  const std::vector<std::uint8_t> p3 = bytes_of("display_p3.icc");
  std::vector<std::uint8_t> many_tags = p3;
  many_tags[128] = many_tags[129] = many_tags[130] = many_tags[131] = 0xFF;  // 4 billion tags
  std::vector<std::uint8_t> tag_past_end = p3;
  for (size_t i = 128 + 4; i < 128 + 4 + 12 * 9; i += 12) tag_past_end[i + 8] = 0x7F;  // every tag 2 GB long
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ProfiledPixels pixels;
  } cases[] = {
      {"no bytes", {}, ProfiledPixels::Rgb},
      {"three bytes", {1, 2, 3}, ProfiledPixels::Rgb},
      {"a header of zeros", std::vector<std::uint8_t>(128), ProfiledPixels::Rgb},
      {"half of a profile", {p3.begin(), p3.begin() + static_cast<std::ptrdiff_t>(p3.size() / 2)}, ProfiledPixels::Rgb},
      {"4 billion tags", many_tags, ProfiledPixels::Rgb},
      {"tags past the end", tag_past_end, ProfiledPixels::Rgb},
      {"an RGB profile for grey pixels", p3, ProfiledPixels::Grey},
      {"an RGB profile for CMYK pixels", p3, ProfiledPixels::InvertedCmyk},
      {"a CMYK profile for RGB pixels", bytes_of("cmyk.icc"), ProfiledPixels::Rgb},
  };
  for (const auto& c : cases) EXPECT_FALSE(ColourConversion(c.bytes, c.pixels)) << c.name;
  EXPECT_TRUE(ColourConversion(p3, ProfiledPixels::Rgb));
  EXPECT_TRUE(ColourConversion(bytes_of("cmyk.icc"), ProfiledPixels::Cmyk));
}

// The function another reader calls with its profile and a band: the pattern's own pixels, fourth byte kept.
TEST(ColourProfiles, ConvertsABandInPlace) {
  Image band = read_ppm("plain.ppm");
  for (std::int32_t y = 0; y < band.height(); ++y)
    for (std::int32_t x = 0; x < band.width(); ++x) band.row(y)[x] |= 0xAB000000;
  convert_to_srgb(bytes_of("display_p3.icc"), ProfiledPixels::Rgb, band.data(),
                  static_cast<size_t>(band.width()) * band.height());
  EXPECT_LE(largest_difference(band, read_ppm("p3.ppm")), 1);
  EXPECT_EQ(band.row(3)[5] >> 24, 0xABu);
}

}  // namespace
}  // namespace tessary::decode
