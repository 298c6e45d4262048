/*
 * Lists a folder through the Win32 find calls, keeps the visible files whose extension belongs to
 * a set picture and whose name fits a wildcard, and sorts what is left. The full-path variant puts
 * the folder in front of the sorted names. No state is kept between calls.
 */
#include "decode/picture_files.h"

#include <windows.h>

#include <algorithm>

#include "base/error.h"
#include "decode/picture_kinds.h"
#include "win/kernel.h"

namespace tessary::decode {
namespace {

bool same_letter(wchar_t a, wchar_t b) {
  return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

bool wanted(const WIN32_FIND_DATAW& found) {
  if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return false;
  return is_set_picture_name(found.cFileName);
}

}  // namespace

bool is_set_picture_name(std::wstring_view name) {
  const size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring_view::npos || dot + 1 == name.size()) return false;
  const auto format = format_for_extension(name.substr(dot + 1));
  return format && *format != PictureFormat::Metafile;
}

// std::sort needs a strict order, so names equal but for case fall back to plain code units:
// "A.png" comes before "a.png" because 65 is less than 97.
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
      // Retry with the last star taking one more character: "*ab" on "aab" fails at the second a,
      // then restarts with the star holding the first a and matches.
      p = star + 1;
      n = ++star_n;
    } else {
      break;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // The retry below drops two characters from the pattern each time, so it ends: "*.*" on "README"
  // becomes "*".
  if (n == name.size() && p == pattern.size()) return true;
  // "*.*" is every name, with a dot or without, as on Windows.
  if (pattern.ends_with(L".*") && name.find(L'.') == std::wstring_view::npos)
    return name_matches(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

std::vector<std::wstring> picture_names_in_folder(const std::wstring& folder, std::wstring_view pattern) {
  std::vector<std::wstring> names;
  // The folder is joined as it stands, so without its final backslash "C:\pics" would search for
  // "C:\pics*".
  const std::wstring search = folder + L"*";
  WIN32_FIND_DATAW found{};
  win::FindHandle find(FindFirstFileExW(search.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                        FIND_FIRST_EX_LARGE_FETCH));
  if (!find) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_NO_MORE_FILES) return names;
    throw Error(Msg::CannotReadFolder, folder, system_reason(code));
  }
  // FindFirstFileExW has already filled found with the first entry, so it is tested before moving
  // on.
  do {
    if (wanted(found) && name_matches(pattern, found.cFileName)) names.emplace_back(found.cFileName);
  } while (FindNextFileW(find.get(), &found));
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return before_in_name_order(a, b); });
  return names;
}

std::vector<std::wstring> pictures_in_folder(const std::wstring& folder) {
  std::wstring where = folder;
  // An empty folder stays empty, since a lone backslash would mean the current drive's root.
  if (!where.empty() && where.back() != L'\\' && where.back() != L'/') where += L'\\';
  std::vector<std::wstring> paths = picture_names_in_folder(where);
  for (std::wstring& name : paths) name = where + name;
  return paths;
}

}  // namespace tessary::decode
