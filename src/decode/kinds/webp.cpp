/*
 * Turns a WebP picture in memory into pixels for a sink, and checks its declared size by walking
 * the RIFF chunks. webp_decode takes one of two paths: a still picture goes through the
 * incremental decoder and reaches the sink in bands, while an animation has its first frame
 * decoded into one band as large as the canvas. On both paths the size checks come before
 * sink.begin, and alpha is laid over white before the colour profile is applied. check_webp_header
 * reads sizes from the chunk headers alone, without calling libwebp. kWebpKind ties the signature
 * test, the header check and the decoder together for the callers.
 */
#include "decode/kinds/webp.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

#include "base/byte_reader.h"
#include "base/error.h"
#include "base/processors.h"
#include "pixels/image.h"
#include "decode/colour_profile.h"
#include "decode/kinds/kind.h"
#include "decode/refusal.h"

namespace tessary::decode {
namespace {

// The cases have no break: each relies on refuse_damaged not returning, as does the [[noreturn]]
// promise.
[[noreturn]] void refuse(const std::wstring& name, VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA: refuse_damaged(name, kWebpKind, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
    case VP8_STATUS_OUT_OF_MEMORY: refuse_damaged(name, kWebpKind, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
    case VP8_STATUS_UNSUPPORTED_FEATURE: refuse_damaged(name, kWebpKind, Message(Msg::UnreadFeature));
    default: refuse_damaged(name, kWebpKind, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  }
}

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// Decodes the picture (or frame) in bytes into out, a rectangle of a surface rows `stride` pixels apart.
void decode_into(std::span<const std::uint8_t> bytes, const std::wstring& name, Pixel* out, std::int32_t width,
                 std::int32_t height, std::int32_t stride) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) refuse_damaged(name, kWebpKind, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  // In memory the bytes run B, G, R, A, which a little-endian machine reads as a Pixel of
  // 0xAARRGGBB, with alpha in the top byte.
  config.output.colorspace = MODE_BGRA;
  // libwebp's own second thread (a lossy picture's filtering beside its decoding) when the allowance has room.
  config.options.use_threads = thread_allowance() >= 2 ? 1 : 0;
  // libwebp writes straight into the caller's surface, so out must hold the whole rectangle.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(out);
  config.output.u.RGBA.stride = stride * 4;
  // The last row counts only its own width, because the rectangle may end at the last pixel of the
  // surface. A 20 x 10 frame on a canvas 100 wide gives 100 * 4 * 9 + 20 * 4 = 3680 bytes.
  config.output.u.RGBA.size = static_cast<size_t>(stride) * 4 * static_cast<size_t>(height - 1) +
                              static_cast<size_t>(width) * 4;
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  // Frees only what libwebp allocated itself, so the external pixels stay. It comes before the
  // status check because refuse does not return.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) refuse(name, status);
  // A bitstream smaller than the rectangle its container declares can decode without an error, so
  // the size is compared here as well.
  if (config.output.width != width || config.output.height != height) refuse_damaged(name, kWebpKind, Message(Msg::Sentence, Message(Msg::DataDamaged)));
}

struct IncrementalDeleter {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// A still picture decoded by libwebp's incremental decoder, the file handed to it a part at a time: after each
// part, the rows it has finished go to the sink as bands, so that the sink averages them while the rest is
// decoded. The pixels are libwebp's own, exactly as its one-call decode makes them.
void decode_in_bands(std::span<const std::uint8_t> file, const std::wstring& name, std::int32_t w, std::int32_t h,
                     bool has_alpha, const ColourConversion& colours, PixelSink& sink) {
  constexpr size_t kPart = 64 * 1024;      // of the file, handed on at a time
  constexpr std::int32_t kBandRows = 64;  // the most rows a band holds
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) refuse_damaged(name, kWebpKind, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  config.output.colorspace = MODE_BGRA;
  config.options.use_threads = thread_allowance() >= 2 ? 1 : 0;
  // The decoder keeps a pointer to config's options, so config is declared first and outlives it.
  // With no buffer of ours set, libwebp allocates the output.
  const std::unique_ptr<WebPIDecoder, IncrementalDeleter> decoder(WebPIDecode(nullptr, 0, &config));
  if (!decoder) refuse(name, VP8_STATUS_OUT_OF_MEMORY);
  sink.begin(w, h, 1);
  std::int32_t done = 0;
  size_t given = 0;
  for (;;) {
    // The count is cumulative, because WebPIUpdate takes the file from its start each time and not
    // just the new part. A file of 150000 bytes is given as 65536, 131072, then 150000.
    given = std::min(file.size(), given + kPart);
    const VP8StatusCode status = WebPIUpdate(decoder.get(), file.data(), given);
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) refuse(name, status);
    int last_y = 0, width = 0, height = 0, stride = 0;
    // The rows belong to the decoder and may be null while nothing is ready yet. last_y is the
    // number of rows finished from the top, and stride is in bytes.
    const std::uint8_t* rows = WebPIDecGetRGB(decoder.get(), &last_y, &width, &height, &stride);
    if (rows != nullptr && (width != w || height != h || last_y > h))
      refuse_damaged(name, kWebpKind, Message(Msg::Sentence, Message(Msg::DataDamaged)));
    // Sends on only the rows finished since the last pass. With done at 0 and last_y at 150, the
    // bands hold 64, 64 and 22 rows.
    while (rows != nullptr && done < last_y) {
      const std::int32_t count = std::min(kBandRows, last_y - done);
      Pixel* band = sink.band(done, count);
      for (std::int32_t r = 0; r < count; ++r) {
        // Copied row by row, since libwebp's rows are stride bytes apart while the band's are
        // packed w pixels apart.
        std::memcpy(band + static_cast<size_t>(r) * static_cast<size_t>(w),
                    rows + static_cast<size_t>(done + r) * static_cast<size_t>(stride), static_cast<size_t>(w) * 4);
      }
      const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(count);
      // The band is a copy, so changing its pixels here leaves the decoder's own rows untouched.
      if (has_alpha) {
        lay_over_white(band, pixels);
      } else if (sink.needs_clear_fourth_byte()) {
        clear_fourth_byte(band, pixels);
      }
      if (colours) colours.convert(band, pixels);
      sink.band_done(done, count);
      done += count;
    }
    if (status == VP8_STATUS_OK) break;
    // Still suspended with the whole file given: no more bytes can come, so without this the loop
    // would never end.
    if (given == file.size()) refuse(name, VP8_STATUS_NOT_ENOUGH_DATA);
  }
  if (done != h) refuse_damaged(name, kWebpKind, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
}

// The product is taken in 64 bits, so two large sides cannot wrap round to a small count.
void check_lossless_size(const std::wstring& name, std::uint64_t width, std::uint64_t height) {
  if (width * height > kMaxWebpLosslessPixels) {
    throw Error(Msg::WebpLosslessTooLarge, name, width, height);
  }
}

// The conversion from the file's ICCP chunk, empty when there is none or it is ignored. A WebP picture is always
// colour: a grey or CMYK profile is ignored.
ColourConversion colours_of(const WebPDemuxer* demux) {
  // The iterator is released only after the conversion has been built from the chunk's bytes.
  WebPChunkIterator chunk;
  if (demux == nullptr || !WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) return {};
  ColourConversion colours({chunk.chunk.bytes, chunk.chunk.size}, ProfiledPixels::Rgb);
  WebPDemuxReleaseChunkIterator(&chunk);
  return colours;
}

}  // namespace

// Gives the length of the file up to the end of its first ANMF chunk, or the whole length when
// there is none, so that later frames are not handed to the demuxer.
std::size_t webp_through_first_frame(std::span<const std::uint8_t> file) {
  const ByteReader b(file);
  std::uint64_t at = 12;  // "RIFF", its size, "WEBP"
  while (b.has(at, 8)) {
    // Header, payload and a padding byte when the size is odd: a chunk at 100 with size 33 ends at
    // 100 + 8 + 33 + 1 = 142. The sum is 64-bit, and a size running past the file is cut to the
    // file's end below.
    const std::uint64_t end = at + 8 + b.u32(at + 4) + (b.u32(at + 4) & 1);
    if (b.u8(at) == 'A' && b.u8(at + 1) == 'N' && b.u8(at + 2) == 'M' && b.u8(at + 3) == 'F')
      return static_cast<std::size_t>(std::min<std::uint64_t>(end, file.size()));
    at = end;
  }
  return file.size();
}

void webp_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &features);
  if (status != VP8_STATUS_OK) refuse(name, status);

