// libtiff reports failures through error handlers and return values, never by jumping: the handlers given in the
// open options record the first message of this reading (warnings are dropped) and return, and the calls' results
// are checked here, where the failure becomes our Error.
#include "decode/kinds/tiff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <tiffio.h>

#include "base/byte_reader.h"
#include "base/error.h"
#include "decode/colour_profile.h"
#include "decode/kinds/kind.h"
#include "decode/refusal.h"
#include "pixels/image.h"

namespace tessary::decode {
namespace {

// The file's bytes as libtiff's client: reads and seeks over the span, and the span itself as the mapped file.
struct Memory {
  const std::uint8_t* bytes = nullptr;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

tmsize_t read_proc(thandle_t handle, void* out, tmsize_t count) {
  auto* memory = static_cast<Memory*>(handle);
  if (count <= 0 || memory->offset >= memory->size) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), memory->size - memory->offset);
  std::memcpy(out, memory->bytes + memory->offset, n);
  memory->offset += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* memory = static_cast<Memory*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = memory->offset;
  else if (whence == SEEK_END) base = memory->size;
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  memory->offset = base + offset;  // past the end is allowed, as for a file; reads there give nothing
  return memory->offset;
}

int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return static_cast<Memory*>(handle)->size; }

int map_proc(thandle_t handle, void** base, toff_t* size) {
  auto* memory = static_cast<Memory*>(handle);
  // libtiff only reads through the mapping of a file opened for reading.
  *base = const_cast<std::uint8_t*>(memory->bytes);
  *size = memory->size;
  return 1;
}

void unmap_proc(thandle_t, void*, toff_t) {}

// The first error libtiff reported while reading this file.
struct Failure {
  bool any = false;
  char message[512] = "";
};

