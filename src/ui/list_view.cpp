/*
 * Wraps the common controls' progress bar and report list, with cell text, selection and progress
 * kept in the system controls. The list's column widths are kept here at 96 DPI for scaling. The
 * parent passes WM_NOTIFY to on_notify, which draws link cells in stages and sends clicks,
 * double-clicks and Enter through follow, the one place that calls on_link.
 */
#include "ui/list_view.h"

#include <algorithm>

#include "ui/dpi_layout.h"

namespace tessary::ui {
namespace {

// The list view and the progress bar, registered once for the process.
void register_common_controls() {
  // The static initialiser runs once, at the first control made. It must come before create, which
  // needs the window classes to exist.
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    return InitCommonControlsEx(&controls) != FALSE;
  }();
  (void)registered;
}

constexpr COLORREF kLinkBlue = RGB(0, 0, 204);

}  // namespace

ProgressBar::ProgressBar(HWND parent, const ControlArgs& args) {
  register_common_controls();
  create(parent, args, PROGRESS_CLASSW, PBS_SMOOTH);
  // Replaces the control's default range of 0 to 100, so the bar is valid before the real total is
  // known.
  set_total(1);
}

// PBM_SETRANGE32 takes full 32-bit limits, where PBM_SETRANGE would cut totals to 16 bits.
void ProgressBar::set_total(int total) { SendMessageW(hwnd(), PBM_SETRANGE32, 0, std::max(total, 1)); }

void ProgressBar::set_done(int done) { SendMessageW(hwnd(), PBM_SETPOS, static_cast<WPARAM>(done), 0); }

int ProgressBar::done() const { return static_cast<int>(SendMessageW(hwnd(), PBM_GETPOS, 0, 0)); }

// FALSE asks for the upper limit of the range; TRUE would return the lower one.
int ProgressBar::total() const { return static_cast<int>(SendMessageW(hwnd(), PBM_GETRANGE, FALSE, 0)); }

