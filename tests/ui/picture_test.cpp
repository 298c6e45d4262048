#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <filesystem>

#include "pipeline/bmp.h"
#include "base/error.h"
#include "pixels/normalise.h"
#include "support/temp_folder.h"
#include "ui/picture.h"
#include "ui/picture_box.h"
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

// The bytes decide, not the name: metafiles of each layout under a picture's name are drawn, pictures under a
// metafile's name are read as what they are, and a metafile's header cut short is refused by the named kind.
TEST(Picture, TheBytesDecideBetweenMetafileAndPicture) {
  test::TempFolder folder;
  const std::wstring emf = folder.path(L"drawing.emf"), wmf = folder.path(L"drawing.wmf");
  write_metafiles(emf, wmf);
  const std::string emf_bytes = test::read_file(emf), wmf_bytes = test::read_file(wmf);
  // A placeable metafile: its key, no handle, the bounds 0, 0, 120, 70, 1440 units an inch, nothing reserved,
  // and the checksum (the exclusive or of the ten words before it).
  const std::uint16_t words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 120, 70, 1440, 0, 0};
  std::uint16_t checksum = 0;
  for (std::uint16_t word : words) checksum ^= word;
  std::string placeable(reinterpret_cast<const char*>(words), sizeof words);
  placeable += std::string(reinterpret_cast<const char*>(&checksum), 2) + wmf_bytes;

  tessary::Image stored(30, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) stored.at(x, y) = tessary::rgb(x * 8, y * 12, 255 - x * 8);
  const std::vector<std::uint8_t> bmp = pipeline::encode_bmp(stored);
  const std::string bmp_bytes(bmp.begin(), bmp.end());
  const tessary::Size drawing = Picture::load_file(emf).size();

  struct Case {
    const wchar_t* file;
    std::string bytes;
    bool metafile;
  };
  const Case cases[] = {
      {L"emf.jpg", emf_bytes, true},           {L"wmf.png", wmf_bytes, true},
      {L"placeable.bmp", placeable, true},     {L"placeable.wmf", placeable, true},
      {L"bitmap.emf", bmp_bytes, false},       {L"bitmap.wmf", bmp_bytes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_utf8(c.file));
    const std::wstring path = folder.path(c.file);
    test::write_file(path, c.bytes);
    const Picture picture = Picture::load_file(path);
    EXPECT_EQ(picture.is_metafile(), c.metafile);
    if (c.metafile) {
      EXPECT_GT(picture.width(), 0);
      if (c.bytes == emf_bytes) {
        EXPECT_EQ(picture.size(), drawing);
      }
    } else {
      EXPECT_EQ(picture.size(), stored.size());
      EXPECT_TRUE(picture.pixels() == tessary::normalise(stored));
    }
  }

  const std::string cut = emf_bytes.substr(0, 43);
  for (const auto& [file, refusal] :
       {std::pair{L"cut.jpg", L"The picture file \"" + folder.path(L"cut.jpg") + L"\" is damaged or not a JPEG picture. "},
        std::pair{L"cut.emf", L"The metafile \"" + folder.path(L"cut.emf") + L"\" is damaged or not a metafile"}}) {
    test::write_file(folder.path(file), cut);
    try {
      Picture::load_file(folder.path(file));
      ADD_FAILURE() << "a cut header was read: " << to_utf8(file);
    } catch (const Error& e) {
      EXPECT_EQ(e.message().rfind(refusal, 0), 0u) << to_utf8(e.message());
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
  const std::wstring path = folder.path(L"photo.psd");
  test::write_file(path, "not read");
  try {
    Picture::load_file(path);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), L"Unknown picture file extension (.psd)");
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
    tessary::Image stored(c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) stored.at(x, y) = tessary::rgb(x & 0xFF, y & 0xFF, (x * 7 + y) & 0xFF);
    const std::wstring path = folder.path(L"photo.bmp");
    pipeline::write_bmp_file(path, stored);
    const Picture picture = Picture::load_file(path);
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
    EXPECT_EQ(picture.size(), (tessary::Size{c.width, c.height}));
    EXPECT_TRUE(picture.pixels() == tessary::normalise(stored));
  }
  const Picture surface{tessary::Image(88, 49)};
  EXPECT_EQ(surface.size(), (tessary::Size{88, 49}));
  EXPECT_EQ(surface.pixels().size(), (tessary::Size{88, 49}));
  EXPECT_EQ(Picture().size(), (tessary::Size{0, 0}));
}

