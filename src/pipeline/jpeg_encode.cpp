// libjpeg's error manager throws here as it does for decoding (see decode/kinds/jpeg.cpp): the compressor is
// destroyed by its owner on the way out.
#include "pipeline/jpeg_encode.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <jpeglib.h>

#include "base/error.h"

namespace tessary::pipeline {
namespace {

// Carries libjpeg's own message, as wide text, out of the C library; each JpegCoder method that
// catches it rethrows it as Error(Msg::JpegNotCoded).
struct EncodeFailure : std::exception {
  std::wstring reason;
};

// libjpeg requires that this handler never returns, so throwing is what ends the failed call.
[[noreturn]] void error_exit(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX] = "";
  info->err->format_message(info, text);
  EncodeFailure failure;
  failure.reason = from_utf8(text);
  throw failure;
}

// Drops warnings and trace messages, which libjpeg's default handler would count or print to
// stderr.
void emit_message(j_common_ptr, int) {}


}  // namespace

// jpeg_mem_dest keeps the addresses of buffer and size, so this object must stay where it is: no
// copies, and JpegCoder holds it by pointer.
class JpegCoder::Compressor {
 public:
  Compressor() {
    // Set before jpeg_create_compress, which already reports its errors through info.err.
    info.err = jpeg_std_error(&errors);
    errors.error_exit = error_exit;
    errors.emit_message = emit_message;
    jpeg_create_compress(&info);
  }
  ~Compressor() {
    jpeg_destroy_compress(&info);
    // jpeg_destroy_compress leaves the memory destination's buffer to the caller.
    std::free(buffer);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  unsigned char* buffer = nullptr;  // jpeg_mem_dest's, malloc'd by libjpeg
  unsigned long size = 0;
};

JpegCoder::JpegCoder(Size size) {
  check_picture_size(size.width, size.height);
  jpeg_ = std::make_unique<Compressor>();
  try {
    jpeg_mem_dest(&jpeg_->info, &jpeg_->buffer, &jpeg_->size);
    jpeg_->info.image_width = static_cast<JDIMENSION>(size.width);
    jpeg_->info.image_height = static_cast<JDIMENSION>(size.height);
    jpeg_->info.input_components = 3;
    jpeg_->info.in_color_space = JCS_RGB;
    // Needs in_color_space set first, and resets the sampling factors, so the loop below has to
    // come after it.
    jpeg_set_defaults(&jpeg_->info);  // JFIF, YCbCr, baseline Huffman coding
    jpeg_set_quality(&jpeg_->info, kJpegQuality, TRUE);
    for (int c = 0; c < jpeg_->info.num_components; ++c) {
      jpeg_->info.comp_info[c].h_samp_factor = 1;
      jpeg_->info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_->info.optimize_coding = FALSE;
    jpeg_start_compress(&jpeg_->info, TRUE);
  } catch (const EncodeFailure& failure) {
    throw Error(Msg::JpegNotCoded, failure.reason);
  }
  // One row of packed RGB: a width of 320 takes 960 bytes.
  row_.resize(static_cast<size_t>(size.width) * 3);
}

JpegCoder::~JpegCoder() = default;

void JpegCoder::add_rows(const PixelView& rows) {
  try {
    for (std::int32_t y = 0; y < rows.height(); ++y) {
      const Pixel* in = rows.row(y);
      for (std::int32_t x = 0; x < rows.width(); ++x) {
        row_[3 * x] = static_cast<JSAMPLE>(red(in[x]));
        row_[3 * x + 1] = static_cast<JSAMPLE>(green(in[x]));
        row_[3 * x + 2] = static_cast<JSAMPLE>(blue(in[x]));
      }
      JSAMPROW lines[1] = {row_.data()};
      // The compressor counts the rows itself, so the next add_rows call carries on where this one
      // stopped.
      jpeg_write_scanlines(&jpeg_->info, lines, 1);
    }
  } catch (const EncodeFailure& failure) {
    throw Error(Msg::JpegNotCoded, failure.reason);
  }
}

std::vector<std::uint8_t> JpegCoder::finish() {
  try {
    // Fails when fewer rows than image_height were added; it also flushes the last bytes and
    // stores the final buffer and size, read only afterwards.
    jpeg_finish_compress(&jpeg_->info);
  } catch (const EncodeFailure& failure) {
    throw Error(Msg::JpegNotCoded, failure.reason);
  }
  return std::vector<std::uint8_t>(jpeg_->buffer, jpeg_->buffer + jpeg_->size);
}

std::vector<std::uint8_t> encode_jpeg(const Image& picture) { return encode_jpeg(view_of(picture)); }

std::vector<std::uint8_t> encode_jpeg(const PixelView& picture) {
  JpegCoder coder(picture.size);
  coder.add_rows(picture);
  return coder.finish();
}

}  // namespace tessary::pipeline
