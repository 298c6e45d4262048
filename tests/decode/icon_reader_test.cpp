// The icon reader: Pillow's icon test files as Pillow shows them, and icons built here byte by byte for the
// masks, the alpha, the choice of picture and what a hostile directory does.
#include <gtest/gtest.h>

#include "decode/kinds/icon.h"
#include "decode/reader_fixtures.h"

namespace tessary::test {
namespace {

// Returns the refusal's text, or an empty string when the icon was read, so a test checks success
// and failure by the same comparison. The messages expected below quote the name x.ico given here.
std::wstring read_icon(std::span<const std::uint8_t> bytes, KeptPicture& kept) {
  return refusal(decode::icon_decode, bytes, kept, L"x.ico");
}

TEST(IconReader, PillowsIconsAsPillowShowsThem) {
  const char* const icons[] = {
      "black_and_white.ico",  // 1-bit DIB with its mask
      "hopper.ico",          "hopper_256x256.ico", "hopper_draw.ico", "hopper_mask.ico",
      "hopper_unexpected.ico", "pillow.ico",       "python.ico",
  };
  for (const char* icon : icons) {
    SCOPED_TRACE(icon);
    const std::vector<std::uint8_t> bytes = read_all(pillow_picture(icon));
    ASSERT_FALSE(bytes.empty()) << "missing: run scripts/test.sh, whose tessary_test_pictures fetches the pictures";
    const Reference want = read_ppm(pillow_reference(icon));
    // An ASSERT ends the whole test, so the icons later in the list are not tried once a reference
    // fails to load.
    ASSERT_GT(want.width, 0);
    KeptPicture kept;
    EXPECT_EQ(narrow(read_icon(bytes, kept)), "");
    EXPECT_EQ(kept.faults, "");
    EXPECT_EQ(first_difference(kept, want), "");
  }
}

TEST(IconReader, PillowsIconBombIsRefusedBeforeAnythingIsDecoded) {
  const std::vector<std::uint8_t> bytes = read_all(pillow_picture("decompression_bomb.ico"));
  ASSERT_FALSE(bytes.empty());
  KeptPicture kept;
  // 65535 x 32767 is about 2147 million pixels, more than ten times the limit. begun must stay
  // false: the size has to be refused before the sink is started.
  EXPECT_EQ(narrow(read_icon(bytes, kept)),
            "The picture file \"x.ico\" is too large (65535 x 32767 pixels; at most 200 million)");
  EXPECT_FALSE(kept.begun);
}

// An icon of the given pictures, each a (directory bits, picture bytes) pair, in that order in the file.
struct Frame {
  // What the directory entry will say. The picture's own header lies in bytes and is not checked
  // against these, so a test can make the two disagree.
  unsigned width, height, bits;
  std::vector<std::uint8_t> bytes;
};
std::vector<std::uint8_t> icon(const std::vector<Frame>& frames, unsigned count_override = 0) {
  ByteWriter w;
  w.u16(0).u16(1).u16(count_override ? count_override : static_cast<unsigned>(frames.size()));
  // Offsets count from the start of the file: 6 bytes of header, then 16 for each entry. With one
  // picture its bytes start at 22, with two the first starts at 38.
  std::uint32_t at = 6 + 16 * static_cast<std::uint32_t>(frames.size());
  for (const Frame& f : frames) {
    // The entry has one byte for each side, so 256 is written as 0, which is how the icon format
    // states it.
    w.u8(f.width & 0xFF).u8(f.height & 0xFF).u8(0).u8(0).u16(1).u16(f.bits);
    w.u32(static_cast<std::uint32_t>(f.bytes.size())).u32(at);
    at += static_cast<std::uint32_t>(f.bytes.size());
  }
  // The pictures must follow in the same order as their entries and with nothing between them,
  // since the offsets above were summed that way.
  for (const Frame& f : frames) w.bytes.insert(w.bytes.end(), f.bytes.begin(), f.bytes.end());
  return w.bytes;
}

// A DIB picture of an icon: BITMAPINFOHEADER with the doubled height, a table for 1 to 8 bits, the colour rows
// (bottom-up, given top row first), then the AND mask's rows (given top row first, one bit per pixel).
std::vector<std::uint8_t> dib_frame(int width, int height, unsigned bits, const std::vector<std::uint32_t>& table,
                                    const std::vector<std::vector<std::uint32_t>>& rows,
                                    const std::vector<std::vector<int>>& mask) {
  ByteWriter w;
  // The doubled height covers the colour rows and the mask together: a 3x2 picture is written as 3
  // x 4.
  w.u32(40).u32(static_cast<std::uint32_t>(width)).u32(static_cast<std::uint32_t>(height * 2)).u16(1).u16(bits);
  // No compression, and the table's real length as the number of colours used. A 4-bit picture
  // with three colours therefore has a table of three entries, not sixteen.
  w.u32(0).u32(0).u32(0).u32(0).u32(static_cast<std::uint32_t>(table.size())).u32(0);
  for (std::uint32_t c : table) w.u32(c);
  for (int y = height - 1; y >= 0; --y) {
    // Rows are padded to a multiple of four bytes counted from their own start: three 24-bit
    // pixels take 9 bytes and are padded to 12.
    size_t start = w.bytes.size();
    if (bits == 32) {
      for (std::uint32_t p : rows[y]) w.u32(p);
    } else if (bits == 24) {
      for (std::uint32_t p : rows[y]) w.u8(p & 0xFF).u8((p >> 8) & 0xFF).u8((p >> 16) & 0xFF);
    } else {
      // Table indexes are packed with the leftmost pixel in the highest bits. At 4 bits the row 1,
      // 2, 0 becomes 0x12 and 0x00, then two bytes of padding. Each index must fit in its bits,
      // and bits must divide 8, or used would step past 8 and the byte would not be written.
      unsigned acc = 0, used = 0;
      for (std::uint32_t p : rows[y]) {
        acc = (acc << bits) | p;
        used += bits;
        if (used == 8) w.u8(acc), acc = 0, used = 0;
      }
      if (used) w.u8(acc << (8 - used));
    }
    while ((w.bytes.size() - start) % 4) w.u8(0);
  }
  for (int y = height - 1; y >= 0; --y) {
    unsigned acc = 0, used = 0;
    size_t start = w.bytes.size();
    for (int bit : mask[y]) {
      acc = (acc << 1) | static_cast<unsigned>(bit);
      if (++used == 8) w.u8(acc), acc = 0, used = 0;
    }
    // A row's last bits are moved to the top of their byte: the mask row 1, 0, 0 gives 4, shifted
    // by 5 to 0x80.
    if (used) w.u8(acc << (8 - used));
    while ((w.bytes.size() - start) % 4) w.u8(0);
  }
  return w.bytes;
}

TEST(IconReader, MaskedPixelsAreWhiteAndAlphaWinsOverTheMask) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    std::vector<std::uint32_t> expected;  // 3x2, top row first
  };
  // A 1 marks a transparent pixel, so the first and the last of the six expected pixels turn white
  // wherever the mask counts.
  const std::vector<std::vector<int>> mask = {{1, 0, 0}, {0, 0, 1}};
  const std::vector<std::vector<int>> no_mask = {{0, 0, 0}, {0, 0, 0}};
  // In the alpha case the two masked pixels are opaque and keep their colours, which shows that
  // the mask is ignored. Black at alpha 0x80 gives (0 + 32385 + 127) / 255 = 127, or 0x7F. With
  // every fourth byte 0, reading it as alpha would turn the whole picture white, so the mask
  // decides instead.
  const Case cases[] = {
      {"4-bit, masked corners",
       icon({{3, 2, 4, dib_frame(3, 2, 4, {0x000000, 0xFF0000, 0x00FF00}, {{1, 2, 0}, {2, 1, 1}}, mask)}}),
       {0xFFFFFF, 0x00FF00, 0x000000, 0x00FF00, 0xFF0000, 0xFFFFFF}},
      {"24-bit, masked corners",
       icon({{3, 2, 24, dib_frame(3, 2, 24, {}, {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0xD0E0F0, 0x010203}}, mask)}}),
       {0xFFFFFF, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0xFFFFFF}},
      // Alpha 0x80 over white: (c * 128 + 255 * 127 + 127) / 255; alpha 0 is white whatever the mask says.
      {"32-bit with alpha: the mask is ignored",
       icon({{3, 2, 32, dib_frame(3, 2, 32, {}, {{0xFF102030, 0x80000000, 0x00FF0000}, {0xFFFFFFFF, 0x80FF0000, 0xFF0000FF}}, mask)}}),
       {0x102030, 0x7F7F7F, 0xFFFFFF, 0xFFFFFF, 0xFF7F7F, 0x0000FF}},
      {"32-bit, every fourth byte 0: the mask is used",
       icon({{3, 2, 32, dib_frame(3, 2, 32, {}, {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0xD0E0F0, 0x010203}}, mask)}}),
       {0xFFFFFF, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0xFFFFFF}},
      {"no bit set: nothing white",
       icon({{3, 2, 24, dib_frame(3, 2, 24, {}, {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0xD0E0F0, 0x010203}}, no_mask)}}),
       {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeptPicture kept;
    ASSERT_EQ(narrow(read_icon(c.file, kept)), "");
    EXPECT_EQ(kept.faults, "");
    ASSERT_EQ(kept.width, 3);
    ASSERT_EQ(kept.height, 2);
    EXPECT_EQ(kept.pixels, c.expected);
  }
}

