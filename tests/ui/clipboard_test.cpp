// Which clipboard format a paste asks for: the owner's own picture format, never one the system would make.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <vector>

#include "ui/clipboard.h"

namespace tessary::ui {
namespace {

TEST(ClipboardFormat, TheFirstPictureFormatTheOwnerGaveIsAskedFor) {
  constexpr UINT png = 0xC123;  // a registered format's number
  struct Case {
    const char* name;
    std::vector<UINT> listed;
    std::optional<UINT> chosen;
  };
  const Case cases[] = {
      {"a bitmap given as CF_DIB, CF_DIBV5 and CF_BITMAP made from it", {CF_DIB, CF_BITMAP, CF_DIBV5}, CF_DIB},
      {"a bitmap given as CF_DIBV5 first", {CF_DIBV5, CF_DIB, CF_BITMAP}, CF_DIBV5},
      {"PNG first, as browsers and X programs give it", {CF_UNICODETEXT, png, CF_DIB, CF_DIBV5}, png},
      {"a bitmap before the PNG", {CF_DIB, png}, CF_DIB},
      {"text and a bitmap", {CF_UNICODETEXT, CF_LOCALE, CF_DIB}, CF_DIB},
      {"only a GDI bitmap", {CF_BITMAP}, std::nullopt},
      {"text only", {CF_UNICODETEXT, CF_TEXT}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(chosen_picture_format(c.listed, png), c.chosen) << c.name;
  // PNG not registered (0): never taken for a listed format.
  EXPECT_EQ(chosen_picture_format(std::vector<UINT>{0, CF_DIB}, 0), std::optional<UINT>(CF_DIB));
}

}  // namespace
}  // namespace tessary::ui
