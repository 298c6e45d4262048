#include <gtest/gtest.h>

#include "ui/open_dialog.h"

namespace tessary::ui {
namespace {

// Every kind together first (named in the user's language, metafiles among them), then each extension.
TEST(OpenPictureFilter, ListsAllFormatsFirstThenEachExtension) {
  const std::wstring extensions =
      L"*.jpg;*.jpeg;*.jpe;*.jfif;*.jif;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf;*.png;*.webp;*.gif;*.heic;*.heif;*.avif;*.jxl";
  const std::wstring each =
      L"JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|JPEG Image File (*.jpe)|*.jpe|"
      L"JPEG Image File (*.jfif)|*.jfif|JPEG Image File (*.jif)|*.jif|Bitmaps (*.bmp)|*.bmp|"
      L"TIFF Images (*.tif)|*.tif|TIFF Images (*.tiff)|*.tiff|Icons (*.ico)|*.ico|"
      L"Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|PNG Images (*.png)|*.png|WebP Images (*.webp)|*.webp|"
      L"GIF Images (*.gif)|*.gif|HEIC Images (*.heic)|*.heic|HEIF Images (*.heif)|*.heif|"
      L"AVIF Images (*.avif)|*.avif|JPEG XL Images (*.jxl)|*.jxl";
  struct Case {
    const char* name;
    Language language;
    const wchar_t* all;
  };
  for (const Case& c : {Case{"English", Language::English, L"All"}, Case{"Chinese", Language::Chinese, L"所有图像"}}) {
    EXPECT_EQ(open_picture_filter(c.language), c.all + (L" (" + extensions + L")|" + extensions + L"|") + each)
        << c.name;
  }
}

}  // namespace
}  // namespace tessary::ui