TEST(IconReader, TheLargestPictureThenTheOneWithMostColoursIsShown) {
  const auto solid = [](int size, unsigned bits, std::uint32_t colour) {
    // 24-bit rows hold the colour itself. Other depths hold index 1 into the table of black and
    // colour made below.
    std::vector<std::vector<std::uint32_t>> rows(size, std::vector<std::uint32_t>(size, bits == 24 ? colour : 1));
    std::vector<std::vector<int>> mask(size, std::vector<int>(size, 0));
    return Frame{static_cast<unsigned>(size), static_cast<unsigned>(size), bits,
                 dib_frame(size, size, bits, bits == 24 ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{0, colour}, rows, mask)};
  };
  KeptPicture kept;
  // Each picture has its own colour, so one pixel tells which was chosen. The 4x4 at 24 bits beats
  // the 4x4 at 4 bits, and the 3x3 standing last loses on size despite its 24 bits.
  ASSERT_EQ(narrow(read_icon(icon({solid(2, 24, 0x111111), solid(4, 4, 0x222222), solid(4, 24, 0x333333),
                                   solid(3, 24, 0x444444)}),
                             kept)),
            "");
  EXPECT_EQ(kept.width, 4);
  EXPECT_EQ(kept.at(0, 0), 0x333333u);
}

