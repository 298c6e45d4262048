// The definition and layout in the 选项 menu: Process makes the chosen layout at the chosen scale, byte for byte
// the set the batch tool's road (make_set_on_sheets) makes from the same region of the picture; the nine-grid's
// square frame; the boxes and the preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/status_line.h"
#include "decode/decode.h"
#include "form_fixture.h"
#include "pipeline/bmp.h"
#include "pipeline/built_in.h"
#include "pipeline/output_set.h"
#include "pipeline/preview.h"
#include "support/set_pieces.h"
#include "ui/dpi_layout.h"

namespace tessary {
namespace {

using tessary::Image;
using tessary::Rect;

// Every pixel of a row differs, and rows differ, so a region off by one column or row shows.
Image pattern(std::int32_t width, std::int32_t height, unsigned seed) {
  // Red moves by 3 a column modulo 256 and so repeats after 256 columns, but there x >> 4 has
  // grown by 16 and blue differs. Green and blue do the same for the rows, with steps of 5.
  Image image(width, height);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      image.at(x, y) = tessary::rgb((x * 3 + seed) & 0xFF, (y * 5) & 0xFF, ((x >> 4) ^ (y >> 4)) & 0xFF);
  return image;
}

class LayoutsTest : public test::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    pipeline::write_bmp_file(folder_.path(L"logo.bmp"), pattern(32, 16, 3));
  }
  std::wstring picture(const std::wstring& name, const Image& pixels) {
    const std::wstring path = pictures_.path(name);
    pipeline::write_bmp_file(path, pixels);
    return path;
  }
  void open(const std::wstring& path) { run([&] { form_->OpenPicture(path); }); }
  void process() { run([&] { form_->Button3Click(); }); }
  // The definition and the layout chosen in the menu, as the user chooses them.
  void choose(int scale, pipeline::LayoutKind kind) { choose_layout(scale, kind == pipeline::LayoutKind::Nine); }
  using FormTest::choose;
  void drag(int dx, int dy) {
    const HWND box = form_->Image1->hwnd();
    SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 200));
    SendMessageW(box, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100 + dx, 200 + dy));
    SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(100 + dx, 200 + dy));
  }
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

TEST_F(LayoutsTest, MenuStartsAtTheDesignedWall) {
  EXPECT_EQ(form_->MainMenu1->selected(TForm1::kScaleGroup), TForm1::kScaleCommand + 1);
  EXPECT_EQ(form_->MainMenu1->selected(TForm1::kLayoutGroup), TForm1::kWallCommand);
  EXPECT_EQ(form_->MainMenu1->caption(TForm1::kScaleCommand + 1), L"标准(&1)  320x400");
  EXPECT_EQ(form_->MainMenu1->caption(TForm1::kScaleCommand + 3), L"超清(&3)  960x1200");
  EXPECT_EQ(form_->MainMenu1->caption(TForm1::kNineCommand), L"九宫格(&N)");
  EXPECT_EQ(form_->chosen_layout().kind, pipeline::LayoutKind::Wall);
  EXPECT_EQ(form_->chosen_layout().scale, 1);
  EXPECT_FALSE(form_->Image1->frame());
}

// The window's set against the batch tool's road's from the same region of the same file: every file byte for
// byte, the status line in the batch line's words.
struct SetCase {
  const char* name;
  int scale;
  pipeline::LayoutKind kind;
  bool keep_proportions;
  Rect frame;                // where the frame starts; none (empty) for the picture squashed whole
  int drag_x;                // box pixels; the square or 2:3 frame moved before Process
  const wchar_t* note;       // the status line's end
  std::int32_t piece_width;  // of the first piece
  size_t first_tile;         // the piece the first of the eight tile boxes shows (the wall's top piece is in the top box)
};

const SetCase kSets[] = {
    {"超清 九宫格, square moved", 3, pipeline::LayoutKind::Nine, false, {200, 0, 1000, 800}, 40,
     L"（九宫格，超清 1080x1080）", 1080, 0},
    {"标准 九宫格, square centred", 1, pipeline::LayoutKind::Nine, false, {200, 0, 1000, 800}, 0,
     L"（九宫格，标准 360x360）", 360, 0},
    {"高清 照片墙, squashed", 2, pipeline::LayoutKind::Wall, false, {}, 0, L"（高清 640x800）", 640, 1},
    {"超清 照片墙, 2:3 frame moved", 3, pipeline::LayoutKind::Wall, true, {334, 1, 866, 799}, -32,
     L"（超清 960x1200）", 960, 1},
};

