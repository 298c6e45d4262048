/*
 * Builds small picture files in memory and checks what each format's header check reports about
 * them before anything is decoded: a verdict, and with it a size, a reason or the chosen icon
 * entry. A table of cases feeds one parameterized test, which compares just the fields that belong
 * to the expected verdict. A second test runs the checks over every prefix of several valid files.
 * The last one builds chains of TIFF directories around kMaxTiffDirectories and cuts a file inside
 * its final pointer. The size cases sit around a limit of 200 million pixels: 20000 x 10000 fits,
 * 20000 x 10001 does not.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "decode/hostile_files.h"
#include "decode/kinds/bmp.h"
#include "decode/kinds/gif.h"
#include "decode/kinds/icon.h"
#include "decode/kinds/png.h"
#include "decode/kinds/tiff.h"
#include "decode/kinds/webp.h"

namespace tessary::decode {
namespace {

using test::Bytes;
using test::IconPicture;
using Verdict = HeaderCheck::Verdict;

// One row of the table: a file, the check to run on it and the expected outcome. Rows are filled
// by position and stop early where the defaults do, so a new field belongs at the end with a
// default; put in the middle, it would shift the values of existing rows.
struct HeaderCase {
  const char* name;
  // The checks share this signature, which lets a single test body serve BMP, PNG, WebP, GIF, TIFF
  // and icon files.
  HeaderCheck (*check)(std::span<const std::uint8_t>);
  Bytes file;
  Verdict verdict;
  std::uint64_t width = 0, height = 0;  // Fits, TooLarge
  std::wstring reason = L"";            // Refused
  std::size_t icon_entry = 0;           // icons that fit
  // GoogleTest finds this by argument lookup and prints the row's name when a case fails; without
  // it the whole struct would be dumped as raw bytes.
  friend void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }
};

// The sizes are unsigned, so a negative one is passed as its 32-bit pattern: 0xFFFFFFC0 stands for
// -64 and 0xFFFFFFE0 for -32.
IconPicture dib(std::uint32_t w, std::uint32_t h, std::uint16_t bits) { return {false, w, h, bits, {}}; }
IconPicture png(std::uint32_t w, std::uint32_t h) { return {true, w, h, 32, {}}; }

// The files that need patching are built first, then listed with the plain ones. Unchecked is
// expected where a check reaches no conclusion, such as a wrong BMP signature or a zero width;
// Refused comes with the exact English sentence, so rewording a message means changing its row
// here. PNG differs from the others: a wrong signature or a cut header is Refused there, not
// Unchecked.
std::vector<HeaderCase> header_cases() {
  // The first directory is at byte 16 and its next pointer is 16 too, the shortest possible loop.
  Bytes self_ifd = test::tiff_file(test::grey_tiff_tags(), 16, 16);
  Bytes loop = test::tiff_file(test::grey_tiff_tags(), 200);  // the second directory points back to the first
  // Padding to exactly 200 bytes makes the directory appended next land where the first one's
  // pointer says it is.
  loop.resize(200, 0);
  test::put16(loop, 0);
  // After a count of zero entries comes the next pointer, 16, which closes the loop 16, 200, 16.
  test::put32(loop, 16);
  Bytes tiff_cut = test::tiff_file(test::grey_tiff_tags());
  // The file ends with the 4-byte next pointer, so losing 10 bytes also takes 6 of the last
  // 12-byte entry.
  tiff_cut.erase(tiff_cut.end() - 10, tiff_cut.end());
  // The old 12-byte core header, whose width and height are 16 bits each: 0x10, 0x27 is 0x2710, or
  // 10000. The 14-byte file header and these 12 bytes give the pixel offset of 26. 10000 x 10000
  // is 100 million pixels, within the limit.
  Bytes bmp_core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 0x10, 0x27, 0x10, 0x27, 1, 0, 24, 0};
  // A PNG's signature and header chunk (length 13, "IHDR", width, height, then depth and colour type).
  const auto png_start = [](std::uint32_t w, std::uint32_t h, const char* type = "IHDR") {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(type[i]));
    // PNG stores numbers high byte first: a width of 320 becomes 0, 0, 1, 0x40.
    for (const std::uint32_t v : {w, h})
      for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
    // Depth 8, colour type 6 (RGB with alpha), then the compression, filter and interlace bytes.
    // No checksum follows, and png_fits still expects Fits, so the check must not depend on one.
    b.insert(b.end(), {8, 6, 0, 0, 0});
    return b;
  };
  Bytes png_cut = png_start(4, 4);
  // 20 bytes hold the signature (8), the chunk's length and type (8) and the width (4); the height
  // is missing.
  png_cut.resize(20);
  Bytes png_bad_signature = png_start(4, 4);
  png_bad_signature[1] = 'Q';
  Bytes icon_outside = test::icon_file({dib(16, 16, 32)});
  // The directory takes 6 bytes and the offset is 12 bytes into the entry, hence byte 18. These
  // are its two low bytes.
  icon_outside[18] = 0xFF, icon_outside[19] = 0xFF;  // the entry's offset: far past the end
  // Several sizes are chosen for products that overflow narrower arithmetic. 65544 x 65544 is 2^32
  // + 1048640, which in 32 bits would pass as about a million pixels; 65536 x 16384 is 2^30
  // pixels, and at 4 bytes each wraps to 0; tiles of 2^30 squared also give 0 in 32 bits. For
  // icons, size is compared before colours and the first entry wins a full tie. Entries count from
  // 0 in icon_entry but from 1 in the messages. A GIF screen with no pixels takes the frame's
  // extent: 10 + 30 by 15 + 20 is 40 x 35.
  return {
      {"bmp_fits", check_bitmap_header, test::bitmap_file(5, 3, 48), Verdict::Fits, 5, 3},
      {"bmp_top_down", check_bitmap_header, test::bitmap_file(5, -3, 48), Verdict::Fits, 5, 3},
      {"bmp_65500_square", check_bitmap_header, test::bitmap_file(65500, 65500), Verdict::TooLarge, 65500, 65500},
      {"bmp_top_down_huge", check_bitmap_header, test::bitmap_file(20000, -20000), Verdict::TooLarge, 20000, 20000},
      {"bmp_core_header", check_bitmap_header, bmp_core, Verdict::Fits, 10000, 10000},
      {"bmp_cut_in_header", check_bitmap_header, {'B', 'M', 0, 0}, Verdict::Unchecked},
      {"bmp_not_bm", check_bitmap_header, Bytes(60, 7), Verdict::Unchecked},
      {"bmp_negative_width", check_bitmap_header, test::bitmap_file(-64, 64), Verdict::Refused, 0, 0,
       L"Its header gives a negative width, -64 pixels."},
      {"bmp_negative_width_top_down", check_bitmap_header, test::bitmap_file(-1, -3), Verdict::Refused, 0, 0,
       L"Its header gives a negative width, -1 pixels."},
      {"bmp_zero_width", check_bitmap_header, test::bitmap_file(0, 3), Verdict::Unchecked},

      {"png_fits", check_png_header, png_start(320, 480), Verdict::Fits, 320, 480},
      {"png_65544_square", check_png_header, png_start(65544, 65544), Verdict::TooLarge, 65544, 65544},
      {"png_zero_width", check_png_header, png_start(0, 480), Verdict::Unchecked},
      {"png_bad_signature", check_png_header, png_bad_signature, Verdict::Refused, 0, 0,
       L"It does not start with the PNG signature."},
      {"png_first_chunk_not_header", check_png_header, png_start(4, 4, "IDAT"), Verdict::Refused, 0, 0,
       L"It does not start with its header."},
      {"png_cut_in_header", check_png_header, png_cut,
       Verdict::Refused, 0, 0, L"It does not start with its header."},

      {"webp_lossless_fits", check_webp_header, test::webp_file({{"VP8L", test::vp8l_header(320, 480)}}),
       Verdict::Fits, 320, 480},
      {"webp_lossless_16384_square", check_webp_header, test::webp_file({{"VP8L", test::vp8l_header(16384, 16384)}}),
       Verdict::TooLarge, 16384, 16384},
      {"webp_lossy_fits", check_webp_header, test::webp_file({{"VP8 ", test::vp8_header(640, 480)}}), Verdict::Fits,
       640, 480},
      {"webp_lossy_16383_square", check_webp_header, test::webp_file({{"VP8 ", test::vp8_header(16383, 16383)}}),
       Verdict::TooLarge, 16383, 16383},
      {"webp_canvas_at_the_limit", check_webp_header,
       test::webp_file({{"VP8X", test::vp8x_animation(20000, 10000)}, {"ANMF", test::animation_frame(0, 0, 4, 4)}}),
       Verdict::Fits, 20000, 10000},
      {"webp_canvas_one_row_past_the_limit", check_webp_header,
       test::webp_file({{"VP8X", test::vp8x_animation(20000, 10001)}, {"ANMF", test::animation_frame(0, 0, 4, 4)}}),
       Verdict::TooLarge, 20000, 10001},
      {"webp_frame_at_the_canvas_edge", check_webp_header,
       test::webp_file({{"VP8X", test::vp8x_animation(30, 20)}, {"ANIM", test::Bytes(6, 0)},
                        {"ANMF", test::animation_frame(20, 10, 10, 10)}}),
       Verdict::Fits, 30, 20},
      {"webp_frame_one_past_the_canvas", check_webp_header,
       test::webp_file({{"VP8X", test::vp8x_animation(30, 20)}, {"ANMF", test::animation_frame(20, 10, 11, 10)}}),
       Verdict::Refused, 0, 0, L"Its first frame (11 x 10 at 20, 10) lies outside its canvas of 30 x 20 pixels."},
      {"webp_not_riff", check_webp_header, Bytes(40, 'R'), Verdict::Unchecked},

      {"gif_screen_and_frame", check_gif_header, test::gif_file(30, 20, {test::gif_frame(0, 0, 30, 20)}),
       Verdict::Fits, 30, 20},
      {"gif_after_extensions", check_gif_header,
       test::gif_file(30, 20, {{0x21, 0xF9, 4, 1, 0, 0, 3, 0}, {0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0},
                               test::gif_frame(2, 3, 5, 5)}),
       Verdict::Fits, 30, 20},
      {"gif_frame_clipped_to_the_screen", check_gif_header, test::gif_file(30, 20, {test::gif_frame(10, 15, 30, 20)}),
       Verdict::Fits, 30, 20},
      {"gif_screen_of_no_pixels_takes_the_frame", check_gif_header,
       test::gif_file(0, 20, {test::gif_frame(10, 15, 30, 20)}), Verdict::Fits, 40, 35},
      {"gif_screen_at_the_limit", check_gif_header, test::gif_file(20000, 10000, {test::gif_frame(0, 0, 1, 1)}),
       Verdict::Fits, 20000, 10000},
      {"gif_frame_on_the_screen_at_the_limit", check_gif_header,
       test::gif_file(30, 20, {test::gif_frame(0, 1, 20000, 10000)}), Verdict::Fits, 30, 20},
      {"gif_frame_one_row_past_the_limit", check_gif_header,
       test::gif_file(30, 20, {test::gif_frame(0, 1, 20000, 10001)}), Verdict::TooLarge, 20000, 10001},
      {"gif_65535_square", check_gif_header, test::gif_file(65535, 65535, {}), Verdict::TooLarge, 65535, 65535},
      {"gif_not_gif", check_gif_header, Bytes(40, 'G'), Verdict::Unchecked},

      {"tiff_fits", check_tiff_header, test::tiff_file(test::grey_tiff_tags()), Verdict::Fits, 4, 2},
      {"tiff_over_cap", check_tiff_header, test::tiff_file(test::grey_tiff_tags(20000, 20000)), Verdict::TooLarge,
       20000, 20000},
      {"tiff_huge_tiles", check_tiff_header,
       test::tiff_file({{256, 4, 320}, {257, 4, 480}, {322, 4, 1u << 30}, {323, 4, 1u << 30}}), Verdict::TooLarge,
       1u << 30, 1u << 30},
      {"tiff_ifd_points_to_itself", check_tiff_header, self_ifd, Verdict::Refused, 0, 0,
       L"Its first directory points to itself."},
      {"tiff_ifd_chain_loops", check_tiff_header, loop, Verdict::Refused, 0, 0,
       L"Its chain of directories loops back to the directory at byte 16."},
      {"tiff_ifd_outside_file", check_tiff_header, test::tiff_file(test::grey_tiff_tags(), 0, 0x7FFFFFF0),
       Verdict::Refused, 0, 0, L"Its directory at byte 2147483632 lies outside the file."},
      {"tiff_next_ifd_outside_file", check_tiff_header, test::tiff_file(test::grey_tiff_tags(), 5000),
       Verdict::Refused, 0, 0, L"Its directory at byte 5000 lies outside the file."},
      {"tiff_ifd_cut_short", check_tiff_header, tiff_cut,
       Verdict::Refused, 0, 0, L"Its directory at byte 16 runs past the end of the file."},
      {"tiff_no_size_tags", check_tiff_header, test::tiff_file({{259, 3, 1}}), Verdict::Unchecked},
      {"tiff_big_endian", check_tiff_header,
       {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2, 1, 0, 0, 3, 0, 0, 0, 1, 0, 7, 0, 0, 1, 1, 0, 4, 0, 0, 0, 1, 0, 0, 0, 9, 0,
        0, 0, 0},
       Verdict::Fits, 7, 9},

      {"icon_one_dib", check_icon_header, test::icon_file({dib(16, 16, 32)}), Verdict::Fits, 16, 16},
      {"icon_largest_wins", check_icon_header, test::icon_file({dib(16, 16, 32), dib(48, 48, 4), dib(32, 32, 32)}),
       Verdict::Fits, 48, 48, L"", 1},
      {"icon_same_size_most_colours", check_icon_header,
       test::icon_file({dib(16, 16, 32), dib(48, 48, 4), dib(48, 48, 32), dib(48, 48, 8)}), Verdict::Fits, 48, 48,
       L"", 2},
      {"icon_same_size_same_bits_first", check_icon_header, test::icon_file({dib(48, 48, 8), dib(48, 48, 8)}),
       Verdict::Fits, 48, 48, L"", 0},
      {"icon_png_beats_smaller_dib", check_icon_header, test::icon_file({dib(48, 48, 32), png(256, 256)}),
       Verdict::Fits, 256, 256, L"", 1},
      {"icon_dib_65536_by_16384", check_icon_header, test::icon_file({dib(65536, 16384, 32)}), Verdict::TooLarge,
       65536, 16384},
      {"icon_png_16000_square", check_icon_header, test::icon_file({dib(16, 16, 32), png(16000, 16000)}),
       Verdict::TooLarge, 16000, 16000},
      {"icon_65535_entries", check_icon_header, test::icon_file({png(1000, 1000)}, 65535), Verdict::Refused, 0, 0,
       L"It lists 65535 pictures; at most 256 are supported."},
      {"icon_entry_outside_file", check_icon_header, icon_outside, Verdict::Refused, 0, 0,
       L"Its picture 1 starts outside the file."},
      {"icon_dib_negative_width", check_icon_header, test::icon_file({dib(16, 16, 32), dib(0xFFFFFFC0u, 64, 32)}),
       Verdict::Refused, 0, 0, L"Its picture 2 has a negative width or height."},
      {"icon_dib_negative_height", check_icon_header, test::icon_file({dib(16, 0xFFFFFFE0u, 32)}), Verdict::Refused,
       0, 0, L"Its picture 1 has a negative width or height."},
      {"icon_directory_cut_short", check_icon_header, {0, 0, 1, 0, 3, 0, 16, 16}, Verdict::Unchecked},
      {"icon_not_an_icon", check_icon_header, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, Verdict::Unchecked},
  };
}

// The fixture holds nothing; it only ties the table's rows to the test below.
class PictureHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(PictureHeaders, SayWhatTheFileDeclares) {
  const HeaderCase& c = GetParam();
  const HeaderCheck check = c.check(c.file);
  // The reason is optional; an absent one becomes an empty string so that it can be printed and
  // compared.
  const std::wstring reason = check.reason ? check.reason->english() : L"";
  // Stops the case on a wrong verdict, since the fields compared below have meaning only for the
  // expected one. The reason is printed to show why a file was refused.
  ASSERT_EQ(check.verdict, c.verdict) << to_utf8(reason);
  if (c.verdict == Verdict::Fits || c.verdict == Verdict::TooLarge) {
    EXPECT_EQ(check.width, c.width);
    EXPECT_EQ(check.height, c.height);
  }
  if (c.verdict == Verdict::Refused) {
    EXPECT_EQ(reason, c.reason);
  }
  // This applies to every format that fits, so a check for anything but icons must leave the entry
  // at 0.
  if (c.verdict == Verdict::Fits) {
    EXPECT_EQ(check.icon_entry, c.icon_entry);
  }
}

// The row's name becomes the test's name, so it must be unique and use only letters, digits and
// underscores; GoogleTest rejects others. The empty prefix leaves names such as
// PictureHeaders.SayWhatTheFileDeclares/bmp_fits.
INSTANTIATE_TEST_SUITE_P(, PictureHeaders, testing::ValuesIn(header_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every cut of a valid file is read without reading past its end (each prefix is a file of its own size).
TEST(PictureHeaderCuts, EveryPrefixOfAFileIsReadSafely) {
  for (const Bytes& whole : {test::bitmap_file(5, 3, 48), test::tiff_file(test::grey_tiff_tags()),
                             test::icon_file({dib(16, 16, 32), png(32, 32)}),
                             test::webp_file({{"VP8X", test::vp8x_animation(30, 20)},
                                              {"ANMF", test::animation_frame(2, 2, 8, 8)}}),
                             test::gif_file(30, 20, {{0x21, 0xFE, 3, 'a', 'b', 'c', 0}, test::gif_frame(1, 2, 3, 4)})}) {
    // Both ends are included: the empty file and the whole one.
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      // A copy of exactly n bytes, not a span over the whole file: there, a read past the end
      // would land on valid bytes and go unnoticed.
      const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      // Each prefix goes through all six checks, so they also meet other formats' bytes. The
      // results are not compared; the calls just have to return.
      check_bitmap_header(prefix);
      check_tiff_header(prefix);
      check_icon_header(prefix);
      check_png_header(prefix);
      check_webp_header(prefix);
      check_gif_header(prefix);
    }
  }
}

}  // namespace
}  // namespace tessary::decode

namespace tessary::decode {
namespace {

// A valid 4x2 grey TIFF whose first directory is followed by count - 1 empty ones, each pointing to the next.
Bytes tiff_with_directories(std::size_t count) {
  // 0xFFFFFFFF is a placeholder that the loop overwrites; 0 ends the chain at once when there is
  // only one directory.
  Bytes file = test::tiff_file(test::grey_tiff_tags(), count > 1 ? 0xFFFFFFFF : 0);
  for (std::size_t i = 1; i < count; ++i) {
    // The new directory starts at the current end of the file, so this must be taken before
    // anything is appended.
    const auto at = static_cast<std::uint32_t>(file.size());
    // The file still ends with the previous directory's pointer, which is set here, low byte
    // first. If the first directory ends at S, the pointer at S - 4 becomes S; an empty directory
    // adds 6 bytes, so the next round writes S + 6 at S + 2.
    for (int b = 0; b < 4; ++b) file[file.size() - 4 + b] = static_cast<std::uint8_t>(at >> (8 * b));  // the last pointer
    test::put16(file, 0);                                 // no entries
    test::put32(file, i + 1 < count ? 0xFFFFFFFF : 0);   // the next directory, or the end of the chain
  }
  return file;
}

// The chain of directories at its limit and one past it, and a file cut inside its next-directory pointer.
TEST(TiffDirectoryChain, IsFollowedUpToItsLimitAndACutPointerIsRefused) {
  struct Case {
    const char* name;
    Bytes file;
    Verdict verdict;
    std::wstring reason;
  };
  const Bytes whole = test::tiff_file(test::grey_tiff_tags());
  const std::uint32_t first = 16;  // where tiff_file puts the first directory
  // Drops bytes from the end, where the next pointer is, so cuts of 1 to 4 bytes leave the
  // directory's entries whole. Even with the pointer gone entirely, the file must be refused and
  // not taken as the end of the chain.
  const auto cut = [&](std::size_t short_by) { return Bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(short_by)); };
  // The message names the byte where the directory starts, not where the file was cut, so the four
  // cuts share it.
  const std::wstring past_end = L"Its directory at byte " + std::to_wstring(first) + L" runs past the end of the file.";
  const std::vector<Case> cases = {
      {"one directory", tiff_with_directories(1), Verdict::Fits, L""},
      {"exactly the limit", tiff_with_directories(kMaxTiffDirectories), Verdict::Fits, L""},
      {"one past the limit", tiff_with_directories(kMaxTiffDirectories + 1), Verdict::Refused,
       L"It chains more than " + std::to_wstring(kMaxTiffDirectories) + L" directories."},
      {"pointer 1 byte short", cut(1), Verdict::Refused, past_end},
      {"pointer 2 bytes short", cut(2), Verdict::Refused, past_end},
      {"pointer 3 bytes short", cut(3), Verdict::Refused, past_end},
      {"pointer 4 bytes short", cut(4), Verdict::Refused, past_end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HeaderCheck check = check_tiff_header(c.file);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.reason ? check.reason->english() : L"", c.reason);
    if (c.verdict == Verdict::Fits) {
      // The added directories have no entries, so the width of 4 can come only from the first one.
      EXPECT_EQ(check.width, 4u);
    }
  }
}

}  // namespace
}  // namespace tessary::decode