int on_error(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
  auto* failure = static_cast<Failure*>(user);
  if (failure->any) return 1;
  failure->any = true;
  char text[400];
  std::vsnprintf(text, sizeof text, format, arguments);
  if (module != nullptr && module[0] != '\0')
    std::snprintf(failure->message, sizeof failure->message, "%s: %s", module, text);
  else
    std::snprintf(failure->message, sizeof failure->message, "%s", text);
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffDeleter {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// CIE L*a*b* to sRGB, as a colour-managed reader shows it. L*, a* and b* are relative to the file's white (its
// WhitePoint tag; D50 without one, as libtiff and Adobe's TIFF notes take it):
//   fy = (L* + 16) / 116,  fx = fy + a* / 500,  fz = fy - b* / 200
//   X, Y, Z = white's X, Y, Z times finv(fx), finv(fy), finv(fz), where finv(t) = t^3 above 6/29 and
//             3 (6/29)^2 (t - 4/29) below (Y of the white is 1)
// then adapted from that white to sRGB's D65 by Bradford's cone matrix B: B^-1 diag(B D65 / B white) B, turned to
// linear sRGB by IEC 61966-2-1's matrix, clipped to 0-1, and encoded by its curve (12.92 c up to 0.0031308, else
// 1.055 c^(1/2.4) - 0.055) times 255, rounded to nearest. L* = 100 with a* = b* = 0 is white 255, 255, 255;
// L* = 50 is grey 119. (libtiff's own conversion keeps the file's white as the display's, so white comes out
// slightly yellow.) The rounding needs no power per pixel: an 8-bit value v is reached exactly where the linear
// value is at least the curve's inverse at (v - 0.5) / 255, so the encoding is a search in those 255 steps.
class LabToSrgb {
 public:
  // white: the white's chromaticity x, y (the WhitePoint tag), or none for D50.
  void adapt_from(const float* white) {
    using Matrix = std::array<std::array<double, 3>, 3>;
    constexpr Matrix kBradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    constexpr Matrix kBradfordInverse = {
        {{0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}}};
    constexpr Matrix kToLinearSrgb = {
        {{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}}};
    constexpr std::array<double, 3> kD65 = {0.9505, 1.0, 1.0890};
    white_ = {0.9642, 1.0, 0.8249};  // D50, as ICC profiles take it
    if (white != nullptr && white[0] > 0 && white[1] > 0 && white[0] + white[1] < 1)
      white_ = {white[0] / white[1], 1.0, (1.0 - white[0] - white[1]) / white[1]};
    const auto times = [](const Matrix& a, const std::array<double, 3>& v) {
      std::array<double, 3> out{};
      for (int i = 0; i < 3; ++i) out[i] = a[i][0] * v[0] + a[i][1] * v[1] + a[i][2] * v[2];
      return out;
    };
    const std::array<double, 3> from = times(kBradford, white_), to = times(kBradford, kD65);
    // kToLinearSrgb B^-1 diag(to / from) B, formed column by column: its columns are the images of X, Y and Z.
    for (int column = 0; column < 3; ++column) {
      std::array<double, 3> cone = {kBradford[0][column], kBradford[1][column], kBradford[2][column]};
      for (int i = 0; i < 3; ++i) cone[i] *= to[i] / from[i];
      const std::array<double, 3> rgb_of = times(kToLinearSrgb, times(kBradfordInverse, cone));
      for (int row = 0; row < 3; ++row) matrix_[row][column] = rgb_of[row];
    }
    for (int v = 1; v <= 255; ++v) {
      const double encoded = (v - 0.5) / 255;
      steps_[v - 1] = encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
    }
  }

  // L* 0-100, a* and b* as they are; the pixel as the RGBA reader's rows hold it (R in the first byte), opaque.
  std::uint32_t convert(double l, double a, double b) const {
    const double fy = (l + 16) / 116;
    const std::array<double, 3> xyz = {white_[0] * inverse_f(fy + a / 500), inverse_f(fy),
                                       white_[2] * inverse_f(fy - b / 200)};
    unsigned out[3];
    for (int i = 0; i < 3; ++i) {
      const double linear = matrix_[i][0] * xyz[0] + matrix_[i][1] * xyz[1] + matrix_[i][2] * xyz[2];
      // The number of steps at or below the value: its 8-bit encoding (0 below the first, 255 from 1 up).
      out[i] = static_cast<unsigned>(std::upper_bound(steps_.begin(), steps_.end(), linear) - steps_.begin());
    }
    return out[0] | (out[1] << 8) | (out[2] << 16) | 0xFF000000u;
  }

 private:
  static double inverse_f(double t) {
    constexpr double kDelta = 6.0 / 29;
    return t > kDelta ? t * t * t : 3 * kDelta * kDelta * (t - 4.0 / 29);
  }

  std::array<double, 3> white_{};
  double matrix_[3][3]{};            // XYZ relative to the white to linear sRGB
  std::array<double, 255> steps_{};  // the linear value where each 8-bit value from 1 to 255 begins
};

// The RGBA reader's state, ended on every path.
class RgbaImage {
 public:
  RgbaImage() = default;
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;
  ~RgbaImage() {
    if (begun) TIFFRGBAImageEnd(&image);
  }
  // First: the program's row functions get from the reader's state, which libtiff hands them, to the rest.
  TIFFRGBAImage image{};
  bool begun = false;
  LabToSrgb lab;  // for CIE L*a*b* pictures
};
static_assert(std::is_standard_layout_v<RgbaImage>, "the row functions reach the state through its first member");

const LabToSrgb& lab_of(const TIFFRGBAImage* image) { return reinterpret_cast<const RgbaImage*>(image)->lab; }

// The program's reason libtiff's message belongs to. libtiff's own words ("TIFFFillStrip: Read error on strip
// 0") are left out: nothing in them a user could act on that the reason does not say.
[[noreturn]] void refuse(const std::wstring& name, const Failure& failure) {
  const std::string message = failure.any ? failure.message : "";
  const auto has = [&](const char* text) { return message.find(text) != std::string::npos; };
  if (has("Read error") || has("Cannot read") || has("past end") || has("beyond end") || has("unexpected end"))
    refuse_damaged(name, kTiffKind, Message(Msg::Sentence, Message(Msg::FileEndsTooEarly)));
  if (has("emory")) refuse_damaged(name, kTiffKind, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
  refuse_damaged(name, kTiffKind, Message(Msg::Sentence, Message(Msg::DataDamaged)));
}

// Rows of the RGBA reader (0xAABBGGRR, R in the first byte) to 0x00RRGGBB laid over white. libtiff hands colour
// with alpha premultiplied (it premultiplies unassociated alpha itself, rounded as lay_over_white rounds, so the
// results agree) except where it copies grey or palette samples with their alpha as they are.
enum class Alpha { None, Straight, Premultiplied };

void to_pixels(Pixel* pixels, size_t count, Alpha alpha) {
  for (size_t i = 0; i < count; ++i) {
    const std::uint32_t v = pixels[i];
    unsigned r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
    const unsigned a = v >> 24;
    if (alpha == Alpha::Straight) {
      const unsigned white = 255 * (255 - a) + 127;
      r = (r * a + white) / 255, g = (g * a + white) / 255, b = (b * a + white) / 255;
    } else if (alpha == Alpha::Premultiplied) {
      r = std::min(255u, r + 255 - a), g = std::min(255u, g + 255 - a), b = std::min(255u, b + 255 - a);
    }
    pixels[i] = rgb(r, g, b);
  }
}

std::uint32_t pack(unsigned r, unsigned g, unsigned b, unsigned a) { return r | (g << 8) | (b << 16) | (a << 24); }

// Layouts libtiff's RGBA reader reads without their alpha, or with 16-bit grey cut to its high byte: the program's
// own row functions, given to the reader in place of libtiff's (same arguments: skews in pixels of the source and
// of the raster).
// The walk of a put routine over interleaved samples of one type: each pixel's samples made one pixel by convert.
template <class Sample, class Convert>
void put_samples(TIFFRGBAImage* image, std::uint32_t* out, std::uint32_t w, std::uint32_t h, std::int32_t from_skew,
                 std::int32_t to_skew, unsigned char* in, Convert convert) {
  const int samples = image->samplesperpixel;
  const auto* sample = reinterpret_cast<const Sample*>(in);
  from_skew *= samples;
  for (; h > 0; --h) {
    for (std::uint32_t x = w; x > 0; --x) {
      *out++ = convert(sample);
      sample += samples;
    }
    out += to_skew;
    sample += from_skew;
  }
}

void put_palette_alpha(TIFFRGBAImage* image, std::uint32_t* out, std::uint32_t, std::uint32_t, std::uint32_t w,
                       std::uint32_t h, std::int32_t from_skew, std::int32_t to_skew, unsigned char* in) {
  put_samples<std::uint8_t>(image, out, w, h, from_skew, to_skew, in, [image](const std::uint8_t* bytes) {
    return (image->PALmap[bytes[0]][0] & 0x00FFFFFF) | (std::uint32_t{bytes[1]} << 24);
  });
}

unsigned to8(std::uint16_t v) { return (v + 128u) / 257u; }

template <bool kWhiteIsZero>
void put_grey16(TIFFRGBAImage* image, std::uint32_t* out, std::uint32_t, std::uint32_t, std::uint32_t w,
                std::uint32_t h, std::int32_t from_skew, std::int32_t to_skew, unsigned char* in) {
  const bool alpha = image->alpha != 0 && image->samplesperpixel >= 2;
  put_samples<std::uint16_t>(image, out, w, h, from_skew, to_skew, in, [alpha](const std::uint16_t* words) {
    unsigned grey = to8(words[0]);
    if (kWhiteIsZero) grey = 255 - grey;
    return pack(grey, grey, grey, alpha ? to8(words[1]) : 255);
  });
}

// 16-bit colour with alpha, laid over white at 16 bits and rounded to 8 once (libtiff would bring each sample to
// 8 bits first, then premultiply: up to two off). Associated: colour + 65535 - alpha; unassociated: the exact
// 255 * (c * a + 65535 * (65535 - a)) / 65535^2, rounded. The result is opaque.
unsigned over_white16(std::uint64_t c, std::uint64_t a, bool associated) {
  if (associated) return to8(static_cast<std::uint16_t>(std::min<std::uint64_t>(65535, c + 65535 - a)));
  constexpr std::uint64_t kDenominator = 65535ull * 65535ull;
  return static_cast<unsigned>((255 * (c * a + 65535 * (65535 - a)) + kDenominator / 2) / kDenominator);
}

template <bool kAssociated>
void put_rgba16(TIFFRGBAImage* image, std::uint32_t* out, std::uint32_t, std::uint32_t, std::uint32_t w,
                std::uint32_t h, std::int32_t from_skew, std::int32_t to_skew, unsigned char* in) {
  put_samples<std::uint16_t>(image, out, w, h, from_skew, to_skew, in, [](const std::uint16_t* words) {
    const std::uint16_t a = words[3];
    return pack(over_white16(words[0], a, kAssociated), over_white16(words[1], a, kAssociated),
                over_white16(words[2], a, kAssociated), 255);
  });
}

template <bool kAssociated>
void put_rgba16_planes(TIFFRGBAImage*, std::uint32_t* out, std::uint32_t, std::uint32_t, std::uint32_t w,
                       std::uint32_t h, std::int32_t from_skew, std::int32_t to_skew, unsigned char* r,
                       unsigned char* g, unsigned char* b, unsigned char* a) {
  const auto* rw = reinterpret_cast<const std::uint16_t*>(r);
  const auto* gw = reinterpret_cast<const std::uint16_t*>(g);
  const auto* bw = reinterpret_cast<const std::uint16_t*>(b);
  const auto* aw = reinterpret_cast<const std::uint16_t*>(a);
  for (; h > 0; --h) {
    for (std::uint32_t x = w; x > 0; --x) {
      const std::uint16_t alpha = *aw++;
      *out++ = pack(over_white16(*rw++, alpha, kAssociated), over_white16(*gw++, alpha, kAssociated),
                    over_white16(*bw++, alpha, kAssociated), 255);
    }
    rw += from_skew, gw += from_skew, bw += from_skew, aw += from_skew;
    out += to_skew;
  }
}

// 16-bit inks (C, M, Y, K; no alpha) as the JPEG reader turns inks into colour: (255 - ink) * (255 - black) / 255,
// rounded, each ink first brought to 8 bits.
void put_cmyk16(TIFFRGBAImage* image, std::uint32_t* out, std::uint32_t, std::uint32_t, std::uint32_t w,
                std::uint32_t h, std::int32_t from_skew, std::int32_t to_skew, unsigned char* in) {
  put_samples<std::uint16_t>(image, out, w, h, from_skew, to_skew, in, [](const std::uint16_t* words) {
    const unsigned k = 255 - to8(words[3]);
    const auto channel = [&](std::uint16_t ink) { return ((255 - to8(ink)) * k + 127) / 255; };
    return pack(channel(words[0]), channel(words[1]), channel(words[2]), 255);
  });
}

// CIE L*a*b* samples, L*, a*, b* in one plane (libtiff reads no other layout of them). 8 bits: L* 0-255 for
// 0-100, a* and b* signed bytes; 16 bits: L* 0-65535 for 0-100, a* and b* signed in 1/256 steps.
void put_lab8(TIFFRGBAImage* image, std::uint32_t* out, std::uint32_t, std::uint32_t, std::uint32_t w,
              std::uint32_t h, std::int32_t from_skew, std::int32_t to_skew, unsigned char* in) {
  const LabToSrgb& lab = lab_of(image);
  from_skew *= 3;
  for (; h > 0; --h) {
    for (std::uint32_t x = w; x > 0; --x) {
      *out++ = lab.convert(in[0] * (100.0 / 255), static_cast<std::int8_t>(in[1]), static_cast<std::int8_t>(in[2]));
      in += 3;
    }
    out += to_skew;
    in += from_skew;
  }
}

void put_lab16(TIFFRGBAImage* image, std::uint32_t* out, std::uint32_t, std::uint32_t, std::uint32_t w,
               std::uint32_t h, std::int32_t from_skew, std::int32_t to_skew, unsigned char* in) {
  const LabToSrgb& lab = lab_of(image);
  const auto* words = reinterpret_cast<const std::uint16_t*>(in);
  from_skew *= 3;
  for (; h > 0; --h) {
    for (std::uint32_t x = w; x > 0; --x) {
      *out++ = lab.convert(words[0] * (100.0 / 65535), static_cast<std::int16_t>(words[1]) / 256.0,
                           static_cast<std::int16_t>(words[2]) / 256.0);
      words += 3;
    }
    out += to_skew;
    words += from_skew;
  }
}

// The conversion from the file's ICC profile tag, for RGB, YCbCr, palette and black-is-zero grey pictures; empty
// when there is none or it is ignored. Others keep libtiff's own colours: white-is-zero grey (the profile would
// describe the values before libtiff turns them), CMYK, CIE L*a*b* and the rest.
ColourConversion colours_of(TIFF* tif, std::uint16_t photometric) {
  std::uint32_t size = 0;
  void* profile = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &profile) || profile == nullptr) return {};
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(profile), size);
  switch (photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_PALETTE: return ColourConversion(bytes, ProfiledPixels::Rgb);
    case PHOTOMETRIC_MINISBLACK: return ColourConversion(bytes, ProfiledPixels::Grey);
    default: return {};
  }
}

