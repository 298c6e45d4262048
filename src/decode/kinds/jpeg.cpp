// libjpeg reports failures through its error manager, whose default ends the process. Here error_exit throws
// a C++ exception instead: libjpeg-turbo's C code is built with the unwind tables that x86-64 Windows requires of
// every function, so the exception passes through its frames to jpeg_decode, where the decompressor is destroyed
// by its owner. Warnings that mean lost or corrupt data throw the same way.
#include "decode/kinds/jpeg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "base/byte_source.h"
#include "base/error.h"
#include "decode/colour_profile.h"
#include "decode/exif.h"
#include "decode/kinds/kind.h"
#include "decode/refusal.h"

namespace tessary::decode {
namespace {

// What went wrong, as the program words it. libjpeg's own words (its English, "Corrupt JPEG data: bad Huffman
// code") are left out: they name nothing a user could act on that the program's reason does not say.
struct JpegFailure : std::exception {
  explicit JpegFailure(Message reason, bool unsupported = false)
      : reason(std::move(reason)), unsupported(unsupported) {}
  Message reason;
  bool unsupported;  // a JPEG, but of a kind the program does not read
};

[[noreturn]] void fail(j_common_ptr info, Message what) {
  const int code = info->err->msg_code;
  throw JpegFailure(Message(Msg::Sentence, std::move(what)),
                    code == JERR_BAD_PRECISION || code == JERR_SOF_UNSUPPORTED || code == JERR_IMAGE_TOO_BIG);
}

Message described(int code) {
  switch (code) {
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF: return Message(Msg::FileEndsTooEarly);
    case JERR_NO_SOI:
    case JERR_SOI_DUPLICATE:
    case JERR_SOF_NO_SOS:
    case JERR_SOF_DUPLICATE:
    case JERR_EMPTY_IMAGE:
    case JERR_BAD_LENGTH:
    case JERR_BAD_COMPONENT_ID:
    case JERR_COMPONENT_COUNT:
    case JERR_BAD_SAMPLING: return Message(Msg::HeaderNotValid);
    case JERR_BAD_PRECISION: return Message(Msg::SamplesOver8Bits);
    case JERR_SOF_UNSUPPORTED: return Message(Msg::CodedLosslessOrHierarchical);
    case JERR_IMAGE_TOO_BIG: return Message(Msg::JpegSideOverLimit, static_cast<long>(JPEG_MAX_DIMENSION));
    case JERR_OUT_OF_MEMORY: return Message(Msg::NotEnoughMemory);
    default: return Message(Msg::DataDamaged);
  }
}

void error_exit(j_common_ptr info) { fail(info, described(info->err->msg_code)); }

// Warnings (level -1) that mean the picture's data is missing or corrupt: libjpeg would go on and fill the rest
// with grey. Others (an unknown JFIF revision, stray bytes between segments) leave the picture whole.
void emit_message(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL: fail(info, described(info->err->msg_code));
    default: return;
  }
}

void progress_monitor(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxJpegScans) {
    throw JpegFailure(Message(Msg::TooManyScans, kMaxJpegScans));
  }
}

// The source manager: the file's bytes through a buffer of our own; memory is read in place.
constexpr size_t kBufferBytes = 64 * 1024;

struct Source {
  jpeg_source_mgr manager{};
  ByteSource* bytes = nullptr;
  MemoryBytes* memory = nullptr;     // the same bytes when they are in memory: taken in place, all at once
  std::vector<std::uint8_t> buffer;  // otherwise read through this
};

void init_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr info) {
  auto* source = reinterpret_cast<Source*>(info->src);
  size_t count = 0;
  if (source->memory != nullptr) {
    const std::span<const std::uint8_t> rest = source->memory->take_all();
    source->manager.next_input_byte = rest.data();
    count = rest.size();
  } else {
    count = source->bytes->read(source->buffer.data(), source->buffer.size());
    source->manager.next_input_byte = source->buffer.data();
  }
  if (count == 0) {
    // The file ends before its end marker.
    info->err->msg_code = JWRN_JPEG_EOF;
    fail(reinterpret_cast<j_common_ptr>(info), described(JWRN_JPEG_EOF));
  }
  source->manager.bytes_in_buffer = count;
  return TRUE;
}

