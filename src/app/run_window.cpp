/*
 * Shows a batch run while a second thread carries it out. The constructor builds the controls,
 * fills the list and starts the thread. run() leaves progress, the latest set and the end under
 * mutex_ and wakes the window with post_news; take_news collects them on the window's thread,
 * where the rows and controls are updated. Cancelling only raises stop_: the window counts as
 * finished when the end arrives as news. Closing hides the window, and the destructor joins the
 * thread.
 */
#include "app/run_window.h"

#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "base/error.h"
#include "base/language.h"
#include "product/brand.h"
#include "ui/resource_ids.h"

namespace tessary {
namespace {

constexpr wchar_t kRunClass[] = L"TessaryRun";
// The client area at 96 DPI.
constexpr int kClientWidth = 640;
constexpr int kClientHeight = 420;
// The run's news for the window's thread: progress, a set made, the end.
constexpr UINT kRunNews = WM_APP + 1;
// The time left, said again every second.
constexpr UINT_PTR kClockTimer = 1;

}  // namespace

// start_ is declared before rows_, so it is already filled when the rows are moved out of it;
// start_.rows is not to be read afterwards.
RunWindow::RunWindow(HWND owner, Start start) : start_(std::move(start)), rows_(std::move(start_.rows)) {
  font_ = ui::make_font(L"Tahoma", -11, false);
  const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TESSARY));
  register_class(kRunClass, GetSysColorBrush(COLOR_BTNFACE), icon);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_CONTROLPARENT;
  create(kRunClass, kCaption, style, ex_style, CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth, kClientHeight, owner);

  const HWND form = hwnd();
  using ui::ControlArgs;
  // Positions are 96 DPI pixels in the 640 by 420 client area: 12 + 616 leaves a margin of 12 on
  // the right, as 540 + 88 does for the last button.
  StatusLabel = std::make_unique<ui::Label>(form, ControlArgs{L"StatusLabel", 12, 12, 616, 16});
  ProgressBar1 = std::make_unique<ui::ProgressBar>(form, ControlArgs{L"ProgressBar1", 12, 32, 616, 18});
  ListView1 = std::make_unique<ui::ListView>(form, ControlArgs{L"ListView1", 12, 58, 616, 312},
                                             std::vector<ui::ListView::Column>{
                                                 {L"图像", 140}, {L"状态", 56}, {L"文件夹", 210}, {L"原因", 186}},
                                             kFolderColumn);
  FolderButton = std::make_unique<ui::Button>(form, ControlArgs{L"FolderButton", 446, 382, 88, 25, L"打开文件夹"});
  CancelButton = std::make_unique<ui::Button>(form, ControlArgs{L"CancelButton", 540, 382, 88, 25, L"取消"});
  FolderButton->on_click = [this] { OpenFolderClick(); };
  CancelButton->on_click = [this] { CancelClick(); };
  ListView1->on_link = [this](int row) { FolderLinkClick(row); };
  // Recorded once all controls exist and before any scaling, so that apply has their 96 DPI places
  // to start from.
  layout_.record(form);

  // Sized for the owner's DPI, centred over it.
  const UINT dpi = ui::window_dpi(owner != nullptr ? owner : form);
  const SIZE size = ui::window_size_for_client(kClientWidth, kClientHeight, style, ex_style, dpi);
  RECT over{};
  if (owner != nullptr) {
    GetWindowRect(owner, &over);
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
  }
  // The maximum keeps the caption within reach when the window is larger than what it is centred
  // over: an owner 800 wide at 100 and a window 900 wide would give 50, so 100 is used.
  const int left = std::max<int>(over.left, over.left + ((over.right - over.left) - size.cx) / 2);
  const int top = std::max<int>(over.top, over.top + ((over.bottom - over.top) - size.cy) / 2);
  SetWindowPos(form, nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  if (dpi != 96) {
    font_ = ui::make_font(L"Tahoma", -ui::scale_for_dpi(11, dpi), false);
    // Child windows hold a font handle they were given, so each one has to be told of the new
    // font.
    for (HWND child = GetWindow(form, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    }
    layout_.apply(dpi);
    ListView1->lay_out_columns(dpi);
  }

  for (const RunRow& row : rows_.rows()) {
    ListView1->add_row({row.name, state_text(row.state).text(message_language()), row.folder, row.reason});
  }
  ProgressBar1->set_total(static_cast<int>(rows_.total()));
  show_progress();
  ShowWindow(form, SW_SHOW);
  UpdateWindow(form);
  SetTimer(form, kClockTimer, 1000, nullptr);

  // The thread starts last: run() reads start_ and posts to target_, and its first news must find
  // the list filled.
  target_ = form;
  thread_ = std::thread([this] { run(); });
}

RunWindow::~RunWindow() {
  // The thread works on this object's members, so it has to end before they are destroyed; stop_
  // goes first to keep the join short.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void RunWindow::run() {
  batch::Setup setup;
  setup.program_folder = start_.program_folder;
  setup.language = message_language();
  setup.workers = start_.workers;
  setup.before_picture = start_.before_picture;
  // The engine gets the address of stop_, so a cancel during the run reaches it at once.
  setup.stop = &stop_;
  setup.progress = [this](const batch::PictureProgress& progress) {
    {
      // The lock covers only the push and is released before the window is woken.
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(progress);
    }
    post_news();
  };
  setup.made = [this](const std::wstring& folder, const pipeline::SetOnSheets& set) {
    // The sheets are gathered before the lock is taken. latest_ holds one set, so a newer set
    // replaces one the window has not collected yet.
    MadeSet made;
    made.layout = set.layout;
    made.folder = folder;
    made.jpeg = start_.jpeg;
    for (int s = 0; s < set.layout.sheet_count; ++s) made.sheets[static_cast<size_t>(s)] = set.sheets[static_cast<size_t>(s)];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      latest_ = std::move(made);
    }
    post_news();
  };
  std::wstring error;
  // An exception leaving a thread's function would end the program, so failures become text for
  // the window. bad_alloc is itself a std::exception and must be caught before it.
  try {
    batch::load_built_in_badges(setup, start_.options.scale);
    batch::run_batch(start_.options, setup, {});
  } catch (const Error& e) {
    error = e.structured().text(setup.language);
  } catch (const std::bad_alloc&) {
    error = Message(Msg::NotEnoughMemory).text(setup.language);
  } catch (const std::exception& e) {
    error = Message(Msg::UnexpectedErrorSaying, from_utf8(e.what())).text(setup.language);
  }
  {
    // ended_ and its error text are set under one lock, so take_news cannot see the end without
    // the reason.
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    run_error_ = std::move(error);
  }
  post_news();
}

