#include "base/language.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace tessary {
namespace {

// A wording cut into its literal pieces and the part numbers between them: literals[0] {parts[0]} literals[1] ...
struct Pattern {
  std::vector<std::wstring_view> literals;
  std::vector<int> parts;
};

Pattern cut(std::wstring_view wording) {
  Pattern pattern;
  size_t start = 0;
  for (size_t i = 0; i < wording.size(); ++i) {
    if (wording[i] != L'{') continue;
    size_t j = i + 1;
    int number = 0;
    while (j < wording.size() && wording[j] >= L'0' && wording[j] <= L'9') number = number * 10 + (wording[j++] - L'0');
    if (j == i + 1 || j >= wording.size() || wording[j] != L'}') continue;
    pattern.literals.push_back(wording.substr(start, i - start));
    pattern.parts.push_back(number);
    start = j + 1;
    i = j;
  }
  pattern.literals.push_back(wording.substr(start));
  return pattern;
}

// Matches the whole of text from at against the pattern from literal k on, each part as short as will do.
bool match(const Pattern& p, size_t k, std::wstring_view text, size_t at, std::vector<std::wstring_view>& parts) {
  const std::wstring_view literal = p.literals[k];
  if (text.substr(at, literal.size()) != literal) return false;
  at += literal.size();
  if (k == p.parts.size()) return at == text.size();
  const std::wstring_view next = p.literals[k + 1];
  for (size_t end = at; end <= text.size(); ++end) {
    if (k + 1 == p.parts.size() && next.empty()) end = text.size();  // the last part takes the rest
    if (text.substr(end, next.size()) != next) continue;
    parts[k] = text.substr(at, end - at);
    if (match(p, k + 1, text, end, parts)) return true;
  }
  return false;
}

std::wstring part_number(const Pattern& p, const std::vector<std::wstring>& values, int number) {
  for (size_t i = 0; i < p.parts.size(); ++i)
    if (p.parts[i] == number) return values[i];
  return L"{" + std::to_wstring(number) + L"}";
}

std::wstring chinese_line(std::wstring_view line, int depth) {
  if (line.empty() || depth > 4) return std::wstring(line);
  for (const Wording& wording : message_catalogue()) {
    const Pattern english = cut(wording.english);
    std::vector<std::wstring_view> parts(english.parts.size());
    if (!match(english, 0, line, 0, parts)) continue;
    std::vector<std::wstring> values;
    for (std::wstring_view part : parts) values.push_back(chinese_line(part, depth + 1));
    const Pattern chinese = cut(wording.chinese);
    std::wstring out(chinese.literals[0]);
    for (size_t i = 0; i < chinese.parts.size(); ++i) {
      out += part_number(english, values, chinese.parts[i]);
      out += chinese.literals[i + 1];
    }
    return out;
  }
  return std::wstring(line);
}

std::optional<Language> pinned_language() {
  wchar_t value[8] = L"";
  const DWORD n = GetEnvironmentVariableW(L"TESSARY_LANGUAGE", value, 8);
  if (n == 0 || n >= 8) return std::nullopt;
  const std::wstring_view v(value, n);
  if (v == L"en") return Language::English;
  if (v == L"zh") return Language::Chinese;
  return std::nullopt;
}

}  // namespace

Language message_language() {
  if (const auto pinned = pinned_language()) return *pinned;
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::Chinese : Language::English;
}

std::wstring localised(std::wstring_view message, Language language) {
  if (language == Language::English) return std::wstring(message);
  std::wstring out;
  size_t start = 0;
  for (;;) {
    const size_t end = message.find(L'\n', start);
    out += chinese_line(message.substr(start, end == std::wstring_view::npos ? end : end - start), 0);
    if (end == std::wstring_view::npos) break;
    out += L'\n';
    start = end + 1;
  }
  return out;
}

bool is_closing_mark(wchar_t c) {
  switch (c) {
    case L'.': case L'!': case L'?': case L'\u3002': case L'\uFF0E': case L'\uFF01': case L'\uFF1F': return true;
    default: return false;
  }
}

}  // namespace tessary
