/*
 * Decodes a WebP file into a sink as one band holding the whole picture: a still picture, or an
 * animation's first frame placed on its canvas. Sizes are checked before the sink is begun, so an
 * oversized file is refused before room is asked for. The library writes straight into the sink's
 * band; transparency is then laid over white, the file's colour profile applied, and only then is
 * the band reported done. Failures are thrown as errors that name the file.
 */
#include "decode/webp_reader.h"

#include <algorithm>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

#include "base/byte_reader.h"
#include "base/error.h"
#include "pixels/image.h"
#include "decode/colour_profile.h"
#include "decode/picture_kinds.h"
#include "decode/refusal.h"

namespace tessary::decode {
namespace {

// No case needs a break, since each call throws. Statuses without a case of their own, such as a
// bitstream error, are reported as damaged data.
[[noreturn]] void refuse(const std::wstring& name, VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA: refuse_damaged(name, PictureFormat::Webp, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
    case VP8_STATUS_OUT_OF_MEMORY: refuse_damaged(name, PictureFormat::Webp, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
    case VP8_STATUS_UNSUPPORTED_FEATURE: refuse_damaged(name, PictureFormat::Webp, Message(Msg::UnreadFeature));
    default: refuse_damaged(name, PictureFormat::Webp, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  }
}

// Lets a unique_ptr own the demuxer, so that a refusal thrown midway still frees it.
struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// Decodes the picture (or frame) in bytes into out, a rectangle of a surface rows `stride` pixels apart.
void decode_into(std::span<const std::uint8_t> bytes, const std::wstring& name, Pixel* out, std::int32_t width,
                 std::int32_t height, std::int32_t stride) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) refuse_damaged(name, PictureFormat::Webp, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(out);
  config.output.u.RGBA.stride = stride * 4;
  // The last row counts only its own width, because a frame at the canvas's right edge has no full
  // stride left. On a 10 by 10 canvas, a 4 by 3 frame at (6, 7) starts at pixel 76 and spans 2 *
  // 10 + 4 = 24 pixels, ending exactly at 100; three full strides would claim 6 too many.
  config.output.u.RGBA.size = static_cast<size_t>(stride) * 4 * static_cast<size_t>(height - 1) +
                              static_cast<size_t>(width) * 4;
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  // Leaves the pixels alone, as the memory is marked external; it must run before either refusal
  // below.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) refuse(name, status);
  // A bitstream smaller than announced fits the buffer and decodes without error, so the mismatch
  // shows only here.
  if (config.output.width != width || config.output.height != height) refuse_damaged(name, PictureFormat::Webp, Message(Msg::Sentence, Message(Msg::DataDamaged)));
}

void check_lossless_size(const std::wstring& name, std::uint64_t width, std::uint64_t height) {
  if (width * height > kMaxWebpLosslessPixels) {
    throw Error(Msg::WebpLosslessTooLarge, name, width, height);
  }
}

// The conversion from the file's ICCP chunk, empty when there is none or it is ignored. A WebP picture is always
// colour: a grey or CMYK profile is ignored.
ColourConversion colours_of(const WebPDemuxer* demux) {
  WebPChunkIterator chunk;
  // A still picture is decoded without the demuxer, so a null one costs it only its profile. Chunk
  // numbers start at 1.
  if (demux == nullptr || !WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) return {};
  ColourConversion colours({chunk.chunk.bytes, chunk.chunk.size}, ProfiledPixels::Rgb);
  WebPDemuxReleaseChunkIterator(&chunk);
  return colours;
}

}  // namespace

// Gives the offset just past the first ANMF chunk, or the file's size when there is none or that
// chunk is cut short.
std::size_t webp_through_first_frame(std::span<const std::uint8_t> file) {
  const ByteReader b(file);
  std::uint64_t at = 12;  // "RIFF", its size, "WEBP"
  while (b.has(at, 8)) {
    // An odd payload is followed by a padding byte: a chunk at 12 with 5 bytes ends at 12 + 8 + 5
    // + 1 = 26. The 64-bit sum cannot wrap, and each step advances at least 8, so the walk ends.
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
    // Format 2 is lossless. A lossy picture's alpha plane may be lossless-coded too, and falls
    // under the same limit.
    if (features.format == 2 || features.has_alpha) check_lossless_size(name, features.width, features.height);
    const WebPData data{file.data(), file.size()};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    const ColourConversion colours = colours_of(demux.get());
    const std::int32_t w = features.width, h = features.height;
    sink.begin(w, h, 1);
    Pixel* whole = sink.band(0, h);
    decode_into(file, name, whole, w, h, w);
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (features.has_alpha) {
      // Also leaves the fourth bytes 0, so only an opaque picture may need the separate pass.
      lay_over_white(whole, count);
    } else if (sink.needs_clear_fourth_byte()) {
      clear_fourth_byte(whole, count);
    }
    if (colours) colours.convert(whole, count);
    sink.band_done(0, h);
    return;
  }

  // An animation: its canvas and first frame, from the bytes up to the end of that frame.
  const WebPData data{file.data(), webp_through_first_frame(file)};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  // The partial demuxer is needed because the data usually stops before the length the RIFF header
  // states.
  const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&data, &state));
  if (!demux || state == WEBP_DEMUX_PARSE_ERROR) refuse_damaged(name, PictureFormat::Webp, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  const ColourConversion colours = colours_of(demux.get());
  const std::uint64_t canvas_width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint64_t canvas_height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  check_declared_size(name, canvas_width, canvas_height);
  check_lossless_size(name, canvas_width, canvas_height);
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) {
    if (state != WEBP_DEMUX_DONE) refuse_damaged(name, PictureFormat::Webp, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
    refuse_damaged(name, PictureFormat::Webp, Message(Msg::AnimationHasNoFrame));
  }
  // Copied out before the iterator is released; the fragment points into the file's own bytes,
  // which outlive it.
  const std::int64_t x = frame.x_offset, y = frame.y_offset, fw = frame.width, fh = frame.height;
  const std::span<const std::uint8_t> bytes(frame.fragment.bytes, frame.fragment.size);
  const bool complete = frame.complete != 0;
  WebPDemuxReleaseIterator(&frame);
  if (!complete) refuse_damaged(name, PictureFormat::Webp, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
  // Keeps the decode below inside the band: on a canvas 100 wide, a frame at x = 60 may be 40 wide
  // but not 41.
  if (fw < 1 || fh < 1 || x < 0 || y < 0 || x + fw > static_cast<std::int64_t>(canvas_width) ||
      y + fh > static_cast<std::int64_t>(canvas_height)) {
    refuse_damaged(name, PictureFormat::Webp, Message(Msg::FirstFrameOutsideCanvas));
  }
  const auto w = static_cast<std::int32_t>(canvas_width), h = static_cast<std::int32_t>(canvas_height);
  sink.begin(w, h, 1);
  Pixel* whole = sink.band(0, h);
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::fill(whole, whole + count, Pixel{0});  // transparent
  decode_into(bytes, name, whole + y * w + x, static_cast<std::int32_t>(fw), static_cast<std::int32_t>(fh), w);
  // Done whether or not the frame has alpha, since the canvas around it is transparent and must
  // turn white.
  lay_over_white(whole, count);
  if (colours) colours.convert(whole, count);
  sink.band_done(0, h);
}

}  // namespace tessary::decode
