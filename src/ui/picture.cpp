#include "ui/picture.h"

#include <vector>

#include "pipeline/built_in.h"
#include "pipeline/decode.h"
#include "pipeline/error.h"
#include "pipeline/normalise.h"
#include "pipeline/wall_geometry.h"
#include "win/kernel.h"

namespace tessary::ui {
namespace {

std::vector<std::uint8_t> read_whole_file(const std::wstring& path) {
  const win::KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw file_open_error(path, GetLastError());
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) throw file_open_error(path, GetLastError());
  // A metafile of more than 64 MB is not a picture anybody opens by hand here.
  if (size.QuadPart > 64LL * 1024 * 1024) throw Error(L"The metafile \"" + path + L"\" is too large");
  std::vector<std::uint8_t> bytes(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                         read != bytes.size())) {
    throw file_open_error(path, GetLastError());
  }
  return bytes;
}

Error invalid_metafile(const std::wstring& path) {
  return Error(L"The metafile \"" + path + L"\" is damaged or not a metafile");
}

}  // namespace

win::EnhMetafile load_metafile(const std::wstring& path, bool enhanced) {
  std::vector<std::uint8_t> bytes = read_whole_file(path);
  win::EnhMetafile metafile;
  if (enhanced) {
    metafile.reset(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
  } else {
    // A placeable metafile starts with a 22-byte header of its own before the Windows metafile.
    size_t offset = 0;
    if (bytes.size() >= 22 && bytes[0] == 0xD7 && bytes[1] == 0xCD && bytes[2] == 0xC6 && bytes[3] == 0x9A) {
      offset = 22;
    }
    if (bytes.size() > offset + 18) {
      metafile.reset(SetWinMetaFileBits(static_cast<UINT>(bytes.size() - offset), bytes.data() + offset, nullptr,
                                        nullptr));
    }
  }
  if (!metafile) throw invalid_metafile(path);
  ENHMETAHEADER header{};
  if (GetEnhMetaFileHeader(metafile.get(), sizeof(header), &header) == 0 ||
      header.rclBounds.right < header.rclBounds.left || header.rclBounds.bottom < header.rclBounds.top) {
    throw invalid_metafile(path);
  }
  return metafile;
}

Picture Picture::load_file(const std::wstring& path) {
  const pipeline::PictureFormat format = pipeline::format_for_path(path);
  Picture picture;
  if (format == pipeline::PictureFormat::Metafile) {
    const bool enhanced = path.size() >= 4 && CompareStringOrdinal(path.c_str() + path.size() - 4, 4, L".emf", 4,
                                                                   TRUE) == CSTR_EQUAL;
    picture.metafile_ = load_metafile(path, enhanced);
    ENHMETAHEADER header{};
    GetEnhMetaFileHeader(picture.metafile_.get(), sizeof(header), &header);
    picture.size_ = {header.rclBounds.right - header.rclBounds.left + 1,
                     header.rclBounds.bottom - header.rclBounds.top + 1};
  } else {
    pipeline::NormalisedPicture decoded = pipeline::decode_normalised(path, format, pipeline::kSourceSize);
    picture.image_ = std::move(decoded.pixels);
    picture.size_ = decoded.size;
    picture.path_ = path;
  }
  return picture;
}

Picture Picture::from_full_size(pipeline::Image full) {
  Picture picture;
  picture.image_ = pipeline::normalise(full, pipeline::kSourceSize.width, pipeline::kSourceSize.height);
  picture.size_ = full.size();
  picture.full_size_ = std::make_shared<const pipeline::Image>(std::move(full));
  return picture;
}

pipeline::Image Picture::region(const pipeline::Rect& region, pipeline::Size target) const {
  if (is_metafile()) throw pipeline::metafile_conversion_error();
  if (!path_.empty()) return pipeline::decode_normalised_region(path_, pipeline::format_for_path(path_), region, target).pixels;
  return pipeline::normalise_region(full_size_ ? *full_size_ : image_, region, target);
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

void Picture::draw(HDC dc, const RECT& dest) const {
  if (is_metafile()) {
    PlayEnhMetaFile(dc, metafile_.get(), &dest);
  } else {
    draw_image(dc, dest, image_);
  }
}

}  // namespace tessary::ui
