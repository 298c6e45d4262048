/*
 * Maps the window's choices to a batch run's options, spells those options as command words, and
 * keeps the table of picture rows with a counter per state that has one. A run passes through
 * RunRows in order: for_pictures lists waiting rows, apply moves them on as progress comes, finish
 * closes what is left. The counters feed seconds_left and progress_text. Nothing here locks, so a
 * RunRows belongs to one thread at a time.
 */
#include "app/run_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/files.h"
#include "batch/picture_arguments.h"
#include "pipeline/output_set.h"

namespace tessary {

batch::Options run_options(const WindowOptions& window, std::vector<std::wstring> pictures) {
  batch::Options options;
  options.layout = window.layout;
  options.scale = window.scale;
  options.format = window.standard_jpeg ? pipeline::OutputFormat::Jpeg : pipeline::OutputFormat::Bitmap;
  options.badges = window.badges;
  // smart_frame matters only when there is a frame: the default options (wall, no kept
  // proportions, smart_frame true) still give Squash.
  const bool framed = window.layout == pipeline::LayoutKind::Nine || window.keep_proportions;
  options.fit = !framed ? batch::Fit::Squash : window.smart_frame ? batch::Fit::Smart : batch::Fit::Crop;
  options.pictures = std::move(pictures);
  return options;
}

std::vector<std::wstring> batch_arguments(const batch::Options& options) {
  std::vector<std::wstring> words;
  if (!options.badges) words.push_back(L"--no-badges");
  words.push_back(L"--fit");
  words.push_back(options.fit == batch::Fit::Squash ? L"squash" : options.fit == batch::Fit::Crop ? L"crop" : L"smart");
  words.push_back(L"--format");
  words.push_back(options.format == pipeline::OutputFormat::Jpeg ? L"jpeg" : L"bmp");
  words.push_back(L"--scale");
  words.push_back(std::to_wstring(options.scale));
  words.push_back(L"--layout");
  words.push_back(options.layout == pipeline::LayoutKind::Nine ? L"nine" : L"wall");
  if (!options.out_folder.empty()) {
    words.push_back(L"--out");
    words.push_back(options.out_folder);
  }
  // By the usual convention a double dash ends the options, so a picture whose name starts with a
  // dash is not read as one.
  words.push_back(L"--");
  words.insert(words.end(), options.pictures.begin(), options.pictures.end());
  return words;
}

Message state_text(RowState state) {
  switch (state) {
    case RowState::Waiting: return Message(Msg::RunWaiting);
    case RowState::Making: return Message(Msg::RunMaking);
    case RowState::Made: return Message(Msg::RunMade);
    case RowState::Failed: return Message(Msg::RunFailed);
    case RowState::NotMade: break;
  }
  return Message(Msg::RunNotMade);
}

RunRows RunRows::for_pictures(std::span<const std::wstring> paths, const std::wstring& base) {
  RunRows rows;
  // A refused argument still gets a row, with an empty folder, because apply finds rows by
  // position alone.
  for (batch::PictureEntry& entry : batch::expand_pictures(paths)) {
    RunRow row;
    if (entry.refusal) {
      row.name = std::move(entry.given);
    } else {
      row.name = tessary::picture_name(entry.path);
      row.folder = pipeline::output_folder(base, row.name);
    }
    rows.rows_.push_back(std::move(row));
  }
  return rows;
}

// Waiting has no counter and is skipped. A by of -1 needs a counter above zero, which holds as
// long as each state change is counted on both sides.
void RunRows::count(RowState state, int by) {
  size_t* counter = state == RowState::Making ? &making_ : state == RowState::Made ? &made_
                    : state == RowState::Failed ? &failed_ : state == RowState::NotMade ? &not_made_ : nullptr;
  if (counter != nullptr) *counter = static_cast<size_t>(static_cast<long long>(*counter) + by);
}

size_t RunRows::apply(const batch::PictureProgress& progress) {
  // Progress counts pictures from 1: index 3 is row 2, and a table of two rows grows to three.
  const size_t at = progress.index > 0 ? progress.index - 1 : 0;
  if (at >= rows_.size()) rows_.resize(at + 1);
  RunRow& row = rows_[at];
  if (row.state == RowState::Made || row.state == RowState::Failed || row.state == RowState::NotMade) return at;
  row.name = progress.name;
  row.folder = progress.folder;
  row.reason = progress.reason;
  // The row leaves its old counter before the switch and joins the new one after it: Making to
  // Made takes making_ from 1 to 0 and made_ from 0 to 1.
  count(row.state, -1);
  switch (progress.state) {
    case batch::PictureState::Begun: row.state = RowState::Making; break;
    case batch::PictureState::Made: row.state = RowState::Made; break;
    case batch::PictureState::Failed: row.state = RowState::Failed; break;
    case batch::PictureState::NotMade: row.state = RowState::NotMade; break;
  }
  count(row.state, 1);
  return at;
}

void RunRows::finish() {
  for (RunRow& row : rows_) {
    if (row.state == RowState::Waiting || row.state == RowState::Making) {
      count(row.state, -1);
      row.state = RowState::NotMade;
      count(row.state, 1);
    }
  }
}

std::optional<double> seconds_left(size_t done, size_t making, size_t total, double elapsed_seconds) {
  if (done == 0 || done >= total || elapsed_seconds <= 0) return std::nullopt;
  // Capping making keeps progressed below total, so the result stays positive. With 3 done, 2 in
  // the making, 10 in all and 40 seconds gone, progressed is 4, a picture takes 10 seconds, and 60
  // are left.
  making = std::min(making, total - done);
  const double progressed = static_cast<double>(done) + 0.5 * static_cast<double>(making);
  return elapsed_seconds / progressed * (static_cast<double>(total) - progressed);
}

Message duration_text(double seconds) {
  // Rounding comes before the choice of unit, so 59.2 seconds becomes 60 and reads as 1 minute 0
  // seconds. 3601 seconds becomes 61 minutes, hence 1 hour 1 minute.
  const auto whole = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
  if (whole < 60) return Message(Msg::RunSeconds, whole);
  if (whole < 3600) return Message(Msg::RunMinutes, whole / 60, whole % 60);
  const long long minutes = (whole + 59) / 60;
  return Message(Msg::RunHours, minutes / 60, minutes % 60);
}

Message progress_text(size_t done, size_t total, std::optional<double> left) {
  if (!left) return Message(Msg::RunDone, done, total);
  return Message(Msg::RunDoneLeft, done, total, duration_text(*left));
}

}  // namespace tessary