void skip_input_data(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* manager = info->src;
  auto remaining = static_cast<size_t>(count);
  while (remaining > manager->bytes_in_buffer) {
    remaining -= manager->bytes_in_buffer;
    manager->bytes_in_buffer = 0;
    fill_input_buffer(info);
  }
  manager->next_input_byte += remaining;
  manager->bytes_in_buffer -= remaining;
}

void term_source(j_decompress_ptr) {}

// The decompressor, destroyed on every path.
class Decompressor {
 public:
  explicit Decompressor(ByteSource& bytes) {
    info_.err = jpeg_std_error(&errors_);
    errors_.error_exit = error_exit;
    errors_.emit_message = emit_message;
    progress_.progress_monitor = progress_monitor;
    jpeg_create_decompress(&info_);
    info_.progress = &progress_;
    source_.bytes = &bytes;
    source_.memory = dynamic_cast<MemoryBytes*>(&bytes);
    if (source_.memory == nullptr) source_.buffer.resize(kBufferBytes);
    source_.manager.init_source = init_source;
    source_.manager.fill_input_buffer = fill_input_buffer;
    source_.manager.skip_input_data = skip_input_data;
    source_.manager.resync_to_restart = jpeg_resync_to_restart;
    source_.manager.term_source = term_source;
    info_.src = &source_.manager;
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() { jpeg_destroy_decompress(&info_); }

  jpeg_decompress_struct* operator->() { return &info_; }
  jpeg_decompress_struct* get() { return &info_; }

 private:
  jpeg_decompress_struct info_{};
  jpeg_error_mgr errors_{};
  jpeg_progress_mgr progress_{};
  Source source_;
};

int orientation_of(jpeg_decompress_struct* info) {
  for (jpeg_saved_marker_ptr marker = info->marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1) continue;
    if (const int orientation = exif_orientation({marker->data, marker->data_length}); orientation != 0)
      return orientation;
  }
  return 1;
}

// C, M, Y, K rows to 0x00RRGGBB in place (four bytes in, four out). Adobe's files store the inks inverted
// (255 is no ink), others plainly; either way a channel is (255 - ink) * (255 - black) / 255, rounded.
void cmyk_to_pixels(Pixel* pixels, size_t count, bool inverted) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(pixels);
  for (size_t i = 0; i < count; ++i, bytes += 4) {
    unsigned c = bytes[0], m = bytes[1], y = bytes[2], k = bytes[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    const unsigned r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (y * k + 127) / 255;
    pixels[i] = rgb(r, g, b);
  }
}

// The conversion from the ICC profile of the file's APP2 markers (libjpeg joins a profile split over several in
// their sequence order), empty when there is none or it is ignored.
ColourConversion colours_of(jpeg_decompress_struct* info, bool cmyk) {
  JOCTET* bytes = nullptr;
  unsigned int size = 0;
  if (!jpeg_read_icc_profile(info, &bytes, &size)) return {};
  const std::unique_ptr<JOCTET, decltype(&std::free)> owned(bytes, &std::free);
  ProfiledPixels pixels = ProfiledPixels::Rgb;
  if (cmyk)
    pixels = info->saw_Adobe_marker ? ProfiledPixels::InvertedCmyk : ProfiledPixels::Cmyk;
  else if (info->jpeg_color_space == JCS_GRAYSCALE)
    pixels = ProfiledPixels::Grey;
  return ColourConversion({bytes, size}, pixels);
}

// Only the columns the sink reads are decoded, when it reads fewer than all (a region): the Huffman data is read
// whole, but the inverse DCT, upsampling and colour conversion skip the other columns. libjpeg starts the rows
// at the iMCU column at or left of the offset asked, and its smooth upsampling treats the ends of the cut rows as
// the picture's edges, which changes the chroma of the outermost pixels; so a margin of kCropMargin columns is
// decoded beyond each side of those read, wider than the reach of any upsampling, and the read columns are then
// exactly those of the whole decode. Returns the width of the rows decoded.
constexpr std::int32_t kCropMargin = 32;

