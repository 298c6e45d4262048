#include "batch/batch.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "batch/picture_arguments.h"
#include "decode/decoder_service.h"
#include "pipeline/built_in.h"
#include "decode/decode.h"
#include "base/files.h"
#include "pixels/frame.h"
#include "pipeline/output_set.h"
#include "pipeline/photo_wall.h"
#include "pipeline/region.h"
#include "pipeline/subject_frame.h"
#include "decode/picture_kinds.h"
#include "product/brand.h"
#include "product/built_in_ids.h"
#include "win/com.h"

namespace tessary::batch {
namespace {

// A report line in the run's language, with its line end.
std::wstring line(const Message& message, Language language) { return message.text(language) + L"\n"; }

bool same_path(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// One picture of the run.
struct Job {
  size_t index = 0;       // from 1
  std::wstring path;      // full path
  std::wstring name;      // the picture's file name
  std::wstring folder;    // where its set goes
  std::optional<Message> refusal;  // set when the picture is not to be made at all
};

struct Outcome {
  bool made = false;
  std::wstring lines;
};

// What a worker works with: its own copies, shared with no other thread.
struct WorkerKit {
  tessary::Image logo;
  tessary::Image certified_badge;
  tessary::Image brand_badge;
  bool badges = true;
  Fit fit = Fit::Squash;
  std::optional<Rect> region;  // --region
  std::wstring region_given;
  pipeline::OutputFormat format = pipeline::OutputFormat::Bitmap;
  pipeline::Layout layout = pipeline::kDesignedWall;
  Language language = Language::English;

};

// The window's road for one picture: decode and normalise together, wall, nine files. Nothing is written until
// the set is made in memory, and the picture is never held at its full size.
// A picture handed to the worker's decoder process before the set of the picture before it is made, so that
// the decoder works while the worker saves. `failure` holds what stopped it from being sent.
struct SentPicture {
  bool sent = false;
  std::optional<Message> failure;
};

// The part of the picture its set uses, as the window chooses it (the nine-grid's largest centred square; the
// wall's largest centred 2:3 frame with --fit crop, else the whole picture).
decode::PictureRegion region_for(const WorkerKit& kit) {
  return pipeline::set_region(kit.layout, kit.fit == Fit::Squash && !kit.region ? pipeline::Fit::Squash : pipeline::Fit::Frame,
                              kit.region);
}

// Whether the set's frame is placed on the picture's subject: the decoder first finds the subject, then
// averages the frame chosen on it.
bool on_subject(const WorkerKit& kit) { return kit.fit == Fit::Smart && !kit.region; }

// What the report line says of the frame: what decided it and where it is, in pixels of the upright picture.
Message frame_note(pipeline::FrameBasis basis, int faces, Rect r, bool given) {
  if (given) return Message(Msg::FrameGiven, r.left, r.top, r.width(), r.height());
  switch (basis) {
    case pipeline::FrameBasis::Faces:
      if (faces == 1) return Message(Msg::FrameOfOneFace, r.left, r.top, r.width(), r.height());
      return Message(Msg::FrameOfFaces, faces, r.left, r.top, r.width(), r.height());
    case pipeline::FrameBasis::Attention: return Message(Msg::FrameOfAttention, r.left, r.top, r.width(), r.height());
    case pipeline::FrameBasis::Centre: break;
  }
  return Message(Msg::FrameCentred, r.left, r.top, r.width(), r.height());
}

// The answer to the picture's request: its pixels; with the frame on the subject, the subject's answer first
// turned into its frame (choose_frame, with the layout and the badges option) and that frame averaged, in a
// second request to the same decoder. `note` says what decided the frame, for the report line.
decode::NormalisedPicture receive_picture(const Job& job, const WorkerKit& kit, std::optional<Message>& note) {
  note.reset();
  decode::DecoderService& service = decode::DecoderService::for_this_thread();
  decode::NormalisedPicture answer = service.receive();
  if (kit.region) note = frame_note(pipeline::FrameBasis::Centre, 0, *kit.region, true);
  if (!on_subject(kit)) return answer;
  const pipeline::ChosenFrame chosen =
      pipeline::choose_frame(answer.size, {answer.faces, answer.attention}, kit.layout, kit.badges && kit.layout.has_badges);
  // The faces the frame keeps whole are those it was placed on (a group wider than the frame keeps its largest
  // part); none whole, all the faces seen decided it.
  note = frame_note(chosen.basis, chosen.faces_whole > 0 ? chosen.faces_whole : chosen.faces, chosen.region, false);
  return service.decode({decode::format_for_path(job.path), job.path, std::nullopt, decode::DecodeRequest::Want::Average,
                         kit.layout.source, {decode::PictureRegion::Kind::Given, chosen.region}});
}

SentPicture send_picture(const Job& job, const WorkerKit& kit) {
  SentPicture sent;
  if (job.refusal) return sent;
  try {
    const bool subject = on_subject(kit);
    decode::DecoderService::for_this_thread().send(
        {decode::format_for_path(job.path), job.path, std::nullopt,
         subject ? decode::DecodeRequest::Want::Subject : decode::DecodeRequest::Want::Average,
         subject ? Size{1, 1} : kit.layout.source, subject ? decode::PictureRegion{} : region_for(kit)});
    sent.sent = true;
  } catch (const Error& e) {
    sent.failure = e.structured();
  }
  return sent;
}

// The picture's set, from its decoder's answer (taken by `decoded`, which throws the decoder's errors), drawn over
// the worker's last set (`spare`), which it then replaces.
Outcome make_set(const Job& job, size_t count, const WorkerKit& kit, const Setup& setup,
                 const std::function<decode::NormalisedPicture()>& decoded, pipeline::SetOnSheets& spare,
                 const std::optional<Message>& frame) {
  Outcome outcome;
  try {
    if (setup.before_picture) setup.before_picture(job.index);
    if (job.refusal) throw Error(*job.refusal);
    decode::NormalisedPicture picture = decoded();
    if (region_for(kit).kind == decode::PictureRegion::Kind::Whole && picture.size != kit.layout.source) {
      outcome.lines += line(stretched_line(job.index, count, job.name, picture.size, kit.layout.source), kit.language);
    }
    const pipeline::Badges badges{kit.certified_badge, kit.brand_badge};
    // The source given up to the set (the nine-grid's sheet is the source itself), the pieces saved straight from
    // their sheets, and the source's surface kept for the next answer.
    pipeline::SetOnSheets set = pipeline::make_set_on_sheets(kit.layout, std::move(picture.pixels), kit.logo,
                                                             kit.badges ? &badges : nullptr, std::move(spare));
    const pipeline::OutputFormat format = pipeline::format_for(kit.layout, kit.format);
    pipeline::write_output_set(job.folder, kit.layout, set.pieces(), format);
    decode::DecoderService::for_this_thread().reuse_for_next_answer(std::move(set).give_back_source());
    spare = std::move(set);
    outcome.lines += line(made_line(job.index, count, job.name, job.folder, format, kit.layout, frame), kit.language);
    outcome.made = true;
  } catch (const Error& e) {
    Message reason = e.structured();
    // A region given by hand that the picture does not hold: said in the user's own words of it.
    if (kit.region && reason.id() == Msg::RegionOutsidePicture && reason.parts().size() == 6)
      reason = Message(Msg::GivenRegionOutside, kit.region_given, reason.parts()[4], reason.parts()[5]);
    outcome.lines += line(failed_line(job.index, count, job.name, std::move(reason)), kit.language);
  } catch (const std::bad_alloc&) {
    outcome.lines += line(failed_line(job.index, count, job.name, Message(Msg::NoMemoryForPicture)), kit.language);
  } catch (const std::exception& e) {
    outcome.lines += line(failed_line(job.index, count, job.name, from_utf8(e.what())), kit.language);
  } catch (...) {
    outcome.lines +=
        line(failed_line(job.index, count, job.name, Message(Msg::UnexpectedFailureStoppedPicture)), kit.language);
  }
  return outcome;
}

// The pictures not yet taken by a worker: in order, but first any that a stopped worker had sent ahead and gave
// back.
class PictureQueue {
 public:
  explicit PictureQueue(size_t count) : count_(count) {}

  std::optional<size_t> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!given_back_.empty()) {
      const size_t position = given_back_.back();
      given_back_.pop_back();
      return position;
    }
    if (next_ < count_) return next_++;
    return std::nullopt;
  }
  void give_back(size_t position) {
    std::lock_guard<std::mutex> lock(mutex_);
    given_back_.push_back(position);
  }
  bool empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return given_back_.empty() && next_ >= count_;
  }
  size_t left() {
    std::lock_guard<std::mutex> lock(mutex_);
    return given_back_.size() + (count_ - next_);
  }

