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
#include "decode/picture_files.h"
#include "base/files.h"
#include "pixels/frame.h"
#include "pixels/normalise.h"
#include "pipeline/output_set.h"
#include "pipeline/photo_wall.h"
#include "pipeline/built_in.h"
#include "pipeline/frame_guides.h"
#include "pipeline/preview.h"
#include "pipeline/region.h"
#include "pipeline/subject_frame.h"
#include "product/brand.h"
#include "ui/clipboard.h"
#include "ui/question.h"
#include "ui/resource_ids.h"
#include "web/browser.h"

namespace tessary {
namespace {

constexpr wchar_t kFormClass[] = L"TForm1";
// The client area; the menu bar stands above it.
constexpr int kClientWidth = 996;
constexpr int kClientHeight = 667;
constexpr int kFooterHeight = 50;

// The gap between the nine-grid's tiles as they stand posted, as the top box shows them (96-DPI pixels).
constexpr int kPostedGap = 4;

constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kMaroon = RGB(128, 0, 0);
constexpr COLORREF kBannerYellow = RGB(255, 255, 128);

// Whether a picture of this size shows in a box of the designed size only with its proportions kept: when it
// has another shape (the nine-grid's square in the wall's boxes).
bool needs_proportions_kept(tessary::Size picture, tessary::Size box) {
  return static_cast<std::int64_t>(picture.width) * box.height != static_cast<std::int64_t>(picture.height) * box.width;
}

constexpr wchar_t kSizeQuestion[] =
    L"您选择的图像不是320x480的图片,切片后可能造成失真,确定继续操作吗？\n\n"
    L"要保持原图比例，请选“否”，在“选项”菜单中勾选“保持比例”，再点“处理”。";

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


// The wait cursor while a command that may take a while runs (the window does not respond meanwhile); the cursor
// it replaced afterwards.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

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
  create_menu();
  layout_.record(hwnd());