ListView::ListView(HWND parent, const ControlArgs& args, const std::vector<Column>& columns, int link_column)
    : link_column_(link_column) {
  register_common_controls();
  create(parent, args, WC_LISTVIEWW, WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
  ListView_SetExtendedListViewStyle(hwnd(), LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  for (size_t c = 0; c < columns.size(); ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<wchar_t*>(columns[c].heading.c_str());
    column.cx = columns[c].width;
    column.iSubItem = static_cast<int>(c);
    SendMessageW(hwnd(), LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    // Kept unscaled as the base for lay_out_columns; the columns themselves start at these 96 DPI
    // widths too.
    widths_.push_back(columns[c].width);
  }
}

int ListView::add_row(const std::vector<std::wstring>& cells) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  // The row count as index appends the row. Column 0 is the item's own text and the rest are
  // subitems, which can be set only once the item exists. An empty cells vector still adds a blank
  // row.
  item.iItem = row_count();
  item.pszText = const_cast<wchar_t*>(cells.empty() ? L"" : cells[0].c_str());
  const int row = static_cast<int>(SendMessageW(hwnd(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  for (size_t c = 1; c < cells.size(); ++c) set_cell(row, static_cast<int>(c), cells[c]);
  return row;
}

void ListView::set_cell(int row, int column, const std::wstring& text) {
  if (cell(row, column) == text) return;  // no flicker for a cell that stays
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(hwnd(), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::wstring ListView::cell(int row, int column) const {
  // A cell's text has no set length to ask for: a buffer doubled until the text fits.
  for (size_t size = 256;; size *= 2) {
    std::wstring text(size, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(size);
    const auto length = static_cast<size_t>(
        SendMessageW(hwnd(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
    // A full buffer cannot be told from a cut text, so one character must stay spare. For 300
    // characters the first round returns 255 of 256 and tries again; with 512 it returns 300 and
    // stops. At 65536 the loop ends anyway, and a longer text is cut to 65535.
    if (length + 1 < size || size >= 65536) {
      text.resize(std::min(length, size - 1));
      return text;
    }
  }
}

int ListView::row_count() const { return static_cast<int>(SendMessageW(hwnd(), LVM_GETITEMCOUNT, 0, 0)); }

int ListView::selected() const {
  // Starting from -1 searches from the first row; with LVS_SINGLESEL there is at most one match.
  return static_cast<int>(SendMessageW(hwnd(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void ListView::ensure_visible(int row) { SendMessageW(hwnd(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE); }

void ListView::lay_out_columns(UINT dpi) {
  for (size_t c = 0; c < widths_.size(); ++c) {
    // Scaled from the 96 DPI width, not the present one: 100 becomes 150 at 144 DPI, and a width
    // the user dragged is replaced.
    SendMessageW(hwnd(), LVM_SETCOLUMNWIDTH, c, scale_for_dpi(widths_[c], dpi));
  }
}

int ListView::link_under_cursor() const {
  if (link_column_ < 0) return -1;
  LVHITTESTINFO hit{};
  // Asks for the pointer's present position, since WM_SETCURSOR carries none; the hit test needs
  // it in the list's client coordinates.
  GetCursorPos(&hit.pt);
  ScreenToClient(hwnd(), &hit.pt);
  SendMessageW(hwnd(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  if (hit.iItem < 0 || hit.iSubItem != link_column_ || (hit.flags & LVHT_ONITEM) == 0) return -1;
  return cell(hit.iItem, link_column_).empty() ? -1 : hit.iItem;
}

void ListView::follow(int row) {
  // Callers may pass -1 for no row, or call with no handler set; both end here, so on_link gets an
  // existing row with a non-empty link.
  if (row < 0 || row >= row_count() || link_column_ < 0 || !on_link) return;
  if (cell(row, link_column_).empty()) return;
  on_link(row);
}

bool ListView::on_notify(const NMHDR& header, LRESULT& result) {
  if (header.hwndFrom != hwnd()) return false;
  switch (header.code) {
    case NM_CUSTOMDRAW: {
      // The header is the first part of the larger structure, so its address serves for both. The
      // const is dropped because the list reads the chosen colour back from this structure.
      auto& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header));
      if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
        // The list sends the row stage only if asked here, and the cell stage only if asked in the
        // row stage; without both answers no link would be drawn as one.
        result = CDRF_NOTIFYITEMDRAW;
        return true;
      }
      if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        result = CDRF_NOTIFYSUBITEMDRAW;
        return true;
      }
      if (draw.nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
        const auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0));
        const bool link = draw.iSubItem == link_column_ &&
                          !cell(static_cast<int>(draw.nmcd.dwItemSpec), link_column_).empty();
        if (link) {
          // The underlined copy is kept between cells and made again when the list's font handle
          // changes, as after a new WM_SETFONT.
          if (link_font_.get() == nullptr || link_font_of_ != font) {
            LOGFONTW face{};
            GetObjectW(font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT), sizeof(face), &face);
            face.lfUnderline = TRUE;
            link_font_ = win::GdiObject(CreateFontIndirectW(&face));
            link_font_of_ = font;
          }
          SelectObject(draw.nmcd.hdc, link_font_.get());
          draw.clrText = kLinkBlue;
        } else {
          // Cells of a row share the device context and this structure, so font and colour are set
          // back, or the cells after a link would look like links.
          if (font != nullptr) SelectObject(draw.nmcd.hdc, font);
          draw.clrText = GetSysColor(COLOR_WINDOWTEXT);
        }
        // Tells the list that the font in the device context was changed, so it draws the cell
        // with it.
        result = CDRF_NEWFONT;
        return true;
      }
      result = CDRF_DODEFAULT;
      return true;
    }
    case NM_CLICK: {
      // Only a click on the link cell itself follows the link.
      follow(link_under_cursor());
      result = 0;
      return true;
    }
    case NM_DBLCLK: {
      const auto& activate = *reinterpret_cast<const NMITEMACTIVATE*>(&header);
      // Any cell of the row counts here, unlike a single click. iItem is -1 for a double-click
      // outside the rows, which follow ignores.
      follow(activate.iItem);
      result = 0;
      return true;
    }
    case NM_RETURN:
      follow(selected());
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace tessary::ui
