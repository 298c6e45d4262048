/*
 * Builds the messages a batch run reports: one for a picture made, stretched or failed, the
 * closing summary, and the heading and tail of the list of failures. The functions share no state;
 * each picks a message and fills in its values, and those about one picture pass the run's count
 * through of_count.
 */
#include "batch/report_lines.h"

#include <cstdio>
#include <optional>

namespace tessary::batch {
namespace {

// "/N" after the picture's number, or nothing when the run's count is not known (0).
std::wstring of_count(size_t count) { return count == 0 ? std::wstring() : L"/" + std::to_wstring(count); }

}  // namespace

Message made_line(size_t index, size_t count, const std::wstring& name, const std::wstring& folder,
                  pipeline::OutputFormat format, const pipeline::Layout& layout,
                  const std::optional<Message>& frame) {
  const std::wstring at = folder + L"\\";
  const std::optional<Message> described = pipeline::set_description(layout, format);
  // The framed message has a place for the description in every case, so an empty text fills it
  // when there is none; without a frame, a separate message leaves that place out.
  if (frame) {
    if (described) return Message(Msg::BatchMadeFramed, index, of_count(count), name, at, *described, *frame);
    return Message(Msg::BatchMadeFramed, index, of_count(count), name, at, L"", *frame);
  }
  if (!described) return Message(Msg::BatchMade, index, of_count(count), name, at);
  return Message(Msg::BatchMadeDescribed, index, of_count(count), name, at, *described);
}

Message stretched_line(size_t index, size_t count, const std::wstring& name, tessary::Size from, tessary::Size to) {
  return Message(Msg::BatchStretched, index, of_count(count), name, from.width, from.height, to.width, to.height);
}

Message failed_line(size_t index, size_t count, const std::wstring& name, MessagePart reason) {
  return Message(Msg::BatchFailed, index, of_count(count), name, std::move(reason));
}

Message summary_line(size_t made, size_t failed, double seconds, size_t left_out) {
  wchar_t time[32];
  // One decimal is kept: 0.34 seconds reads 0.3.
  swprintf(time, 32, L"%.1f", seconds);
  if (left_out == 0) return Message(Msg::BatchSummary, made, failed, std::wstring(time));
  // One file has a message of its own, which takes no number; 3 files give LeftOutFiles with 3.
  // Either goes into the summary as a message, not as finished text.
  const Message files = left_out == 1 ? Message(Msg::LeftOutOneFile) : Message(Msg::LeftOutFiles, left_out);
  return Message(Msg::BatchSummaryLeftOut, made, failed, std::wstring(time), files);
}

Message failed_heading(size_t failed) { return Message(Msg::FailedPicturesHeading, failed); }

Message failed_more(size_t more) { return Message(Msg::FailedPicturesMore, more); }

}  // namespace tessary::batch
