// What every kind's file shares: the header checks' answers, the check of a declared size, a kind's name in
// refusals. No table of kinds here: a kind's file built alone (the fuzzing builds) needs only this beside it.
#include "decode/kinds/kind.h"

#include <algorithm>

#include "base/error.h"
#include "pixels/image.h"

namespace tessary::decode {

bool bytes_at(std::span<const std::uint8_t> head, std::initializer_list<std::uint8_t> bytes, std::size_t at) {
  return head.size() >= at + bytes.size() && std::equal(bytes.begin(), bytes.end(), head.begin() + static_cast<std::ptrdiff_t>(at));
}

HeaderCheck declared_size(std::uint64_t width, std::uint64_t height) {
  HeaderCheck check;
  if (width == 0 || height == 0) return check;  // the reader says what is wrong
  check.width = width;
  check.height = height;
  check.verdict = width * height > kMaxPixels ? HeaderCheck::Verdict::TooLarge : HeaderCheck::Verdict::Fits;
  return check;
}

HeaderCheck header_refusal(Message reason) {
  HeaderCheck check;
  check.verdict = HeaderCheck::Verdict::Refused;
  check.reason = std::move(reason);
  return check;
}

void check_declared_size(const std::wstring& name, std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) {
    throw Error(Msg::PictureDeclaresNoPixels, name, width, height);
  }
  if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels) throw PictureTooLarge(name, width, height);
}

Message kind_name(const PictureKind& kind) { return Message::without_parts(kind.described); }

}  // namespace tessary::decode
