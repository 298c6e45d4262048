// Metafiles (.emf, .wmf) become pixels only to be shown: drawn over a surface the size of the box that shows
// them. Done in the decoder process, under its time limit: a metafile is a list of drawing records from outside,
// and a hostile one can loop or crash the system's player.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/decode.h"

namespace tessary::decode {

// The metafile in bytes (an enhanced metafile, or a Windows metafile, plain or with the 22-byte placeable
// header; told apart by their content) drawn stretched over the whole of target on white; size is the
// metafile's own (its bounds). name stands for it in messages.
// Errors: more than 64 MB -> "The metafile "NAME" is too large"; anything the system's player refuses or a
// header whose bounds are reversed -> "The metafile "NAME" is damaged or not a metafile".
NormalisedPicture render_metafile(std::span<const std::uint8_t> bytes, const std::wstring& name, Size target);

}  // namespace tessary::decode
