// Decoding picture files through the Windows imaging component (WIC), for the Open command and for
// read_bmp_file.
#include "pipeline/decode.h"

#include <span>

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "pipeline/bmp.h"
#include "pipeline/frame.h"
#include "pipeline/normalise.h"

namespace tessary::pipeline {
namespace {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~ComPtr() { reset(); }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T** out() {
    reset();
    return &p_;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

class PropVariant {
 public:
  PropVariant() { PropVariantInit(&value_); }
  PropVariant(const PropVariant&) = delete;
  PropVariant& operator=(const PropVariant&) = delete;
  ~PropVariant() { PropVariantClear(&value_); }
  PROPVARIANT* get() { return &value_; }
  const PROPVARIANT& operator*() const { return value_; }

 private:
  PROPVARIANT value_;
};

struct FormatInfo {
  PictureFormat format;
  const wchar_t* extensions[2];
  const CLSID* decoder;
  const wchar_t* described;          // "is damaged or not ..."
  const wchar_t* orientation_query;  // where the EXIF orientation tag sits, or null
};

const FormatInfo kFormats[] = {
    {PictureFormat::Jpeg, {L"jpg", L"jpeg"}, &CLSID_WICJpegDecoder, L"a JPEG picture", L"/app1/ifd/{ushort=274}"},
    {PictureFormat::Bitmap, {L"bmp", nullptr}, &CLSID_WICBmpDecoder, L"a Windows bitmap", nullptr},
    {PictureFormat::Tiff, {L"tif", L"tiff"}, &CLSID_WICTiffDecoder, L"a TIFF picture", L"/ifd/{ushort=274}"},
    {PictureFormat::Icon, {L"ico", nullptr}, &CLSID_WICIcoDecoder, L"an icon", nullptr},
    {PictureFormat::Metafile, {L"emf", L"wmf"}, nullptr, L"a metafile", nullptr},
};

const FormatInfo& info_for(PictureFormat format) {
  for (const FormatInfo& info : kFormats)
    if (info.format == format) return info;
  return kFormats[0];
}

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const wchar_t x = a[i] >= L'A' && a[i] <= L'Z' ? static_cast<wchar_t>(a[i] - L'A' + L'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

std::wstring hex(HRESULT hr) {
  wchar_t text[16];
  swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// WIC's reason for refusing a file, in words; the system has no text for most of WIC's codes.
std::wstring wic_reason(HRESULT hr) {
  const wchar_t* text = nullptr;
  switch (hr) {
    case WINCODEC_ERR_BADHEADER: text = L"Its header is not valid"; break;
    case WINCODEC_ERR_BADIMAGE: text = L"Its image data is not valid"; break;
    case WINCODEC_ERR_BADSTREAMDATA: text = L"Its data is damaged"; break;
    case WINCODEC_ERR_UNKNOWNIMAGEFORMAT:
    case WINCODEC_ERR_COMPONENTNOTFOUND: text = L"The image format is not recognised"; break;
    case WINCODEC_ERR_STREAMREAD:
    case WINCODEC_ERR_STREAMNOTAVAILABLE:
    case HRESULT_FROM_WIN32(ERROR_HANDLE_EOF):
    case STG_E_READFAULT: text = L"The file ends too early"; break;
    case WINCODEC_ERR_FRAMEMISSING: text = L"It holds no picture"; break;
    case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT:
    case WINCODEC_ERR_UNSUPPORTEDOPERATION: text = L"Its kind of pixels is not supported"; break;
    case E_OUTOFMEMORY: text = L"Not enough memory"; break;
    default: break;
  }
  return (text ? std::wstring(text) : system_message(static_cast<unsigned long>(hr))) + L" (WIC error " + hex(hr) +
         L").";
}

// What a JPEG file's own headers say before WIC reads it: its declared size (Wine's decoder allocates and
// decodes the whole picture as soon as it is given the file, so an absurd size must be caught first) and the
// EXIF orientation (Wine's JPEG decoder has no metadata reader).
struct JpegHeaders {
  std::uint32_t width = 0, height = 0;  // 0: no frame header found
  int orientation = 0;                  // 0: no orientation tag found
};

bool read_exactly(IStream* stream, void* buffer, ULONG size) {
  ULONG read = 0;
  return SUCCEEDED(stream->Read(buffer, size, &read)) && read == size;
}

// The orientation tag (274) of IFD0 in an APP1 "Exif" block, or 0.
int exif_orientation(const std::vector<std::uint8_t>& block) {
  static const std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (block.size() < 6 + 8 || !std::equal(kExif, kExif + 6, block.begin())) return 0;
  const std::uint8_t* tiff = block.data() + 6;
  const size_t size = block.size() - 6;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 0;
  auto u16 = [&](size_t at) -> std::uint32_t {
    return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
  };
  auto u32 = [&](size_t at) -> std::uint32_t {
    return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
  };
  const size_t ifd = u32(4);
  if (ifd + 2 > size) return 0;
  const size_t count = u16(ifd);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + i * 12;
    if (entry + 12 > size) return 0;
    if (u16(entry) == 274 && u16(entry + 2) == 3) return static_cast<int>(u16(entry + 8));
  }
  return 0;
}

// Walks the marker segments up to the frame header, then puts the stream back at its start.
JpegHeaders scan_jpeg_headers(IStream* stream) {
  JpegHeaders headers;
  std::uint8_t marker[4];
  if (read_exactly(stream, marker, 2) && marker[0] == 0xFF && marker[1] == 0xD8) {
    while (read_exactly(stream, marker, 4) && marker[0] == 0xFF) {
      const std::uint8_t kind = marker[1];
      const ULONG length = (marker[2] << 8) | marker[3];
      if (length < 2 || kind == 0xDA || kind == 0xD9) break;  // start of scan or end: no frame header before it
      std::vector<std::uint8_t> segment(length - 2);
      if (!read_exactly(stream, segment.data(), static_cast<ULONG>(segment.size()))) break;
      if (kind == 0xE1 && headers.orientation == 0) headers.orientation = exif_orientation(segment);
      const bool frame = kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
      if (frame && segment.size() >= 5) {
        headers.height = (segment[1] << 8) | segment[2];
        headers.width = (segment[3] << 8) | segment[4];
        break;
      }
    }
  }
  const LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  return headers;
}

void lay_over_white(Pixel* pixels, size_t count);
void clear_fourth_byte(Pixel* pixels, size_t count);

// Where decoded pixels go, a band of rows at a time: a whole picture, or the area-average filter.
class PixelSink {
 public:
  // Before any pixels: the stored picture's size (already checked) and its EXIF orientation (1 when none).
  virtual void begin(std::int32_t width, std::int32_t height, int orientation) = 0;
  // Room for rows [y, y + count) of the stored picture, each exactly width pixels, one after another.
  virtual Pixel* band(std::int32_t y, std::int32_t count) = 0;
  // Those rows are in, as 0x00RRGGBB.
  virtual void band_done(std::int32_t y, std::int32_t count) = 0;

 protected:
  ~PixelSink() = default;
};

// Decoding one file with one WIC decoder; `refused` turns a WIC failure into the error the caller reports.
class WicDecode {
 public:
  using Refusal = Error (*)(const std::wstring& path, const FormatInfo& info, HRESULT hr);

  WicDecode(const std::wstring& path, const FormatInfo& info, Refusal refused)
      : path_(path), info_(info), refused_(refused) {}
  // Decodes bytes held in memory; name stands for them in messages.
  WicDecode(std::span<const std::uint8_t> bytes, const std::wstring& name, const FormatInfo& info, Refusal refused)
      : path_(name), info_(info), refused_(refused), bytes_(bytes) {}

  // Hands the chosen frame's pixels to sink as 0x00RRGGBB, band by band: with keep_alpha, pictures with an
  // alpha channel are laid over white; otherwise the fourth byte is cleared.
  void decode(PixelSink& sink, bool keep_alpha) {
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.out()));
    if (FAILED(hr)) throw Error(L"The Windows imaging component cannot be started. " + wic_reason(hr));

    ComPtr<IWICStream> stream;
    check(factory->CreateStream(stream.out()));
    if (bytes_.data() != nullptr) {
      check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes_.data()), static_cast<DWORD>(bytes_.size())));
    } else if (hr = stream->InitializeFromFilename(path_.c_str(), GENERIC_READ); FAILED(hr)) {
      const unsigned long code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<unsigned long>(hr);
      throw file_open_error(path_, code);
    }

