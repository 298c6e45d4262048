// The options: the frame that keeps the proportions, paste from the clipboard, the picture given on the
// command line, and the error box in Chinese.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <functional>
#include <filesystem>

#include "app/command_line.h"
#include "form_fixture.h"
#include "pipeline/subject_frame.h"
#include "pixels/frame.h"
#include "pipeline/bmp.h"
#include "pipeline/jpeg_encode.h"
#include "base/language.h"
#include "pipeline/output_set.h"
#include "support/pinned_language.h"
#include "ui/clipboard.h"
#include "decode/decode.h"
#include "decode/decoder_limits.h"
#include "ui/picture.h"

namespace tessary {
namespace {

using tessary::Image;
using tessary::Pixel;
using tessary::Rect;

// Every pixel of a row differs, and rows differ, so a region off by one column or row shows.
Image pattern(std::int32_t width, std::int32_t height, unsigned seed = 0) {
  Image image(width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      image.at(x, y) = tessary::rgb(x & 0xFF, (y + seed) & 0xFF, ((x >> 8) * 40 + (y >> 8) * 7 + seed) & 0xFF);
  return image;
}

// The 320x480 source the set was made from, read back from the saved files: rows 80.. of top.jpg and the tiles.
Image saved_source(const std::wstring& folder) {
  Image source(320, 480);
  const Image top = pipeline::read_bmp_file(folder + L"\\top.jpg");
  tessary::copy_rect(top, Rect{0, 80, 320, 400}, source, Rect{0, 0, 320, 320});
  for (int k = 1; k <= 8; ++k) {
    const Image tile = pipeline::read_bmp_file(folder + L"\\" + pipeline::tile_file_name(k));
    const std::int32_t x = ((k - 1) % 4) * 80, y = 320 + ((k - 1) / 4) * 80;
    tessary::copy_rect(tile, tile.bounds(), source, Rect{x, y, x + 80, y + 80});
  }
  return source;
}

// Source pixels outside the badges and the watermark: where the saved set must equal the expected source.
bool stamped(std::int32_t x, std::int32_t y) {
  const bool badge = y >= 340 - 80 && y < 363 - 80 && x >= 150 && x < 304;
  const bool watermark = y >= 400 && x >= 240;
  return badge || watermark;
}

void expect_source(const std::wstring& folder, const Image& want) {
  const Image got = saved_source(folder);
  for (std::int32_t y = 0; y < 480; ++y)
    for (std::int32_t x = 0; x < 320; ++x)
      if (!stamped(x, y)) {
        ASSERT_EQ(got.at(x, y), want.at(x, y)) << x << "," << y;
      }
}

Image columns(const Image& picture, std::int32_t left) {
  Image region(320, 480);
  tessary::copy_rect(picture, Rect{left, 0, left + 320, 480}, region, region.bounds());
  return region;
}

class OptionsTest : public test::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    pipeline::write_bmp_file(folder_.path(L"logo.bmp"), pattern(32, 16, 3));
    // These are the frame's tests from its centred start: 智能取景 (on by default) unticked.
    choose(TForm1::kSmartFrameCommand);
  }
  std::wstring picture(const std::wstring& name, const Image& pixels) {
    const std::wstring path = pictures_.path(name);
    pipeline::write_bmp_file(path, pixels);
    return path;
  }
  void open(const std::wstring& path) { run([&] { form_->OpenPicture(path); }); }
  void process() { run([&] { form_->Button3Click(); }); }
  void paste() { run([&] { form_->PasteFromClipboard(); }); }
  // A paste that gave nothing left the window as it started: the placeholder, no picture file.
  void expect_start_picture_kept() {
    EXPECT_EQ(form_->Image1->picture().width(), 88);  // the placeholder
    EXPECT_TRUE(form_->OpenPictureDialog1.file_name().empty());
  }
  // "保持比例" chosen in the menu, as the user chooses it.
  void tick_keep_proportions() { choose(TForm1::kKeepProportionsCommand); }
  // A key pressed in the window, as the message loop hands it on.
  bool key(UINT virtual_key) {
    MSG msg{form_->hwnd(), WM_KEYDOWN, virtual_key, 0, 0, {}};
    return form_->pre_translate(msg);
  }
  // A drag on the source box by (dx, dy) box pixels.
  void drag(int dx, int dy) {
    const HWND box = form_->Image1->hwnd();
    SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 200));
    SendMessageW(box, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100 + dx / 2, 200 + dy / 2));
    SendMessageW(box, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100 + dx, 200 + dy));
    SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(100 + dx, 200 + dy));
  }
  // The wheel over the source box, in notches (positive: away from the user).
  void wheel(int notches) {
    RECT box;
    GetWindowRect(form_->Image1->hwnd(), &box);
    SendMessageW(form_->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, notches * WHEEL_DELTA),
                 MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2));
  }
  int box_width() const {
    RECT client;
    GetClientRect(form_->Image1->hwnd(), &client);
    return client.right;
  }

  test::TempFolder pictures_;
};

