#include "batch/batch.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "batch/picture_arguments.h"
#include "decode/decoder_service.h"
#include "pipeline/banded_set.h"
#include "pipeline/built_in.h"
#include "decode/decode.h"
#include "base/files.h"
#include "base/processors.h"
#include "pixels/frame.h"
#include "pipeline/output_set.h"
#include "pipeline/photo_wall.h"
#include "pipeline/region.h"
#include "pipeline/subject_frame.h"
#include "decode/picture_kinds.h"
#include "product/brand.h"
#include "product/built_in_ids.h"
#include "win/kernel.h"

namespace tessary::batch {
namespace {

// A report line in the run's language, with its line end.
std::wstring line(const Message& message, Language language) { return message.text(language) + L"\n"; }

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
  PictureState state = PictureState::Failed;  // Made or Failed, or NotMade after a stop
  std::wstring reason;   // why it failed or was not made, in the run's language
  std::wstring lines;
  std::wstring failure;  // the failure line among them, when the picture failed
  std::wstring listed;   // what the list of failed pictures shows for it
};

// What the list of failed pictures shows for a job: its full path, or the argument or list line as written when
// it names no file.
std::wstring listed_name(const Job& job) { return job.path.empty() ? job.name : job.path; }

// The outcome's failure: its line, added to the picture's lines, and its reason.
void add_failure(Outcome& outcome, const Job& job, size_t count, const MessagePart& reason, Language language) {
  outcome.reason = reason.text(language);
  outcome.failure = line(failed_line(job.index, count, job.name, reason), language);
  outcome.lines += outcome.failure;
}

// A picture not begun because the run was stopped.
Outcome not_made(const Job& job, size_t count, Language language) {
  Outcome outcome;
  add_failure(outcome, job, count, Message(Msg::NotMadeRunStopped), language);
  outcome.state = PictureState::NotMade;
  return outcome;
}

// The run's progress and sets as they happen, handed on one call at a time.
class ProgressSink {
 public:
  ProgressSink(const Setup& setup, size_t count) : setup_(setup), count_(count) {}

  bool stopped() const { return setup_.stop != nullptr && setup_.stop->load(); }
  void begun(const Job& job) {
    if (!setup_.progress) return;
    std::lock_guard<std::mutex> lock(mutex_);
    setup_.progress(progress_of(job, PictureState::Begun, {}));
  }
  void ended(const Job& job, const Outcome& outcome) {
    if (!setup_.progress) return;
    std::lock_guard<std::mutex> lock(mutex_);
    setup_.progress(progress_of(job, outcome.made ? PictureState::Made : outcome.state, outcome.reason));
  }
  void made(const Job& job, const pipeline::SetOnSheets& set) {
    if (!setup_.made) return;
    std::lock_guard<std::mutex> lock(mutex_);
    setup_.made(job.folder, set);
  }

 private:
  PictureProgress progress_of(const Job& job, PictureState state, const std::wstring& reason) const {
    return {job.index, count_, state, job.name, job.refusal && job.path.empty() ? std::wstring() : job.folder,
            reason};
  }

  const Setup& setup_;
  const size_t count_;
  std::mutex mutex_;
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
  unsigned threads = 1;  // each decode's thread allowance (WorkerPlan::threads)
  // The set made as the answer's rows come (pipeline/banded_set.h): the rows of a band asked of the decoder; 0:
  // the set made from the whole answer.
  std::int32_t band_rows = 0;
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
                         kit.layout.source, pipeline::set_region(kit.layout, pipeline::Fit::Frame, chosen.region)});
}

