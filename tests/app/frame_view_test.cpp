// What the source box shows over its frame, and what the boxes show of a nine-grid, on the screen's pixels:
// the picture dimmed outside the frame, the cuts as thin lines, the badges' and the watermark's places outlined;
// the nine-grid's square with its seams in the tall box and its tiles apart in the top box.
#include <gtest/gtest.h>

#include "form_fixture.h"
#include "pipeline/bmp.h"

namespace tessary {
namespace {

using tessary::Image;

constexpr Pixel kGrey = tessary::rgb(200, 200, 200);
constexpr Pixel kDimmed = tessary::rgb(100, 100, 100);  // half as bright: outside the frame, and a line over grey
constexpr Pixel kWhite = tessary::rgb(255, 255, 255);
constexpr Pixel kMarkYellow = tessary::rgb(255, 224, 0);

Image grey(std::int32_t width, std::int32_t height) {
  Image image(width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) image.at(x, y) = kGrey;
  return image;
}

class FrameViewTest : public test::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    pipeline::write_bmp_file(folder_.path(L"logo.bmp"), grey(32, 16));
  }
  std::wstring picture(const std::wstring& name, const Image& pixels) {
    const std::wstring path = pictures_.path(name);
    pipeline::write_bmp_file(path, pixels);
    return path;
  }
  Image shown(const ui::PictureBox& box) {
    InvalidateRect(box.hwnd(), nullptr, FALSE);
    UpdateWindow(box.hwnd());
    return test::capture_client(box.hwnd());
  }

  test::TempFolder pictures_;
};

// The wall's frame over a grey 960x480 picture: source rows 0..319 are the cover's, 320..479 the tiles' (80 a
// side); the certified badge at source (150, 260), the watermark from (246, 452).
TEST_F(FrameViewTest, WallFrameDimsOutsideAndDrawsTheCutsAndMarks) {
  run([&] { form_->OpenPicture(picture(L"grey.bmp", grey(960, 480))); });
  choose(TForm1::kKeepProportionsCommand);
  const Image shot = shown(*form_->Image1);
  const RECT f = form_->Image1->frame_on_screen();
  const RECT on = form_->Image1->framed_picture_on_screen();
  const int fw = f.right - f.left, fh = f.bottom - f.top;
  const auto x_of = [&](int source_x) { return f.left + MulDiv(source_x, fw, 320); };
  const auto y_of = [&](int source_y) { return f.top + MulDiv(source_y, fh, 480); };
  struct Probe {
    const char* what;
    int x, y;
    Pixel want;
  };
  const Probe probes[] = {
      {"white above the picture", shot.width() / 2, on.top / 2, kWhite},
      {"the picture left of the frame, dimmed", f.left / 2, (on.top + on.bottom) / 2, kDimmed},
      {"the picture right of the frame, dimmed", (f.right + on.right) / 2, (on.top + on.bottom) / 2, kDimmed},
      {"inside the cover", x_of(60), y_of(100), kGrey},
      {"the cover / tiles boundary", x_of(40), y_of(320), kDimmed},
      {"a row under it", x_of(40), y_of(320) + 2, kGrey},
      {"the seam of tiles 1 and 2", x_of(80), y_of(360), kDimmed},
      {"beside it", x_of(80) + 2, y_of(360), kGrey},
      {"the seam between the tile rows", x_of(40), y_of(400), kDimmed},
      {"no seam in the cover", x_of(80), y_of(200), kGrey},
      {"the certified badge's corner", x_of(150), y_of(260), kMarkYellow},
      {"the watermark's corner", x_of(246), y_of(452), kMarkYellow},
      {"the frame's outer edge", f.left, y_of(100), tessary::rgb(0, 0, 0)},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(shot.at(p.x, p.y), p.want) << p.what << " at " << p.x << "," << p.y;
  }
}

