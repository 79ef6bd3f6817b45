#include "app/viewer/info_bar_layout.h"

#include <gtest/gtest.h>

namespace {

// A 1000 x 600 window at (0, 0) with a 600 x 300 picture in its middle.
InfoBarInputs Base() {
  InfoBarInputs in;
  in.text_size = 10;
  in.pad = 6;
  in.picture = {200, 150, 800, 450};
  in.window = {0, 0, 1000, 600};
  return in;
}

void Set(InfoBarInputs& in, int slot, float width) {
  in.present[static_cast<size_t>(slot)] = true;
  in.widths[static_cast<size_t>(slot)] = width;
}

TEST(InfoBarLayout, NothingWithoutText) {
  EXPECT_FALSE(PlanInfoBar(Base()).drawn);
}

TEST(InfoBarLayout, RowsUnderThePicture) {
  InfoBarInputs in = Base();
  Set(in, 0, 100);
  Set(in, 1, 80);
  Set(in, 2, 120);
  Set(in, 4, 50);
  const InfoBarPlan p = PlanInfoBar(in);
  ASSERT_TRUE(p.drawn);
  EXPECT_FLOAT_EQ(p.band.x0, 200);
  EXPECT_FLOAT_EQ(p.band.x1, 800);
  EXPECT_FLOAT_EQ(p.band.y0, 456);
  EXPECT_FLOAT_EQ(p.band.y1, 456 + 2 * 16 + 6);
  EXPECT_FLOAT_EQ(p.x[0], 206);
  EXPECT_FLOAT_EQ(p.x[1], 460);
  EXPECT_FLOAT_EQ(p.x[2], 674);
  EXPECT_FLOAT_EQ(p.y[0], 459);
  EXPECT_FLOAT_EQ(p.y[4], 475);
  EXPECT_FLOAT_EQ(p.x[4], 475);

  // Only the lower row: one line, and the upper row takes no room.
  InfoBarInputs low = Base();
  Set(low, 5, 100);
  const InfoBarPlan q = PlanInfoBar(low);
  ASSERT_TRUE(q.drawn);
  EXPECT_FALSE(q.rows[0].present);
  EXPECT_FLOAT_EQ(q.band.y1 - q.band.y0, 22);
  EXPECT_FLOAT_EQ(q.y[5], 459);
  EXPECT_FLOAT_EQ(q.x[5], 800 - 6 - 100);
}

TEST(InfoBarLayout, NarrowPictureWideTextsAndStacking) {
  InfoBarInputs in = Base();
  in.picture = {400, 150, 600, 450};
  Set(in, 0, 150);
  Set(in, 2, 150);
  InfoBarPlan p = PlanInfoBar(in);
  // Exactly as wide as needed, centred under the picture.
  EXPECT_FLOAT_EQ(p.band.x1 - p.band.x0, 324);
  EXPECT_FLOAT_EQ(p.band.x0, 338);
  // Near the window's left edge the band shifts to stay inside.
  in.picture = {0, 150, 100, 450};
  p = PlanInfoBar(in);
  EXPECT_FLOAT_EQ(p.band.x0, 0);
  EXPECT_FALSE(p.rows[0].stacked);
  // The centre text needs room clear of the wider side.
  Set(in, 1, 20);
  p = PlanInfoBar(in);
  EXPECT_FLOAT_EQ(p.band.x1 - p.band.x0, 2 * 150 + 20 + 36);

  // Wider than the window: one text per line across the whole window.
  InfoBarInputs wide = Base();
  Set(wide, 0, 700);
  Set(wide, 2, 700);
  p = PlanInfoBar(wide);
  ASSERT_TRUE(p.drawn);
  EXPECT_TRUE(p.rows[0].stacked);
  EXPECT_EQ(p.rows[0].lines, 2);
  EXPECT_FLOAT_EQ(p.band.x0, 0);
  EXPECT_FLOAT_EQ(p.band.x1, 1000);
  EXPECT_FLOAT_EQ(p.band.y1 - p.band.y0, 2 * 16 + 6);
  EXPECT_FLOAT_EQ(p.y[2] - p.y[0], 16);
  EXPECT_FLOAT_EQ(p.x[2], 1000 - 6 - 700);
}

TEST(InfoBarLayout, VerticalPlaceAndHeadline) {
  InfoBarInputs in = Base();
  Set(in, 3, 100);
  // Picture reaching the window bottom: pushed up to stay pad inside.
  in.picture = {200, 150, 800, 600};
  InfoBarPlan p = PlanInfoBar(in);
  EXPECT_FLOAT_EQ(p.band.y1, 594);
  // A window shorter than the band: never above its top + pad.
  in.window = {0, 0, 1000, 20};
  p = PlanInfoBar(in);
  EXPECT_FLOAT_EQ(p.band.y0, 6);

  InfoBarInputs top = Base();
  Set(top, 3, 100);
  top.on_top = true;
  p = PlanInfoBar(top);
  EXPECT_FLOAT_EQ(p.band.y0, 150 - 22 - 6);
  // The headline in the way: just above it, or below it without room.
  top.headline = {300, 110, 700, 140};
  p = PlanInfoBar(top);
  EXPECT_FLOAT_EQ(p.band.y0, 110 - 22 - 6);
  top.headline = {300, 10, 700, 140};
  p = PlanInfoBar(top);
  EXPECT_FLOAT_EQ(p.band.y0, 146);
}

TEST(InfoBarLayout, TooNarrowBandIsNotDrawn) {
  InfoBarInputs in = Base();
  in.picture = {480, 150, 520, 450};
  in.window = {480, 0, 520, 600};
  Set(in, 0, 10);
  EXPECT_FALSE(PlanInfoBar(in).drawn);
}

}  // namespace
