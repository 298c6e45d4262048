/*
 * Finds a picture kind by format, extension or leading bytes, and spots file names that Windows
 * would take for devices. The kind lookups walk one shared table in order and the first match
 * wins, so that order decides between kinds that both match. For a path, the name is checked
 * before its extension is looked up, so a bad name is reported ahead of an unknown extension.
 */
#include "decode/picture_kinds.h"

#include "base/files.h"
#include "decode/kinds/kind_table.h"

namespace tessary::decode {
namespace {

// Folds only A to Z, and only in a, so lower must already be in small letters: "JPG" matches
// "jpg", but nothing matches "Jpg".
bool equal_ignoring_case(std::wstring_view a, std::wstring_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const wchar_t x = a[i] >= L'A' && a[i] <= L'Z' ? static_cast<wchar_t>(a[i] - L'A' + L'a') : a[i];
    if (x != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::span<const PictureKind* const> picture_kinds() { return picture_kind_table(); }

// A format with no record gets the first kind, so the table must not be empty.
const PictureKind& picture_kind(PictureFormat format) {
  for (const PictureKind* kind : picture_kinds())
    if (kind->format == format) return *kind;
  return *picture_kinds().front();
}

Message picture_kind_name(PictureFormat format) { return kind_name(picture_kind(format)); }

std::optional<PictureFormat> format_for_extension(std::wstring_view extension) {
  if (!extension.empty() && extension.front() == L'.') extension.remove_prefix(1);
  for (const PictureKind* kind : picture_kinds()) {
    for (const wchar_t* known : kind->extensions)
      if (known && equal_ignoring_case(extension, known)) return kind->format;
  }
  return std::nullopt;
}

std::optional<std::wstring> device_of_name(std::wstring_view name) {
  // The device's name is the part before the first dot, spaces at its end not counted ("nul .jpg" too).
  std::wstring_view base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  std::wstring upper(base);
  for (wchar_t& c : upper) c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  // The length test comes first, so upper[3] exists when it is read. COM0 and COM10 are ordinary
  // names, while superscript one, two and three count as numbers.
  const bool numbered = upper.size() == 4 && (upper.starts_with(L"COM") || upper.starts_with(L"LPT")) &&
                        ((upper[3] >= L'1' && upper[3] <= L'9') || upper[3] == L'\u00B9' || upper[3] == L'\u00B2' ||
                         upper[3] == L'\u00B3');
  if (upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" || numbered) return upper;
  return std::nullopt;
}

void check_usable_file_name(std::wstring_view name) {
  // Tested before the device name, so "nul." is refused for its final dot.
  if (!name.empty() && (name.back() == L'.' || name.back() == L' ')) {
    throw Error(Msg::NameEndsInDotOrSpace, name);
  }
  if (const std::optional<std::wstring> device = device_of_name(name)) throw Error(Msg::NameIsADevice, name, *device);
}

std::optional<Message> device_name_in_path(std::wstring_view path) {
  // A path already in the device namespace (\\.\ or \\?\) is taken as the user wrote it.
  if (path.starts_with(L"\\\\.\\") || path.starts_with(L"\\\\?\\")) return std::nullopt;
  size_t start = 0;
  while (start <= path.size()) {
    // The colon splits too, so "D:nul" gives the parts "D" and "nul".
    size_t end = path.find_first_of(L"\\/:", start);
    if (end == std::wstring_view::npos) end = path.size();
    const std::wstring_view part = path.substr(start, end - start);
    if (!part.empty() && part != L"." && part != L"..") {
      if (const std::optional<std::wstring> device = device_of_name(part)) {
        return Message(Msg::PartIsADeviceName, part, *device);
      }
    }
    // After the last part, start becomes the path's size + 1, which ends the loop.
    start = end + 1;
  }
  return std::nullopt;
}

PictureFormat format_for_path(const std::wstring& path) {
  const std::wstring_view name = std::wstring_view(path).substr(file_name_start(path));
  check_usable_file_name(name);
  const size_t dot = name.find_last_of(L'.');
  const std::wstring_view extension = dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot + 1);
  // A name ending in a dot was refused above, so an empty extension here means the name has no
  // dot.
  if (const auto format = format_for_extension(extension); format && !extension.empty()) return *format;
  throw Error(Msg::UnknownExtension, extension);
}

std::optional<PictureFormat> format_for_content(std::span<const std::uint8_t> head) {
  for (const PictureKind* kind : picture_kinds())
    if (kind->signature != nullptr && kind->signature(head)) return kind->format;
  return std::nullopt;
}

Error metafile_conversion_error() { return Error(Msg::MetafileNotConvertible); }

}  // namespace tessary::decode
