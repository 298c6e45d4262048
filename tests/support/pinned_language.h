// The message language pinned for one test through TESSARY_LANGUAGE ("en" or "zh"); back to what it was after.
#pragma once

#include <windows.h>

#include <string>

namespace tessary::test {

class PinnedLanguage {
 public:
  explicit PinnedLanguage(const wchar_t* code) {
    wchar_t value[8] = L"";
    const DWORD n = GetEnvironmentVariableW(L"TESSARY_LANGUAGE", value, 8);
    had_ = n > 0 && n < 8;
    if (had_) previous_ = value;
    SetEnvironmentVariableW(L"TESSARY_LANGUAGE", code);
  }
  ~PinnedLanguage() { SetEnvironmentVariableW(L"TESSARY_LANGUAGE", had_ ? previous_.c_str() : nullptr); }
  PinnedLanguage(const PinnedLanguage&) = delete;
  PinnedLanguage& operator=(const PinnedLanguage&) = delete;

 private:
  bool had_ = false;
  std::wstring previous_;
};

}  // namespace tessary::test
