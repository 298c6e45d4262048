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
// What goes across (decoder_exchange.h): the request (the picture's path, or its bytes; what is wanted back,
// decode_request.h) and the answer (the picture's own size and the pixels of the size asked for, or the decoder's
// error as its message's names and parts) in shared memory. Only the small answer comes back, never the whole
// picture. An answer that is not exactly what was asked (a refusal that is not exactly one message of the table,
// within its room; pixels of another size than the request's; a picture's own size no picture the decoder reads
// has; for a subject, more faces than kMaxAnsweredFaces or a box that is not inside the picture) is no answer:
// decoder_stopped_error, and the process is let go as after a crash.
//
// The decoder process's side is decoder_child.h; the test switch that makes it go wrong, decoder_faults.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"
#include "decode/decode_request.h"
#include "decode/decoder_limits.h"
#include "pixels/image.h"

namespace tessary::decode {

struct Control;  // decoder_exchange.h

class DecoderService {
 public:
  DecoderService();
  ~DecoderService();
  DecoderService(const DecoderService&) = delete;
  DecoderService& operator=(const DecoderService&) = delete;

  // Starts the decoder process now when there is none, without waiting for it. Failures are left to the next
  // request, which reports them.
  void start() noexcept;

  // The answer to request: the picture's own size (upright; a metafile's bounds) and target's pixels (or, for a
  // metafile drawn by AverageOrDraw, shown's).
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

  // receive, with the answer's rows handed on as the decoder process finishes them (a request sent with
  // band_rows, for Average): rows_ready(n) is called on this thread, n counting up, each time the answer's first n
  // rows are in the data section (every band_rows or so of them, as the decoder's bands end), the last time with
  // all of them once the answer has been checked as receive checks it. Within rows_ready, answer_rows maps the
  // rows that are in. The answer comes back without its pixels. Errors: receive's, at whatever row the decoder
  // stopped (rows handed on before are then no answer); a count of rows that goes back or past the answer's
  // height is no answer either (decoder_stopped_error). An error rows_ready throws lets the process go (it is
  // still decoding) and goes on to the caller.
  NormalisedPicture receive_in_bands(const std::function<void(std::int32_t rows)>& rows_ready);

  // Rows [first, first + count) of the answer being received in bands, read in place through a view of their
  // own: the pages read through it leave this process when it goes. It stays valid after the answer (and after
  // a failure), until the next send; the decoder process may still write to it (it is a stranger's), so what is
  // read is read as pixels, never as sizes.
  struct AnswerRows {
    std::shared_ptr<void> view;  // unmapped when the last copy goes
    const Pixel* first = nullptr;  // row `first`'s first pixel; rows follow one another, width pixels each
    std::int32_t width = 0;
    const Pixel* row(std::int32_t r) const { return first + static_cast<std::ptrdiff_t>(r) * width; }
  };
  AnswerRows answer_rows(std::int32_t first, std::int32_t count) const;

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
  // The answer to a Subject request, its faces and attention box checked against the picture's size.
  NormalisedPicture subject_answer(const Control& control, Size size, const std::wstring& path);
  NormalisedPicture receive_answer(const std::function<void(std::int32_t)>* rows_ready);
  std::unique_ptr<Process> process_;
  std::unique_ptr<Pending> pending_;
  // The answer received in bands: where its pixels start in the data section, and its size.
  std::uint64_t banded_offset_ = 0;
  Size banded_size_{};
  Image reusable_;  // reuse_for_next_answer's
};

// "The picture decoder stopped on this file: "PATH". REASON"
Error decoder_stopped_error(const std::wstring& path, Message reason);

}  // namespace tessary::decode
