// Owners of kernel objects: handles closed by CloseHandle, views of file mappings, memory from LocalAlloc,
// folder searches.
#pragma once

#include <windows.h>

#include "win/unique_handle.h"

namespace tessary::win {

// A file, process, thread, job, event or section. Functions that fail give null or INVALID_HANDLE_VALUE
// depending on the function; both make an empty owner.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() { return nullptr; }
  static bool empty(Handle h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }
  static void close(Handle h) { CloseHandle(h); }
};
using KernelHandle = UniqueHandle<KernelHandleTraits>;

// Closes a handle now and says whether that worked: 0, or the system's error. For a file just written, whose
// close can be the first to report that its data did not reach the disk.
inline DWORD close_now(KernelHandle& handle) {
  if (!handle) return 0;
  return CloseHandle(handle.release()) ? 0 : GetLastError();
}

// A view of a file mapping (MapViewOfFile); the view keeps the mapping alive after its handle is closed.
struct MappedViewTraits {
  using Handle = void*;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { UnmapViewOfFile(h); }
};
using MappedView = UniqueHandle<MappedViewTraits>;

// Memory the system hands out to be freed with LocalFree (CommandLineToArgvW, FormatMessage's buffer).
struct LocalMemoryTraits {
  using Handle = HLOCAL;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { LocalFree(h); }
};
using LocalMemory = UniqueHandle<LocalMemoryTraits>;

// A search of a folder's names (FindFirstFileExW), closed by FindClose.
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Handle h) { FindClose(h); }
};
using FindHandle = UniqueHandle<FindHandleTraits>;

}  // namespace tessary::win
