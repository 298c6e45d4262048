#include "app/Unit1.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <array>

#include "app/about.h"
#include "app/status_line.h"
#include "app/update_check.h"
#include "decode/decoder_service.h"
#include "base/files.h"
#include "pixels/frame.h"
#include "pixels/normalise.h"
#include "pipeline/output_set.h"
#include "pipeline/photo_wall.h"
#include "pipeline/built_in.h"
#include "pipeline/preview.h"
#include "pipeline/region.h"
#include "product/brand.h"
#include "ui/clipboard.h"
#include "ui/question.h"
#include "ui/resource_ids.h"
#include "web/browser.h"

namespace tessary {
namespace {

constexpr wchar_t kFormClass[] = L"TForm1";
constexpr int kClientWidth = 996;
// The designed 996 x 667, and under the status line one row more for 预览 and the two options, which have no
// room of full height among the designed controls.
constexpr int kExtrasRowHeight = 32;
constexpr int kClientHeight = 667 + kExtrasRowHeight;
constexpr int kFooterHeight = 50;

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kMaroon = RGB(128, 0, 0);
constexpr COLORREF kBannerYellow = RGB(255, 255, 128);

// The row under the status line: 预览, then the two option check boxes, at full height (the designed check box's
// 17 pixels; a button's 25).
constexpr tessary::Rect kButton6{8, 622, 8 + 75, 622 + 25};
constexpr tessary::Rect kCheckBox2{95, 626, 95 + 75, 626 + 17};
constexpr tessary::Rect kCheckBox3{176, 626, 176 + 125, 626 + 17};
// 清晰度 and 布局, each caption before its drop-down list (the closed box's height is the font's).
constexpr tessary::Rect kLabel4{312, 628, 312 + 48, 628 + 13};
constexpr tessary::Rect kComboBox1{362, 624, 362 + 84, 624 + 21};
constexpr tessary::Rect kLabel5{456, 628, 456 + 36, 628 + 13};
constexpr tessary::Rect kComboBox2{494, 624, 494 + 104, 624 + 21};
// The layouts' list: each layout's name, in the layouts' own order (pipeline::kLayoutKinds).
std::vector<std::wstring> layout_items() {
  std::vector<std::wstring> items;
  for (const pipeline::LayoutKind kind : pipeline::kLayoutKinds) {
    items.push_back(Message::without_parts(pipeline::layout_for(kind, pipeline::kMinScale)->name).text(Language::Chinese));
  }
  return items;
}

// Whether a picture of this size shows in a box of the designed size only with its proportions kept: when it
// has another shape (the nine-grid's square in the wall's boxes).
bool needs_proportions_kept(tessary::Size picture, tessary::Size box) {
  return static_cast<std::int64_t>(picture.width) * box.height != static_cast<std::int64_t>(picture.height) * box.width;
}

constexpr wchar_t kSizeQuestion[] =
    L"您选择的图像不是320x480的图片,切片后可能造成失真,确定继续操作吗？\n\n"
    L"要保持原图比例，请选“否”，勾选“保持比例”，再点“处理”。";

// The size question for the source size of a larger definition.
std::wstring size_question(tessary::Size source) {
  std::wstring text = kSizeQuestion;
  const std::wstring designed = L"320x480";
  text.replace(text.find(designed), designed.size(), std::to_wstring(source.width) + L"x" + std::to_wstring(source.height));
  return text;
}

std::wstring form_caption() {
  return std::wstring(brand::kLatinName) + L" " + brand::kChineseName + L" " + brand::kWebHost;
}


}  // namespace

TForm1::TForm1() : TForm1(Options{}) {}

TForm1::TForm1(Options options)
    : options_(std::move(options)),
      program_folder_(options_.program_folder.empty() ? tessary::program_folder() : options_.program_folder) {
  // The decoder process starts while the window comes up and the user picks a picture.
  decode::DecoderService::for_this_thread().start();
  // Pictures pasted by a run that was killed left their files in the temporary folder.
  ui::remove_leftover_pasted_files();
  font_ = ui::make_font(L"Tahoma", -11, false);
  bold_font_ = ui::make_font(L"Tahoma", -11, true);
  banner_brush_ = win::GdiObject(CreateSolidBrush(kBannerYellow));

  const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TESSARY));
  register_class(kFormClass, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), icon);

  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
  create(kFormClass, form_caption().c_str(), style, ex_style, CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth,
         kClientHeight, nullptr);
  create_components();
  layout_.record(hwnd());

  // Sized so that the client area has its layout at the monitor's DPI, centred in the work area.
  dpi_ = ui::window_dpi(hwnd());
  const SIZE size = ui::window_size_for_client(kClientWidth, kClientHeight, style, ex_style, dpi_);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT work = monitor.rcWork;
  // Where the work area is smaller than the window, its top-left corner stays on the screen.
  const LONG left = std::max(work.left, work.left + ((work.right - work.left) - size.cx) / 2);
  const LONG top = std::max(work.top, work.top + ((work.bottom - work.top) - size.cy) / 2);
  SetWindowPos(hwnd(), nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  if (dpi_ != 96) apply_dpi(dpi_);
}

