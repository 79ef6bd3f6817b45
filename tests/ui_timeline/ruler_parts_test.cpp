// The ruler's pieces without a window: tick choice and label placement, the
// playhead tag, bracket tabs and the drag gesture, the cache line's
// segments, the legend's layout and the waveform peak text.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <limits>

#include "ui/timeline/ruler_parts.h"
#include "ui/timeline/waveform_peak_label.h"

namespace {

TEST(RulerTicks, StepAndFramesFollowTheOneTwoFiveSeries) {
  const struct {
    std::int64_t first, count;
    double width, spacing;
    std::int64_t step;
    std::vector<std::int64_t> frames;  // empty: only the count is checked
    size_t n;
  } cases[] = {
      {1001, 1, 500, 60, 1, {1001}, 1},                         // one frame: one tick at x0
      {1001, 10, 900, 60, 1, {}, 10},                           // room for every frame
      {3, 100, 1237.5, 59.9999, 5, {}, 20},                     // step 5 on multiples: 5 .. 100
      {-7, 20, 237.5, 59.9999, 5, {-5, 0, 5, 10}, 4},           // negative numbers land on multiples too
      {1001, 3, 2, 59.9999, 100, {}, 0},                        // first multiple past the end: nothing
      {0, 1000000001, 40, 59.9999, 1000000000, {0, 1000000000}, 2},  // 2e9 qualifies, capped at 1e9
      {0, 100000000001LL, 1, 59.9999, 1000000000, {}, 101},     // none qualifies: 1e9
      {0, 0, 100, 60, 0, {}, 0},
      {0, 10, 0, 60, 0, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.count) + " over " + std::to_string(c.width));
    const RulerTickPlan plan = PlanRulerTicks(c.first, c.count, c.width, c.spacing);
    EXPECT_EQ(plan.step, c.step);
    EXPECT_EQ(plan.frames.size(), c.n);
    if (!c.frames.empty()) {
      EXPECT_EQ(plan.frames, c.frames);
    }
    for (std::int64_t f : plan.frames) EXPECT_EQ(((f % plan.step) + plan.step) % plan.step, 0) << f;
  }
  const RulerTickPlan five = PlanRulerTicks(3, 100, 1237.5, 59.9999);
  EXPECT_EQ(five.frames.front(), 5);
  EXPECT_EQ(five.frames.back(), 100);
  EXPECT_NEAR(RulerMinSpacing(10, 1), 60 - 0.0001, 1e-9);
  EXPECT_NEAR(RulerMinSpacing(70, 1), 82 - 0.0001, 1e-9);
  EXPECT_NEAR(RulerMinSpacing(70, 2), 120 - 0.0001, 1e-9);
}

TEST(RulerTicks, LabelsKeepToTheRulerAndGiveWayToTheTagAndTheEnd) {
  const struct {
    float x, w, avoid_l, avoid_r, limit, scale;
    float left;
    bool shown;
  } cases[] = {
      {100, 20, 400, 450, 1000, 1, 90, true},
      {5, 20, 400, 450, 1000, 1, 0, true},     // kept right of x0
      {495, 20, 0, 0, 1000, 1, 480, true},     // kept left of the ruler's end
      {100, 20, 112, 130, 1000, 1, 90, false},  // within 4 px of the tag
      {100, 20, 115, 130, 1000, 1, 90, true},
      {100, 20, 60, 87, 1000, 1, 90, false},   // right of the tag, still within 4 px
      {100, 20, 400, 450, 117, 1, 90, false},  // past the end number less 8
      {100, 20, 400, 450, 118, 1, 90, true},
      {100, 20, 400, 450, 126, 2, 90, true},   // 16 px at scale 2
      {100, 20, 400, 450, 125, 2, 90, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " avoid " + std::to_string(c.avoid_l) + ".." + std::to_string(c.avoid_r));
    const RulerLabelPlace p = PlaceRulerLabel(c.x, c.w, 0, 500, c.avoid_l, c.avoid_r, c.limit, c.scale);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.shown, c.shown);
  }
}

// Ticks measured with a real font in a windowless ImGui context; every tick
// is listed, labelled or not.
TEST(RulerTicks, DrawListsEveryTickOffset) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->AddFontDefault();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ImFont* font = io.Fonts->Fonts[0];
  std::vector<int> ticks = {99};
  auto label = [](std::int64_t f) { return std::to_string(f); };
  DrawRulerTicks(nullptr, font, 10, 0, 0, 18, 18, 1001, 48, label, 0, 0, 1e9f, 1, &ticks);
  EXPECT_TRUE(ticks.empty()) << "no width: cleared, nothing listed";
  DrawRulerTicks(nullptr, font, 10, 4700, 0, 18, 18, 1001, 48, label, 300, 340, 1e9f, 1, &ticks);
  ASSERT_EQ(ticks.size(), 48u) << "100 px a frame: one tick each, the tag hides labels only";
  EXPECT_EQ(ticks.front(), 0);
  EXPECT_EQ(ticks.back(), 47);
  DrawRulerTicks(nullptr, font, 10, 470, 0, 18, 18, 1001, 48, label, 0, 0, 1e9f, 1, &ticks);
  // 10 px a frame: step 10 from 1010.
  EXPECT_EQ(ticks, (std::vector<int>{9, 19, 29, 39}));
  DrawRulerTicks(nullptr, nullptr, 10, 470, 0, 18, 18, 1001, 48, label, 0, 0, 1e9f, 1, &ticks);
  EXPECT_TRUE(ticks.empty());
  ImGui::DestroyContext(ctx);
}

