#include "base/files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/error.h"
#include "win/kernel.h"

namespace tessary {

std::wstring module_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: a long path
  }
}

std::wstring program_folder() {
  const std::wstring path = module_path();
  return path.substr(0, file_name_start(path));
}

bool file_exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring picture_name(std::wstring_view path) { return std::wstring(path.substr(file_name_start(path))); }

namespace {

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Bytes the files may still take; negative: no limit (the test seam of limit_disk_space_for_tests).
std::atomic<std::int64_t> space_for_tests{-1};

std::atomic<std::uint64_t> flushed{0};

// How much of a write of `size` bytes the space left for tests lets through.
DWORD allowed_bytes(DWORD size) {
  std::int64_t left = space_for_tests.load();
  for (;;) {
    if (left < 0) return size;
    const std::int64_t taken = std::min<std::int64_t>(left, size);
    if (space_for_tests.compare_exchange_weak(left, left - taken)) return static_cast<DWORD>(taken);
  }
}

void write_whole(HANDLE file, std::span<const std::uint8_t> bytes, const std::wstring& named, Durability durability) {
  const DWORD size = static_cast<DWORD>(bytes.size());  // the program's files are at most a few hundred MB
  DWORD written = 0;
  if (!WriteFile(file, bytes.data(), allowed_bytes(size), &written, nullptr)) {
    throw file_write_error(named, GetLastError());
  }
  // A write that comes up short without an error has run out of room.
  if (written != size) throw file_write_error(named, ERROR_DISK_FULL);
  if (durability == Durability::Flushed) {
    if (!FlushFileBuffers(file)) throw file_write_error(named, GetLastError());
    ++flushed;
  }
}

}  // namespace

void write_file(const std::wstring& path, std::span<const std::uint8_t> bytes, WhenExists when_exists,
                const std::wstring& named, Durability durability) {
  const std::wstring& name = named.empty() ? path : named;
  win::KernelHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                     when_exists == WhenExists::Replace ? CREATE_ALWAYS : CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw file_create_error(name, GetLastError());
  try {
    write_whole(file.get(), bytes, name, durability);
    if (const DWORD error = win::close_now(file)) throw file_write_error(name, error);
  } catch (...) {
    file.reset();
    DeleteFileW(path.c_str());
    throw;
  }
}

std::uint64_t files_flushed() { return flushed.load(); }

void limit_disk_space_for_tests(std::optional<std::uint64_t> bytes) {
  space_for_tests = bytes ? static_cast<std::int64_t>(*bytes) : -1;
}

void create_folder_tree(const std::wstring& path) {
  // Most often only the set's own folder is missing, or none is: one call then.
  if (CreateDirectoryW(path.c_str(), nullptr) || is_folder(path)) return;
  // Every prefix that ends before a separator, then the whole path; those that exist (or are a drive or a
  // share) simply fail. Each failure's reason is kept with its folder, taken right after the call.
  struct Attempt {
    std::wstring folder;
    DWORD error;
  };
  std::vector<Attempt> failed;
  const auto attempt = [&failed](std::wstring folder) {
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return;  // a doubled separator
    if (!CreateDirectoryW(folder.c_str(), nullptr)) failed.push_back({std::move(folder), GetLastError()});
  };
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == L'\\' || path[i] == L'/') attempt(path.substr(0, i));
  }
  attempt(path);
  if (is_folder(path)) return;
  // The tree stopped at the first folder, after the last one that is there, that could not be made; the ones
  // below it only say that their parent is missing. (A share's server name is never a folder; it fails too.)
  const Attempt* stop = nullptr;
  for (auto a = failed.rbegin(); a != failed.rend() && !is_folder(a->folder); ++a) stop = &*a;
  if (stop == nullptr) throw folder_create_error(path, ERROR_PATH_NOT_FOUND);
  throw folder_create_error(stop->folder, stop->error);
}

}  // namespace tessary