void TForm1::apply_dpi(UINT dpi) {
  dpi_ = dpi;
  win::GdiObject font = ui::make_font(L"Tahoma", -ui::scale_for_dpi(11, dpi), false);
  win::GdiObject bold = ui::make_font(L"Tahoma", -ui::scale_for_dpi(11, dpi), true);
  for (HWND child = GetWindow(hwnd(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const auto current = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
    if (current == nullptr) continue;
    const HGDIOBJ replacement = current == bold_font_.get() ? bold.get() : font.get();
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(replacement), TRUE);
  }
  font_ = std::move(font);
  bold_font_ = std::move(bold);
  layout_.apply(dpi, Image14->hwnd());
  ComboBox1->lay_out_list(dpi);
  ComboBox2->lay_out_list(dpi);
  RECT client;
  GetClientRect(hwnd(), &client);
  layout_footer(client.right, client.bottom);
}

TForm1::~TForm1() = default;

void TForm1::create_components() {
  const HWND form = hwnd();
  const HFONT bold = static_cast<HFONT>(bold_font_.get());
  using ui::ControlArgs;
  using ui::TextStyle;

  // In the order of the form; position = left, top, width, height in client pixels.
  Image1 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image1", 8, 88, 320, 480});
  Image2 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image2", 339, 8, 320, 560});
  Image3 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image3", 665, 8, 320, 400});
  Image4 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image4", 258, 312, 320, 160, L"", false});
  Image5 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image5", 665, 410, 80, 80});
  Image6 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image6", 746, 410, 80, 80});
  Image7 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image7", 828, 410, 80, 80});
  Image8 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image8", 910, 410, 80, 80});
  Image9 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image9", 665, 491, 80, 80});
  Image10 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image10", 746, 491, 80, 80});
  Image11 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image11", 828, 491, 80, 80});
  Image12 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image12", 910, 491, 80, 80});
  Bevel1 = std::make_unique<ui::Bevel>(form, ControlArgs{L"Bevel1", 8, 574, 982, 4}, ui::BevelEdge::Top);
  Label2 = std::make_unique<ui::Label>(form, ControlArgs{L"Label2", 10, 36, 107, 13,
                                                        std::wstring(brand::kChineseName) + L"QQ互赞群：", true,
                                                        TextStyle{bold, kBlue}});
  Label3 = std::make_unique<ui::Label>(
      form, ControlArgs{L"Label3", 115, 36, 215, 13, brand::kCommunityGroups, true, TextStyle{bold, kRed}});
  Image14 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image14", 0, kClientHeight - kFooterHeight,
                                                               kClientWidth, kFooterHeight});
  Image13 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image13", 117, 344, 120, 80, L"", false});
  Label1 = std::make_unique<ui::Label>(form, ControlArgs{L"Label1", 8, 606, 977, 13, L"", true, TextStyle{bold, kMaroon}},
                                       ui::Alignment::Centre);
  Bevel2 = std::make_unique<ui::Bevel>(form, ControlArgs{L"Bevel2", 334, 2, 3, 572}, ui::BevelEdge::Left);
  Bevel3 = std::make_unique<ui::Bevel>(form, ControlArgs{L"Bevel3", 662, 2, 2, 572}, ui::BevelEdge::Left);
  Bevel4 = std::make_unique<ui::Bevel>(form, ControlArgs{L"Bevel4", 8, 2, 982, 4}, ui::BevelEdge::Top);
  Image15 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image15", 230, 56, 80, 20});
  Image16 = std::make_unique<ui::PictureBox>(form, ControlArgs{L"Image16", 153, 55, 71, 23});
  Button1 = std::make_unique<ui::Button>(form, ControlArgs{L"Button1", 75, 560, 83, 25, L"上下两张切割", false});
  Button2 = std::make_unique<ui::Button>(form, ControlArgs{L"Button2", 8, 8, 75, 25, L"打开图像"});
  Button3 = std::make_unique<ui::Button>(form, ControlArgs{L"Button3", 89, 8, 71, 25, L"处理"});
  Button4 = std::make_unique<ui::Button>(form, ControlArgs{L"Button4", 162, 560, 83, 25, L"底部8张切割", false});
  Button5 = std::make_unique<ui::Button>(form, ControlArgs{L"Button5", 249, 560, 83, 25, L"成品存盘", false});
  // Enabled once a set has been saved, to preview it as the phone page lays it out.
  Button6 = std::make_unique<ui::Button>(
      form, ControlArgs{L"Button6", kButton6.left, kButton6.top, kButton6.width(), kButton6.height(), L"预览"});
  Button6->set_enabled(false);
  Button7 = std::make_unique<ui::Button>(form, ControlArgs{L"Button7", 241, 8, 75, 25, L"更多拼图"});
  Button8 = std::make_unique<ui::Button>(form, ControlArgs{L"Button8", 164, 8, 75, 25, L"素材库"});
  StaticText1 = std::make_unique<ui::StaticText>(
      form, ControlArgs{L"StaticText1", 8, 580, 982, 17, L"↓系统信息↓", true, TextStyle{nullptr, CLR_INVALID, kBannerYellow}});
  CheckBox1 = std::make_unique<ui::CheckBox>(form, ControlArgs{L"CheckBox1", 8, 59, 133, 17, L"处理时打上认证图标"}, true);
  CheckBox2 = std::make_unique<ui::CheckBox>(form, ControlArgs{L"CheckBox2", kCheckBox2.left, kCheckBox2.top,
                                                               kCheckBox2.width(), kCheckBox2.height(), L"保持比例"}, false);
  CheckBox3 = std::make_unique<ui::CheckBox>(form, ControlArgs{L"CheckBox3", kCheckBox3.left, kCheckBox3.top,
                                                               kCheckBox3.width(), kCheckBox3.height(), L"保存为标准 JPEG"}, false);
  Label4 = std::make_unique<ui::Label>(
      form, ControlArgs{L"Label4", kLabel4.left, kLabel4.top, kLabel4.width(), kLabel4.height(), L"清晰度："});
  ComboBox1 = std::make_unique<ui::ComboBox>(
      form, ControlArgs{L"ComboBox1", kComboBox1.left, kComboBox1.top, kComboBox1.width(), kComboBox1.height()},
      std::vector<std::wstring>{L"标准 x1", L"高清 x2", L"超清 x3"}, 0);
  Label5 = std::make_unique<ui::Label>(
      form, ControlArgs{L"Label5", kLabel5.left, kLabel5.top, kLabel5.width(), kLabel5.height(), L"布局："});
  ComboBox2 = std::make_unique<ui::ComboBox>(
      form, ControlArgs{L"ComboBox2", kComboBox2.left, kComboBox2.top, kComboBox2.width(), kComboBox2.height()},
      layout_items(), 0);

  opened_ = ui::Picture::load_resource(IDR_PLACEHOLDER);
  Image1->set_picture(opened_);
  set_tab_order();
  Image14->set_picture(ui::Picture::load_resource(IDR_FOOTER));
  Image15->set_picture(ui::Picture::load_resource(IDR_BRAND_BADGE));
  Image16->set_picture(ui::Picture::load_resource(IDR_CERTIFIED_BADGE));

  Button1->on_click = [this] { Button1Click(); };
  Button2->on_click = [this] { Button2Click(); };
  Button3->on_click = [this] { Button3Click(); };
  Button4->on_click = [this] { Button4Click(); };
  Button5->on_click = [this] { Button5Click(); };
  Button6->on_click = [this] { Button6Click(); };
  Label1->on_click = [this] { Label1Click(); };
  Form2 = std::make_unique<TForm2>(form);
  DragAcceptFiles(form, TRUE);
  Button7->on_click = [this] { Button7Click(); };
  Button8->on_click = [this] { Button8Click(); };
  CheckBox2->on_click = [this] { CheckBox2Click(); };
  ComboBox2->on_change = [this] { ComboBox2Change(); };

  // Paste and About in the system menu; Ctrl+V and Ctrl+O through the accelerator table.
  const HMENU system_menu = GetSystemMenu(form, FALSE);
  AppendMenuW(system_menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(system_menu, MF_STRING, kPasteCommand, L"粘贴图像\tCtrl+V");
  AppendMenuW(system_menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(system_menu, MF_STRING, kAboutCommand, kAboutCaption);
  ACCEL keys[] = {{FCONTROL | FVIRTKEY, 'V', static_cast<WORD>(kPasteCommand)},
                  {FCONTROL | FVIRTKEY, 'O', static_cast<WORD>(kOpenCommand)}};
  accelerators_ = win::AcceleratorTable(CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys))));

  tooltips_ = std::make_unique<ui::ToolTips>(form);
  tooltips_->add(Button2->hwnd(), L"打开一张图像（Ctrl+O）。也可以把图像拖到窗口上，或复制后按 Ctrl+V 粘贴。");
  tooltips_->add(Button3->hwnd(), L"把图像做成九张图片，存入程序旁以图像命名的文件夹。");
  tooltips_->add(CheckBox1->hwnd(), L"在顶图上打上认证图标和品牌图标。");
  tooltips_->add(Button6->hwnd(), L"按手机页面的样子看保存的九张图片。");
  tooltips_->add(CheckBox2->hwnd(),
                 L"用 2:3 的取景框截取原图，图像不变形。拖动取景框移动它，滚轮缩放，双击居中。"
                 L"不勾选时，整张图像被拉伸成 320x480。");
  tooltips_->add(CheckBox3->hwnd(),
                 L"把九张图片存为标准 JPEG 文件。不勾选时，top.jpg 和 bottom1.jpg 到 bottom8.jpg "
                 L"其实是 Windows 位图（BMP），只是以 .jpg 命名，有的程序打不开它们。");
  tooltips_->add(ComboBox1->hwnd(),
                 L"成品的清晰度。标准：封面 320x400，小图 80x80；高清：640x800 和 160x160；"
                 L"超清：960x1200 和 240x240（九宫格每张 360、720、1080 见方）。手机上越高越清楚。");
  tooltips_->add(ComboBox2->hwnd(),
                 L"照片墙：top.jpg 和 bottom1.jpg 到 bottom8.jpg。朋友圈九宫格：正方形取景框里的部分切成 3x3 张，"
                 L"1.jpg 到 9.jpg（JPEG 文件）；拖动取景框移动它，滚轮缩放，双击居中。");
}

