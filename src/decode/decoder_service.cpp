#include "decode/decoder_service.h"

#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cassert>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

#include "base/files.h"
#include "decode/decode_here.h"
#include "win/kernel.h"

namespace tessary::decode {
namespace {

// The exchange between a caller and its decoder process: one small section for the request and the answer,
// named after the process's base name, and two events, "<base>-ask" (a request is waiting) and "<base>-done"
// (its answer is in). The bytes of a request (a pasted picture's) and the pixels of its answer go through a
// data section, [given bytes, padded to 16][target's pixels], named in the request. Both sides keep it from one
// request to the next, so a run of pictures of one size maps and faults in its pages once: the caller makes a
// larger one (under a new name) when a request needs more, and one of more than kKeptDataBytes is dropped by
// both sides after its request, so a large pasted picture's bytes are not held for the life of the process.
// A refusal comes back as its message flattened (Message::flattened), so that the caller words it in the user's
// language; a decoder process may have been taken over by the file it reads, so the caller reads those units as a
// stranger's.
struct Control {
  enum State : std::uint32_t { Asked = 1, Decoded = 2, Refused = 3, TooLarge = 4, OutOfMemory = 5, Malformed = 6 };
  enum Fault : std::uint32_t { None = 0, Crash = 1, Hang = 2, Memory = 3, CutRefusal = 4, OverlongRefusal = 5 };
  // A message names the file once, with room besides for the program's words and a library's.
  static constexpr std::size_t kMaxPath = 32768, kMaxMessage = kMaxPath + 4096, kMaxDataName = 128;

  std::uint32_t state;  // written last by the side that hands over
  std::uint32_t fault;
  std::int32_t format;
  std::int32_t want;
  Size target;
  PictureRegion region;
  Size size;  // the answer: the picture's own size, upright
  std::uint64_t too_large_width, too_large_height;  // TooLarge: the size declared
  std::uint32_t too_large_named;                    // TooLarge: the message names the file
  std::uint64_t given_bytes;
  std::uint32_t has_bytes;
  std::uint32_t path_length;
  std::uint32_t message_length;  // units of the flattened message
  std::uint32_t data_name_length;
  wchar_t data_name[kMaxDataName];
  wchar_t path[kMaxPath];
  wchar_t message[kMaxMessage];
};

constexpr std::uint64_t padded(std::uint64_t bytes) { return (bytes + 15) / 16 * 16; }

std::uint64_t data_bytes_for(std::uint64_t given, Size target) {
  return padded(given) + static_cast<std::uint64_t>(target.width) * static_cast<std::uint64_t>(target.height) * 4;
}

// The largest data section kept between requests: the largest layout's target (the nine-grid at x3, 3240 x 3240,
// 42 MB), or a small pasted picture. A larger one (a large pasted picture's bytes) goes after its request.
constexpr std::uint64_t kKeptDataBytes = 48ull * 1024 * 1024;

constexpr wchar_t kFaultVariable[] = L"TESSARY_TEST_DECODER_FAULT";
constexpr unsigned kHangTestTimeLimitMs = 3'000;
constexpr unsigned kPollMs = 20;

// The test switch for a request on `path`: "crash", "hang" or "memory" for every request, or with ":NAME" after
// it only for the files whose path ends in NAME.
Control::Fault test_fault(const std::wstring& path) {
  wchar_t value[64] = {};
  const DWORD length = GetEnvironmentVariableW(kFaultVariable, value, 64);
  std::wstring fault = length > 0 && length < 64 ? std::wstring(value, length) : std::wstring();
  if (const std::size_t colon = fault.find(L':'); colon != std::wstring::npos) {
    if (!path.ends_with(fault.substr(colon + 1))) return Control::None;
    fault.resize(colon);
  }
  if (fault == L"crash") return Control::Crash;
  if (fault == L"hang") return Control::Hang;
  if (fault == L"memory") return Control::Memory;
  if (fault == L"cut-refusal") return Control::CutRefusal;
  if (fault == L"overlong-refusal") return Control::OverlongRefusal;
  return Control::None;
}

// The private memory a process has committed, or 0 when it cannot be read. Wine reports only the peak, so the
// larger of the two counts: a process whose peak went over the limit was stopped then.
std::uint64_t committed_memory(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters)))
    return 0;
  return std::max<std::uint64_t>(counters.PrivateUsage, counters.PeakPagefileUsage);
}

// A section of `bytes` bytes under `name` (empty: unnamed), mapped whole.
struct Section {
  win::KernelHandle handle;
  win::MappedView view;
  void* data() const { return view.get(); }
};