// The Average request of the picture (the first, or with the frame on the subject the second, sent once the
// subject's answer is in), its rows to be handed on in bands; `note` as receive_picture's. `waiting`: whether a
// request is left for the decoder to answer.
void send_for_bands(const Job& job, const WorkerKit& kit, std::optional<Message>& note, bool& waiting) {
  note.reset();
  decode::DecoderService& service = decode::DecoderService::for_this_thread();
  decode::PictureRegion region = region_for(kit);
  if (kit.region) note = frame_note(pipeline::FrameBasis::Centre, 0, *kit.region, true);
  if (on_subject(kit)) {
    waiting = false;
    const decode::NormalisedPicture answer = service.receive();
    const pipeline::ChosenFrame chosen = pipeline::choose_frame(answer.size, {answer.faces, answer.attention}, kit.layout,
                                                                kit.badges && kit.layout.has_badges);
    note = frame_note(chosen.basis, chosen.faces_whole > 0 ? chosen.faces_whole : chosen.faces, chosen.region, false);
    region = pipeline::set_region(kit.layout, pipeline::Fit::Frame, chosen.region);
    decode::DecodeRequest request{decode::format_for_path(job.path), job.path, std::nullopt,
                                  decode::DecodeRequest::Want::Average, kit.layout.source, region, {}, kit.threads};
    request.band_rows = kit.band_rows;
    service.send(request);
    waiting = true;
  }
}

SentPicture send_picture(const Job& job, const WorkerKit& kit) {
  SentPicture sent;
  if (job.refusal) return sent;
  try {
    const bool subject = on_subject(kit);
    decode::DecodeRequest request{decode::format_for_path(job.path), job.path, std::nullopt,
                                  subject ? decode::DecodeRequest::Want::Subject : decode::DecodeRequest::Want::Average,
                                  subject ? Size{1, 1} : kit.layout.source,
                                  subject ? decode::PictureRegion{} : region_for(kit), {}, kit.threads};
    if (!subject) request.band_rows = kit.band_rows;
    decode::DecoderService::for_this_thread().send(request);
    sent.sent = true;
  } catch (const Error& e) {
    sent.failure = e.structured();
  }
  return sent;
}

// The failure being handled (inside a catch block) as the picture's outcome: an Error's message, running out of
// memory, any other exception's text, or an unexpected failure.
void add_caught_failure(Outcome& outcome, const Job& job, size_t count, const WorkerKit& kit) {
  try {
    throw;
  } catch (const Error& e) {
    Message reason = e.structured();
    // A region given by hand that the picture does not hold: said in the user's own words of it.
    if (kit.region && reason.id() == Msg::RegionOutsidePicture && reason.parts().size() == 6)
      reason = Message(Msg::GivenRegionOutside, kit.region_given, reason.parts()[4], reason.parts()[5]);
    add_failure(outcome, job, count, std::move(reason), kit.language);
  } catch (const std::bad_alloc&) {
    add_failure(outcome, job, count, Message(Msg::NoMemoryForPicture), kit.language);
  } catch (const std::exception& e) {
    add_failure(outcome, job, count, from_utf8(e.what()), kit.language);
  } catch (...) {
    add_failure(outcome, job, count, Message(Msg::UnexpectedFailureStoppedPicture), kit.language);
  }
}

// The picture's set, from its decoder's answer (taken by `decoded`, which throws the decoder's errors), drawn over
// the worker's last set (`spare`), which it then replaces.
Outcome make_set(const Job& job, size_t count, const WorkerKit& kit, const Setup& setup,
                 const std::function<decode::NormalisedPicture()>& decoded, pipeline::SetOnSheets& spare,
                 const std::optional<Message>& frame, ProgressSink& progress) {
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
    progress.made(job, set);
    decode::DecoderService::for_this_thread().reuse_for_next_answer(std::move(set).give_back_source());
    spare = std::move(set);
    outcome.lines += line(made_line(job.index, count, job.name, job.folder, format, kit.layout, frame), kit.language);
    outcome.made = true;
    outcome.state = PictureState::Made;
  } catch (...) {
    add_caught_failure(outcome, job, count, kit);
  }
  return outcome;
}

