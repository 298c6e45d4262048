// The window's run of many pictures: the run's options from the window's, the rows and the time left, and the
// run as the window starts it, its sets against those 处理 makes.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_state.h"
#include "base/files.h"
#include "form_fixture.h"
#include "pipeline/bmp.h"
#include "ui/open_dialog.h"

namespace tessary {
namespace {

using tessary::Image;

struct OptionsCase {
  WindowOptions window;
  const wchar_t* arguments;  // what tessary-batch is given for the same sets
};

// Each option the window has, to tessary-batch's argument: 保持比例 and 智能取景 decide --fit where there is a frame
// (the nine-grid always has one), the badges and JPEG files as they are (the nine-grid's format is its own).
TEST(RunOptions, TheWindowsOptionsAreTessaryBatchsArguments) {
  using pipeline::LayoutKind;
  const OptionsCase cases[] = {
      {{LayoutKind::Wall, 1, false, true, false, true}, L"--fit squash --format bmp --scale 1 --layout wall"},
      {{LayoutKind::Wall, 1, false, true, false, false}, L"--fit squash --format bmp --scale 1 --layout wall"},
      {{LayoutKind::Wall, 2, true, true, true, true}, L"--fit smart --format jpeg --scale 2 --layout wall"},
      {{LayoutKind::Wall, 3, false, false, true, false}, L"--no-badges --fit crop --format bmp --scale 3 --layout wall"},
      {{LayoutKind::Nine, 1, false, true, false, true}, L"--fit smart --format bmp --scale 1 --layout nine"},
      {{LayoutKind::Nine, 2, true, false, false, false}, L"--no-badges --fit crop --format jpeg --scale 2 --layout nine"},
  };
  for (const OptionsCase& c : cases) {
    const batch::Options options = run_options(c.window, {L"D:\\照片\\a.jpg", L"D:\\照片\\夏天"});
    std::wstring words;
    for (const std::wstring& word : batch_arguments(options)) words += (words.empty() ? L"" : L" ") + word;
    EXPECT_EQ(words, std::wstring(c.arguments) + L" -- D:\\照片\\a.jpg D:\\照片\\夏天");
    // And the arguments are read back by tessary-batch as the same options.
    const std::vector<std::wstring> given = batch_arguments(options);
    const batch::Options read = batch::parse_arguments(given).options;
    EXPECT_EQ(read.fit, options.fit);
    EXPECT_EQ(read.badges, options.badges);
    EXPECT_EQ(read.format, options.format);
    EXPECT_EQ(read.scale, options.scale);
    EXPECT_EQ(read.layout, options.layout);
    EXPECT_EQ(read.pictures, options.pictures);
    EXPECT_TRUE(options.out_folder.empty());  // beside the program, as 处理 saves
  }
}

struct LeftCase {
  size_t done, making, total;
  double elapsed;
  std::optional<double> left;
};

TEST(RunTimeLeft, IsTheTimePerPictureSoFarTimesThePicturesLeft) {
  const LeftCase cases[] = {
      {0, 0, 10, 5.0, std::nullopt},  // nothing ended yet: no estimate
      {0, 4, 10, 5.0, std::nullopt},
      {10, 0, 10, 9.0, std::nullopt},  // all ended
      {1, 0, 10, 2.0, 18.0},
      {5, 0, 10, 10.0, 10.0},
      {4, 2, 10, 10.0, 10.0},  // the two in progress count half: 5 done in 10 s, 5 to go
      {4, 9, 10, 10.0, 30.0 / 7},  // no more in progress than are left (6, as 3): 7 in 10 s, 3 to go
      {2, 0, 3, 0.0, std::nullopt},
  };
  for (const LeftCase& c : cases) {
    const std::optional<double> left = seconds_left(c.done, c.making, c.total, c.elapsed);
    ASSERT_EQ(left.has_value(), c.left.has_value()) << c.done << "/" << c.total;
    if (left) {
      EXPECT_NEAR(*left, *c.left, 1e-9) << c.done << "/" << c.total;
    }
  }
}

TEST(RunTimeLeft, IsSaidRoundedUpInWholeSecondsMinutesOrHours) {
  const struct {
    double seconds;
    const wchar_t* english;
    const wchar_t* chinese;
  } cases[] = {
      {0.0, L"0 s", L"0 秒"},      {0.2, L"1 s", L"1 秒"},           {59.0, L"59 s", L"59 秒"},
      {59.01, L"1 min 0 s", L"1 分 0 秒"}, {125.0, L"2 min 5 s", L"2 分 5 秒"}, {3599.5, L"1 h 0 min", L"1 小时 0 分"},
      {3600.0, L"1 h 0 min", L"1 小时 0 分"}, {3601.0, L"1 h 1 min", L"1 小时 1 分"}, {-3.0, L"0 s", L"0 秒"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(duration_text(c.seconds).text(Language::English), c.english) << c.seconds;
    EXPECT_EQ(duration_text(c.seconds).text(Language::Chinese), c.chinese) << c.seconds;
  }
  EXPECT_EQ(progress_text(5, 18, 12.5).text(Language::Chinese), L"已完成 5 / 18，剩余约 13 秒");
  EXPECT_EQ(progress_text(0, 18, std::nullopt).text(Language::English), L"0 of 18 done");
}

batch::PictureProgress progress(size_t index, batch::PictureState state, const wchar_t* reason = L"") {
  return {index, 3, state, L"p" + std::to_wstring(index) + L".jpg", L"C:\\t\\p" + std::to_wstring(index) + L".jpg",
          reason};
}

// Each row: waiting, then making once begun, then its end, which stays; the counts follow every change.
TEST(RunRows, FollowEachPicturesProgressAndKeepItsEnd) {
  using S = batch::PictureState;
  RunRows rows;
  rows.apply(progress(1, S::Begun));
  rows.apply(progress(2, S::Begun));
  EXPECT_EQ(rows.total(), 2u);  // rows come for pictures listed only by the run
  EXPECT_EQ(rows.making(), 2u);
  rows.apply(progress(2, S::Failed, L"damaged"));
  rows.apply(progress(2, S::Made));  // an end stays
  EXPECT_EQ(rows.rows()[1].state, RowState::Failed);
  EXPECT_EQ(rows.rows()[1].reason, L"damaged");
  EXPECT_EQ(rows.making(), 1u);
  EXPECT_EQ(rows.failed(), 1u);
  rows.apply(progress(3, S::NotMade, L"not made: the run was cancelled"));
  EXPECT_EQ(rows.done(), 2u);
  EXPECT_EQ(rows.not_made(), 1u);
  rows.apply(progress(1, S::Made));
  EXPECT_EQ(rows.rows()[0].state, RowState::Made);
  EXPECT_EQ(rows.rows()[0].folder, L"C:\\t\\p1.jpg");
  EXPECT_EQ(rows.made(), 1u);
  EXPECT_EQ(rows.making(), 0u);
  EXPECT_EQ(rows.done(), 3u);
  EXPECT_EQ(state_text(RowState::Waiting).text(Language::Chinese), L"等待");
  EXPECT_EQ(state_text(RowState::Making).text(Language::Chinese), L"制作中");
  EXPECT_EQ(state_text(RowState::Made).text(Language::Chinese), L"已完成");
  EXPECT_EQ(state_text(RowState::Failed).text(Language::Chinese), L"失败");
  EXPECT_EQ(state_text(RowState::NotMade).text(Language::Chinese), L"未制作");
}

TEST(RunRows, ListThePicturesOfTheRunAndEndWhatTheRunLeft) {
  test::TempFolder pictures;
  const std::wstring folder = pictures.path(L"夏天");
  CreateDirectoryW(folder.c_str(), nullptr);
  pipeline::write_bmp_file(folder + L"\\b.bmp", Image(4, 6));
  pipeline::write_bmp_file(folder + L"\\a.bmp", Image(4, 6));
  test::write_file(folder + L"\\notes.txt", "words");
  const std::wstring empty = pictures.path(L"empty");
  CreateDirectoryW(empty.c_str(), nullptr);
  const std::vector<std::wstring> paths{pictures.path(L"c.jpg"), folder, empty};
  RunRows rows = RunRows::for_pictures(paths, L"C:\\p\\");
  ASSERT_EQ(rows.total(), 4u);
  EXPECT_EQ(rows.rows()[0].name, L"c.jpg");
  EXPECT_EQ(rows.rows()[0].folder, L"C:\\p\\c.jpg");
  EXPECT_EQ(rows.rows()[1].name, L"a.bmp");
  EXPECT_EQ(rows.rows()[2].name, L"b.bmp");
  EXPECT_EQ(rows.rows()[3].name, empty);  // a folder without a picture: its own row, which will fail
  EXPECT_TRUE(rows.rows()[3].folder.empty());
  for (const RunRow& row : rows.rows()) EXPECT_EQ(row.state, RowState::Waiting);
  rows.apply(progress(1, batch::PictureState::Begun));
  rows.apply(progress(2, batch::PictureState::Made));
  rows.finish();
  EXPECT_EQ(rows.rows()[0].state, RowState::NotMade);
  EXPECT_EQ(rows.rows()[3].state, RowState::NotMade);
  EXPECT_EQ(rows.made(), 1u);
  EXPECT_EQ(rows.not_made(), 3u);
  EXPECT_EQ(rows.making(), 0u);
}

// The Explorer-style dialog's buffer: one full path, or the folder and the names chosen in it.
TEST(ChosenFiles, AreTheFolderJoinedToEachName) {
  const auto buffer = [](std::wstring parts) { return parts + L'\0' + L'\0'; };
  const std::wstring one = buffer(L"D:\\照片\\a.jpg");
  EXPECT_EQ(ui::chosen_files(one.data(), one.size()), std::vector<std::wstring>{L"D:\\照片\\a.jpg"});
  std::wstring several = L"D:\\照片";
  several += L'\0';
  several += L"a.jpg";
  several += L'\0';
  several += L"b c.png";
  several += L'\0';
  several += L'\0';
  EXPECT_EQ(ui::chosen_files(several.data(), several.size()),
            (std::vector<std::wstring>{L"D:\\照片\\a.jpg", L"D:\\照片\\b c.png"}));
  std::wstring root = L"C:\\";
  root += L'\0';
  root += L"x.jpg";
  root += L'\0';
  root += L"y.jpg";
  root += L'\0';
  EXPECT_EQ(ui::chosen_files(root.data(), root.size()), (std::vector<std::wstring>{L"C:\\x.jpg", L"C:\\y.jpg"}));
  const std::wstring none(4, L'\0');
  EXPECT_TRUE(ui::chosen_files(none.data(), none.size()).empty());
  // Without its double NUL (a full buffer): the strings up to the buffer's end.
  const std::wstring cut = L"D:\\a";
  EXPECT_EQ(ui::chosen_files(cut.data(), cut.size()), std::vector<std::wstring>{L"D:\\a"});
}

TEST(StartPictures, AreEveryArgumentAsAFullPath) {
  const std::vector<std::wstring> given =
      start_pictures(L"\"C:\\p\\Tessary.exe\" \"D:\\照片\\a b.jpg\" D:\\x \"\" E:\\y.png");
  EXPECT_EQ(given, (std::vector<std::wstring>{L"D:\\照片\\a b.jpg", L"D:\\x", L"E:\\y.png"}));
  EXPECT_TRUE(start_pictures(L"Tessary.exe").empty());
}

Image pattern(std::int32_t width, std::int32_t height, unsigned seed) {
  Image image(width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      image.at(x, y) = tessary::rgb((x * 7 + seed) & 0xFF, (y * 3 + (x >> 4)) & 0xFF, ((x ^ y) + seed * 40) & 0xFF);
  return image;
}

class WindowRunTest : public test::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    pipeline::write_bmp_file(folder_.path(L"logo.bmp"), pattern(320, 80, 5));
  }
  // A drop of files on the main window, as the shell delivers it.
  void drop(const std::vector<std::wstring>& paths) {
    std::wstring list;
    for (const std::wstring& p : paths) list += p + L'\0';
    list += L'\0';
    const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    SendMessageW(form_->hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  }
  std::vector<std::string> set_files(const std::wstring& folder) {
    std::vector<std::string> files;
    for (const pipeline::LayoutPiece& piece : form_->processed_layout().piece_list()) {
      files.push_back(test::read_file(folder + L"\\" + piece.file_name));
    }
    return files;
  }
  test::TempFolder pictures_;
};

struct ChosenOptions {
  const char* what;
  int scale;
  bool nine, keep_proportions, smart_frame, standard_jpeg, badges;
};

// Whatever the window's options, the run makes of each picture the nine files 处理 makes of it with the frame
// where it starts.
TEST_F(WindowRunTest, TheRunsSetsAreThoseProcessMakesWithTheSameOptions) {
  const ChosenOptions cases[] = {
      {"the wall squashed", 1, false, false, true, false, true},
      {"the wall's centred frame, JPEG files, 高清", 2, false, true, false, true, true},
      {"the wall's frame on the subject, no badges", 1, false, true, true, false, false},
      {"the nine-grid, centred", 1, true, false, false, false, true},
      {"the nine-grid on the subject", 1, true, false, true, false, true},
  };
  const std::wstring picture = pictures_.path(L"a.bmp");
  pipeline::write_bmp_file(picture, pattern(500, 640, 3));
  const std::wstring copy1 = pictures_.path(L"b.bmp"), copy2 = pictures_.path(L"c.bmp");
  CopyFileW(picture.c_str(), copy1.c_str(), FALSE);
  CopyFileW(picture.c_str(), copy2.c_str(), FALSE);
  for (const ChosenOptions& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.clear();
    choose_layout(c.scale, c.nine);
    if (form_->keep_proportions() != c.keep_proportions) choose(TForm1::kKeepProportionsCommand);
    if (form_->smart_frame() != c.smart_frame) choose(TForm1::kSmartFrameCommand);
    if (form_->standard_jpeg() != c.standard_jpeg) choose(TForm1::kStandardJpegCommand);
    form_->CheckBox1->set_checked(c.badges);
    run([&] { form_->OpenPicture(picture); });
    run([&] { form_->Button3Click(); });
    ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
    const std::vector<std::string> processed = set_files(folder_.path(L"a.bmp"));

    drop({copy1, copy2});
    ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
    ASSERT_NE(form_->run_window(), nullptr);
    form_->run_window()->wait_until_finished();
    ASSERT_EQ(form_->run_window()->rows().made(), 2u) << to_utf8(form_->run_window()->rows().rows()[0].reason);
    EXPECT_EQ(set_files(folder_.path(L"b.bmp")), processed);
    EXPECT_EQ(set_files(folder_.path(L"c.bmp")), processed);
    for (const wchar_t* name : {L"a.bmp", L"b.bmp", L"c.bmp"}) {
      std::filesystem::remove_all(std::filesystem::path(folder_.path(name)));
    }
  }
}

// The main window shows the last set made as 处理 shows its set: the pieces in the top box and the tiles, the
// status line naming its folder (a link to it), 预览 of it.
TEST_F(WindowRunTest, TheMainWindowShowsTheLastSetMade) {
  std::vector<std::wstring> paths;
  for (unsigned i = 1; i <= 3; ++i) {
    paths.push_back(pictures_.path(L"p" + std::to_wstring(i) + L".bmp"));
    pipeline::write_bmp_file(paths.back(), pattern(320, 480, i));
  }
  EXPECT_FALSE(form_->MainMenu1->enabled(TForm1::kPreviewCommand));
  drop(paths);
  ASSERT_NE(form_->run_window(), nullptr);
  form_->run_window()->wait_until_finished();
  ASSERT_EQ(form_->run_window()->rows().made(), 3u);
  const std::wstring shown = form_->saved_folder();
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(form_->Label1->text().ends_with(tessary::picture_name(shown) + L"\\")) << to_utf8(form_->Label1->text());
  EXPECT_EQ(form_->Image3->picture().image(), pipeline::read_bmp_file(shown + L"\\top.jpg"));
  for (int k = 1; k <= 8; ++k) {
    EXPECT_EQ(form_->tile_box(k).picture().image(), pipeline::read_bmp_file(shown + L"\\" + pipeline::tile_file_name(k)))
        << k;
  }
  EXPECT_TRUE(form_->MainMenu1->enabled(TForm1::kPreviewCommand));
  choose(TForm1::kOpenFolderCommand);
  ASSERT_EQ(opened_folders_.size(), 1u);
  EXPECT_EQ(opened_folders_[0], shown);

  // The run window: its rows' links and 打开文件夹 open folders; 关闭 once it has ended.
  RunWindow& window = *form_->run_window();
  EXPECT_EQ(window.ListView1->row_count(), 3);
  EXPECT_EQ(window.ListView1->cell(1, RunWindow::kStateColumn), Message(Msg::RunMade).text(message_language()));
  EXPECT_EQ(window.ListView1->cell(1, RunWindow::kFolderColumn), folder_.path(L"p2.bmp"));
  window.FolderLinkClick(1);
  window.OpenFolderClick();  // no row selected: where the sets go
  ASSERT_EQ(opened_folders_.size(), 3u);
  EXPECT_EQ(opened_folders_[1], folder_.path(L"p2.bmp"));
  EXPECT_EQ(opened_folders_[2], folder_.folder());
  EXPECT_EQ(window.ProgressBar1->done(), 3);
  EXPECT_EQ(window.CancelButton->text(), L"关闭");
}

// 取消: the sets begun are finished and saved whole, the rest not made; a second run waits for none to go.
TEST_F(WindowRunTest, CancelLeavesWholeSetsAndTheRestNotMade) {
  form_.reset();
  TForm1::Options options;
  options.program_folder = folder_.folder();
  options.check_for_updates = false;
  options.run_workers = 1;
  options.run_before_picture = [](size_t index) {  // held back, so that 取消 comes while most are not begun
    if (index > 2) Sleep(100);
  };
  form_ = std::make_unique<TForm1>(std::move(options));
  form_->Show();
  std::vector<std::wstring> paths;
  for (unsigned i = 1; i <= 40; ++i) {
    paths.push_back(pictures_.path(L"p" + std::to_wstring(i) + L".bmp"));
    pipeline::write_bmp_file(paths.back(), pattern(1200, 1800, i));
  }
  drop(paths);
  ASSERT_NE(form_->run_window(), nullptr);
  RunWindow& window = *form_->run_window();
  // A second run while this one goes is refused, and says so.
  drop({paths[0], paths[1]});
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], ui::error_box_text(Message(Msg::RunUnderWay)));
  window.CancelClick();
  window.wait_until_finished();
  const RunRows& rows = window.rows();
  EXPECT_LT(rows.made(), 40u);
  EXPECT_EQ(rows.made() + rows.not_made(), 40u);
  size_t folders = 0;
  for (size_t i = 0; i < rows.total(); ++i) {
    const RunRow& row = rows.rows()[i];
    if (!file_exists(row.folder)) {
      EXPECT_NE(row.state, RowState::Made) << i;
      continue;
    }
    ++folders;
    EXPECT_EQ(row.state, RowState::Made) << i;
    EXPECT_EQ(set_files(row.folder).size(), 9u);
    for (const std::string& file : set_files(row.folder)) EXPECT_FALSE(file.empty()) << i;
  }
  EXPECT_EQ(folders, rows.made());
  EXPECT_TRUE(window.StatusLabel->text().starts_with(L"已取消") || window.StatusLabel->text().starts_with(L"Cancelled"))
      << to_utf8(window.StatusLabel->text());
}

// The main window closed while a run goes: the run stops as with 取消, its sets in progress saved whole before
// the window is gone.
TEST_F(WindowRunTest, ClosingTheMainWindowStopsTheRunWithWholeSets) {
  form_.reset();
  TForm1::Options options;
  options.program_folder = folder_.folder();
  options.check_for_updates = false;
  options.run_workers = 2;
  // The pictures after the first two each take 200 ms more, so that the window closes with most not begun
  // however quickly the machine makes sets.
  options.run_before_picture = [](size_t index) {
    if (index > 2) Sleep(200);
  };
  form_ = std::make_unique<TForm1>(std::move(options));
  form_->Show();
  std::vector<std::wstring> paths;
  for (unsigned i = 1; i <= 30; ++i) {
    paths.push_back(pictures_.path(L"p" + std::to_wstring(i) + L".bmp"));
    pipeline::write_bmp_file(paths.back(), pattern(1200, 1800, i));
  }
  drop(paths);
  ASSERT_NE(form_->run_window(), nullptr);
  const auto started = std::chrono::steady_clock::now();
  while (!file_exists(folder_.path(L"p1.bmp\\bottom8.jpg")) && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
    pump();
    Sleep(10);
  }
  form_.reset();  // waits for the sets in progress
  size_t folders = 0;
  for (const std::wstring& path : paths) {
    const std::wstring folder = folder_.path(tessary::picture_name(path));
    if (!file_exists(folder)) continue;
    ++folders;
    for (int k = 0; k < 9; ++k) {
      const std::wstring file = folder + L"\\" + (k == 0 ? std::wstring(L"top.jpg") : pipeline::tile_file_name(k));
      EXPECT_EQ(test::read_file(file).size(), k == 0 ? 512054u : 25654u) << to_utf8(file);
    }
  }
  EXPECT_GE(folders, 1u);
  EXPECT_LT(folders, paths.size());
}

}  // namespace
}  // namespace tessary
