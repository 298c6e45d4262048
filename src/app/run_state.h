// The main window's run of many pictures, as far as it is plain data: the batch run's options from the window's
// own, the rows of the run window (one per picture, its state), and the time left.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/message.h"
#include "batch/arguments.h"
#include "batch/batch.h"
#include "pipeline/layout.h"

namespace tessary {

// What the window's options say of a set, as its menu and badge box hold them.
struct WindowOptions {
  pipeline::LayoutKind layout = pipeline::LayoutKind::Wall;  // 布局
  int scale = 1;                 // 清晰度: 1 标准, 2 高清, 3 超清
  bool standard_jpeg = false;    // 保存为标准 JPEG (the wall's; the nine-grid's files are JPEG files always)
  bool badges = true;            // 处理时打上认证图标 (the wall's; the nine-grid has none)
  bool keep_proportions = false;  // 保持比例: the wall's 2:3 frame instead of the picture squashed whole
  bool smart_frame = true;       // 智能取景: a frame placed on the picture's subject instead of centred
};

// The batch run that makes, of each picture, the set 处理 makes with these options when the frame is left where
// it starts: tessary-batch's arguments --layout, --scale, --format jpeg with 保存为标准 JPEG, --no-badges without
// the badges, and --fit: squash for the wall without 保持比例; where there is a frame (the wall with 保持比例, the
// nine-grid always), smart with 智能取景, else crop (the largest centred frame). The sets go beside the program,
// as 处理 saves them.
batch::Options run_options(const WindowOptions& window, std::vector<std::wstring> pictures);

// The words tessary-batch takes for the same run, options first, for the documentation and the tests.
std::vector<std::wstring> batch_arguments(const batch::Options& options);

// A row of the run window: one picture.
enum class RowState { Waiting, Making, Made, Failed, NotMade };

struct RunRow {
  std::wstring name;    // the picture's file name, or the argument that names no picture
  std::wstring folder;  // its set's folder; empty when it names no file
  std::wstring reason;  // why it failed or was not made
  RowState state = RowState::Waiting;
};

Message state_text(RowState state);

// The rows of a run, one per picture, in the report's order, and how many stand in each state.
class RunRows {
 public:
  RunRows() = default;
  // One waiting row per picture the paths stand for (each folder its pictures in name order, as the batch run
  // takes them), each with the folder its set goes to under `base` (ending in a backslash).
  static RunRows for_pictures(std::span<const std::wstring> paths, const std::wstring& base);

  // The progress of picture p.index, on its row (rows are added when the run has more pictures than were
  // listed: a folder that got another picture meanwhile). Returns the row's index. A row that has ended keeps
  // its end.
  size_t apply(const batch::PictureProgress& progress);
  // What the run ended with: rows it never reported (none, unless it stopped before it began) are not made.
  void finish();

  const std::vector<RunRow>& rows() const { return rows_; }
  size_t total() const { return rows_.size(); }
  size_t done() const { return made_ + failed_ + not_made_; }  // ended, whichever way
  size_t made() const { return made_; }
  size_t failed() const { return failed_; }
  size_t not_made() const { return not_made_; }
  size_t making() const { return making_; }

 private:
  void count(RowState state, int by);
  std::vector<RunRow> rows_;
  size_t making_ = 0, made_ = 0, failed_ = 0, not_made_ = 0;
};

// The seconds the run still needs: the time per picture so far (the workers taken together) times the pictures
// left, where the pictures being made count as half done. Nothing before the first picture has ended, nor once
// every picture has.
std::optional<double> seconds_left(size_t done, size_t making, size_t total, double elapsed_seconds);

// A time as the user reads it, rounded up to the whole second: "12 秒" ("12 s"), "3 分 5 秒", "2 小时 5 分"
// (rounded up to the minute).
Message duration_text(double seconds);

// The run window's line above its bar: "已完成 5 / 18，剩余约 12 秒", or without the time when there is none.
Message progress_text(size_t done, size_t total, std::optional<double> left);

}  // namespace tessary
