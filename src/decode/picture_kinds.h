// The kinds of picture file the program opens, chosen by the file's extension: the one table of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tessary::decode {

// Dib is never opened from a file (it has no extension here and no place in the open dialog): it is the
// clipboard's packed bitmaps (CF_DIB, CF_DIBV5); Png is also the clipboard's "PNG" format. Both are decoded in the
// decoder process like every outside picture.
enum class PictureFormat { Jpeg, Bitmap, Tiff, Icon, Metafile, Png, Webp, Gif, Heic, Avif, Dib };

struct PictureKind {
  PictureFormat format;
  const wchar_t* extensions[2];  // lower case, without the dot; the second may be null
  Msg described;                 // how refusals name the kind: "is damaged or not <described>"
  // The open dialog's name for the files of each extension: the two extensions of a metafile are two kinds
  // there, enhanced and Windows metafiles.
  const wchar_t* dialog_names[2];
};

// Every kind, in the order the program lists them.
std::span<const PictureKind> picture_kinds();

const PictureKind& picture_kind(PictureFormat format);

// The kind as refusals name it ("a JPEG picture"), a message of its own.
Message picture_kind_name(PictureFormat format);

// jpg, jpeg -> Jpeg; bmp -> Bitmap; tif, tiff -> Tiff; ico -> Icon; emf, wmf -> Metafile; png -> Png; webp ->
// Webp; gif -> Gif; heic, heif -> Heic; avif -> Avif; any case, with or without the leading dot. Anything else: nullopt.
std::optional<PictureFormat> format_for_extension(std::wstring_view extension);

// Throws an Error saying what is wrong when Windows cannot use the file name `name` as it is written, so that
// neither the picture nor the folder named after it can be made or found under it: the name of a device (CON,
// PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension, in any case), or a name ending in a dot or a
// space (Windows drops them: "photo.jpg." would be "photo.jpg").
void check_usable_file_name(std::wstring_view name);

// The format for a path's extension (the text after the last dot of its file name). Throws
// Error("Unknown picture file extension (.EXT)") with EXT as written in the path ("(.)" when there is none),
// after check_usable_file_name's errors.
PictureFormat format_for_path(const std::wstring& path);

// The kind a file's first bytes show, whatever its name says: JPEG (FF D8 FF), PNG (its 8-byte signature), a
// Windows bitmap ("BM"), TIFF ("II*\0" or "MM\0*"), an icon (00 00 01 00), WebP ("RIFF", four bytes, "WEBP"),
// GIF ("GIF87a" or "GIF89a"), HEIC/HEIF (an ftyp box first, its major brand one of heic, heix, hevc, heim, heis,
// hevm, hevs, mif1, msf1; AVIF, whose major brand or one of whose compatible brands is avif or avis, is told apart
// first: is_avif_signature), a metafile (metafile_kind). nullopt when they show none of these (a damaged file, too
// few bytes). Only the decoder process reads a file's bytes; it reads the first kSniffedBytes for this.
inline constexpr std::size_t kSniffedBytes = 44;
std::optional<PictureFormat> format_for_content(std::span<const std::uint8_t> head);

// Whether head starts with an ftyp box whose major brand, or one of the compatible brands within head, is avif
// (a still AVIF picture) or avis (an AVIF sequence).
bool is_avif_signature(std::span<const std::uint8_t> head);

// The three layouts of a metafile, told apart by their first bytes (little-endian): an enhanced metafile's
// header record (type 1, " EMF" as the number 0x464D4520 at byte 40); a placeable Windows metafile's key
// 0x9AC6CDD7, before its 22-byte header and the Windows metafile; a Windows metafile's own header (type 1 in
// memory or 2 on disk, a header of 9 sixteen-bit words, version 0x0100 or 0x0300). nullopt for anything else,
// or a header cut short.
enum class MetafileKind { Enhanced, Placeable, Windows };
std::optional<MetafileKind> metafile_kind(std::span<const std::uint8_t> head);

// What a decoder checks on the size a file declares, before anything is allocated: throws Error naming the
// picture file (name) unless 1 <= width and 1 <= height, and PictureTooLarge (image.h, naming the file) unless width * height <=
// kMaxPixels, computed in 64 bits.
void check_declared_size(const std::wstring& name, std::uint64_t width, std::uint64_t height);

// What a metafile gives when it has to become pixels: it cannot.
Error metafile_conversion_error();

}  // namespace tessary::decode
