#include "ui/clipboard.h"

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>
#include <utility>

#include "pipeline/decode.h"
#include "pipeline/error.h"
#include "pipeline/files.h"
#include "pipeline/picture_headers.h"
#include "pipeline/pixel_sink.h"
#include "win/gdi.h"

namespace tessary::ui {
namespace {

Error no_picture() { return Error(L"The clipboard holds no picture"); }
Error invalid_picture() { return Error(L"The picture on the clipboard is not valid"); }

// Alpha laid over white as for every other picture, or the fourth byte cleared.
void lay_over_white(pipeline::Image& image) {
  pipeline::lay_over_white(image.data(), static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
}

void clear_fourth_byte(pipeline::Image& image) {
  pipeline::clear_fourth_byte(image.data(), static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
}

// The clipboard open for the life of a scope; another program may hold it for a moment.
class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(HWND owner) {
    for (int attempt = 0; attempt < 10 && !open_; ++attempt) {
      open_ = OpenClipboard(owner) != FALSE;
      if (!open_) Sleep(20);
    }
    if (!open_) throw Error(L"The clipboard cannot be opened. " + system_message(GetLastError()));
  }
  ~OpenClipboardScope() {
    if (open_) CloseClipboard();
  }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;

 private:
  bool open_ = false;
};

// The bytes of a clipboard format held in global memory, copied out.
std::vector<std::uint8_t> clipboard_bytes(UINT format) {
  const HANDLE data = GetClipboardData(format);
  if (data == nullptr) return {};
  const SIZE_T size = GlobalSize(data);
  const void* locked = GlobalLock(data);
  if (locked == nullptr) return {};
  std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(locked), static_cast<const std::uint8_t*>(locked) + size);
  GlobalUnlock(data);
  return bytes;
}

// The pasted bytes in a file of their own for the decoder child, removed again with the scope.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::span<const std::uint8_t> bytes) {
    static std::atomic<unsigned> serial{0};
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    path_ = (length > 0 && length <= MAX_PATH ? std::wstring(folder, length) : pipeline::program_folder()) +
            L"tessary-paste-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial) + L".png";
    pipeline::write_file(path_, bytes, pipeline::WhenExists::Replace, {}, pipeline::Durability::NotFlushed);
  }
  ~TemporaryFile() { DeleteFileW(path_.c_str()); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// A PNG picture's bytes, alpha laid over white. They come from another program, so like a file read by the
// system's decoder they are decoded in a child process (pipeline/isolated_decode.h): a decoder that breaks on
// them takes down only the child. Its size is checked first, from the header.
pipeline::Image image_from_png(std::span<const std::uint8_t> png) {
  const pipeline::HeaderCheck header = pipeline::check_png_header(png);
  if (header.verdict == pipeline::HeaderCheck::Verdict::Refused ||
      header.verdict == pipeline::HeaderCheck::Verdict::Unchecked) {
    throw invalid_picture();
  }
  pipeline::check_picture_size(static_cast<std::int64_t>(header.width), static_cast<std::int64_t>(header.height));
  const pipeline::Size size{static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height)};
  const TemporaryFile file(png);
  try {
    // Normalised to its own size: the whole picture as it is.
    return pipeline::decode_normalised(file.path(), pipeline::PictureFormat::Png, size).pixels;
  } catch (const Error&) {
    throw invalid_picture();
  }
}

}  // namespace

