// Reading HEIC/HEIF pictures (as phones save them) with the linked libheif over libde265: the primary picture,
// turned and mirrored as its irot and imir properties say, a grid's tiles assembled, alpha laid over white. No
// system code: the file's bytes are in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "decode/kinds/heif_ycbcr.h"
#include "decode/kinds/kind.h"
#include "decode/pixel_sink.h"

struct heif_image;

namespace tessary::decode {

// A picture decoded whole by libheif: libheif holds it in its planes while the sink holds a copy; for a picture
// not read from its RGB planes (a grey one) libheif makes an interleaved copy too, up to four bytes a pixel. A
// picture coded in one piece (and a grid that is not read in tiles) is read up to this size, which keeps all three
// within the decoder process's memory; so is a grid's row of tiles, held decoded at once. A grid read in tiles
// goes up to the general limit (phones' largest photos, 200 megapixels, are grids of 512 x 512 tiles).
inline constexpr std::uint64_t kMaxHeicPixels = 64'000'000;

// Tiles a HEIC grid may have: a phone's 12-megapixel photo is 48 tiles of 512 x 512, a 64-megapixel one 256; each
// tile is a picture of its own to the decoder, so a grid of tens of thousands of tiny ones costs time out of all
// proportion to its pixels.
inline constexpr std::size_t kMaxHeicTiles = 4096;

// Reads the HEIC/HEIF picture in file (name stands for it in messages) and hands its pixels to sink as 0x00RRGGBB
// in bands: a grid without a crop (clap) or an alpha picture of its own a row of tiles at a time, each tile decoded
// alone by libheif, with its irot and imir as the orientation given to the sink; any other picture decoded whole
// by libheif, orientation 1 (libheif has already turned it). The colours are libheif's conversion from its YCbCr
// (as heif-convert gives them; made here, on the request's threads: heif_ycbcr.h), then converted to sRGB band by
// band (colour_profile.h) from the ICC profile in its colr box, or else from the primaries and transfer of its
// nclx colr box; without either, taken as sRGB.
// Refusals, each an Error naming the file: a declared size check_declared_size refuses; a picture decoded whole
// over kMaxHeicPixels, or a grid or overlay canvas (largest_derived_canvas) over it; a grid's tile of another size
// than the first, tiles that do not cover the grid, a row of tiles over kMaxHeicPixels; a file that ends early; damaged data; a coding libheif cannot decode here (AVIF, for one).
void heic_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink);

// What heif_decode names in its refusals: the kind of picture, the refusal of one over kMaxHeicPixels ("… is a HEIC
// picture of W x H pixels; …") and of one over libheif's limits ("… of too many tiles or too complex …").
struct HeifKind {
  const PictureKind& kind;
  MessageName<3> too_large;    // the file, its width and height
  MessageName<1> too_complex;  // the file: over libheif's own limits on the work a file asks for
};

// The reading heic_decode does, for any picture libheif decodes (HEIC, and AVIF through dav1d: kinds/avif.h),
// refusing as kind says. A grid decoded whole by libheif (tiles, from check_heic_header) has its tiles decoded up
// to four at a time, and each decoder libheif opens (dav1d, libde265) gets its share of the process's threads
// (heif_threads); a HEIC grid read in tiles spreads its tiles over the whole share, one a thread.
void heif_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink, const HeifKind& kind,
                 std::size_t tiles);

// The threads given to decoding one picture in the decoder process: its thread allowance (base/processors.h:
// the request's share of the processors), at least 1 and at most kMaxHeifThreads.
inline constexpr unsigned kMaxHeifThreads = 8;
unsigned heif_decoding_threads();

// How a picture of that many tiles (0 for a single coded picture) is decoded on threads threads: how many tiles
// libheif decodes at once, and how many threads each decoder (dav1d for AV1, libde265's worker threads for HEVC)
// then runs. Their product is never more than threads (nor less than 1).
struct HeifThreads {
  unsigned tiles_at_once;
  unsigned decoder_threads;
};
HeifThreads heif_threads(unsigned threads, std::size_t tiles);

// The threads and the frame threads the last AV1 decoder in this process was opened with ({0, 0} before any): what
// shows that libheif's dav1d got the reader's settings (the build's --wrap of dav1d_open), not dav1d's defaults.
struct Av1Settings {
  int threads;
  int frame_threads;
};
Av1Settings heif_last_av1_settings();
// The worker threads the last HEVC decoder (libde265) in this process was started with (0 before any): libheif
// starts one; the build's --wrap of de265_start_worker_threads gives it the reader's.
int heif_last_hevc_threads();

// The planes of a picture libheif's decoder made (libde265's, dav1d's) that the readers make RGB themselves
// (heif_ycbcr.h), as they lie in it: YCbCr of 8 to 16 bits with no alpha, one depth for its three planes (a byte a
// sample, or two from 9 bits), in 4:2:0, 4:2:2 or 4:4:4, and each plane holding every sample the conversion
// reads of it (chroma planes of at least half the luma's width and height, rounded up, where subsampled; rows of at
// least that many samples). None for any other picture, which libheif converts itself.
std::optional<YcbcrPlanes> heif_ycbcr_planes(const heif_image* image);

// Whether head starts with an ftyp box whose major brand, or one of the compatible brands within head, is avif
// (a still AVIF picture) or avis (an AVIF sequence): an AVIF file, which the HEIC kind's signature leaves to AVIF's.
bool heif_brands_say_avif(std::span<const std::uint8_t> head);


// A HEIC/HEIF file's boxes up to its primary picture: the primary item (pitm), its size (its ispe property) and,
// when it is a grid, the grid's own size in its data (in the idat box or in the file, as iloc places it). Refused:
// a grid whose size differs from its declared one, or any grid (the primary or its alpha) of more than
// kMaxHeicTiles tiles. TooLarge: either size over kMaxPixels. Its tiles are reported whatever the verdict. An AVIF
// file is a HEIF file: the same check.
HeaderCheck check_heic_header(std::span<const std::uint8_t> file);

}  // namespace tessary::decode
