/*
 * Serves AVIF through the HEIC reader's code: the header check is shared unchanged, and the decode
 * gets AVIF's own format and too-large message.
 */
#include "decode/avif_reader.h"

#include "base/message.h"
#include "decode/heic_reader.h"

namespace tessary::decode {

HeaderCheck check_avif_header(std::span<const std::uint8_t> file) { return check_heic_header(file); }

void avif_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  heif_decode(file, name, sink, {PictureFormat::Avif, Msg::AvifTooLarge}, check_heic_header(file).tiles);
}

}  // namespace tessary::decode