TEST_F(LayoutsTest, EachLayoutAndDefinitionSavesWhatTheBatchRoadMakesFromTheSameRegion) {
  const Image wide = pattern(1200, 800, 9);
  const std::wstring path = picture(L"wide.bmp", wide);
  for (const SetCase& c : kSets) {
    SCOPED_TRACE(c.name);
    errors_.clear();
    questions_.clear();
    choose(c.scale, c.kind);
    if (form_->keep_proportions() != c.keep_proportions) choose(TForm1::kKeepProportionsCommand);
    open(path);
    const pipeline::Layout layout = *pipeline::layout_for(c.kind, c.scale);
    Rect region = pipeline::whole(wide.size());
    if (c.frame.width() > 0) {
      ASSERT_TRUE(form_->Image1->frame());
      const Rect start = *form_->Image1->frame();
      ASSERT_EQ(start, c.frame);
      drag(c.drag_x, 0);
      const std::int32_t step = c.drag_x * 1200 / box_width();
      region = *form_->Image1->frame();
      EXPECT_EQ(region, (Rect{start.left + step, start.top, start.right + step, start.bottom}));
    }
    process();
    ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
    EXPECT_EQ(questions_.size(), region == pipeline::whole(wide.size()) ? 1u : 0u);
    EXPECT_TRUE(form_->Label1->text().ends_with(std::wstring(L"wide.bmp\\") + c.note)) << to_utf8(form_->Label1->text());

    const Image source = decode::decode_normalised_region(path, decode::PictureFormat::Bitmap, region, layout.source).pixels;
    const Image logo = pipeline::read_header_picture(folder_.folder(), c.scale);
    const Image certified = pipeline::load_built_in_picture(pipeline::certified_badge_id(c.scale));
    const Image brand = pipeline::load_built_in_picture(pipeline::brand_badge_id(c.scale));
    const pipeline::Badges badges{certified, brand};
    const std::vector<Image> want = test::set_pieces(layout, source, logo, &badges);
    std::vector<const Image*> want_pointers;
    for (const Image& piece : want) want_pointers.push_back(&piece);
    test::TempFolder reference;
    pipeline::write_output_set(reference.folder(), layout, want_pointers,
                               pipeline::format_for(layout, pipeline::OutputFormat::Bitmap));
    for (const pipeline::LayoutPiece& piece : layout.piece_list()) {
      const std::string got = test::read_file(folder_.folder() + L"wide.bmp\\" + piece.file_name);
      ASSERT_FALSE(got.empty()) << to_utf8(piece.file_name);
      EXPECT_TRUE(got == test::read_file(reference.path(piece.file_name))) << to_utf8(piece.file_name);
    }
    EXPECT_EQ(want[0].width(), c.piece_width);
    // The boxes hold the pieces at their own size (shown stretched).
    const std::vector<const Image*> pieces = form_->piece_pictures();
    ASSERT_EQ(pieces.size(), want.size());
    for (size_t p = 0; p < pieces.size(); ++p) EXPECT_TRUE(*pieces[p] == want[p]) << "piece " << p;
    // The tile boxes show the pieces in order, left to right and top row first.
    for (int k = 1; k <= 8; ++k) {
      EXPECT_TRUE(form_->tile_box(k).picture().image() == want[c.first_tile + static_cast<size_t>(k) - 1]) << "tile box " << k;
    }
  }
}

TEST_F(LayoutsTest, NineGridFilesAreJpegTilesOfTheSquare) {
  const std::wstring path = picture(L"tall.bmp", pattern(300, 500, 4));
  choose(1, pipeline::LayoutKind::Nine);
  open(path);
  // The largest square in 300x500 is 300 wide, with (500 - 300) / 2 = 100 left above and below.
  ASSERT_EQ(*form_->Image1->frame(), (Rect{0, 100, 300, 400}));
  process();
  ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
  for (int t = 1; t <= 9; ++t) {
    const std::wstring file = folder_.folder() + L"tall.bmp\\" + std::to_wstring(t) + L".jpg";
    const Image tile = decode::decode_picture_file(file, decode::PictureFormat::Jpeg);
    // The 300 pixel square is enlarged to 1080 and cut three by three: 1080 / 3 = 360.
    EXPECT_EQ(tile.size(), (tessary::Size{360, 360})) << t;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.folder() + L"tall.bmp\\top.jpg"));
  // The square and the tiles in the boxes: the tall and top boxes show the square in its proportions.
  EXPECT_EQ(form_->Image2->picture().image().size(), (tessary::Size{1080, 1080}));
  EXPECT_EQ(form_->Image3->picture().image().size(), (tessary::Size{1080, 1080}));
  EXPECT_EQ(form_->tile_box(8).picture().image().size(), (tessary::Size{360, 360}));
}

