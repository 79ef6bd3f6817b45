#include "app/timeline/timeline_window.h"

#include <gtest/gtest.h>

#include "app/prefs/panel_settings.h"
#include "ui/shell/interface_level.h"

namespace {

TEST(TimelineWindow, SplitterHeightIsClamped) {
  // Work area 0..1000 high, bottom at 1000.
  struct Case {
    float pointer_y, scale, height;
  } cases[] = {
      {700.0f, 1.0f, 300.0f},  // plain drag
      {950.0f, 1.0f, 100.0f},  // never below 100 unscaled pixels
      {20.0f, 1.0f, 900.0f},   // never above 90 % of the work height
      {400.0f, 2.0f, 300.0f},  // unscaled
      {990.0f, 2.0f, 100.0f},
      {-50.0f, 2.0f, 450.0f},
      {700.0f, 0.0f, 300.0f},  // a scale not set counts as 1
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(BottomPanelHeightForPointer(1000.0f, 1000.0f, c.pointer_y, c.scale), c.height)
        << c.pointer_y << " " << c.scale;
}

TEST(TimelineWindow, OverlayHeightFollowsTheKeptHeightAndTheOneLineChoice) {
  const float scale = g_dpi_scale.load();
  const int level = g_ui_level.load();
  g_dpi_scale.store(1.5f);
  g_ui_level.store(1);
  g_bottom_panel_height = 200.0f;
  g_timeline_one_line[1] = true;
  EXPECT_FLOAT_EQ(TimelineOverlayHeightPx(false), 300.0f);  // windowed: the kept height
  EXPECT_FLOAT_EQ(TimelineOverlayHeightPx(true), 72.0f);    // full screen: one line
  g_timeline_one_line[1] = false;
  EXPECT_FLOAT_EQ(TimelineOverlayHeightPx(true), 300.0f);
  g_dpi_scale.store(scale);
  g_ui_level.store(level);
  g_bottom_panel_height = 280.0f;
}

TEST(TimelineWindow, SettingsFromTheSessionConfiguration) {
  g_timeline_pinned = false;
  g_bottom_panel_height = 280.0f;
  ApplyTimelineWindowSettings(nlohmann::json{{"timeline_pinned", true}, {"bottom_panel_height", 333.5}});
  EXPECT_TRUE(g_timeline_pinned);
  EXPECT_FLOAT_EQ(g_bottom_panel_height, 333.5f);
  // Wrong types leave the values alone; a height below the least is raised.
  ApplyTimelineWindowSettings(nlohmann::json{{"timeline_pinned", "no"}, {"bottom_panel_height", "tall"}});
  EXPECT_TRUE(g_timeline_pinned);
  EXPECT_FLOAT_EQ(g_bottom_panel_height, 333.5f);
  ApplyTimelineWindowSettings(nlohmann::json{{"bottom_panel_height", 12}});
  EXPECT_FLOAT_EQ(g_bottom_panel_height, 100.0f);
  ApplyTimelineWindowSettings(nlohmann::json::array());
  EXPECT_FLOAT_EQ(g_bottom_panel_height, 100.0f);
  g_timeline_pinned = false;
  g_bottom_panel_height = 280.0f;
}

}  // namespace