    JpegHeaders jpeg;
    if (info_.format == PictureFormat::Jpeg) {
      jpeg = scan_jpeg_headers(stream.get());
      if (jpeg.width != 0) check_size(jpeg.width, jpeg.height);
    }

    ComPtr<IWICBitmapDecoder> decoder;
    hr = CoCreateInstance(*info_.decoder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(decoder.out()));
    if (FAILED(hr)) throw Error(L"The Windows imaging component has no decoder for " + std::wstring(info_.described) + L". " + wic_reason(hr));
    check(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand));

    ComPtr<IWICBitmapFrameDecode> frame = choose_frame(decoder.get());
    UINT width = 0, height = 0;
    check(frame->GetSize(&width, &height));
    check_size(width, height);

    WICPixelFormatGUID stored{};
    check(frame->GetPixelFormat(&stored));
    const bool alpha = keep_alpha && has_alpha(factory.get(), stored);

    int orientation = 1;
    if (info_.orientation_query) {
      orientation = read_orientation(frame.get());
      if (orientation == 0) orientation = jpeg.orientation;
    }
    const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
    sink.begin(w, h, orientation);

    if (!alpha && IsEqualGUID(stored, GUID_WICPixelFormat24bppBGR)) {
      // The usual JPEG and TIFF photo: widened here, which also clears the fourth byte.
      copy_bgr24(frame.get(), w, h, sink);
      return;
    }
    ComPtr<IWICFormatConverter> converter;
    check(factory->CreateFormatConverter(converter.out()));
    check(converter->Initialize(frame.get(), alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat32bppBGR,
                                WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom));
    // Straight into the sink's rows, which are exactly 32-bpp rows.
    for_each_band(w, h, [&](const WICRect& band) {
      Pixel* rows = sink.band(band.Y, band.Height);
      check(converter->CopyPixels(&band, width * 4, width * 4 * static_cast<UINT>(band.Height),
                                  reinterpret_cast<BYTE*>(rows)));
      const size_t count = static_cast<size_t>(width) * static_cast<size_t>(band.Height);
      if (alpha)
        lay_over_white(rows, count);
      else
        clear_fourth_byte(rows, count);
      sink.band_done(band.Y, band.Height);
    });
  }

 private:
  void check(HRESULT hr) const {
    if (FAILED(hr)) throw refused_(path_, info_, hr);
  }

  // Pixels are asked for a band of rows at a time. A converter asked for the whole picture at once makes its
  // own full-size copy of the source pixels first (Wine's does: 72 MB more for a 6000x4000 photo); a band
  // keeps that copy small, and a sink that does not keep the whole picture needs room for one band only.
  static constexpr std::uint64_t kBandBytes = 256 * 1024;

  template <typename CopyBand>
  static void for_each_band(std::int32_t width, std::int32_t height, CopyBand copy_band) {
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(width) * sizeof(Pixel);
    const auto rows = static_cast<std::int32_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(height), std::max<std::uint64_t>(1, kBandBytes / row_bytes)));
    for (std::int32_t y = 0; y < height; y += rows) copy_band(WICRect{0, y, width, std::min(rows, height - y)});
  }

  // 24-bpp B, G, R rows from the frame, a band at a time, widened to 0x00RRGGBB in the sink's rows.
  void copy_bgr24(IWICBitmapFrameDecode* frame, std::int32_t w, std::int32_t h, PixelSink& sink) const {
    const auto width = static_cast<size_t>(w);
    const UINT stride = static_cast<UINT>(width * 3);
    std::vector<std::uint8_t> band_bytes;
    for_each_band(w, h, [&](const WICRect& band) {
      band_bytes.resize(static_cast<size_t>(stride) * static_cast<size_t>(band.Height));
      check(frame->CopyPixels(&band, stride, static_cast<UINT>(band_bytes.size()), band_bytes.data()));
      Pixel* out = sink.band(band.Y, band.Height);
      const std::uint8_t* in = band_bytes.data();
      const size_t count = width * static_cast<size_t>(band.Height);
      for (size_t i = 0; i < count; ++i, in += 3) out[i] = in[0] | (in[1] << 8) | (in[2] << 16);
      sink.band_done(band.Y, band.Height);
    });
  }

  void check_size(std::uint64_t width, std::uint64_t height) const {
    if (width == 0 || height == 0 || width * height > kMaxPixels) {
      throw Error(L"The picture file \"" + path_ + L"\" declares " + std::to_wstring(width) + L" x " +
                  std::to_wstring(height) + L" pixels; at most " + std::to_wstring(kMaxPixels / 1'000'000) +
                  L" million pixels are supported.");
    }
  }

  // The first frame; for an icon, the largest of its pictures.
  ComPtr<IWICBitmapFrameDecode> choose_frame(IWICBitmapDecoder* decoder) const {
    UINT count = 0;
    check(decoder->GetFrameCount(&count));
    if (count == 0) check(WINCODEC_ERR_FRAMEMISSING);
    ComPtr<IWICBitmapFrameDecode> best;
    check(decoder->GetFrame(0, best.out()));
    if (info_.format != PictureFormat::Icon) return best;
    std::uint64_t best_area = area(best.get());
    for (UINT i = 1; i < count; ++i) {
      ComPtr<IWICBitmapFrameDecode> frame;
      if (FAILED(decoder->GetFrame(i, frame.out()))) continue;
      const std::uint64_t frame_area = area(frame.get());
      if (frame_area > best_area) {
        best_area = frame_area;
        best = std::move(frame);
      }
    }
    return best;
  }

  static std::uint64_t area(IWICBitmapFrameDecode* frame) {
    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height))) return 0;
    return static_cast<std::uint64_t>(width) * height;
  }

  static bool has_alpha(IWICImagingFactory* factory, const WICPixelFormatGUID& format) {
    for (const GUID& known : {GUID_WICPixelFormat32bppBGRA, GUID_WICPixelFormat32bppPBGRA,
                              GUID_WICPixelFormat32bppRGBA, GUID_WICPixelFormat32bppPRGBA,
                              GUID_WICPixelFormat64bppRGBA, GUID_WICPixelFormat64bppPRGBA}) {
      if (IsEqualGUID(format, known)) return true;
    }
    ComPtr<IWICComponentInfo> component;
    if (FAILED(factory->CreateComponentInfo(format, component.out()))) return false;
    ComPtr<IWICPixelFormatInfo2> pixel_format;
    if (FAILED(component->QueryInterface(IID_PPV_ARGS(pixel_format.out())))) return false;
    BOOL transparent = FALSE;
    return SUCCEEDED(pixel_format->SupportsTransparency(&transparent)) && transparent;
  }

  // The EXIF orientation tag through the frame's metadata reader, 0 when it cannot be read there.
  int read_orientation(IWICBitmapFrameDecode* frame) const {
    ComPtr<IWICMetadataQueryReader> reader;
    if (FAILED(frame->GetMetadataQueryReader(reader.out())) || !reader) return 0;
    PropVariant value;
    if (FAILED(reader->GetMetadataByName(info_.orientation_query, value.get()))) return 0;
    switch ((*value).vt) {
      case VT_UI2: return (*value).uiVal;
      case VT_I2: return (*value).iVal;
      case VT_UI4: return static_cast<int>((*value).ulVal);
      case VT_I4: return (*value).lVal;
      default: return 0;
    }
  }

  const std::wstring& path_;
  const FormatInfo& info_;
  Refusal refused_;
  std::span<const std::uint8_t> bytes_;
};

