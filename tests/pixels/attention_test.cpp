// The attention map on small patterned pictures: where the subject box lands, in the picture's own pixels.
#include <gtest/gtest.h>

#include "pixels/attention.h"

namespace tessary {
namespace {

Image filled(std::int32_t w, std::int32_t h, Pixel p) {
  Image image(w, h);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) image.at(x, y) = p;
  }
  return image;
}

void paint(Image& image, Rect r, Pixel p) {
  for (std::int32_t y = r.top; y < r.bottom; ++y) {
    for (std::int32_t x = r.left; x < r.right; ++x) image.at(x, y) = p;
  }
}

TEST(Attention, ScoresEdgesSkinAndSaturation) {
  Image image = filled(5, 5, kWhite);
  image.at(2, 2) = rgb(255, 0, 0);  // luma 54: an edge of 4*54 - 4*255 = -804, saturation 255
  EXPECT_EQ(attention_score(image, 2, 2), 255u + 255u);
  EXPECT_EQ(attention_score(image, 1, 2), 255u - 54u);  // white beside it: edge 4*255 - 3*255 - 54
  EXPECT_EQ(attention_score(image, 0, 0), 0u);
  const Image skin = filled(3, 3, rgb(234, 171, 132));  // skin's own direction (78:57:44): skin 255, saturation 102
  EXPECT_EQ(attention_score(skin, 1, 1), 255u + 102u);
  const Image grey = filled(3, 3, rgb(128, 128, 128));
  EXPECT_EQ(attention_score(grey, 1, 1), 0u);
}

TEST(Attention, FlatPictureHasNoSubject) {
  EXPECT_FALSE(attention_subject(filled(90, 60, kWhite), {900, 600}));
  EXPECT_FALSE(attention_subject(filled(90, 60, rgb(40, 40, 40)), {900, 600}));
  EXPECT_FALSE(attention_subject(Image(), {900, 600}));
}

struct SubjectCase {
  const char* name;
  std::vector<std::pair<Rect, Pixel>> blocks;  // on a 90x60 white copy of a 900x600 picture
  Rect subject;
};

void PrintTo(const SubjectCase& c, std::ostream* os) { *os << c.name; }

class AttentionSubject : public ::testing::TestWithParam<SubjectCase> {};

TEST_P(AttentionSubject, Box) {
  Image image = filled(90, 60, kWhite);
  for (const auto& [r, p] : GetParam().blocks) paint(image, r, p);
  EXPECT_EQ(attention_subject(image, {900, 600}), GetParam().subject);
}

// The window is 20 copy pixels (a third of 60), centred on the scores' centroid: a block at 70-79 x 40-49 centres
// it at (75, 45), so 65-84 x 35-54, ten times that in the picture.
const SubjectCase kSubjectCases[] = {
    {"red_block", {{{70, 40, 80, 50}, rgb(255, 0, 0)}}, {650, 350, 850, 550}},
    {"skin_block", {{{10, 5, 20, 15}, rgb(200, 146, 113)}}, {50, 0, 250, 200}},  // kept inside the copy
    {"the_larger_of_two", {{{5, 40, 9, 44}, rgb(0, 0, 255)}, {{50, 10, 62, 22}, rgb(0, 0, 255)}}, {460, 60, 660, 260}},
    {"at_the_right_edge", {{{84, 20, 90, 30}, rgb(0, 160, 0)}}, {700, 150, 900, 350}},
};

INSTANTIATE_TEST_SUITE_P(Pictures, AttentionSubject, ::testing::ValuesIn(kSubjectCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessary
