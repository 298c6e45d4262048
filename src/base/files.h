// Paths of the program: its folder, the picture's name and the output folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessary {

// The full path of the running program file ("" in the unlikely case Windows cannot say).
std::wstring module_path();

// The folder of the running program file, ending in a backslash.
std::wstring program_folder();

// Whether a file or folder of that path is there.
bool file_exists(const std::wstring& path);

// The program's one rule for cutting a path into its folder and its file name: the file name starts just
// after the last backslash or colon (a colon ends a drive, as in "C:a.jpg"), at 0 when there is neither; the
// folder part is everything before, separator included. Used for the picture's name, the program's file name
// and folder, the browser's path and a picture's extension. A slash is not a separator here: the paths of
// pictures and of the program come from Windows itself (the open dialog, a drop, GetModuleFileNameW,
// GetFullPathNameW), which writes backslashes, and the browser's path in the registry is cut like the
// picture's name. Inline and free of windows.h, so parsers built natively for fuzzing can use it.
inline size_t file_name_start(std::wstring_view path) {
  const size_t cut = path.find_last_of(L"\\:");
  return cut == std::wstring_view::npos ? 0 : cut + 1;
}

// The file-name part of the picture's path, extension included ("" for "" and for "D:\pics\"): the name of
// its output folder.
std::wstring picture_name(std::wstring_view path);

// Creates the folder and every missing parent. An existing folder is fine. When the folder is not there at
// the end, throws folder_create_error naming the first folder of the path that could not be made, with the
// system's reason for that folder (a file in the way, no access, a bad name), not the "path not found" of the
// folders below it.
void create_folder_tree(const std::wstring& path);

// What write_file does when a file of that name is there already.
enum class WhenExists { Replace, Fail };

// Whether write_file waits until the bytes are on the disk: a file that is about to take the place of a saved
// one is; the scratch file (read back at once and deleted) and the files of a set made where there was none are
// not: there is nothing saved for them to protect, and a flush costs about half a millisecond a file.
enum class Durability { Flushed, NotFlushed };

// The one place the program writes a file: creates the file at `path` (replacing one of that name, or failing
// when there is one, as `when_exists` says), writes `bytes` whole and flushes them to the disk unless
// `durability` is NotFlushed. A file it made
// and could not finish is removed again. Errors name `named` (the path itself when empty), with the system's
// reason taken right after the call that failed: file_create_error, or file_write_error (ERROR_DISK_FULL for a
// write that comes up short).
void write_file(const std::wstring& path, std::span<const std::uint8_t> bytes, WhenExists when_exists,
                const std::wstring& named = {}, Durability durability = Durability::Flushed);

// How many files write_file has flushed to the disk since the program started (tests check who waits for it).
std::uint64_t files_flushed();

// For tests: from now on the files written by write_file may take `bytes` more bytes, as on a disk about to
// fill up; the write that goes past them comes up short. std::nullopt lifts the limit.
void limit_disk_space_for_tests(std::optional<std::uint64_t> bytes);

}  // namespace tessary
