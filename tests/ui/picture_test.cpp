#include <gtest/gtest.h>

#include <filesystem>

#include "pipeline/bmp.h"
#include "pipeline/error.h"
#include "pipeline/normalise.h"
#include "support/temp_folder.h"
#include "ui/picture.h"
#include "ui/resource_ids.h"
#include "win/gdi.h"
#include "win/user.h"

namespace tessary::ui {
namespace {

// An enhanced metafile with one filled rectangle, and the same drawing as a Windows metafile.
void write_metafiles(const std::wstring& emf_path, const std::wstring& wmf_path) {
  const HDC dc = CreateEnhMetaFileW(nullptr, emf_path.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  Rectangle(dc, 10, 10, 110, 60);
  const win::EnhMetafile emf(CloseEnhMetaFile(dc));
  ASSERT_TRUE(emf);
  const win::WindowDc screen(nullptr);
  const UINT size = GetWinMetaFileBits(emf.get(), 0, nullptr, MM_ANISOTROPIC, screen.get());
  std::string bits(size, '\0');
  GetWinMetaFileBits(emf.get(), size, reinterpret_cast<BYTE*>(bits.data()), MM_ANISOTROPIC, screen.get());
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

// An opened picture is kept at 320x480 but reports its own size, which the size question and the open
// dialog's preview go by; pictures made from a surface keep their surface's size.
TEST(Picture, OpenedPictureKeepsNormalisedPixelsAndItsOwnSize) {
  test::TempFolder folder;
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{640, 480}, Case{320, 480}, Case{57, 1001}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    pipeline::Image stored(c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) stored.at(x, y) = pipeline::rgb(x & 0xFF, y & 0xFF, (x * 7 + y) & 0xFF);
    const std::wstring path = folder.path(L"photo.bmp");
    pipeline::write_bmp_file(path, stored);
    const Picture picture = Picture::load_file(path);
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
    EXPECT_EQ(picture.size(), (pipeline::Size{c.width, c.height}));
    EXPECT_TRUE(picture.pixels() == pipeline::normalise(stored));
  }
  const Picture surface{pipeline::Image(88, 49)};
  EXPECT_EQ(surface.size(), (pipeline::Size{88, 49}));
  EXPECT_EQ(surface.pixels().size(), (pipeline::Size{88, 49}));
  EXPECT_EQ(Picture().size(), (pipeline::Size{0, 0}));
}

}  // namespace
}  // namespace tessary::ui