 private:
  std::mutex mutex_;
  const size_t count_;
  size_t next_ = 0;
  std::vector<size_t> given_back_;
};

// Hands each picture's lines on in the pictures' order, as soon as every earlier picture's are out.
class OrderedReport {
 public:
  OrderedReport(size_t count, const ReportSink& sink) : pending_(count), sink_(sink) {}

  void deliver(size_t position, Outcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    (outcome.made ? made_ : failed_) += 1;
    pending_[position] = std::move(outcome.lines);
    while (next_ < pending_.size() && pending_[next_]) {
      if (sink_) sink_(*pending_[next_]);
      pending_[next_].reset();
      ++next_;
    }
  }
  size_t made() const { return made_; }
  size_t failed() const { return failed_; }

 private:
  std::mutex mutex_;
  std::vector<std::optional<std::wstring>> pending_;
  size_t next_ = 0;
  size_t made_ = 0;
  size_t failed_ = 0;
  const ReportSink& sink_;
};

// What the worker on this thread is doing, for the structured-exception filter below.
struct WorkerState {
  OrderedReport* report = nullptr;
  const std::vector<Job>* jobs = nullptr;
  size_t count = 0;
  PictureQueue* queue = nullptr;
  Language language = Language::English;
  size_t position = 0;      // the picture in hand
  bool in_picture = false;  // between taking a picture and handing its outcome on
  std::optional<size_t> ahead;  // the picture sent to the decoder while this one's set is made
};
thread_local WorkerState* this_worker = nullptr;

