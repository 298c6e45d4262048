#include "ui/picture.h"

#include <memory>
#include <utility>
#include <vector>

#include "pipeline/built_in.h"
#include "decode/decode.h"
#include "decode/decoder_service.h"
#include "base/error.h"
#include "pixels/normalise.h"
#include "pipeline/wall_geometry.h"

namespace tessary::ui {
namespace {

// What stands for a pasted picture in the decoder's messages, which the paste replaces with its own.
constexpr wchar_t kPastedName[] = L"(clipboard)";

Error invalid_pasted_picture() { return Error(Msg::ClipboardPictureNotValid); }

}  // namespace

Picture Picture::load_file(const std::wstring& path, tessary::Size shown) {
  const decode::PictureFormat format = decode::format_for_path(path);
  Picture picture;
  // The decoder process reads the file as the kind its bytes show, and draws a metafile (its bytes one, or its
  // name when they show no kind) for the box instead of averaging it: one request either way.
  decode::NormalisedPicture decoded = decode::decode_or_draw_file(path, format, pipeline::kSourceSize, shown);
  picture.image_ = std::move(decoded.pixels);
  picture.size_ = decoded.size;
  picture.metafile_ = decoded.drawn;
  if (!decoded.drawn) picture.path_ = path;
  return picture;
}

Picture Picture::from_pasted(std::vector<std::uint8_t> bytes, decode::PictureFormat format) {
  Picture picture;
  try {
    decode::NormalisedPicture decoded =
        decode::decode_normalised_bytes(bytes, format, kPastedName, pipeline::kSourceSize);
    picture.image_ = std::move(decoded.pixels);
    picture.size_ = decoded.size;
  } catch (const tessary::PictureTooLarge& too_large) {
    throw tessary::PictureTooLarge(too_large.width, too_large.height);  // without the stand-in's name
  } catch (const Error&) {
    throw invalid_pasted_picture();
  }
  picture.pasted_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  picture.pasted_format_ = format;
  return picture;
}

std::optional<decode::NormalisedPicture> Picture::subject() const {
  if (is_metafile() || (path_.empty() && !pasted_)) return std::nullopt;
  decode::DecodeRequest request;
  request.want = decode::DecodeRequest::Want::Subject;
  request.target = {1, 1};
  if (!path_.empty()) {
    request.format = decode::format_for_path(path_);
    request.path = path_;
  } else {
    request.format = pasted_format_;
    request.path = kPastedName;
    request.bytes = std::span<const std::uint8_t>(*pasted_);
  }
  try {
    return decode::DecoderService::for_this_thread().decode(request);
  } catch (const Error&) {
    return std::nullopt;  // the picture opened; a subject not found leaves the frame centred
  }
}

tessary::Image Picture::region(const tessary::Rect& region, tessary::Size target) const {
  if (is_metafile()) throw decode::metafile_conversion_error();
  if (!path_.empty()) return decode::decode_normalised_region(path_, decode::format_for_path(path_), region, target).pixels;
  if (pasted_) {
    try {
      return decode::decode_normalised_bytes(*pasted_, pasted_format_, kPastedName, target,
                                               {decode::PictureRegion::Kind::Given, region})
          .pixels;
    } catch (const Error&) {
      throw invalid_pasted_picture();
    }
  }
  return tessary::normalise_region(image_, region, target);
}

Picture Picture::load_resource(int id) { return Picture(pipeline::load_built_in_picture(id)); }

const tessary::Image& Picture::pixels() const {
  if (is_metafile()) throw decode::metafile_conversion_error();
  return image_;
}

void draw_image(HDC dc, const RECT& dest, const tessary::Image& image) {
  if (image.empty()) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = image.width();
  info.bmiHeader.biHeight = -image.height();  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const int previous = SetStretchBltMode(dc, HALFTONE);
  POINT origin;
  SetBrushOrgEx(dc, 0, 0, &origin);
  StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, image.width(),
                image.height(), image.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
  SetStretchBltMode(dc, previous);
}

void Picture::draw(HDC dc, const RECT& dest) const { draw_image(dc, dest, image_); }

}  // namespace tessary::ui