TEST(IconReader, HostileIconsAreRefusedForWhatIsWrong) {
  const std::vector<std::vector<int>> mask = {{0, 0}, {0, 0}};
  // 64 bytes: 40 of header, two colour rows of 8 and two mask rows of 4. Alone in an icon it
  // starts at 22 and the file is 86 bytes long, which the changes below rely on.
  const std::vector<std::uint8_t> good = dib_frame(2, 2, 24, {}, {{1, 2}, {3, 4}}, mask);
  std::vector<std::uint8_t> past_end = icon({{2, 2, 24, good}});
  // The low byte of the offset goes from 22 to 240, beyond the 86 bytes.
  past_end[6 + 12] = 0xF0;  // the picture's offset far past the file
  std::vector<std::uint8_t> too_long = icon({{2, 2, 24, good}});
  too_long[6 + 8] += 1;  // its size one byte past the end of the file
  std::vector<std::uint8_t> mask_cut = icon({{2, 2, 24, good}});
  mask_cut.resize(mask_cut.size() - 1);
  // The size in the entry shrinks with the file, so the picture still fits and the refusal comes
  // from the mask. The byte lost is only padding of the last mask row, yet it is required.
  mask_cut[6 + 8] -= 1;
  std::vector<std::uint8_t> png_lies = icon({{2, 2, 32, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                                         'I', 'H', 'D', 'R', 0, 0, 0, 2, 0, 0, 0, 2, 8, 6, 0, 0, 0}}});
  std::vector<std::uint8_t> png_bomb = png_lies;
  // The header and entry take 22 bytes, then the PNG signature, chunk length and chunk name take
  // 16 more. The width follows, highest byte first.
  const size_t ihdr = 6 + 16 + 16;
  png_bomb[ihdr] = 0x7F;  // width 0x7F000002
  const std::vector<std::uint8_t> whole = icon({{2, 2, 24, good}});
  // The header and only 14 of the entry's 16 bytes.
  const std::vector<std::uint8_t> directory_cut(whole.begin(), whole.begin() + 20);
  std::vector<std::uint8_t> negative = icon({{2, 2, 24, good}});
  for (size_t i = 0; i < 4; ++i) negative[6 + 16 + 8 + i] = i == 0 ? 0xFC : 0xFF;  // the DIB's height: -4
  const struct {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* message;  // after 'The picture file "x.ico" '
  } cases[] = {
      {"empty", {}, "is damaged or not an icon. It does not start with an icon's directory."},
      {"a bitmap", {'B', 'M', 0, 0, 0, 0, 0, 0}, "is damaged or not an icon. It does not start with an icon's directory."},
      {"no pictures", {0, 0, 1, 0, 0, 0}, "is damaged or not an icon. It lists no pictures."},
      {"directory cut short", directory_cut, "is damaged or not an icon. The file ends inside its directory."},
      {"257 entries", icon(std::vector<Frame>(257, Frame{2, 2, 24, good})),
       "is damaged or not an icon. It lists 257 pictures; at most 256 are supported."},
      {"a picture outside the file", past_end, "is damaged or not an icon. Its picture 1 starts outside the file."},
      {"a picture running past the end", too_long, "is damaged or not an icon. Its picture 1 is cut short."},
      {"the mask cut short", mask_cut, "is damaged or not an icon. The file ends inside its transparency mask."},
      {"a negative height", negative, "is damaged or not an icon. Its picture 1 has a negative width or height."},
      {"a PNG picture whose size is absurd", png_bomb,
       "is too large (2130706434 x 2 pixels; at most 200 million)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeptPicture kept;
    EXPECT_EQ(narrow(read_icon(c.file, kept)), std::string("The picture file \"x.ico\" ") + c.message);
    EXPECT_FALSE(kept.begun);
  }
  // 256 entries are read.
  KeptPicture kept;
  // Exactly at the limit, where the 257 above are refused. Identical pictures tie on size and
  // colours, and that is no error.
  EXPECT_EQ(narrow(read_icon(icon(std::vector<Frame>(256, Frame{2, 2, 24, good})), kept)), "");
  // A PNG picture cut short after its header: png_decode refuses it, nothing is shown.
  KeptPicture cut;
  const std::string message = narrow(read_icon(png_lies, cut));
  // Only the start is compared, as the rest of the message is the PNG reader's own.
  EXPECT_NE(message.find("The picture file \"x.ico\" is damaged"), std::string::npos) << message;
  EXPECT_FALSE(cut.complete());
}

}  // namespace
}  // namespace tessary::test
