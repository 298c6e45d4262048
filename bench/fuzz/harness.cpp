// One libFuzzer target, built natively (clang, AddressSanitizer) by bench/fuzz.sh, which defines
//   TESSARY_FUZZ_HEADER  the header of the function under test, as a string
//   TESSARY_FUZZ_CALL    an expression over the input, which may use
//                          bytes    std::span<const std::uint8_t>, the input
//                          text     std::string_view of the same bytes
//                          utf16(bytes)  the bytes as UTF-16LE code units (an odd last byte dropped), as the
//                                        program's wide text would hold them
//                          lvalue(x)     x usable where a non-const reference is taken
// A refusal (tessary::Error) is the parser doing its job; anything else thrown, a crash, a leak or an
// AddressSanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include TESSARY_FUZZ_HEADER

namespace {

std::wstring utf16(std::span<const std::uint8_t> bytes) {
  std::wstring text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return text;
}

template <class T>
T& lvalue(T&& value) {
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)text;
  try {
    (void)(TESSARY_FUZZ_CALL);
  } catch (const tessary::Error&) {
    // refused: fine
  }
  return 0;
}
