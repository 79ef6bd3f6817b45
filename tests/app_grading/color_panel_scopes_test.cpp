// The colour panel's scope block: its height rules and its kept settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/grading/color_panel_scopes.h"

namespace {

using nlohmann::json;

// The kept or automatic height is scaled, limited to half the panel rounded down, and then raised
// to the minimum of 72 scaled units. The minimum comes last and wins: at scale 2 in a panel of
// 100, the automatic 240 is cut to 50 and then raised to 144.
TEST(ScopeBlock, HeightIsTheKeptOrAutomaticHeightWithinItsBounds) {
  struct Case {
    const char* name;
    float kept_units, scale;
    int32_t window_lines;
    float panel_h, want;
  };
  const Case cases[] = {
      {"automatic on a 1080-line screen", 0, 1, 1080, 800, 120},
      {"automatic on a taller screen", 0, 1, 1440, 800, 168},
      {"automatic with no window height known", 0, 1, 0, 800, 168},
      {"kept height, scaled", 100, 2, 1080, 800, 200},
      {"never taller than half the panel", 300, 1, 1080, 401, 200},
      {"never below 72 units", 10, 1, 1080, 800, 72},
      {"a small panel still gets the minimum", 0, 2, 1080, 100, 144},
      {"a scale of 0 counts as 1", 0, 0, 1080, 800, 120},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScopeBlockHeight(c.kept_units, c.scale, c.window_lines, c.panel_h), c.want) << c.name;
  EXPECT_EQ(ScopeBlockMin(2), 144.0f);
  // Half of 100 would be 50, so the maximum is raised to the minimum and the range never turns
  // inside out.
  EXPECT_EQ(ScopeBlockMax(2, 100), 144.0f);
  EXPECT_EQ(ScopeBlockMax(2, 401), 200.0f);
}

TEST(ScopeBlock, FoldedWhenCollapsedOrShownInTheOpenScopesWindow) {
  struct Case {
    bool collapsed, in_window, window_open, want;
  };
  // Being shown in the scopes window folds the block only while that window is open. Otherwise the
  // scopes would be visible nowhere.
  const Case cases[] = {
      {true, false, false, true},  {true, true, true, true},    {false, true, true, true},
      {false, true, false, false}, {false, false, true, false}, {false, false, false, false},
  };
  for (const Case& c : cases) {
    ScopeBlockPrefs p;
    p.collapsed = c.collapsed;
    p.in_window = c.in_window;
    EXPECT_EQ(ScopeBlockFolded(p, c.window_open), c.want) << c.collapsed << c.in_window << c.window_open;
  }
}

TEST(ScopeBlock, KeptSettingsReadLeniently) {
  ScopeBlockPrefs p;
  p.height = 150;
  p.collapsed = true;
  p.in_window = true;
  const ScopeBlockPrefs back = ScopeBlockPrefsFrom(ScopeBlockPrefsJson(p));
  EXPECT_EQ(back.height, 150.0f);
  EXPECT_TRUE(back.collapsed);
  EXPECT_TRUE(back.in_window);
  // Each bad value falls back on its own to the default, where a height of 0 means automatic. The
  // number 1 does not count as true, and a negative or infinite height is dropped.
  for (const json& bad : {json(nullptr), json("x"), json{{"height", "tall"}, {"collapsed", 1}},
                          json{{"height", -5}}, json{{"height", std::numeric_limits<double>::infinity()}}}) {
    const ScopeBlockPrefs d = ScopeBlockPrefsFrom(bad);
    EXPECT_EQ(d.height, 0.0f) << bad.dump();
    EXPECT_FALSE(d.collapsed) << bad.dump();
    EXPECT_FALSE(d.in_window) << bad.dump();
  }
}

}  // namespace