Section make_section(const std::wstring& name, std::uint64_t bytes) {
  Section section;
  section.handle.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                          static_cast<DWORD>(bytes >> 32), static_cast<DWORD>(bytes),
                                          name.empty() ? nullptr : name.c_str()));
  if (!section.handle || GetLastError() == ERROR_ALREADY_EXISTS) return {};
  section.view.reset(MapViewOfFile(section.handle.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  if (!section.view) return {};
  return section;
}

// An existing section opened and mapped whole, with its mapped size; empty when it cannot be.
Section open_section(const std::wstring& name, std::uint64_t& mapped) {
  Section section;
  section.handle.reset(OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str()));
  if (!section.handle) return {};
  section.view.reset(MapViewOfFile(section.handle.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  MEMORY_BASIC_INFORMATION region{};
  if (!section.view || VirtualQuery(section.view.get(), &region, sizeof(region)) == 0) return {};
  mapped = region.RegionSize;
  return section;
}

std::wstring unique_name(const wchar_t* what) {
  static std::atomic<unsigned> serial{0};
  return std::wstring(L"Local\\tessary-") + what + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++serial) + L"-" + std::to_wstring(GetTickCount64());
}

Error memory_stop(const std::wstring& path) {
  return decoder_stopped_error(path, Message(Msg::DecoderNeededTooMuchMemory, kDecoderMemoryLimit / 1'000'000));
}

// ---- The decoder process's side ----

// What a request asks for the decoder to do wrong, so that tests see the caller cope.
void act_out(Control::Fault fault) {
  if (fault == Control::Crash) RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  if (fault == Control::Hang) Sleep(INFINITE);
  if (fault == Control::Memory) {
    // Memory taken until refused, every page touched, as a decoder run wild would.
    constexpr std::size_t kChunk = 32 << 20;
    for (std::uint64_t taken = 0; taken < 2 * kDecoderMemoryLimit; taken += kChunk) {
      auto* chunk =
          static_cast<volatile std::uint8_t*>(VirtualAlloc(nullptr, kChunk, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
      if (chunk == nullptr) throw std::bad_alloc();
      for (std::size_t i = 0; i < kChunk; i += 4096) chunk[i] = 1;
    }
  }
}

// The data section the decoder process has open: the one the last request named.
struct OpenData {
  std::wstring name;
  Section section;
  std::uint64_t mapped = 0;
};

// One request, answered in the control section (and its data section, opened anew only when the request names
// another one than the last). Anything malformed in the request is the caller's mistake, answered as such.
void answer_request(Control& control, OpenData& open) {
  auto answer = [&](Control::State state, const Message* message = nullptr) {
    std::wstring units = message != nullptr ? message->flattened() : std::wstring();
    if (units.size() > Control::kMaxMessage) state = Control::Malformed;  // longer than any the readers make
    // The tests' broken refusals, as a decoder gone wrong might write them.
    const bool refused = state == Control::Refused;
    if (refused && control.fault == Control::CutRefusal) units.pop_back();
    const std::size_t length = state == Control::Malformed ? 0 : units.size();
    std::memcpy(control.message, units.data(), length * sizeof(wchar_t));
    control.message_length = static_cast<std::uint32_t>(length);
    if (refused && control.fault == Control::OverlongRefusal) control.message_length = 0xFFFFFFFF;
    MemoryBarrier();
    control.state = state;
  };
  if (control.path_length >= Control::kMaxPath || control.data_name_length >= Control::kMaxDataName ||
      control.given_bytes > kMaxGivenBytes) {
    answer(Control::Malformed);
    return;
  }
  const std::wstring path(control.path, control.path_length);
  const std::wstring data_name(control.data_name, control.data_name_length);
  if (!open.section.data() || open.name != data_name) {
    open = {};  // the last one let go first: it is no longer the caller's
    open.section = open_section(data_name, open.mapped);
    open.name = data_name;
  }
  const Section& data = open.section;
  if (!data.data() || open.mapped < data_bytes_for(control.given_bytes, control.target)) {
    answer(Control::Malformed);
    return;
  }
  act_out(static_cast<Control::Fault>(control.fault));
  try {
    DecodeRequest request;
    request.format = static_cast<PictureFormat>(control.format);
    request.path = path;
    if (control.has_bytes)
      request.bytes = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), control.given_bytes);
    request.want = static_cast<DecodeRequest::Want>(control.want);
    request.target = control.target;
    request.region = control.region;
    // The pixels are averaged straight into the data section, whose pages stay mapped from the last request.
    auto* pixels = reinterpret_cast<Pixel*>(static_cast<std::uint8_t*>(data.data()) + padded(control.given_bytes));
    const NormalisedPicture decoded = decode_here(request, pixels);
    if (!decoded.pixels.empty()) {
      answer(Control::Malformed);  // every answer of the size asked goes into the section
      return;
    }
    control.size = decoded.size;
    answer(Control::Decoded);
  } catch (const PictureTooLarge& too_large) {
    control.too_large_width = too_large.width;
    control.too_large_height = too_large.height;
    control.too_large_named = too_large.name.empty() ? 0 : 1;
    answer(Control::TooLarge);
  } catch (const Error& error) {
    answer(Control::Refused, &error.structured());
  } catch (const std::bad_alloc&) {
    answer(Control::OutOfMemory);
  }
}

int decoder_process(const std::wstring& base) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // A crash ends the process at once with the exception's code, with no debugger or crash dialog.
  SetUnhandledExceptionFilter([](EXCEPTION_POINTERS* exception) -> LONG {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
  });
  std::uint64_t mapped = 0;
  const Section control_section = open_section(base, mapped);
  const win::KernelHandle ask(OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, (base + L"-ask").c_str()));
  const win::KernelHandle done(OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, (base + L"-done").c_str()));
  if (!control_section.data() || mapped < sizeof(Control) || !ask || !done) return 2;
  auto* control = static_cast<Control*>(control_section.data());
  OpenData data;
  // The owner ends this process (through its job) when it lets go of it.
  for (;;) {
    if (WaitForSingleObject(ask.get(), INFINITE) != WAIT_OBJECT_0) return 2;
    MemoryBarrier();
    if (control->state == Control::Asked) answer_request(*control, data);
    if (data.mapped > kKeptDataBytes) data = {};
    SetEvent(done.get());
  }
}

}  // namespace