std::int32_t crop_to_read_columns(jpeg_decompress_struct* info, PixelSink& sink) {
  const auto width = static_cast<std::int32_t>(info->output_width);
  const std::optional<Columns> read = sink.columns_read();
  if (!read) return width;
  const std::int32_t left = std::max(0, read->left - kCropMargin);
  const std::int32_t right = std::min(width, read->right + kCropMargin);
  if (left == 0 && right == width) return width;
  auto offset = static_cast<JDIMENSION>(left);
  auto count = static_cast<JDIMENSION>(right - left);
  jpeg_crop_scanline(info, &offset, &count);  // offset moved left to an iMCU column, count widened to match
  sink.columns_given({static_cast<std::int32_t>(offset), static_cast<std::int32_t>(offset + count)});
  return static_cast<std::int32_t>(count);
}

void decode(Decompressor& jpeg, const std::wstring& name, PixelSink& sink) {
  jpeg_save_markers(jpeg.get(), JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(jpeg.get(), JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(jpeg.get(), TRUE);
  check_declared_size(name, jpeg->image_width, jpeg->image_height);

  const bool cmyk = jpeg->jpeg_color_space == JCS_CMYK || jpeg->jpeg_color_space == JCS_YCCK;
  const ColourConversion colours = colours_of(jpeg.get(), cmyk);
  jpeg->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg->dct_method = JDCT_ISLOW;
  jpeg->do_fancy_upsampling = TRUE;
  jpeg->scale_num = jpeg->scale_denom = 1;
  const int orientation = orientation_of(jpeg.get());
  jpeg_start_decompress(jpeg.get());

  const auto height = static_cast<std::int32_t>(jpeg->output_height);
  sink.begin(static_cast<std::int32_t>(jpeg->output_width), height, orientation);
  // The rows as decoded: all columns, or only those the sink reads and a margin on each side.
  const std::int32_t width = crop_to_read_columns(jpeg.get(), sink);

  // A band of rows of about 256 KiB at a time, as the other decoders give them.
  const std::int32_t band_rows = std::max<std::int32_t>(1, static_cast<std::int32_t>(256 * 1024 / (width * 4)));
  std::vector<JSAMPROW> rows(static_cast<size_t>(band_rows));
  for (std::int32_t y = 0; y < height;) {
    const std::int32_t count = std::min(band_rows, height - y);
    Pixel* band = sink.band(y, count);
    for (std::int32_t i = 0; i < count; ++i) rows[i] = reinterpret_cast<JSAMPROW>(band + static_cast<size_t>(i) * width);
    std::int32_t done = 0;
    while (done < count) {
      done += static_cast<std::int32_t>(jpeg_read_scanlines(jpeg.get(), rows.data() + done, static_cast<JDIMENSION>(count - done)));
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(count);
    if (cmyk && colours) {
      colours.convert(band, pixels);  // C, M, Y, K in; B, G, R out, and K left in the fourth byte
      if (sink.needs_clear_fourth_byte()) clear_fourth_byte(band, pixels);
    } else if (cmyk) {
      cmyk_to_pixels(band, pixels, jpeg->saw_Adobe_marker);
    } else {
      if (sink.needs_clear_fourth_byte()) clear_fourth_byte(band, pixels);
      if (colours) colours.convert(band, pixels);
    }
    sink.band_done(y, count);
    y += count;
  }
  jpeg_finish_decompress(jpeg.get());
}

}  // namespace

void jpeg_decode(ByteSource& bytes, const std::wstring& name, PixelSink& sink) {
  try {
    Decompressor jpeg(bytes);
    decode(jpeg, name, sink);
  } catch (const JpegFailure& failure) {
    if (failure.unsupported) throw Error(Msg::JpegOfUnreadKind, name, failure.reason);
    refuse_damaged(name, kJpegKind, failure.reason);
  }
}


namespace {

bool jpeg_signature(std::span<const std::uint8_t> head) { return bytes_at(head, {0xFF, 0xD8, 0xFF}); }

void jpeg_read(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  MemoryBytes bytes(file);
  jpeg_decode(bytes, name, sink);
}

}  // namespace

// No alpha. Limits: kMaxJpegScans. Streamed from a file; its reader checks the headers as it goes.
// .jfif is what browsers save a JPEG as; .jpe and .jif are older names of the same files.
const PictureKind kJpegKind{PictureFormat::Jpeg, {L"jpg", L"jpeg", L"jpe", L"jfif", L"jif"},
                            {L"JPEG Image File", L"JPEG Image File", L"JPEG Image File", L"JPEG Image File", L"JPEG Image File"},
                            Msg::KindJpeg, jpeg_signature, nullptr, jpeg_read, jpeg_decode, nullptr};

}  // namespace tessary::decode
