// Owners of GDI objects: pens, brushes, fonts and bitmaps, memory DCs, enhanced metafiles, and an object
// selected into a DC for one scope. No windows here: the pipeline draws text with these.
#pragma once

#include <windows.h>

#include "win/unique_handle.h"

namespace tessary::win {

// A font, brush, pen, bitmap or DIB section (DeleteObject).
struct GdiObjectTraits {
  using Handle = HGDIOBJ;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DeleteObject(h); }
};
using GdiObject = UniqueHandle<GdiObjectTraits>;

// A DC made by CreateCompatibleDC (DeleteDC); a window's DC is win::WindowDc in win/user.h.
struct MemoryDcTraits {
  using Handle = HDC;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DeleteDC(h); }
};
using MemoryDc = UniqueHandle<MemoryDcTraits>;

struct EnhMetafileTraits {
  using Handle = HENHMETAFILE;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { DeleteEnhMetaFile(h); }
};
using EnhMetafile = UniqueHandle<EnhMetafileTraits>;

// Selects an object into a DC for one scope and puts the previous one back into the same DC; when the
// selection failed there is nothing to put back. Declare it after the owners of the DC and the object, so
// it ends first.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() {
    if (selected()) SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

  bool selected() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace tessary::win