TEST_F(OptionsTest, KeepProportionsIsOffAtStartAndTheDesignedRoadAsksAndSquashes) {
  EXPECT_FALSE(form_->keep_proportions());
  EXPECT_FALSE(form_->standard_jpeg());
  EXPECT_EQ(form_->MainMenu1->caption(TForm1::kKeepProportionsCommand), L"保持比例(&K)");
  open(picture(L"wide.bmp", pattern(960, 480)));
  EXPECT_FALSE(form_->Image1->frame());
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  EXPECT_EQ(questions_.size(), 1u);
}

// 智能取景 (on by default) starts the frame on a group photo's faces, as --fit smart places it (choose_frame on
// what the decoder finds, the badges on), and outlines the faces; unticked, the frame starts centred again.
TEST_F(OptionsTest, SmartFrameStartsOnTheFacesAndOutlinesThem) {
  const std::string faces = std::string(TESSARY_DLIB_SOURCE) + "/examples/faces/2008_002506.jpg";
  const std::wstring photo(faces.begin(), faces.end());
  choose(TForm1::kSmartFrameCommand);  // back on, as the window starts
  ASSERT_TRUE(form_->smart_frame());
  open(photo);
  tick_keep_proportions();
  ASSERT_TRUE(form_->Image1->frame());
  const decode::NormalisedPicture found = decode::find_subject_file(photo, decode::PictureFormat::Jpeg);
  ASSERT_EQ(found.faces.size(), 3u);
  const Rect smart = pipeline::choose_frame(found.size, {found.faces, found.attention}, pipeline::kDesignedWall, true).region;
  EXPECT_EQ(*form_->Image1->frame(), smart);
  EXPECT_NE(smart, tessary::largest_frame(found.size));
  EXPECT_EQ(form_->Image1->frame_faces(), found.faces);
  choose(TForm1::kSmartFrameCommand);
  EXPECT_EQ(*form_->Image1->frame(), tessary::largest_frame(found.size));
  EXPECT_TRUE(form_->Image1->frame_faces().empty());
}

// A landscape picture: 960x480 with the frame where it starts gives exactly columns 320..639, and no question.
TEST_F(OptionsTest, DefaultFrameGivesTheMiddleColumnsWithoutTheQuestion) {
  const Image wide = pattern(960, 480, 1);
  open(picture(L"wide.bmp", wide));
  tick_keep_proportions();
  ASSERT_TRUE(form_->Image1->frame());
  EXPECT_EQ(*form_->Image1->frame(), (Rect{320, 0, 640, 480}));
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  EXPECT_TRUE(questions_.empty());
  expect_source(folder_.folder() + L"wide.bmp", columns(wide, 320));
  // The source box keeps the picture and its frame for another go.
  EXPECT_EQ(form_->Image1->picture().size(), wide.size());
  EXPECT_TRUE(form_->Image1->frame());
}

// A squashing Process first puts the 320x480 copy into the source box; the frame ticked afterwards still works on
// the picture as opened: its largest centred 2:3 region, averaged from the file.
TEST_F(OptionsTest, FrameAfterASquashingProcessWorksOnThePictureAsOpened) {
  const Image wide = pattern(960, 480, 4);
  open(picture(L"wide.bmp", wide));
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  ASSERT_EQ(questions_.size(), 1u);
  ASSERT_EQ(form_->Image1->picture().size(), (tessary::Size{320, 480}));  // the squashed copy
  tick_keep_proportions();
  ASSERT_TRUE(form_->Image1->frame());
  EXPECT_EQ(*form_->Image1->frame(), (Rect{320, 0, 640, 480}));
  EXPECT_EQ(form_->Image1->framed_picture().size(), wide.size());
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  EXPECT_EQ(questions_.size(), 1u);
  expect_source(folder_.folder() + L"wide.bmp", columns(wide, 320));
  // Unticked again: the box shows the squashed copy, and Process squashes it without asking.
  tick_keep_proportions();
  EXPECT_FALSE(form_->Image1->frame());
  process();
  EXPECT_EQ(questions_.size(), 1u);
}