  if (!features.has_animation) {
    check_declared_size(name, static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height));
    // Format 2 is lossless. A lossy picture with alpha is held to the same limit, as its alpha
    // plane may be stored with lossless compression.
    if (features.format == 2 || features.has_alpha) check_lossless_size(name, features.width, features.height);
    const WebPData data{file.data(), file.size()};
    // Null when the demuxer cannot parse the file; colours_of then gives no conversion, and
    // decode_in_bands judges the data itself.
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    const ColourConversion colours = colours_of(demux.get());
    decode_in_bands(file, name, features.width, features.height, features.has_alpha != 0, colours, sink);
    return;
  }

  // An animation: its canvas and first frame, from the bytes up to the end of that frame.
  const WebPData data{file.data(), webp_through_first_frame(file)};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  // The partial demuxer is needed because the bytes may stop after the first frame, short of the
  // size the RIFF header states.
  const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&data, &state));
  if (!demux || state == WEBP_DEMUX_PARSE_ERROR) refuse_damaged(name, kWebpKind, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  const ColourConversion colours = colours_of(demux.get());
  const std::uint64_t canvas_width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint64_t canvas_height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  check_declared_size(name, canvas_width, canvas_height);
  check_lossless_size(name, canvas_width, canvas_height);
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) {
    if (state != WEBP_DEMUX_DONE) refuse_damaged(name, kWebpKind, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
    refuse_damaged(name, kWebpKind, Message(Msg::AnimationHasNoFrame));
  }
  const std::int64_t x = frame.x_offset, y = frame.y_offset, fw = frame.width, fh = frame.height;
  // These bytes lie in the file's own memory, so they stay valid after the iterator is released.
  const std::span<const std::uint8_t> bytes(frame.fragment.bytes, frame.fragment.size);
  const bool complete = frame.complete != 0;
  WebPDemuxReleaseIterator(&frame);
  if (!complete) refuse_damaged(name, kWebpKind, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
  // Keeps decode_into within the canvas: its writes start at the frame's offset and rest on these
  // bounds.
  if (fw < 1 || fh < 1 || x < 0 || y < 0 || x + fw > static_cast<std::int64_t>(canvas_width) ||
      y + fh > static_cast<std::int64_t>(canvas_height)) {
    refuse_damaged(name, kWebpKind, Message(Msg::FirstFrameOutsideCanvas));
  }
  const auto w = static_cast<std::int32_t>(canvas_width), h = static_cast<std::int32_t>(canvas_height);
  sink.begin(w, h, 1);
  Pixel* whole = sink.band(0, h);
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Pixels outside the frame keep alpha 0 and so come out white once the canvas is laid over
  // white.
  std::fill(whole, whole + count, Pixel{0});  // transparent
  // The frame's first pixel is y rows down and x across: on a canvas 100 wide, offset (20, 10) is
  // pixel 1020. The stride is the canvas width, not the frame's.
  decode_into(bytes, name, whole + y * w + x, static_cast<std::int32_t>(fw), static_cast<std::int32_t>(fh), w);
  lay_over_white(whole, count);
  if (colours) colours.convert(whole, count);
  sink.band_done(0, h);
}


// Walks the chunks until one settles the size. A header that is cut short or not as expected gives
// an empty HeaderCheck instead of a refusal.
HeaderCheck check_webp_header(std::span<const std::uint8_t> file) {
  const ByteReader b(file);
  const auto is = [&b](std::uint64_t at, const char (&tag)[5]) {
    return b.has(at, 4) && b.u8(at) == static_cast<std::uint8_t>(tag[0]) && b.u8(at + 1) == static_cast<std::uint8_t>(tag[1]) &&
           b.u8(at + 2) == static_cast<std::uint8_t>(tag[2]) && b.u8(at + 3) == static_cast<std::uint8_t>(tag[3]);
  };
  // Does no bounds check of its own; callers test b.has over the whole field first.
  const auto u24 = [&b](std::uint64_t at) { return b.u16(at) | (std::uint32_t{b.u8(at + 2)} << 16); };
  if (!is(0, "RIFF") || !is(8, "WEBP")) return {};
  std::uint64_t at = 12;
  // Zero means no VP8X chunk has been seen, since a stored canvas side is at least 1 after the +
  // 1.
  std::uint64_t canvas_width = 0, canvas_height = 0;
  while (b.has(at, 8)) {
    const std::uint64_t size = b.u32(at + 4), data = at + 8;
    if (is(at, "VP8X")) {
      if (!b.has(data, 10)) return {};
      // Sides are stored less one, in 24 bits, low byte first: 7F 07 00 is 1919, so the canvas is
      // 1920 wide.
      canvas_width = u24(data + 4) + 1ull;
      canvas_height = u24(data + 7) + 1ull;
      const HeaderCheck canvas = declared_size(canvas_width, canvas_height);
      // Only a canvas that is too large ends the walk here; otherwise a later chunk still has to
      // be checked.
      if (canvas.verdict == HeaderCheck::Verdict::TooLarge) return canvas;
    } else if (is(at, "ANMF")) {
      // The first frame: x and y offsets (in units of two pixels), width - 1 and height - 1, 24 bits each.
      if (!b.has(data, 12) || canvas_width == 0) return {};
      const std::uint64_t x = u24(data) * 2ull, y = u24(data + 3) * 2ull;
      const std::uint64_t w = u24(data + 6) + 1ull, h = u24(data + 9) + 1ull;
      if (x + w > canvas_width || y + h > canvas_height) {
        return header_refusal(Message(Msg::FirstFrameOutsideCanvasAt, w, h, x, y, canvas_width, canvas_height));
      }
      // The canvas is judged, not the frame, because webp_decode gives the sink the full canvas.
      return declared_size(canvas_width, canvas_height);
    } else if (is(at, "VP8 ")) {
      // A key frame's header: 3 bytes of frame tag, the start code 9D 01 2A, then 14-bit width and height.
      if (!b.has(data, 10) || b.u8(data + 3) != 0x9D || b.u8(data + 4) != 0x01 || b.u8(data + 5) != 0x2A) return {};
      // The top two bits of each field are a scaling hint, so they are masked off: 0x4280 gives
      // 0x0280, or 640.
      return declared_size(b.u16(data + 6) & 0x3FFF, b.u16(data + 8) & 0x3FFF);
    } else if (is(at, "VP8L")) {
      // The signature byte 2F, then width - 1 and height - 1 in 14 bits each.
      if (!b.has(data, 5) || b.u8(data) != 0x2F) return {};
      const std::uint32_t bits = b.u32(data + 1);
      // For 640 x 480 the low 28 bits hold 639 + (479 << 14) = 7848575; the mask gives back 639
      // and the shift 479. The bits above, for alpha and version, are masked away.
      return declared_size((bits & 0x3FFF) + 1ull, ((bits >> 14) & 0x3FFF) + 1ull);
    }
    at = data + size + (size & 1);
  }
  // Reached when the chunks run out with no picture data found; the canvas size is then the only
  // one known.
  return canvas_width != 0 ? declared_size(canvas_width, canvas_height) : HeaderCheck{};
}

namespace {

// RIFF also opens other formats, such as WAV and AVI, so the WEBP tag at byte 8 is needed too.
bool webp_signature(std::span<const std::uint8_t> head) {
  return bytes_at(head, {'R', 'I', 'F', 'F'}) && bytes_at(head, {'W', 'E', 'B', 'P'}, 8);
}

}  // namespace

// Alpha laid over white. Limits: kMaxWebpLosslessPixels.
const PictureKind kWebpKind{PictureFormat::Webp, {L"webp", nullptr}, {L"WebP Images", nullptr}, Msg::KindWebp,
                            webp_signature, check_webp_header, webp_decode, nullptr, nullptr};

}  // namespace tessary::decode