TEST_F(LayoutsTest, SquareFrameStaysSquareUnderTheWheelAndCentresOnADoubleClick) {
  open(picture(L"wide.bmp", pattern(1200, 800, 1)));
  choose(2, pipeline::LayoutKind::Nine);
  ASSERT_EQ(*form_->Image1->frame(), (Rect{200, 0, 1000, 800}));
  wheel(-1);  // towards the user: smaller
  EXPECT_EQ(*form_->Image1->frame(), (Rect{240, 40, 960, 760}));  // 720 = 800 - 80, about the centre
  wheel(-100);
  EXPECT_EQ(*form_->Image1->frame(), (Rect{584, 384, 616, 416}));  // 32x32, the least
  drag(-2000, -2000);
  EXPECT_EQ(*form_->Image1->frame(), (Rect{0, 0, 32, 32}));
  SendMessageW(form_->Image1->hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(*form_->Image1->frame(), (Rect{584, 384, 616, 416}));
  wheel(100);  // up: larger
  EXPECT_EQ(*form_->Image1->frame(), (Rect{200, 0, 1000, 800}));  // never larger than the picture's height
  // Back to the wall without 保持比例: no frame.
  choose(TForm1::kWallCommand);
  EXPECT_FALSE(form_->Image1->frame());
}

TEST_F(LayoutsTest, PreviewShowsTheChosenLayoutAtTheDesignedPreviewSize) {
  open(picture(L"photo.bmp", pattern(320, 480, 6)));
  struct Case {
    int scale;
    pipeline::LayoutKind kind;
    const wchar_t* caption;
  };
  for (const Case c : {Case{3, pipeline::LayoutKind::Nine, L"九宫格预览"}, Case{2, pipeline::LayoutKind::Wall, L"照片墙预览"}}) {
    choose(c.scale, c.kind);
    process();
    ASSERT_TRUE(errors_.empty()) << to_utf8(errors_.front());
    run([&] { form_->Button6Click(); });
    const pipeline::Layout& layout = form_->processed_layout();
    const Image want = pipeline::compose_preview(layout, form_->piece_pictures());
    EXPECT_TRUE(form_->Form2->Image1->picture().image() == want) << c.scale;
    wchar_t caption[64] = L"";
    GetWindowTextW(form_->Form2->hwnd(), caption, 64);
    EXPECT_EQ(std::wstring(caption), c.caption) << c.scale;
    // The x1 preview's size on the screen, or smaller in proportion where the screen is smaller.
    const tessary::Size designed = pipeline::layout_for(c.kind, 1)->preview;
    RECT client;
    GetClientRect(form_->Form2->hwnd(), &client);
    const UINT dpi = ui::window_dpi(form_->Form2->hwnd());
    EXPECT_LE(client.bottom, ui::scale_for_dpi(designed.height, dpi)) << c.scale;
    EXPECT_NEAR(static_cast<double>(client.right) / client.bottom,
                static_cast<double>(designed.width) / designed.height, 0.01)
        << c.scale;
  }
}

TEST(SetNote, SaysTheDefinitionAndSizeInTheBatchLinesWords) {
  struct Case {
    pipeline::Layout layout;
    bool jpeg;
    const wchar_t* note;
  };
  // The plain wall at scale 1 has no note. JPEG is named for the wall alone: the nine-grid's note
  // leaves it out even when jpeg is true. Sizes grow with the scale, so the wall's 640x800 at 2
  // becomes 960x1200 at 3.
  const Case cases[] = {
      {pipeline::wall_layout(1), false, L""},
      {pipeline::wall_layout(1), true, L"（标准 JPEG 文件）"},
      {pipeline::wall_layout(2), false, L"（高清 640x800）"},
      {pipeline::wall_layout(3), true, L"（标准 JPEG 文件，超清 960x1200）"},
      {pipeline::nine_layout(2), false, L"（九宫格，高清 720x720）"},
      {pipeline::nine_layout(1), true, L"（九宫格，标准 360x360）"},
  };
  for (const Case& c : cases) EXPECT_EQ(set_note(c.layout, c.jpeg), c.note) << to_utf8(c.note);
}

}  // namespace
}  // namespace tessary
