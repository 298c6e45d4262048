/*
 * Pairs each picture format with the functions that check and read it, one table row to a format.
 * picture_reader finds the row, and check_picture_headers runs that row's check and turns its
 * verdict into an error or a plain return. The table is constant, so nothing here changes between
 * calls.
 */
#include "decode/picture_readers.h"

#include "decode/avif_reader.h"
#include "decode/bmp_reader.h"
#include "decode/gif_reader.h"
#include "decode/heic_reader.h"
#include "decode/icon_reader.h"
#include "decode/png_reader.h"
#include "decode/tiff_reader.h"
#include "decode/webp_reader.h"
#include "decode/jpeg_reader.h"
#include "decode/refusal.h"

namespace tessary::decode {
namespace {

// Wraps the bytes in memory as a byte source, so the decoder in the row's streaming column serves
// whole files too.
void jpeg_read(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  MemoryBytes bytes(file);
  jpeg_decode(bytes, name, sink);
}

const PictureReader kReaders[] = {
    {PictureFormat::Jpeg, nullptr, jpeg_read, jpeg_decode},
    {PictureFormat::Bitmap, check_bitmap_header, bmp_decode, nullptr},
    {PictureFormat::Tiff, check_tiff_header, tiff_decode, nullptr},
    {PictureFormat::Icon, check_icon_header, icon_decode, nullptr},
    {PictureFormat::Metafile, nullptr, nullptr, nullptr},
    {PictureFormat::Png, check_png_header, png_decode, nullptr},
    {PictureFormat::Webp, check_webp_header, webp_decode, nullptr},
    {PictureFormat::Gif, check_gif_header, gif_decode, nullptr},
    {PictureFormat::Heic, check_heic_header, heic_decode, nullptr},
    {PictureFormat::Avif, check_avif_header, avif_decode, nullptr},
    {PictureFormat::Dib, nullptr, dib_decode, nullptr},
};

}  // namespace

// A format without a row gets the first one, so the choice of first row matters.
const PictureReader& picture_reader(PictureFormat format) {
  for (const PictureReader& reader : kReaders)
    if (reader.format == format) return reader;
  return kReaders[0];
}

void check_picture_headers(std::span<const std::uint8_t> file, const std::wstring& path, PictureFormat format) {
  const PictureReader& reader = picture_reader(format);
  if (reader.check == nullptr) return;
  const HeaderCheck check = reader.check(file);
  switch (check.verdict) {
    case HeaderCheck::Verdict::TooLarge:
      check_declared_size(path, check.width, check.height);  // throws
      return;
    case HeaderCheck::Verdict::Refused:
      // A check that gives Refused must also set reason, which is dereferenced here.
      refuse_damaged(path, format, *check.reason);
    case HeaderCheck::Verdict::Fits:
    case HeaderCheck::Verdict::Unchecked:
      return;
  }
}

}  // namespace tessary::decode