pipeline::Image image_from_dib(std::span<const std::uint8_t> dib) {
  BITMAPV5HEADER header{};
  if (dib.size() < sizeof(BITMAPINFOHEADER)) throw invalid_picture();
  std::memcpy(&header, dib.data(), std::min(dib.size(), sizeof(header)));
  const std::uint32_t header_size = header.bV5Size;
  if (header_size < sizeof(BITMAPINFOHEADER) || header_size > dib.size() || header.bV5Planes != 1) throw invalid_picture();
  const std::int64_t width = header.bV5Width, height = header.bV5Height < 0 ? -static_cast<std::int64_t>(header.bV5Height) : header.bV5Height;
  pipeline::check_picture_size(width, height);
  const unsigned bits = header.bV5BitCount;
  const DWORD compression = header.bV5Compression;
  const bool masks_after = compression == BI_BITFIELDS && header_size == sizeof(BITMAPINFOHEADER);
  std::uint64_t colours = header.bV5ClrUsed;
  if (colours == 0 && bits <= 8) colours = 1ull << bits;
  if (colours > 256) throw invalid_picture();
  const std::uint64_t offset = header_size + (masks_after ? 12 : 0) + colours * 4;
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
  const bool compressed = compression != BI_RGB && compression != BI_BITFIELDS;
  if (bits == 0 || offset > dib.size() || (!compressed && offset + stride * static_cast<std::uint64_t>(height) > dib.size()))
    throw invalid_picture();

  const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
  pipeline::Image image(w, h);
  const bool bottom_up = header.bV5Height > 0;
  DWORD red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF;
  if (compression == BI_BITFIELDS) {
    const std::uint8_t* m = masks_after ? dib.data() + header_size : reinterpret_cast<const std::uint8_t*>(&header.bV5RedMask);
    std::memcpy(&red, m, 4);
    std::memcpy(&green, m + 4, 4);
    std::memcpy(&blue, m + 8, 4);
  }
  if (bits == 32 && red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF) {
    for (std::int32_t y = 0; y < h; ++y) {
      const std::uint8_t* row = dib.data() + offset + stride * static_cast<std::uint64_t>(bottom_up ? h - 1 - y : y);
      std::memcpy(image.row(y), row, static_cast<size_t>(w) * 4);
    }
    bool alpha = header_size >= sizeof(BITMAPV4HEADER) ? header.bV5AlphaMask == 0xFF000000u : compression == BI_RGB;
    if (alpha) {
      alpha = false;
      for (std::int32_t y = 0; y < h && !alpha; ++y)
        for (std::int32_t x = 0; x < w && !alpha; ++x) alpha = (image.at(x, y) >> 24) != 0;
    }
    if (alpha) {
      lay_over_white(image);
    } else {
      clear_fourth_byte(image);
    }
    return image;
  }
  // Any other kind of DIB: GDI draws it into a 32-bpp surface of ours.
  BITMAPINFO target{};
  target.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  target.bmiHeader.biWidth = w;
  target.bmiHeader.biHeight = -h;
  target.bmiHeader.biPlanes = 1;
  target.bmiHeader.biBitCount = 32;
  target.bmiHeader.biCompression = BI_RGB;
  void* bits_out = nullptr;
  const win::GdiObject section(CreateDIBSection(nullptr, &target, DIB_RGB_COLORS, &bits_out, nullptr, 0));
  const win::MemoryDc dc(CreateCompatibleDC(nullptr));
  if (!section || bits_out == nullptr || !dc) throw Error(L"Not enough memory");
  int lines = 0;
  {
    const win::SelectedObject selected(dc.get(), section.get());
    lines = SetDIBitsToDevice(dc.get(), 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                              static_cast<UINT>(h), dib.data() + offset, reinterpret_cast<const BITMAPINFO*>(dib.data()),
                              DIB_RGB_COLORS);
    GdiFlush();
  }
  if (lines == 0) throw invalid_picture();
  std::memcpy(image.data(), bits_out, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  clear_fourth_byte(image);
  return image;
}

ClipboardPicture read_clipboard_picture(HWND owner) {
  OpenClipboardScope open(owner);
  ClipboardPicture picture;
  if (IsClipboardFormatAvailable(CF_HDROP)) {
    if (const auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP)); drop != nullptr && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
      std::wstring path(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
      path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
      if (!path.empty()) {
        picture.file = std::move(path);
        return picture;
      }
    }
  }
  for (const UINT format : {static_cast<UINT>(CF_DIBV5), static_cast<UINT>(CF_DIB)}) {
    if (!IsClipboardFormatAvailable(format)) continue;
    const std::vector<std::uint8_t> bytes = clipboard_bytes(format);
    if (bytes.empty()) continue;
    picture.pixels = image_from_dib(bytes);
    return picture;
  }
  if (const UINT png = RegisterClipboardFormatW(L"PNG"); png != 0 && IsClipboardFormatAvailable(png)) {
    const std::vector<std::uint8_t> bytes = clipboard_bytes(png);
    if (!bytes.empty()) {
      picture.pixels = image_from_png(bytes);
      return picture;
    }
  }
  throw no_picture();
}

}  // namespace tessary::ui
