// The kinds of picture file the program opens, found by the file's extension or its first bytes: lookups over
// the one table of kinds (kinds/kind_list.h; each kind's record in its own file under kinds/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "decode/kinds/kind.h"
#include "decode/picture_format.h"

namespace tessary::decode {

// Every kind, in the order the program lists them.
std::span<const PictureKind* const> picture_kinds();

const PictureKind& picture_kind(PictureFormat format);

// The kind as refusals name it ("a JPEG picture"), a message of its own.
Message picture_kind_name(PictureFormat format);

// jpg, jpeg, jpe, jfif, jif -> Jpeg; bmp -> Bitmap; tif, tiff -> Tiff; ico -> Icon; emf, wmf -> Metafile; png -> Png;
// webp -> Webp; gif -> Gif; heic, heif -> Heic; jxl -> Jxl; any case, with or without the leading dot. Anything
// else: nullopt.
std::optional<PictureFormat> format_for_extension(std::wstring_view extension);

// Throws an Error saying what is wrong when Windows cannot use the file name `name` as it is written, so that
// neither the picture nor the folder named after it can be made or found under it: the name of a device (CON,
// PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension, in any case), or a name ending in a dot or a
// space (Windows drops them: "photo.jpg." would be "photo.jpg").
void check_usable_file_name(std::wstring_view name);

// The Windows device a file or folder name stands for ("CON", "NUL", "COM1", ... in capitals), by the rule above;
// nothing for any other name.
std::optional<std::wstring> device_of_name(std::wstring_view name);

// Why Windows cannot use `path` for a file or folder of its own: one of its parts is a device's name
// ("D:\x\NUL", "nul.txt", "COM1.dir\a.jpg"), which Windows resolves to the device itself. A message naming
// that part and the device, for a reason after the path the user gave; nothing for any other path.
std::optional<Message> device_name_in_path(std::wstring_view path);

// The format for a path's extension (the text after the last dot of its file name). Throws
// Error("Unknown picture file extension (.EXT)") with EXT as written in the path ("(.)" when there is none),
// after check_usable_file_name's errors.
PictureFormat format_for_path(const std::wstring& path);

// The kind a file's first bytes show, whatever its name says: the first kind whose signature they have (JPEG
// FF D8 FF, PNG its 8-byte signature, a Windows bitmap "BM", TIFF "II*\0" or "MM\0*", an icon 00 00 01 00, WebP
// "RIFF", four bytes, "WEBP", GIF "GIF87a" or "GIF89a", HEIC/HEIF an ftyp box first with a HEIF brand, JPEG XL
// its codestream's FF 0A or its container's signature box, a metafile one of its three headers; each kind's file
// says). nullopt when they show none of these (a damaged
// file, too few bytes). Only the decoder process reads a file's bytes; it reads the first kSniffedBytes for this.
std::optional<PictureFormat> format_for_content(std::span<const std::uint8_t> head);

// What a metafile gives when it has to become pixels: it cannot.
Error metafile_conversion_error();

}  // namespace tessary::decode
