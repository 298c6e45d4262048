// Every picture that comes from outside the program (a file the user opens, drops or pastes, the open dialog's
// preview, the clipboard's bitmap and PNG data, a metafile) is read in a decoder process, never in the window's or
// the batch tool's own process: a decoder that crashes, loops or eats memory on a hostile file takes down only
// that process. The program's own files (the scratch file, logo.bmp, the built-in pictures) are read in-process.
//
// A decoder process is the program itself, started with kDecoderChildSwitch, and it lives on: each thread that
// decodes (the window's thread, each worker of the batch tool) has one of its own, started at its first request
// (or earlier, with start(), so that the process start is paid while the user picks a file). It runs in a Job
// object: killed when its owner lets go of it (or dies), at most kDecoderMemoryLimit bytes of memory, no processes
// of its own; each request has a time limit. A request that crashes the process, runs out of time or over the
// memory limit ends with decoder_stopped_error; the process is then gone, and the next request starts a new one.
//
// What goes across: the request (the picture's path, or its bytes; what is wanted back) and the answer (the
// picture's own size and the pixels of the size asked for, or the decoder's error as its message's names and
// parts) in shared memory. Only the small answer comes back, never the whole picture. A refusal that is not
// exactly one message of the table, within its room, is no answer: decoder_stopped_error, and the process is let
// go as after a crash.
//
// Test switch: the environment variable TESSARY_TEST_DECODER_FAULT set to "crash" makes the decoder crash on the
// request, "hang" makes it wait for ever (and the time limit is then 3 seconds, so a test is quick), "memory"
// makes it take memory until it is stopped, "cut-refusal" makes it hand a refusal back one unit short and
// "overlong-refusal" with a length past its room; "crash:NAME" and the like only for files whose path ends in
// NAME. It is read in the caller at each request.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "decode/decode.h"
#include "pixels/image.h"
#include "decode/picture_kinds.h"

namespace tessary::decode {

// Enough for the largest picture the program takes in, held whole at 32 bits per pixel by a decoder that cannot
// stream it, plus the program, the decoder's own buffers and a band of rows.
inline constexpr std::uint64_t kDecoderMemoryLimit = kMaxPixels * 4 + 128ull * 1024 * 1024;
// The largest picture decodes in a few seconds under Wine on a slow machine.
inline constexpr unsigned kDecoderTimeLimitMs = 30'000;
// A metafile is drawn at the size of a box on the screen: anything slower is not a picture but a loop.
inline constexpr unsigned kMetafileTimeLimitMs = 5'000;
// Bytes handed over in memory (a pasted picture) at most: the largest picture the program takes, uncompressed.
inline constexpr std::uint64_t kMaxGivenBytes = kMaxPixels * 4 + 64 * 1024;

// The command-line switch that makes an executable a decoder process (followed by the name of its exchange).
inline constexpr wchar_t kDecoderChildSwitch[] = L"--tessary-decoder-child";

struct DecodeRequest {
  enum class Want : std::int32_t {
    Average,  // the picture (or region of it) area-averaged to target, upright
    Render,   // a metafile drawn over the whole of target, as a box on the screen shows it
  };
  PictureFormat format = PictureFormat::Jpeg;
  // The picture's file; for given bytes, the name that stands for them in messages.
  std::wstring path;
  // The picture's bytes, read instead of the file when given (a pasted picture).
  std::optional<std::span<const std::uint8_t>> bytes;
  Want want = Want::Average;
  Size target{320, 480};
  PictureRegion region{};
};

class DecoderService {
 public:
  DecoderService();
  ~DecoderService();
  DecoderService(const DecoderService&) = delete;
  DecoderService& operator=(const DecoderService&) = delete;

  // Starts the decoder process now when there is none, without waiting for it. Failures are left to the next
  // request, which reports them.
  void start() noexcept;

  // The answer to request: the picture's own size (upright; a metafile's bounds) and target's pixels.
  // Errors: those of the header checks and of the decoder, naming the file (or the name given); a declared
  // size over kMaxPixels before anything is decoded; a process that crashes, runs out of time or over its
  // memory -> decoder_stopped_error; a process that cannot be started -> decoder_stopped_error with the system's
  // reason.
  NormalisedPicture decode(const DecodeRequest& request);

  // decode in two halves, so that the caller can work while the picture is decoded: send hands the request over
  // and returns at once (its own errors, such as a process that cannot be started, are thrown here); receive
  // waits for that request's answer (the rest of decode's errors). One request at a time: receive before the
  // next send.
  void send(const DecodeRequest& request);
  NormalisedPicture receive();

  // A surface the caller is done with (the last answer's pixels, once its set is saved), kept to take the next
  // answer of the same size, whose pages are then touched already: a large target's fresh memory costs more
  // than copying it. One at a time; a surface of another size is let go at the next answer.
  void reuse_for_next_answer(Image&& surface);

  // The calling thread's service, made at its first use and ended (its process with it) when the thread ends.
  static DecoderService& for_this_thread();

  // The process the next request goes to, 0 when there is none (tests see it replaced after a failure).
  unsigned long process_id() const;
  // The most memory that process has had, in bytes (0 when there is none): what the benchmarks report.
  std::uint64_t process_peak_memory() const;

 private:
  struct Process;
  struct Pending;
  // A decoder process with its exchange, in its job; nullptr with the reason in `failure` when any part of it
  // cannot be made.
  static std::unique_ptr<Process> start_process(std::optional<Message>& failure);
  std::unique_ptr<Process> process_;
  std::unique_ptr<Pending> pending_;
  Image reusable_;  // reuse_for_next_answer's
};

// "The picture decoder stopped on this file: "PATH". REASON"
Error decoder_stopped_error(const std::wstring& path, Message reason);

// When this process was started as a decoder process (kDecoderChildSwitch), answers requests until its owner
// lets it go and returns the process's exit code; otherwise nullopt, and main goes on as usual. Every
// executable that decodes outside pictures calls it first thing in main.
std::optional<int> run_decoder_child_if_asked();

}  // namespace tessary::decode
