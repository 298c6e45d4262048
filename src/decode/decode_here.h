// What a decoder process does with a request, in its own process: the readers run here, over the file or the
// bytes given. Nothing else calls it for outside pictures: the window and the batch tool go through the decoder
// service (decoder_service.h).
#pragma once

#include "decode/decoder_service.h"

namespace tessary::decode {

// The answer to request, decoded in this process: a file is read as the kind its first bytes show
// (format_for_content), and as request.format only when they show none; the header checks first, then the reader
// for that kind (JPEG
// streamed from the file through a 64 KiB buffer; the other kinds read from the file mapped into memory, or
// from the given bytes); a metafile drawn over target (metafile_render.h).
// With `into` (room for target's pixels, rows one after another: the exchange's data section), the pixels are
// written there instead, and the answer's pixels are empty.
NormalisedPicture decode_here(const DecodeRequest& request, Pixel* into = nullptr);

}  // namespace tessary::decode