// The picture's set made as its decoder's answer comes, in bands (kit.band_rows; pipeline/banded_set.h): each
// band's rows coded into the files of the pieces it crosses while the decoder goes on, each file saved once
// coded. The answer is read in place from the decoder's data section, never copied whole; once the coders are done
// with it, section_free is called (once, whatever happens), and the worker's next picture may go to the decoder
// while the last files are written. A decoder that stops part-way fails the picture: the files coded are dropped
// and the save removes what it wrote, so nothing of the picture is saved.
Outcome make_set_in_bands(const Job& job, size_t count, const WorkerKit& kit, const Setup& setup,
                          const SentPicture& sent, const std::function<void()>& section_free) {
  Outcome outcome;
  decode::DecoderService& service = decode::DecoderService::for_this_thread();
  bool waiting = sent.sent;  // a request left for the decoder to answer
  bool freed = false;
  const auto free_section = [&] {
    if (freed) return;
    freed = true;
    // An answer never taken (the picture stopped before) is taken and dropped, so the decoder is free.
    if (waiting) {
      waiting = false;
      try {
        service.receive();
      } catch (...) {
      }
    }
    section_free();
  };
  try {
    if (setup.before_picture) setup.before_picture(job.index);
    if (job.refusal) throw Error(*job.refusal);
    if (!sent.sent) throw Error(*sent.failure);
    std::optional<Message> frame;
    send_for_bands(job, kit, frame, waiting);
    decode::NormalisedPicture answer;
    {
      pipeline::BandedSet set(kit.layout, job.folder, kit.threads);
      try {
        waiting = false;
        answer = service.receive_in_bands([&](std::int32_t rows) {
          set.rows_in(rows, [&](std::int32_t first, std::int32_t rows_count) {
            const decode::DecoderService::AnswerRows in = service.answer_rows(first, rows_count);
            return pipeline::SourceRows{{in.first, {in.width, rows_count}, in.width}, in.view};
          });
        });
      } catch (...) {
        set.fail(std::current_exception());
        throw;
      }
      set.coded();
      free_section();
      set.saved();
    }
    if (region_for(kit).kind == decode::PictureRegion::Kind::Whole && answer.size != kit.layout.source) {
      outcome.lines += line(stretched_line(job.index, count, job.name, answer.size, kit.layout.source), kit.language);
    }
    const pipeline::OutputFormat format = pipeline::format_for(kit.layout, kit.format);
    outcome.lines += line(made_line(job.index, count, job.name, job.folder, format, kit.layout, frame), kit.language);
    outcome.made = true;
    outcome.state = PictureState::Made;
  } catch (...) {
    add_caught_failure(outcome, job, count, kit);
  }
  free_section();
  return outcome;
}

// The set folders the run's pictures have taken so far, each with the number of the first picture that took it:
// a 64-bit hash of the folder's path in capitals (names compare so on the file system) and that number, 12
// bytes a folder in an open table kept at most three quarters full: a million pictures take 16 to 24 MB. Two
// folders of one hash (about one run in 30 million among a million pictures) would refuse the second picture.
class FolderTable {
 public:
  // The number of the picture that took `folder` before, or 0 after recording `index` as its first.
  size_t first_with(const std::wstring& folder, size_t index) {
    if ((used_ + 1) * 4 > hashes_.size() * 3) grow();
    const std::uint64_t hash = hash_of(folder);
    for (size_t at = hash & (hashes_.size() - 1);; at = (at + 1) & (hashes_.size() - 1)) {
      if (hashes_[at] == 0) {
        hashes_[at] = hash;
        firsts_[at] = static_cast<std::uint32_t>(index);
        ++used_;
        return 0;
      }
      if (hashes_[at] == hash) return firsts_[at];
    }
  }

