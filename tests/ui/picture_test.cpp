#include <gtest/gtest.h>

#include <filesystem>

#include "pipeline/error.h"
#include "support/temp_folder.h"
#include "ui/picture.h"
#include "ui/resource_ids.h"

namespace tessary::ui {
namespace {

// An enhanced metafile with one filled rectangle, and the same drawing as a Windows metafile.
void write_metafiles(const std::wstring& emf_path, const std::wstring& wmf_path) {
  const HDC dc = CreateEnhMetaFileW(nullptr, emf_path.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  Rectangle(dc, 10, 10, 110, 60);
  const HENHMETAFILE emf = CloseEnhMetaFile(dc);
  ASSERT_NE(emf, nullptr);
  const HDC screen = GetDC(nullptr);
  const UINT size = GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, screen);
  std::string bits(size, '\0');
  GetWinMetaFileBits(emf, size, reinterpret_cast<BYTE*>(bits.data()), MM_ANISOTROPIC, screen);
  ReleaseDC(nullptr, screen);
  DeleteEnhMetaFile(emf);
  test::write_file(wmf_path, bits);
}

TEST(Picture, MetafilesLoadAndShowButCannotBeTurnedIntoPixels) {
  test::TempFolder folder;
  const std::wstring emf = folder.path(L"drawing.EMF"), wmf = folder.path(L"drawing.wmf");
  write_metafiles(emf, wmf);
  for (const std::wstring& path : {emf, wmf}) {
    const Picture picture = Picture::load_file(path);
    EXPECT_TRUE(picture.is_metafile()) << path;
    EXPECT_GT(picture.width(), 0) << path;
    try {
      (void)picture.pixels();
      ADD_FAILURE() << "a metafile gave pixels: " << to_utf8(path);
    } catch (const Error& e) {
      EXPECT_NE(e.message().find(L"metafile"), std::wstring::npos);
    }
  }
}

TEST(Picture, DamagedMetafileIsRefusedClearly) {
  test::TempFolder folder;
  const std::wstring path = folder.path(L"broken.emf");
  test::write_file(path, std::string(200, 'x'));
  EXPECT_THROW(Picture::load_file(path), Error);
}

TEST(Picture, UnknownExtensionIsRefusedWithItsName) {
  test::TempFolder folder;
  const std::wstring path = folder.path(L"photo.png");
  test::write_file(path, "not read");
  try {
    Picture::load_file(path);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), L"Unknown picture file extension (.png)");
  }
}

struct BuiltIn {
  int id;
  int width, height;
};

TEST(Picture, BuiltInPicturesHaveTheirSizes) {
  const BuiltIn pictures[] = {{IDR_PLACEHOLDER, 88, 49},
                              {IDR_FOOTER, 2, 50},
                              {IDR_BRAND_BADGE, 80, 20},
                              {IDR_CERTIFIED_BADGE, 71, 23}};
  for (const BuiltIn& b : pictures) {
    const Picture picture = Picture::load_resource(b.id);
    EXPECT_EQ(picture.width(), b.width) << b.id;
    EXPECT_EQ(picture.height(), b.height) << b.id;
  }
}

}  // namespace
}  // namespace tessary::ui
