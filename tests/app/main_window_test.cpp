#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "app/about.h"
#include "product/brand.h"
#include "build_config.h"
#include "form_fixture.h"
#include "pipeline/bmp.h"
#include "ui/dpi_layout.h"
#include "ui/menu.h"
#include "web/browser.h"

namespace tessary {
namespace {

using test::FormTest;

// One row of the design. Positions are relative to the client area of the control's parent, and
// visible is the state right after the form starts.
struct Layout {
  const wchar_t* name;
  int left, top, width, height;
  bool visible;
  // An empty string is still compared, so Label1 must start without text.
  const wchar_t* caption;  // nullptr: not checked
};

// Every component of the main window where the window's design puts it.
const Layout kLayout[] = {
    {L"Image1", 8, 88, 320, 480, true, nullptr},     {L"Image2", 339, 8, 320, 560, true, nullptr},
    {L"Image3", 665, 8, 320, 400, true, nullptr},    {L"Image4", 258, 312, 320, 160, false, nullptr},
    {L"Image5", 665, 410, 80, 80, true, nullptr},    {L"Image6", 746, 410, 80, 80, true, nullptr},
    {L"Image7", 828, 410, 80, 80, true, nullptr},    {L"Image8", 910, 410, 80, 80, true, nullptr},
    {L"Image9", 665, 491, 80, 80, true, nullptr},    {L"Image10", 746, 491, 80, 80, true, nullptr},
    {L"Image11", 828, 491, 80, 80, true, nullptr},   {L"Image12", 910, 491, 80, 80, true, nullptr},
    {L"Bevel1", 8, 574, 982, 4, true, nullptr},      {L"Label2", 10, 36, 107, 13, true, L"汐镶格QQ互赞群："},
    {L"Label3", 115, 36, 215, 13, true, nullptr},    {L"Image14", 0, 617, 996, 50, true, nullptr},
    {L"Image13", 117, 344, 120, 80, false, nullptr}, {L"Label1", 8, 606, 977, 13, true, L""},
    {L"Bevel2", 334, 2, 3, 572, true, nullptr},      {L"Bevel3", 662, 2, 2, 572, true, nullptr},
    {L"Bevel4", 8, 2, 982, 4, true, nullptr},        {L"Image15", 230, 56, 80, 20, true, nullptr},
    {L"Image16", 153, 55, 71, 23, true, nullptr},    {L"Button1", 75, 560, 83, 25, false, L"上下两张切割"},
    {L"Button2", 8, 8, 75, 25, true, L"打开图像"},   {L"Button3", 89, 8, 71, 25, true, L"处理"},
    {L"Button4", 162, 560, 83, 25, false, L"底部8张切割"},
    {L"Button5", 249, 560, 83, 25, false, L"成品存盘"},
    {L"Button7", 241, 8, 75, 25, true, L"更多拼图"}, {L"Button8", 164, 8, 75, 25, true, L"素材库"},
    {L"StaticText1", 8, 580, 982, 17, true, L"↓系统信息↓"},
    {L"CheckBox1", 8, 59, 133, 17, true, L"处理时打上认证图标"},
    {L"Button6", 338, 560, 75, 25, false, L"预览"},
};

HWND component(const TForm1& form, const std::wstring& name) {
  const TForm1& f = form;
  const std::pair<const wchar_t*, HWND> all[] = {
      {L"Image1", f.Image1->hwnd()},   {L"Image2", f.Image2->hwnd()},   {L"Image3", f.Image3->hwnd()},
      {L"Image4", f.Image4->hwnd()},   {L"Image5", f.Image5->hwnd()},   {L"Image6", f.Image6->hwnd()},
      {L"Image7", f.Image7->hwnd()},   {L"Image8", f.Image8->hwnd()},   {L"Image9", f.Image9->hwnd()},
      {L"Image10", f.Image10->hwnd()}, {L"Image11", f.Image11->hwnd()}, {L"Image12", f.Image12->hwnd()},
      {L"Image13", f.Image13->hwnd()}, {L"Image14", f.Image14->hwnd()}, {L"Image15", f.Image15->hwnd()},
      {L"Image16", f.Image16->hwnd()}, {L"Bevel1", f.Bevel1->hwnd()},   {L"Bevel2", f.Bevel2->hwnd()},
      {L"Bevel3", f.Bevel3->hwnd()},   {L"Bevel4", f.Bevel4->hwnd()},   {L"Label1", f.Label1->hwnd()},
      {L"Label2", f.Label2->hwnd()},   {L"Label3", f.Label3->hwnd()},   {L"Button1", f.Button1->hwnd()},
      {L"Button2", f.Button2->hwnd()}, {L"Button3", f.Button3->hwnd()}, {L"Button4", f.Button4->hwnd()},
      {L"Button5", f.Button5->hwnd()}, {L"Button7", f.Button7->hwnd()}, {L"Button8", f.Button8->hwnd()},
      {L"StaticText1", f.StaticText1->hwnd()}, {L"CheckBox1", f.CheckBox1->hwnd()},
      {L"Button6", f.Button6->hwnd()},
  };
  for (const auto& [n, h] : all) {
    if (name == n) return h;
  }
  return nullptr;
}

RECT client_rect_of(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  // GetWindowRect answers in screen coordinates. The rectangle is passed as two points, its
  // top-left and bottom-right corners, and both are moved into the parent's client coordinates,
  // the ones the table uses.
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Text beyond 255 characters is cut off by the buffer. The buffer starts empty, so a window
// without text gives an empty string.
std::wstring text_of(HWND hwnd) {
  wchar_t text[256] = L"";
  GetWindowTextW(hwnd, text, 256);
  return text;
}

// The window's DPI; a run under another DPI (see dpi_check.py) says which one it expects.
UINT form_dpi(const TForm1& form) {
  const UINT dpi = ui::window_dpi(form.hwnd());
  if (const char* expected = std::getenv("TESSARY_EXPECT_DPI")) {
    // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns a
    // value. Text that is no number becomes 0 and so fails the comparison.
    EXPECT_EQ(dpi, static_cast<UINT>(std::atoi(expected)));
  }
  return dpi;
}

int scaled(int value, UINT dpi) { return ui::scale_for_dpi(value, dpi); }

TEST_F(FormTest, WindowHasItsDesignedClientAreaCaptionAndPlace) {
  const UINT dpi = form_dpi(*form_);
  RECT client;
  GetClientRect(form_->hwnd(), &client);
  EXPECT_EQ(client.right, scaled(996, dpi));
  EXPECT_EQ(client.bottom, scaled(667, dpi));  // the menu bar stands above it
  EXPECT_EQ(text_of(form_->hwnd()), std::wstring(L"Tessary 汐镶格 ") + brand::kWebHost);
  // Centred in the work area (give or take the odd pixel of halving); where the window is larger than the work
  // area, its top-left corner stays on the screen.
  RECT window;
  GetWindowRect(form_->hwnd(), &window);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(form_->hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT work = monitor.rcWork;
  if (window.right - window.left <= work.right - work.left) {
    EXPECT_NEAR(window.left - work.left, work.right - window.right, 1);
  } else {
    EXPECT_EQ(window.left, work.left);
  }
  if (window.bottom - window.top <= work.bottom - work.top) {
    EXPECT_NEAR(window.top - work.top, work.bottom - window.bottom, 1);
  } else {
    EXPECT_EQ(window.top, work.top);
  }
  const LONG_PTR style = GetWindowLongPtrW(form_->hwnd(), GWL_STYLE);
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_MAXIMIZEBOX);
  EXPECT_EQ(GetWindow(form_->hwnd(), GW_OWNER), nullptr);  // its own taskbar button
}

TEST_F(FormTest, EveryComponentStandsWhereDesignedAtTheWindowsDpi) {
  const UINT dpi = form_dpi(*form_);
  for (const Layout& c : kLayout) {
    const HWND hwnd = component(*form_, c.name);
    ASSERT_NE(hwnd, nullptr) << c.name;
    const RECT r = client_rect_of(hwnd);
    if (std::wstring(c.name) == L"Image14") {  // the footer band follows the bottom edge at full width
      RECT client;
      GetClientRect(form_->hwnd(), &client);
      EXPECT_EQ(r.left, 0);
      EXPECT_EQ(r.right, client.right);
      EXPECT_EQ(r.bottom, client.bottom);
      EXPECT_EQ(r.bottom - r.top, scaled(50, dpi));
      continue;
    }
    EXPECT_EQ(r.left, scaled(c.left, dpi)) << c.name;
    EXPECT_EQ(r.top, scaled(c.top, dpi)) << c.name;
    EXPECT_EQ(r.right, scaled(c.left + c.width, dpi)) << c.name;
    EXPECT_EQ(r.bottom, scaled(c.top + c.height, dpi)) << c.name;
    EXPECT_EQ(IsWindowVisible(hwnd) != FALSE, c.visible) << c.name;
    if (c.caption != nullptr) {
      EXPECT_EQ(text_of(hwnd), c.caption) << c.name;
    }
  }
}

TEST_F(FormTest, StartsWithThePlaceholderEmptyBoxesBadgesOnAndNoStatus) {
  EXPECT_EQ(form_->Image1->picture().width(), 88);
  EXPECT_EQ(form_->Image1->picture().height(), 49);
  for (ui::PictureBox* box : {form_->Image2.get(), form_->Image3.get(), form_->Image4.get(), form_->Image13.get()}) {
    EXPECT_TRUE(box->picture().empty()) << box->name();
  }
  // Tiles are numbered from 1.
  for (int k = 1; k <= 8; ++k) EXPECT_TRUE(form_->tile_box(k).picture().empty()) << k;
  EXPECT_EQ(form_->Image14->picture().width(), 2);
  // This width and the next equal the designed widths of their boxes, 80 and 71.
  EXPECT_EQ(form_->Image15->picture().width(), 80);
  EXPECT_EQ(form_->Image16->picture().width(), 71);
  EXPECT_TRUE(form_->CheckBox1->checked());
  EXPECT_EQ(form_->Label1->text(), L"");
}

TEST_F(FormTest, TabMovesThroughTheWindowsOrder) {
  // 打开图像, 处理, 更多拼图, 素材库, the badge option, and round again.
  const std::vector<HWND> order{form_->Button2->hwnd(), form_->Button3->hwnd(), form_->Button7->hwnd(),
                                form_->Button8->hwnd(), form_->CheckBox1->hwnd()};
  HWND at = order[0];
  for (size_t i = 1; i <= order.size(); ++i) {
    at = GetNextDlgTabItem(form_->hwnd(), at, FALSE);
    EXPECT_EQ(at, order[i % order.size()]) << "after tab stop " << i;
  }
}

// No visible control covers another, but where the window's design puts them so: the two labels of the notice
// share two columns, the column rules start on the top rule, and the status line's last two rows lie on the
// footer band.
TEST_F(FormTest, NoVisibleControlOverlapsAnother) {
  const std::set<std::pair<std::wstring, std::wstring>> designed{
      {L"Label2", L"Label3"}, {L"Bevel2", L"Bevel4"}, {L"Bevel3", L"Bevel4"}, {L"Label1", L"Image14"}};
  std::vector<std::pair<std::wstring, RECT>> shown;
  for (const Layout& c : kLayout) {
    const HWND hwnd = component(*form_, c.name);
    if (IsWindowVisible(hwnd)) shown.emplace_back(c.name, client_rect_of(hwnd));
  }
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      RECT both;
      if (!IntersectRect(&both, &shown[i].second, &shown[j].second)) continue;
      EXPECT_TRUE(designed.contains({shown[i].first, shown[j].first}) ||
                  designed.contains({shown[j].first, shown[i].first}))
          << to_utf8(shown[i].first) << " overlaps " << to_utf8(shown[j].first);
    }
}

TEST_F(FormTest, ResizingMovesOnlyTheFooterAlongTheBottom) {
  const UINT dpi = form_dpi(*form_);
  RECT client;
  GetClientRect(form_->hwnd(), &client);
  // The borders keep their thickness, so 100 more pixels of frame must give 100 more of client
  // area.
  const LONG wider = client.right + 100;
  RECT frame;
  GetWindowRect(form_->hwnd(), &frame);
  SetWindowPos(form_->hwnd(), nullptr, 0, 0, frame.right - frame.left + 100, frame.bottom - frame.top + 60,
               SWP_NOMOVE | SWP_NOZORDER);
  pump();
  GetClientRect(form_->hwnd(), &client);
  // Fatal, because without a real change of size the checks that the other controls stayed put
  // would prove nothing.
  ASSERT_EQ(client.right, wider);
  const RECT footer = client_rect_of(form_->Image14->hwnd());
  EXPECT_EQ(footer.left, 0);
  EXPECT_EQ(footer.right, client.right);
  EXPECT_EQ(footer.bottom, client.bottom);
  EXPECT_EQ(footer.bottom - footer.top, scaled(50, dpi));
  // Left, top and right are compared here. The bottom edge is left to the placement test, which
  // allows for drop-down lists taking their height from the font.
  for (const Layout& c : kLayout) {
    if (std::wstring(c.name) == L"Image14") continue;
    const RECT r = client_rect_of(component(*form_, c.name));
    EXPECT_EQ(r.left, scaled(c.left, dpi)) << c.name;
    EXPECT_EQ(r.top, scaled(c.top, dpi)) << c.name;
    EXPECT_EQ(r.right, scaled(c.left + c.width, dpi)) << c.name;
  }
}

// The system menu's About box: the version, the web site and every linked library with its licence.
TEST_F(FormTest, AboutBoxInTheSystemMenuNamesTheVersionSiteAndLibraries) {
  const HMENU menu = GetSystemMenu(form_->hwnd(), FALSE);
  wchar_t item[64] = L"";
  ASSERT_GT(GetMenuStringW(menu, TForm1::kAboutCommand, item, 64, MF_BYCOMMAND), 0);
  EXPECT_STREQ(item, L"关于汐镶格");
  SendMessageW(form_->hwnd(), WM_SYSCOMMAND, TForm1::kAboutCommand, 0);
  ASSERT_EQ(informations_.size(), 1u);
  EXPECT_EQ(informations_[0].caption, L"关于汐镶格");
  const std::wstring& text = informations_[0].text;
  for (const std::wstring& part : {std::wstring(L"版本 ") + config::kVersion, std::wstring(L"http://") + brand::kWebHost,
                                   std::wstring(L"libjpeg-turbo"), std::wstring(L"zlib"), std::wstring(L"libpng"),
                                   std::wstring(L"libtiff"), std::wstring(L"libheif"), std::wstring(L"libde265"),
                                   std::wstring(L"libjxl"), std::wstring(L"Highway"), std::wstring(L"Brotli"),
                                   std::wstring(L"第三方许可.txt")}) {
    EXPECT_NE(text.find(part), std::wstring::npos) << to_utf8(part) << " in " << to_utf8(text);
  }
  EXPECT_TRUE(errors_.empty());
}

// Ctrl+O opens (the open command), Ctrl+V pastes, Ctrl+P previews and F1 opens the read-me, as in other
// Windows programs.
TEST_F(FormTest, MenuKeysAreCtrlOCtrlVCtrlPAndF1) {
  ACCEL keys[16];
  const int n = CopyAcceleratorTableW(form_->accelerators(), keys, 16);
  EXPECT_EQ(n, 4);
  const auto command_of = [&](WORD key, BYTE virt) {
    for (int i = 0; i < n; ++i) {
      if (keys[i].key == key && keys[i].fVirt == virt) return static_cast<UINT>(keys[i].cmd);
    }
    return 0u;
  };
  EXPECT_EQ(command_of('O', FCONTROL | FVIRTKEY), TForm1::kOpenCommand);
  EXPECT_EQ(command_of('V', FCONTROL | FVIRTKEY), TForm1::kPasteCommand);
  EXPECT_EQ(command_of('P', FCONTROL | FVIRTKEY), TForm1::kPreviewCommand);
  EXPECT_EQ(command_of(VK_F1, FVIRTKEY), TForm1::kReadMeCommand);
}

// One item of the menu bar as the window holds it: its text (with the key after a tab), its depth, its marks.
struct MenuLine {
  int depth;
  std::wstring text;
  bool checked, radio, greyed;
  bool operator==(const MenuLine&) const = default;
};

void read_menu(HMENU menu, int depth, std::vector<MenuLine>& out) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[128] = L"";
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = 128;
    ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
    if (info.fType & MFT_SEPARATOR) {
      out.push_back({depth, L"-", false, false, false});
      continue;
    }
    out.push_back({depth, text, (info.fState & MFS_CHECKED) != 0, (info.fType & MFT_RADIOCHECK) != 0,
                   (info.fState & MFS_GRAYED) != 0});
    if (info.hSubMenu != nullptr) read_menu(info.hSubMenu, depth + 1, out);
  }
}