// While the frame is on, the box shows the picture in its own proportions on white, the frame drawn over it.
TEST_F(OptionsTest, FramedPictureIsShownInItsProportions) {
  open(picture(L"wide.bmp", pattern(960, 480)));
  tick_keep_proportions();
  RECT client;
  GetClientRect(form_->Image1->hwnd(), &client);
  const RECT shown = form_->Image1->framed_picture_on_screen();
  EXPECT_EQ(shown.left, 0);
  EXPECT_EQ(shown.right, client.right);
  EXPECT_EQ(shown.bottom - shown.top, client.right / 2);
  EXPECT_EQ(shown.top, (client.bottom - client.right / 2) / 2);
  const RECT frame = form_->Image1->frame_on_screen();
  EXPECT_EQ(frame.left, MulDiv(320, client.right, 960));  // column 320 of 960
  EXPECT_EQ(frame.top, shown.top);
  EXPECT_EQ(frame.bottom, shown.bottom);
}

// A drag of 40 box pixels over a 320-pixel box showing 960 picture columns moves the frame by 120 columns;
// drags past the edges stop there.
TEST_F(OptionsTest, DraggedFrameGivesTheDraggedRegionAndStopsAtTheEdges) {
  const Image wide = pattern(960, 480, 2);
  open(picture(L"wide.bmp", wide));
  tick_keep_proportions();
  const int step = 40 * 960 / box_width();  // 120 at 96 DPI
  drag(40, 25);  // nowhere to go up or down: the frame is the picture's full height
  ASSERT_EQ(*form_->Image1->frame(), (Rect{320 + step, 0, 640 + step, 480}));
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  expect_source(folder_.folder() + L"wide.bmp", columns(wide, 320 + step));

  drag(-2000, 0);
  EXPECT_EQ(*form_->Image1->frame(), (Rect{0, 0, 320, 480}));
  process();
  expect_source(folder_.folder() + L"wide.bmp", columns(wide, 0));
  drag(2000, 0);
  EXPECT_EQ(*form_->Image1->frame(), (Rect{640, 0, 960, 480}));
  process();
  expect_source(folder_.folder() + L"wide.bmp", columns(wide, 640));
  EXPECT_TRUE(questions_.empty());
}

TEST_F(OptionsTest, WheelSizesTheFrameUpLargerAndADoubleClickCentresIt) {
  open(picture(L"wide.bmp", pattern(960, 480)));
  tick_keep_proportions();
  wheel(-1);  // towards the user: smaller
  EXPECT_EQ(*form_->Image1->frame(), (Rect{336, 24, 624, 456}));
  wheel(-50);
  EXPECT_EQ(*form_->Image1->frame(), (Rect{464, 216, 496, 264}));  // 32x48, the least
  drag(-1000, -1000);
  EXPECT_EQ(*form_->Image1->frame(), (Rect{0, 0, 32, 48}));
  SendMessageW(form_->Image1->hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(*form_->Image1->frame(), (Rect{464, 216, 496, 264}));
  wheel(50);  // up: larger
  EXPECT_EQ(*form_->Image1->frame(), (Rect{320, 0, 640, 480}));  // never larger than the picture allows
  // Unticked: no frame, the box lets clicks through again.
  tick_keep_proportions();
  EXPECT_FALSE(form_->Image1->frame());
}

// The keys move the frame as the mouse does: an arrow by a box pixel (Shift: ten), + and - a wheel step larger
// and smaller, Home centres it; other keys, and any key without a frame, go on to the window as before.
TEST_F(OptionsTest, KeysMoveSizeAndCentreTheFrame) {
  EXPECT_FALSE(key(VK_RIGHT)) << "no frame yet";
  const Image tall = pattern(640, 1920, 7);
  open(picture(L"tall.bmp", tall));
  tick_keep_proportions();
  ASSERT_EQ(*form_->Image1->frame(), (Rect{0, 480, 640, 1440}));
  // 1920 rows shown 480 box pixels high at 96 DPI: a box pixel is 4 rows (rounded to nearest at other DPIs).
  const RECT shown = form_->Image1->framed_picture_on_screen();
  const auto rows = [h = shown.bottom - shown.top](std::int32_t pixels) { return (2 * pixels * 1920 + h) / (2 * h); };
  const std::int32_t row = rows(1);
  EXPECT_TRUE(key(VK_DOWN));
  EXPECT_EQ(*form_->Image1->frame(), (Rect{0, 480 + row, 640, 1440 + row}));
  EXPECT_TRUE(key(VK_UP));
  EXPECT_TRUE(key(VK_UP));
  EXPECT_EQ(*form_->Image1->frame(), (Rect{0, 480 - row, 640, 1440 - row}));
  EXPECT_TRUE(key(VK_LEFT)) << "taken, though the frame has no room sideways";
  EXPECT_EQ(*form_->Image1->frame(), (Rect{0, 480 - row, 640, 1440 - row}));
  // Shift: ten box pixels at a time.
  EXPECT_TRUE(form_->Image1->frame_key(VK_DOWN, true));
  EXPECT_EQ(*form_->Image1->frame(), (Rect{0, 480 - row + rows(10), 640, 1440 - row + rows(10)}));
  EXPECT_TRUE(key(VK_HOME));
  EXPECT_EQ(*form_->Image1->frame(), (Rect{0, 480, 640, 1440}));
  EXPECT_TRUE(key(VK_SUBTRACT));
  const Rect smaller = *form_->Image1->frame();
  EXPECT_EQ(smaller, tessary::zoomed_frame(Rect{0, 480, 640, 1440}, tall.size(), 1));
  EXPECT_TRUE(key(VK_OEM_PLUS));
  EXPECT_EQ(*form_->Image1->frame(), tessary::zoomed_frame(smaller, tall.size(), -1));
  EXPECT_TRUE(key(VK_OEM_MINUS));
  EXPECT_TRUE(key(VK_ADD));
  EXPECT_FALSE(key('A'));
  EXPECT_FALSE(key(VK_RETURN));
  // The frame moved by keys is what Process takes.
  key(VK_HOME);
  const Rect centred = *form_->Image1->frame();
  for (int i = 0; i < 5; ++i) key(VK_DOWN);
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  EXPECT_EQ(form_->Image1->frame()->top, centred.top + 5 * row);
  EXPECT_TRUE(questions_.empty());
}

TEST_F(OptionsTest, NewPictureGetsItsOwnLargestFrame) {
  tick_keep_proportions();
  EXPECT_EQ(*form_->Image1->frame(), (Rect{28, 0, 60, 48})) << "the 88x49 placeholder";
  open(picture(L"tall.bmp", pattern(300, 600)));
  EXPECT_EQ(*form_->Image1->frame(), (Rect{0, 75, 300, 525}));
}

// The clipboard of the test's own making, as another program leaves it.
void set_clipboard(HWND owner, UINT format, const void* bytes, size_t size) {
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  if (bytes != nullptr) {
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(memory), bytes, size);
    GlobalUnlock(memory);
    SetClipboardData(format, memory);
  }
  CloseClipboard();
}

