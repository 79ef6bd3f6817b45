/*
 * Checks which edges of the viewer get a tab for a hidden panel, where those tabs lie and how they
 * pulse, and how the overlay settings are read from a JSON configuration. The tab tests start from
 * Hidden(), change a few facts and look only at the plan that PlanEdgeIndicators returns, so
 * nothing is drawn. The settings test works through process-wide globals instead, so each read
 * builds on the values left by the one before.
 */
#include "app/viewer/panel_edge_indicators.h"
#include "app/prefs/panel_settings.h"

#include <gtest/gtest.h>

#include "app/compare/ab_labels_overlay.h"
#include "app/ipc/viewer_overlays_wiring.h"

namespace {

// All four panel amounts at 0 with auto-hide on, so the unchanged facts give four tabs. The area
// spans x 100 to 900 and y 50 to 650, which puts its middle at y 350.
EdgeIndicatorFacts Hidden() {
  EdgeIndicatorFacts f;
  f.auto_hide = true;
  f.x0 = 100;
  f.y0 = 50;
  f.w = 800;
  f.h = 600;
  f.left = f.right = f.timeline = f.top = 0;
  return f;
}

// Either auto-hide or fullscreen is enough to bring the tabs up, while presentation, the setting
// or a drawing tool takes them all away. With left at 0.5 and right at 1 only two tabs remain, so
// a panel that is still sliding no longer counts as hidden.
TEST(PanelEdgeIndicators, WhenTheyShow) {
  struct Case {
    const char* name;
    void (*change)(EdgeIndicatorFacts&);
    std::size_t edges;
  } cases[] = {
      {"auto-hide, all hidden", [](EdgeIndicatorFacts&) {}, 4},
      {"fullscreen only", [](EdgeIndicatorFacts& f) { f.auto_hide = false, f.fullscreen = true; }, 4},
      {"windowed, auto-hide off", [](EdgeIndicatorFacts& f) { f.auto_hide = false; }, 0},
      {"presentation", [](EdgeIndicatorFacts& f) { f.presentation = true; }, 0},
      {"setting off", [](EdgeIndicatorFacts& f) { f.show_setting = false; }, 0},
      {"laser pointer", [](EdgeIndicatorFacts& f) { f.active_tool = 4; }, 4},
      {"brush", [](EdgeIndicatorFacts& f) { f.active_tool = 0; }, 0},
      {"eraser", [](EdgeIndicatorFacts& f) { f.active_tool = 5; }, 0},
      {"left sliding, right shown", [](EdgeIndicatorFacts& f) { f.left = 0.5f, f.right = 1; }, 2},
  };
  for (const Case& c : cases) {
    EdgeIndicatorFacts f = Hidden();
    c.change(f);
    EXPECT_EQ(PlanEdgeIndicators(f).edges.size(), c.edges) << c.name;
  }
}

TEST(PanelEdgeIndicators, GeometryOrderAndScale) {
  EdgeIndicatorFacts f = Hidden();
  f.scale = 1.0f;  // drawn at 1.5 at the least
  EdgeIndicatorPlan plan = PlanEdgeIndicators(f);
  // Stops here if an edge is missing, because the lines below index the vector by position.
  ASSERT_EQ(plan.edges.size(), 4u);
  EXPECT_EQ(plan.edges[0].edge, PanelEdge::Left);
  EXPECT_EQ(plan.edges[1].edge, PanelEdge::Right);
  EXPECT_EQ(plan.edges[2].edge, PanelEdge::Bottom);
  EXPECT_EQ(plan.edges[3].edge, PanelEdge::Top);
  const EdgeIndicator& left = plan.edges[0];
  EXPECT_FLOAT_EQ(left.tab[0], 100);
  // The tab is centred on 50 + 600 / 2 = 350 and reaches 60 to each side, which is 40 units at the
  // least scale of 1.5. Its depth is 6 units: 100 + 6 * 1.5 = 109.
  EXPECT_FLOAT_EQ(left.tab[1], 350 - 60);
  EXPECT_FLOAT_EQ(left.tab[2], 109);
  EXPECT_FLOAT_EQ(left.tab[3], 350 + 60);
  EXPECT_FLOAT_EQ(left.triangle[2], 107.5f);  // the tip points into the picture
  const EdgeIndicator& top = plan.edges[3];
  EXPECT_FLOAT_EQ(top.triangle[5], 57.5f);
  EXPECT_FLOAT_EQ(plan.edges[1].tab[2], 900);
  EXPECT_FLOAT_EQ(plan.edges[2].tab[3], 650);
  EXPECT_FLOAT_EQ(plan.rounding, 4.5f);

  // Above the least scale the given one counts: 100 + 6 * 2 = 112.
  f.scale = 2.0f;
  plan = PlanEdgeIndicators(f);
  EXPECT_FLOAT_EQ(plan.edges[0].tab[2], 112);
}

TEST(PanelEdgeIndicators, PulseStaysInItsRange) {
  EdgeIndicatorFacts f = Hidden();
  // Starts inverted so that the first sample replaces both ends.
  int lo = 255, hi = 0;
  for (int i = 0; i < 400; ++i) {
    f.time = i * 0.01;
    const EdgeIndicatorPlan plan = PlanEdgeIndicators(f);
    lo = std::min(lo, plan.arrow_alpha);
    hi = std::max(hi, plan.arrow_alpha);
    // The tab has half the arrow's alpha, cut to a whole number: an arrow at 177 gives 88.
    EXPECT_EQ(plan.tab_alpha, int(plan.arrow_alpha / 255.0f * 0.5f * 255.0f)) << f.time;
  }
  // Each end is bounded from both sides: no sample may leave the range, and the pulse must come
  // close to both extremes. The step of one leaves room for samples that miss the exact peak.
  EXPECT_GE(lo, 25);
  EXPECT_LE(lo, 26);
  EXPECT_GE(hi, 177);
  EXPECT_LE(hi, 178);
}

TEST(ViewerOverlaySettings, ReadFromTheSessionConfiguration) {
  // Set to the opposite of what is read, so that the change can be seen.
  g_show_hover_indicators = true;
  ReadViewerOverlaySettings({{"show_hover_indicators", false}, {"ab_label_mode", "NEVER"}});
  EXPECT_FALSE(g_show_hover_indicators);
  EXPECT_EQ(g_ab_label_mode, 2);
  ReadViewerOverlaySettings({{"ab_label_mode", "sometimes"}, {"ab_label_show_clip_name", false}});
  EXPECT_EQ(g_ab_label_mode, 1);  // an unknown word gives "interaction"
  EXPECT_FALSE(g_ab_label_show_clip_name);
  g_ab_label_show_clip_name = true;
  // A member of the wrong type keeps the value.
  ReadViewerOverlaySettings({{"show_hover_indicators", "yes"}});
  // Still false from the first read: neither the read without this member nor the one with a
  // string in it touched the flag.
  EXPECT_FALSE(g_show_hover_indicators);
  // The flag outlives this test, so it goes back to true for tests that run later in the same
  // process.
  g_show_hover_indicators = true;
}

}  // namespace
