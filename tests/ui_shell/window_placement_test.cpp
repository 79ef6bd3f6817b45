/*
 * Checks how the main window's place is kept between runs: planning the start from a saved
 * placement and the monitors, writing it to and reading it from the JSON profile, and refreshing
 * it from the live window. All of it works on plain values, so no real window or monitor is
 * needed. A placement that is not valid, or no longer visible, leads to the plan of a first
 * launch, which is maximized with no position.
 */
#include "ui/shell/window_placement.h"

#include <gtest/gtest.h>

namespace {

// A valid placement that is not maximized; max_x and max_y keep their defaults, and tests that
// need them set them afterwards.
WindowPlacement Normal(int x, int y, int w, int h) {
  WindowPlacement p;
  p.valid = true;
  p.maximized = false;
  p.x = x;
  p.y = y;
  p.w = w;
  p.h = h;
  return p;
}

const std::vector<PixelRect> kOne = {{0, 0, 1920, 1080}};

TEST(WindowPlacement, StartPlans) {
  // Off every monitor: as a first launch.
  StartWindowPlan plan = StartWindowFor(Normal(5000, 100, 1280, 720), kOne);
  EXPECT_FALSE(plan.place);
  EXPECT_TRUE(plan.maximize);
  EXPECT_FALSE(StartWindowFor(WindowPlacement{}, kOne).place);
  EXPECT_FALSE(StartWindowFor(Normal(0, 0, 800, 600), {}).place);
  // 47 x 32 of the title strip shows: off screen; 48 x 32: visible and fitted.
  EXPECT_FALSE(StartWindowFor(Normal(1920 - 47, 100, 800, 600), kOne).place);
  // The strip starts at 1872, still inside the monitor. An 800 wide window would end at 2672, so x
  // is pulled back to 1120.
  plan = StartWindowFor(Normal(1920 - 48, 100, 800, 600), kOne);
  EXPECT_TRUE(plan.place);
  EXPECT_FALSE(plan.maximize);
  EXPECT_EQ(plan.x, 1920 - 800);  // clamped into the monitor holding the strip's top-left point
  EXPECT_EQ(plan.y, 100);
  // Too large: shrunk to the work area at its corner.
  plan = StartWindowFor(Normal(0, 0, 3000, 2000), kOne);
  EXPECT_EQ(plan.x, 0);
  EXPECT_EQ(plan.y, 0);
  EXPECT_EQ(plan.w, 1920);
  EXPECT_EQ(plan.h, 1080);
}

TEST(WindowPlacement, MaximizedOnItsOwnMonitor) {
  const std::vector<PixelRect> two = {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
  WindowPlacement p = Normal(100, 100, 1280, 720);
  p.maximized = true;
  // The corner of the monitor the window was maximized on, kept apart from the normal rectangle,
  // which here lies on the first monitor.
  p.max_x = 1920;
  p.max_y = 0;
  StartWindowPlan plan = StartWindowFor(p, two);
  EXPECT_TRUE(plan.place);
  EXPECT_TRUE(plan.maximize);
  // 1920 + 640 = 2560, and y becomes 360. The window is put on that monitor first, so that
  // maximizing it fills the right one.
  EXPECT_EQ(plan.x, 1920 + (2560 - 1280) / 2);  // centred on the second monitor
  EXPECT_EQ(plan.y, (1440 - 720) / 2);
  // Maximized on the monitor that holds the rectangle: the rectangle stays.
  p.max_x = 0;
  plan = StartWindowFor(p, two);
  EXPECT_EQ(plan.x, 100);
  EXPECT_EQ(plan.y, 100);
}

TEST(WindowPlacement, ProfileRoundTripAndRefusals) {
  // A negative x must survive the round trip, as a window may lie partly left of the main monitor.
  WindowPlacement p = Normal(-10, 20, 1280, 720);
  p.max_x = 5;
  p.max_y = 6;
  nlohmann::json config = nlohmann::json::object();
  WindowPlacementToProfile(config, p);
  const WindowPlacement back = WindowPlacementFromProfile(config);
  EXPECT_TRUE(back.valid);
  EXPECT_EQ(back.x, -10);
  EXPECT_EQ(back.w, 1280);
  EXPECT_EQ(back.max_y, 6);
  EXPECT_FALSE(back.maximized);
  nlohmann::json untouched = nlohmann::json::object();
  // A placement that is not valid writes nothing, so the profile gets no "window" entry.
  WindowPlacementToProfile(untouched, WindowPlacement{});
  EXPECT_FALSE(untouched.contains("window"));

  const char* bad[] = {"w", "maximized", "x", "h"};
  for (const char* key : bad) {
    // Starts from the good profile in each pass, so just one field is wrong at a time.
    nlohmann::json c = config;
    if (std::string(key) == "w") c["window"]["w"] = 200;          // below 320
    if (std::string(key) == "maximized") c["window"]["maximized"] = 1;  // not a boolean
    if (std::string(key) == "x") c["window"]["x"] = 40000;        // out of range
    if (std::string(key) == "h") c["window"].erase("h");          // missing
    const WindowPlacement r = WindowPlacementFromProfile(c);
    EXPECT_FALSE(r.valid) << key;
    // The good profile says false here, so true can only come from the defaults: one bad field
    // discards the whole entry and not just that field.
    EXPECT_TRUE(r.maximized) << key;
    EXPECT_EQ(r.w, 0) << key;
  }
}

TEST(WindowPlacement, RefreshFromTheLiveWindow) {
  struct Case {
    const char* name;
    WindowPlacement kept;
    LiveWindowFacts live;
    WindowPlacement want;
  };
  const WindowPlacement none{};
  WindowPlacement kept = Normal(10, 20, 900, 700);
  // Values found nowhere else in the table, so it shows whether the maximized corner was kept or
  // overwritten.
  kept.max_x = 3;
  kept.max_y = 4;
  auto live = [](bool maximized, int x, int y, int w, int h) {
    LiveWindowFacts f;
    f.visible = true;
    f.maximized = maximized;
    f.x = x;
    f.y = y;
    f.w = w;
    f.h = h;
    return f;
  };
  // Takes the placement by value and returns the changed copy, so kept and none stay as they are
  // for the other rows.
  auto with = [](WindowPlacement p, bool valid, bool maximized, int x, int y, int w, int h, int mx, int my) {
    p.valid = valid;
    p.maximized = maximized;
    p.x = x;
    p.y = y;
    p.w = w;
    p.h = h;
    p.max_x = mx;
    p.max_y = my;
    return p;
  };
  // This size would be accepted from a visible window, so the flag alone must be what stops the
  // refresh. The same goes for the next two.
  LiveWindowFacts hidden = live(false, 50, 60, 800, 600);
  hidden.visible = false;
  LiveWindowFacts iconified = live(false, 50, 60, 800, 600);
  iconified.iconified = true;
  LiveWindowFacts fullscreen = live(false, 0, 0, 1920, 1080);
  fullscreen.fullscreen = true;
  // A normal window replaces the rectangle unless it is too small; 300 is below the 320 minimum
  // width. A maximized one only moves max_x and max_y, so the size to restore is not lost. With
  // nothing kept, the size becomes 1280 x 720, at 0,0 or at the maximized corner.
  const Case cases[] = {
      {"normal window taken", kept, live(false, 50, 60, 800, 600), with(kept, true, false, 50, 60, 800, 600, 3, 4)},
      {"too small keeps the rectangle", kept, live(false, 50, 60, 300, 600), with(kept, true, false, 10, 20, 900, 700, 3, 4)},
      {"too small with nothing kept", none, live(false, 50, 60, 800, 200), with(none, true, false, 0, 0, 1280, 720, 0, 0)},
      {"maximized keeps the rectangle", kept, live(true, 1920, 0, 2560, 1400), with(kept, true, true, 10, 20, 900, 700, 1920, 0)},
      {"maximized with nothing kept", none, live(true, 1920, 0, 2560, 1400), with(none, true, true, 1920, 0, 1280, 720, 1920, 0)},
      {"hidden", kept, hidden, kept},
      {"iconified", kept, iconified, kept},
      {"fullscreen", kept, fullscreen, kept},
  };
  for (const Case& c : cases) {
    WindowPlacement p = c.kept;
    RefreshWindowPlacement(p, c.live);
    EXPECT_EQ(p.valid, c.want.valid) << c.name;
    EXPECT_EQ(p.maximized, c.want.maximized) << c.name;
    // All six numbers are compared as one list, so a failure prints the whole rectangle and corner
    // together.
    EXPECT_EQ(std::vector<int>({p.x, p.y, p.w, p.h, p.max_x, p.max_y}),
              std::vector<int>({c.want.x, c.want.y, c.want.w, c.want.h, c.want.max_x, c.want.max_y}))
        << c.name;
  }
}

}  // namespace
