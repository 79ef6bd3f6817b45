/*
 * Checks the sizes and regions of the default dock layout as plain numbers. One test probes the
 * side panel width alone, the next finds the same width inside a full plan of the work area, and
 * the last maps exact window titles to dock regions.
 */
#include <gtest/gtest.h>

#include "ui/dock/factory_layout.h"

namespace {

// At 1600 wide 20 % would be 320, yet 300 comes out: the share is a cap, not the width itself. At
// scale 2 the floor is 600 and the cap of 480 still wins.
TEST(FactoryLayout, SidePanelWidthCapsAndFloors) {
  struct Case {
    float w, scale, side;
  } cases[] = {
      {1400, 1.0f, 280.0f},  // 20 % cap
      {1600, 1.0f, 300.0f},  // 300-pixel floor
      {2400, 1.0f, 360.0f},  // 360-pixel ceiling
      {2400, 2.0f, 480.0f},  // 20 % of 2400 under 600
      {0, 1.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(FactorySidePanelWidth(c.w, c.scale), c.side) << c.w << " " << c.scale;
}

TEST(FactoryLayout, SplitsOfTheWorkArea) {
  FactoryDockInputs in;
  in.work_w = 1600;
  in.work_h = 900;
  in.session_bar_px = 45;
  in.frame_height = 19;
  in.window_padding_y = 8;
  // The bar takes 45 of 900, which leaves the 855 that the timeline's share is worked from.
  const FactoryDockPlan p = PlanFactoryDock(in);
  EXPECT_FLOAT_EQ(p.top_ratio, 0.05f);
  EXPECT_FLOAT_EQ(p.top.h, 45.0f);
  // Timeline: max(min(200, 0.26 * 855), 0.26 * 855 - (19 + 2)) = 201.3
  EXPECT_NEAR(p.bottom.h, 0.26f * 855.0f - 21.0f, 0.01);
  EXPECT_NEAR(p.bottom.y + p.bottom.h, 900.0f, 0.01);
  EXPECT_FLOAT_EQ(p.left.w, 300.0f);
  EXPECT_FLOAT_EQ(p.right.w, 300.0f);
  EXPECT_FLOAT_EQ(p.centre.x, 300.0f);
  EXPECT_FLOAT_EQ(p.centre.w, 1000.0f);
  EXPECT_FLOAT_EQ(p.centre.y, 45.0f);
  // The classic theme keeps 26 %; no bar height gives 5 %.
  in.classic_theme = true;
  // The 5 % fallback is 45 pixels again, so 855 still holds below.
  in.session_bar_px = 0;
  const FactoryDockPlan c = PlanFactoryDock(in);
  EXPECT_FLOAT_EQ(c.top_ratio, 0.05f);
  EXPECT_NEAR(c.bottom.h, 0.26f * 855.0f, 0.01);
  // A timeline whose content is shorter caps the bottom band.
  in.classic_theme = false;
  // 120 is below the 200 minimum, so short content wins over it.
  in.timeline_content_px = 120;
  EXPECT_NEAR(PlanFactoryDock(in).bottom.h, 120.0f, 0.01);
}

TEST(FactoryLayout, RegionOfEachPanelWindow) {
  EXPECT_EQ(FactoryRegionOf("Review Session"), DockRegion::Top);
  EXPECT_EQ(FactoryRegionOf("Media & Session"), DockRegion::Left);
  EXPECT_EQ(FactoryRegionOf("Chat & Comms"), DockRegion::Left);
  EXPECT_EQ(FactoryRegionOf("Inspector & Tools"), DockRegion::Right);
  EXPECT_EQ(FactoryRegionOf("Timeline & Version Board"), DockRegion::Bottom);
  EXPECT_EQ(FactoryRegionOf("Contact Sheet 2D"), DockRegion::Bottom);
  EXPECT_EQ(FactoryRegionOf("Viewport"), DockRegion::Centre);
}

}  // namespace
