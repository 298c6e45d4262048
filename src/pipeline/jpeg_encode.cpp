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

struct EncodeFailure : std::exception {
  std::wstring reason;
};

[[noreturn]] void error_exit(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX] = "";
  info->err->format_message(info, text);
  EncodeFailure failure;
  failure.reason = from_utf8(text);
  throw failure;
}

void emit_message(j_common_ptr, int) {}

class Compressor {
 public:
  Compressor() {
    info.err = jpeg_std_error(&errors);
    errors.error_exit = error_exit;
    errors.emit_message = emit_message;
    jpeg_create_compress(&info);
  }
  ~Compressor() {
    jpeg_destroy_compress(&info);
    std::free(buffer);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  unsigned char* buffer = nullptr;  // jpeg_mem_dest's, malloc'd by libjpeg
  unsigned long size = 0;
};

}  // namespace

std::vector<std::uint8_t> encode_jpeg(const Image& picture) { return encode_jpeg(view_of(picture)); }

std::vector<std::uint8_t> encode_jpeg(const PixelView& picture) {
  check_picture_size(picture.width(), picture.height());
  try {
    Compressor jpeg;
    jpeg_mem_dest(&jpeg.info, &jpeg.buffer, &jpeg.size);
    jpeg.info.image_width = static_cast<JDIMENSION>(picture.width());
    jpeg.info.image_height = static_cast<JDIMENSION>(picture.height());
    jpeg.info.input_components = 3;
    jpeg.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg.info);  // JFIF, YCbCr, baseline Huffman coding
    jpeg_set_quality(&jpeg.info, kJpegQuality, TRUE);
    for (int c = 0; c < jpeg.info.num_components; ++c) {
      jpeg.info.comp_info[c].h_samp_factor = 1;
      jpeg.info.comp_info[c].v_samp_factor = 1;
    }
    jpeg.info.optimize_coding = FALSE;
    jpeg_start_compress(&jpeg.info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(picture.width()) * 3);
    while (jpeg.info.next_scanline < jpeg.info.image_height) {
      const Pixel* in = picture.row(static_cast<std::int32_t>(jpeg.info.next_scanline));
      for (std::int32_t x = 0; x < picture.width(); ++x) {
        row[3 * x] = static_cast<JSAMPLE>(red(in[x]));
        row[3 * x + 1] = static_cast<JSAMPLE>(green(in[x]));
        row[3 * x + 2] = static_cast<JSAMPLE>(blue(in[x]));
      }
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&jpeg.info, rows, 1);
    }
    jpeg_finish_compress(&jpeg.info);
    return std::vector<std::uint8_t>(jpeg.buffer, jpeg.buffer + jpeg.size);
  } catch (const EncodeFailure& failure) {
    throw Error(Msg::JpegNotCoded, failure.reason);
  }
}

}  // namespace tessary::pipeline