// The nine-grid's square frame: its 3 x 3 seams, and the watermark's place in tile 9; no badges, no cover.
TEST_F(FrameViewTest, NineGridFrameShowsItsThreeByThreeSeams) {
  choose_layout(1, true);
  run([&] { form_->OpenPicture(picture(L"grey.bmp", grey(600, 400))); });
  const Image shot = shown(*form_->Image1);
  const RECT f = form_->Image1->frame_on_screen();
  const int side = f.right - f.left;
  const auto at = [&](int numerator, int denominator) { return MulDiv(numerator, side, denominator); };
  EXPECT_EQ(shot.at(f.left + at(1, 3), f.top + at(1, 6)), kDimmed) << "the first column seam";
  EXPECT_EQ(shot.at(f.left + at(2, 3), f.top + at(1, 6)), kDimmed) << "the second column seam";
  EXPECT_EQ(shot.at(f.left + at(1, 6), f.top + at(1, 3)), kDimmed) << "the first row seam";
  EXPECT_EQ(shot.at(f.left + at(1, 6), f.top + at(1, 6)), kGrey) << "inside tile 1";
  EXPECT_EQ(shot.at(f.left + at(1, 2), f.top + at(1, 2)), kGrey) << "inside tile 5";
  // Nothing is outlined in the cover's place: the wall's badges are not the nine-grid's.
  const pipeline::FrameGuides& guides = form_->Image1->frame_guides();
  EXPECT_EQ(guides.cuts.size(), 9u);
  EXPECT_EQ(guides.marks.size(), 1u);
}

// After a nine-grid Process the tall box shows the square with thin seams, the top box its tiles 4 pixels apart
// as posted, and the wall's tile boxes are out of the way; a wall Process brings them back.
TEST_F(FrameViewTest, NineGridBoxesShowTheGridAsPosted) {
  const std::wstring path = picture(L"grey.bmp", grey(600, 600));
  choose_layout(1, true);
  run([&] { form_->OpenPicture(path); });
  run([&] { form_->Button3Click(); });
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  pump();
  for (int k = 1; k <= 8; ++k) EXPECT_FALSE(form_->tile_box(k).visible()) << k;

  const Image tall = shown(*form_->Image2);
  const RECT square = ui::letterbox({1080, 1080}, tall.width(), tall.height());
  const int side = square.right - square.left;
  const int seam = square.left + MulDiv(1, side, 3);
  EXPECT_EQ(tall.at(seam, square.top + side / 6), kDimmed) << "the tall box's seam";
  EXPECT_EQ(tall.at(seam + 2, square.top + side / 6), kGrey);
  EXPECT_EQ(tall.at(square.left + side / 6, square.top + MulDiv(2, side, 3)), kDimmed) << "the second row seam";

  const Image top = shown(*form_->Image3);
  const RECT posted = ui::letterbox({1080, 1080}, top.width(), top.height());
  const int tile = posted.right - posted.left;
  const int gap_at = posted.left + MulDiv(1, tile, 3);
  const int gap = ui::scale_for_dpi(4, ui::window_dpi(form_->hwnd()));
  for (int x = gap_at - gap / 2; x < gap_at - gap / 2 + gap; ++x) {
    EXPECT_EQ(top.at(x, posted.top + tile / 6), kWhite) << "the gap between tiles 1 and 2 at " << x;
  }
  EXPECT_EQ(top.at(gap_at - gap / 2 - 2, posted.top + tile / 6), kGrey);

  choose_layout(1, false);
  run([&] { form_->Button3Click(); });
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  for (int k = 1; k <= 8; ++k) EXPECT_TRUE(form_->tile_box(k).visible()) << k;
}

// A command that may take a while shows the wait cursor while it runs (here while Process asks its question)
// and gives the cursor back afterwards.
TEST_F(FrameViewTest, ProcessShowsTheWaitCursorWhileItRuns) {
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  SetCursor(arrow);
  HCURSOR during = nullptr;
  ui::set_question_handler([&](HWND, const std::wstring&) {
    during = GetCursor();
    return ui::Answer::No;
  });
  run([&] { form_->OpenPicture(picture(L"grey.bmp", grey(640, 480))); });
  run([&] { form_->Button3Click(); });
  EXPECT_EQ(during, LoadCursorW(nullptr, IDC_WAIT));
  EXPECT_EQ(GetCursor(), arrow);
}

}  // namespace
}  // namespace tessary
