// The laser's trail ageing, its centre line and ribbons, the dot, and the
// remote seat's name label.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "review/laser_trail.h"

TEST(LaserTrail, AgesPointsAndDropsThoseOlderThanItsLife) {
  LaserTrail trail{{0.1f, 0.5f, -0.001}, {0.2f, 0.5f, 0.0}, {0.25f, 0.5f, 0.15}, {0.5f, 0.5f, 0.3}};
  const LaserPicture pic{10, 20, 200, 100, false, false};
  const auto pts = AgeLaserTrail(trail, 0.3, pic);
  ASSERT_EQ(pts.size(), 3u);  // the one 0.301 s old is gone
  ASSERT_EQ(trail.size(), 3u);
  EXPECT_FLOAT_EQ(pts[0].alpha, 0.0f);              // exactly 0.3 s: drawn, transparent
  EXPECT_FLOAT_EQ(pts[1].alpha, 63.0f / 255.0f);    // 0.15 s: a quarter, truncated to a byte
  EXPECT_FLOAT_EQ(pts[2].alpha, 1.0f);
  EXPECT_FLOAT_EQ(pts[1].x, 60.0f);
  EXPECT_FLOAT_EQ(pts[1].y, 70.0f);

  // Flipped pictures mirror the points.
  LaserTrail one{{0.25f, 0.2f, 1.0}};
  const auto flipped = AgeLaserTrail(one, 1.0, {10, 20, 200, 100, true, true});
  ASSERT_EQ(flipped.size(), 1u);
  EXPECT_FLOAT_EQ(flipped[0].x, 160.0f);
  EXPECT_FLOAT_EQ(flipped[0].y, 100.0f);

  // Later, everything has aged out and the trail stays empty.
  EXPECT_TRUE(AgeLaserTrail(trail, 5.0, pic).empty());
  EXPECT_TRUE(trail.empty());
}

TEST(LaserTrail, SegmentsAreCutByTheirScreenLength) {
  const struct {
    float length;
    int pieces;
  } cases[] = {{100, 16}, {4, 2}, {0, 2}, {30, 10}, {48.5f, 16}, {47.9f, 15}, {NAN, 2}};
  for (const auto& c : cases) EXPECT_EQ(LaserSegmentPieces(c.length), c.pieces) << c.length;
}

TEST(LaserTrail, CentreLineFollowsThePointsAndDropsNearDuplicates) {
  // One 100 px segment: 17 samples from start to end, alpha interpolated.
  const auto line = LaserCentreLine({{0, 50, 0.0f}, {100, 50, 1.0f}});
  ASSERT_EQ(line.size(), 17u);
  EXPECT_FLOAT_EQ(line.front().x, 0);
  EXPECT_FLOAT_EQ(line.back().x, 100);
  EXPECT_FLOAT_EQ(line.back().alpha, 1.0f);
  EXPECT_NEAR(line[8].alpha, 0.5f, 1e-6);
  for (std::size_t i = 1; i < line.size(); ++i) {
    EXPECT_GT(line[i].x, line[i - 1].x) << i;
    EXPECT_FLOAT_EQ(line[i].y, 50) << i;
  }
  // Two segments: the second starts past the shared point (no repeat).
  const auto bent = LaserCentreLine({{0, 0, 1}, {30, 0, 1}, {30, 30, 1}});
  EXPECT_EQ(bent.size(), 11u + 10u);
  EXPECT_NEAR(bent[10].x, 30, 1e-4);
  EXPECT_NEAR(bent.back().y, 30, 1e-4);

  // A still pointer gives one sample and so no ribbons; one point nothing.
  const auto still = LaserCentreLine({{5, 5, 1}, {5, 5, 1}, {5.2f, 5, 1}});
  EXPECT_EQ(still.size(), 1u);
  EXPECT_TRUE(LaserRibbons(still, 10, 1).empty());
  EXPECT_TRUE(LaserCentreLine({{5, 5, 1}}).empty());
}