void RunWindow::post_news() {
  // One message at a time in the window's queue: the window takes everything there is when it comes.
  if (!news_posted_.exchange(true)) PostMessageW(target_, kRunNews, 0, 0);
}

void RunWindow::take_news() {
  // Cleared before the queue is emptied: news added after the swap then posts a fresh message.
  // Clearing it afterwards could leave that news lying unseen.
  news_posted_ = false;
  std::deque<batch::PictureProgress> events;
  std::optional<MadeSet> made;
  bool ended = false;
  std::wstring error;
  {
    // Swapping keeps the lock short, so the run's thread does not wait while the list is redrawn.
    std::lock_guard<std::mutex> lock(mutex_);
    events.swap(events_);
    made.swap(latest_);
    ended = ended_;
    error = run_error_;
  }
  for (const batch::PictureProgress& progress : events) {
    const size_t row = rows_.apply(progress);
    show_row(row);
    if (progress.state == batch::PictureState::Begun) ListView1->ensure_visible(static_cast<int>(row));
  }
  if (made && start_.made) start_.made(*made);
  // ended_ stays true once set, so finished_ makes sure the closing steps happen once.
  if (ended && !finished_) {
    finished_ = true;
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    rows_.finish();
    // finish does not say which rows it changed, so all are written again.
    for (size_t row = 0; row < rows_.total(); ++row) show_row(row);
    KillTimer(hwnd(), kClockTimer);
    CancelButton->set_text(L"关闭");
    // CancelClick may have disabled the button, which now has to close the window.
    CancelButton->set_enabled(true);
    error_ = error;
  }
  show_progress();
  if (finished_ && close_when_finished_) ShowWindow(hwnd(), SW_HIDE);
}

void RunWindow::show_row(size_t row) {
  if (row >= rows_.total()) return;
  const RunRow& r = rows_.rows()[row];
  const Language language = message_language();
  while (ListView1->row_count() <= static_cast<int>(row)) ListView1->add_row({});
  const int at = static_cast<int>(row);
  ListView1->set_cell(at, kNameColumn, r.name);
  ListView1->set_cell(at, kStateColumn, state_text(r.state).text(language));
  ListView1->set_cell(at, kFolderColumn, r.folder);
  ListView1->set_cell(at, kReasonColumn, r.reason);
}

