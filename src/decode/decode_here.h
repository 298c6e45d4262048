// What a decoder process does with a request, in its own process: the readers run here, over the file or the
// bytes given. Nothing else calls it for outside pictures: the window and the batch tool go through the decoder
// service (decoder_service.h), whose decoder process (decoder_child.h) calls it.
#pragma once

#include <functional>

#include "decode/decode_request.h"

namespace tessary::decode {

// The answer to request, decoded in this process: a file is read as the kind its first bytes show
// (format_for_content), and as request.format only when they show none; given bytes as request.format. Then the
// kind's header check, then its reader (streamed from the file where the kind allows it, else read from the file
// mapped into memory, or from the given bytes); a kind that is drawn (a metafile) drawn over target for Render,
// over shown for AverageOrDraw (drawing_starts called first), and refused for Average
// (metafile_conversion_error).
// With `into` (room for the answer's pixels, rows one after another: the exchange's data section), the pixels are
// written there instead, and the answer's pixels are empty; with rows_done too, an averaged picture's first rows
// are handed on as they are finished there (AveragedPicture's rows_done).
NormalisedPicture decode_here(const DecodeRequest& request, Pixel* into = nullptr,
                              const std::function<void()>& drawing_starts = {},
                              const std::function<void(std::int32_t rows)>& rows_done = {});

}  // namespace tessary::decode
