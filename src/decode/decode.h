// Picture files the program opens, decoded to pixels. No window code: the Open command
// and the console tools use the same functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "decode/decode_request.h"
#include "pixels/image.h"
#include "decode/picture_kinds.h"

namespace tessary::decode {

// Decodes the first picture of the file (for an icon, its largest picture with the most colours) in this
// process, with the decoder for the kind the file's first bytes show (format_for_content), or for format when they
// show none, so a PNG named .jpg is read as a PNG: for the program's own pictures and for tests; an outside picture
// goes through decode_normalised, which reads it the same way in the decoder process. The result is 0x00RRGGBB:
// pictures with an alpha channel (icons, TIFF with alpha) are laid over white; a Windows bitmap's fourth byte
// is ignored. JPEG and TIFF pictures are turned upright as their EXIF orientation tag says.
// Errors: a file that cannot be opened -> file_open_error (the path and the system's reason); a damaged,
// truncated, empty or other-format file -> Error naming the file and the decoder's reason; a declared size of more
// than kMaxPixels pixels -> Error before anything is allocated; a metafile (by its bytes, or by format when they
// show no kind) -> metafile_conversion_error().
Image decode_picture_file(const std::wstring& path, PictureFormat format);

// The same for a picture file held in memory (the program's built-in pictures); name stands for it in messages.
Image decode_picture_memory(std::span<const std::uint8_t> bytes, PictureFormat format,
                            const std::wstring& name = L"(built-in picture)");

// Exactly normalise(decode_picture_file(path, format), target.width, target.height), with the same errors, but
// the full-size picture is never held: the decoder's pixels are laid over white or have their fourth byte
// cleared and are averaged a band of rows at a time, and only the small result is turned upright. Decoded in
// the calling thread's decoder process, with its limits (decode/decoder_service.h): its errors besides.
// With a region other than Whole: exactly normalise_region(decode_picture_file(path, format), rectangle,
// target), and an Error when a given rectangle is not inside the picture.
NormalisedPicture decode_normalised(const std::wstring& path, PictureFormat format, Size target = {320, 480},
                                    PictureRegion region = {});

// decode_normalised with a given rectangle of the upright picture (as the frame gives it).
NormalisedPicture decode_normalised_region(const std::wstring& path, PictureFormat format, Rect region,
                                           Size target = {320, 480});

// decode_normalised for a picture's bytes that are not in a file (a pasted picture), in the decoder process too;
// name stands for them in messages.
NormalisedPicture decode_normalised_bytes(std::span<const std::uint8_t> bytes, PictureFormat format,
                                          const std::wstring& name, Size target = {320, 480},
                                          PictureRegion region = {});

// The picture on the clipboard, taken from it by the decoder process (never by this one): its bytes written to
// path (a new file, which the caller deletes when it is done with the picture, and names in later requests as an
// opened file, with the answer's pasted_format), then averaged to target as decode_normalised does.
// Errors: write_clipboard_picture's (decode/clipboard_picture.h), then decode_normalised's naming path.
NormalisedPicture decode_clipboard_picture(const std::wstring& path, Size target = {320, 480});

// decode_normalised for a picture file that may be a metafile (by its bytes, or by format when they show no kind),
// in one request: a metafile (.emf, or .wmf plain or placeable) is drawn over the whole of shown in the decoder
// process instead, as a box on the screen shows it, its size the metafile's own (its bounds), and the answer
// says it was drawn.
NormalisedPicture decode_or_draw_file(const std::wstring& path, PictureFormat format, Size target, Size shown);

// Where the picture's subject is, found in the calling thread's decoder process (DecodeRequest::Want::Subject):
// its own size upright, its faces, and without faces the attention map's subject, in its upright pixels. The
// errors of decode_normalised.
NormalisedPicture find_subject_file(const std::wstring& path, PictureFormat format);

// decode_normalised_bytes in this process: for the program's own pictures and the decoder process itself.
NormalisedPicture decode_normalised_memory(std::span<const std::uint8_t> bytes, PictureFormat format,
                                           Size target = {320, 480},
                                           const std::wstring& name = L"(built-in picture)",
                                           PictureRegion region = {});

// The picture turned upright for an EXIF orientation (1 as stored, 2 mirrored left-right, 3 turned 180
// degrees, 4 mirrored top-bottom, 5 transposed, 6 turned 90 degrees clockwise, 7 transversed, 8 turned 90
// degrees anticlockwise). Other values leave it as stored. Takes the picture by value: orientations 1 to 4
// work in place on it.
Image apply_orientation(Image picture, int orientation);

}  // namespace tessary::decode