Error damaged_picture(const std::wstring& path, const FormatInfo& info, HRESULT hr) {
  return Error(L"The picture file \"" + path + L"\" is damaged or not " + info.described + L". " + wic_reason(hr));
}

Error invalid_bitmap(const std::wstring&, const FormatInfo&, HRESULT) { return Error(L"Bitmap image is not valid"); }

// Straight alpha laid over white, rounded to nearest; the result's fourth byte is 0.
void lay_over_white(Pixel* p, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const unsigned a = p[i] >> 24;
    Pixel out = 0;
    for (unsigned shift = 0; shift < 24; shift += 8) {
      const unsigned c = (p[i] >> shift) & 0xFF;
      out |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
    }
    p[i] = out;
  }
}

void clear_fourth_byte(Pixel* p, size_t count) {
  for (size_t i = 0; i < count; ++i) p[i] &= 0x00FFFFFF;
}

}  // namespace

std::optional<PictureFormat> format_for_extension(std::wstring_view extension) {
  if (!extension.empty() && extension.front() == L'.') extension.remove_prefix(1);
  for (const FormatInfo& info : kFormats) {
    for (const wchar_t* known : info.extensions)
      if (known && equal_ignoring_case(extension, known)) return info.format;
  }
  return std::nullopt;
}

PictureFormat format_for_path(const std::wstring& path) {
  const size_t name_start = path.find_last_of(L"\\/:");
  const std::wstring_view name =
      std::wstring_view(path).substr(name_start == std::wstring::npos ? 0 : name_start + 1);
  const size_t dot = name.find_last_of(L'.');
  const std::wstring_view extension = dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot + 1);
  if (const auto format = format_for_extension(extension); format && !extension.empty()) return *format;
  throw Error(L"Unknown picture file extension (." + std::wstring(extension) + L")");
}

