/*
 * Plays a metafile through GDI into a 32-bit memory bitmap and returns a copy of the pixels. Size
 * limits are checked first, then the bytes become a system metafile handle whose header gives the
 * picture's own size. The drawing is scaled to target, so the returned size and the pixel
 * dimensions may differ.
 */
#include "decode/metafile_render.h"

#include <windows.h>

#include <cstring>
#include <optional>

#include "base/error.h"
#include "decode/picture_kinds.h"
#include "decode/pixel_sink.h"
#include "win/gdi.h"

namespace tessary::decode {
namespace {

// A metafile of more than 64 MB is not a picture anybody opens by hand here.
constexpr std::size_t kMaxMetafileBytes = 64 * 1024 * 1024;

Error invalid_metafile(const std::wstring& name) {
  return Error(Msg::MetafileDamaged, name);
}

// Both routes end in an enhanced metafile handle, so the caller has one kind to measure and play.
// The caller's 64 MB limit keeps the casts to UINT lossless.
win::EnhMetafile load_metafile(std::span<const std::uint8_t> bytes, const std::wstring& name) {
  win::EnhMetafile metafile;
  const std::optional<MetafileKind> kind = metafile_kind(bytes);
  if (kind == MetafileKind::Enhanced) {
    metafile.reset(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  } else {
    // Anything else is given to the system's player as a Windows metafile, after a placeable one's own 22-byte
    // header; the player refuses what is none.
    const size_t offset = kind == MetafileKind::Placeable ? 22 : 0;
    // Demands more than the 18 bytes of a Windows metafile header, 40 in all for a placeable file,
    // and so keeps the subtraction below from wrapping. Shorter input leaves the handle empty and
    // is refused below.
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
  // Bounds include both edges, hence the 1: left 10 and right 109 give a width of 100.
  const Size size{header.rclBounds.right - header.rclBounds.left + 1, header.rclBounds.bottom - header.rclBounds.top + 1};

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = target.width;
  info.bmiHeader.biHeight = -target.height;  // top-down rows, as a surface's
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // The bitmap owns the memory bits points to, so surface must outlive the copy below.
  const win::GdiObject surface(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  const win::MemoryDc dc(CreateCompatibleDC(nullptr));
  if (!surface || bits == nullptr || !dc) throw Error(Msg::NotEnoughMemory);
  const std::size_t count = static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height);
  {
    const win::SelectedObject selected(dc.get(), surface.get());
    const RECT whole{0, 0, target.width, target.height};
    // Records paint only where they draw; the rest would stay black without this.
    FillRect(dc.get(), &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(dc.get(), metafile.get(), &whole);
    // GDI may batch drawing calls, so they must be finished before bits is read directly.
    GdiFlush();
  }
  NormalisedPicture rendered{size, Image(target.width, target.height)};
  // Rows of 32-bit pixels have no padding, so one copy takes the whole picture.
  std::memcpy(rendered.pixels.data(), bits, count * sizeof(Pixel));
  // GDI drawing gives the fourth byte no dependable value.
  clear_fourth_byte(rendered.pixels.data(), count);
  return rendered;
}

}  // namespace tessary::decode