// ---- The caller's side ----

struct DecoderService::Process {
  win::KernelHandle job, process, ask, done;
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
  Size target;
  std::uint64_t given = 0;
  unsigned time_limit = 0;
  ULONGLONG sent_at = 0;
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
  if (!started->control.data() || !started->ask || !started->done) {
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
  check_picture_size(request.target.width, request.target.height);
  if (path.size() >= Control::kMaxPath) throw file_open_error(path, ERROR_FILENAME_EXCED_RANGE);
  const std::uint64_t given = request.bytes ? request.bytes->size() : 0;
  if (given > kMaxGivenBytes)
    throw Error(Msg::LargerThanAnyPicture, path);

  const Control::Fault fault = test_fault(path);
  if (!process_) {
    std::optional<Message> failure;
    process_ = start_process(failure);
    if (!process_) throw decoder_stopped_error(path, std::move(*failure));
  }

  // The data section: the request's bytes in, its pixels out.
  process_->make_room(std::max<std::uint64_t>(data_bytes_for(given, request.target), 16));
  if (!process_->data.data())
    throw decoder_stopped_error(path, Message(Msg::DecoderExchangeNotSetUp, system_reason(GetLastError())));
  if (given > 0) std::memcpy(process_->data.data(), request.bytes->data(), given);
  const std::wstring& data_name = process_->data_name;

  Control& control = process_->exchange();
  control.fault = fault;
  control.format = static_cast<std::int32_t>(request.format);
  control.want = static_cast<std::int32_t>(request.want);
  control.target = request.target;
  control.region = request.region;
  control.size = {};
  control.given_bytes = given;
  control.has_bytes = request.bytes ? 1 : 0;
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
  pending->target = request.target;
  pending->given = given;
  pending->time_limit = fault == Control::Hang                       ? kHangTestTimeLimitMs
                        : request.want == DecodeRequest::Want::Render ? kMetafileTimeLimitMs
                                                                     : kDecoderTimeLimitMs;
  pending->sent_at = GetTickCount64();
  pending_ = std::move(pending);
}

NormalisedPicture DecoderService::receive() {
  assert(pending_ && "an answer taken with no request sent");
  const std::unique_ptr<Pending> pending = std::move(pending_);
  const std::wstring& path = pending->path;
  const Size target = pending->target;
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
  const HANDLE waits[] = {process_->done.get(), process_->process.get()};
  for (;;) {
    const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, kPollMs);
    if (waited == WAIT_OBJECT_0) break;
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
    if (GetTickCount64() - started_at > time_limit) {
      TerminateJobObject(process_->job.get(), 1);
      process_.reset();
      throw decoder_stopped_error(path, Message(Msg::DecoderTookTooLong, time_limit / 1000));
    }
  }

  MemoryBarrier();
  switch (control.state) {
    case Control::Decoded: {
      Image reused = std::exchange(reusable_, Image());
      NormalisedPicture result{control.size, !reused.empty() && reused.size() == target
                                                 ? std::move(reused)
                                                 : Image(target.width, target.height)};
      std::memcpy(result.pixels.data(), static_cast<const std::uint8_t*>(process_->data.data()) + padded(given),
                  static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height) * sizeof(Pixel));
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

std::optional<int> run_decoder_child_if_asked() {
  int count = 0;
  wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  const win::LocalMemory arguments_memory(arguments);
  if (arguments == nullptr) return std::nullopt;
  if (count != 3 || std::wcscmp(arguments[1], kDecoderChildSwitch) != 0) return std::nullopt;
  return decoder_process(arguments[2]);
}

}  // namespace tessary::decode
