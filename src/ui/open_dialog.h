// The open-picture dialog: resizable, read-only box hidden, no check that the file exists, a preview of the
// selected picture, and the filter of the picture formats with every kind together first and selected.
#pragma once

#include <windows.h>

#include <string>

#include "base/language.h"

namespace tessary::ui {

// The filter text with "|" between its parts, as shown in the file-type list. Its first entry, every kind
// together (metafiles among them), is named in the user's language: "All" in English, "所有图像" in Chinese.
std::wstring open_picture_filter(Language language = message_language());

class OpenPictureDialog {
 public:
  // Shows the dialog over owner; true when the user confirmed a file name, which file_name() then gives.
  // On cancel the last confirmed name is kept.
  bool execute(HWND owner);
  const std::wstring& file_name() const { return file_name_; }
  // What confirming path in the dialog leaves behind (drag-and-drop and tests confirm a path this way).
  void confirm(std::wstring path) { file_name_ = std::move(path); }

 private:
  std::wstring file_name_;
};

}  // namespace tessary::ui
