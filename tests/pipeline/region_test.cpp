// Which part of the picture a set uses, for every layout and fit, with and without a frame placed by hand, and the
// rectangle each choice stands for.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "pipeline/layout.h"
#include "pipeline/region.h"

namespace tessary::pipeline {
namespace {

using Kind = decode::PictureRegion::Kind;

struct RegionCase {
  const char* name;
  Layout layout;
  Fit fit;
  std::optional<Rect> placed;
  Kind kind;
  Rect on_1200x800;  // the rectangle it stands for on a 1200 x 800 picture
};

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }

constexpr Rect kPlaced{10, 20, 410, 620};

const RegionCase kRegions[] = {
    {"wall_squashed", wall_layout(1), Fit::Squash, std::nullopt, Kind::Whole, {0, 0, 1200, 800}},
    // A frame left over from 保持比例 does not count once it is unchecked.
    {"wall_squashed_frame_ignored", wall_layout(2), Fit::Squash, kPlaced, Kind::Whole, {0, 0, 1200, 800}},
    {"wall_framed_centred", wall_layout(1), Fit::Frame, std::nullopt, Kind::LargestFrame, {334, 1, 866, 799}},
    {"wall_framed_placed", wall_layout(3), Fit::Frame, kPlaced, Kind::Given, kPlaced},
    // The nine-grid takes its square whatever the fit.
    {"nine_squash_centred", nine_layout(1), Fit::Squash, std::nullopt, Kind::LargestSquare, {200, 0, 1000, 800}},
    {"nine_frame_centred", nine_layout(2), Fit::Frame, std::nullopt, Kind::LargestSquare, {200, 0, 1000, 800}},
    {"nine_placed", nine_layout(3), Fit::Squash, kPlaced, Kind::Given, kPlaced},
};

class SetRegions : public testing::TestWithParam<RegionCase> {};

TEST_P(SetRegions, LayoutAndFitChooseTheRegion) {
  const RegionCase& c = GetParam();
  const decode::PictureRegion region = set_region(c.layout, c.fit, c.placed);
  EXPECT_EQ(region.kind, c.kind);
  if (c.kind == Kind::Given) {
    EXPECT_EQ(region.given, *c.placed);
  }
  EXPECT_EQ(region_rectangle(region, {1200, 800}), c.on_1200x800);
}

INSTANTIATE_TEST_SUITE_P(, SetRegions, testing::ValuesIn(kRegions),
                         [](const testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.name); });

// On a tall picture the frames stand the other way: the 2:3 frame's full height is too tall, so it takes the
// width; the square takes the width and is centred down the picture.
TEST(SetRegion, TallPicture) {
  EXPECT_EQ(region_rectangle(set_region(wall_layout(1), Fit::Frame), {300, 500}), (Rect{0, 25, 300, 475}));
  EXPECT_EQ(region_rectangle(set_region(nine_layout(1), Fit::Squash), {300, 500}), (Rect{0, 100, 300, 400}));
}

}  // namespace
}  // namespace tessary::pipeline
