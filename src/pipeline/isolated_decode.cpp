/*
 * Decodes a picture in a second copy of this program, so that a crash, a hang or runaway memory
 * ends that process and becomes an ordinary error here. The parent checks the headers, writes its
 * request to a named shared section, starts the child suspended, puts it into a limited job and
 * only then lets it run. The child finds the section by the name on its command line, decodes, and
 * sets the state after everything else. The parent reads the answer once the child has ended, and
 * trusts pixels or a refusal only with exit code 0.
 */
#include "pipeline/isolated_decode.h"

#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

#include "pipeline/mapped_file.h"
#include "pipeline/picture_headers.h"
#include "win/com.h"
#include "win/kernel.h"

namespace tessary::pipeline {
namespace {

// The shared section: the parent's request, then the child's answer, then the answer's pixels.
struct Exchange {
  // Asked is what the parent writes, so a child that ends without answering leaves it there and is
  // reported as an abnormal end.
  enum State : std::uint32_t { Asked = 0, Decoded = 1, Refused = 2, OutOfMemory = 3 };
  static constexpr std::size_t kMaxPath = 32768, kMaxMessage = 4096;

  std::uint32_t state;  // written last by the child
  std::int32_t format;
  Size target;
  PictureRegion region;
  Size size;  // the picture's own size, upright
  // Both lengths count characters, not bytes; the texts are copied without a terminator, so
  // readers go by these.
  std::uint32_t path_length;
  std::uint32_t message_length;
  wchar_t path[kMaxPath];
  wchar_t message[kMaxMessage];

  // The pixels start right behind the structure, rows without gaps, so the section has to be at
  // least bytes_for(target) long.
  Pixel* pixels() { return reinterpret_cast<Pixel*>(this + 1); }
  // Worked out in 64 bits so that a large target does not overflow: 320x480 adds 320 * 480 * 4 =
  // 614,400 bytes to the structure.
  static std::uint64_t bytes_for(Size target) {
    return sizeof(Exchange) + static_cast<std::uint64_t>(target.width) * static_cast<std::uint64_t>(target.height) * 4;
  }
};

constexpr wchar_t kFaultVariable[] = L"TESSARY_TEST_DECODER_FAULT";
constexpr unsigned kHangTestTimeLimitMs = 3'000;
constexpr unsigned kPollMs = 20;

// An unset variable gives length 0 and a value too long for the buffer gives the size it would
// need, 16 or more; both count as no fault.
std::wstring test_fault() {
  wchar_t value[16] = {};
  const DWORD length = GetEnvironmentVariableW(kFaultVariable, value, 16);
  return length > 0 && length < 16 ? std::wstring(value, length) : std::wstring();
}

// Eight digits, padded with zeros: an access violation reads 0xC0000005.
std::wstring hex(unsigned long value) {
  wchar_t text[16];
  swprintf(text, 16, L"0x%08lX", value);
  return text;
}

// A length equal to the buffer's size means the path was cut short, so the buffer doubles from 260
// to 520 and on until it fits.
std::wstring module_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The private memory a process has committed, or 0 when it cannot be read.
std::uint64_t committed_memory(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters)))
    return 0;
  // The peak is taken into account so that memory taken and given back between two polls still
  // counts.
  return std::max<std::uint64_t>(counters.PrivateUsage, counters.PeakPagefileUsage);
}

// The child's memory for a decode to `target`: kDecoderMemoryLimit, or, for a picture handed back whole (a
// pasted PNG), room for the decoder's own copy of it and the one handed back, plus the same 128 MiB.
std::uint64_t memory_limit_for(Size target) {
  // For 4000x3000 the pixels take 48,000,000 bytes, so the sum is 96,000,000 + 134,217,728 =
  // 230,217,728; the larger of that and kDecoderMemoryLimit holds.
  const std::uint64_t pixel_bytes = static_cast<std::uint64_t>(target.width) * static_cast<std::uint64_t>(target.height) * 4;
  return std::max(kDecoderMemoryLimit, 2 * pixel_bytes + 128ull * 1024 * 1024);
}

