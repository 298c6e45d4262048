#include "pipeline/output_set.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "pipeline/bmp.h"
#include "pipeline/error.h"
#include "pipeline/files.h"
#include "pipeline/jpeg_encode.h"
#include "win/kernel.h"

namespace tessary::pipeline {
namespace {

std::wstring temporary_path(const std::wstring& path, const wchar_t* kind) {
  static std::atomic<unsigned> counter{0};
  return path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + kind;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The old file can be replaced: it is not read-only (Windows refuses to write one, with "access denied"; Wine
// lets its root user do it) and opens for writing and deleting with nobody else holding it.
void check_replaceable(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    throw file_replace_error(path, ERROR_ACCESS_DENIED);
  }
  const win::KernelHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) throw file_replace_error(path, GetLastError());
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

void write_output_set(const std::wstring& folder, const Image& top, const std::array<const Image*, kTileCount>& tiles,
                      OutputFormat format) {
  create_folder_tree(folder);
  std::vector<Piece> pieces(1 + kTileCount);
  for (int k = 0; k <= kTileCount; ++k) {
    pieces[k].path = folder + L"\\" + (k == 0 ? std::wstring(kTopFileName) : tile_file_name(k));
    pieces[k].new_path = temporary_path(pieces[k].path, L".new");
    pieces[k].old_path = temporary_path(pieces[k].path, L".old");
  }
  const bool replaces = std::any_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return exists(piece.path); });
  const Durability durability = replaces ? Durability::Flushed : Durability::NotFlushed;
  try {
    for (int k = 0; k <= kTileCount; ++k) {
      const Image& piece = k == 0 ? top : *tiles[k - 1];
      if (format == OutputFormat::Jpeg) {
        write_file(pieces[k].new_path, encode_jpeg(piece), WhenExists::Fail, pieces[k].path, durability);
      } else {
        write_file(pieces[k].new_path, encode_bmp_for_writing(piece), WhenExists::Fail, pieces[k].path, durability);
      }
      pieces[k].written = true;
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

}  // namespace tessary::pipeline
