// The PNG, TIFF, WebP and GIF readers as the decoder runs them on a file: the whole file's bytes, the pixels into a sink
// that keeps one band only (memory stays that of the reader and its library).
#pragma once

#include <span>

#include "decode/kinds/png.h"
#include "decode/kinds/gif.h"
#include "decode/kinds/avif.h"
#include "decode/kinds/heic.h"
#include "decode/kinds/jxl.h"
#include "decode/kinds/tiff.h"
#include "decode/kinds/webp.h"
#include "jpeg_target.h"

namespace tessary::fuzz {

inline int decode_png(std::span<const std::uint8_t> bytes) {
  BandSink sink;
  decode::png_decode(bytes, L"fuzz.png", sink);
  return 0;
}

inline int decode_tiff(std::span<const std::uint8_t> bytes) {
  BandSink sink;
  decode::tiff_decode(bytes, L"fuzz.tif", sink);
  return 0;
}

// As the decoder process reads a WebP file: its header check first, the reader only for a size that fits.
inline int decode_webp(std::span<const std::uint8_t> bytes) {
  if (decode::check_webp_header(bytes).verdict != decode::HeaderCheck::Verdict::Unchecked &&
      decode::check_webp_header(bytes).verdict != decode::HeaderCheck::Verdict::Fits) {
    return 0;
  }
  BandSink sink;
  decode::webp_decode(bytes, L"fuzz.webp", sink);
  return 0;
}

// The same for a GIF file.
inline int decode_gif(std::span<const std::uint8_t> bytes) {
  if (decode::check_gif_header(bytes).verdict == decode::HeaderCheck::Verdict::TooLarge) return 0;
  BandSink sink;
  decode::gif_decode(bytes, L"fuzz.gif", sink);
  return 0;
}

// The same for a HEIC file: a refusal of the header check ends it, as in the decoder process.
inline int decode_heic(std::span<const std::uint8_t> bytes) {
  const decode::HeaderCheck::Verdict verdict = decode::check_heic_header(bytes).verdict;
  if (verdict != decode::HeaderCheck::Verdict::Unchecked && verdict != decode::HeaderCheck::Verdict::Fits) return 0;
  BandSink sink;
  decode::heic_decode(bytes, L"fuzz.heic", sink);
  return 0;
}

// The same for an AVIF file.
inline int decode_avif(std::span<const std::uint8_t> bytes) {
  const decode::HeaderCheck::Verdict verdict = decode::check_avif_header(bytes).verdict;
  if (verdict != decode::HeaderCheck::Verdict::Unchecked && verdict != decode::HeaderCheck::Verdict::Fits) return 0;
  BandSink sink;
  decode::avif_decode(bytes, L"fuzz.avif", sink);
  return 0;
}

// The same for a JPEG XL file (its reader makes its own checks).
inline int decode_jxl(std::span<const std::uint8_t> bytes) {
  BandSink sink;
  decode::jxl_decode(bytes, L"fuzz.jxl", sink);
  return 0;
}

}  // namespace tessary::fuzz
