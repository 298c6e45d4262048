#include "pipeline/output_set.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "pipeline/bmp.h"
#include "pipeline/error.h"
#include "pipeline/files.h"

namespace tessary::pipeline {
namespace {

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  // Closes now; the system's error when that fails, 0 when it does not.
  DWORD close() {
    if (!valid()) return 0;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) ? 0 : GetLastError();
  }

 private:
  HANDLE handle_;
};

// Bytes the sets may still take; negative: no limit (the test seam of limit_set_space_for_tests).
std::atomic<std::int64_t> space_for_tests{-1};

// How much of a write of `size` bytes the space left for tests lets through.
DWORD allowed_bytes(DWORD size) {
  std::int64_t left = space_for_tests.load();
  for (;;) {
    if (left < 0) return size;
    const std::int64_t taken = std::min<std::int64_t>(left, size);
    if (space_for_tests.compare_exchange_weak(left, left - taken)) return static_cast<DWORD>(taken);
  }
}

std::wstring temporary_path(const std::wstring& path, const wchar_t* kind) {
  static std::atomic<unsigned> counter{0};
  return path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + kind;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Writes the whole file under its temporary name and flushes it to the disk; `created` is set once the file is
// there. Errors name the set's file (`named`), which is what the user knows.
void write_new_file(const std::wstring& path, const std::wstring& named, const std::vector<std::uint8_t>& bytes,
                    bool& created) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) throw file_create_error(named, GetLastError());
  created = true;
  const DWORD size = static_cast<DWORD>(bytes.size());  // a set's files are at most a few hundred KB
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), allowed_bytes(size), &written, nullptr)) {
    throw file_write_error(named, GetLastError());
  }
  // A write that comes up short without an error has run out of room.
  if (written != size) throw file_write_error(named, ERROR_DISK_FULL);
  if (!FlushFileBuffers(file.get())) throw file_write_error(named, GetLastError());
  if (const DWORD error = file.close()) throw file_write_error(named, error);
}

// The old file can be replaced: it is not read-only (Windows refuses to write one, with "access denied"; Wine
// lets its root user do it) and opens for writing and deleting with nobody else holding it.
void check_replaceable(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    throw file_replace_error(path, ERROR_ACCESS_DENIED);
  }
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) throw file_replace_error(path, GetLastError());
}

void move(const std::wstring& from, const std::wstring& to, const std::wstring& named) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw file_replace_error(named, GetLastError());
  }
}

// One file of the set on its way in, and the steps it has been through.
struct Piece {
  std::wstring path;      // its place in the set
  std::wstring new_path;  // the new file, written under a temporary name
  std::wstring old_path;  // where the old file is kept until the new one is in
  bool written = false;
  bool old_aside = false;
  bool new_in = false;
};

// Takes back every step taken, newest first, so the old files are where they were.
void undo(std::vector<Piece>& pieces) noexcept {
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    if (piece->new_in) DeleteFileW(piece->path.c_str());
    if (piece->old_aside) {
      MoveFileExW(piece->old_path.c_str(), piece->path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (piece->written && !piece->new_in) DeleteFileW(piece->new_path.c_str());
  }
}

}  // namespace

void write_output_set(const std::wstring& folder, const Image& top, const std::array<const Image*, kTileCount>& tiles) {
  create_folder_tree(folder);
  std::vector<Piece> pieces(1 + kTileCount);
  for (int k = 0; k <= kTileCount; ++k) {
    pieces[k].path = folder + L"\\" + (k == 0 ? std::wstring(kTopFileName) : tile_file_name(k));
    pieces[k].new_path = temporary_path(pieces[k].path, L".new");
    pieces[k].old_path = temporary_path(pieces[k].path, L".old");
  }
  try {
    for (int k = 0; k <= kTileCount; ++k) {
      write_new_file(pieces[k].new_path, pieces[k].path, encode_bmp(k == 0 ? top : *tiles[k - 1]), pieces[k].written);
    }
    for (Piece& piece : pieces) {
      if (exists(piece.path)) check_replaceable(piece.path);
    }
    for (Piece& piece : pieces) {
      if (!exists(piece.path)) continue;
      if (!MoveFileExW(piece.path.c_str(), piece.old_path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        throw file_replace_error(piece.path, GetLastError());
      }
      piece.old_aside = true;
    }
    for (Piece& piece : pieces) {
      move(piece.new_path, piece.path, piece.path);
      piece.new_in = true;
    }
  } catch (...) {
    undo(pieces);
    throw;
  }
  for (const Piece& piece : pieces) {
    if (piece.old_aside) DeleteFileW(piece.old_path.c_str());
  }
}

void limit_set_space_for_tests(std::optional<std::uint64_t> bytes) {
  space_for_tests = bytes ? static_cast<std::int64_t>(*bytes) : -1;
}

}  // namespace tessary::pipeline
