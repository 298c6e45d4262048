// The frame placed on the subject, worked out on boxes alone: each case's expected region is derived by hand in its
// comment from the picture's size, the heads (head_box: a fifth of the face's width each side, half its height
// above, a fifth below) and where the layout's pieces and badges fall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/layout.h"
#include "pipeline/subject_frame.h"

namespace tessary {
// For readable failures.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << " - " << r.right << "," << r.bottom << ")";
}
}  // namespace tessary

namespace tessary::pipeline {
namespace {

TEST(HeadBox, AddsHairAndChinAndStaysInThePicture) {
  EXPECT_EQ(head_box({1450, 1250, 1650, 1450}, {4000, 3000}), (Rect{1410, 1150, 1690, 1490}));
  EXPECT_EQ(head_box({0, 50, 200, 250}, {210, 280}), (Rect{0, 0, 210, 280}));
}

TEST(FrameTargets, PiecesAndBadgesOnTheSourcePicture) {
  const FrameTargets wall = frame_targets(wall_layout(1), true);
  EXPECT_EQ(wall.source, (Size{320, 480}));
  ASSERT_EQ(wall.pieces.size(), 9u);
  EXPECT_EQ(wall.pieces[0], (Rect{0, 0, 320, 320}));  // the cover: the picture's rows 0-319
  EXPECT_EQ(wall.pieces[1], (Rect{0, 320, 80, 400}));
  EXPECT_EQ(wall.pieces[8], (Rect{240, 400, 320, 480}));
  ASSERT_EQ(wall.avoid.size(), 2u);
  EXPECT_EQ(wall.avoid[0], (Rect{150, 260, 221, 283}));  // the certified badge, 80 rows of header above
  EXPECT_EQ(wall.avoid[1], (Rect{224, 262, 304, 282}));
  EXPECT_TRUE(frame_targets(wall_layout(1), false).avoid.empty());

  const FrameTargets nine = frame_targets(nine_layout(2), true);
  EXPECT_EQ(nine.source, (Size{2160, 2160}));
  ASSERT_EQ(nine.pieces.size(), 9u);
  EXPECT_EQ(nine.pieces[4], (Rect{720, 720, 1440, 1440}));
  EXPECT_TRUE(nine.avoid.empty());  // no badges on the nine-grid
}

struct FrameCase {
  const char* name;
  Size picture;
  std::vector<Rect> faces;
  std::optional<Rect> attention;
  bool nine;
  bool badges;
  Rect region;
  FrameBasis basis;
  int whole, placed;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class ChooseFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ChooseFrame, Region) {
  const FrameCase& c = GetParam();
  const Layout layout = c.nine ? nine_layout(1) : wall_layout(1);
  const ChosenFrame got = choose_frame(c.picture, {c.faces, c.attention}, layout, c.badges);
  EXPECT_EQ(got.region, c.region);
  EXPECT_EQ(got.basis, c.basis);
  EXPECT_EQ(got.faces, c.basis == FrameBasis::Faces ? static_cast<int>(c.faces.size()) : 0);
  EXPECT_EQ(got.faces_whole, c.whole);
  EXPECT_EQ(got.faces_placed, c.placed);
  // Always the layout's proportion, inside the picture.
  const Rect r = got.region;
  EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= c.picture.width && r.bottom <= c.picture.height);
  if (c.nine) {
    EXPECT_EQ(r.width(), r.height());
  } else {
    EXPECT_EQ(r.width() * 3, r.height() * 2);
  }
}

const FrameCase kFrameCases[] = {
    // 6000x4000, frame 2666x3999 (k 1333), centred at x 1667. Head 4440-4860 x 650-1160: the frame must start at
    // 4860 - 2666 = 2194 or right of it; 2194 is nearest the centre. The head maps to source rows 78-139, inside
    // the cover (0-319) and above the badges (260-283).
    {"face_off_centre", {6000, 4000}, {{4500, 800, 4800, 1100}}, {}, false, true, {2194, 0, 4860, 3999},
     FrameBasis::Faces, 1, 1},
    // A face at the left edge: head 0-240, so the frame starts at 0.
    {"face_at_left_edge", {6000, 4000}, {{0, 300, 200, 500}}, {}, false, true, {0, 0, 2666, 3999}, FrameBasis::Faces,
     1, 1},
    // 6000x2000, frame 1332x1998. Heads 460-740, 810-1090, 1160-1440 and 4460-4740, 4860-5140: the five do not fit
    // in one frame; the left three do (980 wide), the right two too, so the three: x from 1440 - 1332 = 108 to 460,
    // 460 nearest the centre (2334).
    {"group_wider_than_the_frame",
     {6000, 2000},
     {{500, 900, 700, 1100}, {850, 900, 1050, 1100}, {1200, 900, 1400, 1100}, {4500, 900, 4700, 1100},
      {4900, 900, 5100, 1100}},
     {},
     false,
     false,
     {460, 1, 1792, 1999},
     FrameBasis::Faces,
     3,
     3},
    // Nine-grid on 4000x3000: side 3000, centred at x 500, seams at x + 1000 and x + 2000. Head 1410-1690: at 500 the
    // seam at 1500 cuts it. x <= 410 puts it right of the first seam, 690 <= x <= 1000 left of it; 410 is nearest.
    {"face_on_a_seam_moved_off_it", {4000, 3000}, {{1450, 1250, 1650, 1450}}, {}, true, false, {410, 0, 3410, 3000},
     FrameBasis::Faces, 1, 1},
    // 3000x3000 nine-grid: only the whole picture at full size, seam at 1000. Head 650-1000 ends on the seam: kept.
    {"head_ending_on_the_seam", {3000, 3000}, {{700, 1425, 950, 1675}}, {}, true, false, {0, 0, 3000, 3000},
     FrameBasis::Faces, 1, 1},
    // One pixel further, 651-1001, the seam cuts it: the next size, side 2850 (seams at x + 950), takes it into
    // the first column for 51 <= x <= 150; the centre, 75, is among them. Rows 1300-1725 lie in 1025-1975.
    {"head_one_pixel_across_the_seam", {3000, 3000}, {{701, 1425, 951, 1675}}, {}, true, false, {75, 75, 2925, 2925},
     FrameBasis::Faces, 1, 1},
    // Wall on 3000x3000: frame 2000x3000, centred at x 500, the badges' band at rows 1625-1769, the certified
    // badge from x + 937.5. Head 1530-1670 x 1570-1672 lies under it at 500; clear of it from
    // x >= 1670 - 937.5, so 733. Without badges the centred frame keeps the head whole and in the cover.
    {"head_under_the_badges", {3000, 3000}, {{1550, 1600, 1650, 1660}}, {}, false, true, {733, 0, 2733, 3000},
     FrameBasis::Faces, 1, 1},
    {"head_where_badges_would_be_without_badges", {3000, 3000}, {{1550, 1600, 1650, 1660}}, {}, false, false,
     {500, 0, 2500, 3000}, FrameBasis::Faces, 1, 1},
    // Wall on 2040x3060 (k 1020, the smallest frame k 510). Head 860-1140 x 1530-2550, 1020 rows: in the cover
    // (2k rows from the frame's top) only for k >= 510, and with the frame's foot on the picture's, only for
    // k <= 3060 - 2550 = 510: the smallest frame, at y 1530.
    {"smallest_frame_keeps_the_head_in_the_cover", {2040, 3060}, {{900, 1830, 1100, 2430}}, {}, false, false,
     {510, 1530, 1530, 3060}, FrameBasis::Faces, 1, 1},
    // One row lower no frame of half the side or more can: the largest frame, holding it whole.
    {"below_the_smallest_frame_the_largest", {2040, 3060}, {{900, 1831, 1100, 2431}}, {}, false, false,
     {0, 0, 2040, 3060}, FrameBasis::Faces, 1, 0},
    // Without faces: centred on the attention subject's centre (5300, 1300), kept inside the picture.
    {"attention_subject", {6000, 4000}, {}, Rect{5000, 1000, 5600, 1600}, false, true, {3334, 0, 6000, 3999},
     FrameBasis::Attention, 0, 0},
    {"nothing_found", {6000, 4000}, {}, {}, false, true, {1667, 0, 4333, 3999}, FrameBasis::Centre, 0, 0},
    {"nothing_found_square", {6000, 4000}, {}, {}, true, true, {1000, 0, 5000, 4000}, FrameBasis::Centre, 0, 0},
    // A face box reaching out of the picture is clipped to it.
    {"face_out_of_the_picture", {6000, 4000}, {{-100, 300, 200, 500}}, {}, false, true, {0, 0, 2666, 3999},
     FrameBasis::Faces, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Boxes, ChooseFrame, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChooseFrame, PictureSmallerThanOneFrameUnitGetsTheCentredFrame) {
  const Size picture{1, 2};
  const ChosenFrame got = choose_frame(picture, {{{0, 0, 1, 1}}, {}}, wall_layout(1), true);
  EXPECT_EQ(got.region, largest_frame(picture));
}

TEST(ChooseFrame, AtMostThirtyTwoFacesDecide) {
  // Forty faces of one size in a row: the first 32 decide. Their heads run from 92 to 1968, so the frame
  // (2666 wide) holds them all from any x in 0-92; 92 is nearest the centre.
  std::vector<Rect> faces;
  for (int i = 0; i < 40; ++i) faces.push_back({100 + i * 60, 1800, 140 + i * 60, 1840});
  const ChosenFrame got = choose_frame({6000, 4000}, {faces, {}}, wall_layout(1), false);
  EXPECT_EQ(got.faces, kMaxFrameFaces);
  EXPECT_EQ(got.faces_whole, kMaxFrameFaces);
  EXPECT_EQ(got.region, (Rect{92, 0, 2758, 3999}));
}

}  // namespace
}  // namespace tessary::pipeline