TEST(PlayheadTag, CentredOnThePlayheadAndKeptInThePanel) {
  const struct {
    float text_w, x_p, scale;
    float x, w, h;
  } cases[] = {
      {30, 200, 1, 179, 42, 16},
      {30, 10, 1, 0, 42, 16},      // kept right of the panel's left edge
      {30, 995, 1, 958, 42, 16},   // kept inside the panel's width
      {30, 200, 2, 173, 54, 32},
      {30, 200, 1.25f, 177, 46, 20},  // r(6) = 8, r(18) - r(2) = 23 - 3
      {30, 200, 0, 179, 42, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x_p) + " @ " + std::to_string(c.scale));
    const TagRect r = PlayheadTagRect(c.text_w, c.x_p, 0, 1000, 5, c.scale);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.w, c.w);
    EXPECT_EQ(r.h, c.h);
    EXPECT_EQ(r.y, 5);
  }
}

TEST(BracketTabs, PlaceAndGrabZone) {
  BracketTab t = BracketTabFor(true, 100, 10, 38, 95, 20, 1, false);
  EXPECT_EQ(t.x0, 93);
  EXPECT_EQ(t.x1, 100);
  EXPECT_EQ(t.y0, 10);
  EXPECT_EQ(t.y1, 22);
  EXPECT_TRUE(t.grabbable);
  t = BracketTabFor(false, 100, 10, 15, 0, 0, 1, false);
  EXPECT_EQ(t.x0, 100);
  EXPECT_EQ(t.x1, 107);
  EXPECT_EQ(t.y1, 15) << "no lower than the ruler's bottom";
  t = BracketTabFor(true, 100, 10, 38, 0, 0, 1.5f, false);
  EXPECT_FLOAT_EQ(t.x0, 89.5f) << "7 x scale, not rounded";
  const struct {
    float mx, my, scale;
    bool busy, grabbable;
  } grab[] = {
      {110, 20, 1, false, true}, {111, 20, 1, false, false}, {90, 10, 1, false, true}, {90, 38, 1, false, true},
      {100, 39, 1, false, false}, {100, 9, 1, false, false}, {100, 20, 1, true, false}, {119, 20, 2, false, true},
      {110, 20, 0, false, true},
  };
  for (const auto& g : grab) {
    SCOPED_TRACE(std::to_string(g.mx) + "," + std::to_string(g.my));
    EXPECT_EQ(BracketTabFor(true, 100, 10, 38, g.mx, g.my, g.scale, g.busy).grabbable, g.grabbable);
  }
}

TEST(BracketDragGesture, ClickDragAndRelease) {
  BracketDrag d;
  EXPECT_EQ(StepBracketDrag(d, false, 0, true, 50, 1), 0) << "no gesture";
  EXPECT_EQ(StepBracketDrag(d, true, 0, true, 50, 1), 0) << "a press that grabbed no bracket";
  // Pressed and released in one frame: a click, where it was pressed.
  EXPECT_EQ(StepBracketDrag(d, true, 1, false, 50, 1), 3);
  EXPECT_EQ(d.bracket, 0);
  EXPECT_EQ(d.start_x, 50);

  const struct {
    bool pressed;
    int bracket;
    bool held;
    float x;
    int result;
  } drag[] = {
      {true, 2, true, 50, 1}, {false, 0, true, 53, 1}, {false, 0, true, 54, 2},
      {false, 0, true, 50, 2},  // once moved, stays a drag back at the start
      {false, 0, false, 50, 0}, {false, 0, false, 50, 0},
  };
  for (size_t i = 0; i < sizeof drag / sizeof drag[0]; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(StepBracketDrag(d, drag[i].pressed, drag[i].bracket, drag[i].held, drag[i].x, 1), drag[i].result);
    if (i == 0) {
      EXPECT_EQ(d.bracket, 2);
    }
  }
  EXPECT_FALSE(d.moved);

  // Held and released under the threshold: a click.
  EXPECT_EQ(StepBracketDrag(d, true, 1, true, 10, 1), 1);
  EXPECT_EQ(StepBracketDrag(d, false, 0, false, 13.9f, 1), 3);
  // The threshold scales.
  EXPECT_EQ(StepBracketDrag(d, true, 1, true, 0, 2), 1);
  EXPECT_EQ(StepBracketDrag(d, false, 0, true, -7, 2), 1);
  EXPECT_EQ(StepBracketDrag(d, false, 0, true, -8, 2), 2);
  EXPECT_EQ(StepBracketDrag(d, false, 0, false, -8, 2), 0);
  EXPECT_EQ(StepBracketDrag(d, true, 1, true, 0, 0), 1);
  EXPECT_EQ(StepBracketDrag(d, false, 0, true, 4, 0), 2) << "4 px when the scale is not positive";
}