  // Sized so that the client area has its layout at the monitor's DPI, centred in the work area.
  dpi_ = ui::window_dpi(hwnd());
  const SIZE first = ui::window_size_for_client(kClientWidth, kClientHeight, style, ex_style, dpi_, true);
  SetWindowPos(hwnd(), nullptr, 0, 0, first.cx, first.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ui::fit_client_area(hwnd(), kClientWidth, kClientHeight, dpi_);
  RECT outer;
  GetWindowRect(hwnd(), &outer);
  const SIZE size{outer.right - outer.left, outer.bottom - outer.top};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT work = monitor.rcWork;
  // Where the work area is smaller than the window, its top-left corner stays on the screen.
  const LONG left = std::max(work.left, work.left + ((work.right - work.left) - size.cx) / 2);
  const LONG top = std::max(work.top, work.top + ((work.bottom - work.top) - size.cy) / 2);
  SetWindowPos(hwnd(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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
  // Hidden: the menu's 预览 runs it once a set has been saved.
  Button6 = std::make_unique<ui::Button>(form, ControlArgs{L"Button6", 338, 560, 75, 25, L"预览", false});
  Button7 = std::make_unique<ui::Button>(form, ControlArgs{L"Button7", 241, 8, 75, 25, L"更多拼图"});
  Button8 = std::make_unique<ui::Button>(form, ControlArgs{L"Button8", 164, 8, 75, 25, L"素材库"});
  StaticText1 = std::make_unique<ui::StaticText>(
      form, ControlArgs{L"StaticText1", 8, 580, 982, 17, L"↓系统信息↓", true, TextStyle{nullptr, CLR_INVALID, kBannerYellow}});
  CheckBox1 = std::make_unique<ui::CheckBox>(form, ControlArgs{L"CheckBox1", 8, 59, 133, 17, L"处理时打上认证图标"}, true);

  opened_ = ui::Picture::load_resource(IDR_PLACEHOLDER);
  subject_searched_ = false;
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

  // Paste and About in the system menu too.
  const HMENU system_menu = GetSystemMenu(form, FALSE);
  AppendMenuW(system_menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(system_menu, MF_STRING, kPasteCommand, L"粘贴图像\tCtrl+V");
  AppendMenuW(system_menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(system_menu, MF_STRING, kAboutCommand, kAboutCaption);

  tooltips_ = std::make_unique<ui::ToolTips>(form);
  tooltips_->add(Button2->hwnd(), L"打开一张图像（Ctrl+O）。也可以把图像拖到窗口上，或复制后按 Ctrl+V 粘贴。");
  tooltips_->add(Button3->hwnd(),
                 L"把图像按“选项”菜单中的布局和清晰度做成一套图片，存入程序旁以图像命名的文件夹。");
  tooltips_->add(CheckBox1->hwnd(), L"在顶图上打上认证图标和品牌图标（照片墙；九宫格没有图标）。");
  tooltips_->add(Button7->hwnd(), L"在浏览器中打开更多拼图：" + web::home_page_address());
  tooltips_->add(Button8->hwnd(), L"在浏览器中打开素材库：" + web::material_library_address());
  tooltips_->add(Image1->hwnd(),
                 L"要处理的图像。有取景框时：拖动或用方向键移动它（按住 Shift 更快），滚轮或 +/- 缩放"
                 L"（向上滚放大），双击或 Home 居中。");
}

void TForm1::create_menu() {
  MainMenu1 = std::make_unique<ui::MenuBar>(hwnd());
  ui::MenuBar& menu = *MainMenu1;
  const HMENU file = menu.add_menu(L"文件(&F)");
  menu.add_command(file, kOpenCommand, L"打开图像(&O)…", [this] { Button2Click(); }, {'O', true});
  menu.add_command(file, kPasteCommand, L"粘贴图像(&P)", [this] { PasteFromClipboard(); }, {'V', true});
  menu.add_command(file, kOpenFolderCommand, L"打开保存的文件夹(&D)", [this] { Label1Click(); });
  menu.add_separator(file);
  menu.add_command(file, kExitCommand, L"退出(&X)", [this] { PostMessageW(hwnd(), WM_CLOSE, 0, 0); });
  const HMENU options = menu.add_menu(L"选项(&O)");
  menu.add_check(options, kKeepProportionsCommand, L"保持比例(&K)", false, [this] { KeepProportionsClick(); });
  menu.add_check(options, kSmartFrameCommand, L"智能取景(&S)", true, [this] { reset_frame(); });
  menu.add_check(options, kStandardJpegCommand, L"保存为标准 JPEG(&J)", false);
  menu.add_separator(options);
  const HMENU definition = menu.add_submenu(options, L"清晰度(&Q)");
  menu.add_radio(definition, kScaleCommand + 1, L"标准(&1)  320x400", kScaleGroup, true);
  menu.add_radio(definition, kScaleCommand + 2, L"高清(&2)  640x800", kScaleGroup, false);
  menu.add_radio(definition, kScaleCommand + 3, L"超清(&3)  960x1200", kScaleGroup, false);
  const HMENU layout = menu.add_submenu(options, L"布局(&L)");
  menu.add_radio(layout, kWallCommand, L"照片墙(&W)", kLayoutGroup, true, [this] { LayoutChange(); });
  menu.add_radio(layout, kNineCommand, L"九宫格(&N)", kLayoutGroup, false, [this] { LayoutChange(); });
  const HMENU view = menu.add_menu(L"查看(&V)");
  menu.add_command(view, kPreviewCommand, L"预览(&P)", [this] { Button6Click(); }, {'P', true});
  const HMENU help = menu.add_menu(L"帮助(&H)");
  menu.add_command(help, kReadMeCommand, L"使用说明(&H)", [this] { ReadMeClick(); }, {VK_F1, false});
  menu.add_separator(help);
  menu.add_command(help, kAboutCommand, L"关于汐镶格(&A)", [this] { ShowAbout(); });
  // Until a set has been saved there is nothing to preview or open.
  menu.set_enabled(kPreviewCommand, false);
  menu.set_enabled(kOpenFolderCommand, false);
  menu.attach();
  enable_options();
}

bool TForm1::keep_proportions() const { return MainMenu1->checked(kKeepProportionsCommand); }

bool TForm1::smart_frame() const { return MainMenu1->checked(kSmartFrameCommand); }

bool TForm1::standard_jpeg() const { return MainMenu1->checked(kStandardJpegCommand); }

void TForm1::enable_options() {
  const pipeline::Layout layout = chosen_layout();
  MainMenu1->set_enabled(kKeepProportionsCommand, layout.frame == tessary::FrameShape::Portrait);
  MainMenu1->set_enabled(kStandardJpegCommand,
                         pipeline::format_for(layout, pipeline::OutputFormat::Bitmap) == pipeline::OutputFormat::Bitmap);
  CheckBox1->set_enabled(layout.has_badges);
}

void TForm1::set_tab_order() {
  // 打开图像, 处理, 更多拼图, 素材库, the badge option.
  const HWND order[] = {Button2->hwnd(), Button3->hwnd(), Button7->hwnd(), Button8->hwnd(), CheckBox1->hwnd()};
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
      // A menu item (0) or its key (1).
      if (!MainMenu1 || !MainMenu1->run(LOWORD(wparam))) return false;
      result = 0;
      return true;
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
        // Up (away from the user): larger.
        Image1->zoom_frame(-(GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA));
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
          static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE)), dpi_, true);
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
  if (!OpenPictureDialog1.execute(hwnd())) return;
  const std::vector<std::wstring>& chosen = OpenPictureDialog1.file_names();
  if (chosen.size() > 1) {
    OpenDropped(chosen);
  } else {
    OpenPicture(OpenPictureDialog1.file_name());
  }
}

void TForm1::OpenPicture(const std::wstring& path) {
  const WaitCursor wait;
  OpenPictureDialog1.confirm(path);
  // A metafile is drawn for the box at the size the box has on the screen.
  RECT shown{};
  GetClientRect(Image1->hwnd(), &shown);
  opened_ = ui::Picture::load_file(path, {std::max<std::int32_t>(shown.right, 1),
                                          std::max<std::int32_t>(shown.bottom, 1)});
  subject_searched_ = false;
  Image1->set_picture(opened_);
  shown_path_ = path;
  reset_frame();
}

void TForm1::reset_frame() {
  // The nine-grid always takes a square of the picture; the wall a 2:3 frame while "保持比例" is checked.
  const pipeline::Layout layout = chosen_layout();
  const bool framed = pipeline::set_region(layout, chosen_fit()).kind != decode::PictureRegion::Kind::Whole;
  if (framed && !opened_.empty() && !opened_.is_metafile()) {
    Image1->set_frame(opened_, starting_frame(layout), layout.frame);
    Image1->set_frame_guides(pipeline::frame_guides(layout));
    if (smart_frame() && subject_) Image1->set_frame_faces(subject_->faces);
  } else {
    Image1->clear_frame();
  }
}

tessary::Rect TForm1::starting_frame(const pipeline::Layout& layout) {
  const tessary::Rect centred = tessary::largest_frame_of_shape(opened_.size(), layout.frame);
  if (!smart_frame()) return centred;
  if (!subject_searched_) {
    const WaitCursor wait;
    subject_ = opened_.subject();
    subject_searched_ = true;
  }
  // An answer for a picture of another size than the one opened is no subject of it.
  if (!subject_ || subject_->size != opened_.size()) return centred;
  return pipeline::choose_frame(opened_.size(), {subject_->faces, subject_->attention}, layout,
                                CheckBox1->checked() && layout.has_badges)
      .region;
}

void TForm1::KeepProportionsClick() { reset_frame(); }

void TForm1::LayoutChange() {
  enable_options();
  reset_frame();
}

bool TForm1::pre_translate(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || !Image1->frame()) return false;
  // Keys with Ctrl or Alt are the menu's.
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
  return Image1->frame_key(static_cast<UINT>(msg.wParam), GetKeyState(VK_SHIFT) < 0);
}

void TForm1::ReadMeClick() {
  const std::wstring path = program_folder_ + kReadMeName;
  if (!file_exists(path)) throw Error(Msg::CannotOpenFile, path, system_reason(ERROR_FILE_NOT_FOUND));
  if (options_.open_document) {
    options_.open_document(hwnd(), path);
    return;
  }
  const auto started = reinterpret_cast<INT_PTR>(ShellExecuteW(hwnd(), L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // No program for .txt files: Notepad, which every Windows has.
  if (started <= 32) ShellExecuteW(hwnd(), nullptr, L"notepad.exe", (L"\"" + path + L"\"").c_str(), nullptr, SW_SHOWNORMAL);
}

pipeline::Layout TForm1::chosen_layout() const {
  const UINT scale_item = MainMenu1 ? MainMenu1->selected(kScaleGroup) : kScaleCommand + 1;
  const int scale = std::clamp(static_cast<int>(scale_item) - static_cast<int>(kScaleCommand), pipeline::kMinScale,
                               pipeline::kMaxScale);
  // The layout items stand in the order of kLayoutKinds.
  const UINT layout_item = MainMenu1 ? MainMenu1->selected(kLayoutGroup) : kWallCommand;
  const size_t index = std::min<size_t>(layout_item - kWallCommand, pipeline::kLayoutKinds.size() - 1);
  return *pipeline::layout_for(pipeline::kLayoutKinds[index], scale);
}

pipeline::Fit TForm1::chosen_fit() const { return keep_proportions() ? pipeline::Fit::Frame : pipeline::Fit::Squash; }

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
  if (!pasted->files.empty()) {
    OpenDropped(pasted->files);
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
  subject_searched_ = false;
  Image1->set_picture(opened_);
  shown_path_ = name;
  reset_frame();
}

void TForm1::Button3Click() {
  const WaitCursor wait;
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

  MainMenu1->set_enabled(kPreviewCommand, true);
  MainMenu1->set_enabled(kOpenFolderCommand, true);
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
  set_out_boxes(layout);
  pipeline::Road boxes{&Image2->surface(layout.composed.width, layout.composed.height)};
  pipeline::compose_step(layout, framed.empty() ? Image1->picture().pixels() : framed, header, boxes);
  Image2->invalidate();
  return true;
}

void TForm1::set_out_boxes(const pipeline::Layout& layout) {
  // The boxes have the designed wall's sizes.
  Image2->set_keeps_proportions(needs_proportions_kept(layout.composed, pipeline::kTallSize));
  Image3->set_keeps_proportions(needs_proportions_kept(layout.sheet_size(0), pipeline::kTopSize));
  // The nine-grid as it will be posted: the square with its seams in the tall box, its tiles standing apart in the
  // top box; the wall's tile boxes have no part in it.
  const int grid = layout.posted_grid;
  Image2->set_grid(grid, grid);
  Image3->set_grid(grid, grid, kPostedGap);
  for (int k = 1; k <= pipeline::kTileCount; ++k) tile_box(k).set_visible(grid == 0);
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
  const bool jpeg = standard_jpeg();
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
  std::vector<std::wstring> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    if (!path.empty()) paths.push_back(std::move(path));
  }
  DragFinish(drop);
  OpenDropped(paths);
}

void TForm1::OpenDropped(const std::vector<std::wstring>& paths) {
  std::vector<std::wstring> pictures;
  std::wstring empty_folder;
  for (const std::wstring& path : paths) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      const std::vector<std::wstring> inside = decode::pictures_in_folder(path);
      if (inside.empty() && empty_folder.empty()) empty_folder = path;
      pictures.insert(pictures.end(), inside.begin(), inside.end());
    } else {
      pictures.push_back(path);
    }
    if (pictures.size() > 1) break;  // several: a run, which lists them itself
  }
  if (pictures.empty()) {
    if (!empty_folder.empty()) throw Error(Msg::FolderHoldsNoPicture, empty_folder);
    return;
  }
  if (pictures.size() == 1) {
    OpenPicture(pictures.front());
    return;
  }
  StartRun(paths);
}

WindowOptions TForm1::window_options() const {
  const pipeline::Layout layout = chosen_layout();
  WindowOptions options;
  options.layout = layout.kind;
  options.scale = layout.scale;
  options.standard_jpeg = standard_jpeg();
  options.badges = CheckBox1->checked();
  options.keep_proportions = keep_proportions();
  options.smart_frame = smart_frame();
  return options;
}

void TForm1::StartRun(const std::vector<std::wstring>& paths) {
  if (run_ && run_->running()) throw Error(Msg::RunUnderWay);
  const WindowOptions window = window_options();
  RunWindow::Start start;
  start.program_folder = program_folder_;
  start.options = run_options(window, paths);
  start.rows = RunRows::for_pictures(paths, program_folder_);
  start.jpeg = window.standard_jpeg;
  start.workers = options_.run_workers;
  start.before_picture = options_.run_before_picture;
  start.made = [this](const MadeSet& set) { ShowMadeSet(set); };
  start.open_folder = options_.open_folder;
  run_.reset();
  run_ = std::make_unique<RunWindow>(hwnd(), std::move(start));
}

void TForm1::ShowMadeSet(const MadeSet& set) {
  const pipeline::Layout& layout = set.layout;
  processed_ = layout;
  set_out_boxes(layout);
  const pipeline::Road boxes = road(layout);
  // The composed picture is its sheets side by side, stamped as they were saved.
  for (int s = 0; s < layout.sheet_count; ++s) {
    const tessary::Image& sheet = set.sheets[static_cast<size_t>(s)];
    tessary::copy_rect(sheet, sheet.bounds(), *boxes.composed, layout.sheets[static_cast<size_t>(s)]);
    *boxes.sheets[static_cast<size_t>(s)] = sheet;
  }
  for (int p = 0; p < layout.piece_count; ++p) {
    if (layout.piece_is_sheet(p)) continue;
    const pipeline::LayoutPiece& piece = layout.pieces[static_cast<size_t>(p)];
    tessary::Image& box = *boxes.pieces[static_cast<size_t>(p)];
    tessary::copy_rect(set.sheets[static_cast<size_t>(piece.sheet)], piece.from, box, box.bounds());
  }
  for (ui::PictureBox* box : {Image2.get(), Image3.get(), Image4.get()}) box->invalidate();
  for (int k = 1; k <= pipeline::kTileCount; ++k) tile_box(k).invalidate();
  SYSTEMTIME now;
  GetLocalTime(&now);
  Label1->set_text(saved_status_text(now, program_folder_, tessary::picture_name(set.folder)) + set_note(layout, set.jpeg));
  saved_folder_ = set.folder;
  MainMenu1->set_enabled(kPreviewCommand, true);
  MainMenu1->set_enabled(kOpenFolderCommand, true);
  if (Form2->Visible()) Button6Click();
}

void TForm1::Button7Click() { web::open_in_browser(hwnd(), web::home_page_address()); }

void TForm1::Button8Click() { web::open_in_browser(hwnd(), web::material_library_address()); }

}  // namespace tessary