void check_structure(std::span<const std::uint8_t> file, const std::wstring& name) {
  const HeaderCheck check = check_tiff_header(file);
  switch (check.verdict) {
    case HeaderCheck::Verdict::TooLarge: check_declared_size(name, check.width, check.height); break;
    case HeaderCheck::Verdict::Refused: refuse_damaged(name, kTiffKind, *check.reason);
    case HeaderCheck::Verdict::Fits:
    case HeaderCheck::Verdict::Unchecked: break;
  }
}

}  // namespace

void tiff_decode(std::span<const std::uint8_t> file, const std::wstring& name, PixelSink& sink) {
  check_structure(file, name);

  Failure failure;
  const std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) refuse_damaged(name, kTiffKind, Message(Msg::Sentence, Message(Msg::NotEnoughMemory)));
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxTiffAllocation));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &failure);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, nullptr);
  Memory memory{file.data(), file.size(), 0};
  const std::unique_ptr<TIFF, TiffDeleter> tiff(TIFFClientOpenExt("tiff", "r", &memory, read_proc, write_proc,
                                                                  seek_proc, close_proc, size_proc, map_proc,
                                                                  unmap_proc, options.get()));
  if (!tiff) refuse(name, failure);
  TIFF* tif = tiff.get();

  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
    refuse_damaged(name, kTiffKind, Message(Msg::NoTiffSize));
  check_declared_size(name, width, height);

  std::uint16_t compression = COMPRESSION_NONE, sample_format = SAMPLEFORMAT_UINT, photometric = 0;
  std::uint16_t bits = 1, planes = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sample_format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planes);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  if (!TIFFIsCODECConfigured(compression)) {
    const TIFFCodec* codec = TIFFFindCODEC(compression);
    refuse_unread(name, kTiffKind, Message(Msg::TiffCompression, std::to_wstring(compression) +
                                                         (codec != nullptr ? L", " + from_utf8(codec->name) : L"")));
  }
  if (sample_format == SAMPLEFORMAT_IEEEFP) refuse_unread(name, kTiffKind, Message(Msg::FloatingPointSamples));
  if (sample_format != SAMPLEFORMAT_UINT && sample_format != SAMPLEFORMAT_VOID)
    refuse_unread(name, kTiffKind, Message(Msg::SignedOrComplexSamples));

  // libtiff decodes a strip or tile whole: one larger than the program lets it allocate is refused here, before
  // the sink allocates anything.
  const std::uint64_t chunk = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  if (chunk > kMaxTiffAllocation)
    refuse_unread(name, kTiffKind, Message(Msg::StripsOrTilesTooLarge, chunk / (1024 * 1024), kMaxTiffAllocation / (1024 * 1024)));

  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  if (orientation < 1 || orientation > 8) orientation = ORIENTATION_TOPLEFT;

  char message[1024] = "";
  if (!TIFFRGBAImageOK(tif, message)) {
    if (failure.any) refuse(name, failure);
    refuse_unread(name, kTiffKind, Message(Msg::TiffKindOfPixels, from_utf8(message)));
  }
  std::uint16_t inks = INKSET_CMYK, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const bool cmyk16 = photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK && samples >= 4 && bits == 16 &&
                      planes == PLANARCONFIG_CONTIG;
  RgbaImage rgba;
  if (!TIFFRGBAImageBegin(&rgba.image, tif, 1, message)) {
    // libtiff's reader has no row function for 16-bit inks: the program's own takes its place.
    if (!cmyk16 || rgba.image.put.contig != nullptr || rgba.image.get == nullptr) {
      if (failure.any && !cmyk16) refuse(name, failure);
      refuse_unread(name, kTiffKind, Message(Msg::TiffKindOfPixels, from_utf8(message)));
    }
  }
  rgba.begun = true;
  TIFFRGBAImage& image = rgba.image;
  // Rows as stored, top first: the sink turns the picture by its orientation.
  image.req_orientation = ORIENTATION_TOPLEFT;
  image.orientation = ORIENTATION_TOPLEFT;

  const bool associated = image.alpha == EXTRASAMPLE_ASSOCALPHA;
  Alpha alpha = image.alpha == 0 ? Alpha::None : Alpha::Premultiplied;
  const bool contiguous = planes == PLANARCONFIG_CONTIG;
  if (image.alpha != 0 && contiguous && bits == 8 && image.photometric == PHOTOMETRIC_PALETTE &&
      image.samplesperpixel >= 2 && image.PALmap != nullptr) {
    image.put.contig = put_palette_alpha;
    if (!associated) alpha = Alpha::Straight;
  } else if (image.alpha != 0 && bits == 16 && image.photometric == PHOTOMETRIC_RGB && image.samplesperpixel >= 4) {
    if (contiguous)
      image.put.contig = associated ? put_rgba16<true> : put_rgba16<false>;
    else
      image.put.separate = associated ? put_rgba16_planes<true> : put_rgba16_planes<false>;
    alpha = Alpha::None;
  } else if (cmyk16) {
    image.put.contig = put_cmyk16;
    alpha = Alpha::None;
  } else if (contiguous && bits == 16 &&
             (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
             image.photometric == photometric) {
    image.put.contig = photometric == PHOTOMETRIC_MINISBLACK ? put_grey16<false> : put_grey16<true>;
    if (image.alpha != 0 && !associated) alpha = Alpha::Straight;
  } else if (image.alpha != 0 && contiguous && bits == 8 &&
             (image.photometric == PHOTOMETRIC_MINISBLACK || image.photometric == PHOTOMETRIC_MINISWHITE) &&
             image.samplesperpixel == 2) {
    // libtiff copies 8-bit grey and its alpha as they are.
    if (!associated) alpha = Alpha::Straight;
  } else if (image.photometric == PHOTOMETRIC_CIELAB && contiguous && (bits == 8 || bits == 16)) {
    float* white = nullptr;
    rgba.lab.adapt_from(TIFFGetField(tif, TIFFTAG_WHITEPOINT, &white) ? white : nullptr);
    image.put.contig = bits == 8 ? put_lab8 : put_lab16;
  }

  // Bands of whole strips (or rows of tiles), at least about 256 KiB, so no strip is decoded twice.
  std::uint32_t unit = 0;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
  }
  unit = std::clamp<std::uint32_t>(unit, 1, height);
  const std::uint32_t wanted = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(256 * 1024 / (std::uint64_t{width} * 4)));
  const std::uint32_t band_rows = std::min<std::uint32_t>(height, (wanted + unit - 1) / unit * unit);

  const ColourConversion colours = colours_of(tif, photometric);
  const auto w = static_cast<std::int32_t>(width);
  const auto h = static_cast<std::int32_t>(height);
  sink.begin(w, h, orientation);
  for (std::int32_t y = 0; y < h;) {
    const auto count = static_cast<std::int32_t>(std::min<std::uint32_t>(band_rows, height - y));
    Pixel* band = sink.band(y, count);
    image.row_offset = y;
    image.col_offset = 0;
    failure = Failure{};
    if (!TIFFRGBAImageGet(&image, reinterpret_cast<std::uint32_t*>(band), width, static_cast<std::uint32_t>(count)) ||
        failure.any)
      refuse(name, failure);
    to_pixels(band, static_cast<size_t>(w) * count, alpha);
    if (colours) colours.convert(band, static_cast<size_t>(w) * count);
    sink.band_done(y, count);
    y += count;
  }
}