TEST(CacheLine, SegmentsInsideTheClipAndTheTimeline) {
  CacheLineGeom g;
  g.ticks = 7;
  auto segs = CacheLineSegments({0, 5, 9, 10, -1, 12}, 10, 20, 100, 200, 30, 32, CacheLinePlace::Ruler, g);
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_FLOAT_EQ(segs[0].x0, 100);
  EXPECT_FLOAT_EQ(segs[0].x1, 110);
  EXPECT_FLOAT_EQ(segs[1].x0, 150);
  EXPECT_FLOAT_EQ(segs[2].x1, 200);
  EXPECT_EQ(g.place, CacheLinePlace::Ruler);
  EXPECT_EQ(g.ticks, 3);
  EXPECT_EQ(g.outside, 3) << "past the clip, and negative";
  EXPECT_FLOAT_EQ(g.x0, 100);
  EXPECT_FLOAT_EQ(g.x1, 200);
  EXPECT_FLOAT_EQ(g.y0, 30);
  EXPECT_FLOAT_EQ(g.y1, 32);

  // A clip longer than the timeline never draws past its end.
  segs = CacheLineSegments({9, 10, 3}, 30, 10, 0, 100, 0, 2, CacheLinePlace::Row, g);
  EXPECT_EQ(g.ticks, 2);
  EXPECT_EQ(g.outside, 1);
  EXPECT_FLOAT_EQ(g.x0, 30);
  EXPECT_FLOAT_EQ(g.x1, 100);
  segs = CacheLineSegments({0, 1}, 0, 10, 0, 100, 0, 2, CacheLinePlace::Ruler, g);
  EXPECT_TRUE(segs.empty());
  EXPECT_EQ(g.outside, 2);
  EXPECT_EQ(g.x0, 0);
  EXPECT_EQ(g.x1, 0);
  EXPECT_STREQ(CacheLinePlaceName(CacheLinePlace::Row), "row");
  EXPECT_STREQ(CacheLinePlaceName(static_cast<CacheLinePlace>(7)), "none");
}

TEST(TimelineLegendLine, TextsAndWhichItemsFit) {
  const TimelineLegendText t = TimelineLegend("1010", "00:01:02:03", "Shift+N");
  EXPECT_EQ(t.range, "In 1010 \xC2\xB7 Out 00:01:02:03 \xC2\xB7 right-click: set, type, reset, lock");
  EXPECT_EQ(t.paint, "paint-overs (Shift+N)");
  EXPECT_EQ(t.cache, "RAM cache");

  const struct {
    float px, width, cache_w;
    bool paint, cache;
    float paint_x, cache_x;
  } cases[] = {
      {0, 250, 60, false, false, 71, 174},  // only the range text
      {0, 300, 60, false, true, 96, 224},   // the cache item fits beside the range
      {0, 530, 60, true, true, 211, 454},   // the paint-over item once centred past the range
      {0, 600, 300, true, false, 246, 284}, // a wide cache item gives way to the paint-over item
      {50, 600, 60, true, true, 296, 574},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width));
    const TimelineLegendLayout l = LayOutTimelineLegend(c.px, c.width, 200, 100, c.cache_w, 1);
    EXPECT_EQ(l.paint, c.paint);
    EXPECT_EQ(l.cache, c.cache);
    EXPECT_EQ(l.paint_x, c.paint_x);
    EXPECT_EQ(l.cache_x, c.cache_x);
  }
  EXPECT_EQ(LayOutTimelineLegend(0, 530, 200, 100, 60, 1).paint_right, 320);
}

TEST(WaveformPeak, DecibelTextWithTheMinusSign) {
  const std::string minus = "\xE2\x88\x92";
  const struct {
    float peak;
    std::string text;
  } cases[] = {
      {1.0f, "0 dB"},
      {0.5f, minus + "6 dB"},
      {2.0f, "+6 dB"},
      {0.0f, minus + "\xE2\x88\x9E dB"},
      {0.000244140625f, minus + "\xE2\x88\x9E dB"},  // at 2^-12: not above
      {0.00025f, minus + "72 dB"},
      {-1.0f, minus + "\xE2\x88\x9E dB"},
      {std::numeric_limits<float>::quiet_NaN(), minus + "\xE2\x88\x9E dB"},
      {0.9441f, "0 dB"},      // -0.5 dB rounds to 0
      {1.0593f, "+1 dB"},     // +0.5 dB rounds away from zero
  };
  for (const auto& c : cases) EXPECT_EQ(WaveformPeakLabel(c.peak), c.text) << c.peak;
}

}  // namespace
