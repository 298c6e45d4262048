// Metafiles (.emf, .wmf) become pixels only to be shown: drawn over a surface the size of the box that shows
// them. Done in the decoder process, under its time limit: a metafile is a list of drawing records from outside,
// and a hostile one can loop or crash the system's player.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "decode/decode_request.h"

namespace tessary::decode {

// The three layouts of a metafile, told apart by their first bytes (little-endian): an enhanced metafile's
// header record (type 1, " EMF" as the number 0x464D4520 at byte 40); a placeable Windows metafile's key
// 0x9AC6CDD7, before its 22-byte header and the Windows metafile; a Windows metafile's own header (type 1 in
// memory or 2 on disk, a header of 9 sixteen-bit words, version 0x0100 or 0x0300). nullopt for anything else,
// or a header cut short.
enum class MetafileKind { Enhanced, Placeable, Windows };
std::optional<MetafileKind> metafile_kind(std::span<const std::uint8_t> head);

// The metafile in bytes (an enhanced metafile, or a Windows metafile, plain or with the 22-byte placeable
// header; told apart by their content) drawn stretched over the whole of target on white; size is the
// metafile's own (its bounds). name stands for it in messages.
// Errors: more than 64 MB -> "The metafile "NAME" is too large"; anything the system's player refuses or a
// header whose bounds are reversed -> "The metafile "NAME" is damaged or not a metafile".
NormalisedPicture render_metafile(std::span<const std::uint8_t> bytes, const std::wstring& name, Size target);

}  // namespace tessary::decode
