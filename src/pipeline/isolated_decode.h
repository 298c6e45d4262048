// Outside pictures that go through the system's decoder (WIC: Windows bitmaps, TIFF, icons, pasted PNG pictures)
// are decoded in a child process of the program itself, so a decoder that crashes, loops or eats memory on a
// hostile file takes down only the child. The child runs in a Job object: killed when the parent lets go of it
// (or dies), at most kDecoderMemoryLimit bytes of memory (and room for two copies of the picture when it hands one back
// whole), kDecoderTimeLimitMs of time, no processes of its own. It hands back only what the caller asked for (the
// picture averaged to a small target size, or a pasted picture whole) through a shared memory section.
//
// Before a child is started, the file's own headers are checked (picture_headers.h), so an absurd size or a
// looping directory is refused at once; the child is the safety net for what those checks cannot see.
//
// Every executable that may decode such a picture calls run_decoder_child_if_asked() first thing in main.
//
// Test switch: the environment variable TESSARY_TEST_DECODER_FAULT set to "crash" makes the child crash before
// it decodes, "hang" makes it wait for ever (and the parent's time limit is then 3 seconds, so a test is quick),
// "memory" makes it take memory until it is stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pipeline/decode.h"
#include "pipeline/image.h"

namespace tessary::pipeline {

// Enough for the largest picture the program takes in, held whole at 32 bits per pixel by the decoder, plus
// the program, the decoder's own buffers and a band of rows.
inline constexpr std::uint64_t kDecoderMemoryLimit = kMaxPixels * 4 + 128ull * 1024 * 1024;
// The largest picture decodes in a few seconds under Wine on a slow machine.
inline constexpr unsigned kDecoderTimeLimitMs = 30'000;

// The command-line switch that makes an executable a decoder child (followed by the shared section's name).
inline constexpr wchar_t kDecoderChildSwitch[] = L"--tessary-decoder-child";

// Exactly decode_normalised(path, format, target, region) for a Bitmap, Tiff, Icon or Png file, decoded in a
// child process.
// Errors: those of the header checks and of the decoder, as decode_normalised gives them; a child that
// crashes, runs out of time or over its memory limit -> decoder_stopped_error; a child that cannot be
// started -> Error naming the file and the system's reason.
NormalisedPicture decode_normalised_isolated(const std::wstring& path, PictureFormat format, Size target,
                                             PictureRegion region = {});

// The header checks of picture_headers.h for format, as errors naming path: a declared size over kMaxPixels
// in the wording the decoder uses, an unusable structure as "is damaged or not <kind>. <reason>". For an icon
// whose pictures could all be read, the entry to decode; otherwise nullopt (the decoder chooses).
std::optional<std::size_t> check_picture_headers(std::span<const std::uint8_t> file, const std::wstring& path,
                                                 PictureFormat format);

// "The picture decoder stopped on this file: "PATH". REASON"
Error decoder_stopped_error(const std::wstring& path, const std::wstring& reason);

// When this process was started as a decoder child (kDecoderChildSwitch), decodes what the parent asked for,
// hands it back and returns the process's exit code; otherwise nullopt, and main goes on as usual.
std::optional<int> run_decoder_child_if_asked();

}  // namespace tessary::pipeline
