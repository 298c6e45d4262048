// Test fixtures of the pipeline: patterned pictures, a temporary folder the test owns, file bytes, and
// pictures encoded with WIC's own encoders.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pixels/image.h"
#include "support/temp_folder.h"
#include "win/com.h"
#include "win/kernel.h"

namespace tessary::test {

// A picture in which every pixel differs from every other (up to 4096 x 4096), so a pixel in the wrong place,
// a flip or a channel swap shows: red = x mod 256, green = y mod 256, blue from the high bits and the seed.
inline tessary::Image pattern_image(std::int32_t width, std::int32_t height, unsigned seed = 0) {
  tessary::Image image(width, height);
  // With seed 0, pixel (300, 5) gets red 44, green 5 and blue 16, while (44, 5) gets the same red
  // and green but blue 0. The seed is XORed into blue only, and just its low 8 bits count, so
  // seeds 0 and 256 give the same picture.
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      image.at(x, y) = tessary::rgb(x & 0xFF, y & 0xFF, (((x >> 8) << 4) | (y >> 8)) ^ (seed & 0xFF));
  return image;
}

inline tessary::Image solid_image(std::int32_t width, std::int32_t height, tessary::Pixel colour) {
  tessary::Image image(width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) image.at(x, y) = colour;
  return image;
}

// The fatal assertions need a void function and leave only this helper, so the calling test runs
// on after a failed write.
inline void write_bytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  DWORD written = 0;
  {
    // Share mode 0 refuses every other open of the path while this handle is open, so the handle
    // lives in its own block.
    const win::KernelHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    // The result is not tested here: a failed or short write leaves the count below the size,
    // which the last assertion reports. An empty vector passes with 0 equal to 0 and leaves an
    // empty file.
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  ASSERT_EQ(written, bytes.size());
}

inline std::vector<std::uint8_t> read_bytes(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  const win::KernelHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // A file that cannot be opened gives an empty vector and no test failure, just like an empty
  // file, so callers check the size before indexing.
  if (!file) return bytes;
  LARGE_INTEGER size{};
  GetFileSizeEx(file.get(), &size);
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  // Cut to the count really read, so a short read shows in the size instead of as trailing zeros.
  bytes.resize(read);
  return bytes;
}

// The picture encoded in memory by WIC's encoder for container (GUID_ContainerFormatJpeg, ...Png, ...Tiff),
// from 24-bit BGR pixels; JPEG at its highest quality.
inline std::vector<std::uint8_t> encode_with_wic(const tessary::Image& picture, const GUID& container) {
  std::vector<std::uint8_t> result;
  win::ComPtr<IWICImagingFactory> factory;
  win::ComPtr<IStream> stream;
  win::ComPtr<IWICBitmapEncoder> encoder;
  win::ComPtr<IWICBitmapFrameEncode> frame;
  win::ComPtr<IPropertyBag2> options;
  // The chain stops at the first failure, and every later step depends on ok, so a failure
  // anywhere leaves the result empty for the check at the end. TRUE ties the memory block to the
  // stream, which frees it on its last release.
  bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(factory.out()))) &&
            SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) &&
            SUCCEEDED(factory->CreateEncoder(container, nullptr, encoder.out())) &&
            SUCCEEDED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder->CreateNewFrame(frame.out(), options.out()));
  // The quality must be in the option bag before the frame's Initialize takes the bag. It is a
  // float from 0 to 1, so 1.0 is the top.
  if (ok && IsEqualGUID(container, GUID_ContainerFormatJpeg)) {
    PROPBAG2 option{};
    option.pstrName = const_cast<wchar_t*>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = 1.0f;
    options->Write(1, &option, &value);
  }
  std::vector<std::uint8_t> bgr;
  // Rows are rounded up to a multiple of 4 bytes: 3 pixels take 9 bytes and become 12, 8 pixels
  // stay at 24.
  const UINT stride = static_cast<UINT>((picture.width() * 3 + 3) & ~3);
  if (ok) {
    bgr.resize(static_cast<size_t>(stride) * static_cast<size_t>(picture.height()));
    for (std::int32_t y = 0; y < picture.height(); ++y)
      for (std::int32_t x = 0; x < picture.width(); ++x) {
        std::uint8_t* p = &bgr[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
        p[0] = static_cast<std::uint8_t>(tessary::blue(picture.at(x, y)));
        p[1] = static_cast<std::uint8_t>(tessary::green(picture.at(x, y)));
        p[2] = static_cast<std::uint8_t>(tessary::red(picture.at(x, y)));
      }
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    ok = SUCCEEDED(frame->Initialize(options.get())) &&
         SUCCEEDED(frame->SetSize(static_cast<UINT>(picture.width()), static_cast<UINT>(picture.height()))) &&
         SUCCEEDED(frame->SetPixelFormat(&format));
    // SetPixelFormat writes back the format the encoder will really use. With another one, the BGR
    // bytes below would be misread.
    if (ok && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) ok = false;
    // The frame is committed before the encoder, whose own commit completes the file in the
    // stream.
    ok = ok && SUCCEEDED(frame->WritePixels(static_cast<UINT>(picture.height()), stride,
                                            static_cast<UINT>(bgr.size()), bgr.data())) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
  }
  if (ok) {
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(stream.get(), &memory);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(memory));
    // The length comes from the stream because the memory block can be larger than what was
    // written. The bytes are copied while the stream still owns the block.
    result.assign(bytes, bytes + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
  }
  EXPECT_FALSE(result.empty()) << "WIC could not encode the fixture";
  return result;
}

}  // namespace tessary::test