 private:
  static std::uint64_t hash_of(const std::wstring& folder) {
    // In capitals as the system's own comparison of names without case takes them (CompareStringOrdinal), with
    // the system's invariant mapping, which needs no DLL beyond the kernel's.
    std::wstring upper = folder;
    if (!upper.empty())
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, folder.data(), static_cast<int>(folder.size()), upper.data(),
                    static_cast<int>(upper.size()), nullptr, nullptr, 0);
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const wchar_t c : upper) {
      hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    }
    return hash == 0 ? 1 : hash;  // 0 marks a free place
  }
  void grow() {
    std::vector<std::uint64_t> hashes(std::max<size_t>(1024, hashes_.size() * 2), 0);
    std::vector<std::uint32_t> firsts(hashes.size(), 0);
    for (size_t i = 0; i < hashes_.size(); ++i) {
      if (hashes_[i] == 0) continue;
      size_t at = hashes_[i] & (hashes.size() - 1);
      while (hashes[at] != 0) at = (at + 1) & (hashes.size() - 1);
      hashes[at] = hashes_[i];
      firsts[at] = firsts_[i];
    }
    hashes_ = std::move(hashes);
    firsts_ = std::move(firsts);
  }

  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> firsts_;
  size_t used_ = 0;
};

// The pictures not yet taken by a worker, made into jobs one at a time from the run's picture source as the
// workers ask for them: first any that a stopped worker had sent ahead and gave back.
class JobSource {
 public:
  JobSource(const Options& options, std::wstring base)
      : pictures_(options.pictures, options.lists), base_(std::move(base)) {}

  std::optional<Job> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!given_back_.empty()) {
      Job job = std::move(given_back_.back());
      given_back_.pop_back();
      return job;
    }
    if (ended_) return std::nullopt;
    std::optional<PictureEntry> entry = pictures_.next();
    if (!entry) {
      ended_ = true;
      return std::nullopt;
    }
    return job_for(std::move(*entry));
  }
  void give_back(Job job) {
    std::lock_guard<std::mutex> lock(mutex_);
    given_back_.push_back(std::move(job));
  }
  // True when every picture has been taken and none given back.
  bool finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_ && given_back_.empty();
  }
  // The files of other kinds the wildcards and folders taken so far left out.
  size_t left_out() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_.left_out();
  }
 private:
  Job job_for(PictureEntry entry) {
    Job job;
    job.index = ++taken_;
    if (entry.refusal) {
      job.name = std::move(entry.given);
      job.refusal = std::move(entry.refusal);
      return job;
    }
    job.path = std::move(entry.path);
    job.name = tessary::picture_name(job.path);
    job.folder = pipeline::output_folder(base_, job.name);
    // The full path has lost a name's trailing dot or space, or become a device: the name as given says why
    // the picture cannot be made. (A wildcard's or a folder's pictures have their names from the folder.)
    const std::wstring given_name = tessary::picture_name(entry.given);
    if (given_name.find_first_of(L"*?") == std::wstring::npos && given_name != job.name) {
      try {
        decode::check_usable_file_name(given_name);
      } catch (const Error& e) {
        job.name = given_name;
        job.refusal = e.structured();
        return job;
      }
    }
    if (const size_t first = folders_.first_with(job.folder, job.index)) {
      job.refusal = Message(Msg::SameNameInRun, first, job.folder + L"\\");
    }
    return job;
  }

  std::mutex mutex_;
  PictureSource pictures_;
  const std::wstring base_;
  FolderTable folders_;
  std::vector<Job> given_back_;
  size_t taken_ = 0;
  bool ended_ = false;
};

// The failed pictures, in the report's order, for the list after the summary: the first kMaxFailedListed of
// them (so a list of any length costs bounded memory here too), and the count of the rest.
class FailedList {
 public:
  void add(std::wstring name) {
    if (names_.size() < kMaxFailedListed) {
      names_.push_back(std::move(name));
    } else {
      ++more_;
    }
  }
  // The heading and the names, one a line, or nothing when no picture failed.
  std::wstring lines(Language language) const {
    if (names_.empty()) return {};
    std::wstring text = line(failed_heading(names_.size() + more_), language);
    for (const std::wstring& name : names_) text += name + L"\n";
    if (more_ > 0) text += line(failed_more(more_), language);
    return text;
  }

 private:
  std::vector<std::wstring> names_;
  size_t more_ = 0;
};

