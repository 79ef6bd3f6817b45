#include "app/status/status_window.h"

#include <gtest/gtest.h>

namespace {

MonitorFacts Monitor(int x, int y, int w, int h, int work_h) {
  MonitorFacts m;
  m.has_mode = true;
  m.x = x;
  m.y = y;
  m.w = w;
  m.h = h;
  m.work_x = x;
  m.work_y = y + 30;
  m.work_w = w;
  m.work_h = work_h;
  m.scale = 1.5f;
  return m;
}

WindowFacts TwoMonitors() {
  WindowFacts f;
  f.w = 1280;
  f.h = 720;
  f.fb_w = 2560;
  f.fb_h = 1440;
  f.x = 2000;
  f.y = 100;
  f.monitors = {Monitor(0, 0, 1920, 1080, 1050), Monitor(1920, 0, 2560, 1440, 1410)};
  f.primary = 0;
  return f;
}

TEST(WindowStatus, WindowedOnItsMonitor) {
  const nlohmann::json j = WindowStatusFromFacts(TwoMonitors());
  EXPECT_EQ(j["size"], nlohmann::json::array({1280, 720}));
  EXPECT_EQ(j["framebuffer"], nlohmann::json::array({2560, 1440}));
  EXPECT_EQ(j["pos"], nlohmann::json::array({2000, 100}));
  EXPECT_FALSE(j["fullscreen"].get<bool>());
  EXPECT_TRUE(j["fullscreen_monitor"].is_null());
  EXPECT_EQ(j["present_through_dwm"], (nlohmann::json{{"on", false}, {"reason", "off"}, {"tool", ""}}));
  EXPECT_EQ(j["work_area"], nlohmann::json::array({1920, 30, 2560, 1410})) << "the monitor under the centre";
  EXPECT_EQ(j["ui_scale_percent"], 100);
  EXPECT_FALSE(j["restart_for_fonts"].get<bool>());
}

TEST(WindowStatus, EdgeCases) {
  // Centred outside every monitor: the primary one.
  WindowFacts f = TwoMonitors();
  f.x = -5000;
  EXPECT_EQ(WindowStatusFromFacts(f)["work_area"], nlohmann::json::array({0, 30, 1920, 1050}));
  // A monitor without a video mode is skipped; a work area below 1 is none.
  f = TwoMonitors();
  f.monitors[1].has_mode = false;
  f.monitors[0].work_h = 0;
  EXPECT_TRUE(WindowStatusFromFacts(f)["work_area"].is_null());
  f.primary = -1;
  EXPECT_TRUE(WindowStatusFromFacts(f)["work_area"].is_null());
  // A scale changed after the fonts were built asks for a restart.
  f = TwoMonitors();
  f.ui_scale = 1.25f;
  const nlohmann::json j = WindowStatusFromFacts(f);
  EXPECT_EQ(j["ui_scale_percent"], 125);
  EXPECT_EQ(j["font_scale_percent"], 100);
  EXPECT_TRUE(j["restart_for_fonts"].get<bool>());
  // Full screen: the monitor's position and size (not corners) and scale.
  f.fullscreen = true;
  f.fullscreen_monitor = Monitor(1920, 0, 2560, 1440, 1410);
  const nlohmann::json full = WindowStatusFromFacts(f);
  EXPECT_EQ(full["fullscreen_monitor"]["rect"], nlohmann::json::array({1920, 0, 2560, 1440}));
  EXPECT_DOUBLE_EQ(full["fullscreen_monitor"]["scale"].get<double>(), 1.5);
}

}  // namespace