void TForm1::set_tab_order() {
  // The window's own tab order (打开图像, 处理, 更多拼图, 素材库, the badge option), then the row under the status
  // line left to right.
  const HWND order[] = {Button2->hwnd(), Button3->hwnd(), Button7->hwnd(),   Button8->hwnd(),
                        CheckBox1->hwnd(), Button6->hwnd(), CheckBox2->hwnd(), CheckBox3->hwnd(),
                        ComboBox1->hwnd(), ComboBox2->hwnd()};
  HWND after = HWND_TOP;
  for (const HWND control : order) {
    SetWindowPos(control, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    after = control;
  }
}

void TForm1::Show() {
  ShowWindow(hwnd(), SW_SHOW);
  UpdateWindow(hwnd());
}

ui::PictureBox& TForm1::tile_box(int k) {
  ui::PictureBox* const boxes[] = {Image5.get(), Image6.get(), Image7.get(),  Image8.get(),
                                   Image9.get(), Image10.get(), Image11.get(), Image12.get()};
  return *boxes[k - 1];
}

void TForm1::layout_footer(int client_width, int client_height) {
  const int footer = ui::scale_for_dpi(kFooterHeight, dpi_);
  if (Image14) Image14->set_bounds(0, client_height - footer, client_width, footer);
}

bool TForm1::on_message(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_GETFONT:
      result = reinterpret_cast<LRESULT>(font_.get());
      return true;
    case WM_SHOWWINDOW:
      if (wparam != FALSE && !shown_) {
        shown_ = true;
        FormShow();
      }
      return false;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) layout_footer(LOWORD(lparam), HIWORD(lparam));
      return false;
    case WM_COMMAND:
      if (lparam != 0) {  // from a control: the control runs its own command
        ui::Control* control = ui::Control::from(reinterpret_cast<HWND>(lparam));
        if (control == nullptr || !control->on_command(HIWORD(wparam))) return false;
        result = 0;
        return true;
      }
      if (HIWORD(wparam) == 1) {  // the accelerator
        if (LOWORD(wparam) == kPasteCommand) {
          PasteFromClipboard();
        } else if (LOWORD(wparam) == kOpenCommand) {
          Button2Click();
        } else {
          return false;
        }
        result = 0;
        return true;
      }
      return false;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == kPasteCommand) {
        PasteFromClipboard();
        result = 0;
        return true;
      }
      if ((wparam & 0xFFF0) == kAboutCommand) {
        ShowAbout();
        result = 0;
        return true;
      }
      return false;
    case WM_MOUSEWHEEL: {
      // The wheel goes to the window with the focus; over the source box it sizes the frame.
      const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      RECT box;
      GetWindowRect(Image1->hwnd(), &box);
      if (Image1->frame() && PtInRect(&box, at)) {
        Image1->zoom_frame(GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA);
        result = 0;
        return true;
      }
      return false;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      const HDC dc = reinterpret_cast<HDC>(wparam);
      const ui::Control* control = ui::Control::from(reinterpret_cast<HWND>(lparam));
      const ui::TextStyle style = control != nullptr ? control->style() : ui::TextStyle{};
      if (style.colour != CLR_INVALID) SetTextColor(dc, style.colour);
      if (style.background != CLR_INVALID) {
        SetBkColor(dc, style.background);
        result = reinterpret_cast<LRESULT>(banner_brush_.get());
      } else {
        SetBkMode(dc, TRANSPARENT);
        result = reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      }
      return true;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: take the size Windows suggests and lay the window out again.
      if (LOWORD(wparam) == dpi_) {  // no change after all
        result = 0;
        return true;
      }
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      dpi_ = LOWORD(wparam);
      SetWindowPos(hwnd(), nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      apply_dpi(LOWORD(wparam));
      result = 0;
      return true;
    }
    case WM_GETMINMAXINFO: {
      // Never narrower than the designed window at this DPI, even where the screen's size in 96-DPI units
      // is smaller.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const SIZE designed = ui::window_size_for_client(
          kClientWidth, kClientHeight, static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE)),
          static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE)), dpi_);
      limits->ptMaxTrackSize.x = std::max<LONG>(limits->ptMaxTrackSize.x, designed.cx * 2);
      limits->ptMaxTrackSize.y = std::max<LONG>(limits->ptMaxTrackSize.y, designed.cy * 2);
      result = 0;
      return true;
    }
    case WM_DROPFILES:
      FormDropFiles(reinterpret_cast<HDROP>(wparam));
      result = 0;
      return true;
    case WM_SETCURSOR:
      // The status line is a link to the saved set's folder once there is one.
      if (reinterpret_cast<HWND>(wparam) == Label1->hwnd() && !saved_folder_.empty()) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        result = TRUE;
        return true;
      }
      return false;
    case WM_DESTROY:
      PostQuitMessage(0);
      result = 0;
      return true;
    default:
      return false;
  }
}