// Hands each picture's lines on in the pictures' order, as soon as every earlier picture's are out, and its
// failure line to the failures' sink; only the lines of pictures finished ahead of an earlier one wait here (a
// few, one or two a worker).
class OrderedReport {
 public:
  OrderedReport(const ReportSink& sink, const Setup& setup) : sink_(sink), failures_(setup.failures) {}

  // listed: what the list of failed pictures shows for it.
  void deliver(size_t index, Outcome outcome, std::wstring listed) {
    std::lock_guard<std::mutex> lock(mutex_);
    (outcome.made ? made_ : failed_) += 1;
    outcome.listed = std::move(listed);
    pending_.emplace(index, std::move(outcome));
    for (auto next = pending_.begin(); next != pending_.end() && next->first == next_; next = pending_.begin()) {
      Outcome& out = next->second;
      if (sink_) sink_(out.lines);
      if (!out.made) {
        if (failures_ && !out.failure.empty()) failures_(out.failure);
        failed_list_.add(std::move(out.listed));
      }
      pending_.erase(next);
      ++next_;
    }
  }
  size_t made() const { return made_; }
  size_t failed() const { return failed_; }
  const FailedList& failed_list() const { return failed_list_; }

 private:
  std::mutex mutex_;
  std::map<size_t, Outcome> pending_;
  size_t next_ = 1;
  size_t made_ = 0;
  size_t failed_ = 0;
  FailedList failed_list_;
  const ReportSink& sink_;
  const std::function<void(const std::wstring&)>& failures_;
};

// What the worker on this thread is doing, for the structured-exception filter below.
struct WorkerState {
  OrderedReport* report = nullptr;
  ProgressSink* progress = nullptr;
  size_t count = 0;
  JobSource* jobs = nullptr;
  Language language = Language::English;
  const Job* job = nullptr;  // the picture in hand
  bool in_picture = false;   // between taking a picture and handing its outcome on
  const Job* ahead = nullptr;  // the picture sent to the decoder while this one's set is made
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
      const Job& job = *worker->job;
      const std::wstring code = hex_code(exception->ExceptionRecord->ExceptionCode);
      Outcome outcome;
      add_failure(outcome, job, worker->count, Message(Msg::StoppedOnPicture, code), worker->language);
      worker->progress->ended(job, outcome);
      worker->report->deliver(job.index, std::move(outcome), listed_name(job));
    }
    // The picture sent ahead goes back for another worker, whose own decoder reads it.
    if (worker->ahead) worker->jobs->give_back(*worker->ahead);
    ExitThread(1);
  }

  static inline LPTOP_LEVEL_EXCEPTION_FILTER previous_ = nullptr;  // one run at a time per process
};

std::wstring with_backslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder;
}

// The number of pictures the run will have, from a first pass over its arguments and lists (each read a line
// at a time, as the run reads them), when every list can be read twice: nothing when standard input is one
// and is a pipe or a console. Standard input from a file is read from where it stands and put back there.
std::optional<size_t> counted_pictures(const Options& options) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  LARGE_INTEGER start{};
  const bool reads_input = std::find(options.lists.begin(), options.lists.end(), L"-") != options.lists.end();
  if (reads_input) {
    const LARGE_INTEGER none{};
    if (input == nullptr || input == INVALID_HANDLE_VALUE || GetFileType(input) != FILE_TYPE_DISK ||
        !SetFilePointerEx(input, none, &start, FILE_CURRENT)) {
      return std::nullopt;
    }
  }
  size_t count = 0;
  PictureSource pictures(options.pictures, options.lists);
  while (pictures.next()) ++count;
  if (reads_input && !SetFilePointerEx(input, start, nullptr, FILE_BEGIN)) return std::nullopt;
  return count;
}

}  // namespace

void load_built_in_badges(Setup& setup, int scale) {
  setup.certified_badge = pipeline::load_built_in_picture(pipeline::certified_badge_id(scale));
  setup.brand_badge = pipeline::load_built_in_picture(pipeline::brand_badge_id(scale));
}

