// The window of a run of many pictures: the sets made by tessary-batch's run engine (batch/batch.h) on a
// thread of its own, the window following it: a line with done / total and the time left, a bar, one row per
// picture (its name, its state, its set's folder as a link, the reason of a failure), 取消 and 打开文件夹.
// The engine's progress and sets are posted to the window's thread; the window never waits for the run but
// when it goes (a stop, then the sets in progress finished).
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/run_state.h"
#include "batch/batch.h"
#include "pipeline/layout.h"
#include "pixels/image.h"
#include "ui/controls.h"
#include "ui/dpi_layout.h"
#include "ui/list_view.h"
#include "ui/window.h"
#include "win/gdi.h"

namespace tessary {

// A set the run has saved, as the main window shows it: its layout's sheets, stamped.
struct MadeSet {
  pipeline::Layout layout = pipeline::kDesignedWall;
  std::wstring folder;
  bool jpeg = false;  // 保存为标准 JPEG was chosen
  std::array<tessary::Image, pipeline::kMaxSheets> sheets;
};

class RunWindow : public ui::Window {
 public:
  struct Start {
    std::wstring program_folder;  // ends in a backslash: logo.bmp is read here, and the sets go here
    batch::Options options;
    RunRows rows;                 // the pictures as listed before the run
    bool jpeg = false;
    int workers = 0;              // 0: as many as the machine takes (batch::plan_workers)
    std::function<void(size_t index)> before_picture;  // for tests: batch::Setup::before_picture
    // The last set made, on the window's thread (sets made faster than the window shows them: the latest).
    std::function<void(const MadeSet&)> made;
    // Opens a folder in the file manager.
    std::function<void(HWND owner, const std::wstring& folder)> open_folder;
  };

  // Shows the window over owner and starts the run.
  RunWindow(HWND owner, Start start);
  // Stops the run and waits for the sets in progress.
  ~RunWindow() override;

  static constexpr wchar_t kCaption[] = L"汐镶格 批量制作";

  bool running() const { return !finished_; }
  // Waits (pumping this thread's messages) until the run has ended; for tests.
  void wait_until_finished();

  // 取消: no picture is begun any more; the sets in progress are finished and saved whole. Once the run has
  // ended, the same button (关闭) closes the window.
  void CancelClick();
  // 打开文件夹: the selected row's set folder when it has been made, else the folder the sets go into.
  void OpenFolderClick();
  // A row's folder link.
  void FolderLinkClick(int row);

  const RunRows& rows() const { return rows_; }

  std::unique_ptr<ui::Label> StatusLabel;
  std::unique_ptr<ui::ProgressBar> ProgressBar1;
  std::unique_ptr<ui::ListView> ListView1;
  std::unique_ptr<ui::Button> FolderButton;
  std::unique_ptr<ui::Button> CancelButton;

  // The list's columns.
  static constexpr int kNameColumn = 0, kStateColumn = 1, kFolderColumn = 2, kReasonColumn = 3;

 protected:
  bool on_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  void run();  // on the run's thread
  void post_news();
  void take_news();  // on the window's thread
  void show_row(size_t row);
  void show_progress();
  void open(const std::wstring& folder);

  Start start_;
  RunRows rows_;
  win::GdiObject font_;
  ui::DpiLayout layout_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  double seconds_ = 0;  // the run's time, once it has ended
  bool finished_ = false;
  bool stopping_ = false;
  bool close_when_finished_ = false;
  std::wstring error_;  // what stopped the run before any picture

  // Shared with the run's thread.
  std::atomic<bool> stop_{false};
  std::atomic<bool> news_posted_{false};
  HWND target_ = nullptr;
  std::mutex mutex_;
  std::deque<batch::PictureProgress> events_;
  std::optional<MadeSet> latest_;
  bool ended_ = false;
  std::wstring run_error_;  // what stopped the run before any picture, in the user's language
  std::thread thread_;
};

}  // namespace tessary
