#include "ui/picture.h"

#include <memory>
#include <utility>
#include <vector>

#include "pipeline/built_in.h"
#include "pipeline/decode.h"
#include "base/error.h"
#include "pipeline/normalise.h"
#include "pipeline/wall_geometry.h"

namespace tessary::ui {
namespace {

// What stands for a pasted picture in the decoder's messages, which the paste replaces with its own.
constexpr wchar_t kPastedName[] = L"(clipboard)";

Error invalid_pasted_picture() { return Error(L"The picture on the clipboard is not valid"); }

}  // namespace

Picture Picture::load_file(const std::wstring& path, pipeline::Size shown) {
  const pipeline::PictureFormat format = pipeline::format_for_path(path);
  Picture picture;
  if (format == pipeline::PictureFormat::Metafile) {
    pipeline::NormalisedPicture rendered = pipeline::render_metafile_file(path, shown);
    picture.image_ = std::move(rendered.pixels);
    picture.size_ = rendered.size;
    picture.metafile_ = true;
  } else {
    pipeline::NormalisedPicture decoded = pipeline::decode_normalised(path, format, pipeline::kSourceSize);
    picture.image_ = std::move(decoded.pixels);
    picture.size_ = decoded.size;
    picture.path_ = path;
  }
  return picture;
}

Picture Picture::from_pasted(std::vector<std::uint8_t> bytes, pipeline::PictureFormat format) {
  Picture picture;
  try {
    pipeline::NormalisedPicture decoded =
        pipeline::decode_normalised_bytes(bytes, format, kPastedName, pipeline::kSourceSize);
    picture.image_ = std::move(decoded.pixels);
    picture.size_ = decoded.size;
  } catch (const pipeline::PictureTooLarge& too_large) {
    throw pipeline::PictureTooLarge(too_large.width, too_large.height);  // without the stand-in's name
  } catch (const Error&) {
    throw invalid_pasted_picture();
  }
  picture.pasted_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  picture.pasted_format_ = format;
  return picture;
}

pipeline::Image Picture::region(const pipeline::Rect& region, pipeline::Size target) const {
  if (is_metafile()) throw pipeline::metafile_conversion_error();
  if (!path_.empty()) return pipeline::decode_normalised_region(path_, pipeline::format_for_path(path_), region, target).pixels;
  if (pasted_) {
    try {
      return pipeline::decode_normalised_bytes(*pasted_, pasted_format_, kPastedName, target,
                                               {pipeline::PictureRegion::Kind::Given, region})
          .pixels;
    } catch (const Error&) {
      throw invalid_pasted_picture();
    }
  }
  return pipeline::normalise_region(image_, region, target);
}

Picture Picture::load_resource(int id) { return Picture(pipeline::load_built_in_picture(id)); }

const pipeline::Image& Picture::pixels() const {
  if (is_metafile()) throw pipeline::metafile_conversion_error();
  return image_;
}

void draw_image(HDC dc, const RECT& dest, const pipeline::Image& image) {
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
