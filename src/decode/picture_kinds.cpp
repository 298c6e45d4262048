#include "decode/picture_kinds.h"

#include <algorithm>
#include <initializer_list>

#include "base/byte_reader.h"
#include "base/files.h"
#include "pixels/image.h"

namespace tessary::decode {
namespace {

constexpr PictureKind kKinds[] = {
    {PictureFormat::Jpeg, {L"jpg", L"jpeg"}, Msg::KindJpeg, {L"JPEG Image File", L"JPEG Image File"}},
    {PictureFormat::Bitmap, {L"bmp", nullptr}, Msg::KindWindowsBitmap, {L"Bitmaps", nullptr}},
    {PictureFormat::Tiff, {L"tif", L"tiff"}, Msg::KindTiff, {L"TIFF Images", L"TIFF Images"}},
    {PictureFormat::Icon, {L"ico", nullptr}, Msg::KindIcon, {L"Icons", nullptr}},
    {PictureFormat::Metafile, {L"emf", L"wmf"}, Msg::KindMetafile, {L"Enhanced Metafiles", L"Metafiles"}},
    {PictureFormat::Png, {L"png", nullptr}, Msg::KindPng, {L"PNG Images", nullptr}},
    {PictureFormat::Webp, {L"webp", nullptr}, Msg::KindWebp, {L"WebP Images", nullptr}},
    {PictureFormat::Gif, {L"gif", nullptr}, Msg::KindGif, {L"GIF Images", nullptr}},
    {PictureFormat::Heic, {L"heic", L"heif"}, Msg::KindHeic, {L"HEIC Images", L"HEIF Images"}},
    {PictureFormat::Avif, {L"avif", nullptr}, Msg::KindAvif, {L"AVIF Images", nullptr}},
    {PictureFormat::Dib, {nullptr, nullptr}, Msg::KindBitmap, {nullptr, nullptr}},
};

// A kind's name stands in a refusal as a message without parts.
constexpr bool kind_names_have_no_parts() {
  for (const PictureKind& kind : kKinds)
    if (part_count(kind.described) != 0) return false;
  return true;
}
static_assert(kind_names_have_no_parts());

bool equal_ignoring_case(std::wstring_view a, std::wstring_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const wchar_t x = a[i] >= L'A' && a[i] <= L'Z' ? static_cast<wchar_t>(a[i] - L'A' + L'a') : a[i];
    if (x != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::span<const PictureKind> picture_kinds() { return kKinds; }

const PictureKind& picture_kind(PictureFormat format) {
  for (const PictureKind& kind : kKinds)
    if (kind.format == format) return kind;
  return kKinds[0];
}

Message picture_kind_name(PictureFormat format) { return Message::without_parts(picture_kind(format).described); }

std::optional<PictureFormat> format_for_extension(std::wstring_view extension) {
  if (!extension.empty() && extension.front() == L'.') extension.remove_prefix(1);
  for (const PictureKind& kind : kKinds) {
    for (const wchar_t* known : kind.extensions)
      if (known && equal_ignoring_case(extension, known)) return kind.format;
  }
  return std::nullopt;
}

void check_usable_file_name(std::wstring_view name) {
  if (!name.empty() && (name.back() == L'.' || name.back() == L' ')) {
    throw Error(Msg::NameEndsInDotOrSpace, name);
  }
  // The device's name is the part before the first dot, spaces at its end not counted ("nul .jpg" too).
  std::wstring_view base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  std::wstring upper(base);
  for (wchar_t& c : upper) c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  const bool numbered = upper.size() == 4 && (upper.starts_with(L"COM") || upper.starts_with(L"LPT")) &&
                        ((upper[3] >= L'1' && upper[3] <= L'9') || upper[3] == L'\u00B9' || upper[3] == L'\u00B2' ||
                         upper[3] == L'\u00B3');
  if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" || numbered) {
    throw Error(Msg::NameIsADevice, name, upper);
  }
}

PictureFormat format_for_path(const std::wstring& path) {
  const std::wstring_view name = std::wstring_view(path).substr(file_name_start(path));
  check_usable_file_name(name);
  const size_t dot = name.find_last_of(L'.');
  const std::wstring_view extension = dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot + 1);
  if (const auto format = format_for_extension(extension); format && !extension.empty()) return *format;
  throw Error(Msg::UnknownExtension, extension);
}

std::optional<PictureFormat> format_for_content(std::span<const std::uint8_t> head) {
  const auto starts = [head](std::initializer_list<std::uint8_t> bytes, size_t at = 0) {
    return head.size() >= at + bytes.size() && std::equal(bytes.begin(), bytes.end(), head.begin() + at);
  };
  if (starts({0xFF, 0xD8, 0xFF})) return PictureFormat::Jpeg;
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PictureFormat::Png;
  if (starts({'B', 'M'})) return PictureFormat::Bitmap;
  if (starts({'I', 'I', '*', 0}) || starts({'M', 'M', 0, '*'})) return PictureFormat::Tiff;
  if (starts({0, 0, 1, 0})) return PictureFormat::Icon;
  if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return PictureFormat::Webp;
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return PictureFormat::Gif;
  if (metafile_kind(head)) return PictureFormat::Metafile;
  if (is_avif_signature(head)) return PictureFormat::Avif;
  if (starts({'f', 't', 'y', 'p'}, 4)) {
    static constexpr const char* kBrands[] = {"heic", "heix", "hevc", "heim", "heis", "hevm", "hevs", "mif1", "msf1"};
    for (const char* brand : kBrands) {
      if (starts({static_cast<std::uint8_t>(brand[0]), static_cast<std::uint8_t>(brand[1]),
                  static_cast<std::uint8_t>(brand[2]), static_cast<std::uint8_t>(brand[3])},
                 8)) {
        return PictureFormat::Heic;
      }
    }
  }
  return std::nullopt;
}

bool is_avif_signature(std::span<const std::uint8_t> head) {
  const ByteReader b(head, ByteReader::Order::BigEndian);
  if (!b.has(0, 12) || b.u32(4) != 0x66747970) return false;  // "ftyp"
  const auto avif_brand = [&b](std::size_t at) { return b.u32(at) == 0x61766966 || b.u32(at) == 0x61766973; };
  if (avif_brand(8)) return true;
  // The compatible brands follow the major brand and its minor version, to the box's end.
  const std::size_t end = std::min<std::size_t>(b.u32(0), head.size());
  for (std::size_t at = 16; at + 4 <= end; at += 4)
    if (avif_brand(at)) return true;
  return false;
}

std::optional<MetafileKind> metafile_kind(std::span<const std::uint8_t> head) {
  const ByteReader b(head);
  if (b.has(0, 44) && b.u32(0) == 1 && b.u32(40) == 0x464D4520) return MetafileKind::Enhanced;
  if (b.has(0, 4) && b.u32(0) == 0x9AC6CDD7) return MetafileKind::Placeable;
  if (b.has(0, 6) && (b.u16(0) == 1 || b.u16(0) == 2) && b.u16(2) == 9 && (b.u16(4) == 0x0100 || b.u16(4) == 0x0300))
    return MetafileKind::Windows;
  return std::nullopt;
}

void check_declared_size(const std::wstring& name, std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) {
    throw Error(Msg::PictureDeclaresNoPixels, name, width, height);
  }
  if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels) throw PictureTooLarge(name, width, height);
}

Error metafile_conversion_error() { return Error(Msg::MetafileNotConvertible); }

}  // namespace tessary::decode
