#include "app/Unit2.h"

#include "pipeline/preview.h"
#include "ui/resource_ids.h"

namespace tessary {
namespace {
constexpr wchar_t kPreviewClass[] = L"TForm2";
constexpr wchar_t kPreviewCaption[] = L"照片墙预览";
}  // namespace

TForm2::TForm2(HWND owner) {
  const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TESSARY));
  register_class(kPreviewClass, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), icon);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT frame{0, 0, pipeline::kPreviewSize.width, pipeline::kPreviewSize.height};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  create(kPreviewClass, kPreviewCaption, style, 0, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
         frame.bottom - frame.top, owner);
  Image1 = std::make_unique<ui::PictureBox>(
      hwnd(), ui::ControlArgs{L"Image1", 0, 0, pipeline::kPreviewSize.width, pipeline::kPreviewSize.height});
}

void TForm2::ShowPreview(pipeline::Image preview) {
  UpdatePreview(std::move(preview));
  ShowWindow(hwnd(), IsIconic(hwnd()) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(hwnd());
}

void TForm2::UpdatePreview(pipeline::Image preview) { Image1->set_picture(ui::Picture(std::move(preview))); }

bool TForm2::on_message(UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message == WM_CLOSE) {  // closing only hides it: the main window keeps it for the next preview
    ShowWindow(hwnd(), SW_HIDE);
    result = 0;
    return true;
  }
  return false;
}

}  // namespace tessary
