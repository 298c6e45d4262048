#include "decode/icon_reader.h"

#include <algorithm>

#include "decode/bmp_reader.h"
#include "decode/png_reader.h"
#include "base/byte_reader.h"
#include "base/error.h"
#include "decode/picture_headers.h"
#include "decode/picture_kinds.h"

namespace tessary::decode {
namespace {

[[noreturn]] void damaged(const std::wstring& name, const std::wstring& reason) {
  throw Error(L"The picture file \"" + name + L"\" is damaged or not " + picture_kind(PictureFormat::Icon).described +
              L". " + reason);
}

bool starts_png(std::span<const std::uint8_t> b) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() >= 8 && std::equal(signature, signature + 8, b.begin());
}

}  // namespace

void icon_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  const HeaderCheck check = check_icon_header(file);
  const ByteReader b(file);
  switch (check.verdict) {
    case HeaderCheck::Verdict::Refused: damaged(name, check.reason);
    case HeaderCheck::Verdict::TooLarge: check_declared_size(name, check.width, check.height); break;
    case HeaderCheck::Verdict::Fits: break;
    case HeaderCheck::Verdict::Unchecked:
      // What the check could not read, said plainly.
      if (!b.has(0, 6) || b.u16(0) != 0 || (b.u16(2) != 1 && b.u16(2) != 2))
        damaged(name, L"It does not start with an icon's directory.");
      if (b.u16(4) == 0) damaged(name, L"It lists no pictures.");
      damaged(name, L"The file ends inside its directory.");
  }
  // The entry: width, height, colours, reserved, planes, bits, then the picture's size and where it starts.
  const size_t entry = 6 + 16 * check.icon_entry;
  const std::uint64_t size = b.u32(entry + 8), at = b.u32(entry + 12);
  const std::wstring which = L"Its picture " + std::to_wstring(check.icon_entry + 1);
  if (at >= file.size()) damaged(name, which + L" starts outside the file.");
  if (size > file.size() - at) damaged(name, which + L" is cut short.");
  const std::span<const std::uint8_t> picture = file.subspan(static_cast<size_t>(at), static_cast<size_t>(size));
  if (starts_png(picture)) {
    png_decode(picture, name, sink);
  } else {
    icon_dib_decode(picture, name, PictureFormat::Icon, sink);
  }
}

}  // namespace tessary::decode