// A structured exception no code of ours handles (an access violation in a decoder, say) ends the thread it
// happened on. On a worker, its picture is reported as failed and that worker alone ends; the run goes on with
// the others. On any other thread, the filter that was there before decides.
class WorkerCrashFilter {
 public:
  WorkerCrashFilter() { previous_ = SetUnhandledExceptionFilter(&filter); }
  ~WorkerCrashFilter() { SetUnhandledExceptionFilter(previous_); }
  WorkerCrashFilter(const WorkerCrashFilter&) = delete;
  WorkerCrashFilter& operator=(const WorkerCrashFilter&) = delete;

 private:
  static LONG WINAPI filter(EXCEPTION_POINTERS* exception) {
    WorkerState* worker = this_worker;
    if (worker == nullptr) return previous_ != nullptr ? previous_(exception) : EXCEPTION_CONTINUE_SEARCH;
    if (worker->in_picture) {
      worker->in_picture = false;
      const Job& job = (*worker->jobs)[worker->position];
      const std::wstring code = hex_code(exception->ExceptionRecord->ExceptionCode);
      Outcome outcome;
      outcome.lines =
          line(failed_line(job.index, worker->count, job.name, Message(Msg::StoppedOnPicture, code)), worker->language);
      worker->report->deliver(worker->position, std::move(outcome));
    }
    // The picture sent ahead goes back for another worker, whose own decoder reads it.
    if (worker->ahead) worker->queue->give_back(*worker->ahead);
    ExitThread(1);
  }

  static inline LPTOP_LEVEL_EXCEPTION_FILTER previous_ = nullptr;  // one run at a time per process
};

std::wstring with_backslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

}  // namespace

int workers_for_cores(unsigned cores) { return static_cast<int>(std::clamp(cores / 2, 2u, unsigned{kMaxWorkers})); }

int default_workers() {
  DWORD_PTR process = 0, system = 0;
  unsigned cores = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    cores = static_cast<unsigned>(std::popcount(process));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return workers_for_cores(cores);
}

void load_built_in_badges(Setup& setup, int scale) {
  setup.certified_badge = pipeline::load_built_in_picture(pipeline::certified_badge_id(scale));
  setup.brand_badge = pipeline::load_built_in_picture(pipeline::brand_badge_id(scale));
}

