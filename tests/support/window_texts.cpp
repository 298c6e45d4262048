// Lets the end-to-end tests read what a window shows: prints the text of every child window of the visible
// top-level window whose caption starts with the first argument, one per line in UTF-8 (a line end inside a
// text as "\n"; a drop-down list's the item it shows). Exit status 1 when there is no such window.
//   window_texts CAPTION --rectangles       each child as "visible left top right bottom text", its rectangle in
//                                           the window's client pixels (right and bottom exclusive)
//   window_texts CAPTION --system-command N posts the system menu's command N (decimal) to the window, as a
//                                           click on that item does (the window manager keeps the menu's keys)
//   window_texts CAPTION --client           the client area as "left top width height", left and top on the screen
//   window_texts CAPTION --menu             the window's menu bar, one item a line (menu_reader.cpp's format):
//                                           read inside the window's process by menu_reader.dll beside this
//                                           program, as Wine keeps a process's menus to itself
#include <windows.h>

#include <string>

namespace {

// The menu bar of a window of another process: menu_reader.dll loaded into that process by a thread of its own,
// the window's handle passed and the text returned through shared memory.
int print_menu(HWND window) {
  constexpr size_t kMemorySize = 1 << 16;
  const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMemorySize,
                                            L"tessary_window_texts_menu");
  if (mapping == nullptr) return 3;
  auto* memory = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kMemorySize));
  memcpy(memory, &window, sizeof(window));
  wchar_t dll[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, dll, MAX_PATH);
  std::wstring path(dll, n);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"menu_reader.dll";
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  if (process == nullptr) return 4;
  const size_t bytes = (path.size() + 1) * sizeof(wchar_t);
  void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  WriteProcessMemory(process, remote, path.c_str(), bytes, nullptr);
  const auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
  const HANDLE thread = CreateRemoteThread(process, nullptr, 0, load, remote, 0, nullptr);
  if (thread == nullptr) return 5;
  WaitForSingleObject(thread, 10000);
  CloseHandle(thread);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  const std::wstring text(reinterpret_cast<const wchar_t*>(memory + 8));
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  UnmapViewOfFile(memory);
  CloseHandle(mapping);
  return text.empty() ? 6 : 0;
}

std::string to_utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring text_of(HWND window) {
  wchar_t kind[16] = L"";
  GetClassNameW(window, kind, 16);
  if (lstrcmpiW(kind, L"ComboBox") == 0) {
    // A drop-down list of another process has no caption of its own: its text is the chosen item, which only
    // the list itself answers with.
    wchar_t text[256] = L"";
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &length);
    return std::wstring(text, static_cast<size_t>(length));
  }
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

struct Search {
  std::wstring caption_start;
  HWND found = nullptr;
};

BOOL CALLBACK find_top(HWND window, LPARAM parameter) {
  auto& search = *reinterpret_cast<Search*>(parameter);
  if (IsWindowVisible(window) && text_of(window).starts_with(search.caption_start)) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK print_rectangle(HWND window, LPARAM parameter) {
  auto& out = *reinterpret_cast<std::string*>(parameter);
  RECT r;
  GetWindowRect(window, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  std::string text = to_utf8(text_of(window));
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.replace(at, 1, "\\n");
  out += std::to_string(IsWindowVisible(window) ? 1 : 0) + " " + std::to_string(r.left) + " " + std::to_string(r.top) +
         " " + std::to_string(r.right) + " " + std::to_string(r.bottom) + " " + text + "\n";
  return TRUE;
}

BOOL CALLBACK print_child(HWND window, LPARAM parameter) {
  auto& out = *reinterpret_cast<std::string*>(parameter);
  std::string text = to_utf8(text_of(window));
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.replace(at, 1, "\\n");
  out += text + "\n";
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  Search search{argv[1]};
  EnumWindows(find_top, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return 1;
  const std::wstring mode = argc > 2 ? argv[2] : L"";
  if (mode == L"--system-command" && argc > 3) {
    return PostMessageW(search.found, WM_SYSCOMMAND, static_cast<WPARAM>(_wtoi(argv[3])), 0) ? 0 : 1;
  }
  if (mode == L"--menu") return print_menu(search.found);
  if (mode == L"--client") {
    RECT client;
    GetClientRect(search.found, &client);
    POINT origin{0, 0};
    ClientToScreen(search.found, &origin);
    const std::string line = std::to_string(origin.x) + " " + std::to_string(origin.y) + " " +
                             std::to_string(client.right) + " " + std::to_string(client.bottom) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return 0;
  }
  std::string out;
  EnumChildWindows(search.found, mode == L"--rectangles" ? print_rectangle : print_child, reinterpret_cast<LPARAM>(&out));
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  return 0;
}
