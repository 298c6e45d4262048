// Small hand-made Windows bitmap, TIFF and icon files, for the header checks and the hostile-file tables: each
// builder writes exactly the structure a test names, however absurd.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tessary::test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
inline void put32be(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// BITMAPFILEHEADER + BITMAPINFOHEADER (24 bpp, uncompressed) declaring width x height, then pixel_bytes zeros.
inline Bytes bitmap_file(std::int32_t width, std::int32_t height, std::uint32_t pixel_bytes = 0) {
  Bytes out = {'B', 'M'};
  put32(out, 54 + pixel_bytes);
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(height));
  put16(out, 1);
  put16(out, 24);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  out.resize(out.size() + pixel_bytes, 0);
  return out;
}

struct TiffTag {
  std::uint16_t tag, type;  // type 3 SHORT, 4 LONG
  std::uint32_t value;      // the value, or where the values are when count > 1
  std::uint32_t count = 1;
};

// A little-endian TIFF: header, payload at offset 8 (by default 8 bytes of 8-bit grey pixels), then one
// directory holding tags; its next-directory pointer is next (0 = none). first_ifd, when not 0, overrides where
// the header points.
inline Bytes tiff_file(const std::vector<TiffTag>& tags, std::uint32_t next = 0, std::uint32_t first_ifd = 0,
                       const Bytes& payload = Bytes(8, 0x80)) {
  Bytes out = {'I', 'I', 42, 0};
  const std::uint32_t ifd = static_cast<std::uint32_t>((8 + payload.size() + 1) & ~std::size_t{1});
  put32(out, first_ifd != 0 ? first_ifd : ifd);
  out.insert(out.end(), payload.begin(), payload.end());
  out.resize(ifd, 0);
  put16(out, static_cast<std::uint32_t>(tags.size()));
  for (const TiffTag& t : tags) {
    put16(out, t.tag);
    put16(out, t.type);
    put32(out, t.count);
    put32(out, t.value);
  }
  put32(out, next);
  return out;
}

// A 4x2 8-bit grey, uncompressed TIFF (its pixels at 8) with extra tags after the usual ones.
inline std::vector<TiffTag> grey_tiff_tags(std::uint32_t width = 4, std::uint32_t length = 2) {
  return {{256, 4, width}, {257, 4, length}, {258, 3, 8},      {259, 3, 1},
          {262, 3, 1},     {273, 4, 8},      {277, 3, 1},      {278, 4, length},
          {279, 4, width * length}};
}

// A TIFF whose one strip is the JPEG stream jpeg (YCbCr, 8 bits per sample, as a JPEG encoder writes it by
// default): a kind of TIFF that not every system's decoder reads.
inline Bytes jpeg_tiff_file(std::uint32_t width, std::uint32_t height, const Bytes& jpeg) {
  Bytes payload = {8, 0, 8, 0, 8, 0, 0, 0};  // BitsPerSample 8, 8, 8 at offset 8
  payload.insert(payload.end(), jpeg.begin(), jpeg.end());
  return tiff_file({{256, 4, width},
                    {257, 4, height},
                    {258, 3, 8, 3},
                    {259, 3, 7},  // JPEG
                    {262, 3, 6},  // YCbCr
                    {273, 4, 16},
                    {277, 3, 3},
                    {278, 4, height},
                    {279, 4, static_cast<std::uint32_t>(jpeg.size())}},
                   0, 0, payload);
}

// A 32-bit Windows bitmap with BI_BITFIELDS masks of 10 bits per channel (R 0x3FF00000, G 0x000FFC00,
// B 0x000003FF): a layout not every system's decoder reads. Every pixel is full red.
inline Bytes ten_bit_bitmap_file(std::int32_t width, std::int32_t height) {
  const std::uint32_t pixels = static_cast<std::uint32_t>(width * height * 4);
  Bytes out = {'B', 'M'};
  put32(out, 66 + pixels);
  put32(out, 0);
  put32(out, 66);
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(height));
  put16(out, 1);
  put16(out, 32);
  put32(out, 3);  // BI_BITFIELDS
  put32(out, pixels);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  put32(out, 0x3FF00000);
  put32(out, 0x000FFC00);
  put32(out, 0x000003FF);
  for (std::int32_t i = 0; i < width * height; ++i) put32(out, 0x3FF00000);
  return out;
}

struct IconPicture {
  bool png;
  std::uint32_t width, height;  // the picture's own size (a DIB's header says twice the height)
  std::uint16_t bits;
  Bytes pixels;  // what follows the header (pixels and mask for a DIB, chunks after IHDR for a PNG)
};

