#include "decode/decoder_service.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <utility>

#include "base/files.h"
#include "decode/decoder_exchange.h"
#include "decode/decoder_faults.h"
#include "win/kernel.h"

namespace tessary::decode {
namespace {

constexpr unsigned kPollMs = 20;

// The private memory a process has committed, or 0 when it cannot be read. Wine reports only the peak, so the
// larger of the two counts: a process whose peak went over the limit was stopped then.
std::uint64_t committed_memory(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters)))
    return 0;
  return std::max<std::uint64_t>(counters.PrivateUsage, counters.PeakPagefileUsage);
}

Error memory_stop(const std::wstring& path) {
  return decoder_stopped_error(path, Message(Msg::DecoderNeededTooMuchMemory, kDecoderMemoryLimit / 1'000'000));
}

// Whether a picture's own size, as the decoder process answers it, is one it can have: a picture read to pixels
// is within kMaxPixels; a metafile's bounds are any positive size.
bool possible_size(Size size, bool drawn) {
  if (size.width < 1 || size.height < 1) return false;
  return drawn || static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) <= kMaxPixels;
}

}  // namespace

// ---- The caller's side ----

struct DecoderService::Process {
  win::KernelHandle job, process, ask, done, rows;
  Section control;
  // The data section the requests name, kept between them; empty before the first.
  Section data;
  std::wstring data_name;
  std::uint64_t data_bytes = 0;

  Control& exchange() { return *static_cast<Control*>(control.data()); }

  // A data section of at least `bytes`: the kept one when it is large enough, else a new one (in whole MiB up
  // to kKeptDataBytes, so that slightly larger targets do not each make one). Empty when it cannot be made.
  void make_room(std::uint64_t bytes) {
    if (data.data() && data_bytes >= bytes) return;
    let_go_of_data();
    constexpr std::uint64_t kStep = 1024 * 1024;
    const std::uint64_t size = bytes <= kKeptDataBytes ? (bytes + kStep - 1) / kStep * kStep : bytes;
    const std::wstring name = unique_name(L"decode");
    data = make_section(name, size);
    if (!data.data()) return;
    data_name = name;
    data_bytes = size;
  }
  void let_go_of_data() {
    data = {};
    data_name.clear();
    data_bytes = 0;
  }
};

// A request sent and not yet answered.
struct DecoderService::Pending {
  std::wstring path;
  DecodeRequest::Want want = DecodeRequest::Want::Average;
  Size target, shown;
  std::uint64_t given = 0;
  bool from_clipboard = false;
  unsigned time_limit = 0;
  ULONGLONG sent_at = 0;
  bool in_bands = false;
};

DecoderService::DecoderService() = default;
DecoderService::~DecoderService() = default;

void DecoderService::start() noexcept {
  if (process_) return;
  std::optional<Message> failure;
  try {
    process_ = start_process(failure);
  } catch (...) {
    process_.reset();
  }
}

void DecoderService::reuse_for_next_answer(Image&& surface) { reusable_ = std::move(surface); }

unsigned long DecoderService::process_id() const { return process_ ? GetProcessId(process_->process.get()) : 0; }

std::uint64_t DecoderService::process_peak_memory() const {
  if (!process_) return 0;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(process_->process.get(), &counters, sizeof(counters))) return 0;
  return std::max<std::uint64_t>(counters.PeakWorkingSetSize, counters.PeakPagefileUsage);
}