int run_batch(const Options& options, const Setup& setup, const ReportSink& report) {
  const auto started = std::chrono::steady_clock::now();
  const std::optional<size_t> counted = counted_pictures(options);
  if (counted == 0) return kUsageError;
  const size_t count = counted.value_or(0);  // 0: numbered without a count

  WorkerKit kit;
  std::optional<Message> before_any;  // what stops every picture
  try {
    const std::optional<pipeline::Layout> layout = pipeline::layout_for(options.layout, options.scale);
    if (!layout) throw Error(Msg::ScaleNeedsValue);
    kit.layout = *layout;
    if (kit.layout.has_header()) kit.logo = pipeline::read_header_picture(setup.program_folder, options.scale);
    // A device's name in the out folder (D:\x\NUL, com1.dir) would resolve to the device: refused by the path given.
    if (std::optional<Message> device = decode::device_name_in_path(options.out_folder)) {
      throw Error(Msg::CannotCreateFolder, options.out_folder, *device);
    }
  } catch (const Error& e) {
    before_any = e.structured();
  }
  const std::wstring base =
      options.out_folder.empty() ? setup.program_folder : with_backslash(full_path(options.out_folder));
  JobSource jobs(options, base);
  if (!counted) {
    // Read from a pipe: the first picture is waited for, and a list naming none is no run at all.
    std::optional<Job> first = jobs.take();
    if (!first) return kUsageError;
    jobs.give_back(std::move(*first));
  }
  if (before_any) {
    const std::wstring stopped = line(Message(Msg::ProgramSays, kProgramName, *before_any), setup.language);
    size_t failed = 0;
    FailedList failed_list;
    ProgressSink progress(setup, count);
    while (std::optional<Job> job = jobs.take()) {
      ++failed;
      failed_list.add(listed_name(*job));
      Outcome outcome;
      outcome.reason = before_any->text(setup.language);
      progress.ended(*job, outcome);
    }
    if (report) {
      report(stopped);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      report(line(summary_line(0, failed, seconds, jobs.left_out()), setup.language) +
             failed_list.lines(setup.language));
    }
    if (setup.failures) setup.failures(stopped);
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

  // The workers, and the threads each one's decode and coding may keep busy.
  WorkerPlan plan = plan_workers({processors(), free_memory(), worker_cost(kit.layout), count, options.jobs});
  if (setup.workers > 0) {
    plan.workers = std::min(setup.workers, kMaxWorkers);
    plan.threads = std::max(1u, processors() / static_cast<unsigned>(plan.workers));
  }
  kit.threads = plan.threads;
  // A run that is handed each set it makes (the window's) makes it whole, on the sheets it hands on.
  if (pipeline::made_in_bands(kit.layout, kit.format) && !setup.made)
    kit.band_rows = pipeline::set_band_rows(kit.layout);
  set_thread_allowance(plan.threads);
  struct AllowanceBack {
    ~AllowanceBack() { set_thread_allowance(0); }
  } allowance_back;

  // The first set's text costs it about 20 ms under Wine (GDI's DLLs loaded, the font found, its glyphs made):
  // drawn once on a small scratch surface (pipeline::warm_up_watermark) on a thread beside the first pictures'
  // decoding, so that the sets find it ready. What it draws is thrown away; a failure is left to the sets, which
  // report their own. It starts once a worker has started its decoder process (or after 200 ms at most):
  // loading those DLLs beside the starts of the decoder processes doubles the time they take under Wine.
  const win::KernelHandle first_sent(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::jthread text_ready([layout = kit.layout, sent = first_sent.get()] {
    if (sent != nullptr) WaitForSingleObject(sent, 200);
    try {
      pipeline::warm_up_watermark(layout);
    } catch (...) {
    }
  });

  OrderedReport ordered(report, setup);
  ProgressSink progress(setup, count);
  {
    const WorkerCrashFilter crash_filter;
    // A worker stopped by a structured exception has reported its picture, given back the one it had sent ahead,
    // and ended; while pictures are left and no worker is, a new round of workers takes them.
    while (!jobs.finished()) {
      const size_t workers = static_cast<size_t>(plan.workers);
      std::vector<std::jthread> pool;
      pool.reserve(workers);
      for (size_t w = 0; w < workers; ++w) {
        pool.emplace_back([&jobs, &ordered, &progress, &setup, first_sent_event = first_sent.get(), count, kit] {
          WorkerState state;
          state.report = &ordered;
          state.progress = &progress;
          state.jobs = &jobs;
          state.count = count;
          state.language = kit.language;
          this_worker = &state;
          // After a stop nothing more is sent to the decoder.
          const auto send_unless_stopped = [&](const Job& job) {
            return progress.stopped() ? SentPicture{} : send_picture(job, kit);
          };
          std::optional<Job> at = jobs.take();
          SentPicture sent = at ? send_unless_stopped(*at) : SentPicture{};
          SetEvent(first_sent_event);
          pipeline::SetOnSheets spare;  // the last set's sheets, drawn over by the next
          // A set made in bands holds the decoder's data section until it is coded: the next picture goes to the
          // decoder then, while its files are written.
          // After a stop, the loop below reports this picture and the rest as not made.
          while (at && kit.band_rows > 0 && !progress.stopped()) {
            state.job = &*at;
            state.in_picture = true;
            if (!at->refusal) progress.begun(*at);
            std::optional<Job> next;
            SentPicture next_sent;
            Outcome outcome = make_set_in_bands(*at, count, kit, setup, sent, [&] {
              next = jobs.take();
              next_sent = next ? send_unless_stopped(*next) : SentPicture{};
              state.ahead = next ? &*next : nullptr;
            });
            state.in_picture = false;
            progress.ended(*at, outcome);
            ordered.deliver(at->index, std::move(outcome), listed_name(*at));
            state.ahead = nullptr;
            at = std::move(next);
            sent = next_sent;
          }
          while (at) {
            state.job = &*at;
            state.in_picture = true;
            if (progress.stopped()) {
              // Not begun: a picture already handed to the decoder has its answer taken and dropped, so the
              // decoder is free for the next run.
              if (sent.sent) {
                try {
                  (void)decode::DecoderService::for_this_thread().receive();
                } catch (const Error&) {
                }
              }
              Outcome outcome = not_made(*at, count, kit.language);
              state.in_picture = false;
              progress.ended(*at, outcome);
              ordered.deliver(at->index, std::move(outcome), listed_name(*at));
              at = jobs.take();
              sent = SentPicture{};
              continue;
            }
            if (!at->refusal) progress.begun(*at);
            // The answer is taken first, then the next picture goes to the decoder while this set is made.
            std::optional<decode::NormalisedPicture> answer;
            std::optional<Message> failure = sent.failure;
            std::optional<Message> frame;
            if (sent.sent) {
              try {
                answer = receive_picture(*at, kit, frame);
              } catch (const Error& e) {
                failure = e.structured();
              }
            }
            std::optional<Job> next = jobs.take();
            const SentPicture next_sent = next ? send_unless_stopped(*next) : SentPicture{};
            state.ahead = next ? &*next : nullptr;
            Outcome outcome = make_set(
                *at, count, kit, setup,
                [&] {
                  if (!answer) throw Error(*failure);
                  return std::move(*answer);
                },
                spare, frame, progress);
            state.in_picture = false;
            progress.ended(*at, outcome);
            ordered.deliver(at->index, std::move(outcome), listed_name(*at));
            state.ahead = nullptr;
            at = std::move(next);
            sent = next_sent;
          }
          this_worker = nullptr;
        });
      }
    }  // every worker joined or ended
  }

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (report) {
    report(line(summary_line(ordered.made(), ordered.failed(), seconds, jobs.left_out()), setup.language) +
           ordered.failed_list().lines(setup.language));
  }
  return ordered.failed() == 0 ? kAllMade : kSomeFailed;
}

}  // namespace tessary::batch