void RunWindow::show_progress() {
  const Language language = message_language();
  // Set again each time, since apply can add rows during the run.
  ProgressBar1->set_total(static_cast<int>(rows_.total()));
  ProgressBar1->set_done(static_cast<int>(rows_.done()));
  // The order decides which text wins: an error that ended the run, then the summary, then the
  // stopping notice, then the estimate.
  if (finished_) {
    if (!error_.empty()) {
      StatusLabel->set_text(error_);
      return;
    }
    const std::wstring seconds = [&] {
      wchar_t text[32];
      swprintf(text, 32, L"%.1f", seconds_);
      return std::wstring(text);
    }();
    const Message summary = stopping_ ? Message(Msg::RunStopped, rows_.made(), rows_.failed(), rows_.not_made(), seconds)
                                      : Message(Msg::RunFinished, rows_.made(), rows_.failed(), seconds);
    StatusLabel->set_text(summary.text(language));
    return;
  }
  if (stopping_) {
    StatusLabel->set_text(Message(Msg::RunStopping).text(language));
    return;
  }
  // The clock timer comes here without news too, and the estimate then grows with the time passed:
  // 2 of 4 done and none in the making gives 20 seconds left after 20, and 22 after 22.
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  StatusLabel->set_text(
      progress_text(rows_.done(), rows_.total(), seconds_left(rows_.done(), rows_.making(), rows_.total(), elapsed)).text(language));
}

void RunWindow::wait_until_finished() {
  while (!finished_) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The wait ends on new input or after 50 ms, whichever is first, and then the flag is looked
    // at again.
    if (!finished_) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

void RunWindow::CancelClick() {
  if (finished_) {
    ShowWindow(hwnd(), SW_HIDE);
    return;
  }
  // Esc and the close box arrive here without the button, so disabling it would not be enough to
  // keep out a second cancel.
  if (stopping_) return;
  stopping_ = true;
  stop_ = true;
  CancelButton->set_enabled(false);
  show_progress();
}

void RunWindow::open(const std::wstring& folder) {
  if (start_.open_folder) {
    start_.open_folder(hwnd(), folder);
  } else {
    ShellExecuteW(hwnd(), L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

void RunWindow::OpenFolderClick() {
  const int row = ListView1->selected();
  // Only a made row's own folder is opened; for no selection or another state the folder of the
  // whole run is used.
  if (row >= 0 && static_cast<size_t>(row) < rows_.total() && rows_.rows()[static_cast<size_t>(row)].state == RowState::Made) {
    open(rows_.rows()[static_cast<size_t>(row)].folder);
    return;
  }
  open(start_.options.out_folder.empty() ? start_.program_folder : start_.options.out_folder);
}

void RunWindow::FolderLinkClick(int row) {
  if (row < 0 || static_cast<size_t>(row) >= rows_.total()) return;
  const RunRow& r = rows_.rows()[static_cast<size_t>(row)];
  // A folder that is not there (the picture failed, or is still waiting) opens the folder it would be in.
  const DWORD attributes = GetFileAttributesW(r.folder.c_str());
  // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit included, so it must be ruled
  // out first. An empty folder name fails the call and leads to the program folder.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    open(r.folder);
  } else {
    open(start_.program_folder);
  }
}

bool RunWindow::on_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_GETFONT:
      result = reinterpret_cast<LRESULT>(font_.get());
      return true;
    case kRunNews:
      take_news();
      result = 0;
      return true;
    case WM_TIMER:
      if (wparam != kClockTimer) return false;
      show_progress();
      result = 0;
      return true;
    case WM_COMMAND:
      // A control's notification carries its window handle in lparam; without one this is a
      // command by number, such as Esc.
      if (lparam != 0) {
        ui::Control* control = ui::Control::from(reinterpret_cast<HWND>(lparam));
        if (control == nullptr || !control->on_command(HIWORD(wparam))) return false;
        result = 0;
        return true;
      }
      if (LOWORD(wparam) == IDCANCEL) {  // Esc
        CancelClick();
        result = 0;
        return true;
      }
      return false;
    case WM_SETCURSOR:
      // Over a folder link: the hand, as over a link in a page.
      if (ListView1 && reinterpret_cast<HWND>(wparam) == ListView1->hwnd() && ListView1->link_under_cursor() >= 0) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        result = TRUE;
        return true;
      }
      return false;
    case WM_NOTIFY:
      return ListView1 && ListView1->on_notify(*reinterpret_cast<const NMHDR*>(lparam), result);
    case WM_CLOSE:
      // Closing the window while the run goes cancels it; the window goes once the sets in progress are saved.
      if (!finished_) {
        close_when_finished_ = true;
        CancelClick();
      } else {
        ShowWindow(hwnd(), SW_HIDE);
      }
      // Answering the message keeps the default handling from destroying the window, so a hidden
      // window's handle and controls remain until the object goes.
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace tessary
