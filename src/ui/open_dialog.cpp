#include "ui/open_dialog.h"

#include <commdlg.h>

#include <cassert>
#include <iterator>
#include <vector>

#include "decode/picture_kinds.h"
#include "ui/picture.h"
#include "ui/resource_ids.h"

namespace tessary::ui {
namespace {

// One entry of the file-type list: a name and the one extension it shows.
struct FilterEntry {
  const wchar_t* name;
  const wchar_t* extension;
};

std::vector<FilterEntry> filter_entries() {
  std::vector<FilterEntry> entries;
  for (const decode::PictureKind* kind : decode::picture_kinds()) {
    for (size_t i = 0; i < std::size(kind->extensions); ++i) {
      if (kind->extensions[i] == nullptr) continue;
      assert(kind->dialog_names[i] != nullptr && "a kind of picture without its name in the open dialog");
      entries.push_back({kind->dialog_names[i], kind->extensions[i]});
    }
  }
  return entries;
}

// The preview beside the dialog's own controls: the selected picture, fitted to the preview area.
struct PreviewState {
  Picture picture;
};

// Centres the largest rectangle of the picture's proportions in area; with an empty side, out
// stays the whole area. A 100x100 picture in a 200x100 area compares 20000 with 10000, so it is
// 100 wide and starts 50 from the left.
void fit_into(const RECT& area, int width, int height, RECT& out) {
  out = area;
  const int aw = area.right - area.left, ah = area.bottom - area.top;
  if (width <= 0 || height <= 0 || aw <= 0 || ah <= 0) return;
  const long long w = aw, h = ah;
  if (w * height > h * width) {  // the area is wider than the picture
    const int fitted = static_cast<int>(h * width / height);
    out.left = area.left + (aw - fitted) / 2;
    out.right = out.left + fitted;
  } else {
    const int fitted = static_cast<int>(w * height / width);
    out.top = area.top + (ah - fitted) / 2;
    out.bottom = out.top + fitted;
  }
}

UINT_PTR CALLBACK preview_hook(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  // Null until WM_INITDIALOG has stored the pointer, so the other cases test it first.
  auto* state = reinterpret_cast<PreviewState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG: {
      const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lparam);
      SetWindowLongPtrW(dialog, GWLP_USERDATA, static_cast<LONG_PTR>(ofn->lCustData));
      return FALSE;  // the dialog puts the focus in the file name field
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const OFNOTIFYW*>(lparam);
      if (state != nullptr && header->hdr.code == CDN_SELCHANGE) {
        std::wstring path(MAX_PATH * 4, L'\0');
        // The hook's window is a child of the real dialog, and it is the parent that answers CDM_
        // messages.
        const LRESULT n = SendMessageW(GetParent(dialog), CDM_GETFILEPATH, static_cast<WPARAM>(path.size()),
                                       reinterpret_cast<LPARAM>(path.data()));
        // Cleared before loading, so a failed load doesn't leave the previous selection's picture
        // showing.
        state->picture = Picture();
        // The count includes the closing null: 1 is an empty path and a negative value a failure.
        // For "C:\a.png" it is 9, and 8 characters are kept.
        if (n > 1) {
          path.resize(static_cast<size_t>(n - 1));
          try {
            state->picture = Picture::load_file(path);
          } catch (...) {
            // Not a picture we can show (a folder, an unknown or damaged file): the preview stays empty.
          }
        }
        InvalidateRect(GetDlgItem(dialog, IDC_OPEN_PREVIEW), nullptr, TRUE);
      }
      return FALSE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (state == nullptr || item->CtlID != IDC_OPEN_PREVIEW) return FALSE;
      FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
      FrameRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNSHADOW));
      if (!state->picture.empty()) {
        RECT inner = item->rcItem;
        InflateRect(&inner, -2, -2);
        RECT dest;
        fit_into(inner, state->picture.width(), state->picture.height(), dest);
        state->picture.draw(item->hDC, dest);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

// With kinds A (png) and B (bmp) the English text is "All (*.png;*.bmp)|*.png;*.bmp|A
// (*.png)|*.png|B (*.bmp)|*.bmp".
std::wstring open_picture_filter(Language language) {
  const std::vector<FilterEntry> entries = filter_entries();
  std::wstring all_extensions;
  for (const FilterEntry& entry : entries) {
    if (!all_extensions.empty()) all_extensions += L';';
    all_extensions += L"*.";
    all_extensions += entry.extension;
  }
  const wchar_t* const all = language == Language::Chinese ? L"所有图像" : L"All";
  std::wstring filter = std::wstring(all) + L" (" + all_extensions + L")|" + all_extensions + L"|";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) filter += L'|';
    filter += entries[i].name;
    filter += L" (*.";
    filter += entries[i].extension;
    filter += L")|*.";
    filter += entries[i].extension;
  }
  return filter;
}

std::vector<std::wstring> chosen_files(const wchar_t* buffer, size_t size) {
  std::vector<std::wstring> parts;
  for (size_t at = 0; at < size && buffer[at] != L'\0';) {
    size_t end = at;
    while (end < size && buffer[end] != L'\0') ++end;
    parts.emplace_back(buffer + at, end - at);
    at = end + 1;
  }
  if (parts.size() <= 1) return parts;
  std::wstring folder = parts.front();
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  std::vector<std::wstring> files;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::wstring& name = parts[i];
    const bool full = name.size() >= 2 && (name[1] == L':' || (name[0] == L'\\' && name[1] == L'\\'));
    files.push_back(full ? name : folder + name);
  }
  return files;
}

bool OpenPictureDialog::execute(HWND owner) {
  std::wstring filter = open_picture_filter();
  for (wchar_t& c : filter) {
    if (c == L'|') c = L'\0';
  }
  filter.push_back(L'\0');

  // Room for the names of a few thousand files chosen together.
  std::vector<wchar_t> buffer(1 << 20, L'\0');
  PreviewState preview;
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.hInstance = GetModuleHandleW(nullptr);
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ALLOWMULTISELECT;
  ofn.lCustData = reinterpret_cast<LPARAM>(&preview);
  if (FindResourceW(ofn.hInstance, MAKEINTRESOURCEW(IDD_OPEN_PREVIEW), MAKEINTRESOURCEW(5) /* RT_DIALOG */)) {
    ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    ofn.lpfnHook = preview_hook;
    ofn.lpTemplateName = MAKEINTRESOURCEW(IDD_OPEN_PREVIEW);
  }
  if (!GetOpenFileNameW(&ofn)) return false;
  std::vector<std::wstring> files = chosen_files(buffer.data(), buffer.size());
  if (files.empty()) return false;
  file_name_ = files.front();
  file_names_ = std::move(files);
  return true;
}

}  // namespace tessary::ui
