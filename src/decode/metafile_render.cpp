#include "decode/metafile_render.h"

#include <windows.h>

#include <cstring>

#include "base/error.h"
#include "decode/pixel_sink.h"
#include "win/gdi.h"

namespace tessary::decode {
namespace {

// A metafile of more than 64 MB is not a picture anybody opens by hand here.
constexpr std::size_t kMaxMetafileBytes = 64 * 1024 * 1024;

Error invalid_metafile(const std::wstring& name) {
  return Error(Msg::MetafileDamaged, name);
}

// An enhanced metafile starts with its header record (type 1) carrying " EMF" at byte 40.
bool is_enhanced(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 44 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0 &&
         std::memcmp(bytes.data() + 40, " EMF", 4) == 0;
}

win::EnhMetafile load_metafile(std::span<const std::uint8_t> bytes, const std::wstring& name) {
  win::EnhMetafile metafile;
  if (is_enhanced(bytes)) {
    metafile.reset(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  } else {
    // A placeable metafile starts with a 22-byte header of its own before the Windows metafile.
    size_t offset = 0;
    if (bytes.size() >= 22 && bytes[0] == 0xD7 && bytes[1] == 0xCD && bytes[2] == 0xC6 && bytes[3] == 0x9A) offset = 22;
    if (bytes.size() > offset + 18) {
      metafile.reset(SetWinMetaFileBits(static_cast<UINT>(bytes.size() - offset), bytes.data() + offset, nullptr,
                                        nullptr));
    }
  }
  if (!metafile) throw invalid_metafile(name);
  return metafile;
}

}  // namespace

NormalisedPicture render_metafile(std::span<const std::uint8_t> bytes, const std::wstring& name, Size target) {
  if (bytes.size() > kMaxMetafileBytes) throw Error(Msg::MetafileTooLarge, name);
  check_picture_size(target.width, target.height);
  const win::EnhMetafile metafile = load_metafile(bytes, name);
  ENHMETAHEADER header{};
  if (GetEnhMetaFileHeader(metafile.get(), sizeof(header), &header) == 0 ||
      header.rclBounds.right < header.rclBounds.left || header.rclBounds.bottom < header.rclBounds.top) {
    throw invalid_metafile(name);
  }
  const Size size{header.rclBounds.right - header.rclBounds.left + 1, header.rclBounds.bottom - header.rclBounds.top + 1};

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = target.width;
  info.bmiHeader.biHeight = -target.height;  // top-down rows, as a surface's
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const win::GdiObject surface(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  const win::MemoryDc dc(CreateCompatibleDC(nullptr));
  if (!surface || bits == nullptr || !dc) throw Error(Msg::NotEnoughMemory);
  const std::size_t count = static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height);
  {
    const win::SelectedObject selected(dc.get(), surface.get());
    const RECT whole{0, 0, target.width, target.height};
    FillRect(dc.get(), &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(dc.get(), metafile.get(), &whole);
    GdiFlush();
  }
  NormalisedPicture rendered{size, Image(target.width, target.height)};
  std::memcpy(rendered.pixels.data(), bits, count * sizeof(Pixel));
  clear_fourth_byte(rendered.pixels.data(), count);
  return rendered;
}

}  // namespace tessary::decode
