#include "pipeline/output_set.h"

#include <windows.h>

#include <algorithm>
#include <cassert>
#include <atomic>
#include <exception>
#include <future>
#include <thread>
#include <optional>
#include <string_view>
#include <vector>

#include "pipeline/bmp.h"
#include "base/error.h"
#include "base/files.h"
#include "base/processors.h"
#include "pipeline/jpeg_encode.h"
#include "win/kernel.h"

namespace tessary::pipeline {
namespace {

constexpr wchar_t kJournalFirstLine[] = L"Tessary save";
constexpr wchar_t kJournalLastLine[] = L"end";
constexpr DWORD kJournalMaxBytes = 4096;  // up to kMaxPieces names of a few dozen characters each
constexpr int kLockAttempts = 500;        // 20 ms apart: 10 seconds for another save into the folder to end
constexpr int kMoveAttempts = 10;         // 10 ms apart, for a scanner that opens a file just written

// A set's file names, in the order the layout saves them.
using Names = std::vector<std::wstring>;

Names names_of(const Layout& layout) {
  Names names;
  for (const LayoutPiece& piece : layout.piece_list()) names.emplace_back(piece.file_name);
  return names;
}

// Every layout's names: what a save recognises as a set's (the names do not change with the scale).
const std::vector<Names>& known_sets() {
  static const std::vector<Names> sets = [] {
    std::vector<Names> all;
    for (LayoutKind kind : kLayoutKinds) all.push_back(names_of(*layout_for(kind, kMinScale)));
    return all;
  }();
  return sets;
}

// Steps left before a save stops as a killed program would (stop_saving_for_tests); negative: never.
std::atomic<int> steps_before_stop{-1};

void step() {
  int left = steps_before_stop.load();
  while (left >= 0) {
    if (left == 0) throw SaveStoppedForTests();
    if (steps_before_stop.compare_exchange_weak(left, left - 1)) return;
  }
}

// "top.jpg.<process>-<n>.new": a new file on its way in. Older versions of the program also left
// "top.jpg.<process>-<n>.old", the old file moved aside.
std::wstring temporary_name(const std::wstring& piece) {
  static std::atomic<unsigned> counter{0};
  return piece + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L".new";
}

bool all_digits(std::wstring_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Whether `name` is a temporary name of the piece, as temporary_name makes it (or, with ".old", as older
// versions made the old file's), and nothing else: a user's "top.jpg.bak" is not one.
bool is_temporary_name_of(std::wstring_view name, const std::wstring& piece_file, bool old_too) {
  const std::wstring piece = piece_file + L".";
  if (name.size() <= piece.size() + 4 || CompareStringOrdinal(name.data(), static_cast<int>(piece.size()), piece.c_str(),
                                                              static_cast<int>(piece.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  const std::wstring_view kind = name.substr(name.size() - 4);
  const bool is_new = CompareStringOrdinal(kind.data(), 4, L".new", 4, TRUE) == CSTR_EQUAL;
  const bool is_old = CompareStringOrdinal(kind.data(), 4, L".old", 4, TRUE) == CSTR_EQUAL;
  if (!is_new && !(old_too && is_old)) return false;
  const std::wstring_view numbers = name.substr(piece.size(), name.size() - piece.size() - 4);
  const size_t dash = numbers.find(L'-');
  return dash != std::wstring_view::npos && all_digits(numbers.substr(0, dash)) &&
         all_digits(numbers.substr(dash + 1));
}

// Holds the folder's lock file open without sharing for as long as a save into the folder runs, so that two
// saves into one folder (two windows, the window and the batch tool) take turns and neither takes the other's
// files for leftovers. The file goes when its handle is closed, by the system too when the program is killed.
class FolderLock {
 public:
  explicit FolderLock(const std::wstring& folder) {
    const std::wstring path = folder + L"\\" + kSaveLockFileName;
    for (int attempt = 1;; ++attempt) {
      file_.reset(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
      if (file_) return;
      const DWORD error = GetLastError();
      // Held by another save: wait for it. Denied: the other save's file is on its way out, or the folder takes
      // no files at all, which the first piece then reports with its own name.
      if (error == ERROR_ACCESS_DENIED && attempt >= 5) return;
      if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return;
      if (attempt == kLockAttempts) throw Error(Msg::SaveUnderWay, folder);
      Sleep(20);
    }
  }

 private:
  win::KernelHandle file_;
};

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Removes each of the folders in turn (the innermost first) as long as they are empty: one another save or
// program has put a file in meanwhile is kept, and so are the folders around it.
void remove_empty(const std::vector<std::wstring>& folders) {
  for (const std::wstring& folder : folders) {
    if (!RemoveDirectoryW(folder.c_str())) return;
  }
}

// The pieces' JPEG files, coded on a few threads (up to four, within the thread allowance) ahead of the save that writes them in the set's order: piece k
// by thread k % threads, into a result of its own that the save takes when it comes to it. The threads read the
// pieces, which nothing changes meanwhile, and share nothing else. A save that stops early stops them: they
// skip what is left, and they are joined before the pieces can go.
class CodedAhead {
 public:
  explicit CodedAhead(std::span<const PixelView> pieces) : results_(pieces.size()) {
    futures_.reserve(pieces.size());
    for (std::promise<Bytes>& result : results_) futures_.push_back(result.get_future());
    const size_t threads = std::min<size_t>(pieces.size(), std::clamp(thread_allowance(), 1u, 4u));
    threads_.reserve(threads);
    for (size_t t = 0; t < threads; ++t) {
      threads_.emplace_back([this, pieces, t, threads](std::stop_token stop) {
        for (size_t k = t; k < pieces.size() && !stop.stop_requested(); k += threads) {
          try {
            results_[k].set_value(encode_jpeg(pieces[k]));
          } catch (...) {
            results_[k].set_exception(std::current_exception());
          }
        }
      });
    }
  }
  CodedAhead(const CodedAhead&) = delete;
  CodedAhead& operator=(const CodedAhead&) = delete;
  ~CodedAhead() {
    for (std::jthread& thread : threads_) thread.request_stop();
  }  // the threads are joined as they go, before the results

  // Piece k's file, once it is coded; encode_jpeg's error when it cannot be.
  std::vector<std::uint8_t> take(size_t k) { return futures_[k].get(); }

 private:
  using Bytes = std::vector<std::uint8_t>;
  std::vector<std::promise<Bytes>> results_;
  std::vector<std::future<Bytes>> futures_;
  std::vector<std::jthread> threads_;  // last: joined first
};

// Moves the new file over the set's file in one step; the set's file is the old one until then.
void move_in(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    const DWORD error = GetLastError();
    if (attempt == kMoveAttempts || (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)) {
      throw file_replace_error(to, error);
    }
    Sleep(10);
  }
}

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

// The journal's text: its first line, the temporary names of the set's new files in the set's order, "end".
std::vector<std::uint8_t> journal_bytes(const Names& temporary_names) {
  std::wstring text = std::wstring(kJournalFirstLine) + L"\r\n";
  for (const std::wstring& name : temporary_names) text += name + L"\r\n";
  text += std::wstring(kJournalLastLine) + L"\r\n";
  const std::string utf8 = to_utf8(text);
  return {utf8.begin(), utf8.end()};
}

// The set's names and the temporary names a journal lists, or nothing when it is not a whole journal of this
// program: cut short (the save stopped while writing it, before any file was moved), too long, or naming
// anything but a temporary file of each piece of one layout's set, in its order, in the same folder.
struct Journal {
  Names pieces;
  Names temporary_names;
};
std::optional<Journal> read_journal(const std::wstring& path) {
  const win::KernelHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return std::nullopt;
  std::string bytes(kJournalMaxBytes + 1, '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
      read > kJournalMaxBytes) {
    return std::nullopt;
  }
  bytes.resize(read);
  const std::wstring text = from_utf8(bytes);
  std::vector<std::wstring> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) return std::nullopt;  // a last line without its end
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  if (lines.size() < 3 || lines.front() != kJournalFirstLine || lines.back() != kJournalLastLine) return std::nullopt;
  for (const Names& set : known_sets()) {
    if (lines.size() != set.size() + 2) continue;
    bool all = true;
    for (size_t k = 0; k < set.size() && all; ++k) all = is_temporary_name_of(lines[k + 1], set[k], false);
    if (all) return Journal{set, Names(lines.begin() + 1, lines.end() - 1)};
  }
  return std::nullopt;
}

// What an earlier save into the folder left when it was stopped (the program killed, the power cut): with a
// whole journal every new file is on the disk, so the ones not yet in are moved in and the set is the new one;
// without, nothing was moved yet and the set is the old one. Then its journal and temporary files go.
void finish_interrupted_save(const std::wstring& folder) {
  const std::wstring journal = folder + L"\\" + kSaveJournalFileName;
  if (file_exists(journal)) {
    if (const auto recorded = read_journal(journal)) {
      for (size_t k = 0; k < recorded->pieces.size(); ++k) {
        const std::wstring from = folder + L"\\" + recorded->temporary_names[k];
        if (file_exists(from)) move_in(from, folder + L"\\" + recorded->pieces[k]);
      }
    }
    DeleteFileW(journal.c_str());
  }
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> leftovers;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const bool ours = std::any_of(known_sets().begin(), known_sets().end(), [&](const Names& set) {
      return std::any_of(set.begin(), set.end(),
                         [&](const std::wstring& piece) { return is_temporary_name_of(found.cFileName, piece, true); });
    });
    if (ours) leftovers.push_back(folder + L"\\" + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const std::wstring& leftover : leftovers) DeleteFileW(leftover.c_str());
}

// Whether `folder` is a folder holding nothing but files of these names.
bool holds_only(const std::wstring& folder, const Names& names) {
  if (!is_folder(folder)) return false;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool only = true;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    only = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           std::any_of(names.begin(), names.end(), [&](const std::wstring& piece) {
             return CompareStringOrdinal(name.data(), static_cast<int>(name.size()), piece.c_str(),
                                         static_cast<int>(piece.size()), TRUE) == CSTR_EQUAL;
           });
  } while (only && FindNextFileW(search, &found));
  FindClose(search);
  return only;
}

// Piece k's file written whole under its temporary path (write_file, WhenExists::Fail, named as the set's file).
using PieceWriter = std::function<void(size_t k, const std::wstring& temporary_path, const std::wstring& path,
                                       Durability durability)>;

// A set where there is none yet, made whole beside its folder and moved in as the folder itself: its files are
// written under their own names into "<folder>.tessary-save", which then takes the folder's name in one move
// (a first set has nothing saved to lose, so nothing waits for the disk, as on the other road). Until that move
// the set's folder does not exist, so a save stopped at any moment leaves no set or the whole set. The save
// holds "<folder>.tessary-save.lock" beside it (gone when the save ends, or when its program is killed) for
// as long as it works on that folder, so that another save of the same set, finding it held, takes the other
// road; a save that takes the lock and finds that folder there holding nothing but files of the pieces' names (what
// a stopped save leaves) clears it and starts afresh, else leaves it alone.
//
// Returns false, with nothing of its own left (but a working folder it could not remove, which the next first
// save clears), when this road cannot be taken: the set's folder (or anything of its name) is there, another
// save holds the lock, the working folder holds what is not a stopped save's, or the folder appeared meanwhile. Throws what the other road would for a parent folder that cannot be made and
// for a piece that cannot be written (the pieces written and the folders made are removed first).
bool saved_as_new_folder(const std::wstring& folder, const Names& names, const PieceWriter& write_piece) {
  if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD missing = GetLastError();
  if (missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND) return false;
  const size_t cut = folder.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut < 2 || cut + 1 == folder.size()) return false;
  const std::wstring parent = folder.substr(0, cut);
  // The parents this save makes, from the innermost, as the other road counts them.
  std::vector<std::wstring> made_folders;
  for (std::wstring at = parent; !at.empty() && !is_folder(at);) {
    made_folders.push_back(at);
    const size_t up = at.find_last_of(L"\\/");
    if (up == std::wstring::npos || up < 3) break;
    at.resize(up);
  }
  if (!made_folders.empty()) create_folder_tree(parent);
  const std::wstring working = folder + kNewSetFolderSuffix;
  win::KernelHandle lock(CreateFileW((working + L".lock").c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!lock) {
    remove_empty(made_folders);
    return false;
  }
  const size_t count = names.size();
  Names paths(count), working_paths(count);
  for (size_t k = 0; k < count; ++k) {
    paths[k] = folder + L"\\" + names[k];
    working_paths[k] = working + L"\\" + names[k];
  }
  if (!CreateDirectoryW(working.c_str(), nullptr)) {
    // A stopped save's (nothing in it but files of the pieces' names) is cleared and made afresh; anything else
    // there is left alone.
    const bool stopped_save = GetLastError() == ERROR_ALREADY_EXISTS && holds_only(working, names);
    if (stopped_save) {
      for (const std::wstring& path : working_paths) DeleteFileW(path.c_str());
    }
    if (!stopped_save || !RemoveDirectoryW(working.c_str()) || !CreateDirectoryW(working.c_str(), nullptr)) {
      lock.reset();  // its file goes with it, so the folders made can be empty
      remove_empty(made_folders);
      return false;
    }
  }
  size_t written = 0;
  const auto undo = [&] {
    for (size_t k = 0; k < written; ++k) DeleteFileW(working_paths[k].c_str());
    RemoveDirectoryW(working.c_str());
  };
  try {
    for (size_t k = 0; k < count; ++k) {
      step();
      write_piece(k, working_paths[k], paths[k], Durability::NotFlushed);
      ++written;
    }
    step();
  } catch (const SaveStoppedForTests&) {
    throw;
  } catch (...) {
    undo();
    lock.reset();
    remove_empty(made_folders);
    throw;
  }
  if (MoveFileExW(working.c_str(), folder.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  // Another save made the folder meanwhile: this set goes in by the other road.
  undo();
  return false;
}

}  // namespace

std::wstring output_folder(const std::wstring& program_folder, const std::wstring& picture_name) {
  const std::wstring folder = program_folder + picture_name;
  if (picture_name.empty()) return folder;
  const auto is_file = [](const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  };
  if (!is_file(folder)) return folder;
  std::wstring beside = folder + kBesideFolderSuffix;
  for (int n = 2; is_file(beside) && n <= 99; ++n) beside = folder + kBesideFolderSuffix + L" " + std::to_wstring(n);
  return beside;
}

OutputFormat format_for(const Layout& layout, OutputFormat asked) {
  return layout.format.value_or(asked);
}

namespace {

// The save write_output_set describes, each piece's file written by write_piece.
void save_set(const std::wstring& folder, const Layout& layout, const PieceWriter& write_piece);

}  // namespace

void write_output_set(const std::wstring& folder, const Layout& layout, std::span<const Image* const> pieces,
                      OutputFormat format) {
  std::vector<PixelView> views;
  views.reserve(pieces.size());
  for (const Image* piece : pieces) views.push_back(view_of(*piece));
  write_output_set(folder, layout, std::span<const PixelView>(views), format);
}

void write_output_set(const std::wstring& folder, const Layout& layout, std::span<const PixelView> pieces,
                      OutputFormat format) {
  assert(pieces.size() == names_of(layout).size());
  std::optional<CodedAhead> coded;
  save_set(folder, layout, [&](size_t k, const std::wstring& temporary_path, const std::wstring& path, Durability durability) {
    if (format == OutputFormat::Jpeg) {
      if (!coded) coded.emplace(pieces);
      write_file(temporary_path, coded->take(k), WhenExists::Fail, path, durability);
    } else {
      write_file(temporary_path, encode_bmp_for_writing(pieces[k]), WhenExists::Fail, path, durability);
    }
  });
}

void write_coded_set(const std::wstring& folder, const Layout& layout,
                     const std::function<std::vector<std::uint8_t>(size_t)>& coded_file) {
  save_set(folder, layout, [&](size_t k, const std::wstring& temporary_path, const std::wstring& path, Durability durability) {
    write_file(temporary_path, coded_file(k), WhenExists::Fail, path, durability);
  });
}

namespace {

void save_set(const std::wstring& folder, const Layout& layout, const PieceWriter& write_piece) {
  const Names names = names_of(layout);
  if (saved_as_new_folder(folder, names, write_piece)) return;
  // The folders this save makes (the set's own, and any parents missing with it), from the innermost: removed
  // again, when empty, if the save fails before anything is moved in, so that a failed first save leaves nothing.
  std::vector<std::wstring> made_folders;
  for (std::wstring at = folder; !at.empty() && !is_folder(at);) {
    made_folders.push_back(at);
    const size_t cut = at.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut < 3) break;  // "D:\" and above are never made
    at.resize(cut);
  }
  create_folder_tree(folder);
  std::optional<FolderLock> lock(std::in_place, folder);
  try {
    finish_interrupted_save(folder);
  } catch (...) {
    lock.reset();
    remove_empty(made_folders);
    throw;
  }

  const size_t count = names.size();
  Names paths(count), temporary_names(count), temporary_paths(count);
  for (size_t k = 0; k < count; ++k) {
    paths[k] = folder + L"\\" + names[k];
    temporary_names[k] = temporary_name(names[k]);
    temporary_paths[k] = folder + L"\\" + temporary_names[k];
  }
  const bool replaces = std::any_of(paths.begin(), paths.end(), file_exists);
  const Durability durability = replaces ? Durability::Flushed : Durability::NotFlushed;
  const std::wstring journal = folder + L"\\" + kSaveJournalFileName;

  size_t written = 0;
  try {
    for (size_t k = 0; k < count; ++k) {
      step();
      write_piece(k, temporary_paths[k], paths[k], durability);
      ++written;
    }
    for (const std::wstring& path : paths) {
      if (file_exists(path)) check_replaceable(path);
    }
    step();
    write_file(journal, journal_bytes(temporary_names), WhenExists::Replace, {}, durability);
  } catch (const SaveStoppedForTests&) {
    throw;
  } catch (...) {
    for (size_t k = 0; k < written; ++k) DeleteFileW(temporary_paths[k].c_str());
    lock.reset();  // its file goes with it, so the folder can be empty
    remove_empty(made_folders);
    throw;
  }
  // From here on the new set is whole on the disk and recorded: a save stopped now is finished by the next.
  for (size_t k = 0; k < count; ++k) {
    step();
    move_in(temporary_paths[k], paths[k]);
  }
  step();
  DeleteFileW(journal.c_str());
}

}  // namespace

void stop_saving_for_tests(std::optional<int> steps) { steps_before_stop = steps ? *steps : -1; }

}  // namespace tessary::pipeline
