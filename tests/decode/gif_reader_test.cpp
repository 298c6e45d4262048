// GIF pictures read by gif_decode, built here byte by byte: the LZW code size a frame starts with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode/kinds/gif.h"
#include "decode/library_reader_fixtures.h"
#include "base/error.h"

namespace tessary::decode {
namespace {

// A 1x1 GIF87a with a two-colour table (red, blue) whose one frame starts with `code_size` and holds the codes
// clear, `index` and end, each code_size + 1 bits wide, packed from the low bit as the format packs them.
std::vector<std::uint8_t> one_pixel_gif(int code_size, int index = 1) {
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x80, 0, 0,
                                   0xFF, 0, 0, 0, 0, 0xFF,           // the colour table
                                   0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,  // the frame's descriptor
                                   static_cast<std::uint8_t>(code_size)};
  const int width = (code_size & 0xFF) + 1;
  const std::uint32_t clear = code_size < 31 ? 1u << code_size : 0;
  std::vector<std::uint8_t> data;
  std::uint64_t bits = 0;
  int held = 0;
  for (const std::uint32_t code : {clear, static_cast<std::uint32_t>(index), clear + 1}) {
    bits |= static_cast<std::uint64_t>(code) << held;
    held += std::min(width, 32);
    while (held >= 8) {
      data.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      held -= 8;
    }
  }
  if (held > 0) data.push_back(static_cast<std::uint8_t>(bits));
  out.push_back(static_cast<std::uint8_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(0);     // the frame's last block
  out.push_back(0x3B);  // the trailer
  return out;
}

// Sizes 2 and 8 (the smallest the format writes, and the bits of a colour index) are read; one past each, the
// largest LZW takes (11: codes of 12 bits) and a damaged file's 255 are refused by the size itself, not as a
// file that ends early.
TEST(GifReader, TheLzwCodeSizeAtEachLimitIsReadAndOnePastIsNamed) {
  for (const int size : {2, 5, 8}) {
    SCOPED_TRACE(size);
    test::BandRecorder sink;
    gif_decode(one_pixel_gif(size), L"t.gif", sink);
    ASSERT_EQ(sink.pixels.size(), 1u);
    EXPECT_EQ(sink.pixels[0] & 0xFFFFFF, 0x0000FFu);  // colour 1: blue
  }
  for (const int size : {0, 1, 9, 11, 12, 255}) {
    SCOPED_TRACE(size);
    test::BandRecorder sink;
    try {
      gif_decode(one_pixel_gif(size, 0), L"t.gif", sink);
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), L"The picture file \"t.gif\" is damaged or not a GIF picture. Its LZW code size " +
                                 std::to_wstring(size) + L" is not valid (2 to 8).");
      EXPECT_EQ(e.structured().text(Language::Chinese),
                L"图像文件“t.gif”已损坏或不是GIF 图像。其 LZW 编码长度 " + std::to_wstring(size) + L" 无效（应为 2 到 8）。");
    }
  }
}

}  // namespace
}  // namespace tessary::decode
