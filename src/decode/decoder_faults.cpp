/*
 * Turns one environment variable into a deliberate fault and acts it out at set points of a
 * decode. The fault is picked on the caller's side and travels with the request as a number in the
 * shared control; the other functions are then handed it at their own stage and leave alone any
 * fault that isn't theirs. Nothing is remembered here between calls.
 */
#include "decode/decoder_faults.h"

#include <new>

#include "decode/decoder_limits.h"

namespace tessary::decode {

DecoderFault test_fault(const std::wstring& path) {
  wchar_t value[64] = {};
  // The call returns the length without the terminator when the value fits, and the room needed
  // when it doesn't, so a value of 64 characters or more counts as unset.
  const DWORD length = GetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", value, 64);
  std::wstring fault = length > 0 && length < 64 ? std::wstring(value, length) : std::wstring();
  // The first colon splits fault from name: "crash:a.png" crashes on C:\x\a.png and leaves b.png
  // alone. The match is case-sensitive.
  if (const std::size_t colon = fault.find(L':'); colon != std::wstring::npos) {
    if (!path.ends_with(fault.substr(colon + 1))) return DecoderFault::None;
    fault.resize(colon);
  }
  if (fault == L"crash") return DecoderFault::Crash;
  if (fault == L"hang") return DecoderFault::Hang;
  if (fault == L"memory") return DecoderFault::Memory;
  if (fault == L"cut-refusal") return DecoderFault::CutRefusal;
  if (fault == L"overlong-refusal") return DecoderFault::OverlongRefusal;
  if (fault == L"other-size") return DecoderFault::OtherSize;
  if (fault == L"no-such-size") return DecoderFault::NoSuchSize;
  if (fault == L"too-many-faces") return DecoderFault::TooManyFaces;
  if (fault == L"face-outside") return DecoderFault::FaceOutside;
  if (fault == L"other-format") return DecoderFault::OtherFormat;
  if (fault == L"slow-bands") return DecoderFault::SlowBands;
  if (fault == L"crash-mid-answer") return DecoderFault::CrashMidAnswer;
  if (fault == L"rows-past-end") return DecoderFault::RowsPastEnd;
  return DecoderFault::None;
}

void act_out(DecoderFault fault) {
  if (fault == DecoderFault::Crash) RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  if (fault == DecoderFault::Hang) Sleep(INFINITE);
  if (fault == DecoderFault::Memory) {
    // Memory taken until refused, every page touched, as a decoder run wild would.
    constexpr std::size_t kChunk = 32 << 20;
    // The bound ends the loop even where no limit stops the process; the chunks are never freed.
    for (std::uint64_t taken = 0; taken < 2 * kDecoderMemoryLimit; taken += kChunk) {
      auto* chunk =
          static_cast<volatile std::uint8_t*>(VirtualAlloc(nullptr, kChunk, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
      if (chunk == nullptr) throw std::bad_alloc();
      for (std::size_t i = 0; i < kChunk; i += 4096) chunk[i] = 1;
    }
  }
}

// height + 1 fails the caller's check that the count stays within the target's height.
std::uint32_t rows_handed_on(DecoderFault fault, std::uint32_t rows, std::uint32_t height) {
  return fault == DecoderFault::RowsPastEnd ? height + 1 : rows;
}

void after_band(DecoderFault fault, std::uint32_t rows, std::uint32_t height) {
  // Ended as a crash ends it (decoder_child.cpp's filter), from the averager's thread the band is handed on by,
  // once half the rows are handed on.
  if (fault == DecoderFault::CrashMidAnswer && rows * 2 >= height) {
    TerminateProcess(GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION);
  }
  // The caller reads the band before the next one is written.
  if (fault == DecoderFault::SlowBands || fault == DecoderFault::RowsPastEnd || fault == DecoderFault::CrashMidAnswer) {
    Sleep(40);
  }
}

void spoil_answer(DecoderFault fault, Control::State state, Control& control) {
  if (state == Control::Refused) {
    // The guard keeps a length of 0 from wrapping round to 0xFFFFFFFF, which is the overlong
    // fault.
    if (fault == DecoderFault::CutRefusal && control.message_length > 0) --control.message_length;
    if (fault == DecoderFault::OverlongRefusal) control.message_length = 0xFFFFFFFF;
  }
  if (state == Control::Decoded) {
    if (fault == DecoderFault::OtherSize) --control.pixels_size.width;
    if (fault == DecoderFault::NoSuchSize) control.size = {20'000, 20'000};
    if (fault == DecoderFault::TooManyFaces) control.face_count = kMaxAnsweredFaces + 1;
    if (fault == DecoderFault::FaceOutside) {
      // One pixel past the picture's right edge.
      Rect& box = control.face_count > 0 ? control.faces[0] : control.attention;
      // With no face to spoil, the attention box must be flagged as present, or the caller would
      // not read it.
      if (control.face_count == 0) control.has_attention = 1;
      box = {control.size.width - 10, 0, control.size.width + 1, 10};
    }
    // The caller reads this field only for a clipboard request, so other requests don't show the
    // fault.
    if (fault == DecoderFault::OtherFormat) control.pasted_format = static_cast<std::int32_t>(PictureFormat::Jpeg);
  }
}

}  // namespace tessary::decode
