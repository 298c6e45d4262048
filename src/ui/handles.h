// Owning handle types: one per kind of handle, movable, never copied, freed exactly once.
#pragma once

#include <windows.h>

#include <utility>

namespace tessary::ui {

// Traits name the handle type, the value that means "none" and the call that frees it. A
// moved-from owner holds the "none" value, so its destructor frees nothing.
template <class Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, Traits::invalid())) {}
  // The source is emptied before reset() closes the handle held here, so two owners never hold the
  // same one.
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, Traits::invalid()));
    return *this;
  }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Traits::invalid(); }
  // Gives the handle up without closing it; from then on the caller must free it.
  Handle release() { return std::exchange(handle_, Traits::invalid()); }
  // Closes the held handle before storing the new one, so the handle already held must not be
  // passed in: it would be closed and then kept.
  void reset(Handle handle = Traits::invalid()) {
    if (handle_ != Traits::invalid()) Traits::close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = Traits::invalid();
};

// DeleteObject fails on an object still selected into a DC, so a SelectedObject must end before
// the GdiObject it selected.
struct GdiObjectTraits {
  using Handle = HGDIOBJ;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DeleteObject(h); }
};
struct MemoryDcTraits {
  using Handle = HDC;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DeleteDC(h); }
};
struct EnhMetafileTraits {
  using Handle = HENHMETAFILE;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DeleteEnhMetaFile(h); }
};
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { CloseHandle(h); }
};
// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; with that as the "none" value,
// its result can be wrapped directly and tested with operator bool.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Handle h) { CloseHandle(h); }
};
struct RegKeyTraits {
  using Handle = HKEY;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { RegCloseKey(h); }
};

struct AcceleratorTableTraits {
  using Handle = HACCEL;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DestroyAcceleratorTable(h); }
};
using GdiObject = UniqueHandle<GdiObjectTraits>;
using AcceleratorTable = UniqueHandle<AcceleratorTableTraits>;
using MemoryDc = UniqueHandle<MemoryDcTraits>;
using EnhMetafile = UniqueHandle<EnhMetafileTraits>;
using KernelHandle = UniqueHandle<KernelHandleTraits>;
using FileHandle = UniqueHandle<FileHandleTraits>;
using RegKey = UniqueHandle<RegKeyTraits>;

// Selects an object into a DC for one scope and puts the previous one back.
class SelectedObject {
 public:
  // Declare this after the DC and the object it uses: locals are destroyed in reverse order, so
  // the old object is back before either is freed.
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() { SelectObject(dc_, previous_); }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A window's paint DC for one WM_PAINT.
class PaintDc {
 public:
  // BeginPaint also validates the update region. A WM_PAINT handler needs this object even when it
  // draws nothing, or Windows keeps sending the message.
  explicit PaintDc(HWND window) : window_(window) { dc_ = BeginPaint(window_, &paint_); }
  ~PaintDc() { EndPaint(window_, &paint_); }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  HDC get() const { return dc_; }
  const RECT& area() const { return paint_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// A window's (or the screen's) DC for one scope.
class WindowDc {
 public:
  // A null window gives the DC of the whole screen.
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() { ReleaseDC(window_, dc_); }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

}  // namespace tessary::ui
