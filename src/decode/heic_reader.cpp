#include "decode/heic_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include <libheif/heif.h>

#include "base/error.h"
#include "pixels/image.h"
#include "decode/colour_profile.h"
#include "decode/heic_grid.h"
#include "decode/picture_kinds.h"
#include "decode/refusal.h"

namespace tessary::decode {
namespace {

// libheif's reasons are English sentences of its own; the user gets one of ours, in the user's language.
[[noreturn]] void refuse(const std::wstring& name, const heif_error& error) {
  switch (error.code) {
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
      refuse_damaged(name, PictureFormat::Heic, Message(Msg::UnreadFeature));
    case heif_error_Memory_allocation_error:
      if (error.subcode == heif_suberror_Security_limit_exceeded) refuse_damaged(name, PictureFormat::Heic, Message(Msg::HeicSizesBeyondReach));
      refuse_damaged(name, PictureFormat::Heic, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
    default:
      if (error.subcode == heif_suberror_End_of_data) refuse_damaged(name, PictureFormat::Heic, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
      refuse_damaged(name, PictureFormat::Heic, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  }
}

void check(const heif_error& error, const std::wstring& name) {
  if (error.code != heif_error_Ok) refuse(name, error);
}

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

// The pixels of each decoded tile of a row of tiles: its planes, while libheif holds the picture.
struct DecodedTile {
  std::unique_ptr<heif_image, ImageDeleter> image;
  RgbPlanes planes;
};

// A tile decoded alone, as libheif decodes it for the grid (its own transforms applied, then its YCbCr made RGB).
// Refused when it is not the grid's tile size: a tile that says one size and holds another.
DecodedTile decode_tile(heif_context* context, std::uint32_t id, std::int32_t tile_width, std::int32_t tile_height,
                        const std::wstring& name) {
  heif_image_handle* raw_handle = nullptr;
  check(heif_context_get_image_handle(context, id, &raw_handle), name);
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw_handle);
  const auto lies = [&](std::int64_t width, std::int64_t height) {
    refuse_damaged(name, PictureFormat::Heic, Message(Msg::HeicTileSizeDiffers, id, width, height, tile_width, tile_height));
  };
  const std::int64_t declared_width = heif_image_handle_get_width(handle.get());
  const std::int64_t declared_height = heif_image_handle_get_height(handle.get());
  if (declared_width != tile_width || declared_height != tile_height) lies(declared_width, declared_height);
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  DecodedTile tile;
  heif_image* raw_image = nullptr;
  check(heif_decode_image(handle.get(), &raw_image, heif_colorspace_undefined, heif_chroma_undefined, nullptr), name);
  tile.image.reset(raw_image);
  std::optional<RgbPlanes> planes = rgb_planes(tile.image.get(), alpha);
  if (!planes) {
    tile.image.reset();
    check(heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr),
          name);
    tile.image.reset(raw_image);
    planes = interleaved_planes(tile.image.get(), alpha);
    if (!planes) refuse_damaged(name, PictureFormat::Heic, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  }
  if (planes->width != tile_width || planes->height != tile_height) lies(planes->width, planes->height);
  tile.planes = *planes;
  return tile;
}

// Tiles decoded side by side at most, each on a thread of its own.
constexpr unsigned kTileThreads = 4;

// A grid read a row of tiles at a time: the row's tiles decoded (on a few threads), handed to the sink in bands
// of kBandRows, and let go before the next row. The decoder holds one row of tiles, never the whole picture.
// libheif hands out only the items that are not hidden, so it reads a copy of the file in which the tiles are not.
void decode_grid_in_tiles(std::span<const std::uint8_t> file, const std::wstring& name, const HeicGrid& grid,
                          const ColourConversion& colours, PixelSink& sink) {
  std::vector<std::uint8_t> shown;
  if (!grid.hidden_flags.empty()) {
    shown.assign(file.begin(), file.end());
    for (const std::uint64_t at : grid.hidden_flags) shown[static_cast<size_t>(at)] &= 0xFE;
    file = shown;
  }
  const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) refuse_damaged(name, PictureFormat::Heic, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
  check(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr), name);

  // The tiles' size: the first tile's, as libheif takes it; every tile must have it, and together they must
  // cover the grid's picture.
  heif_image_handle* raw_first = nullptr;
  check(heif_context_get_image_handle(context.get(), grid.tiles.front(), &raw_first), name);
  const std::unique_ptr<heif_image_handle, HandleDeleter> first(raw_first);
  const std::int64_t tile_width = heif_image_handle_get_width(first.get());
  const std::int64_t tile_height = heif_image_handle_get_height(first.get());
  if (tile_width < 1 || tile_height < 1 || tile_width * grid.columns < grid.width || tile_height * grid.rows < grid.height) {
    refuse_damaged(name, PictureFormat::Heic,
                   Message(Msg::HeicTilesDoNotCover, grid.columns, grid.rows, std::max<std::int64_t>(tile_width, 0),
                           std::max<std::int64_t>(tile_height, 0), grid.width, grid.height));
  }
  if (static_cast<std::uint64_t>(tile_width) * static_cast<std::uint64_t>(tile_height) > kMaxHeicPixels)
    throw Error(Msg::HeicTooLarge, name, tile_width, tile_height);
  // A row of tiles is held decoded at once: no more than a picture decoded whole may have (the message says 64).
  static_assert(kMaxHeicPixels == 64'000'000);
  const std::uint64_t row_width = static_cast<std::uint64_t>(tile_width) * ((grid.width + tile_width - 1) / tile_width);
  if (row_width * static_cast<std::uint64_t>(tile_height) > kMaxHeicPixels) {
    refuse_damaged(name, PictureFormat::Heic, Message(Msg::HeicTileRowTooLarge, row_width, tile_height));
  }

  const auto width = static_cast<std::int32_t>(grid.width), height = static_cast<std::int32_t>(grid.height);
  const auto tw = static_cast<std::int32_t>(tile_width), th = static_cast<std::int32_t>(tile_height);
  // The columns of tiles the picture shows (a grid may list more than it shows; those are not decoded).
  const std::int32_t columns = static_cast<std::int32_t>((grid.width + tile_width - 1) / tile_width);
  const unsigned threads = std::max(1u, std::min({kTileThreads, std::thread::hardware_concurrency(), static_cast<unsigned>(columns)}));
  std::vector<DecodedTile> row_of_tiles(static_cast<size_t>(columns));
  std::vector<Pixel> clipped(static_cast<size_t>(tw));
  sink.begin(width, height, grid.orientation);
  for (std::int32_t top = 0, r = 0; top < height; top += th, ++r) {
    // Tile c on thread c % threads; the first failure is thrown once all have stopped.
    std::vector<std::exception_ptr> failures(threads);
    const auto decode_some = [&](unsigned k) {
      try {
        for (std::int32_t c = static_cast<std::int32_t>(k); c < columns; c += static_cast<std::int32_t>(threads)) {
          row_of_tiles[static_cast<size_t>(c)] =
              decode_tile(context.get(), grid.tiles[static_cast<size_t>(r) * grid.columns + static_cast<size_t>(c)], tw, th, name);
        }
      } catch (...) {
        failures[k] = std::current_exception();
      }
    };
    {
      std::vector<std::thread> workers;
      for (unsigned k = 1; k < threads; ++k) workers.emplace_back(decode_some, k);
      decode_some(0);
      for (std::thread& worker : workers) worker.join();
    }
    for (const std::exception_ptr& failure : failures)
      if (failure) std::rethrow_exception(failure);

    const std::int32_t rows_here = std::min(th, height - top);
    for (std::int32_t y = 0; y < rows_here; y += kBandRows) {
      const std::int32_t count = std::min(kBandRows, rows_here - y);
      Pixel* out = sink.band(top + y, count);
      for (std::int32_t c = 0; c < columns; ++c) {
        const RgbPlanes& planes = row_of_tiles[static_cast<size_t>(c)].planes;
        const std::int32_t left = c * tw, shown_width = std::min(tw, width - left);
        for (std::int32_t i = 0; i < count; ++i) {
          Pixel* at = out + static_cast<std::ptrdiff_t>(i) * width + left;
          if (shown_width == tw) {
            planes.row(y + i, at);
          } else {
            planes.row(y + i, clipped.data());
            std::copy_n(clipped.data(), shown_width, at);
          }
          if (planes.alpha()) lay_over_white(at, static_cast<size_t>(shown_width));
        }
      }
      if (colours) colours.convert(out, static_cast<size_t>(count) * static_cast<size_t>(width));
      sink.band_done(top + y, count);
    }
    for (DecodedTile& tile : row_of_tiles) tile = {};
  }
}

}  // namespace

void heic_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
  if (!context) refuse_damaged(name, PictureFormat::Heic, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
  check(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr), name);

