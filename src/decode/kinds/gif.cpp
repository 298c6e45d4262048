#include "decode/kinds/gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

#include "base/byte_reader.h"
#include "base/error.h"
#include "decode/kinds/kind.h"
#include "decode/refusal.h"
#include "pixels/image.h"

namespace tessary::decode {
namespace {

[[noreturn]] void refuse(const std::wstring& name, int error) {
  switch (error) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON: refuse_damaged(name, kGifKind, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
    case D_GIF_ERR_NOT_GIF_FILE: refuse_damaged(name, kGifKind, Message(Msg::NoGifSignature));
    case D_GIF_ERR_NOT_ENOUGH_MEM: refuse_damaged(name, kGifKind, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
    default: {
      const char* words = GifErrorString(error);
      refuse_damaged(name, kGifKind, Message(Msg::WithLibraryWords, Message(Msg::DataDamaged), from_utf8(words != nullptr ? words : "unknown error")));
    }
  }
}

// The LZW code sizes a frame may start with: at least 2 (what the format writes even for two colours), at most
// 8, the bits of a colour index (a colour table has at most 256 colours). giflib reads no more.
constexpr int kMinLzwCodeSize = 2;
constexpr int kMaxLzwCodeSize = 8;

struct Reading {
  const std::uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t offset = 0;
};

int read_data(GifFileType* gif, GifByteType* out, int count) {
  auto* reading = static_cast<Reading*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(count < 0 ? 0 : count), reading->size - reading->offset);
  std::memcpy(out, reading->bytes + reading->offset, n);
  reading->offset += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

}  // namespace

void gif_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  Reading reading{file.data(), file.size(), 0};
  int error = 0;
  const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reading, read_data, &error));
  if (!gif) refuse(name, error);
  if (gif->SWidth > 0 && gif->SHeight > 0)  // a screen of no pixels takes the first frame's extent (below)
    check_declared_size(name, static_cast<std::uint64_t>(gif->SWidth), static_cast<std::uint64_t>(gif->SHeight));

  // The records before the first frame: its transparent colour is in the graphic control extension.
  int transparent = -1;
  for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != IMAGE_DESC_RECORD_TYPE;) {
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) refuse(name, gif->Error);
    if (record == TERMINATE_RECORD_TYPE) refuse_damaged(name, kGifKind, Message(Msg::HoldsNoPictureSentence));
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) refuse(name, gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
        transparent = (block[1] & 1) != 0 ? block[4] : -1;
      while (block != nullptr)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) refuse(name, gif->Error);
    }
  }
  // The first frame's LZW code size, the byte after its descriptor (9 bytes after the separator just read) and
  // its own colour table: a size the format has no codes for is named, not taken for a file that ends early.
  if (const size_t descriptor = reading.offset; descriptor + 9 <= reading.size) {
    const std::uint8_t flags = reading.bytes[descriptor + 8];
    const size_t table = (flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0;
    if (const size_t at = descriptor + 9 + table; at < reading.size) {
      const int code_size = reading.bytes[at];
      if (code_size < kMinLzwCodeSize || code_size > kMaxLzwCodeSize)
        refuse_damaged(name, kGifKind, Message(Msg::GifCodeSizeNotValid, code_size));
    }
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) refuse(name, gif->Error);
  const GifImageDesc& frame = gif->Image;
  const std::int64_t left = frame.Left, top = frame.Top, fw = frame.Width, fh = frame.Height;
  if (fw < 1 || fh < 1 || left < 0 || top < 0) refuse_damaged(name, kGifKind, Message(Msg::FirstFrameHasNoPixels));
  // The frame's rows are all read, whatever of them the screen shows.
  check_declared_size(name, static_cast<std::uint64_t>(fw), static_cast<std::uint64_t>(fh));
  // The picture is the screen, as browsers show it: the frame clipped to it, and the pixels it does not cover
  // transparent. A screen of no pixels takes the frame's extent.
  const bool no_screen = gif->SWidth <= 0 || gif->SHeight <= 0;
  const std::uint64_t width = no_screen ? static_cast<std::uint64_t>(left + fw) : static_cast<std::uint64_t>(gif->SWidth);
  const std::uint64_t height = no_screen ? static_cast<std::uint64_t>(top + fh) : static_cast<std::uint64_t>(gif->SHeight);
  check_declared_size(name, width, height);

  // The colours of the 256 indices: the frame's table, else the file's, else grey levels; the transparent one with
  // alpha 0, the rest opaque (the alpha is laid over white at the end of each band).
  std::array<Pixel, 256> colours{};
  const ColorMapObject* table = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  for (int i = 0; i < 256; ++i) {
    if (table == nullptr) {
      colours[i] = rgb(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
    } else if (i < table->ColorCount) {
      const GifColorType& c = table->Colors[i];
      colours[i] = rgb(c.Red, c.Green, c.Blue);
    }
    colours[i] |= i == transparent ? 0u : 0xFF000000u;
  }
  constexpr Pixel kUncovered = 0;  // transparent: white once laid over white

  const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
  // The frame's columns and rows on the screen: [left, shown_right) and [top, shown_bottom), empty when the frame
  // lies outside it.
  const std::int64_t shown_right = std::min<std::int64_t>(w, left + fw);
  const std::int64_t shown_bottom = std::min<std::int64_t>(h, top + fh);
  sink.begin(w, h, 1);
  std::vector<GifPixelType> line(static_cast<size_t>(fw));
  // The frame's next row, read from the file, into row `out` of the picture (nullptr: a row off the screen).
  const auto read_row = [&](Pixel* out) {
    if (DGifGetLine(gif.get(), line.data(), static_cast<int>(fw)) == GIF_ERROR) refuse(name, gif->Error);
    if (out == nullptr) return;
    for (std::int64_t x = left; x < shown_right; ++x) out[x] = colours[line[static_cast<size_t>(x - left)]];
  };
  const auto finish = [&](Pixel* pixels, std::int32_t y, std::int32_t count) {
    lay_over_white(pixels, static_cast<size_t>(w) * static_cast<size_t>(count));
    sink.band_done(y, count);
  };
  const std::int32_t band_rows = std::max<std::int32_t>(1, static_cast<std::int32_t>(256 * 1024 / (width * 4)));
  if (!frame.Interlace) {
    // The rows below the screen are never read.
    for (std::int32_t y = 0; y < h;) {
      const std::int32_t count = std::min(band_rows, h - y);
      Pixel* band = sink.band(y, count);
      std::fill(band, band + static_cast<size_t>(w) * static_cast<size_t>(count), kUncovered);
      for (std::int32_t i = 0; i < count; ++i)
        if (y + i >= top && y + i < shown_bottom) read_row(band + static_cast<size_t>(i) * static_cast<size_t>(w));
      finish(band, y, count);
      y += count;
    }
  } else {
    // Interlaced: rows 0, 8, 16, ... first, then 4, 12, ..., then 2, 6, ..., then the odd rows. The rows off the
    // screen are read and left out, up to the last row the screen shows.
    Pixel* whole = sink.band(0, h);
    std::fill(whole, whole + static_cast<size_t>(w) * static_cast<size_t>(h), kUncovered);
    static constexpr std::int64_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    int last_needed_pass = -1;
    for (int pass = 0; pass < 4; ++pass)
      if (kStart[pass] < fh && top + kStart[pass] < shown_bottom) last_needed_pass = pass;
    for (int pass = 0; pass <= last_needed_pass; ++pass)
      for (std::int64_t y = kStart[pass]; y < fh; y += kStep[pass]) {
        if (pass == last_needed_pass && top + y >= shown_bottom) break;
        read_row(top + y < shown_bottom ? whole + (top + y) * w : nullptr);
      }
    finish(whole, 0, h);
  }
}


HeaderCheck check_gif_header(std::span<const std::uint8_t> file) {
  const ByteReader b(file);
  static constexpr std::uint8_t kStart[4] = {'G', 'I', 'F', '8'};
  if (!b.has(0, 13) || !std::equal(kStart, kStart + 4, file.begin()) || (b.u8(4) != '7' && b.u8(4) != '9') ||
      b.u8(5) != 'a') {
    return {};
  }
  const std::uint64_t screen_width = b.u16(6), screen_height = b.u16(8);
  const std::uint8_t flags = b.u8(10);
  std::uint64_t at = 13 + ((flags & 0x80) != 0 ? 3ull << ((flags & 7) + 1) : 0);
  while (b.has(at, 1)) {
    const std::uint8_t block = b.u8(at);
    if (block == 0x2C) {  // the image descriptor: left, top, width, height
      if (!b.has(at + 1, 8)) return {};
      // The picture is the screen, the frame clipped to it; a frame over the limit is refused all the same (its
      // rows are read to reach the ones on the screen). A screen of no pixels takes the frame's extent.
      const std::uint64_t frame_width = b.u16(at + 5), frame_height = b.u16(at + 7);
      if (frame_width * frame_height > kMaxPixels) return declared_size(frame_width, frame_height);
      if (screen_width == 0 || screen_height == 0)
        return declared_size(b.u16(at + 1) + frame_width, b.u16(at + 3) + frame_height);
      return declared_size(screen_width, screen_height);
    }
    if (block != 0x21 || !b.has(at + 1, 1)) break;  // the trailer, or something else: the decoder decides
    // An extension: its label, then sub-blocks, each its length and its bytes, up to an empty one.
    at += 2;
    while (b.has(at, 1) && b.u8(at) != 0) at += 1 + b.u8(at);
    at += 1;
  }
  return declared_size(screen_width, screen_height);
}

namespace {

bool gif_signature(std::span<const std::uint8_t> head) {
  return bytes_at(head, {'G', 'I', 'F', '8', '7', 'a'}) || bytes_at(head, {'G', 'I', 'F', '8', '9', 'a'});
}

}  // namespace

// The transparent colour laid over white; only the first frame is read.
const PictureKind kGifKind{PictureFormat::Gif, {L"gif", nullptr}, {L"GIF Images", nullptr}, Msg::KindGif,
                           gif_signature, check_gif_header, gif_decode, nullptr, nullptr};

}  // namespace tessary::decode