void TForm1::FormShow() {
  if (options_.check_for_updates) start_update_check();
}

void TForm1::Button2Click() {
  if (OpenPictureDialog1.execute(hwnd())) OpenPicture(OpenPictureDialog1.file_name());
}

void TForm1::OpenPicture(const std::wstring& path) {
  OpenPictureDialog1.confirm(path);
  // A metafile is drawn for the box at the size the box has on the screen.
  RECT shown{};
  GetClientRect(Image1->hwnd(), &shown);
  opened_ = ui::Picture::load_file(path, {std::max<std::int32_t>(shown.right, 1),
                                          std::max<std::int32_t>(shown.bottom, 1)});
  Image1->set_picture(opened_);
  shown_path_ = path;
  reset_frame();
}

void TForm1::reset_frame() {
  // The nine-grid always takes a square of the picture; the wall a 2:3 frame while "保持比例" is checked.
  const pipeline::Layout layout = chosen_layout();
  const bool framed = pipeline::set_region(layout, chosen_fit()).kind != decode::PictureRegion::Kind::Whole;
  if (framed && !opened_.empty() && !opened_.is_metafile()) {
    Image1->set_frame(opened_, tessary::largest_frame_of_shape(opened_.size(), layout.frame), layout.frame);
  } else {
    Image1->clear_frame();
  }
}

