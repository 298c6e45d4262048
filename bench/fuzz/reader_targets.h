// The bitmap and icon readers as the program runs them on a file's bytes in memory, the pixels into a sink
// that keeps one band only (BandSink of jpeg_target.h).
#pragma once

#include <span>

#include "decode/kinds/bmp.h"
#include "decode/kinds/icon.h"
#include "jpeg_target.h"

namespace tessary::fuzz {

// The same bytes as a .bmp file and as a clipboard DIB (after a file header's 14 bytes when there is one).
inline int decode_bmp(std::span<const std::uint8_t> bytes) {
  BandSink file;
  try {
    decode::bmp_decode(bytes, L"fuzz.bmp", file);
  } catch (const Error&) {
  }
  BandSink dib;
  decode::dib_decode(bytes.size() > 14 && bytes[0] == 'B' && bytes[1] == 'M' ? bytes.subspan(14) : bytes, L"fuzz.dib",
                       dib);
  return 0;
}

inline int decode_icon(std::span<const std::uint8_t> bytes) {
  BandSink sink;
  decode::icon_decode(bytes, L"fuzz.ico", sink);
  return 0;
}

}  // namespace tessary::fuzz