// A pasted bitmap is looked into only by the decoder process: a 1 KB RLE8 bitmap that declares 10000 x 10000
// pixels costs this process nothing, and the picture shown is what the decoder made of it.
TEST(Picture, APastedBitmapIsReadOnlyInTheDecoderProcess) {
  struct Dib {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
    std::uint8_t rows[1024];
  } dib{};
  dib.header.biSize = sizeof(BITMAPINFOHEADER);
  dib.header.biWidth = 10000;
  dib.header.biHeight = 10000;
  dib.header.biPlanes = 1;
  dib.header.biBitCount = 8;
  dib.header.biCompression = BI_RLE8;
  dib.header.biClrUsed = 2;
  dib.colours[1] = {0, 0, 255, 0};  // red
  // Rows of red runs, 250 pixels at a time, each row ended; then the end of the bitmap: the rest stays colour 0.
  std::size_t at = 0;
  while (at + 82 + 2 <= sizeof(dib.rows)) {
    for (int run = 0; run < 40; ++run) {
      dib.rows[at++] = 250;
      dib.rows[at++] = 1;
    }
    dib.rows[at++] = 0;
    dib.rows[at++] = 0;
  }
  dib.rows[at++] = 0;
  dib.rows[at++] = 1;
  dib.header.biSizeImage = static_cast<DWORD>(at);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&dib);
  PROCESS_MEMORY_COUNTERS before{};
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof(before));
  const ULONGLONG started = GetTickCount64();
  const Picture picture = Picture::from_pasted({bytes, bytes + sizeof(dib)}, decode::PictureFormat::Dib);
  PROCESS_MEMORY_COUNTERS after{};
  GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof(after));
  EXPECT_EQ(picture.size(), (tessary::Size{10000, 10000}));
  EXPECT_EQ(picture.image().size(), (tessary::Size{320, 480}));
  EXPECT_LT(GetTickCount64() - started, 30'000u);
  // The whole picture would be 400 MB; this process held at most a few MB more than before.
  EXPECT_LT(after.PeakPagefileUsage, before.PeakPagefileUsage + 64 * 1024 * 1024);
}

// Where a framed picture stands in the source box: as large as fits, centred.
TEST(Picture, LetterboxKeepsTheProportionsCentred) {
  struct Case {
    const char* name;
    tessary::Size picture;
    int box_width, box_height;
    RECT want;
  };
  const Case cases[] = {
      {"landscape 2:1 in 320x480", {960, 480}, 320, 480, {0, 160, 320, 320}},
      {"portrait 1:2 in 320x480", {300, 600}, 320, 480, {40, 0, 280, 480}},
      {"exactly 2:3", {640, 960}, 320, 480, {0, 0, 320, 480}},
      {"the 88x49 placeholder", {88, 49}, 320, 480, {0, 151, 320, 329}},
      {"landscape at 144 DPI", {960, 480}, 480, 720, {0, 240, 480, 480}},
      {"a line of one pixel keeps one pixel", {10000, 1}, 320, 480, {0, 239, 320, 240}},
      {"no picture: the whole box", {0, 0}, 320, 480, {0, 0, 320, 480}},
  };
  for (const Case& c : cases) {
    const RECT got = letterbox(c.picture, c.box_width, c.box_height);
    EXPECT_EQ(got.left, c.want.left) << c.name;
    EXPECT_EQ(got.top, c.want.top) << c.name;
    EXPECT_EQ(got.right, c.want.right) << c.name;
    EXPECT_EQ(got.bottom, c.want.bottom) << c.name;
  }
}

}  // namespace
}  // namespace tessary::ui