void TForm1::CheckBox2Click() { reset_frame(); }

void TForm1::ComboBox2Change() { reset_frame(); }

pipeline::Layout TForm1::chosen_layout() const {
  const int scale = std::clamp(ComboBox1->selected() + 1, pipeline::kMinScale, pipeline::kMaxScale);
  const int kind = std::clamp(ComboBox2->selected(), 0, static_cast<int>(pipeline::kLayoutKinds.size()) - 1);
  return *pipeline::layout_for(pipeline::kLayoutKinds[static_cast<size_t>(kind)], scale);
}

pipeline::Fit TForm1::chosen_fit() const { return CheckBox2->checked() ? pipeline::Fit::Frame : pipeline::Fit::Squash; }

pipeline::Road TForm1::road(const pipeline::Layout& layout) {
  // The composed picture in Image2, the sheets in Image3 and Image4 (the wall's top piece and strip; the
  // nine-grid's square), each piece that is not its sheet whole in the next free box of the tiles' eight and
  // then Image4 (the nine-grid's ninth tile), in the layout's order.
  pipeline::Road road;
  road.composed = &Image2->surface(layout.composed.width, layout.composed.height);
  const auto sized = [](ui::PictureBox& box, tessary::Size size) { return &box.surface(size.width, size.height); };
  ui::PictureBox* const sheet_boxes[] = {Image3.get(), Image4.get()};
  std::vector<ui::PictureBox*> piece_boxes;
  for (int k = 1; k <= pipeline::kTileCount; ++k) piece_boxes.push_back(&tile_box(k));
  for (int s = layout.sheet_count; s < pipeline::kMaxSheets; ++s) piece_boxes.push_back(sheet_boxes[s]);
  for (int s = 0; s < layout.sheet_count; ++s) road.sheets[static_cast<size_t>(s)] = sized(*sheet_boxes[s], layout.sheet_size(s));
  size_t next_box = 0;
  for (int p = 0; p < layout.piece_count; ++p) {
    road.pieces[static_cast<size_t>(p)] = layout.piece_is_sheet(p)
                                              ? road.sheets[static_cast<size_t>(layout.pieces[static_cast<size_t>(p)].sheet)]
                                              : sized(*piece_boxes.at(next_box++), layout.piece_size(p));
  }
  return road;
}

