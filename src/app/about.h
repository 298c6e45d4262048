// The About box of the main window's system menu: the program and its version, its web site, and the libraries
// linked into it with their licences (the release's "第三方许可.txt" holds the licence texts).
#pragma once

#include <string>

#include "product/brand.h"
#include "build_config.h"
#include "web/browser.h"

namespace tessary {

inline constexpr wchar_t kAboutCaption[] = L"关于汐镶格";

// A library linked into the programs and the licence it comes under. A library added to the build gets a line.
struct LinkedLibrary {
  const wchar_t* name;
  const wchar_t* licence;
};
inline constexpr LinkedLibrary kLinkedLibraries[] = {
    {L"libjpeg-turbo", L"IJG 许可、修改后的 BSD 许可、zlib 许可"},
    {L"zlib", L"zlib 许可"},
    {L"libpng", L"PNG 参考库许可（libpng 许可）"},
    {L"libtiff", L"libtiff 许可（类 BSD 许可）"},
    {L"libwebp", L"BSD 许可（三条款）"},
    {L"giflib", L"MIT 许可"},
    {L"libheif", L"GNU 宽通用公共许可证（LGPL）第 3 版"},
    {L"libde265", L"GNU 宽通用公共许可证（LGPL）第 3 版"},
    {L"dav1d", L"BSD 许可（两条款）"},
    {L"Little CMS", L"MIT 许可"},
};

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
