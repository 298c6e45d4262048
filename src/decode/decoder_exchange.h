// The exchange between a caller (decoder_service.h) and its decoder process (decoder_child.h): one small section
// for the request and the answer, named after the process's base name, and two events, "<base>-ask" (a request
// is waiting) and "<base>-done" (its answer is in). The bytes of a request (a pasted picture's) and the pixels of
// its answer go through a data section, [given bytes, padded to 16][the answer's pixels], named in the request.
// A request may ask for its answer's rows as they are finished (band_rows): the decoder process then counts the
// rows written so far in rows_done and sets a third event, "<base>-rows", each time band_rows more are in.
// Both sides keep it from one request to the next, so a run of pictures of one size maps and faults in its pages
// once: the caller makes a larger one (under a new name) when a request needs more, and one of more than
// kKeptDataBytes is dropped by both sides after its request, so a large pasted picture's bytes are not held for
// the life of the process.
//
// A refusal comes back as its message flattened (Message::flattened), so that the caller words it in the user's
// language. A decoder process may have been taken over by the file it reads, so the caller reads whatever it
// answers as a stranger's: the units of a refusal, and every size (the picture's own, and that of the pixels).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pixels/image.h"
#include "decode/decode_request.h"
#include "win/kernel.h"

namespace tessary::decode {

struct Control {
  enum State : std::uint32_t { Asked = 1, Decoded = 2, Refused = 3, TooLarge = 4, OutOfMemory = 5, Malformed = 6 };
  // A message names the file once, with room besides for the program's words and a library's.
  static constexpr std::size_t kMaxPath = 32768, kMaxMessage = kMaxPath + 4096, kMaxDataName = 128;

  std::uint32_t state;  // written last by the side that hands over
  std::uint32_t fault;  // DecoderFault (decoder_faults.h)
  std::int32_t format;
  std::int32_t want;
  Size target;
  PictureRegion region;
  Size shown;
  std::uint32_t threads;  // DecodeRequest::threads
  std::uint32_t drawing;  // set by the decoder process when it starts drawing a metafile
  std::uint32_t band_rows;  // DecodeRequest::band_rows
  std::uint32_t rows_done;  // the answer's first rows written so far, counting up (with band_rows)
  // The answer: the picture's own size, upright; whether it was drawn, and the size of the pixels written.
  Size size;
  std::uint32_t drawn;
  Size pixels_size;
  std::uint64_t too_large_width, too_large_height;  // TooLarge: the size declared
  std::uint32_t too_large_named;                    // TooLarge: the message names the file
  std::uint64_t given_bytes;
  std::uint32_t has_bytes;
  std::uint32_t from_clipboard;  // the picture on the clipboard, written to path
  std::int32_t pasted_format;    // its answer: the PictureFormat its bytes came in
  std::uint32_t path_length;
  std::uint32_t message_length;  // units of the flattened message
  std::uint32_t data_name_length;
  // Subject's answer: how many of faces are found, and the attention box when has_attention is 1.
  std::uint32_t face_count;
  Rect faces[kMaxAnsweredFaces];
  std::uint32_t has_attention;
  Rect attention;
  wchar_t data_name[kMaxDataName];
  wchar_t path[kMaxPath];
  wchar_t message[kMaxMessage];
};

constexpr std::uint64_t padded(std::uint64_t bytes) { return (bytes + 15) / 16 * 16; }

// The data section's bytes for a request: its given bytes, then room for the largest answer it may have (target's
// pixels, or shown's for a metafile drawn by AverageOrDraw).
std::uint64_t data_bytes_for(std::uint64_t given, Size target, Size shown, DecodeRequest::Want want);

// The largest data section kept between requests: the largest layout's target (the nine-grid at x3, 3240 x 3240,
// 42 MB), or a small pasted picture. A larger one (a large pasted picture's bytes) goes after its request.
inline constexpr std::uint64_t kKeptDataBytes = 48ull * 1024 * 1024;

// A section of `bytes` bytes under `name` (empty: unnamed), mapped whole.
struct Section {
  win::KernelHandle handle;
  win::MappedView view;
  void* data() const { return view.get(); }
};

// A new section; empty when it cannot be made (or the name is taken).
Section make_section(const std::wstring& name, std::uint64_t bytes);

// An existing section opened and mapped whole, with its mapped size; empty when it cannot be.
Section open_section(const std::wstring& name, std::uint64_t& mapped);

// A name no other section or event has: the process, a serial and the time.
std::wstring unique_name(const wchar_t* what);

}  // namespace tessary::decode
