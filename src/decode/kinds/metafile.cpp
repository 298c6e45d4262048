#include "decode/kinds/metafile.h"

#include <windows.h>

#include <cstring>
#include <optional>

#include "base/error.h"
#include "base/byte_reader.h"
#include "decode/kinds/kind.h"
#include "decode/pixel_sink.h"
#include "win/gdi.h"

namespace tessary::decode {
namespace {

// A metafile of more than 64 MB is not a picture anybody opens by hand here.
constexpr std::size_t kMaxMetafileBytes = 64 * 1024 * 1024;

Error invalid_metafile(const std::wstring& name) {
  return Error(Msg::MetafileDamaged, name);
}

win::EnhMetafile load_metafile(std::span<const std::uint8_t> bytes, const std::wstring& name) {
  win::EnhMetafile metafile;
  const std::optional<MetafileKind> kind = metafile_kind(bytes);
  if (kind == MetafileKind::Enhanced) {
    metafile.reset(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  } else {
    // Anything else is given to the system's player as a Windows metafile, after a placeable one's own 22-byte
    // header; the player refuses what is none.
    const size_t offset = kind == MetafileKind::Placeable ? 22 : 0;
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


std::optional<MetafileKind> metafile_kind(std::span<const std::uint8_t> head) {
  const ByteReader b(head);
  if (b.has(0, 44) && b.u32(0) == 1 && b.u32(40) == 0x464D4520) return MetafileKind::Enhanced;
  if (b.has(0, 4) && b.u32(0) == 0x9AC6CDD7) return MetafileKind::Placeable;
  if (b.has(0, 6) && (b.u16(0) == 1 || b.u16(0) == 2) && b.u16(2) == 9 && (b.u16(4) == 0x0100 || b.u16(4) == 0x0300))
    return MetafileKind::Windows;
  return std::nullopt;
}

namespace {

bool metafile_signature(std::span<const std::uint8_t> head) { return metafile_kind(head).has_value(); }

}  // namespace

// Never read to pixels: drawn on white at the size it is shown at. Limits: kMaxMetafileBytes, and the decoder
// process's shorter time limit for drawing (decoder_service.h).
const PictureKind kMetafileKind{PictureFormat::Metafile, {L"emf", L"wmf"}, {L"Enhanced Metafiles", L"Metafiles"},
                                Msg::KindMetafile, metafile_signature, nullptr, nullptr, nullptr, render_metafile};

}  // namespace tessary::decode