std::vector<MenuLine> menu_of(const TForm1& form) {
  std::vector<MenuLine> lines;
  read_menu(GetMenu(form.hwnd()), 0, lines);
  return lines;
}

// The menu bar: every entry with its mnemonic and key, the options' ticks and radio marks as at start, and what
// has nothing to work on yet greyed.
TEST_F(FormTest, MenuBarHoldsTheCommandsAndOptionsWithTheirLettersAndKeys) {
  const std::vector<MenuLine> want = {
      {0, L"文件(&F)", false, false, false},
      {1, L"打开图像(&O)…\tCtrl+O", false, false, false},
      {1, L"粘贴图像(&P)\tCtrl+V", false, false, false},
      {1, L"打开保存的文件夹(&D)", false, false, true},
      {1, L"-", false, false, false},
      {1, L"退出(&X)", false, false, false},
      {0, L"选项(&O)", false, false, false},
      {1, L"保持比例(&K)", false, false, false},
      {1, L"保存为标准 JPEG(&J)", false, false, false},
      {1, L"-", false, false, false},
      {1, L"清晰度(&Q)", false, false, false},
      {2, L"标准(&1)  320x400", true, true, false},
      {2, L"高清(&2)  640x800", false, true, false},
      {2, L"超清(&3)  960x1200", false, true, false},
      {1, L"布局(&L)", false, false, false},
      {2, L"照片墙(&W)", true, true, false},
      {2, L"九宫格(&N)", false, true, false},
      {0, L"查看(&V)", false, false, false},
      {1, L"预览(&P)\tCtrl+P", false, false, true},
      {0, L"帮助(&H)", false, false, false},
      {1, L"使用说明(&H)\tF1", false, false, false},
      {1, L"-", false, false, false},
      {1, L"关于汐镶格(&A)", false, false, false},
  };
  const std::vector<MenuLine> got = menu_of(*form_);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i], want[i]) << i << ": " << to_utf8(got[i].text) << " " << got[i].checked << got[i].radio
                               << got[i].greyed;
  }
  // The system menu keeps its own entries, and paste and About stand there too.
  const HMENU system_menu = GetSystemMenu(form_->hwnd(), FALSE);
  EXPECT_NE(GetMenuState(system_menu, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_NE(GetMenuState(system_menu, SC_MOVE, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_NE(GetMenuState(system_menu, TForm1::kPasteCommand, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_NE(GetMenuState(system_menu, TForm1::kAboutCommand, MF_BYCOMMAND), static_cast<UINT>(-1));
}

// A tick turns over with each choice; a radio item's mark moves within its group only; and in the nine-grid the
// options it has no use for are greyed (and the badge check box disabled) until the wall comes back.
TEST_F(FormTest, TicksAndRadioMarksShowTheStateAndTheNineGridGreysWhatItDoesNotUse) {
  ui::MenuBar& menu = *form_->MainMenu1;
  choose(TForm1::kStandardJpegCommand);
  EXPECT_TRUE(form_->standard_jpeg());
  EXPECT_TRUE(menu.checked(TForm1::kStandardJpegCommand));
  choose(TForm1::kStandardJpegCommand);
  EXPECT_FALSE(form_->standard_jpeg());

  choose(TForm1::kScaleCommand + 3);
  EXPECT_EQ(menu.selected(TForm1::kScaleGroup), TForm1::kScaleCommand + 3);
  EXPECT_FALSE(menu.checked(TForm1::kScaleCommand + 1));
  EXPECT_EQ(menu.selected(TForm1::kLayoutGroup), TForm1::kWallCommand);  // the other group untouched
  EXPECT_EQ(form_->chosen_layout().scale, 3);

  choose(TForm1::kNineCommand);
  EXPECT_EQ(form_->chosen_layout().kind, pipeline::LayoutKind::Nine);
  EXPECT_EQ(form_->chosen_layout().scale, 3);
  EXPECT_FALSE(menu.enabled(TForm1::kStandardJpegCommand));
  EXPECT_FALSE(menu.enabled(TForm1::kKeepProportionsCommand));
  EXPECT_FALSE(form_->CheckBox1->enabled());
  EXPECT_TRUE(form_->CheckBox1->checked());  // its state kept for the wall
  // A greyed item does nothing when chosen (as its key would).
  choose(TForm1::kStandardJpegCommand);
  EXPECT_FALSE(form_->standard_jpeg());

  choose(TForm1::kWallCommand);
  EXPECT_TRUE(menu.enabled(TForm1::kStandardJpegCommand));
  EXPECT_TRUE(menu.enabled(TForm1::kKeepProportionsCommand));
  EXPECT_TRUE(form_->CheckBox1->enabled());
  EXPECT_TRUE(errors_.empty());
}

// 使用说明 opens the read-me beside the program; without one, the error names the file it looked for.
TEST_F(FormTest, ReadMeOpensTheFileBesideTheProgramOrSaysItIsMissing) {
  run([&] { choose(TForm1::kReadMeCommand); });
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find(folder_.folder() + L"使用说明.txt"), std::wstring::npos) << to_utf8(errors_[0]);
  EXPECT_TRUE(opened_documents_.empty());
  test::write_file(folder_.path(L"使用说明.txt"), "read me");
  run([&] { choose(TForm1::kReadMeCommand); });
  ASSERT_EQ(opened_documents_.size(), 1u);
  EXPECT_EQ(opened_documents_[0], folder_.folder() + L"使用说明.txt");
  EXPECT_EQ(errors_.size(), 1u);
}

// 退出 closes the window as its close button does.
TEST_F(FormTest, ExitClosesTheWindow) {
  choose(TForm1::kExitCommand);
  EXPECT_FALSE(IsWindow(form_->hwnd()));
}

// The commands explain themselves when the mouse rests on them; the link buttons name the page they open, the
// source box how its frame is moved.
TEST_F(FormTest, CommandsAndLinksHaveTooltips) {
  struct Case {
    const wchar_t* name;
    HWND control;
    std::wstring mentions;
  };
  const Case cases[] = {
      {L"打开图像", form_->Button2->hwnd(), L"Ctrl+O"},
      {L"处理", form_->Button3->hwnd(), L"布局和清晰度"},
      {L"处理时打上认证图标", form_->CheckBox1->hwnd(), L"认证图标"},
      {L"更多拼图", form_->Button7->hwnd(), web::home_page_address()},
      {L"素材库", form_->Button8->hwnd(), web::material_library_address()},
      {L"取景框", form_->Image1->hwnd(), L"方向键"},
  };
  for (const Case& c : cases) {
    const std::wstring text = form_->tooltips().text_of(c.control);
    EXPECT_NE(text.find(c.mentions), std::wstring::npos) << to_utf8(c.name) << ": " << to_utf8(text);
  }
}

// Saves a set for dpi_check.py, which runs this at 96 and at 144 DPI and compares the files byte for byte.
TEST_F(FormTest, SavesTheSameSetAtAnyDpi) {
  const char* out = std::getenv("TESSARY_DPI_OUTPUT");
  // The skip also returns from the test, so nothing below runs in an ordinary test run.
  if (out == nullptr) GTEST_SKIP() << "run by dpi_check.py";
  form_dpi(*form_);
  // Twice the designed 320 x 480 source box each way. That box measures 480 x 720 at 144 DPI, so a
  // set made from screen pixels would differ between the two runs.
  tessary::Image picture(640, 960);
  for (std::int32_t y = 0; y < 960; ++y)
    for (std::int32_t x = 0; x < 640; ++x) picture.at(x, y) = tessary::rgb(x & 0xFF, y & 0xFF, (x * y) & 0xFF);
  pipeline::write_bmp_file(folder_.path(L"logo.bmp"), picture);
  // The source gets a folder of its own because the saved set goes into a folder named source.bmp
  // directly under folder_, where a file of that name would be in the way.
  CreateDirectoryW(folder_.path(L"pictures").c_str(), nullptr);
  const std::wstring source = folder_.path(L"pictures\\source.bmp");
  pipeline::write_bmp_file(source, picture);
  run([&] { form_->OpenPicture(source); });
  run([&] { form_->Button3Click(); });
  // The streamed part is evaluated on failure alone, so front() is not called on an empty list.
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  const std::wstring target = from_utf8(out);
  CreateDirectoryW(target.c_str(), nullptr);
  const std::wstring saved = folder_.folder() + L"source.bmp\\";
  for (const wchar_t* name : {L"top.jpg", L"bottom1.jpg", L"bottom2.jpg", L"bottom3.jpg", L"bottom4.jpg",
                              L"bottom5.jpg", L"bottom6.jpg", L"bottom7.jpg", L"bottom8.jpg"}) {
    // FALSE lets the copy replace files left by an earlier run.
    ASSERT_TRUE(CopyFileW((saved + name).c_str(), (target + L"\\" + name).c_str(), FALSE)) << to_utf8(name);
  }
}

}  // namespace
}  // namespace tessary