  heif_image_handle* raw_handle = nullptr;
  check(heif_context_get_primary_image_handle(context.get(), &raw_handle), name);
  const std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw_handle);
  // A grid without a crop or an alpha picture of its own is read a row of tiles at a time, up to the general
  // limit; its turns go to the sink as an orientation. Any other picture is decoded whole by libheif, up to
  // kMaxHeicPixels.
  const ColourConversion colours = colours_of(handle.get());
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const std::optional<HeicGrid> grid = primary_grid(file);
  if (grid && !grid->cropped && !alpha) {
    check_declared_size(name, grid->width, grid->height);
    decode_grid_in_tiles(file, name, *grid, colours, sink);
    return;
  }
  const auto check_size = [&name, in_tiles = grid.has_value()](std::int64_t width, std::int64_t height) {
    check_declared_size(name, static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)),
                        static_cast<std::uint64_t>(std::max<std::int64_t>(height, 0)));
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxHeicPixels) {
      if (in_tiles) throw Error(Msg::HeicGridNotStreamedTooLarge, name, width, height);
      throw Error(Msg::HeicTooLarge, name, width, height);
    }
  };
  check_size(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));

  // Decoded with libheif's defaults: irot and imir applied, a grid's tiles put together. libheif 1.15 converts a
  // colour picture's YCbCr, and a grey (4:0:0) picture's one luma plane, to RGB planes whatever is asked for (its
  // own conversion, as heif-convert gives it), and its road from those to interleaved 8-bit RGB is only a copy (a
  // shift first for more than 8 bits), so the planes are taken as they are and interleaved straight into the
  // bands: one or two passes and picture-sized blocks fewer. A picture that comes out otherwise (none of the test
  // pictures does) is decoded again into interleaved RGB by libheif.
  const auto decode = [&](heif_colorspace colorspace, heif_chroma chroma) {
    heif_image* raw_image = nullptr;
    check(heif_decode_image(handle.get(), &raw_image, colorspace, chroma, nullptr), name);
    return std::unique_ptr<heif_image, ImageDeleter>(raw_image);
  };
  std::unique_ptr<heif_image, ImageDeleter> image = decode(heif_colorspace_undefined, heif_chroma_undefined);
  std::optional<RgbPlanes> planes = rgb_planes(image.get(), alpha);
  if (!planes) {
    image.reset();
    image = decode(heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    planes = interleaved_planes(image.get(), alpha);
    if (!planes) refuse_damaged(name, PictureFormat::Heic, Message(Msg::Sentence, Message(Msg::DataDamaged)));
  }
  const std::int32_t width = planes->width;
  const std::int32_t height = planes->height;
  check_size(width, height);

  sink.begin(width, height, 1);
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

}  // namespace tessary::decode