Error metafile_conversion_error() { return Error(L"Cannot convert a metafile picture into a bitmap"); }

namespace {

// The whole stored picture, decoded straight into its surface.
class WholePicture final : public PixelSink {
 public:
  void begin(std::int32_t width, std::int32_t height, int orientation) override {
    picture = Image(width, height);
    this->orientation = orientation;
  }
  Pixel* band(std::int32_t y, std::int32_t) override { return picture.row(y); }
  void band_done(std::int32_t, std::int32_t) override {}

  Image picture;
  int orientation = 1;
};

// Each band averaged as it comes, for a picture that is never held whole. Flips and turns commute exactly with
// area averaging (the coverage grid is the same read from either end, and along either axis), so the stored
// picture is averaged to the target, or to the target with its sides swapped when the orientation swaps them,
// and only the small result is turned.
//
// With a region of the upright picture, only that region's part of each band is averaged: the region is mapped
// to the stored picture through the orientation, and its rows are handed on from inside the band.
class AveragedPicture final : public PixelSink {
 public:
  explicit AveragedPicture(Size target, std::function<Rect(Size)> region_for = nullptr)
      : target_(target), region_for_(std::move(region_for)) {}

  void begin(std::int32_t width, std::int32_t height, int orientation) override {
    const bool swaps_sides = orientation >= 5 && orientation <= 8;
    size = swaps_sides ? Size{height, width} : Size{width, height};
    stored_ = Rect{0, 0, width, height};
    if (region_for_) {
      const Rect region = region_for_(size);
      check_region(region, size);
      stored_ = stored_region(region, {width, height}, orientation);
    }
    averager_.emplace(Size{stored_.width(), stored_.height()}, swaps_sides ? Size{target_.height, target_.width} : target_);
    stored_width_ = width;
    orientation_ = orientation;
  }
  Pixel* band(std::int32_t, std::int32_t count) override {
    band_.resize(static_cast<size_t>(stored_width_) * static_cast<size_t>(count));
    return band_.data();
  }
  void band_done(std::int32_t y, std::int32_t count) override {
    const std::int32_t first = std::max(y, stored_.top), end = std::min(y + count, stored_.bottom);
    if (first >= end) return;
    averager_->add_rows(band_.data() + static_cast<size_t>(first - y) * static_cast<size_t>(stored_width_) + stored_.left,
                        end - first, stored_width_);
  }