std::unique_ptr<DecoderService::Process> DecoderService::start_process(std::optional<Message>& failure) {
  auto started = std::make_unique<DecoderService::Process>();
  const std::wstring base = unique_name(L"decoder");
  started->control = make_section(base, sizeof(Control));
  started->ask.reset(CreateEventW(nullptr, FALSE, FALSE, (base + L"-ask").c_str()));
  started->done.reset(CreateEventW(nullptr, FALSE, FALSE, (base + L"-done").c_str()));
  started->rows.reset(CreateEventW(nullptr, FALSE, FALSE, (base + L"-rows").c_str()));
  if (!started->control.data() || !started->ask || !started->done || !started->rows) {
    failure = Message(Msg::DecoderExchangeNotSetUp, system_reason(GetLastError()));
    return nullptr;
  }

  // The job: killed with its handle, memory and process count limited.
  started->job.reset(CreateJobObjectW(nullptr, nullptr));
  if (!started->job) {
    failure = Message(Msg::DecoderJobNotMade, system_reason(GetLastError()));
    return nullptr;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                            JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  limits.BasicLimitInformation.ActiveProcessLimit = 1;
  limits.ProcessMemoryLimit = static_cast<SIZE_T>(kDecoderMemoryLimit);
  if (!SetInformationJobObject(started->job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    failure = Message(Msg::DecoderLimitsNotSet, system_reason(GetLastError()));
    return nullptr;
  }

  const std::wstring program = module_path();
  std::wstring command_line = L"\"" + program + L"\" " + kDecoderChildSwitch + L" " + base;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | DETACHED_PROCESS, nullptr, nullptr, &startup, &process)) {
    failure = Message(Msg::DecoderNotStarted, system_reason(GetLastError()));
    return nullptr;
  }
  started->process.reset(process.hProcess);
  const win::KernelHandle thread(process.hThread);
  if (!AssignProcessToJobObject(started->job.get(), started->process.get())) {
    const DWORD code = GetLastError();
    TerminateProcess(started->process.get(), 1);
    failure = Message(Msg::DecoderLimitsNotGiven, system_reason(code));
    return nullptr;
  }
  ResumeThread(thread.get());
  return started;
}

NormalisedPicture DecoderService::decode(const DecodeRequest& request) {
  send(request);
  return receive();
}

void DecoderService::send(const DecodeRequest& request) {
  assert(!pending_ && "a request sent while another one waits for its answer");
  const std::wstring& path = request.path;
  if (request.want != DecodeRequest::Want::Subject) check_picture_size(request.target.width, request.target.height);
  if (path.size() >= Control::kMaxPath) throw file_open_error(path, ERROR_FILENAME_EXCED_RANGE);
  const std::uint64_t given = request.bytes ? request.bytes->size() : 0;
  if (given > kMaxGivenBytes)
    throw Error(Msg::LargerThanAnyPicture, path);

  const DecoderFault fault = test_fault(path);
  if (!process_) {
    std::optional<Message> failure;
    process_ = start_process(failure);
    if (!process_) throw decoder_stopped_error(path, std::move(*failure));
  }

  // The data section: the request's bytes in, its pixels out.
  process_->make_room(
      std::max<std::uint64_t>(data_bytes_for(given, request.target, request.shown, request.want), 16));
  if (!process_->data.data())
    throw decoder_stopped_error(path, Message(Msg::DecoderExchangeNotSetUp, system_reason(GetLastError())));
  if (given > 0) std::memcpy(process_->data.data(), request.bytes->data(), given);
  const std::wstring& data_name = process_->data_name;

  Control& control = process_->exchange();
  control.fault = static_cast<std::uint32_t>(fault);
  control.format = static_cast<std::int32_t>(request.format);
  control.want = static_cast<std::int32_t>(request.want);
  control.target = request.target;
  control.region = request.region;
  control.shown = request.shown;
  control.threads = request.threads;
  const bool in_bands = request.band_rows > 0 && request.want == DecodeRequest::Want::Average;
  control.band_rows = in_bands ? static_cast<std::uint32_t>(request.band_rows) : 0;
  control.rows_done = 0;  // a rows event left from an answer before finds no rows yet
  control.size = {};
  control.drawn = 0;
  control.drawing = 0;
  control.pixels_size = {};
  control.face_count = 0;
  control.has_attention = 0;
  control.attention = {};
  control.given_bytes = given;
  control.has_bytes = request.bytes ? 1 : 0;
  control.from_clipboard = request.from_clipboard ? 1 : 0;
  control.pasted_format = -1;
  control.path_length = static_cast<std::uint32_t>(path.size());
  std::memcpy(control.path, path.data(), path.size() * sizeof(wchar_t));
  control.message_length = 0;
  control.data_name_length = static_cast<std::uint32_t>(data_name.size());
  std::memcpy(control.data_name, data_name.data(), data_name.size() * sizeof(wchar_t));
  MemoryBarrier();
  control.state = Control::Asked;
  SetEvent(process_->ask.get());

  auto pending = std::make_unique<Pending>();
  pending->path = path;
  pending->want = request.want;
  pending->target = request.target;
  pending->shown = request.shown;
  pending->given = given;
  pending->from_clipboard = request.from_clipboard;
  pending->time_limit = fault == DecoderFault::Hang                    ? kHangTestTimeLimitMs
                        : request.want == DecodeRequest::Want::Render ? kMetafileTimeLimitMs
                                                                     : kDecoderTimeLimitMs;
  pending->sent_at = GetTickCount64();
  pending->in_bands = in_bands;
  banded_offset_ = padded(given);
  banded_size_ = in_bands ? request.target : Size{};
  pending_ = std::move(pending);
}