// A packed DIB of 24-bpp rows, bottom-up as most programs write them.
std::vector<std::uint8_t> dib24(const Image& picture) {
  const std::int32_t w = picture.width(), h = picture.height();
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  std::vector<std::uint8_t> bytes(sizeof(BITMAPINFOHEADER) + stride * h, 0);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 24;
  std::memcpy(bytes.data(), &header, sizeof(header));
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = bytes.data() + sizeof(header) + stride * (h - 1 - y);
    for (std::int32_t x = 0; x < w; ++x) {
      const Pixel p = picture.at(x, y);
      row[3 * x] = tessary::blue(p);
      row[3 * x + 1] = tessary::green(p);
      row[3 * x + 2] = tessary::red(p);
    }
  }
  return bytes;
}

TEST_F(OptionsTest, PastedBitmapBecomesTheSourceAndItsSetsNeverOverwriteEachOther) {
  const Image copied = pattern(320, 480, 5);
  const std::vector<std::uint8_t> dib = dib24(copied);
  set_clipboard(form_->hwnd(), CF_DIB, dib.data(), dib.size());
  paste();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  const std::wstring first = form_->OpenPictureDialog1.file_name();
  EXPECT_TRUE(first.starts_with(L"剪贴板-") && first.ends_with(L".bmp") && first.size() == 4 + 15 + 4)
      << to_utf8(first);
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  expect_source(folder_.folder() + first, copied);

  paste();
  process();
  const std::wstring second = form_->OpenPictureDialog1.file_name();
  EXPECT_NE(second, first);
  expect_source(folder_.folder() + second, copied);
  expect_source(folder_.folder() + first, copied);
}

// A pasted bitmap has no file: the frame's region comes from the pasted pixels at full size.
TEST_F(OptionsTest, PastedBitmapFrameUsesItsFullSizePixels) {
  const Image copied = pattern(960, 480, 6);
  const std::vector<std::uint8_t> dib = dib24(copied);
  set_clipboard(form_->hwnd(), CF_DIB, dib.data(), dib.size());
  paste();
  tick_keep_proportions();
  drag(-20, 0);
  const std::int32_t left = 320 - 20 * 960 / box_width();
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  expect_source(folder_.folder() + form_->OpenPictureDialog1.file_name(), columns(copied, left));
}