// Megabytes are decimal and rounded down here: a limit of 230,217,728 bytes reads 230 MB.
Error memory_stop(const std::wstring& path, std::uint64_t limit) {
  return decoder_stopped_error(path, L"It needed more than " + std::to_wstring(limit / 1'000'000) +
                                         L" MB of memory.");
}

// The child's side: decode as asked, answer in the section. Anything that goes wrong past this point is the
// parent's to report.
int decoder_child(const std::wstring& section_name) {
  // A system dialog would wait for a click nobody gives and hold the child until its time limit.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // A crash ends the process at once with the exception's code, with no debugger or crash dialog.
  SetUnhandledExceptionFilter([](EXCEPTION_POINTERS* exception) -> LONG {
    // The exception's code becomes the exit code, which the parent puts into its message.
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
  });
  const win::KernelHandle section(OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, section_name.c_str()));
  if (!section) return 2;
  // Length 0 maps the whole section; VirtualQuery then tells how much that is, so the size is
  // measured before any field is read.
  const win::MappedView view(MapViewOfFile(section.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  MEMORY_BASIC_INFORMATION region{};
  if (view.get() == nullptr || VirtualQuery(view.get(), &region, sizeof(region)) == 0 ||
      region.RegionSize < sizeof(Exchange)) {
    return 2;
  }
  auto* exchange = static_cast<Exchange*>(view.get());
  // The fixed part is known to be there by now, so its fields can be read; this makes sure that
  // the pixels for the target fit as well.
  if (exchange->path_length >= Exchange::kMaxPath || region.RegionSize < Exchange::bytes_for(exchange->target))
    return 2;
  const std::wstring path(exchange->path, exchange->path_length);
  const auto format = static_cast<PictureFormat>(exchange->format);

  const std::wstring fault = test_fault();
  if (fault == L"crash") RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  if (fault == L"hang") Sleep(INFINITE);

  // A message longer than kMaxMessage is cut. The barrier keeps the state from showing before the
  // data it announces.
  auto answer = [&](Exchange::State state, const std::wstring& message) {
    const std::size_t length = std::min(message.size(), Exchange::kMaxMessage);
    std::memcpy(exchange->message, message.data(), length * sizeof(wchar_t));
    exchange->message_length = static_cast<std::uint32_t>(length);
    MemoryBarrier();
    exchange->state = state;
  };
  const win::ComScope com;
  try {
    if (fault == L"memory") {
      // Memory taken until refused, every page touched, as a decoder run wild would.
      constexpr std::size_t kChunk = 32 << 20;
      // Stops at twice the limit, so the loop ends even where nothing refuses the memory.
      for (std::uint64_t taken = 0; taken < 2 * memory_limit_for(exchange->target); taken += kChunk) {
        auto* chunk = static_cast<volatile std::uint8_t*>(
            VirtualAlloc(nullptr, kChunk, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (chunk == nullptr) throw std::bad_alloc();
        for (std::size_t i = 0; i < kChunk; i += 4096) chunk[i] = 1;
      }
    }
    const MappedFile file(path);
    // The in-memory decoder is called directly: decode_normalised would send these formats to yet
    // another child.
    const NormalisedPicture decoded = decode_normalised_memory(file.bytes(), format, exchange->target, path,
                                                                exchange->region);
    // The copy below must match the room laid out for the target. On a mismatch the state stays
    // Asked and the parent reports code 3.
    if (decoded.pixels.size() != exchange->target) return 3;
    std::memcpy(exchange->pixels(), decoded.pixels.data(),
                static_cast<std::size_t>(decoded.pixels.width()) * static_cast<std::size_t>(decoded.pixels.height()) *
                    sizeof(Pixel));
    exchange->size = decoded.size;
    answer(Exchange::Decoded, L"");
  } catch (const Error& error) {
    answer(Exchange::Refused, error.message());
  } catch (const std::bad_alloc&) {
    answer(Exchange::OutOfMemory, L"");
  }
  // A refusal or a lack of memory is an answer too and also ends with 0; the state tells them
  // apart.
  return 0;
}

}  // namespace

Error decoder_stopped_error(const std::wstring& path, const std::wstring& reason) {
  return Error(L"The picture decoder stopped on this file: \"" + path + L"\". " + reason);
}

// Throws for a picture that is too large or refused. A value comes back only for an icon that
// fits, naming its chosen entry; formats without a check here give nullopt.
std::optional<std::size_t> check_picture_headers(std::span<const std::uint8_t> file, const std::wstring& path,
                                                 PictureFormat format) {
  HeaderCheck check;
  switch (format) {
    case PictureFormat::Bitmap: check = check_bitmap_header(file); break;
    case PictureFormat::Tiff: check = check_tiff_header(file); break;
    case PictureFormat::Icon: check = check_icon_header(file); break;
    case PictureFormat::Png: check = check_png_header(file); break;
    default: return std::nullopt;
  }
  switch (check.verdict) {
    case HeaderCheck::Verdict::TooLarge:
      check_declared_size(path, check.width, check.height);  // throws
      break;
    case HeaderCheck::Verdict::Refused:
      throw Error(L"The picture file \"" + path + L"\" is damaged or not " + picture_kind(format).described + L". " +
                  check.reason);
    case HeaderCheck::Verdict::Fits:
      if (format == PictureFormat::Icon) return check.icon_entry;
      return std::nullopt;
    // What the header check could not settle is left to the decoder.
    case HeaderCheck::Verdict::Unchecked:
      break;
  }
  return std::nullopt;
}

NormalisedPicture decode_normalised_isolated(const std::wstring& path, PictureFormat format, Size target,
                                             PictureRegion region) {
  check_picture_size(target.width, target.height);
  {
    // Bad headers are refused before a process is started. This mapping closes with the block; the
    // child opens the file again by its path.
    const MappedFile file(path);
    check_picture_headers(file.bytes(), path, format);
  }
  // The child turns down a length of kMaxPath or more, so 32,767 characters is the longest path
  // that can be handed over.
  if (path.size() >= Exchange::kMaxPath) throw file_open_error(path, ERROR_FILENAME_EXCED_RANGE);

  // The section that carries the request and the answer, under a name no other decode uses.
  static std::atomic<unsigned> serial{0};
  // The process id separates running programs and the atomic serial separates decodes within one,
  // on several threads too.
  const std::wstring name = L"Local\\tessary-decoder-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++serial) + L"-" + std::to_wstring(GetTickCount64());
  const std::uint64_t section_bytes = Exchange::bytes_for(target);
  // Backed by the paging file, with the 64-bit size passed as two halves.
  const win::KernelHandle section(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                                     static_cast<DWORD>(section_bytes >> 32),
                                                     static_cast<DWORD>(section_bytes), name.c_str()));
  if (!section || GetLastError() == ERROR_ALREADY_EXISTS)
    throw decoder_stopped_error(path, L"Its exchange could not be set up. " + system_message(GetLastError()));
  const win::MappedView view(MapViewOfFile(section.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  if (view.get() == nullptr)
    throw decoder_stopped_error(path, L"Its exchange could not be set up. " + system_message(GetLastError()));
  auto* exchange = static_cast<Exchange*>(view.get());
  // The whole request has to be in place before ResumeThread, as the child reads it without
  // waiting.
  exchange->state = Exchange::Asked;
  exchange->format = static_cast<std::int32_t>(format);
  exchange->target = target;
  exchange->region = region;
  exchange->path_length = static_cast<std::uint32_t>(path.size());
  std::memcpy(exchange->path, path.data(), path.size() * sizeof(wchar_t));

  // The job: killed with its handle, memory and process count limited.
  const win::KernelHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) throw decoder_stopped_error(path, L"Its job could not be made. " + system_message(GetLastError()));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Closing the job's handle kills the child, so once it is assigned, a throw further down leaves
  // no process behind.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                            JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  // The child itself is the one process allowed, so it cannot start others.
  limits.BasicLimitInformation.ActiveProcessLimit = 1;
  const std::uint64_t memory_limit = memory_limit_for(target);
  limits.ProcessMemoryLimit = static_cast<SIZE_T>(memory_limit);
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
    throw decoder_stopped_error(path, L"Its limits could not be set. " + system_message(GetLastError()));

  const std::wstring program = module_path();
  // CreateProcessW may write to the command line, hence a string that is not const. The quotes
  // keep a program path with spaces in one argument.
  std::wstring command_line = L"\"" + program + L"\" " + kDecoderChildSwitch + L" " + name;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  // Suspended, so that none of the decoder runs before the job's limits apply.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | DETACHED_PROCESS, nullptr, nullptr, &startup, &started)) {
    throw decoder_stopped_error(path, L"It could not be started. " + system_message(GetLastError()));
  }
  const win::KernelHandle process(started.hProcess), thread(started.hThread);
  // Outside the job, closing its handle would not end the child, so it is terminated by hand,
  // after the error code has been saved.
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    const DWORD code = GetLastError();
    TerminateProcess(process.get(), 1);
    throw decoder_stopped_error(path, L"It could not be given its limits. " + system_message(code));
  }
  ResumeThread(thread.get());

  // Waits for the child, watching its memory as well (the job's own limit is the rule; this watch also holds
  // where job limits are not enforced, as under Wine).
  const unsigned time_limit = test_fault() == L"hang" ? kHangTestTimeLimitMs : kDecoderTimeLimitMs;
  const ULONGLONG started_at = GetTickCount64();
  for (;;) {
    // The wait returns as soon as the child ends; the 20 ms interval only sets how often memory
    // and time are looked at.
    if (WaitForSingleObject(process.get(), kPollMs) != WAIT_TIMEOUT) break;
    if (committed_memory(process.get()) > memory_limit) {
      TerminateJobObject(job.get(), 1);
      throw memory_stop(path, memory_limit);
    }
    if (GetTickCount64() - started_at > time_limit) {
      TerminateJobObject(job.get(), 1);
      throw decoder_stopped_error(path, L"It took longer than " + std::to_wstring(time_limit / 1000) +
                                            L" seconds.");
    }
  }

  DWORD exit_code = 0;
  GetExitCodeProcess(process.get(), &exit_code);
  MemoryBarrier();
  const auto state = static_cast<Exchange::State>(exchange->state);
  // Both must agree: a child that wrote Decoded and then crashed is not believed.
  if (exit_code == 0 && state == Exchange::Decoded) {
    // Copied out because the view is unmapped on return.
    NormalisedPicture result{exchange->size, Image(target.width, target.height)};
    std::memcpy(result.pixels.data(), exchange->pixels(),
                static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height) * sizeof(Pixel));
    return result;
  }
  if (exit_code == 0 && state == Exchange::Refused) {
    // The length comes from shared memory, so it is capped again before use.
    const std::size_t length = std::min<std::size_t>(exchange->message_length, Exchange::kMaxMessage);
    throw Error(std::wstring(exchange->message, length));
  }
  // Judged by the state alone, so a child that fails on its way out after running out of memory
  // still gets the memory message.
  if (state == Exchange::OutOfMemory) throw memory_stop(path, memory_limit);
  throw decoder_stopped_error(path, L"It ended abnormally (code " + hex(exit_code) + L").");
}

// Only the program, the switch and a section name, exactly three arguments, make a child;
// otherwise nullopt lets the program go on as usual.
std::optional<int> run_decoder_child_if_asked() {
  int count = 0;
  wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  // One block holds the array and its strings, so it has to outlive the copy made into section.
  const win::LocalMemory arguments_memory(arguments);
  if (arguments == nullptr) return std::nullopt;
  std::optional<std::wstring> section;
  if (count == 3 && std::wcscmp(arguments[1], kDecoderChildSwitch) == 0) section = arguments[2];
  if (!section) return std::nullopt;
  // This value has to become the process's exit code, since the parent takes anything but 0 as a
  // failed decode.
  return decoder_child(*section);
}

}  // namespace tessary::pipeline
