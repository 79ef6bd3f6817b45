// Overlay controls: the hit test of each shape at the edge of its reach, the
// topmost control winning, and where a popover goes to clear the wipe handle.
#include "ui/shell/overlay_controls.h"

#include <gtest/gtest.h>

namespace {

TEST(OverlayControls, HitTests) {
  OverlayControls list;
  const OverlayControl r = OverlayAddRect(list, kOverlayReducedBadge, 110, 40, 10, 20, 1.0f, kOverlayCursorHand);
  EXPECT_EQ(r.x0, 10);
  EXPECT_EQ(r.x1, 110);
  EXPECT_EQ(r.y0, 20);
  EXPECT_EQ(r.y1, 40);
  EXPECT_EQ(r.reach, 6);
  EXPECT_EQ(OverlayAddRect(list, 2, 0, 0, 1, 1, 1.3f, 1).reach, 8);  // round(7.8)

  OverlayControl circle;
  circle.shape = kOverlayCircle;
  circle.x0 = 0;
  circle.y0 = 0;
  circle.radius = 8;
  circle.reach = 6;
  OverlayControl band;
  band.shape = kOverlayBand;
  band.x0 = 0;
  band.y0 = 0;
  band.x1 = 100;
  band.y1 = 0;
  band.reach = 20;
  OverlayControl dot = band;
  dot.x1 = 0;
  OverlayControl odd = circle;
  odd.shape = 7;
  struct Case {
    const char* what;
    const OverlayControl* c;
    float x, y;
    bool hit;
  };
  const Case cases[] = {
      {"inside the rect", &r, 50, 30, true},
      {"the reach beyond the rect's edge", &r, 116, 30, true},
      {"just beyond", &r, 116.01f, 30, false},
      {"a corner within the rounded reach", &r, 114, 44, true},
      {"a corner outside it", &r, 115, 45, false},
      {"circle at radius + reach", &circle, 14, 0, true},
      {"circle just beyond", &circle, 14.01f, 0, false},
      {"band within its reach", &band, 50, 19.9f, true},
      {"band exactly the reach away", &band, 50, 20, false},
      {"band past its end", &band, 115, 0, true},
      {"band past its end, beyond reach", &band, 121, 0, false},
      {"a band of length 0", &dot, 0, 19, true},
      {"unknown shape", &odd, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OverlayControlTakes(*c.c, c.x, c.y), c.hit);
  }
}

TEST(OverlayControls, TopmostFirst) {
  OverlayControls list;
  EXPECT_EQ(OverlayControlAt(list, 0, 0), -1);
  OverlayAddRect(list, kOverlayEmptyBHint, 0, 0, 100, 100, 1, kOverlayCursorHand);
  OverlayAddRect(list, kOverlayLevelsPicker, 50, 50, 150, 150, 1, kOverlayCursorHand);
  EXPECT_EQ(OverlayControlAt(list, 75, 75), 1);
  EXPECT_EQ(OverlayControlAt(list, 10, 10), 0);
  EXPECT_EQ(OverlayControlAt(list, 300, 300), -1);
  EXPECT_EQ(OverlayKindName(kOverlayLevelsPicker), "levels_picker");
  EXPECT_EQ(OverlayKindName(-1), "");
}

TEST(OverlayControls, PopoverPlacementOffTheHandle) {
  float x = 0, y = 0;
  // Handle at (500, 300), radius 10 + reach 6. A 200 x 100 popover whose
  // right edge covers the handle moves left (nearer), staying at its height.
  ASSERT_TRUE(PopoverPlacementOffHandle(500, 300, 16, 350, 250, 200, 100, 0, 0, 1920, 1080, &x, &y));
  EXPECT_EQ(x, std::floor(500 - 17 - 200.0f));
  EXPECT_EQ(y, 250);
  // Near the left edge of the screen the left side does not fit: right.
  ASSERT_TRUE(PopoverPlacementOffHandle(100, 300, 16, 50, 250, 200, 100, 0, 0, 1920, 1080, &x, &y));
  EXPECT_EQ(x, 117);
  // Neither side fits: a vertical move.
  ASSERT_TRUE(PopoverPlacementOffHandle(100, 300, 16, 0, 250, 200, 100, 0, 0, 210, 1080, &x, &y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, std::floor(300 - 17 - 100.0f));
  // Touching only the bounding square of the circle, diagonally: no move.
  EXPECT_FALSE(PopoverPlacementOffHandle(500, 300, 16, 513, 313, 200, 100, 0, 0, 1920, 1080, &x, &y));
  // Nowhere to go.
  EXPECT_FALSE(PopoverPlacementOffHandle(100, 100, 16, 0, 0, 200, 200, 0, 0, 210, 210, &x, &y));
}

TEST(OverlayControls, StatusJson) {
  g_overlay_controls.clear();
  g_overlay_pointer_kind = -1;
  g_overlay_press = OverlayPress();
  nlohmann::json j = OverlayControlsStatusJson();
  EXPECT_EQ(j["items"], nlohmann::json::array());
  EXPECT_EQ(j["pointer_kind"], "");
  OverlayAddRect(g_overlay_controls, kOverlayReducedBadge, 4, 3, 2, 1, 1, kOverlayCursorHand);
  g_overlay_press = {true, kOverlayReducedBadge};
  j = OverlayControlsStatusJson();
  EXPECT_EQ(j["items"][0]["rect"], nlohmann::json({2.0, 1.0, 4.0, 3.0}));
  EXPECT_EQ(j["items"][0]["cursor"], "hand");
  EXPECT_EQ(j["items"][0]["shape"], "rect");
  EXPECT_EQ(j["press_kind"], "reduced_badge");
  EXPECT_EQ(j["press_held"], true);
  g_overlay_controls.clear();
  g_overlay_press = OverlayPress();
}

}  // namespace
