/*
 * Pins down that a new picture starts out white and that impossible or huge sizes throw Error.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "pixels/image.h"

namespace tessary::pipeline {
namespace {

TEST(Image, NewPixelsAreWhite) {
  Image image(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image.at(x, y), kWhite);
}

TEST(Image, RefusesAbsurdSizesBeforeAllocating) {
  // 4,290,250,000 pixels: past a signed 32-bit count, yet just under 2^32.
  EXPECT_THROW(Image(65500, 65500), Error);
  EXPECT_THROW(check_picture_size(0, 10), Error);
  EXPECT_THROW(check_picture_size(10, -1), Error);
  EXPECT_NO_THROW(check_picture_size(6000, 4000));
}

}  // namespace
}  // namespace tessary::pipeline