// A PNG file of 8-bit RGBA rows, written by hand: its one IDAT holds the rows in stored (uncompressed) deflate
// blocks, so the test needs no encoder of its own.
std::vector<std::uint8_t> rgba_png(std::int32_t width, std::int32_t height,
                                   const std::function<std::uint32_t(std::int32_t x, std::int32_t y)>& rgba) {
  std::vector<std::uint8_t> raw;
  for (std::int32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t p = rgba(x, y);
      raw.insert(raw.end(), {static_cast<std::uint8_t>(p >> 24), static_cast<std::uint8_t>(p >> 16),
                             static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)});
    }
  }
  const auto be32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  for (size_t at = 0; at < raw.size(); at += 65535) {
    const auto n = static_cast<std::uint16_t>(std::min<size_t>(65535, raw.size() - at));
    zlib.insert(zlib.end(), {static_cast<std::uint8_t>(at + n == raw.size()), static_cast<std::uint8_t>(n),
                             static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(~n),
                             static_cast<std::uint8_t>(~n >> 8)});
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
  be32(zlib, (b << 16) | a);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    be32(png, static_cast<std::uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFF;
    for (size_t i = start; i < png.size(); ++i) {
      crc ^= png[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    be32(png, ~crc);
  };
  std::vector<std::uint8_t> header;
  be32(header, static_cast<std::uint32_t>(width));
  be32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, not interlaced
  chunk("IHDR", header);
  chunk("IDAT", zlib);
  chunk("IEND", {});
  return png;
}

// Opaque, see-through and half see-through columns over the pattern's colours.
std::uint32_t pasted_rgba(const Image& colours, std::int32_t x, std::int32_t y) {
  const std::uint32_t alpha = x % 3 == 0 ? 255 : x % 3 == 1 ? 0 : 128;
  const Pixel p = colours.at(x, y);
  return (tessary::red(p) << 24) | (tessary::green(p) << 16) | (tessary::blue(p) << 8) | alpha;
}

// The files a paste of this process left in the temporary folder.
int leftover_paste_files() {
  wchar_t folder[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, folder);
  const std::wstring pattern = std::wstring(folder) + L"tessary-paste-" + std::to_wstring(GetCurrentProcessId()) + L"-*";
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 1;
  while (FindNextFileW(search, &found)) ++count;
  FindClose(search);
  return count;
}

TEST_F(OptionsTest, PastedPngIsLaidOverWhite) {
  const Image colours = pattern(320, 480, 9);
  const std::vector<std::uint8_t> png = rgba_png(320, 480, [&](std::int32_t x, std::int32_t y) {
    return pasted_rgba(colours, x, y);
  });
  set_clipboard(form_->hwnd(), RegisterClipboardFormatW(L"PNG"), png.data(), png.size());
  paste();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  EXPECT_EQ(leftover_paste_files(), 1);  // the file the decoder wrote the pasted bytes to, for the frame
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  Image want(320, 480);
  for (std::int32_t y = 0; y < 480; ++y)
    for (std::int32_t x = 0; x < 320; ++x) {
      const std::uint32_t rgba = pasted_rgba(colours, x, y), a = rgba & 0xFF;
      const auto over_white = [a](std::uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
      want.at(x, y) = tessary::rgb(over_white(rgba >> 24), over_white((rgba >> 16) & 0xFF), over_white((rgba >> 8) & 0xFF));
    }
  expect_source(folder_.folder() + form_->OpenPictureDialog1.file_name(), want);
  // Another picture in its place: the pasted bytes' file goes with it.
  open(picture(L"next.bmp", pattern(320, 480, 2)));
  EXPECT_EQ(leftover_paste_files(), 0);
}

// A clipboard owner that gives its bitmap only when asked (delayed rendering), noting who asked: a request
// sent from another thread or process, or one made by this thread itself (the window's own).
struct RenderedOnRequest {
  std::vector<std::uint8_t> dib;
  std::vector<UINT> asked_by_others, asked_here;
};
RenderedOnRequest* rendered = nullptr;

LRESULT CALLBACK render_on_request(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_RENDERFORMAT && rendered != nullptr) {
    const auto format = static_cast<UINT>(wparam);
    ((InSendMessageEx(nullptr) & ISMEX_SEND) != 0 ? rendered->asked_by_others : rendered->asked_here).push_back(format);
    if (format == CF_DIB) {
      const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, rendered->dib.size());
      std::memcpy(GlobalLock(memory), rendered->dib.data(), rendered->dib.size());
      GlobalUnlock(memory);
      SetClipboardData(CF_DIB, memory);
    }
    return 0;
  }
  if (message == WM_RENDERALLFORMATS) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

// The window never asks for a picture's data itself (the system may make it in the process that asks, and the
// window would hold the bytes): the decoder process takes it, and the pasted picture, kept in the decoder's
// file, is processed with the frame after the clipboard holds something else.
TEST_F(OptionsTest, APastedPictureIsTakenByTheDecoderProcessAndOutlivesTheClipboard) {
  const Image copied = pattern(960, 480, 11);
  RenderedOnRequest render{dib24(copied), {}, {}};
  rendered = &render;
  WNDCLASSW owner_class{};
  owner_class.lpfnWndProc = render_on_request;
  owner_class.hInstance = GetModuleHandleW(nullptr);
  owner_class.lpszClassName = L"TessaryTestRenderOnRequest";
  RegisterClassW(&owner_class);
  const HWND owner = CreateWindowW(owner_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   owner_class.hInstance, nullptr);
  ASSERT_NE(owner, nullptr);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(CF_DIB, nullptr);  // given when asked for
  CloseClipboard();

  const ULONGLONG started = GetTickCount64();
  paste();
  const ULONGLONG took = GetTickCount64() - started;
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  EXPECT_TRUE(render.asked_here.empty()) << "the window asked for format " << render.asked_here.front();
  EXPECT_EQ(render.asked_by_others, std::vector<UINT>{CF_DIB});
  EXPECT_LT(took, 4'000u);  // the owner answered at once, not after a sender's time-out
  EXPECT_EQ(form_->Image1->picture().size(), (tessary::Size{960, 480}));

  const char text[] = "something else";
  set_clipboard(form_->hwnd(), CF_TEXT, text, sizeof(text));
  rendered = nullptr;
  DestroyWindow(owner);
  tick_keep_proportions();
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  expect_source(folder_.folder() + form_->OpenPictureDialog1.file_name(), columns(copied, 320));
}

// Files of pastes by a run that was killed go at the next start; a running one's stay.
TEST_F(OptionsTest, APastedPicturesFileLeftByAKilledRunGoesAtTheNextStart) {
  wchar_t folder[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, folder);
  const std::wstring gone = std::wstring(folder) + L"tessary-paste-4294967292-1-1.tmp";  // no such process
  const std::wstring kept = std::wstring(folder) + L"tessary-paste-" + std::to_wstring(GetCurrentProcessId()) + L"-1-1.tmp";
  test::write_file(gone, "left");
  test::write_file(kept, "mine");
  ui::remove_leftover_pasted_files();
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_TRUE(std::filesystem::exists(kept));
  DeleteFileW(kept.c_str());
}

// The PNG comes from another program: a decoder that breaks on it, or a size no picture may have, is an error
// box, and the window keeps what it had.
TEST_F(OptionsTest, APastedPngTheDecoderCannotTakeChangesNothing) {
  const std::vector<std::uint8_t> png = rgba_png(8, 8, [](std::int32_t, std::int32_t) { return 0x204060FFu; });
  set_clipboard(form_->hwnd(), RegisterClipboardFormatW(L"PNG"), png.data(), png.size());
  SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", L"crash");
  paste();
  SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", nullptr);
  std::vector<std::uint8_t> huge = png;
  huge[16 + 1] = huge[20 + 1] = 0x01;  // IHDR: 65544 x 65544 (its CRC no longer matters: never decoded)
  set_clipboard(form_->hwnd(), RegisterClipboardFormatW(L"PNG"), huge.data(), huge.size());
  paste();
  EXPECT_EQ(leftover_paste_files(), 0);
  ASSERT_EQ(errors_.size(), 2u);
  // A decoder that says it took the picture in another format than the two a paste takes is no answer.
  SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", L"other-format");
  set_clipboard(form_->hwnd(), RegisterClipboardFormatW(L"PNG"), png.data(), png.size());
  paste();
  SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", nullptr);
  // A picture whose reading takes more memory than the decoder may have (as an RLE8 bitmap declaring 10000 x
  // 10000 does, which the system draws at its full size when the decoder asks for it as CF_DIB) says so.
  SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", L"memory");
  paste();
  SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", nullptr);
  EXPECT_EQ(leftover_paste_files(), 0);
  ASSERT_EQ(errors_.size(), 4u);
  EXPECT_EQ(errors_[0], L"The picture on the clipboard is not valid.");
  EXPECT_EQ(errors_[1], L"The picture is too large (65544 x 65544 pixels; at most 200 million)");
  EXPECT_EQ(errors_[2], L"The picture on the clipboard is not valid.");
  EXPECT_EQ(errors_[3], L"The picture on the clipboard needs more than " +
                            std::to_wstring(decode::kDecoderMemoryLimit / 1'000'000) +
                            L" MB of memory to be read, more than the picture decoder may use.");
  expect_start_picture_kept();
}

TEST_F(OptionsTest, PastedFileOpensAsADroppedOne) {
  const std::wstring path = picture(L"copied.bmp", pattern(320, 480, 7));
  std::wstring list = path + L'\0' + L'\0';
  std::vector<std::uint8_t> drop(sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
  DROPFILES files{};
  files.pFiles = sizeof(DROPFILES);
  files.fWide = TRUE;
  std::memcpy(drop.data(), &files, sizeof(files));
  std::memcpy(drop.data() + sizeof(files), list.data(), list.size() * sizeof(wchar_t));
  set_clipboard(form_->hwnd(), CF_HDROP, drop.data(), drop.size());
  paste();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  EXPECT_EQ(form_->OpenPictureDialog1.file_name(), path);
  EXPECT_EQ(form_->Image1->picture().size(), (tessary::Size{320, 480}));
}

TEST_F(OptionsTest, ClipboardWithoutAPictureSaysSoAndChangesNothing) {
  set_clipboard(form_->hwnd(), 0, nullptr, 0);
  paste();
  const char text[] = "just words";
  set_clipboard(form_->hwnd(), CF_TEXT, text, sizeof(text));
  paste();
  // No error: an information box, twice.
  EXPECT_TRUE(errors_.empty());
  ASSERT_EQ(informations_.size(), 2u);
  for (const Information& box : informations_) {
    EXPECT_EQ(box.caption, app_->title());
    EXPECT_EQ(box.text, L"The clipboard holds no picture.");
  }
  expect_start_picture_kept();
}

TEST_F(OptionsTest, PasteIsInTheSystemMenu) {
  const HMENU menu = GetSystemMenu(form_->hwnd(), FALSE);
  wchar_t text[64] = L"";
  ASSERT_GT(GetMenuStringW(menu, TForm1::kPasteCommand, text, 64, MF_BYCOMMAND), 0);
  EXPECT_TRUE(std::wstring(text).starts_with(L"粘贴图像"));
  set_clipboard(form_->hwnd(), 0, nullptr, 0);
  test::PinnedLanguage chinese(L"zh");
  SendMessageW(form_->hwnd(), WM_SYSCOMMAND, TForm1::kPasteCommand, 0);
  EXPECT_TRUE(errors_.empty());
  ASSERT_EQ(informations_.size(), 1u);
  EXPECT_EQ(informations_[0].text, L"剪贴板中没有图像。");
}

// The error box under the Chinese interface: the program's words in Chinese, one closing mark.
TEST_F(OptionsTest, MissingPictureErrorReadsInChineseWithOneClosingMark) {
  test::PinnedLanguage chinese(L"zh");
  const std::wstring path = pictures_.path(L"不在.jpg");
  open(path);
  ASSERT_EQ(errors_.size(), 1u);
  const std::wstring reason = system_message(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(errors_[0], L"无法打开文件“" + path + L"”。" + reason + (is_closing_mark(reason.back()) ? L"" : L"。"));
  const wchar_t last = errors_[0].back(), before = errors_[0][errors_[0].size() - 2];
  EXPECT_FALSE(is_closing_mark(last) && is_closing_mark(before)) << to_utf8(errors_[0]);
}

// Failures that come from further off, in the same box: the JPEG reader's reason from the decoder process with
// libjpeg's own words, a pasted picture too large, and a decoder process that crashed.
TEST_F(OptionsTest, ReadersAndDecoderFailuresReadInChinese) {
  test::PinnedLanguage chinese(L"zh");
  const std::vector<std::uint8_t> jpeg = pipeline::encode_jpeg(pattern(320, 480, 8));
  const std::wstring cut = pictures_.path(L"半张.jpg");
  test::write_file(cut, std::string(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)));
  open(cut);
  std::vector<std::uint8_t> huge = rgba_png(8, 8, [](std::int32_t, std::int32_t) { return 0x204060FFu; });
  huge[16 + 2] = 0x4E;  // IHDR: 20000 x 10001, big-endian
  huge[16 + 3] = 0x20;
  huge[20 + 2] = 0x27;
  huge[20 + 3] = 0x11;
  set_clipboard(form_->hwnd(), RegisterClipboardFormatW(L"PNG"), huge.data(), huge.size());
  paste();
  const std::wstring good = picture(L"好.bmp", pattern(320, 480, 9));
  SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", L"crash");
  open(good);
  SetEnvironmentVariableW(L"TESSARY_TEST_DECODER_FAULT", nullptr);
  ASSERT_EQ(errors_.size(), 3u);
  EXPECT_EQ(errors_[0], L"图像文件“" + cut + L"”已损坏或不是JPEG 图像。文件过早结束。");
  EXPECT_EQ(errors_[1], L"图片太大（20000 x 10001 像素，最多 2 亿像素）。");
  EXPECT_EQ(errors_[2], L"图像解码器在处理此文件时停止：“" + good + L"”。它异常结束（代码 0xC0000005）。");
}

// "保存为标准 JPEG": the nine files are JPEG files holding the pieces, and the status line says so; unticked, the
// next save writes the designed bitmaps again.
TEST_F(OptionsTest, StandardJpegWritesJpegFilesAndTheStatusLineSaysSo) {
  open(picture(L"photo.bmp", pattern(320, 480, 8)));
  choose(TForm1::kStandardJpegCommand);
  ASSERT_TRUE(form_->standard_jpeg());
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  const std::wstring out = folder_.folder() + L"photo.bmp";
  for (int k = 0; k <= 8; ++k) {
    const std::wstring file = out + L"\\" + (k == 0 ? std::wstring(pipeline::kTopFileName) : pipeline::tile_file_name(k));
    const std::string bytes = test::read_file(file);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF") << to_utf8(file);
  }
  EXPECT_TRUE(form_->Label1->text().ends_with(L"photo.bmp\\（标准 JPEG 文件）")) << to_utf8(form_->Label1->text());

  choose(TForm1::kStandardJpegCommand);
  process();
  EXPECT_EQ(test::read_file(out + L"\\top.jpg").size(), 512054u);
  EXPECT_EQ(test::read_file(out + L"\\top.jpg"), [&] {
    const std::vector<std::uint8_t> bmp = pipeline::encode_bmp(form_->Image3->picture().image());
    return std::string(bmp.begin(), bmp.end());
  }());
  EXPECT_TRUE(form_->Label1->text().ends_with(L"photo.bmp\\")) << to_utf8(form_->Label1->text());
}

struct CommandLineCase {
  const wchar_t* command_line;
  std::wstring picture;  // empty: none
};

TEST(StartPicture, IsTheFirstArgumentAsAFullPath) {
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  const std::wstring here = std::wstring(current) + (std::wstring(current).ends_with(L"\\") ? L"" : L"\\");
  const CommandLineCase cases[] = {
      {L"Tessary.exe", L""},
      {L"\"C:\\Program Files\\Tessary\\Tessary.exe\"", L""},
      {L"\"C:\\p\\Tessary.exe\" \"D:\\照片\\a b.jpg\"", L"D:\\照片\\a b.jpg"},
      {L"Tessary.exe photo.bmp", here + L"photo.bmp"},
      {L"Tessary.exe ..\\up.jpg second.jpg", std::filesystem::path(here + L"..\\up.jpg").lexically_normal().wstring()},
      {L"Tessary.exe \"\"", L""},
  };
  for (const CommandLineCase& c : cases) {
    const auto picture = start_picture(c.command_line);
    EXPECT_EQ(picture.value_or(L""), c.picture) << to_utf8(c.command_line);
  }
}

// A packed DIB as the decoder process reads a pasted one.
Image dib_pixels(std::span<const std::uint8_t> dib) {
  return decode::decode_picture_memory(dib, decode::PictureFormat::Dib, L"(clipboard)");
}

// Bitmaps as other programs put them on the clipboard: alpha laid over white, or ignored when it is all zero.
TEST(ImageFromDib, AlphaIsLaidOverWhiteOnlyWhenThereIsAlpha) {
  struct Dib {
    BITMAPV5HEADER header;
    std::uint32_t pixels[2];
  } v5{};
  v5.header.bV5Size = sizeof(BITMAPV5HEADER);
  v5.header.bV5Width = 2;
  v5.header.bV5Height = -1;
  v5.header.bV5Planes = 1;
  v5.header.bV5BitCount = 32;
  v5.header.bV5Compression = BI_BITFIELDS;
  v5.header.bV5RedMask = 0x00FF0000;
  v5.header.bV5GreenMask = 0x0000FF00;
  v5.header.bV5BlueMask = 0x000000FF;
  v5.header.bV5AlphaMask = 0xFF000000;
  v5.pixels[0] = 0x80C86400;  // alpha 128 over white: (c*128 + 255*127 + 127) / 255
  v5.pixels[1] = 0xFF123456;
  const Image laid = dib_pixels({reinterpret_cast<const std::uint8_t*>(&v5), sizeof(v5)});
  EXPECT_EQ(laid.at(0, 0), tessary::rgb(227, 177, 127));
  EXPECT_EQ(laid.at(1, 0), 0x123456u);

  struct Plain {
    BITMAPINFOHEADER header;
    std::uint32_t pixels[2];
  } plain{};
  plain.header.biSize = sizeof(BITMAPINFOHEADER);
  plain.header.biWidth = 2;
  plain.header.biHeight = 1;
  plain.header.biPlanes = 1;
  plain.header.biBitCount = 32;
  plain.pixels[0] = 0x00C86400;
  plain.pixels[1] = 0x00123456;
  const Image opaque = dib_pixels({reinterpret_cast<const std::uint8_t*>(&plain), sizeof(plain)});
  EXPECT_EQ(opaque.at(0, 0), 0xC86400u);
  EXPECT_EQ(opaque.at(1, 0), 0x123456u);

  const std::vector<std::uint8_t> rows = dib24(pattern(5, 3));
  EXPECT_TRUE(dib_pixels(rows) == pattern(5, 3));
  EXPECT_THROW(dib_pixels({rows.data(), rows.size() - 1}), Error);
  EXPECT_THROW(dib_pixels({rows.data(), 20}), Error);
}

}  // namespace
}  // namespace tessary
