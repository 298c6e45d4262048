/*
 * Chooses the language of messages, with the environment variable ahead of the user's Windows
 * setting, and recognises sentence-ending marks. Nothing is cached, so each call of
 * message_language reads the environment again.
 */
#include "base/language.h"

#include <windows.h>

#include <optional>
#include <string_view>

namespace tessary {
namespace {

std::optional<Language> pinned_language() {
  wchar_t value[8] = L"";
  const DWORD n = GetEnvironmentVariableW(L"TESSARY_LANGUAGE", value, 8);
  // The call returns 0 for an unset or empty variable, and the size it would need when the value
  // does not fit, in which case the buffer holds no usable text. Both fall back to the system's
  // language.
  if (n == 0 || n >= 8) return std::nullopt;
  const std::wstring_view v(value, n);
  // The comparison is exact: "EN" or "zh-CN" pins nothing.
  if (v == L"en") return Language::English;
  if (v == L"zh") return Language::Chinese;
  return std::nullopt;
}

}  // namespace

Language message_language() {
  if (const auto pinned = pinned_language()) return *pinned;
  // Comparing the primary language alone makes every regional form of Chinese count, simplified or
  // traditional.
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::Chinese : Language::English;
}

bool is_closing_mark(wchar_t c) {
  switch (c) {
    case L'.': case L'!': case L'?': case L'\u3002': case L'\uFF0E': case L'\uFF01': case L'\uFF1F': return true;
    default: return false;
  }
}

}  // namespace tessary
