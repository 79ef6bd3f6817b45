/*
 * Checks the size arithmetic for note pictures: the tile in the row, the picture inside it, and
 * the box of the enlarged view, including unknown and extreme dimensions.
 */
#include "ui/shell/note_image_row.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using NoteImageRowPlan::Sizes;

}  // namespace

TEST(NoteImageRowPlan, TileAndPictureSizesAtScaleOne) {
  const Sizes s = NoteImageRowPlan::SizesAt(1.0f);
  struct Case {
    int32_t w, h;
    float tile;
    bool picture;
    float pw, ph;
  } cases[] = {
      {1920, 1080, 149, true, 149, 84},  // filled by its picture
      {1080, 1920, 63, true, 47, 84},    // the 0.75 minimum
      {64, 32, 150, true, 64, 32},       // the maximum, the picture never enlarged
      {10, 10, 84, true, 10, 10},
      {100, 0, 84, false, 0, 0},         // unknown height
      {0, 100, 63, false, 0, 0},         // unknown width
  };
  // At height 84, 1920x1080 gives 149.3, rounded to 149. 1080x1920 would give 47, so the tile is
  // held at 0.75 * 84 = 63, and 64x32 would give 168, so it is held at 150.
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(NoteImageRowPlan::TileWidth(c.w, c.h, s), c.tile) << c.w << "x" << c.h;
    float pw = 0, ph = 0;
    ASSERT_EQ(NoteImageRowPlan::PictureSize(c.w, c.h, s, &pw, &ph), c.picture) << c.w << "x" << c.h;
    if (!c.picture) continue;
    EXPECT_FLOAT_EQ(std::round(pw), c.pw) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(std::round(ph), c.ph) << c.w << "x" << c.h;
  }
  const Sizes two = NoteImageRowPlan::SizesAt(2.0f);
  EXPECT_FLOAT_EQ(two.tile_h, 168);
  // Rounding follows scaling: 168 * 16 / 9 is 298.7, hence 299 and not twice 149.
  EXPECT_FLOAT_EQ(NoteImageRowPlan::TileWidth(1920, 1080, two), 299);
  // A scale of zero counts as one.
  const Sizes none = NoteImageRowPlan::SizesAt(0.0f);
  EXPECT_FLOAT_EQ(none.tile_h, 84);
}

TEST(NoteImageRowPlan, ViewerBoxKeepsSixtyFourASide) {
  struct Case {
    int32_t w, h;
    float area_w, area_h, bw, bh;
  } cases[] = {
      {10, 10, 1000, 800, 64, 64},
      {4000, 100, 1000, 800, 1000, 64},
      {800, 600, 1000, 800, 800, 600},
      {2000, 2000, 1000, 800, 800, 800},
      {0, 10, 1000, 800, 64, 64},
      {800, 600, 0, 800, 64, 64},
  };
  // 4000x100 shrinks by four to 1000x25, then its height is raised to 64.
  for (const Case& c : cases) {
    float bw = 0, bh = 0;
    NoteImageRowPlan::ViewerBox(c.w, c.h, c.area_w, c.area_h, &bw, &bh);
    EXPECT_FLOAT_EQ(bw, c.bw) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(bh, c.bh) << c.w << "x" << c.h;
  }
}
