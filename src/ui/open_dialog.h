// The open-picture dialog: resizable, read-only box hidden, no check that the file exists, a preview of the
// selected picture, and the filter of the picture formats with "All" first and selected.
#pragma once

#include <windows.h>

#include <string>

namespace tessary::ui {

// The filter text with "|" between its parts, as shown in the file-type list.
std::wstring open_picture_filter();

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
