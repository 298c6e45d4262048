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

// What a wildcard or a folder makes of a file it holds: not hidden, not a system file, not a folder (as cmd's dir
// lists them), and then a picture when it is of a kind the tool reads (not a metafile), else a file left out.
enum class Listed { Skipped, Picture, LeftOut };

Listed listed(const WIN32_FIND_DATAW& found) {
  if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
    return Listed::Skipped;
  const std::wstring_view name(found.cFileName);
  const size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring_view::npos) return Listed::LeftOut;
  const auto format = decode::format_for_extension(name.substr(dot + 1));
  return format && *format != decode::PictureFormat::Metafile ? Listed::Picture : Listed::LeftOut;
}

// The names in folder (ending in a backslash) of the pictures that match pattern, in name order, and the
// count of the matching files left out added to left_out. Throws Error when the folder is there but cannot be
// read.
std::vector<std::wstring> matching_names(const std::wstring& folder, std::wstring_view pattern, size_t& left_out) {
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
    const Listed kind = listed(found);
    if (kind == Listed::Skipped || !name_matches(pattern, found.cFileName)) continue;
    if (kind == Listed::Picture) {
      names.emplace_back(found.cFileName);
    } else {
      ++left_out;
    }
  } while (FindNextFileW(find.get(), &found));
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return before_in_name_order(a, b); });
  return names;
}

void add_expanded(const std::wstring& given, std::vector<PictureEntry>& entries, size_t& left_out) {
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
    const std::vector<std::wstring> names = matching_names(where, wildcard ? last : L"*", left_out);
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

std::vector<PictureEntry> expand_pictures(std::span<const std::wstring> arguments, size_t* left_out) {
  std::vector<PictureEntry> entries;
  entries.reserve(arguments.size());
  size_t files_left_out = 0;
  for (const std::wstring& given : arguments) add_expanded(given, entries, files_left_out);
  if (left_out != nullptr) *left_out += files_left_out;
  return entries;
}

std::vector<std::wstring> list_lines(std::string_view bytes) {
  std::wstring text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    bytes.remove_prefix(2);
    text.resize(bytes.size() / 2);
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  } else {
    const bool marked = bytes.starts_with("\xEF\xBB\xBF");
    if (marked) bytes.remove_prefix(3);
    // Valid UTF-8 is read as UTF-8 (plain ASCII reads the same either way); anything else is the ANSI code
    // page's, what Notepad and cmd's redirections write on older systems.
    const int size = static_cast<int>(bytes.size());
    UINT code_page = CP_UTF8;
    int length = MultiByteToWideChar(CP_UTF8, marked ? 0 : MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length == 0 && size > 0) {
      code_page = CP_ACP;
      length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    }
    text.resize(static_cast<size_t>(length));
    if (length > 0) MultiByteToWideChar(code_page, 0, bytes.data(), size, text.data(), length);
  }
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.size() >= 2 && line.front() == L'"' && line.back() == L'"') line = line.substr(1, line.size() - 2);
    if (line.find_first_not_of(L" \t") == std::wstring::npos) continue;
    if (line.find(L'\0') != std::wstring::npos) continue;  // no file has such a name
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string read_list(const std::wstring& path) {
  const bool standard_input = path == L"-";
  win::KernelHandle opened;
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (!standard_input) {
    opened.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!opened) throw file_open_error(path, GetLastError());
    handle = opened.get();
  }
  const MessagePart named = standard_input ? MessagePart(Message(Msg::StandardInput)) : MessagePart(path);
  std::string bytes;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return bytes;
  char chunk[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, chunk, sizeof(chunk), &got, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) break;  // the writer has finished
      throw Error(Msg::CannotReadList, named, system_reason(code));
    }
    if (got == 0) break;
    if (bytes.size() + got > kMaxListBytes) {
      throw Error(Msg::ListTooLong, named, kMaxListBytes >> 20);
    }
    bytes.append(chunk, got);
  }
  return bytes;
}

}  // namespace tessary::batch