HeaderCheck check_tiff_header(std::span<const std::uint8_t> file) {
  if (file.size() < 8) return {};
  const bool little = file[0] == 'I' && file[1] == 'I';
  if (!little && !(file[0] == 'M' && file[1] == 'M')) return {};
  const ByteReader b(file, little ? ByteReader::Order::LittleEndian : ByteReader::Order::BigEndian);
  if (b.u16(2) != 42) return {};  // not a classic TIFF (BigTIFF is 43): the decoder decides

  enum : std::uint32_t { kShort = 3, kLong = 4 };
  enum : std::uint32_t { kImageWidth = 256, kImageLength = 257, kTileWidth = 322, kTileLength = 323 };
  std::array<std::uint64_t, 4> first{};  // the four tags above, 0 when absent

  std::vector<std::uint32_t> seen;
  std::uint32_t at = b.u32(4);
  while (at != 0) {
    if (seen.size() == kMaxTiffDirectories)
      return header_refusal(Message(Msg::TooManyDirectories, kMaxTiffDirectories));
    if (std::find(seen.begin(), seen.end(), at) != seen.end()) {
      return header_refusal(seen.size() == 1 ? Message(Msg::FirstDirectoryPointsToItself) : Message(Msg::DirectoriesLoop, at));
    }
    if (!b.has(at, 2)) return header_refusal(Message(Msg::DirectoryOutsideFile, at));
    const std::uint64_t count = b.u16(at);
    if (!b.has(at + 2, count * 12 + 4))
      return header_refusal(Message(Msg::DirectoryPastEnd, at));
    if (seen.empty()) {
      for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = at + 2 + i * 12;
        const std::uint32_t tag = b.u16(entry), type = b.u16(entry + 2);
        if (b.u32(entry + 4) != 1 || (type != kShort && type != kLong)) continue;
        const std::uint64_t value = type == kShort ? b.u16(entry + 8) : b.u32(entry + 8);
        if (tag >= kImageWidth && tag <= kImageLength) first[tag - kImageWidth] = value;
        if (tag >= kTileWidth && tag <= kTileLength) first[2 + tag - kTileWidth] = value;
      }
    }
    seen.push_back(at);
    at = b.u32(at + 2 + count * 12);
  }

  HeaderCheck check = declared_size(first[0], first[1]);
  if (check.verdict == HeaderCheck::Verdict::Fits && first[2] != 0 && first[3] != 0) {
    const HeaderCheck tiles = declared_size(first[2], first[3]);
    if (tiles.verdict == HeaderCheck::Verdict::TooLarge) return tiles;
  }
  return check;
}

namespace {

bool tiff_signature(std::span<const std::uint8_t> head) {
  return bytes_at(head, {'I', 'I', '*', 0}) || bytes_at(head, {'M', 'M', 0, '*'});
}

}  // namespace

// Alpha, associated or not, laid over white. Limits: kMaxTiffDirectories, kMaxTiffAllocation.
const PictureKind kTiffKind{PictureFormat::Tiff, {L"tif", L"tiff"}, {L"TIFF Images", L"TIFF Images"}, Msg::KindTiff,
                            tiff_signature, check_tiff_header, tiff_decode, nullptr, nullptr};

}  // namespace tessary::decode
