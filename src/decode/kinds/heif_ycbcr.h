// The YCbCr to RGB conversion of a HEIF picture's decoded planes (libde265's and dav1d's, through libheif),
// made here in bands on several threads. It gives exactly the samples libheif 1.15's own conversion gives (its
// float arithmetic, in the same order, rounded and clipped as it rounds and clips), which the readers took
// before and which heif-convert gives; libheif makes that conversion on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessary::decode {

class ColourConversion;

// Y, Cb and Cr planes of one bit depth: 8 bits a sample, or 9 to 16 bits in two bytes (the system's order). The
// chroma planes are subsampled by 2 to the power of chroma_shift_x across and chroma_shift_y down (4:2:0: 1 and
// 1; 4:2:2: 1 and 0; 4:4:4: 0 and 0); luma pixel (x, y) takes chroma sample (x >> shift_x, y >> shift_y), as
// libheif takes it (each sample repeated, no interpolation).
struct YcbcrPlanes {
  std::int32_t width = 0, height = 0;
  int bits = 8;
  int chroma_shift_x = 0, chroma_shift_y = 0;
  const std::uint8_t* plane[3] = {};  // Y, Cb, Cr
  std::ptrdiff_t stride[3] = {};      // bytes from one row to the next
};

// R, G and B planes of the planes' size and bit depth.
struct RgbOutPlanes {
  std::uint8_t* plane[3] = {};
  std::ptrdiff_t stride[3] = {};
};

// How a picture's YCbCr is made RGB, from its nclx code points (the picture's colr box, or else what its coded
// stream says), as libheif 1.15 reads them: matrix 0 (identity: G from Y, B from Cb, R from Cr), 8 (YCgCo),
// 12 and 13 (derived from the primaries), or a matrix of constants (1, 4, 5, 6, 7, 9, 10; any other code, 2 among
// them, BT.601's). A picture with no nclx at all is taken as BT.601 in full range.
struct YcbcrMatrix {
  int matrix = 2;
  bool full_range = true;
  float r_cr = 1.402f, g_cb = -0.344136f, g_cr = -0.714136f, b_cb = 1.772f;
};
YcbcrMatrix ycbcr_matrix(int matrix_coefficients, int colour_primaries, bool full_range);

// Rows [first, first + count) of in made RGB into out.
void ycbcr_to_rgb(const YcbcrPlanes& in, const YcbcrMatrix& matrix, const RgbOutPlanes& out, std::int32_t first,
                  std::int32_t count);

// The whole picture, its rows shared out among up to threads threads (this one among them).
void ycbcr_to_rgb_on_threads(const YcbcrPlanes& in, const YcbcrMatrix& matrix, const RgbOutPlanes& out,
                             unsigned threads);

// Rows [first, first + count) made RGB as ycbcr_to_rgb makes them and brought to 8 bits as libheif brings its RGB
// planes to 8 bits (each sample shifted right by the bits above 8, no rounding): count rows of in.width pixels
// 0x00RRGGBB, one after another from pixels. The readers' bands, with no RGB planes between.
void ycbcr_to_pixels(const YcbcrPlanes& in, const YcbcrMatrix& matrix, std::uint32_t* pixels, std::int32_t first,
                     std::int32_t count);
// The same rows shared out among up to threads threads (this one among them).
void ycbcr_to_pixels_on_threads(const YcbcrPlanes& in, const YcbcrMatrix& matrix, std::uint32_t* pixels,
                                std::int32_t first, std::int32_t count, unsigned threads);

// A picture's bands made one after another on threads kept for it (a thread started for each band costs more than
// converting a band of a few hundred thousand pixels): each band's rows shared out among the threads and this one,
// as ycbcr_to_pixels makes them, and then, when given, converted to sRGB by colours on the same threads (Little
// CMS's transforms may be used by several threads at once). The threads are joined when it goes.
class YcbcrBands {
 public:
  YcbcrBands(const YcbcrPlanes& in, const YcbcrMatrix& matrix, unsigned threads,
             const ColourConversion* colours = nullptr);
  YcbcrBands(const YcbcrBands&) = delete;
  YcbcrBands& operator=(const YcbcrBands&) = delete;
  ~YcbcrBands();

  // Rows [first, first + count) into pixels, as ycbcr_to_pixels.
  void make(std::uint32_t* pixels, std::int32_t first, std::int32_t count);

 private:
  struct Shared;
  void work(unsigned part);
  void make_part(std::uint32_t* pixels, std::int32_t first, std::int32_t count, unsigned part, unsigned parts) const;
  const YcbcrPlanes in_;
  const YcbcrMatrix matrix_;
  const ColourConversion* colours_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace tessary::decode
