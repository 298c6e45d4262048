// The decoder process's test switch, so that tests see the caller cope with a decoder gone wrong: the
// environment variable TESSARY_TEST_DECODER_FAULT set to "crash" makes the decoder crash on the request, "hang"
// makes it wait for ever (and the time limit is then kHangTestTimeLimitMs, so a test is quick), "memory" makes it
// take memory until it is stopped, "cut-refusal" makes it hand a refusal back one unit short and
// "overlong-refusal" with a length past its room, "other-size" makes it answer pixels of another size than the
// one asked, "no-such-size" a picture's own size no picture has, "too-many-faces" a subject with more faces than an answer
// holds, "face-outside" a face (or the attention box) reaching past the picture, "other-format" a picture on the
// clipboard taken in another format than the two a paste takes, "slow-bands" makes it wait 40 ms after handing on
// each band of rows (so that a test reads the rows handed on before any later ones are written), "crash-mid-answer"
// makes it wait so too and end as a crash does once it has handed on half the rows, "rows-past-end" makes it count
// one row more than the answer has as it hands on its first band; "crash:NAME" and the like only for files whose
// path ends in NAME. It is read in the caller at each request and handed to the decoder process with it.
#pragma once

#include <cstdint>
#include <string>

#include "decode/decoder_exchange.h"

namespace tessary::decode {

enum class DecoderFault : std::uint32_t {
  None = 0,
  Crash = 1,
  Hang = 2,
  Memory = 3,
  CutRefusal = 4,
  OverlongRefusal = 5,
  OtherSize = 6,
  NoSuchSize = 7,
  TooManyFaces = 8,
  FaceOutside = 9,
  OtherFormat = 10,
  SlowBands = 11,
  CrashMidAnswer = 12,
  RowsPastEnd = 13,
};

inline constexpr unsigned kHangTestTimeLimitMs = 3'000;

// The caller's side: the fault the test switch asks for a request on path.
DecoderFault test_fault(const std::wstring& path);

// The decoder process's side, before it decodes: the faults that stop it (a crash, a hang, memory taken).
void act_out(DecoderFault fault);

// The decoder process's side, as it answers in state: the faults that spoil an answer written in control.
void spoil_answer(DecoderFault fault, Control::State state, Control& control);

// The decoder process's side, as it hands on a band of the answer's rows: the count it then gives (rows, or a
// spoilt one), and what it does right after.
std::uint32_t rows_handed_on(DecoderFault fault, std::uint32_t rows, std::uint32_t height);
void after_band(DecoderFault fault, std::uint32_t rows, std::uint32_t height);

}  // namespace tessary::decode