  Image finish() {
    band_ = {};
    return apply_orientation(averager_->finish(), orientation_);
  }

  Size size;  // the picture's own size, upright

 private:
  const Size target_;
  const std::function<Rect(Size)> region_for_;
  Rect stored_;  // the stored picture's rows and columns that are averaged
  std::int32_t stored_width_ = 0;
  int orientation_ = 1;
  std::optional<AreaAverager> averager_;
  std::vector<Pixel> band_;
};

Image decode_picture(WicDecode decoder, PictureFormat format) {
  if (format == PictureFormat::Metafile) throw metafile_conversion_error();
  WholePicture whole;
  // The decoder and its buffers are gone before the picture is turned.
  decoder.decode(whole, format != PictureFormat::Bitmap);
  return apply_orientation(std::move(whole.picture), whole.orientation);
}

NormalisedPicture decode_normalised(WicDecode decoder, PictureFormat format, Size target,
                                    std::function<Rect(Size)> region = nullptr) {
  if (format == PictureFormat::Metafile) throw metafile_conversion_error();
  check_picture_size(target.width, target.height);
  AveragedPicture averaged(target, std::move(region));
  decoder.decode(averaged, format != PictureFormat::Bitmap);
  return {averaged.size, averaged.finish()};
}

}  // namespace

