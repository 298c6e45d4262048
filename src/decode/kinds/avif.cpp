#include "decode/kinds/avif.h"

#include "base/message.h"
#include "decode/kinds/heic.h"

namespace tessary::decode {

HeaderCheck check_avif_header(std::span<const std::uint8_t> file) { return check_heic_header(file); }

void avif_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  heif_decode(file, name, sink, {kAvifKind, Msg::AvifTooLarge, Msg::AvifTooComplex}, check_heic_header(file).tiles);
}

// Alpha laid over white; of a sequence, the picture its meta box names. Limits: kMaxHeicPixels, kMaxHeicTiles.
// Told by its ftyp box's brands, avif or avis, major or compatible (heif_brands_say_avif).
const PictureKind kAvifKind{PictureFormat::Avif, {L"avif", nullptr}, {L"AVIF Images", nullptr}, Msg::KindAvif,
                            heif_brands_say_avif, check_avif_header, avif_decode, nullptr, nullptr};

}  // namespace tessary::decode