std::vector<const tessary::Image*> TForm1::piece_pictures() {
  const pipeline::Road boxes = road(processed_);
  return std::vector<const tessary::Image*>(boxes.pieces.begin(), boxes.pieces.begin() + processed_.piece_count);
}

std::wstring TForm1::pasted_picture_name() const {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t stamp[32];
  swprintf(stamp, 32, L"%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
           now.wSecond);
  const std::wstring base = std::wstring(L"剪贴板-") + stamp;
  // Two pastes within one second, or a set already there: the next free number.
  std::wstring name = base + L".bmp";
  for (int n = 2; file_exists(pipeline::output_folder(program_folder_, name)); ++n) {
    name = base + L"-" + std::to_wstring(n) + L".bmp";
  }
  return name;
}

void TForm1::ShowAbout() { ui::Application::current()->show_information(hwnd(), about_text(), kAboutCaption); }

void TForm1::PasteFromClipboard() {
  std::optional<ui::ClipboardPicture> pasted = ui::read_clipboard_picture(hwnd());
  if (!pasted) {
    // Nothing went wrong: the user is told, and nothing changes.
    ui::Application::current()->show_information(hwnd(), ui::error_box_text(Message(ui::kNoClipboardPicture)));
    return;
  }
  if (!pasted->file.empty()) {
    OpenPicture(pasted->file);
    return;
  }
  // A picture: the decoder process takes it from the clipboard itself (this process never holds its bytes).
  std::optional<ui::Picture> taken = ui::Picture::from_clipboard();
  if (!taken) {
    // The clipboard changed in the meantime and holds no picture now.
    ui::Application::current()->show_information(hwnd(), ui::error_box_text(Message(ui::kNoClipboardPicture)));
    return;
  }
  ui::Picture picture = std::move(*taken);
  const std::wstring name = pasted_picture_name();
  OpenPictureDialog1.confirm(name);
  opened_ = std::move(picture);
  Image1->set_picture(opened_);
  shown_path_ = name;
  reset_frame();
}

