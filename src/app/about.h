// The About box of the main window's system menu: the program and its version, its web site, and the libraries
// linked into it with their licences (the release's "第三方许可.txt" holds the licence texts).
#pragma once

#include <string>

#include "product/brand.h"
#include "build_config.h"
#include "linked_libraries.h"  // kLinkedLibraries, from cmake/third_party/libraries.txt
#include "web/browser.h"

namespace tessary {

inline constexpr wchar_t kAboutCaption[] = L"关于汐镶格";

inline std::wstring about_text() {
  std::wstring text = std::wstring(brand::kChineseName) + L" " + brand::kLatinName + L"  版本 " + config::kVersion +
                      L"\n网站：" + web::home_page_address() + L"\n\n本程序使用了以下程序库：\n";
  for (const LinkedLibrary& library : kLinkedLibraries) {
    text += std::wstring(L"    ") + library.name + L"：" + library.licence + L"\n";
  }
  text += L"\n各程序库的许可全文见程序包中的“第三方许可.txt”。";
  return text;
}

}  // namespace tessary
