#include <gtest/gtest.h>

#include "ui/open_dialog.h"

namespace tessary::ui {
namespace {

TEST(OpenPictureFilter, ListsAllFormatsFirstThenEachExtension) {
  EXPECT_EQ(open_picture_filter(),
            L"All (*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf;*.png;*.webp;*.gif)|"
            L"*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf;*.png;*.webp;*.gif|"
            L"JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|"
            L"TIFF Images (*.tif)|*.tif|TIFF Images (*.tiff)|*.tiff|Icons (*.ico)|*.ico|"
            L"Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|PNG Images (*.png)|*.png|WebP Images (*.webp)|*.webp|"
            L"GIF Images (*.gif)|*.gif");
}

}  // namespace
}  // namespace tessary::ui