int run_batch(const Options& options, const Setup& setup, const ReportSink& report) {
  const auto started = std::chrono::steady_clock::now();
  const std::vector<PictureEntry> entries = expand_pictures(options.pictures);
  const size_t count = entries.size();

  WorkerKit kit;
  try {
    const std::optional<pipeline::Layout> layout = pipeline::layout_for(options.layout, options.scale);
    if (!layout) throw Error(Msg::ScaleNeedsValue);
    kit.layout = *layout;
    if (kit.layout.has_header()) kit.logo = pipeline::read_header_picture(setup.program_folder, options.scale);
  } catch (const Error& e) {
    if (report) {
      report(line(Message(Msg::ProgramSays, kProgramName, e.structured()), setup.language));
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      report(line(summary_line(0, count, seconds), setup.language));
    }
    return kSomeFailed;
  }
  kit.certified_badge = setup.certified_badge;
  kit.brand_badge = setup.brand_badge;
  kit.badges = options.badges;
  kit.fit = options.fit;
  kit.region = options.region;
  kit.region_given = options.region_given;
  kit.format = options.format;
  kit.language = setup.language;

  const std::wstring base =
      options.out_folder.empty() ? setup.program_folder : with_backslash(full_path(options.out_folder));
  std::vector<Job> jobs(count);
  for (size_t i = 0; i < count; ++i) {
    Job& job = jobs[i];
    job.index = i + 1;
    if (entries[i].refusal) {
      job.name = entries[i].given;
      job.refusal = entries[i].refusal;
      continue;
    }
    job.path = entries[i].path;
    job.name = tessary::picture_name(job.path);
    job.folder = pipeline::output_folder(base, job.name);
    // The full path has lost a name's trailing dot or space, or become a device: the name as given says why
    // the picture cannot be made. (A wildcard's or a folder's pictures have their names from the folder.)
    const std::wstring given_name = tessary::picture_name(entries[i].given);
    if (given_name.find_first_of(L"*?") == std::wstring::npos && given_name != job.name) {
      try {
        decode::check_usable_file_name(given_name);
      } catch (const Error& e) {
        job.name = given_name;
        job.refusal = e.structured();
      }
    }
    for (size_t j = 0; j < i && !job.refusal; ++j) {
      if (!jobs[j].folder.empty() && same_path(jobs[j].folder, job.folder)) {
        job.refusal = Message(Msg::SameNameInRun, j + 1, job.folder + L"\\");
        break;
      }
    }
  }

  OrderedReport ordered(count, report);
  PictureQueue queue(count);
  {
    const WorkerCrashFilter crash_filter;
    // A worker stopped by a structured exception has reported its picture, given back the one it had sent ahead,
    // and ended; while pictures are left and no worker is, a new round of workers takes them.
    while (!queue.empty()) {
      const size_t workers = std::min(queue.left(), static_cast<size_t>(std::clamp(setup.workers, 1, kMaxWorkers)));
      std::vector<std::jthread> pool;
      pool.reserve(workers);
      for (size_t w = 0; w < workers; ++w) {
        pool.emplace_back([&jobs, &ordered, &queue, &setup, count, kit] {
          WorkerState state;
          state.report = &ordered;
          state.jobs = &jobs;
          state.count = count;
          state.queue = &queue;
          state.language = kit.language;
          this_worker = &state;
          win::ComScope com;
          std::optional<size_t> at = queue.take();
          SentPicture sent = at ? send_picture(jobs[*at], kit) : SentPicture{};
          pipeline::SetOnSheets spare;  // the last set's sheets, drawn over by the next
          while (at) {
            state.position = *at;
            state.in_picture = true;
            // The answer is taken first, then the next picture goes to the decoder while this set is made.
            std::optional<decode::NormalisedPicture> answer;
            std::optional<Message> failure = sent.failure;
            std::optional<Message> frame;
            if (sent.sent) {
              try {
                answer = receive_picture(jobs[*at], kit, frame);
              } catch (const Error& e) {
                failure = e.structured();
              }
            }
            const std::optional<size_t> next = queue.take();
            const SentPicture next_sent = next ? send_picture(jobs[*next], kit) : SentPicture{};
            state.ahead = next;
            Outcome outcome = make_set(
                jobs[*at], count, kit, setup,
                [&] {
                  if (!answer) throw Error(*failure);
                  return std::move(*answer);
                },
                spare, frame);
            state.in_picture = false;
            ordered.deliver(*at, std::move(outcome));
            state.ahead.reset();
            at = next;
            sent = next_sent;
          }
          this_worker = nullptr;
        });
      }
    }  // every worker joined or ended
  }

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (report) report(line(summary_line(ordered.made(), ordered.failed(), seconds), setup.language));
  return ordered.made() == count ? kAllMade : kSomeFailed;
}

}  // namespace tessary::batch
