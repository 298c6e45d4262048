#include "pipeline/wic_decode.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "pipeline/error.h"
#include "pipeline/picture_headers.h"
#include "win/com.h"

namespace tessary::pipeline {
namespace {

// What WIC needs to know of each kind it decodes.
struct WicKind {
  PictureFormat format;
  const CLSID* decoder;
  const wchar_t* orientation_query;  // where the EXIF orientation tag sits, or null
};

const WicKind kWicKinds[] = {
    {PictureFormat::Bitmap, &CLSID_WICBmpDecoder, nullptr},
    {PictureFormat::Tiff, &CLSID_WICTiffDecoder, L"/ifd/{ushort=274}"},
    {PictureFormat::Icon, &CLSID_WICIcoDecoder, nullptr},
    {PictureFormat::Png, &CLSID_WICPngDecoder, nullptr},
};

const WicKind& wic_kind(PictureFormat format) {
  for (const WicKind& kind : kWicKinds)
    if (kind.format == format) return kind;
  assert(!"no WIC decoder for this kind of picture");
  return kWicKinds[0];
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

// Decoding one file with one WIC decoder; `refused` turns a WIC failure into the error the caller reports.
class WicDecode {
 public:
  WicDecode(const std::wstring& path, PictureFormat format, WicRefusal refusal)
      : path_(path), kind_(picture_kind(format)), wic_(wic_kind(format)), refusal_(refusal) {}
  // Decodes bytes held in memory; name stands for them in messages.
  WicDecode(std::span<const std::uint8_t> bytes, const std::wstring& name, PictureFormat format)
      : path_(name), kind_(picture_kind(format)), wic_(wic_kind(format)),
        refusal_(WicRefusal::DamagedPicture), bytes_(bytes) {}

  // Hands the chosen frame's pixels to sink as 0x00RRGGBB, band by band: with keep_alpha, pictures with an
  // alpha channel are laid over white; otherwise the fourth byte is cleared.
  void decode(PixelSink& sink, bool keep_alpha) {
    win::ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.out()));
    if (FAILED(hr)) throw Error(L"The Windows imaging component cannot be started. " + wic_reason(hr));

    win::ComPtr<IWICStream> stream;
    check(factory->CreateStream(stream.out()));
    if (bytes_.data() != nullptr) {
      check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes_.data()), static_cast<DWORD>(bytes_.size())));
    } else if (hr = stream->InitializeFromFilename(path_.c_str(), GENERIC_READ); FAILED(hr)) {
      const unsigned long code = HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<unsigned long>(hr);
      throw file_open_error(path_, code);
    }

    win::ComPtr<IWICBitmapDecoder> decoder;
    hr = CoCreateInstance(*wic_.decoder, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(decoder.out()));
    if (FAILED(hr)) throw Error(L"The Windows imaging component has no decoder for " + std::wstring(kind_.described) + L". " + wic_reason(hr));
    check(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand));

    win::ComPtr<IWICBitmapFrameDecode> frame = choose_frame(decoder.get());
    UINT width = 0, height = 0;
    check(frame->GetSize(&width, &height));
    check_size(width, height);

    WICPixelFormatGUID stored{};
    check(frame->GetPixelFormat(&stored));
    const bool alpha = keep_alpha && has_alpha(factory.get(), stored);

    int orientation = wic_.orientation_query ? read_orientation(frame.get()) : 0;
    if (orientation == 0) orientation = 1;
    const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
    sink.begin(w, h, orientation);

    if (!alpha && IsEqualGUID(stored, GUID_WICPixelFormat24bppBGR)) {
      // The usual JPEG and TIFF photo: widened here, which also clears the fourth byte.
      copy_bgr24(frame.get(), w, h, sink);
      return;
    }
    win::ComPtr<IWICFormatConverter> converter;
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
    if (FAILED(hr)) {
      if (refusal_ == WicRefusal::InvalidBitmap) throw Error(L"Bitmap image is not valid");
      if (kind_not_supported(hr)) {
        throw Error(L"The picture file \"" + path_ + L"\" cannot be read by this system's picture decoder: it is " +
                    kind_.described + L" of a kind the decoder does not support. " + wic_reason(hr));
      }
      throw Error(L"The picture file \"" + path_ + L"\" is damaged or not " + kind_.described + L". " + wic_reason(hr));
    }
  }

  // A file of a kind this system's decoder has no means for is not damaged: a pixel layout it does not support
  // (Wine's: bit fields other than 5-5-5, 5-6-5 and 8-8-8), or a TIFF compressed with a codec beyond the
  // baseline ones (Wine's decoder reads no JPEG-compressed TIFF and fails with E_FAIL).
  bool kind_not_supported(HRESULT hr) const {
    if (hr == WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT || hr == WINCODEC_ERR_UNSUPPORTEDOPERATION || hr == E_NOTIMPL)
      return true;
    return kind_.format == PictureFormat::Tiff && !is_baseline_tiff_compression(tiff_compression(bytes_));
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

  void check_size(std::uint64_t width, std::uint64_t height) const { check_declared_size(path_, width, height); }

  // The first frame; for an icon, the largest of its pictures, among those the one with the most colours.
  win::ComPtr<IWICBitmapFrameDecode> choose_frame(IWICBitmapDecoder* decoder) const {
    UINT count = 0;
    check(decoder->GetFrameCount(&count));
    if (count == 0) check(WINCODEC_ERR_FRAMEMISSING);
    win::ComPtr<IWICBitmapFrameDecode> best;
    // An icon's own directory names its best picture (largest, then most colours) without decoding any.
    if (kind_.format == PictureFormat::Icon) {
      const HeaderCheck directory = check_icon_header(bytes_);
      if (directory.verdict == HeaderCheck::Verdict::Fits && directory.icon_entry < count) {
        check(decoder->GetFrame(static_cast<UINT>(directory.icon_entry), best.out()));
        return best;
      }
    }
    check(decoder->GetFrame(0, best.out()));
    if (kind_.format != PictureFormat::Icon) return best;
    std::uint64_t best_area = area(best.get());
    for (UINT i = 1; i < count; ++i) {
      win::ComPtr<IWICBitmapFrameDecode> frame;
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
    win::ComPtr<IWICComponentInfo> component;
    if (FAILED(factory->CreateComponentInfo(format, component.out()))) return false;
    win::ComPtr<IWICPixelFormatInfo2> pixel_format;
    if (FAILED(component->QueryInterface(IID_PPV_ARGS(pixel_format.out())))) return false;
    BOOL transparent = FALSE;
    return SUCCEEDED(pixel_format->SupportsTransparency(&transparent)) && transparent;
  }

  // The EXIF orientation tag through the frame's metadata reader, 0 when it cannot be read there.
  int read_orientation(IWICBitmapFrameDecode* frame) const {
    win::ComPtr<IWICMetadataQueryReader> reader;
    if (FAILED(frame->GetMetadataQueryReader(reader.out())) || !reader) return 0;
    win::PropVariant value;
    if (FAILED(reader->GetMetadataByName(wic_.orientation_query, value.get()))) return 0;
    switch (value->vt) {
      case VT_UI2: return value->uiVal;
      case VT_I2: return value->iVal;
      case VT_UI4: return static_cast<int>(value->ulVal);
      case VT_I4: return value->lVal;
      default: return 0;
    }
  }

  const std::wstring& path_;
  const PictureKind& kind_;
  const WicKind& wic_;
  WicRefusal refusal_;
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

void wic_decode_file(const std::wstring& path, PictureFormat format, PixelSink& sink, bool keep_alpha,
                     WicRefusal refusal) {
  WicDecode(path, format, refusal).decode(sink, keep_alpha);
}

void wic_decode_memory(std::span<const std::uint8_t> bytes, const std::wstring& name, PictureFormat format,
                       PixelSink& sink, bool keep_alpha) {
  WicDecode(bytes, name, format).decode(sink, keep_alpha);
}

}  // namespace tessary::pipeline
