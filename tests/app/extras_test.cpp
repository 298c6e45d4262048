// The preview window, dropping files on the main window, and the status line as a link to the saved set.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>

#include "form_fixture.h"
#include "pipeline/bmp.h"
#include "pipeline/jpeg_encode.h"
#include "pipeline/preview.h"
#include "base/files.h"
#include "win/gdi.h"
#include "win/user.h"

namespace tessary {
namespace {

using tessary::Image;

// A picture whose colours depend on the place and on seed, so that two seeds give pictures that
// can be told apart: the pixel at 0,0 is rgb(1, 0, 40) for seed 1 and rgb(2, 0, 80) for seed 2.
Image stripes(std::int32_t width, std::int32_t height, unsigned seed) {
  Image image(width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      image.at(x, y) = tessary::rgb((x * 7 + seed) & 0xFF, (y * 3) & 0xFF, ((x ^ y) + seed * 40) & 0xFF);
  return image;
}

class ExtrasTest : public test::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // The base class has already made the window in this folder; the logo only has to be there
    // before a test processes a picture.
    pipeline::write_bmp_file(folder_.path(L"logo.bmp"), stripes(320, 80, 5));
  }
  std::wstring picture(const std::wstring& name, unsigned seed) {
    const std::wstring path = pictures_.path(name);
    pipeline::write_bmp_file(path, stripes(320, 480, seed));
    return path;
  }
  // Opens and processes as two guarded commands. A failed ASSERT here leaves this helper, not the
  // calling test. Errors collected earlier count too, so errors_ must be empty before the call.
  void process(const std::wstring& path) {
    run([&] { form_->OpenPicture(path); });
    run([&] { form_->Button3Click(); });
    ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  }
  // A drop of files on the main window, as the shell delivers it.
  void drop(const std::vector<std::wstring>& paths) {
    std::wstring list;
    for (const std::wstring& p : paths) list += p + L'\0';
    // Each path ends with a NUL and one more ends the list: "a" and "b" become a, NUL, b, NUL,
    // NUL.
    list += L'\0';
    const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the distance in bytes from the start of the structure to the names, which follow
    // it directly.
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // The memory is not freed here: by the shell's convention the window that receives the drop
    // ends it with DragFinish.
    SendMessageW(form_->hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  }
  void click_status_line() {
    SendMessageW(form_->hwnd(), WM_COMMAND, MAKEWPARAM(0, STN_CLICKED),
                 reinterpret_cast<LPARAM>(form_->Label1->hwnd()));
  }

  test::TempFolder pictures_;
};

TEST_F(ExtrasTest, PreviewShowsTheSavedPiecesWhereThePhoneDoesAndFollowsTheNextRun) {
  // 预览 in the 查看 menu, greyed until a set is saved; the designed button behind it stays hidden.
  EXPECT_FALSE(form_->Button6->visible());
  EXPECT_FALSE(form_->MainMenu1->enabled(TForm1::kPreviewCommand));
  choose(TForm1::kPreviewCommand);
  EXPECT_FALSE(form_->Form2->Visible());
  process(picture(L"one.bmp", 1));
  ASSERT_TRUE(form_->MainMenu1->enabled(TForm1::kPreviewCommand));
  EXPECT_EQ(form_->Button6->text(), L"预览");
  choose(TForm1::kPreviewCommand);
  pump();
  ASSERT_TRUE(form_->Form2->Visible());
  RECT client;
  GetClientRect(form_->Form2->hwnd(), &client);
  EXPECT_EQ(client.right, 336);
  EXPECT_EQ(client.bottom, 579);
  // Centred over the main window.
  RECT main, preview;
  GetWindowRect(form_->hwnd(), &main);
  GetWindowRect(form_->Form2->hwnd(), &preview);
  EXPECT_NEAR(preview.left - main.left, main.right - preview.right, 1);
  EXPECT_NEAR(preview.top - main.top, main.bottom - preview.bottom, 1);

  process(picture(L"two.bmp", 2));  // the open preview follows
  pump();
  Sleep(200);
  pump();
  const Image shot = test::capture_client(form_->Form2->hwnd());
  // Kept for a person to look at: the build folder as Wine sees it, on drive Z:.
  const std::wstring shots = L"Z:" + from_utf8(TESSARY_BINARY_DIR) + L"/screenshots";
  std::filesystem::create_directories(std::filesystem::path(shots));
  pipeline::write_bmp_file(shots + L"/preview.bmp", shot);

  const Image& top = form_->Image3->picture().image();
  for (std::int32_t y = 0; y < top.height(); y += 7) {
    for (std::int32_t x = 0; x < top.width(); x += 5) {
      ASSERT_EQ(shot.at(5 + x, 7 + y), top.at(x, y)) << "top piece at " << x << "," << y;
    }
  }
  for (int k = 1; k <= 8; ++k) {
    const Image& tile = form_->tile_box(k).picture().image();
    const tessary::Point at = pipeline::kDesignedWall.preview_at[static_cast<size_t>(k)];
    for (std::int32_t y = 0; y < 80; y += 3) {
      for (std::int32_t x = 0; x < 80; x += 3) ASSERT_EQ(shot.at(at.x + x, at.y + y), tile.at(x, y)) << "tile " << k;
    }
  }
  EXPECT_EQ(shot.at(2, 300), pipeline::kPreviewBackground);
  EXPECT_EQ(shot.at(334, 577), pipeline::kPreviewBackground);

  // Esc closes it, as the close button does; it comes back for the next preview.
  SendMessageW(form_->Form2->hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(form_->Form2->Visible());
  EXPECT_TRUE(IsWindow(form_->Form2->hwnd()));
  SendMessageW(form_->Form2->hwnd(), WM_KEYDOWN, VK_SPACE, 0);  // another key does nothing
  choose(TForm1::kPreviewCommand);
  EXPECT_TRUE(form_->Form2->Visible());
  SendMessageW(form_->Form2->hwnd(), WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_TRUE(form_->Form2->Visible());
}

// The phone page: the cover and the tiles on one left edge, 2 pixels between the tiles and under the cover, the
// wall centred in the 336 x 579 window.
TEST(PreviewLayout, CoverAndTilesShareTheLeftEdgeWithThePhonesGaps) {
  EXPECT_EQ(pipeline::kDesignedWall.preview_at[0], (tessary::Point{5, 7}));
  const tessary::Point want[] = {{5, 409}, {87, 409}, {169, 409}, {251, 409},
                                 {5, 491}, {87, 491}, {169, 491}, {251, 491}};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(pipeline::kDesignedWall.preview_at[static_cast<size_t>(k)], want[k - 1]) << "tile " << k;
}

TEST_F(ExtrasTest, DroppingAPictureOpensIt) {
  const std::wstring path = picture(L"dropped.bmp", 3);
  drop({path});
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(form_->Image1->picture().width(), 320);
  EXPECT_EQ(form_->OpenPictureDialog1.file_name(), path);
}

// Two pictures dropped start a run of many sets (app/run_window.h): the picture in the source box stays.
TEST_F(ExtrasTest, DroppingTwoPicturesStartsARunAndKeepsTheOpenedPicture) {
  const std::wstring first = picture(L"first.bmp", 4);
  const std::wstring second = pictures_.path(L"second.bmp");
  pipeline::write_bmp_file(second, stripes(640, 480, 4));
  drop({first, second});
  EXPECT_TRUE(errors_.empty());
  ASSERT_NE(form_->run_window(), nullptr);
  form_->run_window()->wait_until_finished();
  EXPECT_EQ(form_->run_window()->rows().made(), 2u);
  EXPECT_EQ(form_->Image1->picture().width(), 88);  // the placeholder, as before
  EXPECT_TRUE(form_->OpenPictureDialog1.file_name().empty());
  EXPECT_TRUE(file_exists(folder_.path(L"first.bmp\\top.jpg")));
  EXPECT_TRUE(file_exists(folder_.path(L"second.bmp\\bottom8.jpg")));
}

// A folder dropped stands for its pictures by their kinds' names (.jfif among them, a JPEG as browsers save it),
// in name order, without hidden files, metafiles, other files or what its subfolders hold; a folder of one
// picture opens it.
TEST_F(ExtrasTest, DroppingAFolderRunsItsPicturesByNameAndAFolderOfOneOpensIt) {
  const std::wstring folder = pictures_.path(L"holiday");
  CreateDirectoryW(folder.c_str(), nullptr);
  const Image jfif_picture = stripes(320, 480, 7);
  const std::vector<std::uint8_t> jpeg = pipeline::encode_jpeg(jfif_picture);
  test::write_file(folder + L"\\b.JFIF", std::string(jpeg.begin(), jpeg.end()));
  pipeline::write_bmp_file(folder + L"\\c.bmp", stripes(320, 480, 8));
  pipeline::write_bmp_file(folder + L"\\a-hidden.bmp", stripes(320, 480, 9));
  SetFileAttributesW((folder + L"\\a-hidden.bmp").c_str(), FILE_ATTRIBUTE_HIDDEN);
  test::write_file(folder + L"\\a.txt", "words");
  test::write_file(folder + L"\\a.emf", "not read");
  CreateDirectoryW((folder + L"\\a").c_str(), nullptr);
  pipeline::write_bmp_file(folder + L"\\a\\inside.bmp", stripes(320, 480, 10));
  drop({folder});
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  ASSERT_NE(form_->run_window(), nullptr);
  form_->run_window()->wait_until_finished();
  const std::vector<RunRow>& rows = form_->run_window()->rows().rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, L"b.JFIF");
  EXPECT_EQ(rows[1].name, L"c.bmp");
  EXPECT_EQ(rows[0].state, RowState::Made);
  EXPECT_EQ(rows[1].state, RowState::Made);

  const std::wstring one = pictures_.path(L"one");
  CreateDirectoryW(one.c_str(), nullptr);
  pipeline::write_bmp_file(one + L"\\only.bmp", jfif_picture);
  drop({one});
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  EXPECT_EQ(form_->OpenPictureDialog1.file_name(), one + L"\\only.bmp");
  EXPECT_EQ(form_->Image1->picture().image(), jfif_picture);
}

TEST_F(ExtrasTest, DroppingAFolderWithoutPicturesOrAnUnknownFileGivesAnErrorAndKeepsThePicture) {
  const std::wstring folder = pictures_.path(L"holiday");
  CreateDirectoryW(folder.c_str(), nullptr);
  test::write_file(folder + L"\\notes.txt", "words");
  const std::wstring text = pictures_.path(L"notes.txt");
  test::write_file(text, "words");
  drop({folder});
  drop({text});
  ASSERT_EQ(errors_.size(), 2u);
  EXPECT_EQ(errors_[0], L"The folder \"" + folder + L"\" holds no picture.");
  EXPECT_EQ(errors_[1], L"Unknown picture file extension (.txt)");
  EXPECT_EQ(form_->Image1->picture().width(), 88);
}

TEST_F(ExtrasTest, StatusLineOpensTheSavedFolderOnlyAfterASave) {
  click_status_line();
  EXPECT_TRUE(opened_folders_.empty());
  EXPECT_FALSE(form_->MainMenu1->enabled(TForm1::kOpenFolderCommand));
  process(picture(L"shown.bmp", 6));
  const std::wstring status = form_->Label1->text();
  click_status_line();
  ASSERT_EQ(opened_folders_.size(), 1u);
  EXPECT_EQ(opened_folders_[0], folder_.folder() + L"shown.bmp");
  EXPECT_EQ(form_->Label1->text(), status);  // the text stays as it was
  // 文件 ▸ 打开保存的文件夹 does the same.
  ASSERT_TRUE(form_->MainMenu1->enabled(TForm1::kOpenFolderCommand));
  choose(TForm1::kOpenFolderCommand);
  ASSERT_EQ(opened_folders_.size(), 2u);
  EXPECT_EQ(opened_folders_[1], folder_.folder() + L"shown.bmp");
}

}  // namespace
}  // namespace tessary
