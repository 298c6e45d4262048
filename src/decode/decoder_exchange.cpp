/*
 * Sizes, creates and opens the shared memory through which a caller and its decoder process pass
 * requests and pixels, both sides using one size formula so that their layouts agree.
 */
#include "decode/decoder_exchange.h"

#include <algorithm>
#include <atomic>

namespace tessary::decode {
namespace {

// A surface's bytes; none for a size no surface has (the decoder refuses it before it writes any pixels).
std::uint64_t pixel_bytes(Size size) {
  if (size.width < 1 || size.height < 1) return 0;
  const std::uint64_t pixels = static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
  // Widened to 64 bits first, the product of two positive 32-bit sides cannot overflow.
  return pixels > kMaxPixels ? 0 : pixels * sizeof(Pixel);
}

}  // namespace

std::uint64_t data_bytes_for(std::uint64_t given, Size target, Size shown, DecodeRequest::Want want) {
  if (want == DecodeRequest::Want::Subject) return padded(given);
  // Whether the picture is drawn or averaged is known only once it is read, so room is kept for
  // the larger.
  const std::uint64_t answer = want == DecodeRequest::Want::AverageOrDraw
                                   ? std::max(pixel_bytes(target), pixel_bytes(shown))
                                   : pixel_bytes(target);
  // With 100 given bytes the pixels start at offset 112, where answer_request puts them.
  return padded(given) + answer;
}

Section make_section(const std::wstring& name, std::uint64_t bytes) {
  Section section;
  section.handle.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                          static_cast<DWORD>(bytes >> 32), static_cast<DWORD>(bytes),
                                          name.empty() ? nullptr : name.c_str()));
  // A taken name still yields a valid handle, to the existing section; only the last error tells.
  if (!section.handle || GetLastError() == ERROR_ALREADY_EXISTS) return {};
  section.view.reset(MapViewOfFile(section.handle.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  if (!section.view) return {};
  return section;
}

Section open_section(const std::wstring& name, std::uint64_t& mapped) {
  Section section;
  section.handle.reset(OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str()));
  if (!section.handle) return {};
  section.view.reset(MapViewOfFile(section.handle.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  MEMORY_BASIC_INFORMATION region{};
  if (!section.view || VirtualQuery(section.view.get(), &region, sizeof(region)) == 0) return {};
  // Counted in whole pages, so it can exceed the bytes asked for; left untouched on failure.
  mapped = region.RegionSize;
  return section;
}

std::wstring unique_name(const wchar_t* what) {
  static std::atomic<unsigned> serial{0};
  // The serial separates names made within one tick, the time those of a reused process id.
  return std::wstring(L"Local\\tessary-") + what + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++serial) + L"-" + std::to_wstring(GetTickCount64());
}

}  // namespace tessary::decode
