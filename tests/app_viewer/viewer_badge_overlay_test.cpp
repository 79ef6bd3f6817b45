/*
 * Checks that the badge sits inside the bottom right corner of the visible picture, and that its
 * rectangle goes into the status JSON as four numbers.
 */
#include "app/viewer/viewer_badge_overlay.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewerBadgePlacement, NearerCornerPaddingAndScale) {
  struct Case {
    const char* name;
    float win_x1, win_y1, pic_x1, pic_y1, s0;
    ViewerBadgeBox want;
  } cases[] = {
      // Text 50 x 14: the box is text + 2 pad; BR is 8 s0 inside the corner.
      {"picture inside the window", 1000, 700, 900, 600, 1.0f, {900 - 8 - 58, 600 - 8 - 22, 892, 592}},
      {"picture larger than the window", 1000, 700, 1400, 900, 1.0f, {1000 - 8 - 58, 700 - 8 - 22, 992, 692}},
      {"wider only", 1000, 700, 1400, 600, 1.0f, {934, 570, 992, 592}},
      {"scale 2", 1000, 700, 900, 600, 2.0f, {900 - 16 - 66, 600 - 16 - 30, 884, 584}},
  };
  // Each axis takes the nearer of the window's and the picture's edge, so "wider only" mixes 1000
  // across with 600 down. Margin and padding scale but the measured text does not: at scale 2 the
  // width is 50 + 2 * 8 = 66.
  for (const Case& c : cases) {
    const ViewerBadgeBox b = PlaceViewerBadge(c.win_x1, c.win_y1, c.pic_x1, c.pic_y1, 50, 14, c.s0);
    EXPECT_FLOAT_EQ(b.x0, c.want.x0) << c.name;
    EXPECT_FLOAT_EQ(b.y0, c.want.y0) << c.name;
    EXPECT_FLOAT_EQ(b.x1, c.want.x1) << c.name;
    EXPECT_FLOAT_EQ(b.y1, c.want.y1) << c.name;
  }
}

TEST(ViewerBadgePlacement, StatusRectIsNeverNull) {
  g_badge_rect_min_x = g_badge_rect_min_y = g_badge_rect_max_x = g_badge_rect_max_y = 0.0f;
  nlohmann::json smart;
  ViewerBadgeRectInto(smart);
  // The zeros are stored as floats, but nlohmann::json compares numbers by value across types.
  EXPECT_EQ(smart["badge_rect"], nlohmann::json::array({0, 0, 0, 0}));
  ASSERT_TRUE(smart["badge_shown_frames"].is_number_unsigned());
}

}  // namespace