void TForm1::Button3Click() {
  {
    // The scratch file goes at the end of the run, whether it saved the set or stopped at any step.
    struct ScratchFile {
      const std::wstring& program_folder;
      ~ScratchFile() { pipeline::remove_scratch_file(program_folder); }
    } scratch{program_folder_};
    if (!PrepareTallPicture()) return;
    Button1->click();
    Button4->click();
    Button5->click();
  }

  Button6->set_enabled(true);
  if (Form2->Visible()) Button6Click();
}

bool TForm1::PrepareTallPicture() {
  const pipeline::Layout layout = chosen_layout();
  const decode::PictureRegion region = pipeline::set_region(layout, chosen_fit(), Image1->frame());
  tessary::Image framed;
  if (region.kind != decode::PictureRegion::Kind::Whole) {
    // The framed region of the picture as opened (the frame placed in the source box, or the largest centred one),
    // averaged to the layout's source size from the file or the pasted bytes: nothing is distorted, nothing
    // asked. The source box keeps the picture and its frame, so the frame can be moved and the picture processed
    // again. No frame over a metafile: it cannot be turned into pixels, and is refused here.
    if (region.kind != decode::PictureRegion::Kind::Given) (void)opened_.pixels();
    framed = pipeline::through_scratch_file(
        program_folder_, opened_.region(pipeline::region_rectangle(region, opened_.size()), layout.source));
  } else if (layout.scale == 1) {
    // An opened picture is already kept at 320x480; the question is about the picture's own size.
    const tessary::Image& pixels = Image1->picture().pixels();  // a metafile is refused here
    if (Image1->picture().size() != pipeline::kSourceSize &&
        ui::ask_question(hwnd(), kSizeQuestion) == ui::Answer::No) {
      return false;
    }
    // Normalise through the scratch file: from now on the source box holds the 320x480 bitmap.
    Image1->set_picture(ui::Picture(pipeline::through_scratch_file(program_folder_, tessary::normalise(pixels))));
  } else {
    // A larger definition: the whole picture as opened averaged to the larger source size, the question about
    // that size.
    (void)opened_.pixels();  // a metafile is refused here
    if (opened_.size() != layout.source && ui::ask_question(hwnd(), size_question(layout.source)) == ui::Answer::No) {
      return false;
    }
    Image1->set_picture(ui::Picture(pipeline::through_scratch_file(
        program_folder_, opened_.region(pipeline::whole(opened_.size()), layout.source))));
  }
  const tessary::Image header =
      layout.has_header() ? pipeline::read_header_picture(program_folder_, layout.scale) : tessary::Image();
  processed_ = layout;
  // The boxes have the designed wall's sizes.
  Image2->set_keeps_proportions(needs_proportions_kept(layout.composed, pipeline::kTallSize));
  Image3->set_keeps_proportions(needs_proportions_kept(layout.sheet_size(0), pipeline::kTopSize));
  pipeline::Road boxes{&Image2->surface(layout.composed.width, layout.composed.height)};
  pipeline::compose_step(layout, framed.empty() ? Image1->picture().pixels() : framed, header, boxes);
  Image2->invalidate();
  return true;
}