// An icon file listing each picture once, their data one after another after the directory; count overrides
// the number of entries the directory declares (the extra entries all point at the first picture).
inline Bytes icon_file(const std::vector<IconPicture>& pictures, std::uint32_t count = 0) {
  if (count == 0) count = static_cast<std::uint32_t>(pictures.size());
  std::vector<Bytes> data;
  for (const IconPicture& p : pictures) {
    Bytes d;
    if (p.png) {
      d = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
      put32be(d, 13);
      d.insert(d.end(), {'I', 'H', 'D', 'R'});
      put32be(d, p.width);
      put32be(d, p.height);
      d.insert(d.end(), {8, 6, 0, 0, 0});
      put32be(d, 0);  // CRC, not checked here
    } else {
      put32(d, 40);
      put32(d, p.width);
      put32(d, p.height * 2);
      put16(d, 1);
      put16(d, p.bits);
      for (int i = 0; i < 6; ++i) put32(d, 0);
    }
    d.insert(d.end(), p.pixels.begin(), p.pixels.end());
    data.push_back(std::move(d));
  }
  Bytes out;
  put16(out, 0);
  put16(out, 1);
  put16(out, count);
  std::uint32_t at = 6 + 16 * count;
  std::vector<std::uint32_t> offsets;
  for (const Bytes& d : data) {
    offsets.push_back(at);
    at += static_cast<std::uint32_t>(d.size());
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t k = i < pictures.size() ? i : 0;
    const IconPicture& p = pictures[k];
    out.push_back(static_cast<std::uint8_t>(p.width >= 256 ? 0 : p.width));
    out.push_back(static_cast<std::uint8_t>(p.height >= 256 ? 0 : p.height));
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, p.bits);
    put32(out, static_cast<std::uint32_t>(data[k].size()));
    put32(out, offsets[k]);
  }
  for (const Bytes& d : data) out.insert(out.end(), d.begin(), d.end());
  return out;
}

// The pixels and mask of a DIB icon picture: width x height at bits (32, 24, 8 or 4, palette first when it has
// one), every pixel's colour index or value one byte pattern, the mask all zero (opaque).
inline Bytes dib_icon_pixels(std::uint32_t width, std::uint32_t height, std::uint16_t bits,
                             std::uint32_t bgrx = 0x00FF0000) {
  Bytes out;
  if (bits <= 8) {
    for (std::uint32_t i = 0; i < (1u << bits); ++i) put32(out, i == 1 ? bgrx : 0);
  }
  const std::uint32_t row = ((width * bits + 31) / 32) * 4;
  for (std::uint32_t y = 0; y < height; ++y) {
    Bytes r(row, 0);
    for (std::uint32_t x = 0; x < width; ++x) {
      if (bits == 32) {
        r[x * 4] = static_cast<std::uint8_t>(bgrx), r[x * 4 + 1] = static_cast<std::uint8_t>(bgrx >> 8);
        r[x * 4 + 2] = static_cast<std::uint8_t>(bgrx >> 16), r[x * 4 + 3] = 255;
      } else if (bits == 24) {
        r[x * 3] = static_cast<std::uint8_t>(bgrx), r[x * 3 + 1] = static_cast<std::uint8_t>(bgrx >> 8);
        r[x * 3 + 2] = static_cast<std::uint8_t>(bgrx >> 16);
      } else if (bits == 8) {
        r[x] = 1;
      } else if (bits == 4) {
        r[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? 0x10 : 0x01);
      }
    }
    out.insert(out.end(), r.begin(), r.end());
  }
  out.resize(out.size() + ((width + 31) / 32) * 4 * height, 0);  // the AND mask
  return out;
}

// A WebP file ("RIFF", its size, "WEBP") holding the chunks given, each a four-letter tag and its data.
inline Bytes webp_file(const std::vector<std::pair<const char*, Bytes>>& chunks) {
  Bytes body = {'W', 'E', 'B', 'P'};
  for (const auto& [tag, data] : chunks) {
    body.insert(body.end(), tag, tag + 4);
    put32(body, static_cast<std::uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    if (data.size() % 2 == 1) body.push_back(0);
  }
  Bytes out = {'R', 'I', 'F', 'F'};
  put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline void put24(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  out.push_back(static_cast<std::uint8_t>(v >> 16));
}

// A lossless bitstream's header (VP8L) declaring width x height, then a few bytes of no picture.
inline Bytes vp8l_header(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x2F};
  put32(out, (width - 1) | ((height - 1) << 14));
  out.resize(12, 0);
  return out;
}

// A lossy key frame's header (VP8) declaring width x height.
inline Bytes vp8_header(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A};
  put16(out, width);
  put16(out, height);
  return out;
}

// The extended header (VP8X) of an animation with alpha, its canvas width x height.
inline Bytes vp8x_animation(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x12, 0, 0, 0};
  put24(out, width - 1);
  put24(out, height - 1);
  return out;
}

// An animation frame (ANMF) of width x height at (x, y), both even, holding a lossless bitstream's header.
inline Bytes animation_frame(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  Bytes out;
  put24(out, x / 2);
  put24(out, y / 2);
  put24(out, width - 1);
  put24(out, height - 1);
  put24(out, 100);
  out.push_back(0);
  const Bytes frame = webp_file({{"VP8L", vp8l_header(width, height)}});
  out.insert(out.end(), frame.begin() + 12, frame.end());
  return out;
}

// A GIF89a file's start: the logical screen (no colour table), blocks (extensions, the first frame's descriptor),
// each given whole.
inline Bytes gif_file(std::uint16_t width, std::uint16_t height, const std::vector<Bytes>& blocks) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, width);
  put16(out, height);
  out.insert(out.end(), {0, 0, 0});
  for (const Bytes& block : blocks) out.insert(out.end(), block.begin(), block.end());
  return out;
}

// An image descriptor of width x height at (left, top), without its colour table or data.
inline Bytes gif_frame(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height) {
  Bytes out = {0x2C};
  put16(out, left);
  put16(out, top);
  put16(out, width);
  put16(out, height);
  out.push_back(0);
  return out;
}

}  // namespace tessary::test
