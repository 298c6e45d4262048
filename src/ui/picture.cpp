#include "ui/picture.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/built_in.h"
#include "decode/decode.h"
#include "decode/decoder_service.h"
#include "decode/decoder_limits.h"
#include "base/error.h"
#include "pixels/normalise.h"
#include "pipeline/wall_geometry.h"

namespace tessary::ui {
namespace {

// What stands for a pasted picture in the decoder's messages, which the paste replaces with its own.
constexpr wchar_t kPastedName[] = L"(clipboard)";

Error invalid_pasted_picture() { return Error(Msg::ClipboardPictureNotValid); }

constexpr wchar_t kPastedFilePrefix[] = L"tessary-paste-";

std::wstring temporary_folder() {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  return length > 0 && length <= MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

// A name no other paste has: this process, the time and a serial.
std::wstring new_pasted_file_path() {
  static std::atomic<unsigned> serial{0};
  return temporary_folder() + kPastedFilePrefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++serial) + L".tmp";
}

// Whether a process of this id is running.
bool process_running(DWORD id) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

// The decoder's picture of the clipboard, the message the window shows for it: the three of a paste, and those
// that name what else went wrong (the clipboard, the temporary file, the decoder's memory).
Error pasted_picture_error(const Error& error) {
  const Message& message = error.structured();
  switch (message.id()) {
    case Msg::ClipboardNotOpened:
    case Msg::CannotCreateFile:
    case Msg::CannotWriteFile:
      return error;
    case Msg::DecoderStopped:
      if (message.parts().size() == 2 && message.parts()[1].message() != nullptr &&
          message.parts()[1].message()->id() == Msg::DecoderNeededTooMuchMemory) {
        return Error(Msg::ClipboardPictureNeedsTooMuchMemory, decode::kDecoderMemoryLimit / 1'000'000);
      }
      return invalid_pasted_picture();
    default:
      return invalid_pasted_picture();
  }
}

}  // namespace

// The file a picture on the clipboard was written to, deleted with the last copy of the picture.
struct Picture::PastedFile {
  std::wstring path;
  decode::PictureFormat format = decode::PictureFormat::Dib;
  explicit PastedFile(std::wstring file) : path(std::move(file)) {}
  ~PastedFile() { DeleteFileW(path.c_str()); }
  PastedFile(const PastedFile&) = delete;
  PastedFile& operator=(const PastedFile&) = delete;
};

std::optional<Picture> Picture::from_clipboard() {
  // Made first, so that the file goes whatever the decoder did with it.
  auto file = std::make_shared<PastedFile>(new_pasted_file_path());
  Picture picture;
  try {
    decode::NormalisedPicture decoded = decode::decode_clipboard_picture(file->path, pipeline::kSourceSize);
    picture.image_ = std::move(decoded.pixels);
    picture.size_ = decoded.size;
    file->format = decoded.pasted_format.value_or(decode::PictureFormat::Dib);
  } catch (const tessary::PictureTooLarge& too_large) {
    throw tessary::PictureTooLarge(too_large.width, too_large.height);  // without the file's name
  } catch (const Error& error) {
    if (error.structured().id() == Msg::ClipboardHoldsNoPicture) return std::nullopt;
    throw pasted_picture_error(error);
  }
  picture.pasted_file_ = std::move(file);
  return picture;
}

void remove_leftover_pasted_files() {
  const std::wstring folder = temporary_folder();
  if (folder.empty()) return;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + kPastedFilePrefix + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    const std::wstring rest = name.substr(std::size(kPastedFilePrefix) - 1);
    const std::size_t digits = rest.find_first_not_of(L"0123456789");
    if (digits == 0 || digits == std::wstring::npos || rest[digits] != L'-' || digits > 10) continue;
    const unsigned long long id = std::stoull(rest.substr(0, digits));
    if (id > 0xFFFFFFFFull || process_running(static_cast<DWORD>(id))) continue;
    DeleteFileW((folder + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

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
    // Handled apart from Error, so that the size limit keeps its own message.
    throw tessary::PictureTooLarge(too_large.width, too_large.height);  // without the stand-in's name
  } catch (const Error&) {
    throw invalid_pasted_picture();
  }
  // The bytes are moved only after decoding has used them. They are shared and constant, so copies
  // of the picture hold one buffer between them.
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
  if (pasted_file_) {
    try {
      return decode::decode_normalised_region(pasted_file_->path, pasted_file_->format, region, target).pixels;
    } catch (const Error&) {
      throw invalid_pasted_picture();
    }
  }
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
  // HALFTONE stretching needs the brush origin set after the mode, or the brush pattern is
  // misaligned. Both settings are put back below because the DC belongs to the caller.
  SetBrushOrgEx(dc, 0, 0, &origin);
  StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, image.width(),
                image.height(), image.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
  SetStretchBltMode(dc, previous);
}

void Picture::draw(HDC dc, const RECT& dest) const { draw_image(dc, dest, image_); }

}  // namespace tessary::ui