void TForm1::Button1Click() {
  const pipeline::Road boxes = road(processed_);
  if (!CheckBox1->checked() || !processed_.has_badges) {
    pipeline::split_step(processed_, nullptr, boxes);
  } else if (processed_.scale == 1) {
    const pipeline::Badges badges{Image16->picture().pixels(), Image15->picture().pixels()};
    pipeline::split_step(processed_, &badges, boxes);
  } else {
    // The badges drawn for that size (Image15 and Image16 show those of the designed size).
    const tessary::Image certified = pipeline::load_built_in_picture(pipeline::certified_badge_id(processed_.scale));
    const tessary::Image brand = pipeline::load_built_in_picture(pipeline::brand_badge_id(processed_.scale));
    const pipeline::Badges badges{certified, brand};
    pipeline::split_step(processed_, &badges, boxes);
  }
  Image3->invalidate();
  Image4->invalidate();
}

void TForm1::Button4Click() {
  pipeline::cut_step(processed_, road(processed_));
  for (int k = 1; k <= pipeline::kTileCount; ++k) tile_box(k).invalidate();
  Image4->invalidate();
}

void TForm1::Button5Click() {
  // Named after the picture the source box shows: a file that failed to open since does not rename its set.
  const std::wstring name = tessary::picture_name(shown_path_);
  const std::wstring folder = pipeline::output_folder(program_folder_, name);
  const bool jpeg = CheckBox3->checked();
  const pipeline::OutputFormat format =
      pipeline::format_for(processed_, jpeg ? pipeline::OutputFormat::Jpeg : pipeline::OutputFormat::Bitmap);
  pipeline::write_output_set(folder, processed_, piece_pictures(), format);
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The folder's own name: the picture's, or "<picture> 的拼图" when the picture itself is in the way.
  Label1->set_text(saved_status_text(now, program_folder_, tessary::picture_name(folder)) +
                   set_note(processed_, jpeg));
  saved_folder_ = folder;
}

void TForm1::Button6Click() {
  // A larger definition's pieces are shown at the designed definition's preview size.
  const pipeline::Layout designed = *pipeline::layout_for(processed_.kind, 1);
  Form2->ShowPreview(pipeline::compose_preview(processed_, piece_pictures()), designed.preview,
                     Message::without_parts(processed_.preview_caption).text(Language::Chinese));
}

void TForm1::Label1Click() {
  if (saved_folder_.empty()) return;
  if (options_.open_folder) {
    options_.open_folder(hwnd(), saved_folder_);
  } else {
    ShellExecuteW(hwnd(), L"open", saved_folder_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

void TForm1::FormDropFiles(HDROP drop) {
  // Dropping pictures does what Open does with the first of them; the rest are passed over.
  std::wstring path;
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
    path.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
    path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
  }
  DragFinish(drop);
  if (!path.empty()) OpenPicture(path);
}

void TForm1::Button7Click() { web::open_in_browser(hwnd(), web::home_page_address()); }

void TForm1::Button8Click() { web::open_in_browser(hwnd(), web::material_library_address()); }

}  // namespace tessary
