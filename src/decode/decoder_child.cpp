#include "decode/decoder_child.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/processors.h"
#include "decode/clipboard_picture.h"
#include "decode/decode_here.h"
#include "decode/decoder_exchange.h"
#include "decode/decoder_faults.h"
#include "decode/decoder_limits.h"
#include "win/kernel.h"

namespace tessary::decode {
namespace {

// The data section the decoder process has open: the one the last request named.
struct OpenData {
  std::wstring name;
  Section section;
  std::uint64_t mapped = 0;
};

// One request, answered in the control section (and its data section, opened anew only when the request names
// another one than the last). Anything malformed in the request is the caller's mistake, answered as such.
void answer_request(Control& control, OpenData& open, HANDLE rows_event) {
  const auto fault = static_cast<DecoderFault>(control.fault);
  auto answer = [&](Control::State state, const Message* message = nullptr) {
    const std::wstring units = message != nullptr ? message->flattened() : std::wstring();
    if (units.size() > Control::kMaxMessage) state = Control::Malformed;  // longer than any the readers make
    const std::size_t length = state == Control::Malformed ? 0 : units.size();
    std::memcpy(control.message, units.data(), length * sizeof(wchar_t));
    control.message_length = static_cast<std::uint32_t>(length);
    spoil_answer(fault, state, control);
    MemoryBarrier();
    control.state = state;
  };
  if (control.path_length >= Control::kMaxPath || control.data_name_length >= Control::kMaxDataName ||
      control.given_bytes > kMaxGivenBytes || (control.from_clipboard && control.has_bytes)) {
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
  const auto want = static_cast<DecodeRequest::Want>(control.want);
  if (!data.data() || open.mapped < data_bytes_for(control.given_bytes, control.target, control.shown, want)) {
    answer(Control::Malformed);
    return;
  }
  act_out(fault);
  try {
    DecodeRequest request;
    request.format = static_cast<PictureFormat>(control.format);
    request.path = path;
    if (control.has_bytes)
      request.bytes = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), control.given_bytes);
    request.want = want;
    request.target = control.target;
    request.region = control.region;
    request.shown = control.shown;
    request.threads = control.threads;
    // This process decodes one request at a time: the request's share of the processors is its own.
    set_thread_allowance(control.threads);
    if (control.from_clipboard) {
      // The clipboard's bytes go straight from the clipboard into their file, which is then read as any file.
      request.format = write_clipboard_picture(path);
      control.pasted_format = static_cast<std::int32_t>(request.format);
    }
    // The pixels go straight into the data section, whose pages stay mapped from the last request.
    auto* pixels = reinterpret_cast<Pixel*>(static_cast<std::uint8_t*>(data.data()) + padded(control.given_bytes));
    // Rows handed on as they are finished: counted in the control section once they are written, and the caller
    // woken each time they pass a multiple of band_rows, and at the last.
    request.band_rows = static_cast<std::int32_t>(std::min<std::uint32_t>(control.band_rows, 1u << 30));
    std::int32_t woken_at = 0;
    const auto rows_done = [&](std::int32_t rows) {
      MemoryBarrier();
      control.rows_done = static_cast<std::uint32_t>(rows);
      MemoryBarrier();
      if (rows / request.band_rows > woken_at / request.band_rows || rows == request.target.height) {
        woken_at = rows;
        control.rows_done = rows_handed_on(fault, static_cast<std::uint32_t>(rows),
                                           static_cast<std::uint32_t>(request.target.height));
        MemoryBarrier();
        SetEvent(rows_event);
        after_band(fault, static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(request.target.height));
      }
    };
    const NormalisedPicture decoded = decode_here(
        request, pixels,
        [&control] {
          control.drawing = 1;
          MemoryBarrier();
        },
        request.band_rows > 0 && want == DecodeRequest::Want::Average ? std::function<void(std::int32_t)>(rows_done)
                                                                    : std::function<void(std::int32_t)>());
    if (!decoded.pixels.empty()) {
      answer(Control::Malformed);  // every answer of the size asked goes into the section
      return;
    }
    control.size = decoded.size;
    control.drawn = decoded.drawn ? 1 : 0;
    const std::size_t faces = std::min<std::size_t>(decoded.faces.size(), kMaxAnsweredFaces);
    std::copy_n(decoded.faces.begin(), faces, control.faces);
    control.face_count = static_cast<std::uint32_t>(faces);
    control.has_attention = decoded.attention ? 1 : 0;
    control.attention = decoded.attention.value_or(Rect{});
    control.pixels_size = answer_pixels_size(request, decoded.drawn);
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
  const win::KernelHandle rows(OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, (base + L"-rows").c_str()));
  if (!control_section.data() || mapped < sizeof(Control) || !ask || !done || !rows) return 2;
  auto* control = static_cast<Control*>(control_section.data());
  OpenData data;
  // The owner ends this process (through its job) when it lets go of it.
  for (;;) {
    if (WaitForSingleObject(ask.get(), INFINITE) != WAIT_OBJECT_0) return 2;
    MemoryBarrier();
    if (control->state == Control::Asked) answer_request(*control, data, rows.get());
    if (data.mapped > kKeptDataBytes) data = {};
    SetEvent(done.get());
  }
}

}  // namespace

std::optional<std::wstring> decoder_child_base(std::wstring_view command_line) {
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  size_t at = 0;
  // The program's path, as the system reads a command line's first argument: up to the next quote when it starts
  // with one, else up to the first blank.
  if (at < command_line.size() && command_line[at] == L'"') {
    const size_t end = command_line.find(L'"', at + 1);
    if (end == std::wstring_view::npos) return std::nullopt;
    at = end + 1;
  } else {
    while (at < command_line.size() && !blank(command_line[at])) ++at;
  }
  // Then exactly two plain words: the switch and the base name (the names the program makes have no quotes).
  std::vector<std::wstring_view> words;
  while (at < command_line.size()) {
    if (blank(command_line[at])) {
      ++at;
      continue;
    }
    const size_t start = at;
    while (at < command_line.size() && !blank(command_line[at])) ++at;
    words.push_back(command_line.substr(start, at - start));
  }
  if (words.size() != 2 || words[0] != kDecoderChildSwitch || words[1].find(L'"') != std::wstring_view::npos)
    return std::nullopt;
  return std::wstring(words[1]);
}

std::optional<int> run_decoder_child_if_asked() {
  // Read without CommandLineToArgvW, whose DLL (and the ones it brings) a decoder process would otherwise load.
  const std::optional<std::wstring> base = decoder_child_base(GetCommandLineW());
  if (!base) return std::nullopt;
  return decoder_process(*base);
}

}  // namespace tessary::decode
