// libpng reports a failure by calling its error callback and then jumping (longjmp) back to the last setjmp. No
// C++ frame with something to destroy may lie between the two: each call into libpng goes through one guarded
// frame (guarded below) whose only locals are plain values, the callbacks hold nothing with a destructor, and the
// failure is recorded in plain memory and thrown as our Error from ordinary C++ code after the jump.
#include "decode/kinds/png.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <png.h>

#include "base/byte_reader.h"
#include "base/error.h"
#include "pixels/image.h"
#include "decode/colour_profile.h"
#include "decode/kinds/kind.h"
#include "decode/refusal.h"

namespace tessary::decode {
namespace {

// libpng's own limits on what an ancillary chunk may allocate and how many it keeps; the picture's size is
// checked by the program itself before libpng sees more than the header.
constexpr png_alloc_size_t kMaxChunkBytes = 8 * 1024 * 1024;
constexpr png_uint_32 kMaxKeptChunks = 1000;

// Plain memory shared with the callbacks: the bytes and where reading has got to, and the failure.
struct Reading {
  const std::uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t offset = 0;
  bool ended_early = false;
  char message[256] = "";
};

void on_error(png_structp png, png_const_charp message) {
  auto* reading = static_cast<Reading*>(png_get_error_ptr(png));
  if (reading->message[0] == '\0') std::snprintf(reading->message, sizeof reading->message, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_data(png_structp png, png_bytep out, size_t count) {
  auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
  if (reading->size - reading->offset < count) {
    reading->ended_early = true;
    png_error(png, "the file ends early");
  }
  std::memcpy(out, reading->bytes + reading->offset, count);
  reading->offset += count;
}

// The read structures, destroyed on every path.
class Decoder {
 public:
  explicit Decoder(Reading& reading) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, on_error, on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }

  bool made() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// The one frame libpng jumps back to. step runs with libpng's jump target set here; false when it failed.
struct Step {
  png_structp png;
  png_infop info;
  png_bytepp rows;
  png_uint_32 count;
};

using StepFunction = void (*)(Step&);

bool guarded(StepFunction function, Step& step) {
  if (setjmp(png_jmpbuf(step.png))) return false;
  function(step);
  return true;
}

void read_info(Step& step) { png_read_info(step.png, step.info); }
void update_info(Step& step) { png_read_update_info(step.png, step.info); }
void read_rows(Step& step) { png_read_rows(step.png, step.rows, nullptr, step.count); }

[[noreturn]] void refuse(const std::wstring& name, const Reading& reading) {
  if (reading.ended_early) refuse_damaged(name, kPngKind, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
  const std::string message = reading.message;
  if (message.find("memory") != std::string::npos)
    refuse_damaged(name, kPngKind, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
  // libpng's own words ("IDAT: CRC error") are left out: nothing in them a user could act on.
  refuse_damaged(name, kPngKind, Message(Msg::Sentence, Message(Msg::DataDamaged)));
}

// A cICP chunk's four bytes (ITU-T H.273 code points): colour primaries, transfer characteristics, matrix
// coefficients (0 for RGB, the only kind PNG holds) and whether the samples use the full range (1) or video levels
// (0). libpng 1.6.39 does not know the chunk: it is kept as an unknown chunk and read here.
struct CodedColours {
  int primaries = 0;
  int transfer = 0;
  bool full_range = true;
};

constexpr png_byte kCicp[5] = {'c', 'I', 'C', 'P', '\0'};

std::optional<CodedColours> coded_colours_of(png_structp png, png_infop info, const std::wstring& name) {
  png_unknown_chunkp chunks = nullptr;
  const int count = png_get_unknown_chunks(png, info, &chunks);
  for (int i = 0; i < count; ++i) {
    const png_unknown_chunk& chunk = chunks[i];
    if (std::memcmp(chunk.name, kCicp, 4) != 0) continue;
    if (chunk.size != 4) refuse_damaged(name, kPngKind, Message(Msg::PngCicpLength, static_cast<std::uint64_t>(chunk.size)));
    if (chunk.data[2] != 0) refuse_damaged(name, kPngKind, Message(Msg::PngCicpMatrix, int{chunk.data[2]}));
    return CodedColours{chunk.data[0], chunk.data[1], chunk.data[3] != 0};
  }
  return std::nullopt;
}

// Video levels (16 to 235) brought to the full range, each colour byte rounded to nearest; the fourth byte kept.
void expand_video_levels(Pixel* pixels, size_t count) {
  static const std::array<std::uint8_t, 256> levels = [] {
    std::array<std::uint8_t, 256> out{};
    for (int v = 0; v < 256; ++v) out[v] = static_cast<std::uint8_t>(std::clamp(((v - 16) * 255 * 2 + 219) / (2 * 219), 0, 255));
    return out;
  }();
  for (size_t i = 0; i < count; ++i) {
    const Pixel p = pixels[i];
    pixels[i] = (p & 0xFF000000u) | (Pixel{levels[(p >> 16) & 0xFF]} << 16) | (Pixel{levels[(p >> 8) & 0xFF]} << 8) |
                levels[p & 0xFF];
  }
}

// The conversion from the file's cICP code points, as a HEIF file's nclx box is converted (coded_colour_profile);
// none for HDR's PQ (16) and HLG (18) curves, whose pixels are shown as they are. A cICP chunk comes before any
// profile: a file with both is converted from its code points. Otherwise the conversion from the file's iCCP
// profile (which libpng has inflated and checked against the colour type), empty when there is none or it is
// ignored. A transparent picture is laid over its own white first, and the result converted.
ColourConversion colours_of(png_structp png, png_infop info, int colour, const std::optional<CodedColours>& coded) {
  if (coded) {
    if (coded->transfer == 16 || coded->transfer == 18) return {};
    return ColourConversion(coded_colour_profile(coded->primaries, coded->transfer), ProfiledPixels::Rgb);
  }
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 size = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &size) != PNG_INFO_iCCP || profile == nullptr) return {};
  const bool grey = (colour & PNG_COLOR_MASK_COLOR) == 0;
  return ColourConversion({profile, size}, grey ? ProfiledPixels::Grey : ProfiledPixels::Rgb);
}

// A stored sample of 16 bits brought to 8, rounded to nearest: (v * 255 + 32767) / 65535, which is what libpng's
// png_set_scale_16 gives, as a multiply and a shift (equal for every v from 0 to 65535).
inline std::uint32_t to_8_bits(std::uint32_t v) { return (v * 0xFF01u + 0x800000u) >> 24; }

// Stored pixels of R, G, B (and A) samples, 8 or 16 bits each (16-bit samples big-endian), to Pixels: B, G, R
// and the alpha or 0.
template <int Channels, int Depth>
void stored_to_pixels(const std::uint8_t* in, Pixel* out, size_t count) {
  for (size_t i = 0; i < count; ++i, in += Channels * Depth / 8) {
    if constexpr (Depth == 8) {
      const std::uint32_t a = Channels == 4 ? in[3] : 0;
      out[i] = (a << 24) | (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    } else {
      const auto sample = [in](int k) { return to_8_bits((std::uint32_t{in[2 * k]} << 8) | in[2 * k + 1]); };
      const std::uint32_t a = Channels == 4 ? sample(3) : 0;
      out[i] = (a << 24) | (sample(0) << 16) | (sample(1) << 8) | sample(2);
    }
  }
}

struct RowLayout {
  size_t bytes_per_pixel;
  void (*convert)(const std::uint8_t* in, Pixel* out, size_t count);
};

// The layouts read as stored: RGB and RGBA of 8 and 16 bits without a tRNS key; nullopt for the rest.
std::optional<RowLayout> direct_layout(int colour, int depth, bool has_trns) {
  if (has_trns || (depth != 8 && depth != 16)) return std::nullopt;
  if (colour == PNG_COLOR_TYPE_RGB)
    return depth == 8 ? RowLayout{3, stored_to_pixels<3, 8>} : RowLayout{6, stored_to_pixels<3, 16>};
  if (colour == PNG_COLOR_TYPE_RGB_ALPHA)
    return depth == 8 ? RowLayout{4, stored_to_pixels<4, 8>} : RowLayout{8, stored_to_pixels<4, 16>};
  return std::nullopt;
}

}  // namespace

void png_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) refuse_damaged(name, kPngKind, Message(Msg::NoPngSignature));
  // The header chunk comes first: its size is checked here, so that libpng's own limit (the same, per side) never
  // speaks first for a picture that is merely too large.
  static constexpr std::uint8_t kHeader[] = {'I', 'H', 'D', 'R'};
  const ByteReader header(file, ByteReader::Order::BigEndian);
  if (header.has(12, 12) && std::equal(kHeader, kHeader + 4, file.data() + 12))
    check_declared_size(name, header.u32(16), header.u32(20));

  Reading reading;
  reading.bytes = file.data();
  reading.size = file.size();
  Decoder decoder(reading);
  if (!decoder.made()) refuse_damaged(name, kPngKind, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
  png_structp png = decoder.png();
  png_infop info = decoder.info();
  png_set_read_fn(png, &reading, read_data);
  png_set_user_limits(png, static_cast<png_uint_32>(kMaxPixels), static_cast<png_uint_32>(kMaxPixels));
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, kMaxKeptChunks);

  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kCicp, 1);