NormalisedPicture DecoderService::subject_answer(const Control& control, Size size, const std::wstring& path) {
  // Every count and box read once, out of the process's reach; a box is an answer only when it is a rectangle
  // of at least a pixel inside the picture.
  const auto inside = [size](Rect box) {
    return box.left >= 0 && box.top >= 0 && box.left < box.right && box.top < box.bottom && box.right <= size.width &&
           box.bottom <= size.height;
  };
  const auto read_box = [](const Rect& shared) {
    const volatile Rect& box = shared;
    return Rect{box.left, box.top, box.right, box.bottom};
  };
  NormalisedPicture result{size, Image(), false};
  const std::uint32_t count = static_cast<const volatile std::uint32_t&>(control.face_count);
  const std::uint32_t has_attention = static_cast<const volatile std::uint32_t&>(control.has_attention);
  bool answer = count <= static_cast<std::uint32_t>(kMaxAnsweredFaces) && has_attention <= 1;
  for (std::uint32_t i = 0; answer && i < count; ++i) {
    result.faces.push_back(read_box(control.faces[i]));
    answer = inside(result.faces.back());
  }
  if (answer && has_attention == 1) {
    result.attention = read_box(control.attention);
    answer = inside(*result.attention);
  }
  if (!answer) {
    process_.reset();
    throw decoder_stopped_error(path, Message(Msg::DecoderAnsweredNoSuchSubject, size.width, size.height));
  }
  return result;
}

NormalisedPicture DecoderService::receive() { return receive_answer(nullptr); }

NormalisedPicture DecoderService::receive_in_bands(const std::function<void(std::int32_t)>& rows_ready) {
  return receive_answer(&rows_ready);
}

DecoderService::AnswerRows DecoderService::answer_rows(std::int32_t first, std::int32_t count) const {
  assert(process_ && process_->data.data() && first >= 0 && count > 0 && first + count <= banded_size_.height &&
         "rows of no answer received in bands");
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(banded_size_.width) * sizeof(Pixel);
  const std::uint64_t at = banded_offset_ + static_cast<std::uint64_t>(first) * row_bytes;
  const std::uint64_t from = at / system.dwAllocationGranularity * system.dwAllocationGranularity;
  const std::uint64_t bytes = at - from + static_cast<std::uint64_t>(count) * row_bytes;
  void* view = MapViewOfFile(process_->data.handle.get(), FILE_MAP_READ, static_cast<DWORD>(from >> 32),
                             static_cast<DWORD>(from), static_cast<SIZE_T>(bytes));
  if (view == nullptr) throw Error(Msg::DecoderExchangeNotSetUp, system_reason(GetLastError()));
  AnswerRows rows;
  rows.view = std::shared_ptr<void>(view, [](void* mapped) { UnmapViewOfFile(mapped); });
  rows.first = reinterpret_cast<const Pixel*>(static_cast<const std::uint8_t*>(view) + (at - from));
  rows.width = banded_size_.width;
  return rows;
}

