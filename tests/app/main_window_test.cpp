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

namespace tessary {
namespace {

using test::FormTest;

struct Layout {
  const wchar_t* name;
  int left, top, width, height;
  bool visible;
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
    // The row under the status line.
    {L"Button6", 8, 622, 75, 25, true, L"预览"},
    {L"CheckBox2", 95, 626, 75, 17, true, L"保持比例"},
    {L"CheckBox3", 176, 626, 125, 17, true, L"保存为标准 JPEG"},
    {L"Label4", 312, 628, 48, 13, true, L"清晰度："},
    {L"ComboBox1", 362, 624, 84, 21, true, L"标准 x1"},
    {L"Label5", 456, 628, 36, 13, true, L"布局："},
    {L"ComboBox2", 494, 624, 104, 21, true, L"照片墙"},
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
      {L"Button6", f.Button6->hwnd()}, {L"CheckBox2", f.CheckBox2->hwnd()}, {L"CheckBox3", f.CheckBox3->hwnd()},
      {L"Label4", f.Label4->hwnd()},   {L"ComboBox1", f.ComboBox1->hwnd()}, {L"Label5", f.Label5->hwnd()},
      {L"ComboBox2", f.ComboBox2->hwnd()},
  };
  for (const auto& [n, h] : all) {
    if (name == n) return h;
  }
  return nullptr;
}

RECT client_rect_of(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::wstring text_of(HWND hwnd) {
  wchar_t text[256] = L"";
  GetWindowTextW(hwnd, text, 256);
  return text;
}

// The window's DPI; a run under another DPI (see dpi_check.py) says which one it expects.
UINT form_dpi(const TForm1& form) {
  const UINT dpi = ui::window_dpi(form.hwnd());
  if (const char* expected = std::getenv("TESSARY_EXPECT_DPI")) {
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
  EXPECT_EQ(client.bottom, scaled(667 + 32, dpi));  // the designed height and the row under the status line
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
    wchar_t kind[32] = L"";
    GetClassNameW(hwnd, kind, 32);
    if (std::wstring_view(kind) == L"ComboBox") {
      // A closed drop-down list is as high as its font makes it, within its row (28 of the row's 32 pixels at
      // 144 DPI).
      EXPECT_LE(r.bottom, scaled(c.top + c.height, dpi)) << c.name;
      EXPECT_GE(r.bottom, scaled(c.top + c.height, dpi) - scaled(c.height, dpi) / 4) << c.name;
    } else {
      EXPECT_EQ(r.bottom, scaled(c.top + c.height, dpi)) << c.name;
    }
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
  for (int k = 1; k <= 8; ++k) EXPECT_TRUE(form_->tile_box(k).picture().empty()) << k;
  EXPECT_EQ(form_->Image14->picture().width(), 2);
  EXPECT_EQ(form_->Image15->picture().width(), 80);
  EXPECT_EQ(form_->Image16->picture().width(), 71);
  EXPECT_TRUE(form_->CheckBox1->checked());
  EXPECT_EQ(form_->Label1->text(), L"");
}

TEST_F(FormTest, TabMovesThroughTheWindowsOrderThenTheOptionsRow) {
  // 打开图像, 处理, 更多拼图, 素材库, the badge option, then the row under the status line left to right (预览 once it
  // is enabled).
  const auto order_of = [&](bool preview) {
    std::vector<HWND> order{form_->Button2->hwnd(), form_->Button3->hwnd(), form_->Button7->hwnd(),
                            form_->Button8->hwnd(), form_->CheckBox1->hwnd()};
    if (preview) order.push_back(form_->Button6->hwnd());
    order.push_back(form_->CheckBox2->hwnd());
    order.push_back(form_->CheckBox3->hwnd());
    order.push_back(form_->ComboBox1->hwnd());
    order.push_back(form_->ComboBox2->hwnd());
    return order;
  };
  for (const bool preview : {false, true}) {
    form_->Button6->set_enabled(preview);
    const std::vector<HWND> order = order_of(preview);
    HWND at = order[0];
    for (size_t i = 1; i <= order.size(); ++i) {
      at = GetNextDlgTabItem(form_->hwnd(), at, FALSE);
      EXPECT_EQ(at, order[i % order.size()]) << "after tab stop " << i << (preview ? " with 预览" : "");
    }
  }
}

// No visible control covers another, but where the window's design puts them so: the two labels of the notice
// share two columns, and the column rules start on the top rule.
TEST_F(FormTest, NoVisibleControlOverlapsAnother) {
  const std::set<std::pair<std::wstring, std::wstring>> designed{
      {L"Label2", L"Label3"}, {L"Bevel2", L"Bevel4"}, {L"Bevel3", L"Bevel4"}};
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
  const LONG wider = client.right + 100;
  RECT frame;
  GetWindowRect(form_->hwnd(), &frame);
  SetWindowPos(form_->hwnd(), nullptr, 0, 0, frame.right - frame.left + 100, frame.bottom - frame.top + 60,
               SWP_NOMOVE | SWP_NOZORDER);
  pump();
  GetClientRect(form_->hwnd(), &client);
  ASSERT_EQ(client.right, wider);
  const RECT footer = client_rect_of(form_->Image14->hwnd());
  EXPECT_EQ(footer.left, 0);
  EXPECT_EQ(footer.right, client.right);
  EXPECT_EQ(footer.bottom, client.bottom);
  EXPECT_EQ(footer.bottom - footer.top, scaled(50, dpi));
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

// Ctrl+O opens (the open command) and Ctrl+V pastes, as in other Windows programs.
TEST_F(FormTest, ControlOAndControlVAreTheOpenAndPasteKeys) {
  ACCEL keys[8];
  const int n = CopyAcceleratorTableW(form_->accelerators(), keys, 8);
  const auto command_of = [&](WORD key) {
    for (int i = 0; i < n; ++i) {
      if (keys[i].key == key && keys[i].fVirt == (FCONTROL | FVIRTKEY)) return static_cast<UINT>(keys[i].cmd);
    }
    return 0u;
  };
  EXPECT_EQ(command_of('O'), TForm1::kOpenCommand);
  EXPECT_EQ(command_of('V'), TForm1::kPasteCommand);
}

// The options and commands explain themselves when the mouse rests on them; the JPEG option says what the files
// are otherwise.
TEST_F(FormTest, OptionsAndCommandsHaveTooltips) {
  struct Case {
    const wchar_t* name;
    HWND control;
    const wchar_t* mentions;
  };
  const Case cases[] = {
      {L"打开图像", form_->Button2->hwnd(), L"Ctrl+O"},
      {L"处理时打上认证图标", form_->CheckBox1->hwnd(), L"认证图标"},
      {L"保持比例", form_->CheckBox2->hwnd(), L"2:3"},
      {L"保存为标准 JPEG", form_->CheckBox3->hwnd(), L"Windows 位图"},
      {L"预览", form_->Button6->hwnd(), L"手机"},
      {L"清晰度", form_->ComboBox1->hwnd(), L"960x1200"},
      {L"布局", form_->ComboBox2->hwnd(), L"取景框"},
  };
  for (const Case& c : cases) {
    const std::wstring text = form_->tooltips().text_of(c.control);
    EXPECT_NE(text.find(c.mentions), std::wstring::npos) << to_utf8(c.name) << ": " << to_utf8(text);
  }
}

// Saves a set for dpi_check.py, which runs this at 96 and at 144 DPI and compares the files byte for byte.
TEST_F(FormTest, SavesTheSameSetAtAnyDpi) {
  const char* out = std::getenv("TESSARY_DPI_OUTPUT");
  if (out == nullptr) GTEST_SKIP() << "run by dpi_check.py";
  form_dpi(*form_);
  tessary::Image picture(640, 960);
  for (std::int32_t y = 0; y < 960; ++y)
    for (std::int32_t x = 0; x < 640; ++x) picture.at(x, y) = tessary::rgb(x & 0xFF, y & 0xFF, (x * y) & 0xFF);
  pipeline::write_bmp_file(folder_.path(L"logo.bmp"), picture);
  CreateDirectoryW(folder_.path(L"pictures").c_str(), nullptr);
  const std::wstring source = folder_.path(L"pictures\\source.bmp");
  pipeline::write_bmp_file(source, picture);
  run([&] { form_->OpenPicture(source); });
  run([&] { form_->Button3Click(); });
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  const std::wstring target = from_utf8(out);
  CreateDirectoryW(target.c_str(), nullptr);
  const std::wstring saved = folder_.folder() + L"source.bmp\\";
  for (const wchar_t* name : {L"top.jpg", L"bottom1.jpg", L"bottom2.jpg", L"bottom3.jpg", L"bottom4.jpg",
                              L"bottom5.jpg", L"bottom6.jpg", L"bottom7.jpg", L"bottom8.jpg"}) {
    ASSERT_TRUE(CopyFileW((saved + name).c_str(), (target + L"\\" + name).c_str(), FALSE)) << to_utf8(name);
  }
}

}  // namespace
}  // namespace tessary