  Step step{png, info, nullptr, 0};
  if (!guarded(read_info, step)) refuse(name, reading);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  check_declared_size(name, width, height);
  const std::optional<CodedColours> coded = coded_colours_of(png, info, name);
  const bool video_levels = coded && !coded->full_range;
  const ColourConversion colours = colours_of(png, info, colour, coded);

  // Rows of B, G, R, A bytes: a Pixel each with the alpha in its fourth byte (0 when the picture has none). A
  // plain RGB or RGBA picture of 8 or 16 bits, the common kind, is read as stored and brought to that layout here
  // in one pass (direct_layout); every other kind through libpng's own transforms, one pass over the row each.
  const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || has_trns;
  const int passes = png_set_interlace_handling(png);
  const std::optional<RowLayout> direct = passes == 1 ? direct_layout(colour, depth, has_trns) : std::nullopt;
  if (!direct) {
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  }
  if (!guarded(update_info, step)) refuse(name, reading);
  const size_t stored_row = static_cast<size_t>(width) * (direct ? direct->bytes_per_pixel : 4);
  if (png_get_rowbytes(png, info) != stored_row)
    refuse_damaged(name, kPngKind, Message(Msg::Sentence, Message(Msg::KindOfPixelsNotSupported)));

  const auto w = static_cast<std::int32_t>(width);
  const auto h = static_cast<std::int32_t>(height);
  sink.begin(w, h, 1);
  // Non-interlaced: bands of about 256 KiB, as the other decoders give them. Interlaced: one band of the whole
  // picture, each pass read into it through row pointers a band at a time.
  const std::int32_t band_rows = std::max<std::int32_t>(1, static_cast<std::int32_t>(256 * 1024 / (width * 4)));
  std::vector<png_bytep> rows(static_cast<size_t>(std::min(band_rows, h)));
  const auto read_into = [&](png_bytep first, size_t row_bytes, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) rows[i] = first + static_cast<size_t>(i) * row_bytes;
    step.rows = rows.data();
    step.count = static_cast<png_uint_32>(count);
    if (!guarded(read_rows, step)) refuse(name, reading);
  };
  const auto finish = [&](Pixel* pixels, std::int32_t y, std::int32_t count) {
    if (video_levels) expand_video_levels(pixels, static_cast<size_t>(w) * count);
    if (alpha) lay_over_white(pixels, static_cast<size_t>(w) * count);
    if (colours) colours.convert(pixels, static_cast<size_t>(w) * count);
    sink.band_done(y, count);
  };
  if (direct) {
    // The stored rows of a band, then the band's pixels from them.
    std::vector<std::uint8_t> stored(stored_row * rows.size());
    for (std::int32_t y = 0; y < h;) {
      const std::int32_t count = std::min(band_rows, h - y);
      read_into(stored.data(), stored_row, count);
      Pixel* band = sink.band(y, count);
      direct->convert(stored.data(), band, static_cast<size_t>(w) * count);
      finish(band, y, count);
      y += count;
    }
  } else if (passes == 1) {
    for (std::int32_t y = 0; y < h;) {
      const std::int32_t count = std::min(band_rows, h - y);
      Pixel* band = sink.band(y, count);
      read_into(reinterpret_cast<png_bytep>(band), static_cast<size_t>(w) * 4, count);
      finish(band, y, count);
      y += count;
    }
  } else {
    Pixel* whole = sink.band(0, h);
    for (int pass = 0; pass < passes; ++pass) {
      for (std::int32_t y = 0; y < h; y += band_rows)
        read_into(reinterpret_cast<png_bytep>(whole + static_cast<size_t>(y) * w), static_cast<size_t>(w) * 4,
                  std::min(band_rows, h - y));
    }
    finish(whole, 0, h);
  }
}


bool png_signature_at(std::span<const std::uint8_t> file, std::uint64_t at) {
  return at <= file.size() && bytes_at(file, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, static_cast<std::size_t>(at));
}

HeaderCheck check_png_header(std::span<const std::uint8_t> file) {
  if (!png_signature_at(file, 0)) return header_refusal(Message(Msg::NoPngSignature));
  const ByteReader b(file, ByteReader::Order::BigEndian);
  constexpr std::uint32_t kIhdr = 0x49484452;  // "IHDR"
  if (!b.has(8, 16) || b.u32(8) != 13 || b.u32(12) != kIhdr) return header_refusal(Message(Msg::NoPngHeaderFirst));
  return declared_size(b.u32(16), b.u32(20));
}

namespace {

bool png_signature(std::span<const std::uint8_t> head) { return png_signature_at(head, 0); }

}  // namespace

// Alpha (or tRNS) laid over white; no limits of its own beyond kMaxPixels, checked from the header.
const PictureKind kPngKind{PictureFormat::Png, {L"png", nullptr}, {L"PNG Images", nullptr}, Msg::KindPng,
                           png_signature, check_png_header, png_decode, nullptr, nullptr};

}  // namespace tessary::decode
