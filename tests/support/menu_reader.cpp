// Loaded into the program's process by window_texts --menu (menus cannot be read from another process under
// Wine): writes the menu bar of the window named in the shared memory "tessary_window_texts_menu" into that
// memory, then declines to stay loaded.
//   memory: the window's handle (8 bytes), then the menu as UTF-16 text, one item a line: two spaces per level
//   of depth, the item's text, then "\t" and its marks: "checked", "radio", "greyed", comma-separated; a
//   separator as "-".
#include <windows.h>

#include <string>

namespace {

constexpr wchar_t kMemoryName[] = L"tessary_window_texts_menu";
constexpr size_t kMemorySize = 1 << 16;

void write_menu(HMENU menu, int depth, std::wstring& out) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = L"";
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = 256;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    out.append(static_cast<size_t>(depth) * 2, L' ');
    if (info.fType & MFT_SEPARATOR) {
      out += L"-\n";
      continue;
    }
    out += text;
    std::wstring marks;
    const auto mark = [&](const wchar_t* m) { marks += (marks.empty() ? L"" : L",") + std::wstring(m); };
    if (info.fState & MFS_CHECKED) mark(L"checked");
    if (info.fType & MFT_RADIOCHECK) mark(L"radio");
    if (info.fState & MFS_GRAYED) mark(L"greyed");
    out += L"\t" + marks + L"\n";
    if (info.hSubMenu != nullptr) write_menu(info.hSubMenu, depth + 1, out);
  }
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  const HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kMemoryName);
  if (mapping == nullptr) return FALSE;
  auto* memory = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kMemorySize));
  if (memory != nullptr) {
    HWND window = nullptr;
    memcpy(&window, memory, sizeof(window));
    std::wstring out;
    if (const HMENU bar = GetMenu(window)) write_menu(bar, 0, out);
    const size_t room = (kMemorySize - 8) / sizeof(wchar_t) - 1;
    if (out.size() > room) out.resize(room);
    memcpy(memory + 8, out.c_str(), (out.size() + 1) * sizeof(wchar_t));
    UnmapViewOfFile(memory);
  }
  CloseHandle(mapping);
  return FALSE;  // done: not kept loaded
}
