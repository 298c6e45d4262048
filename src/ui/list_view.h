// The report list and the progress bar of the common controls, for a window that follows work going on: rows of
// cells under column headings, one column of which may hold links (drawn blue and underlined; a click on one,
// a double-click on its row or Enter on the selected row follows it), and a bar from 0 to a total.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "win/gdi.h"

namespace tessary::ui {

class ProgressBar : public Control {
 public:
  ProgressBar(HWND parent, const ControlArgs& args);
  // 0 to total (total at least 1, so an empty run shows an empty bar).
  void set_total(int total);
  void set_done(int done);
  int done() const;
  int total() const;
};

class ListView : public Control {
 public:
  struct Column {
    std::wstring heading;
    int width = 100;  // at 96 DPI
  };
  // link_column: the column whose non-empty cells are links; -1 for none.
  ListView(HWND parent, const ControlArgs& args, const std::vector<Column>& columns, int link_column = -1);

  int add_row(const std::vector<std::wstring>& cells);  // returns its index
  void set_cell(int row, int column, const std::wstring& text);
  std::wstring cell(int row, int column) const;
  int row_count() const;
  int selected() const;  // -1: none
  void ensure_visible(int row);
  // The columns' widths for a DPI (from their widths at 96 DPI).
  void lay_out_columns(UINT dpi);

  // Following the link of a row's link cell (never called for an empty one).
  std::function<void(int row)> on_link;
  // The parent's WM_NOTIFY from this control: true, with result set, when it is handled.
  bool on_notify(const NMHDR& header, LRESULT& result);
  // The row whose link cell the mouse is over now, or -1: the parent's WM_SETCURSOR shows the hand there.
  int link_under_cursor() const;

 private:
  void follow(int row);
  int link_column_;
  std::vector<int> widths_;
  win::GdiObject link_font_;  // the list's font, underlined
  HFONT link_font_of_ = nullptr;  // the font link_font_ was made from
};

}  // namespace tessary::ui