NormalisedPicture DecoderService::receive_answer(const std::function<void(std::int32_t)>* rows_ready) {
  assert(pending_ && "an answer taken with no request sent");
  assert((rows_ready == nullptr || pending_->in_bands) && "bands asked of an answer sent whole");
  const std::unique_ptr<Pending> pending = std::move(pending_);
  const std::wstring& path = pending->path;
  const std::uint64_t given = pending->given;
  if (!process_) throw decoder_stopped_error(path, Message(Msg::DecoderGaveNoAnswer));
  Control& control = process_->exchange();
  // A data section too large to keep goes once its answer is taken, whatever the answer (the decoder process
  // lets go of its view as it answers).
  struct DropLargeData {
    std::unique_ptr<Process>& process;
    ~DropLargeData() {
      if (process && process->data_bytes > kKeptDataBytes) process->let_go_of_data();
    }
  } const drop_large_data{process_};

  // Waits for the answer, watching the process's memory as well (the job's own limit is the rule; this watch
  // also holds where job limits are not enforced, as under Wine). A process that fails a request is let go: its
  // job ends it, and the next request starts a new one.
  const unsigned time_limit = pending->time_limit;
  const ULONGLONG started_at = pending->sent_at;
  ULONGLONG drawing_since = 0;
  const HANDLE waits[] = {process_->done.get(), process_->process.get(), process_->rows.get()};
  // The rows handed on so far (in_bands): read once each time, and taken only counting up within the answer.
  const bool in_bands = pending->in_bands;
  std::int32_t rows_handed = 0;
  const auto rows_in = [&]() -> std::int32_t {
    const std::uint32_t rows = static_cast<const volatile std::uint32_t&>(control.rows_done);
    if (rows > static_cast<std::uint32_t>(pending->target.height) || rows < static_cast<std::uint32_t>(rows_handed)) {
      process_.reset();
      throw decoder_stopped_error(path, Message(Msg::DecoderGaveNoAnswer));
    }
    return static_cast<std::int32_t>(rows);
  };
  // The rows handed on to the caller; whatever it throws lets the process go, which is still at work.
  const auto hand_on = [&](std::int32_t rows) {
    if (rows <= rows_handed || rows_ready == nullptr) return;
    rows_handed = rows;
    MemoryBarrier();
    try {
      (*rows_ready)(rows);
    } catch (...) {
      process_.reset();
      throw;
    }
  };
  const DWORD wait_count = in_bands ? 3 : 2;
  // While the decoder process takes the picture on the clipboard, messages other threads send this one are
  // answered: the system may ask the clipboard's owner for its data, and under Wine the process that asks
  // sends the owner a message and waits up to 5 seconds for it; the owner may be a window of this thread.
  const bool answer_sent_messages = pending->from_clipboard;
  for (;;) {
    const DWORD waited = answer_sent_messages
                             ? MsgWaitForMultipleObjects(wait_count, waits, FALSE, kPollMs, QS_SENDMESSAGE)
                             : WaitForMultipleObjects(wait_count, waits, FALSE, kPollMs);
    if (waited == WAIT_OBJECT_0 + wait_count) {
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);  // answers the messages sent
    }
    if (waited == WAIT_OBJECT_0) break;
    if (in_bands && waited == WAIT_OBJECT_0 + 2) hand_on(rows_in());
    if (waited == WAIT_OBJECT_0 + 1) {
      DWORD exit_code = 0;
      GetExitCodeProcess(process_->process.get(), &exit_code);
      process_.reset();
      throw decoder_stopped_error(path, Message(Msg::DecoderEndedAbnormally, hex_code(exit_code)));
    }
    if (committed_memory(process_->process.get()) > kDecoderMemoryLimit) {
      TerminateJobObject(process_->job.get(), 1);
      process_.reset();
      throw memory_stop(path);
    }
    // A picture that turns out to be a metafile has the drawing's time limit from when its drawing starts.
    const ULONGLONG now = GetTickCount64();
    if (drawing_since == 0 && static_cast<const volatile std::uint32_t&>(control.drawing) != 0) drawing_since = now;
    const bool drawing_too_long = drawing_since != 0 && now - drawing_since > kMetafileTimeLimitMs;
    if (now - started_at > time_limit || drawing_too_long) {
      TerminateJobObject(process_->job.get(), 1);
      process_.reset();
      const unsigned limit = drawing_too_long ? kMetafileTimeLimitMs : time_limit;
      throw decoder_stopped_error(path, Message(Msg::DecoderTookTooLong, limit / 1000));
    }
  }

  MemoryBarrier();
  switch (control.state) {
    case Control::Decoded: {
      // Read once each, out of the process's reach, and taken only when they are what was asked.
      const bool drawn = static_cast<const volatile std::uint32_t&>(control.drawn) != 0;
      const Size size{static_cast<const volatile std::int32_t&>(control.size.width),
                      static_cast<const volatile std::int32_t&>(control.size.height)};
      const Size pixels_size{static_cast<const volatile std::int32_t&>(control.pixels_size.width),
                             static_cast<const volatile std::int32_t&>(control.pixels_size.height)};
      DecodeRequest asked;
      asked.want = pending->want;
      asked.target = pending->target;
      asked.shown = pending->shown;
      if (pending->want == DecodeRequest::Want::Subject) {
        if (drawn) {
          process_.reset();
          throw decoder_stopped_error(path, Message(Msg::DecoderGaveNoAnswer));
        }
        if (!possible_size(size, false)) {
          process_.reset();
          throw decoder_stopped_error(path, Message(Msg::DecoderAnsweredNoSuchSize, size.width, size.height));
        }
        return subject_answer(control, size, path);
      }
      const Size expected = answer_pixels_size(asked, drawn);
      const bool may_draw = pending->want != DecodeRequest::Want::Average;
      const bool must_draw = pending->want == DecodeRequest::Want::Render;
      // Drawn where the request did not let it draw, or pixels that cannot be the request's (a box's size no
      // surface has, which the decoder refuses, or more than its data section holds): no answer.
      const std::uint64_t pixel_bytes =
          static_cast<std::uint64_t>(expected.width) * static_cast<std::uint64_t>(expected.height) * sizeof(Pixel);
      if ((drawn && !may_draw) || (must_draw && !drawn) || !possible_size(expected, false) ||
          padded(given) + pixel_bytes > process_->data_bytes) {
        process_.reset();
        throw decoder_stopped_error(path, Message(Msg::DecoderGaveNoAnswer));
      }
      if (pixels_size != expected) {
        process_.reset();
        throw decoder_stopped_error(path, Message(Msg::DecoderAnsweredOtherSize, pixels_size.width,
                                                  pixels_size.height, expected.width, expected.height));
      }
      if (!possible_size(size, drawn)) {
        process_.reset();
        throw decoder_stopped_error(path, Message(Msg::DecoderAnsweredNoSuchSize, size.width, size.height));
      }
      // The picture on the clipboard: the format it says the bytes came in, one of the two a paste takes.
      std::optional<PictureFormat> pasted_format;
      if (pending->from_clipboard) {
        const std::int32_t format = static_cast<const volatile std::int32_t&>(control.pasted_format);
        if (format != static_cast<std::int32_t>(PictureFormat::Dib) &&
            format != static_cast<std::int32_t>(PictureFormat::Png)) {
          process_.reset();
          throw decoder_stopped_error(path, Message(Msg::DecoderGaveNoAnswer));
        }
        pasted_format = static_cast<PictureFormat>(format);
      }
      if (in_bands) {
        // Every row is in: the rest handed on, read in place like the first ones.
        hand_on(expected.height);
        return NormalisedPicture{size, Image(), drawn, {}, std::nullopt, pasted_format};
      }
      Image reused = std::exchange(reusable_, Image());
      NormalisedPicture result{size,
                               !reused.empty() && reused.size() == expected ? std::move(reused)
                                                                            : Image(expected.width, expected.height),
                               drawn, {}, std::nullopt, pasted_format};
      std::memcpy(result.pixels.data(), static_cast<const std::uint8_t*>(process_->data.data()) + padded(given),
                  static_cast<std::size_t>(pixel_bytes));
      return result;
    }
    case Control::Refused: {
      // Copied out of the process's reach before it is read; anything but exactly one message of the table is
      // no answer.
      const std::size_t length = static_cast<const volatile std::uint32_t&>(control.message_length);  // read once
      std::optional<Message> refusal;
      if (length <= Control::kMaxMessage)
        refusal = Message::from_flattened(std::wstring(control.message, length));
      if (!refusal) {
        process_.reset();
        throw decoder_stopped_error(path, Message(Msg::DecoderGaveNoAnswer));
      }
      throw Error(std::move(*refusal));
    }
    case Control::TooLarge:
      if (control.too_large_named) throw PictureTooLarge(path, control.too_large_width, control.too_large_height);
      throw PictureTooLarge(control.too_large_width, control.too_large_height);
    case Control::OutOfMemory:
      // The process is whole, but whatever it holds after running out is not worth keeping.
      process_.reset();
      throw memory_stop(path);
    default:
      process_.reset();
      throw decoder_stopped_error(path, Message(Msg::DecoderGaveNoAnswer));
  }
}

namespace {

// Each thread's service is made on the heap and found through the system's fiber-local storage, whose callback
// deletes it (and so ends its process) at the end of every thread, however the thread was started.
void WINAPI delete_service(void* service) { delete static_cast<DecoderService*>(service); }

}  // namespace

DecoderService& DecoderService::for_this_thread() {
  static const DWORD index = FlsAlloc(&delete_service);
  if (index == FLS_OUT_OF_INDEXES) throw std::bad_alloc();
  auto* service = static_cast<DecoderService*>(FlsGetValue(index));
  if (service == nullptr) {
    auto made = std::make_unique<DecoderService>();
    if (!FlsSetValue(index, made.get())) throw std::bad_alloc();
    service = made.release();
  }
  return *service;
}

Error decoder_stopped_error(const std::wstring& path, Message reason) {
  return Error(Msg::DecoderStopped, path, std::move(reason));
}

}  // namespace tessary::decode
