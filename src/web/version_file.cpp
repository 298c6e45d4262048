#include "web/version_file.h"

#include <algorithm>

namespace tessary::web {
namespace {

bool is_blank_or_control(wchar_t c) { return c <= L' '; }

std::wstring_view up_to_nul(std::wstring_view text) { return text.substr(0, text.find(L'\0')); }

// Lowers text but not prefix, so prefix must be given in lower case.
bool starts_with_no_case(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::wstring> split_lines(std::wstring_view text) {
  text = up_to_nul(text);
  std::vector<std::wstring> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const wchar_t c = text[i];
    if (c != L'\r' && c != L'\n') {
      ++i;
      continue;
    }
    lines.emplace_back(text.substr(start, i - start));
    // CR LF is stepped over as one line end: in "a\r\nb" the CR at 1 moves i and start to 3.
    // Stepping by 1 would add an empty line.
    i += (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ? 2 : 1;
    start = i;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool is_safe_download_address(std::wstring_view address) {
  for (const wchar_t c : address) {
    if (c <= L' ' || c >= 0x7F) return false;
    if (std::wstring_view(L"\"'`\\<>^|{}").find(c) != std::wstring_view::npos) return false;
  }
  size_t scheme = 0;
  if (starts_with_no_case(address, L"http://")) scheme = 7;
  else if (starts_with_no_case(address, L"https://")) scheme = 8;
  else return false;
  std::wstring_view authority = address.substr(scheme);
  authority = authority.substr(0, authority.find_first_of(L"/?#"));
  // A user name before the host would let the address show one site and open another.
  if (authority.find(L'@') != std::wstring_view::npos) return false;
  std::wstring_view host = authority;
  if (!host.empty() && host.front() == L'[') {
    const size_t close = host.find(L']');
    // close == 1 is the empty pair [], which names no host.
    if (close == std::wstring_view::npos || close == 1) return false;
    const std::wstring_view after = host.substr(close + 1);
    if (!after.empty() && after.front() != L':') return false;
    host = host.substr(0, close + 1);
    authority = after;
  } else {
    const size_t colon = host.find(L':');
    // Keeps the colon with the port: "host:80" leaves ":80" here and "host" below.
    authority = colon == std::wstring_view::npos ? std::wstring_view() : host.substr(colon);
    host = host.substr(0, colon);
    if (host.empty()) return false;
    for (const wchar_t c : host)
      if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
            c == L'.' || c == L'_' || c == L'%'))
        return false;
  }
  // What is left of the authority is the port: a colon and digits.
  if (!authority.empty()) {
    for (const wchar_t c : authority.substr(1))
      if (c < L'0' || c > L'9') return false;
  }
  return true;
}

UpdateDecision decide_update(std::wstring_view version_file) {
  version_file = up_to_nul(version_file);
  const std::vector<std::wstring> lines = split_lines(version_file);
  if (lines.empty() || lines[0] == kProgramVersion) return {};
  const auto first = std::find_if_not(version_file.begin(), version_file.end(), is_blank_or_control);
  if (first == version_file.end()) return {};
  if (lines.size() < 2 || !is_safe_download_address(lines[1])) return {UpdateDecision::Action::Ask, {}};
  return {UpdateDecision::Action::AskAndOpen, lines[1]};
}

}  // namespace tessary::web