Image decode_picture_file(const std::wstring& path, PictureFormat format) {
  return decode_picture(WicDecode(path, info_for(format), damaged_picture), format);
}

Image decode_picture_memory(std::span<const std::uint8_t> bytes, PictureFormat format, const std::wstring& name) {
  return decode_picture(WicDecode(bytes, name, info_for(format), damaged_picture), format);
}

NormalisedPicture decode_normalised(const std::wstring& path, PictureFormat format, Size target) {
  return decode_normalised(WicDecode(path, info_for(format), damaged_picture), format, target);
}

NormalisedPicture decode_normalised_region(const std::wstring& path, PictureFormat format, Rect region, Size target) {
  return decode_normalised(WicDecode(path, info_for(format), damaged_picture), format, target,
                           [region](Size) { return region; });
}

NormalisedPicture decode_normalised_region(const std::wstring& path, PictureFormat format,
                                           const std::function<Rect(Size)>& region_for, Size target) {
  return decode_normalised(WicDecode(path, info_for(format), damaged_picture), format, target, region_for);
}

NormalisedPicture decode_normalised_memory(std::span<const std::uint8_t> bytes, PictureFormat format, Size target,
                                           const std::wstring& name) {
  return decode_normalised(WicDecode(bytes, name, info_for(format), damaged_picture), format, target);
}

Image read_bmp_file(const std::wstring& path) {
  WholePicture whole;
  WicDecode(path, info_for(PictureFormat::Bitmap), invalid_bitmap).decode(whole, false);
  return std::move(whole.picture);
}

Image apply_orientation(Image picture, int orientation) {
  const std::int32_t w = picture.width(), h = picture.height();
  switch (orientation) {
    case 2:  // mirrored left-right
      for (std::int32_t y = 0; y < h; ++y) std::reverse(picture.row(y), picture.row(y) + w);
      return picture;
    case 3:  // turned 180 degrees
      std::reverse(picture.data(), picture.data() + static_cast<size_t>(w) * static_cast<size_t>(h));
      return picture;
    case 4:  // mirrored top-bottom
      for (std::int32_t y = 0; y < h / 2; ++y) std::swap_ranges(picture.row(y), picture.row(y) + w, picture.row(h - 1 - y));
      return picture;
    case 5:
    case 6:
    case 7:
    case 8: {
      // Width and height change places. Output pixel (x, y) comes from source index origin + x*step_x +
      // y*step_y: 5 transposed (source (y, x)), 6 turned clockwise (source (y, h-1-x)), 7 transversed
      // (source (w-1-y, h-1-x)), 8 turned anticlockwise (source (w-1-y, x)).
      const std::ptrdiff_t row = w;
      const bool from_bottom = orientation == 6 || orientation == 7;
      const bool from_right = orientation == 7 || orientation == 8;
      const std::ptrdiff_t origin = (from_bottom ? (h - 1) * row : 0) + (from_right ? w - 1 : 0);
      const std::ptrdiff_t step_x = from_bottom ? -row : row;
      const std::ptrdiff_t step_y = from_right ? -1 : 1;
      Image turned(h, w);
      const Pixel* in = picture.data();
      for (std::int32_t y = 0; y < w; ++y) {
        Pixel* out = turned.row(y);
        const Pixel* source = in + origin + y * step_y;
        for (std::int32_t x = 0; x < h; ++x) out[x] = source[x * step_x];
      }
      return turned;
    }
    default:
      return picture;
  }
}

}  // namespace tessary::pipeline
