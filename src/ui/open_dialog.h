// The open-picture dialog: resizable, read-only box hidden, no check that the file exists, a preview of the
// selected picture, and the filter of the picture formats with every kind together first and selected.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/language.h"

namespace tessary::ui {

// The filter text with "|" between its parts, as shown in the file-type list. Its first entry, every kind
// together (metafiles among them), is named in the user's language: "All" in English, "所有图像" in Chinese.
std::wstring open_picture_filter(Language language = message_language());

// The files an Explorer-style dialog confirmed in its buffer of strings ending in a double NUL: one full path, or
// the folder followed by the names chosen in it (each a name in the folder, or a full path of its own).
std::vector<std::wstring> chosen_files(const wchar_t* buffer, size_t size);

class OpenPictureDialog {
 public:
  // Shows the dialog over owner; true when the user confirmed a file name, which file_name() then gives, or
  // several files chosen together (Ctrl or Shift with the mouse), which file_names() gives, file_name() the first.
  // On cancel the last confirmed names are kept.
  bool execute(HWND owner);
  const std::wstring& file_name() const { return file_name_; }
  const std::vector<std::wstring>& file_names() const { return file_names_; }
  // What confirming path in the dialog leaves behind (drag-and-drop and tests confirm a path this way).
  void confirm(std::wstring path) {
    file_name_ = std::move(path);
    file_names_ = {file_name_};
  }

 private:
  std::wstring file_name_;
  std::vector<std::wstring> file_names_;
};

}  // namespace tessary::ui
