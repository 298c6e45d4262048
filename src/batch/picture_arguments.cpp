#include "batch/picture_arguments.h"

#include <windows.h>

#include <algorithm>

#include "batch/arguments.h"
#include "base/error.h"
#include "base/files.h"
#include "decode/picture_kinds.h"
#include "win/kernel.h"

namespace tessary::batch {
namespace {

bool same_letter(wchar_t a, wchar_t b) {
  return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

// A file a wildcard or a folder stands for: a kind the tool reads (not a metafile), not hidden, not a system
// file, not a folder.
bool wanted(const WIN32_FIND_DATAW& found) {
  if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return false;
  const std::wstring_view name(found.cFileName);
  const size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring_view::npos) return false;
  const auto format = decode::format_for_extension(name.substr(dot + 1));
  return format && *format != decode::PictureFormat::Metafile;
}

// The names in folder (ending in a backslash) of the files wanted that match pattern, in name order. Throws
// Error when the folder is there but cannot be read.
std::vector<std::wstring> matching_names(const std::wstring& folder, std::wstring_view pattern) {
  std::vector<std::wstring> names;
  const std::wstring search = folder + L"*";
  WIN32_FIND_DATAW found{};
  win::FindHandle find(FindFirstFileExW(search.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                        FIND_FIRST_EX_LARGE_FETCH));
  if (!find) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_NO_MORE_FILES) return names;
    throw Error(Msg::CannotReadFolder, folder, system_reason(code));
  }
  do {
    if (wanted(found) && name_matches(pattern, found.cFileName)) names.emplace_back(found.cFileName);
  } while (FindNextFileW(find.get(), &found));
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return before_in_name_order(a, b); });
  return names;
}

void add_expanded(const std::wstring& given, std::vector<PictureEntry>& entries) {
  const std::wstring full = full_path(given);
  const size_t name_start = tessary::file_name_start(full);
  const std::wstring_view last = std::wstring_view(full).substr(name_start);
  const bool wildcard = last.find_first_of(L"*?") != std::wstring_view::npos;
  const DWORD attributes = wildcard ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
  const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (!wildcard && !folder) {
    entries.push_back({given, full, std::nullopt});
    return;
  }
  std::wstring where = wildcard ? full.substr(0, name_start) : full;
  if (!where.empty() && where.back() != L'\\') where += L'\\';
  try {
    const std::vector<std::wstring> names = matching_names(where, wildcard ? last : L"*");
    if (names.empty()) {
      entries.push_back(
          {given, {}, wildcard ? Message(Msg::NoPictureMatches, full) : Message(Msg::FolderHoldsNoPicture, where)});
    }
    for (const std::wstring& name : names) entries.push_back({given, where + name, std::nullopt});
  } catch (const Error& e) {
    entries.push_back({given, {}, e.structured()});
  }
}

}  // namespace

bool before_in_name_order(std::wstring_view a, std::wstring_view b) {
  const int order =
      CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
  return order != CSTR_EQUAL ? order == CSTR_LESS_THAN : a < b;
}

bool name_matches(std::wstring_view pattern, std::wstring_view name) {
  // Greedy with one step back: a * takes as little as it can, and more each time the rest fails to match.
  size_t p = 0, n = 0, star = std::wstring_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == L'?' || same_letter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      break;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  if (n == name.size() && p == pattern.size()) return true;
  // "*.*" is every name, with a dot or without, as on Windows.
  if (pattern.ends_with(L".*") && name.find(L'.') == std::wstring_view::npos)
    return name_matches(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

std::vector<PictureEntry> expand_pictures(std::span<const std::wstring> arguments) {
  std::vector<PictureEntry> entries;
  entries.reserve(arguments.size());
  for (const std::wstring& given : arguments) add_expanded(given, entries);
  return entries;
}

PictureSource::PictureSource(std::span<const std::wstring> arguments, std::span<const std::wstring> lists)
    : arguments_(arguments), lists_(lists) {}

std::optional<PictureEntry> PictureSource::next() {
  for (;;) {
    if (taken_ < expanded_.size()) return std::move(expanded_[taken_++]);
    expanded_.clear();
    taken_ = 0;
    if (argument_ < arguments_.size()) {
      add_expanded(arguments_[argument_++], expanded_);
      continue;
    }
    if (!reader_) {
      if (list_ >= lists_.size()) return std::nullopt;
      reader_.emplace(lists_[list_++]);
    }
    std::optional<ListLine> line = reader_->next();
    if (!line) {
      reader_.reset();
      continue;
    }
    if (line->refusal) return PictureEntry{std::move(line->name), {}, std::move(line->refusal)};
    add_expanded(line->name, expanded_);
  }
}

}  // namespace tessary::batch
