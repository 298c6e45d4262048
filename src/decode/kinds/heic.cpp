#include "decode/kinds/heic.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <exception>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <dav1d/dav1d.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include "base/byte_reader.h"
#include "decode/kinds/heif_boxes.h"
#include "base/processors.h"
#include "base/error.h"
#include "pixels/image.h"
#include "decode/colour_profile.h"
#include "decode/kinds/heic_grid.h"
#include "decode/kinds/heif_ycbcr.h"
#include "decode/kinds/kind.h"
#include "decode/refusal.h"

// libheif's own decoders (its plugins, built in; a static libheif, as every build of the readers links, has them).
const heif_decoder_plugin* get_decoder_plugin_libde265();
const heif_decoder_plugin* get_decoder_plugin_dav1d();

namespace tessary::decode {
namespace {

// libheif's reasons are English sentences of its own; the user gets one of ours, in the user's language.
[[noreturn]] void refuse(const std::wstring& name, const heif_error& error, const HeifKind& heif) {
  const PictureKind& kind = heif.kind;
  // libheif's own limits on the work a file asks for (tiles decoded, derived images, transformations, boxes) are
  // limits like the program's size limit, not damage.
  if (error.subcode == heif_suberror_Security_limit_exceeded && error.code != heif_error_Memory_allocation_error)
    throw Error(heif.too_complex, name);
  switch (error.code) {
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
      refuse_damaged(name, kind, Message(Msg::UnreadFeature));
    case heif_error_Memory_allocation_error:
      if (error.subcode == heif_suberror_Security_limit_exceeded) refuse_damaged(name, kind, Message(Msg::HeicSizesBeyondReach));
      refuse_damaged(name, kind, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
    default:
      if (error.subcode == heif_suberror_End_of_data) refuse_damaged(name, kind, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
      refuse_damaged(name, kind, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  }
}

void check(const heif_error& error, const std::wstring& name, const HeifKind& heif) {
  if (error.code != heif_error_Ok) refuse(name, error, heif);
}

// The threads each decoder libheif opens from now on runs (dav1d's n_threads, libde265's worker threads;
// __wrap_dav1d_open and __wrap_de265_start_worker_threads below), and what the last ones were opened with.
std::atomic<unsigned> decoder_threads{1};
std::atomic<int> last_av1_threads{0}, last_av1_frame_threads{0}, last_hevc_threads{0};

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct NclxDeleter {
  void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

// libheif's decoders make the YCbCr of a coded picture and libheif converts it to RGB planes on one thread. The
// readers put a decoder of their own before each of libheif's (registered with their contexts only, ranked just
// above it): it hands the picture to libheif's decoder and, when the thread's colour job asks for it, makes the RGB
// planes itself on the job's threads (heif_ycbcr.h), exactly as libheif would; libheif then finds RGB and converts
// nothing. Only the first picture decoded under a job is converted: the picture's colours, decoded before its alpha
// picture (which libheif takes as it comes).
//
// A job that keeps the picture (a coded picture with no alpha, decoded with its transforms left to the reader)
// takes the YCbCr planes themselves instead, and hands libheif a stand-in of one pixel to finish with: the reader
// then makes the RGB straight into its bands (no picture-sized RGB planes, which libheif clears before they are
// written, between them).
struct ColourJob {
  std::optional<YcbcrMatrix> item_matrix;  // from the item's nclx colr box, which libheif prefers to the stream's
  unsigned threads = 1;
  bool armed = true;
  bool keep = false;
  // What a keeping job kept: the decoded picture, its planes and the matrix they are converted with.
  std::unique_ptr<heif_image, ImageDeleter> kept{};
  YcbcrPlanes planes{};
  YcbcrMatrix matrix{};
};
thread_local ColourJob* colour_job = nullptr;

// The job of the calling thread while it lives.
class ColourJobOnThisThread {
 public:
  explicit ColourJobOnThisThread(ColourJob& job) : previous_(colour_job) { colour_job = &job; }
  ~ColourJobOnThisThread() { colour_job = previous_; }
  ColourJobOnThisThread(const ColourJobOnThisThread&) = delete;
  ColourJobOnThisThread& operator=(const ColourJobOnThisThread&) = delete;

 private:
  ColourJob* previous_;
};

std::optional<YcbcrMatrix> matrix_of(const heif_color_profile_nclx* nclx) {
  if (nclx == nullptr) return std::nullopt;
  return ycbcr_matrix(static_cast<int>(nclx->matrix_coefficients), static_cast<int>(nclx->color_primaries),
                      nclx->full_range_flag != 0);
}

// The matrix of the item's own nclx box; none when it has none.
std::optional<YcbcrMatrix> item_matrix(const heif_image_handle* handle) {
  heif_color_profile_nclx* raw = nullptr;
  const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
  const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(raw);
  return error.code == heif_error_Ok ? matrix_of(nclx.get()) : std::nullopt;
}

// The job's conversion of a decoded picture: one heif_ycbcr_planes takes made RGB 4:4:4 planes of its depth; any
// other picture left as it is, for libheif.
heif_error convert_for_job(heif_image** image) {
  ColourJob* job = colour_job;
  const heif_error ok{heif_error_Ok, heif_suberror_Unspecified, ""};
  if (job == nullptr || !job->armed) return ok;
  job->armed = false;
  heif_image* in = *image;
  const std::optional<YcbcrPlanes> convertible = heif_ycbcr_planes(in);
  if (!convertible) return ok;
  const YcbcrPlanes& planes = *convertible;
  YcbcrMatrix matrix;  // no nclx anywhere: BT.601, full range
  if (job->item_matrix) {
    matrix = *job->item_matrix;
  } else {
    heif_color_profile_nclx* raw = nullptr;
    const heif_error error = heif_image_get_nclx_color_profile(in, &raw);
    const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(raw);
    if (error.code == heif_error_Ok && nclx) matrix = *matrix_of(nclx.get());
  }

  // RGB planes of the picture's depth (libheif checks it against the coded one): the picture's size, or one pixel
  // for a keeping job.
  const std::int32_t out_width = job->keep ? 1 : planes.width, out_height = job->keep ? 1 : planes.height;
  heif_image* raw_out = nullptr;
  const heif_error no_memory{heif_error_Memory_allocation_error, heif_suberror_Unspecified, "no memory for RGB planes"};
  if (heif_image_create(out_width, out_height, heif_colorspace_RGB, heif_chroma_444, &raw_out).code != heif_error_Ok)
    return no_memory;
  std::unique_ptr<heif_image, ImageDeleter> out(raw_out);
  RgbOutPlanes rgb;
  const heif_channel rgb_channels[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
  for (int c = 0; c < 3; ++c) {
    if (heif_image_add_plane(out.get(), rgb_channels[c], out_width, out_height, planes.bits).code != heif_error_Ok)
      return no_memory;
    int stride = 0;
    rgb.plane[c] = heif_image_get_plane(out.get(), rgb_channels[c], &stride);
    rgb.stride[c] = stride;
    if (rgb.plane[c] == nullptr) return no_memory;
  }
  if (job->keep) {
    job->kept.reset(in);
    job->planes = planes;
    job->matrix = matrix;
  } else {
    ycbcr_to_rgb_on_threads(planes, matrix, rgb, job->threads);
    heif_image_release(in);
  }
  *image = out.release();
  return ok;
}

}  // namespace

std::optional<YcbcrPlanes> heif_ycbcr_planes(const heif_image* image) {
  if (heif_image_get_colorspace(image) != heif_colorspace_YCbCr || heif_image_has_channel(image, heif_channel_Alpha))
    return std::nullopt;
  YcbcrPlanes planes;
  switch (heif_image_get_chroma_format(image)) {
    case heif_chroma_420: planes.chroma_shift_x = planes.chroma_shift_y = 1; break;
    case heif_chroma_422: planes.chroma_shift_x = 1; break;
    case heif_chroma_444: break;
    default: return std::nullopt;
  }
  planes.width = heif_image_get_width(image, heif_channel_Y);
  planes.height = heif_image_get_height(image, heif_channel_Y);
  planes.bits = heif_image_get_bits_per_pixel_range(image, heif_channel_Y);
  if (planes.width <= 0 || planes.height <= 0 || planes.bits < 8 || planes.bits > 16) return std::nullopt;
  const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  for (int c = 0; c < 3; ++c) {
    const int shift_x = c == 0 ? 0 : planes.chroma_shift_x, shift_y = c == 0 ? 0 : planes.chroma_shift_y;
    const std::int64_t bytes = planes.bits > 8 ? 2 : 1;
    int stride = 0;
    planes.plane[c] = heif_image_get_plane_readonly(image, channels[c], &stride);
    planes.stride[c] = stride;
    // Every luma pixel's chroma sample must be there (libheif's own conversion assumes it).
    if (planes.plane[c] == nullptr || heif_image_get_bits_per_pixel_range(image, channels[c]) != planes.bits ||
        heif_image_get_width(image, channels[c]) < ((planes.width - 1) >> shift_x) + 1 ||
        heif_image_get_height(image, channels[c]) < ((planes.height - 1) >> shift_y) + 1 ||
        stride < (((static_cast<std::int64_t>(planes.width) - 1) >> shift_x) + 1) * bytes) {
      return std::nullopt;
    }
  }
  return planes;
}

namespace {

const heif_decoder_plugin* libheif_hevc() { return get_decoder_plugin_libde265(); }
const heif_decoder_plugin* libheif_av1() { return get_decoder_plugin_dav1d(); }

template <const heif_decoder_plugin* (*base)()>
int ranked_above(heif_compression_format format) {
  const int rank = base()->does_support_format(format);
  return rank > 0 ? rank + 1 : 0;
}

template <const heif_decoder_plugin* (*base)()>
heif_error decode_then_convert(void* decoder, heif_image** image) {
  const heif_error error = base()->decode_image(decoder, image);
  if (error.code != heif_error_Ok || *image == nullptr) return error;
  return convert_for_job(image);
}

template <const heif_decoder_plugin* (*base)()>
const heif_decoder_plugin* converting_decoder() {
  static const heif_decoder_plugin plugin = [] {
    heif_decoder_plugin p = *base();
    p.init_plugin = nullptr;  // libheif has started its own decoder already
    p.deinit_plugin = nullptr;
    p.does_support_format = ranked_above<base>;
    p.decode_image = decode_then_convert<base>;
    return p;
  }();
  return &plugin;
}

// A context of the readers: libheif's, with the converting decoders before its own.
std::unique_ptr<heif_context, ContextDeleter> readers_context() {
  std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (context) {
    heif_register_decoder(context.get(), converting_decoder<libheif_hevc>());
    heif_register_decoder(context.get(), converting_decoder<libheif_av1>());
  }
  return context;
}

// The conversion of the picture's colours to sRGB, empty when there is none: from the ICC profile of its colr
// prof or rICC box, or else from the primaries and transfer of its colr nclx box (libheif applies the box's
// matrix and range itself when it makes the RGB pixels). Of a file with both, libheif reports the profile's
// type, and the profile decides. An nclx box libheif cannot report (a code point it does not know) is taken as
// sRGB.
ColourConversion colours_of(const heif_image_handle* handle) {
  switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
      const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
      if (size == 0 || size > kMaxProfileBytes) return {};
      std::vector<std::uint8_t> profile(size);
      if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) return {};
      return ColourConversion(profile, ProfiledPixels::Rgb);
    }
    case heif_color_profile_type_nclx: {
      heif_color_profile_nclx* raw = nullptr;
      const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
      const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(raw);  // allocated even when it fails
      if (error.code != heif_error_Ok || !nclx) return {};
      return ColourConversion(coded_colour_profile(nclx->color_primaries, nclx->transfer_characteristics),
                              ProfiledPixels::Rgb);
    }
    default: return {};
  }
}

// Rows handed to the sink at a time.
constexpr std::int32_t kBandRows = 64;

// The decoded picture's samples: R, G, B (and A) planes of 8 bits a sample, or of 9 to 16 bits in two bytes,
// which libheif's own road to 8 bits shifts right by the bits above 8 (no rounding); or one interleaved 8-bit
// plane whose samples are step bytes apart (the four planes then point into it, one byte after another).
struct RgbPlanes {
  std::int32_t width = 0;
  std::int32_t height = 0;
  const std::uint8_t* plane[4] = {};  // R, G, B, A; no A for an opaque picture
  std::ptrdiff_t stride[4] = {};      // bytes from one row to the next
  int shift[4] = {};                  // bits above 8, each sample then two bytes
  std::ptrdiff_t step = 1;            // bytes from one 8-bit sample to the next

  bool alpha() const { return plane[3] != nullptr; }

  // Row y as 0xAARRGGBB (alpha 0 when opaque).
  void row(std::int32_t y, Pixel* out) const {
    const std::uint8_t* in[4];
    for (int c = 0; c < 4; ++c) in[c] = plane[c] ? plane[c] + y * stride[c] : nullptr;
    if (step == 1 && shift[0] == 0 && shift[1] == 0 && shift[2] == 0 && shift[3] == 0) {
      if (in[3]) {
        for (std::int32_t x = 0; x < width; ++x)
          out[x] = (Pixel{in[3][x]} << 24) | (Pixel{in[0][x]} << 16) | (Pixel{in[1][x]} << 8) | in[2][x];
      } else {
        for (std::int32_t x = 0; x < width; ++x) out[x] = (Pixel{in[0][x]} << 16) | (Pixel{in[1][x]} << 8) | in[2][x];
      }
      return;
    }
    for (std::int32_t x = 0; x < width; ++x) {
      Pixel pixel = 0;
      for (int c = 0; c < 4; ++c) {
        if (!in[c]) continue;
        Pixel sample = 0;
        if (shift[c] > 0) {
          std::uint16_t wide = 0;
          std::memcpy(&wide, in[c] + 2 * static_cast<std::ptrdiff_t>(x), sizeof wide);
          sample = (wide >> shift[c]) & 0xFF;
        } else {
          sample = in[c][x * step];
        }
        pixel |= sample << (c == 3 ? 24 : 16 - 8 * c);
      }
      out[x] = pixel;
    }
  }
};

// A picture libheif gave as RGB planes of one size and 8 to 16 bits (alpha taken only when the handle declares
// it, as the interleaved road does); nothing for any other layout.
std::optional<RgbPlanes> rgb_planes(const heif_image* image, bool alpha) {
  if (heif_image_get_colorspace(image) != heif_colorspace_RGB || heif_image_get_chroma_format(image) != heif_chroma_444)
    return std::nullopt;
  RgbPlanes planes;
  planes.width = heif_image_get_width(image, heif_channel_R);
  planes.height = heif_image_get_height(image, heif_channel_R);
  if (planes.width <= 0 || planes.height <= 0) return std::nullopt;
  const heif_channel channels[4] = {heif_channel_R, heif_channel_G, heif_channel_B, heif_channel_Alpha};
  for (int c = 0; c < 4; ++c) {
    if (c == 3 && !(alpha && heif_image_has_channel(image, heif_channel_Alpha))) break;
    const heif_channel channel = channels[c];
    const int bits = heif_image_get_bits_per_pixel_range(image, channel);
    if (!heif_image_has_channel(image, channel) || bits < 8 || bits > 16 ||
        heif_image_get_width(image, channel) != planes.width || heif_image_get_height(image, channel) != planes.height) {
      return std::nullopt;
    }
    int stride = 0;
    planes.plane[c] = heif_image_get_plane_readonly(image, channel, &stride);
    planes.shift[c] = bits - 8;
    planes.stride[c] = stride;
    if (planes.plane[c] == nullptr || stride < static_cast<std::int64_t>(planes.width) * (bits > 8 ? 2 : 1))
      return std::nullopt;
  }
  return planes;
}

// The interleaved RGB or RGBA picture libheif gave when asked for it.
std::optional<RgbPlanes> interleaved_planes(const heif_image* image, bool alpha) {
  RgbPlanes planes;
  planes.step = alpha ? 4 : 3;
  planes.width = heif_image_get_width(image, heif_channel_interleaved);
  planes.height = heif_image_get_height(image, heif_channel_interleaved);
  if (planes.width <= 0 || planes.height <= 0) return std::nullopt;
  int stride = 0;
  const std::uint8_t* rows = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  if (rows == nullptr || stride < static_cast<std::int64_t>(planes.width) * planes.step) return std::nullopt;
  for (int c = 0; c < (alpha ? 4 : 3); ++c) {
    planes.plane[c] = rows + c;
    planes.stride[c] = stride;
  }
  return planes;
}

// HEIC's own reading and refusals, for the grids read a row of tiles at a time.
const HeifKind kHeicHeif{kHeicKind, Msg::HeicTooLarge, Msg::HeicTooComplex};

// The pixels of each decoded tile of a row of tiles: its planes while libheif holds the picture; or, for a tile
// with no transforms and no alpha of its own, its pixels made here from its YCbCr and converted to sRGB on the
// thread that decoded it (the buffer kept for the slot's next tile).
struct DecodedTile {
  std::unique_ptr<heif_image, ImageDeleter> image;
  RgbPlanes planes;
  std::vector<Pixel> pixels;  // tile_width x tile_height, 0x00RRGGBB in sRGB, when made
  bool made = false;

  // Let go of the tile, keeping the pixels' memory.
  void release() {
    image.reset();
    planes = {};
    made = false;
  }
};

// A tile decoded alone, as libheif decodes it for the grid (its own transforms applied, then its YCbCr made RGB),
// into tile. Refused when it is not the grid's tile size: a tile that says one size and holds another. With plain
// (the grid's tiles have no irot, imir or clap), a tile without alpha gets its pixels made here.
void decode_tile(heif_context* context, std::uint32_t id, std::int32_t tile_width, std::int32_t tile_height,
                 const std::wstring& name, bool plain, const ColourConversion& colours, DecodedTile& tile) {
  heif_image_handle* raw_handle = nullptr;
  check(heif_context_get_image_handle(context, id, &raw_handle), name, kHeicHeif);
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw_handle);
  const auto lies = [&](std::int64_t width, std::int64_t height) {
    refuse_damaged(name, kHeicKind, Message(Msg::HeicTileSizeDiffers, id, width, height, tile_width, tile_height));
  };
  const std::int64_t declared_width = heif_image_handle_get_width(handle.get());
  const std::int64_t declared_height = heif_image_handle_get_height(handle.get());
  if (declared_width != tile_width || declared_height != tile_height) lies(declared_width, declared_height);
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  tile.release();
  heif_image* raw_image = nullptr;
  // Tiles are decoded side by side, each on a thread.
  ColourJob job{item_matrix(handle.get()), 1, true, plain && !alpha};
  {
    const ColourJobOnThisThread on_this_thread(job);
    check(heif_decode_image(handle.get(), &raw_image, heif_colorspace_undefined, heif_chroma_undefined, nullptr), name,
          kHeicHeif);
  }
  tile.image.reset(raw_image);
  if (job.kept) {
    tile.image.reset();  // the stand-in
    if (job.planes.width != tile_width || job.planes.height != tile_height) lies(job.planes.width, job.planes.height);
    const size_t count = static_cast<size_t>(tile_width) * static_cast<size_t>(tile_height);
    tile.pixels.resize(count);
    ycbcr_to_pixels(job.planes, job.matrix, tile.pixels.data(), 0, tile_height);
    if (colours) colours.convert(tile.pixels.data(), count);
    tile.made = true;
    return;
  }
  std::optional<RgbPlanes> planes = rgb_planes(tile.image.get(), alpha);
  if (!planes) {
    tile.image.reset();
    check(heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr),
          name, kHeicHeif);
    tile.image.reset(raw_image);
    planes = interleaved_planes(tile.image.get(), alpha);
    if (!planes) refuse_damaged(name, kHeicKind, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  }
  if (planes->width != tile_width || planes->height != tile_height) lies(planes->width, planes->height);
  tile.planes = *planes;
}

// A grid read a row of tiles at a time: the row's tiles decoded (on the decoder's threads, each tile on one, the
// next row's among them while a row is handed on), handed to the sink in bands of kBandRows, and let go. The decoder holds a row or two of
// tiles, never the whole picture.
// libheif hands out only the items that are not hidden, so it reads a copy of the file in which the tiles are not.
void decode_grid_in_tiles(std::span<const std::uint8_t> file, const std::wstring& name, const HeicGrid& grid,
                          const ColourConversion& colours, PixelSink& sink) {
  std::vector<std::uint8_t> shown;
  if (!grid.hidden_flags.empty()) {
    shown.assign(file.begin(), file.end());
    for (const std::uint64_t at : grid.hidden_flags) shown[static_cast<size_t>(at)] &= 0xFE;
    file = shown;
  }
  const std::unique_ptr<heif_context, ContextDeleter> context = readers_context();
  if (!context) refuse_damaged(name, kHeicKind, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
  check(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr), name, kHeicHeif);

  // The tiles' size: the first tile's, as libheif takes it; every tile must have it, and together they must
  // cover the grid's picture.
  heif_image_handle* raw_first = nullptr;
  check(heif_context_get_image_handle(context.get(), grid.tiles.front(), &raw_first), name, kHeicHeif);
  const std::unique_ptr<heif_image_handle, HandleDeleter> first(raw_first);
  const std::int64_t tile_width = heif_image_handle_get_width(first.get());
  const std::int64_t tile_height = heif_image_handle_get_height(first.get());
  if (tile_width < 1 || tile_height < 1 || tile_width * grid.columns < grid.width || tile_height * grid.rows < grid.height) {
    refuse_damaged(name, kHeicKind,
                   Message(Msg::HeicTilesDoNotCover, grid.columns, grid.rows, std::max<std::int64_t>(tile_width, 0),
                           std::max<std::int64_t>(tile_height, 0), grid.width, grid.height));
  }
  if (static_cast<std::uint64_t>(tile_width) * static_cast<std::uint64_t>(tile_height) > kMaxHeicPixels)
    throw Error(Msg::HeicTooLarge, name, tile_width, tile_height);
  // A row of tiles is held decoded at once: no more than a picture decoded whole may have (the message says 64).
  static_assert(kMaxHeicPixels == 64'000'000);
  const std::uint64_t row_width = static_cast<std::uint64_t>(tile_width) * ((grid.width + tile_width - 1) / tile_width);
  if (row_width * static_cast<std::uint64_t>(tile_height) > kMaxHeicPixels) {
    refuse_damaged(name, kHeicKind, Message(Msg::HeicTileRowTooLarge, row_width, tile_height));
  }

  // libheif's budget for one picture, kept over its tiles decoded one by one: at most twice the larger of 1000 and
  // the file's image items decoded, and at most twice the pixels of the distinct tiles (at least 2048 x 2048), so
  // that one item listed as thousands of tiles is refused as libheif refuses it.
  const std::uint64_t shown_columns = (grid.width + tile_width - 1) / tile_width;
  const std::uint64_t shown_rows = (grid.height + tile_height - 1) / tile_height;
  std::vector<std::uint32_t> distinct;
  for (std::uint64_t r = 0; r < shown_rows; ++r)
    for (std::uint64_t c = 0; c < shown_columns; ++c) distinct.push_back(grid.tiles[r * grid.columns + c]);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const std::uint64_t tile_pixels = static_cast<std::uint64_t>(tile_width) * static_cast<std::uint64_t>(tile_height);
  const std::uint64_t decodes = shown_columns * shown_rows;
  if (decodes > 2 * std::max<std::uint64_t>(1000, grid.image_items) ||
      decodes * tile_pixels > std::max<std::uint64_t>(2048 * 2048, 2 * distinct.size() * tile_pixels)) {
    throw Error(Msg::HeicTooComplex, name);
  }

  const auto width = static_cast<std::int32_t>(grid.width), height = static_cast<std::int32_t>(grid.height);
  const auto tw = static_cast<std::int32_t>(tile_width), th = static_cast<std::int32_t>(tile_height);
  // The columns of tiles the picture shows (a grid may list more than it shows; those are not decoded).
  const std::int32_t columns = static_cast<std::int32_t>((grid.width + tile_width - 1) / tile_width);
  // Each tile's libde265 decodes on the tile's thread itself (no worker threads: for a tile of a few blocks they
  // cost more than they give), so the tiles take the whole share.
  const std::int32_t depth = row_width * static_cast<std::uint64_t>(tile_height) * 2 <= kMaxHeicPixels ? 2 : 1;
  const unsigned threads = std::max(1u, std::min(heif_decoding_threads(), static_cast<unsigned>(columns * depth)));
  decoder_threads = 0;
  std::vector<Pixel> clipped(static_cast<size_t>(tw));

  // The tiles are decoded in order, each by the first of the threads free, up to depth rows of tiles ahead of the
  // row being handed to the sink: two when two rows fit in what a picture decoded whole may hold, so that the next
  // row is decoded while one is handed on and no thread waits for the slowest tile of a row.
  std::vector<DecodedTile> slots(static_cast<size_t>(depth) * static_cast<size_t>(columns));
  const auto slot = [&](std::int64_t r, std::int32_t c) -> DecodedTile& {
    return slots[static_cast<size_t>(r % depth) * static_cast<size_t>(columns) + static_cast<size_t>(c)];
  };
  struct Queue {
    std::mutex lock;
    std::condition_variable changed;
    std::int64_t next = 0;     // the next tile to decode, rows from the top, each from the left
    std::int64_t handed = 0;   // rows handed to the sink
    std::vector<std::int32_t> done;  // tiles decoded, a row
    std::exception_ptr failure;      // the first, thrown by this thread once the others have stopped
    bool stop = false;
  } queue;
  queue.done.assign(static_cast<size_t>(shown_rows), 0);
  const std::int64_t total = static_cast<std::int64_t>(shown_rows) * columns;
  const auto decode_tiles = [&] {
    for (;;) {
      std::int64_t t = 0;
      {
        std::unique_lock<std::mutex> hold(queue.lock);
        queue.changed.wait(hold, [&] {
          return queue.stop || queue.failure || queue.next >= total || queue.next / columns < queue.handed + depth;
        });
        if (queue.stop || queue.failure || queue.next >= total) return;
        t = queue.next++;
      }
      const std::int64_t r = t / columns;
      const auto c = static_cast<std::int32_t>(t % columns);
      try {
        // Its slot is this thread's alone: the row depth rows above has been handed on and let go.
        decode_tile(context.get(), grid.tiles[static_cast<size_t>(r) * grid.columns + static_cast<size_t>(c)], tw, th,
                    name, grid.plain_tiles, colours, slot(r, c));
        const std::lock_guard<std::mutex> hold(queue.lock);
        ++queue.done[static_cast<size_t>(r)];
      } catch (...) {
        const std::lock_guard<std::mutex> hold(queue.lock);
        if (!queue.failure) queue.failure = std::current_exception();
      }
      queue.changed.notify_all();
    }
  };
  // The threads stop and are joined whichever way this function ends.
  struct Workers {
    Queue& queue;
    std::vector<std::thread> threads;
    ~Workers() {
      {
        const std::lock_guard<std::mutex> hold(queue.lock);
        queue.stop = true;
      }
      queue.changed.notify_all();
      for (std::thread& t : threads) t.join();
    }
  } workers{queue, {}};
  try {
    for (unsigned k = 0; k < threads; ++k) workers.threads.emplace_back(decode_tiles);
  } catch (const std::system_error&) {
    if (workers.threads.empty()) refuse_damaged(name, kHeicKind, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
  }

  sink.begin(width, height, grid.orientation);
  for (std::int32_t top = 0, r = 0; top < height; top += th, ++r) {
    {
      std::unique_lock<std::mutex> hold(queue.lock);
      queue.changed.wait(hold, [&] { return queue.failure || queue.done[static_cast<size_t>(r)] == columns; });
      if (queue.failure) std::rethrow_exception(queue.failure);
    }
    const std::int32_t rows_here = std::min(th, height - top);
    for (std::int32_t y = 0; y < rows_here; y += kBandRows) {
      const std::int32_t count = std::min(kBandRows, rows_here - y);
      Pixel* out = sink.band(top + y, count);
      for (std::int32_t c = 0; c < columns; ++c) {
        const DecodedTile& tile = slot(r, c);
        const RgbPlanes& planes = tile.planes;
        const std::int32_t left = c * tw, shown_width = std::min(tw, width - left);
        for (std::int32_t i = 0; i < count; ++i) {
          Pixel* at = out + static_cast<std::ptrdiff_t>(i) * width + left;
          if (tile.made) {
            std::copy_n(tile.pixels.data() + static_cast<std::ptrdiff_t>(y + i) * tw, shown_width, at);
            continue;  // its colours converted already
          }
          if (shown_width == tw) {
            planes.row(y + i, at);
          } else {
            planes.row(y + i, clipped.data());
            std::copy_n(clipped.data(), shown_width, at);
          }
          if (planes.alpha()) lay_over_white(at, static_cast<size_t>(shown_width));
          if (colours) colours.convert(at, static_cast<size_t>(shown_width));
        }
      }
      sink.band_done(top + y, count);
    }
    for (std::int32_t c = 0; c < columns; ++c) slot(r, c).release();
    {
      const std::lock_guard<std::mutex> hold(queue.lock);
      ++queue.handed;
    }
    queue.changed.notify_all();
  }
}

}  // namespace

}  // namespace tessary::decode

// libheif opens a dav1d decoder for each AV1 picture it decodes (every tile of a grid) with dav1d's default
// settings, which take a thread for every processor, frame threads among them, and frames up to libheif's own
// limit of 32768 x 32768. Its call to dav1d_open is linked here (the linker's --wrap, set beside the libraries in
// the build) and given the decoder process's own: the threads heif_decode allots, no frame threads (a still
// picture is one frame, and each frame thread holds a frame's worth of memory), and frames up to kMaxHeicPixels.
extern "C" int __real_dav1d_open(Dav1dContext** context, const Dav1dSettings* settings);
extern "C" int __wrap_dav1d_open(Dav1dContext** context, const Dav1dSettings* settings) {
  Dav1dSettings ours = *settings;
  // At least one: dav1d takes 0 for a thread for every processor (a grid read in tiles gives its decoders none of
  // their own, libde265's meaning of 0).
  ours.n_threads = static_cast<int>(std::max(1u, tessary::decode::decoder_threads.load()));
  ours.max_frame_delay = 1;
  ours.frame_size_limit = static_cast<unsigned>(
      std::min<std::uint64_t>(tessary::decode::kMaxHeicPixels,
                              settings->frame_size_limit ? settings->frame_size_limit : tessary::decode::kMaxHeicPixels));
  tessary::decode::last_av1_threads = ours.n_threads;
  tessary::decode::last_av1_frame_threads = ours.max_frame_delay;
  return __real_dav1d_open(context, &ours);
}

// libheif's HEVC decoder starts one worker thread for libde265 (the thread it decodes on waits for it); the call
// is linked here (--wrap, beside the libraries in the build) and given the threads heif_decode allots instead:
// libde265 then decodes a picture's rows of blocks side by side (the wavefronts x265 writes) and filters them on
// those threads.
extern "C" int __real_de265_start_worker_threads(void* context, int threads);
extern "C" int __wrap_de265_start_worker_threads(void* context, int /*threads*/) {
  const int ours = static_cast<int>(tessary::decode::decoder_threads.load());
  tessary::decode::last_hevc_threads = ours;
  return __real_de265_start_worker_threads(context, ours);
}

namespace tessary::decode {

int heif_last_hevc_threads() { return last_hevc_threads.load(); }

Av1Settings heif_last_av1_settings() { return {last_av1_threads.load(), last_av1_frame_threads.load()}; }

unsigned heif_decoding_threads() { return std::clamp(thread_allowance(), 1u, kMaxHeifThreads); }

HeifThreads heif_threads(unsigned threads, std::size_t tiles) {
  threads = std::max(threads, 1u);
  // libheif decodes a grid's tiles on threads of its own, up to four at once (its default); each tile's AV1
  // decoder gets what is left over.
  const unsigned tiles_at_once =
      tiles > 1 ? static_cast<unsigned>(std::min<std::size_t>({tiles, 4, threads})) : 1;
  return {tiles_at_once, std::max(1u, threads / tiles_at_once)};
}

void heic_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  heif_decode(file, name, sink, {kHeicKind, Msg::HeicTooLarge, Msg::HeicTooComplex}, check_heic_header(file).tiles);
}

void heif_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink, const HeifKind& heif,
                 std::size_t tiles) {
  const PictureKind& kind = heif.kind;
  const std::unique_ptr<heif_context, ContextDeleter> context = readers_context();
  if (!context) refuse_damaged(name, kind, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
  const HeifThreads threads = heif_threads(heif_decoding_threads(), tiles);
  heif_context_set_max_decoding_threads(context.get(), threads.tiles_at_once > 1 ? static_cast<int>(threads.tiles_at_once) : 0);
  decoder_threads = threads.decoder_threads;
  check(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr), name, heif);

  heif_image_handle* raw_handle = nullptr;
  check(heif_context_get_primary_image_handle(context.get(), &raw_handle), name, heif);
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw_handle);
  // A HEIC grid without a crop or an alpha picture of its own is read a row of tiles at a time, up to the general
  // limit; its turns go to the sink as an orientation. Any other picture is decoded whole by libheif, up to
  // kMaxHeicPixels.
  const ColourConversion colours = colours_of(handle.get());
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const std::optional<HeicGrid> grid = &kind == &kHeicKind ? primary_grid(file) : std::nullopt;
  const std::optional<CodedPrimary> coded = coded_primary(file);
  if (grid && !grid->cropped && !alpha) {
    check_declared_size(name, grid->width, grid->height);
    decode_grid_in_tiles(file, name, *grid, colours, sink);
    return;
  }
  const auto check_size = [&name, &heif, in_tiles = grid.has_value()](std::int64_t width, std::int64_t height) {
    check_declared_size(name, static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)),
                        static_cast<std::uint64_t>(std::max<std::int64_t>(height, 0)));
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxHeicPixels) {
      if (in_tiles) throw Error(Msg::HeicGridNotStreamedTooLarge, name, width, height);
      throw Error(heif.too_large, name, width, height);
    }
  };
  check_size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
  // libheif makes each derived picture it decodes (a grid, an overlay, among them the tiles of a grid) whole, on a
  // canvas of the size its own data says, whatever its ispe or the part shown: one larger than a picture decoded
  // whole may be would hold that much memory for nothing shown, and the file is refused before any is made.
  if (largest_derived_canvas(file) > kMaxHeicPixels) throw Error(heif.too_complex, name);


  // Decoded with libheif's defaults: irot and imir applied, a grid's tiles put together. libheif 1.15 converts a
  // colour picture's YCbCr, and a grey (4:0:0) picture's one luma plane, to RGB planes whatever is asked for (its
  // own conversion, as heif-convert gives it), and its road from those to interleaved 8-bit RGB is only a copy (a
  // shift first for more than 8 bits), so the planes are taken as they are and interleaved straight into the
  // bands: one or two passes and picture-sized blocks fewer. A picture that comes out otherwise (none of the test
  // pictures does) is decoded again into interleaved RGB by libheif.
  //
  // A coded picture's colours are made RGB on the decoder's threads; a grid's tiles (decoded by libheif on threads
  // of its own, or one after another here) and the pictures of a derived one are left to libheif. A coded picture
  // with neither a crop nor alpha is decoded with its turns left to the sink (its orientation), and its YCbCr planes
  // made RGB straight into the bands.
  const bool streamed = coded && !coded->cropped && !alpha;
  const int orientation = streamed ? coded->orientation : 1;
  const std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(
      streamed ? heif_decoding_options_alloc() : nullptr, heif_decoding_options_free);
  if (options) options->ignore_transformations = 1;
  const auto decode = [&](heif_colorspace colorspace, heif_chroma chroma) {
    heif_image* raw_image = nullptr;
    check(heif_decode_image(handle.get(), &raw_image, colorspace, chroma, options.get()), name, heif);
    return std::unique_ptr<heif_image, ImageDeleter>(raw_image);
  };
  std::unique_ptr<heif_image, ImageDeleter> image;
  ColourJob job{item_matrix(handle.get()), threads.decoder_threads, coded.has_value(), streamed};
  {
    const ColourJobOnThisThread on_this_thread(job);
    image = decode(heif_colorspace_undefined, heif_chroma_undefined);
  }
  if (job.kept) {
    image.reset();  // the stand-in
    const YcbcrPlanes& kept = job.planes;
    check_size(kept.width, kept.height);
    sink.begin(kept.width, kept.height, orientation);
    // Bands of a few rows for each thread, each band's rows made on the threads at once.
    const std::int32_t band_rows = kBandRows / 2 * static_cast<std::int32_t>(std::max(1u, threads.decoder_threads));
    YcbcrBands bands(kept, job.matrix, threads.decoder_threads, &colours);
    for (std::int32_t y = 0; y < kept.height; y += band_rows) {
      const std::int32_t count = std::min(band_rows, kept.height - y);
      Pixel* out = sink.band(y, count);
      bands.make(out, y, count);  // the colours converted too
      sink.band_done(y, count);
    }
    return;
  }
  std::optional<RgbPlanes> planes = rgb_planes(image.get(), alpha);
  if (!planes) {
    image.reset();
    image = decode(heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    planes = interleaved_planes(image.get(), alpha);
    if (!planes) refuse_damaged(name, kind, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  }
  const std::int32_t width = planes->width;
  const std::int32_t height = planes->height;
  check_size(width, height);

  sink.begin(width, height, orientation);
  for (std::int32_t y = 0; y < height; y += kBandRows) {
    const std::int32_t count = std::min(kBandRows, height - y);
    Pixel* out = sink.band(y, count);
    for (std::int32_t r = 0; r < count; ++r) {
      planes->row(y + r, out + static_cast<std::ptrdiff_t>(r) * width);
    }
    if (planes->alpha()) lay_over_white(out, static_cast<size_t>(count) * static_cast<size_t>(width));
    if (colours) colours.convert(out, static_cast<size_t>(count) * static_cast<size_t>(width));
    sink.band_done(y, count);
  }
}


namespace {

using heif_boxes::Box;
using heif_boxes::Boxes;
using heif_boxes::four;

// An iloc field of `bytes` (0, 4 or 8) bytes at at; false when it does not fit before end.
bool sized_number(const ByteReader& b, std::uint64_t& at, std::uint64_t end, unsigned bytes, std::uint64_t& value) {
  value = 0;
  return bytes != 2 && heif_boxes::number(b, at, end, bytes, value);
}

// Where an item's data lies, from its iloc entry: in the file (construction method 0) or in the idat box (1);
// only a single extent is followed.
struct ItemPlace {
  bool found = false;
  unsigned method = 0;
  std::uint64_t offset = 0, length = 0;
};

ItemPlace find_item_place(const ByteReader& b, const Box& iloc, std::uint32_t item) {
  ItemPlace place;
  std::uint64_t at = iloc.data;
  if (at + 8 > iloc.end) return place;
  const unsigned version = b.u8(at);
  const unsigned sizes = b.u16(at + 4);
  const unsigned offset_size = sizes >> 12, length_size = (sizes >> 8) & 15, base_size = (sizes >> 4) & 15;
  const unsigned index_size = version == 1 || version == 2 ? sizes & 15 : 0;
  at += 6;
  std::uint64_t count = 0;
  if (version < 2) {
    count = b.u16(at);
    at += 2;
  } else {
    if (at + 4 > iloc.end) return place;
    count = b.u32(at);
    at += 4;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t id = 0;
    if (!sized_number(b, at, iloc.end, version < 2 ? 0 : 4, id)) return place;
    if (version < 2) {
      if (at + 2 > iloc.end) return place;
      id = b.u16(at);
      at += 2;
    }
    unsigned method = 0;
    if (version == 1 || version == 2) {
      if (at + 2 > iloc.end) return place;
      method = b.u16(at) & 15;
      at += 2;
    }
    std::uint64_t base = 0, extents = 0;
    if (at + 2 > iloc.end) return place;
    at += 2;  // data reference index
    if (!sized_number(b, at, iloc.end, base_size, base) || at + 2 > iloc.end) return place;
    extents = b.u16(at);
    at += 2;
    for (std::uint64_t e = 0; e < extents; ++e) {
      std::uint64_t index = 0, offset = 0, length = 0;
      if (!sized_number(b, at, iloc.end, index_size, index) || !sized_number(b, at, iloc.end, offset_size, offset) ||
          !sized_number(b, at, iloc.end, length_size, length)) {
        return place;
      }
      if (id == item && e == 0) place = {extents == 1, method, base + offset, length};
    }
    if (id == item) return place;
  }
  return place;
}

}  // namespace

// The check itself; most_tiles (0 when called) gets the tiles of its largest grid as far as it read them.
static HeaderCheck check_heif_boxes(std::span<const std::uint8_t> file, std::size_t& most_tiles) {
  const ByteReader b(file, ByteReader::Order::BigEndian);
  Box box, meta;
  bool has_meta = false;
  for (Boxes top(b, 0, b.size()); top.next(box);) {
    if (box.type == four("meta")) {
      meta = box;
      has_meta = true;
      break;
    }
  }
  if (!has_meta || meta.data + 4 > meta.end) return {};

  std::uint64_t primary = 0;
  bool has_primary = false, primary_is_grid = false;
  Box iloc{}, idat{}, ipco{}, ipma{};
  for (Boxes children(b, meta.data + 4, meta.end); children.next(box);) {
    if (box.type == four("pitm") && box.data + 6 <= box.end) {
      primary = b.u8(box.data) == 0 ? b.u16(box.data + 4) : (box.data + 8 <= box.end ? b.u32(box.data + 4) : 0);
      has_primary = true;
    } else if (box.type == four("iloc")) {
      iloc = box;
    } else if (box.type == four("idat")) {
      idat = box;
    } else if (box.type == four("iref") && box.data + 4 <= box.end) {
      // References by kind: the from item, a 16-bit count, the to items. A grid's tiles are its dimg references.
      const unsigned id_bytes = b.u8(box.data) == 0 ? 2 : 4;
      for (Boxes refs(b, box.data + 4, box.end); refs.next(box);) {
        if (box.type == four("dimg") && box.data + id_bytes + 2 <= box.end)
          most_tiles = std::max<std::size_t>(most_tiles, b.u16(box.data + id_bytes));
      }
    } else if (box.type == four("iprp")) {
      for (Boxes props(b, box.data, box.end); props.next(box);) {
        if (box.type == four("ipco")) ipco = box;
        if (box.type == four("ipma")) ipma = box;
      }
    }
  }
  if (most_tiles > kMaxHeicTiles) {
    return header_refusal(Message(Msg::HeicGridTooManyTiles, most_tiles, kMaxHeicTiles));
  }
  if (!has_primary) return {};
  // The primary item's type, from its infe entry in iinf (versions 2 and 3 carry the type).
  for (Boxes children(b, meta.data + 4, meta.end); children.next(box);) {
    if (box.type != four("iinf") || box.data + 6 > box.end) continue;
    const std::uint64_t first = box.data + (b.u8(box.data) == 0 ? 6 : 8);
    for (Boxes entries(b, first, box.end); entries.next(box);) {
      if (box.type != four("infe") || box.data + 12 > box.end) continue;
      const unsigned version = b.u8(box.data);
      if (version < 2) continue;
      const std::uint64_t id = version == 2 ? b.u16(box.data + 4) : b.u32(box.data + 4);
      const std::uint64_t type_at = box.data + (version == 2 ? 8 : 10);
      if (id == primary && type_at + 4 <= box.end) primary_is_grid = b.u32(type_at) == four("grid");
    }
  }

  // The primary item's ispe: its property indexes (from 1) in ipma, the properties in order in ipco.
  std::uint64_t width = 0, height = 0;
  if (ipma.end > ipma.data + 8 && ipco.end > ipco.data) {
    const unsigned version = b.u8(ipma.data);
    const bool wide_index = (b.u32(ipma.data) & 1) != 0;
    std::uint64_t at = ipma.data + 4;
    const std::uint64_t entries = b.u32(at);
    at += 4;
    for (std::uint64_t i = 0; i < entries && at < ipma.end; ++i) {
      const unsigned id_bytes = version < 1 ? 2 : 4;
      if (at + id_bytes + 1 > ipma.end) break;
      const std::uint64_t id = id_bytes == 2 ? b.u16(at) : b.u32(at);
      const unsigned associations = b.u8(at + id_bytes);
      at += id_bytes + 1;
      for (unsigned a = 0; a < associations; ++a) {
        if (at + (wide_index ? 2 : 1) > ipma.end) break;
        const std::uint64_t index = wide_index ? b.u16(at) & 0x7FFF : b.u8(at) & 0x7F;
        at += wide_index ? 2 : 1;
        if (id != primary || index == 0) continue;
        std::uint64_t n = 0;
        for (Boxes props(b, ipco.data, ipco.end); props.next(box);) {
          if (++n != index) continue;
          if (box.type == four("ispe") && box.data + 12 <= box.end) {
            width = b.u32(box.data + 4);
            height = b.u32(box.data + 8);
          }
          break;
        }
      }
    }
  }

  // A grid's data: version, flags (bit 0: 32-bit sizes), rows - 1, columns - 1, the output width and height.
  if (primary_is_grid && iloc.end > iloc.data) {
    const ItemPlace place = find_item_place(b, iloc, static_cast<std::uint32_t>(primary));
    std::uint64_t at = place.offset;
    if (place.found && place.method == 1) at = idat.end > idat.data ? idat.data + place.offset : b.size();
    if (place.found && place.method <= 1 && b.has(at, 8) && (place.method == 0 || at + 8 <= idat.end)) {
      const bool wide = (b.u8(at + 1) & 1) != 0;
      std::uint64_t grid_width = 0, grid_height = 0;
      if (!wide) {
        grid_width = b.u16(at + 4);
        grid_height = b.u16(at + 6);
      } else if (b.has(at, 12)) {
        grid_width = b.u32(at + 4);
        grid_height = b.u32(at + 8);
      }
      const HeaderCheck grid = declared_size(grid_width, grid_height);
      if (grid.verdict == HeaderCheck::Verdict::TooLarge) return grid;
      if (width != 0 && grid_width != 0 && (grid_width != width || grid_height != height)) {
        return header_refusal(Message(Msg::HeicGridSizeDiffers, grid_width, grid_height, width, height));
      }
    }
  }
  return declared_size(width, height);
}

HeaderCheck check_heic_header(std::span<const std::uint8_t> file) {
  std::size_t tiles = 0;
  HeaderCheck check = check_heif_boxes(file, tiles);
  check.tiles = tiles;
  return check;
}

bool heif_brands_say_avif(std::span<const std::uint8_t> head) {
  const ByteReader b(head, ByteReader::Order::BigEndian);
  if (!b.has(0, 12) || b.u32(4) != 0x66747970) return false;  // "ftyp"
  const auto avif_brand = [&b](std::size_t at) { return b.u32(at) == 0x61766966 || b.u32(at) == 0x61766973; };
  if (avif_brand(8)) return true;
  // The compatible brands follow the major brand and its minor version, to the box's end.
  const std::size_t end = std::min<std::size_t>(b.u32(0), head.size());
  for (std::size_t at = 16; at + 4 <= end; at += 4)
    if (avif_brand(at)) return true;
  return false;
}

namespace {

// An ftyp box first, its major brand one of HEIF's, and none of its brands AVIF's (heif_brands_say_avif).
bool heic_signature(std::span<const std::uint8_t> head) {
  if (!bytes_at(head, {'f', 't', 'y', 'p'}, 4) || heif_brands_say_avif(head)) return false;
  static constexpr const char* kBrands[] = {"heic", "heix", "hevc", "heim", "heis", "hevm", "hevs", "mif1", "msf1"};
  for (const char* brand : kBrands) {
    if (bytes_at(head, {static_cast<std::uint8_t>(brand[0]), static_cast<std::uint8_t>(brand[1]),
                        static_cast<std::uint8_t>(brand[2]), static_cast<std::uint8_t>(brand[3])},
                 8)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Alpha laid over white. Limits: kMaxHeicPixels, kMaxHeicTiles.
const PictureKind kHeicKind{PictureFormat::Heic, {L"heic", L"heif"}, {L"HEIC Images", L"HEIF Images"}, Msg::KindHeic,
                            heic_signature, check_heic_header, heic_decode, nullptr, nullptr};

}  // namespace tessary::decode