TEST(LaserTrail, WidthsAndSixRibbonsWidestFirst) {
  const struct {
    float width, zoom, core, glow;
  } cases[] = {{0, 1, 0.75f, 0.75f}, {10, 2, 4, 12}, {2, 1, 0.75f, 0.85f}, {1, 1, 0.75f, 0.75f}};
  for (const auto& c : cases) {
    const LaserRibbonWidths w = LaserTrailWidths(c.width, c.zoom);
    EXPECT_FLOAT_EQ(w.core, c.core) << c.width << "x" << c.zoom;
    EXPECT_FLOAT_EQ(w.glow, c.glow) << c.width << "x" << c.zoom;
  }

  const auto ribbons = LaserRibbons({{0, 50, 1.0f}, {20, 50, 0.5f}, {40, 50, 0.0f}}, 10, 2);
  ASSERT_EQ(ribbons.size(), 6u);
  const float halves[] = {16, 13.6f, 11.2f, 8.8f, 6.4f, 4};
  for (int k = 0; k < 6; ++k) {
    ASSERT_EQ(ribbons[k].size(), 6u) << k;
    // A horizontal line: the two vertices straddle it by the half-width.
    EXPECT_NEAR(ribbons[k][0].y - 50, halves[k], 1e-4) << k;
    EXPECT_NEAR(ribbons[k][1].y - 50, -halves[k], 1e-4) << k;
    EXPECT_FLOAT_EQ(ribbons[k][2].x, 20) << k;
    const std::uint8_t full = k == 5 ? 140 : 40;
    EXPECT_EQ(ribbons[k][0].alpha, full) << k;
    EXPECT_EQ(ribbons[k][2].alpha, static_cast<std::uint8_t>(0.5f * (k == 5 ? 0.55f : 0.16f) * 255)) << k;
    EXPECT_EQ(ribbons[k][4].alpha, 0) << k;
  }

  // A vertical line turns the normal with it.
  const auto down = LaserRibbons({{10, 0, 1}, {10, 40, 1}}, 10, 2);
  ASSERT_EQ(down.size(), 6u);
  EXPECT_NEAR(std::fabs(down[5][0].x - 10), 4, 1e-4);
  EXPECT_NEAR(down[5][0].y, 0, 1e-4);
}

TEST(LaserTrail, DotIsFiveGlowCirclesAndACore) {
  const auto dot = LaserDotCircles(10, 1, 255);
  ASSERT_EQ(dot.size(), 6u);
  const float radii[] = {11, 9.5f, 8, 6.5f, 5, 3.5f};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(dot[k].radius, radii[k], 1e-4) << k;
  EXPECT_EQ(dot[0].alpha, 40);
  EXPECT_EQ(dot[5].alpha, 229);
  // A zero size still shows a 1.5 px core with 1 px of glow; alpha follows the colour's.
  const auto tiny = LaserDotCircles(0, 1, 128);
  EXPECT_FLOAT_EQ(tiny[5].radius, 1.5f);
  EXPECT_FLOAT_EQ(tiny[0].radius, 2.5f);
  EXPECT_EQ(tiny[5].alpha, static_cast<std::uint8_t>(0.9f * (128 / 255.0f) * 255));
}

TEST(LaserLabel, NameIsTrimmedAndCutAtCodePoints) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  std::string e25, e21;
  for (int i = 0; i < 25; ++i) e25 += e;
  for (int i = 0; i < 21; ++i) e21 += e;
  const struct {
    std::string in, out;
  } cases[] = {
      {std::string(24, 'a'), std::string(24, 'a')},
      {std::string(25, 'b'), std::string(21, 'b') + "..."},
      {e25, e21 + "..."},
      {"\t Ann Lee \r\n", "Ann Lee"},
      {" \t\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LaserNameLabelText(c.in), c.out) << c.in;
}

TEST(LaserLabel, TextColourByLuminance) {
  const struct {
    LaserRgb in, out;
  } cases[] = {
      {{0.2f, 0.2f, 0.2f}, {0.6f, 0.6f, 0.6f}},  // dark: halfway to white
      {{0, 0, 1}, {0.5f, 0.5f, 1}},               // blue's luminance is low
      {{1, 1, 0}, {1, 1, 0}},                     // light: as it is
      {{0, 1, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    const LaserRgb got = LaserLabelTextColor(c.in);
    EXPECT_FLOAT_EQ(got.r, c.out.r);
    EXPECT_FLOAT_EQ(got.g, c.out.g);
    EXPECT_FLOAT_EQ(got.b, c.out.b);
  }
}

TEST(LaserLabel, BoxBesideTheDotKeptInsideTheClip) {
  const LaserClip clip{0, 0, 800, 600};
  // Size 10 at zoom 1: the dot reaches 11 px; 3 px padding, 4 px gap.
  struct Case {
    const char* what;
    float x, y;
    bool shown;
    float x0, y0;
  } cases[] = {
      {"right of the dot", 100, 300, true, 115, 290},
      {"near the right edge: on the left", 780, 300, true, 709, 290},
      {"near the bottom", 100, 595, true, 115, 580},
      {"near the top", 100, 2, true, 115, 0},
      {"dot outside the clip", 900, 300, false, 0, 0},
      {"dot just inside by its glow", 810, 300, true, 739, 290},
  };
  for (const auto& c : cases) {
    const LaserLabelBox b = PlaceLaserLabel(c.x, c.y, 10, 1, 50, 14, 1, clip);
    EXPECT_EQ(b.shown, c.shown) << c.what;
    if (!c.shown) continue;
    EXPECT_FLOAT_EQ(b.x0, c.x0) << c.what;
    EXPECT_FLOAT_EQ(b.y0, c.y0) << c.what;
    EXPECT_FLOAT_EQ(b.x1 - b.x0, 56) << c.what;
    EXPECT_FLOAT_EQ(b.y1 - b.y0, 20) << c.what;
    EXPECT_FLOAT_EQ(b.textX, b.x0 + 3) << c.what;
  }
}
