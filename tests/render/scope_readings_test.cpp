// Readings of points on a scope plot, their labels and the frozen probe's JSON.
#include <gtest/gtest.h>

#include <vector>

#include "render/scope_math.h"
#include "render/scope_readings.h"
#include "render/scope_readout_overlay.h"

namespace {

// A 258 x 130 plot at (10, 20): inner area 256 x 128.
ScopePlotGeometry Plot() { return ScopePlotGeometryFor(10, 20, 268, 150, 1.0f); }

TEST(ScopeReadings, GeometryFollowsThePlotLayout) {
  const ScopePlotGeometry g = Plot();
  EXPECT_FLOAT_EQ(g.inner.x0, 11);
  EXPECT_FLOAT_EQ(g.inner.y1, 149);
  // Gap 4: panels of (256 - 8) / 3 each.
  EXPECT_FLOAT_EQ(g.panels[1].x0, 11 + 248.0f / 3 + 4);
  EXPECT_FLOAT_EQ(g.panels[2].x1, 267);
  // Square: min(256, 128) - 12 = 116, centred and rounded.
  EXPECT_FLOAT_EQ(g.square.x1 - g.square.x0, 116);
  EXPECT_FLOAT_EQ(g.square.x0, 81);
  EXPECT_FLOAT_EQ(g.target_radius, 3);
}

TEST(ScopeReadings, HistogramEndsAndPercentages) {
  ScopeResults r;
  std::vector<unsigned char> px(4 * 4, 0);
  for (int i = 0; i < 4; ++i) px[std::size_t(i) * 4 + 3] = 255;
  px[0] = 255;  // one pixel with red at 255
  ScopeImage img;
  img.pixels = px.data();
  img.width = 4;
  img.height = 1;
  ComputeScopes(img, ScopeOptions(), r);
  const ScopePlotGeometry g = Plot();
  const ScopeAxes axes = ScopeAxesFor(&r, 0, 4, 4);
  const ScopeReading left = ScopeReadingAt(g, axes, 0, 0, 100);
  EXPECT_EQ(left.bin, 0);
  EXPECT_EQ(left.level, 0.0f);
  ASSERT_TRUE(left.have_percentages);
  EXPECT_FLOAT_EQ(left.percentages[0], 75.0f);
  EXPECT_FLOAT_EQ(left.percentages[3], 100.0f * 3 / 4);
  const ScopeReading right = ScopeReadingAt(g, axes, 0, 500, 100);
  EXPECT_EQ(right.bin, 255);
  EXPECT_EQ(ScopeReadingLabel(right, false),
            "level 100.0 % \xC2\xB7 R 25.0 % \xC2\xB7 G 0.0 % \xC2\xB7 B 0.0 % \xC2\xB7 luma 0.0 % of pixels");
  EXPECT_EQ(ScopeReadingLabel(right, true),
            "level 100.0 %\nR 25.0 % \xC2\xB7 G 0.0 % \xC2\xB7 B 0.0 % \xC2\xB7 luma 0.0 % of pixels");
  // Without a histogram: only the level.
  const ScopeReading bare = ScopeReadingAt(g, ScopeAxesFor(nullptr, 0, 0, 0), 0, 139, 100);
  EXPECT_FALSE(bare.have_percentages);
  EXPECT_EQ(ScopeReadingLabel(bare, false), "level 50.0 %");
}

TEST(ScopeReadings, SmallSharesReadAsUnderOneTenth) {
  ScopeReading r;
  r.valid = true;
  r.kind = 0;
  r.level = 0.125f;
  r.have_percentages = true;
  r.percentages[0] = 3.1f;
  r.percentages[1] = 0.04f;
  r.percentages[2] = 0.0f;
  r.percentages[3] = 1.2f;
  EXPECT_EQ(ScopeReadingLabel(r, false),
            "level 12.5 % \xC2\xB7 R 3.1 % \xC2\xB7 G < 0.1 % \xC2\xB7 B 0.0 % \xC2\xB7 luma 1.2 % of pixels");
}

TEST(ScopeReadings, ParadePanelsAndWaveformColumns) {
  const ScopePlotGeometry g = Plot();
  const ScopeAxes axes = ScopeAxesFor(nullptr, 0, 1920, 1920);
  // Midway in the gap between R and G: R wins, not inside.
  const float gap_mid = 0.5f * (g.panels[0].x1 + g.panels[1].x0);
  const ScopeReading gap = ScopeReadingAt(g, axes, 1, gap_mid, 100);
  EXPECT_EQ(gap.channel, 0);
  EXPECT_FALSE(gap.inside);
  const ScopeReading green = ScopeReadingAt(g, axes, 1, 0.5f * (g.panels[1].x0 + g.panels[1].x1), 100);
  EXPECT_EQ(green.channel, 1);
  EXPECT_TRUE(green.inside);
  EXPECT_EQ(green.column, 960);
  // The bottom row's centre is level 0, the top row's centre level 1.
  const ScopeReading low = ScopeReadingAt(g, axes, 2, 139, 149 - 0.5f);
  EXPECT_NEAR(low.level, 0.0f, 1e-5f);
  const ScopeReading high = ScopeReadingAt(g, axes, 2, 139, 21 + 0.5f);
  EXPECT_NEAR(high.level, 1.0f, 1e-5f);
  // Flipped horizontally the columns count down from left to right.
  const ScopeAxes flipped = ScopeAxesFor(nullptr, 1920, 0, 1920);
  EXPECT_GT(ScopeReadingAt(g, flipped, 2, 20, 100).column, ScopeReadingAt(g, flipped, 2, 260, 100).column);
  // (49 / 128 x 128 - 0.5) / 127 of the way up.
  EXPECT_EQ(ScopeReadingLabel(green, false), "G \xC2\xB7 x 960 px \xC2\xB7 38.2 %");
}

TEST(ScopeReadings, VectorscopeCentreAndTargets) {
  const ScopePlotGeometry g = Plot();
  const ScopeAxes axes = ScopeAxesFor(nullptr, 0, 0, 0);
  float cx = 0, cy = 0;
  ScopeVectorscopePoint(g.square, 129, 0.5f, 0, 0, &cx, &cy);
  const ScopeReading centre = ScopeReadingAt(g, axes, 3, cx, cy);
  EXPECT_NEAR(centre.cb, 0.0f, 1e-5f);
  EXPECT_NEAR(centre.saturation, 0.0f, 1e-3f);
  EXPECT_EQ(centre.target, 2);  // "B" and "Yl" are as far: the lower index
  EXPECT_FALSE(centre.near);
  float rx = 0, ry = 0;
  ScopeVectorscopePoint(g.square, 129, 0.5f, ScopeTargets()[0].cb, ScopeTargets()[0].cr, &rx, &ry);
  const ScopeReading red = ScopeReadingAt(g, axes, 3, rx, ry);
  EXPECT_EQ(red.target, 0);
  EXPECT_TRUE(red.near);
  EXPECT_EQ(ScopeReadingLabel(red, false), "hue 103\xC2\xB0 \xC2\xB7 sat 77 % \xC2\xB7 near R");
  EXPECT_STREQ(ScopeTargetName(6), "");
  EXPECT_STREQ(ScopeTargetName(-1), "");
  EXPECT_STREQ(ScopeReadoutChannelName(3), "");
}

TEST(ScopeReadings, ProbeJsonOnlyWhenFrozen) {
  ScopeProbeState probe;
  probe.reading = ScopeReadingAt(Plot(), ScopeAxesFor(nullptr, 0, 100, 100), 2, 139, 85);
  EXPECT_TRUE(ScopeProbeJson(probe).is_null());
  probe.frozen = true;
  const nlohmann::json j = ScopeProbeJson(probe);
  EXPECT_EQ(j["scope"], "waveform");
  EXPECT_EQ(j["column"], 50);
  EXPECT_EQ(j["label"], ScopeReadingLabel(probe.reading, false));
  EXPECT_FALSE(j.contains("bin"));
  probe.reading.kind = 3;
  const nlohmann::json v = ScopeProbeJson(probe);
  EXPECT_TRUE(v["near"].is_null());
  EXPECT_TRUE(v.contains("hue_deg"));
  EXPECT_FALSE(v.contains("level_pct"));
}

TEST(ScopeReadout, FreezeRules) {
  ScopeReading hover;
  hover.valid = true;
  hover.level = 0.25f;
  struct Step {
    bool hovered, clicked, escape, kind_changed;
    bool frozen_after, unfrozen, by_escape, marker, crosshair;
  };
  // One probe through a sequence of frames.
  const std::vector<Step> steps = {
      {true, true, false, true, false, false, false, false, true},   // click right after a kind change: live only
      {true, true, false, false, true, false, false, true, true},    // the next click freezes
      {false, false, false, false, true, false, false, true, false}, // stays frozen off the plot
      {false, false, true, false, false, true, true, false, false},  // Escape lets go
      {true, true, false, false, true, false, false, true, true},    // freeze again
      {true, false, false, true, false, true, false, false, true},   // a kind change lets go
  };
  ScopeProbeState probe;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    ScopeFreezeInput in;
    in.hovered = s.hovered;
    in.clicked = s.clicked;
    in.escape = s.escape;
    in.kind_changed = s.kind_changed;
    if (s.hovered) in.hover = hover;
    ScopeReadoutOutput out;
    ApplyScopeFreezeRules(in, probe, out);
    EXPECT_EQ(probe.frozen, s.frozen_after) << i;
    EXPECT_EQ(out.unfrozen, s.unfrozen) << i;
    EXPECT_EQ(out.unfrozen_by_escape, s.by_escape) << i;
    EXPECT_EQ(out.frozen_marker, s.marker) << i;
    EXPECT_EQ(out.crosshair, s.crosshair) << i;
  }
}

TEST(ScopeReadout, LabelCornerPrefersRightAboveAndStaysInside) {
  const ScopeRect b{0, 0, 200, 100};
  float x = 0, y = 0;
  ScopeLabelCorner(b, 50, 60, 40, 20, 8, &x, &y);
  EXPECT_EQ(x, 58);
  EXPECT_EQ(y, 32);
  ScopeLabelCorner(b, 190, 60, 40, 20, 8, &x, &y);  // no room on the right
  EXPECT_EQ(x, 142);
  ScopeLabelCorner(b, 50, 10, 40, 20, 8, &x, &y);  // no room above
  EXPECT_EQ(y, 18);
  ScopeLabelCorner(b, 100, 50, 190, 45, 8, &x, &y);  // fits nowhere: clamped
  EXPECT_GE(x, 0);
  EXPECT_LE(x + 190, 200);
}

}  // namespace
