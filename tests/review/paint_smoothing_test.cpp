// Flattening of one quadratic piece (the turn test, the tolerance, the
// sample cap) and the smoothing of whole brush paths with their widths.
#include <gtest/gtest.h>

#include <cmath>

#include "review/paint_smoothing.h"

using paintdetail::AppendQuad;
using paintdetail::SmoothBrushPath;

namespace {

bool Same(PaintPt a, PaintPt b) { return a.x == b.x && a.y == b.y; }

}  // namespace

TEST(PaintAppendQuad, TurnOfMoreThanSevenHundredthsOfARadianEmits) {
  // A straight piece 5 px long, well within a 10 px tolerance, leaving at an
  // angle to the last chord (1, 0): only a turn of more than 0.07 rad makes
  // it emit before its end.
  const struct {
    double angle;
    bool emits_inside;
  } cases[] = {{0.0, false}, {0.06, false}, {-0.069, false}, {0.075, true}, {-0.2, true}};
  for (const auto& c : cases) {
    const PaintPt a{100, 100};
    const PaintPt d{static_cast<float>(std::cos(c.angle)), static_cast<float>(std::sin(c.angle))};
    const PaintPt b{a.x + 2.5f * d.x, a.y + 2.5f * d.y}, e{a.x + 5.0f * d.x, a.y + 5.0f * d.y};
    std::vector<PaintPt> out;
    PaintPt dir{1, 0};
    AppendQuad(out, dir, a, b, e, 10.0f);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(Same(out.back(), e)) << c.angle;
    EXPECT_EQ(out.size() > 1, c.emits_inside) << c.angle << ": " << out.size() << " points";
    EXPECT_NEAR(dir.x, e.x - (out.size() > 1 ? out[out.size() - 2].x : a.x), 1e-4) << "the last chord is kept";
  }
  // Without a direction yet nothing turns: a short piece is just its end.
  std::vector<PaintPt> out;
  PaintPt none{0, 0};
  AppendQuad(out, none, {0, 0}, {1, 1}, {2, 0}, 10.0f);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(Same(out[0], {2, 0}));
}

TEST(PaintAppendQuad, SampleCountIsHeldBetweenTwoAndEightThousand) {
  // A straight piece 81,920 px long at the smallest tolerance: every sample
  // step (10 px) is longer than the tolerance, so every sample is emitted and
  // the count shows the cap.
  std::vector<PaintPt> out;
  std::vector<float> params;
  PaintPt dir{0, 0};
  AppendQuad(out, dir, {0, 0}, {40960, 0}, {81920, 0}, 0.01f, &params);
  ASSERT_EQ(out.size(), 8192u);
  ASSERT_EQ(params.size(), 8192u);
  EXPECT_FLOAT_EQ(params[0], 1.0f / 8192.0f);
  EXPECT_FLOAT_EQ(out[0].x, 10.0f);
  EXPECT_EQ(params.back(), 1.0f);
  // A tolerance below 0.05 counts as 0.05: a 1 px piece takes 160 samples,
  // so its points lie 1/160 apart or more but never more than 0.05 apart.
  out.clear();
  params.clear();
  dir = {0, 0};
  AppendQuad(out, dir, {0, 0}, {0.5f, 0}, {1, 0}, 0.0f, &params);
  ASSERT_GE(out.size(), 2u);
  for (std::size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i].x - out[i - 1].x, 0.05f + 1e-5f);
  EXPECT_LE(out.size(), 160u);
  // A tiny piece still takes two samples: the midpoint is held back and the
  // end is emitted.
  out.clear();
  params.clear();
  dir = {0, 0};
  AppendQuad(out, dir, {0, 0}, {0.0005f, 0}, {0.001f, 0}, 1.0f, &params);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(params, std::vector<float>{1.0f});
}

TEST(PaintSmoothBrushPath, PathsAndWidths) {
  // Empty, and points all within 0.001 of the first.
  EXPECT_TRUE(SmoothBrushPath({}, 1.0f).empty());
  std::vector<float> w_out{9.0f};
  const std::vector<float> none;
  EXPECT_TRUE(SmoothBrushPath({}, 1.0f, &none, &w_out).empty());
  EXPECT_TRUE(w_out.empty()) << "widths in use come back empty too";
  const std::vector<PaintPt> huddle{{5, 5}, {5.0005f, 5}, {5, 5.0004f}};
  const std::vector<PaintPt> one = SmoothBrushPath(huddle, 1.0f);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(Same(one[0], {5, 5}));

  // Two points come back as they are, with their widths.
  const std::vector<float> w2{1.0f, 0.5f};
  w_out.clear();
  const std::vector<PaintPt> two = SmoothBrushPath({{0, 0}, {10, 0}}, 1.0f, &w2, &w_out);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(w_out, w2);

  // A width list of the wrong length is ignored and the output left alone.
  w_out = {7.0f};
  SmoothBrushPath({{0, 0}, {10, 0}, {20, 0}}, 1.0f, &w2, &w_out);
  EXPECT_EQ(w_out, std::vector<float>{7.0f});

  // A straight path: the midpoints and the last point always appear and
  // between them only the tolerance forces points.
  const std::vector<PaintPt> line{{0, 0}, {10, 0}, {20, 0}, {30, 0}};
  const std::vector<PaintPt> s = SmoothBrushPath(line, 4.0f);
  ASSERT_GE(s.size(), 5u);
  EXPECT_TRUE(Same(s.front(), {0, 0}));
  EXPECT_TRUE(Same(s.back(), {30, 0}));
  for (float mid : {5.0f, 15.0f, 25.0f}) {
    bool found = false;
    for (const PaintPt& p : s) found = found || (std::fabs(p.x - mid) < 1e-4f && p.y == 0.0f);
    EXPECT_TRUE(found) << mid;
  }
  for (std::size_t i = 1; i < s.size(); ++i) EXPECT_LE(s[i].x - s[i - 1].x, 4.0f + 1e-3f);

  // Widths along three points: the first and last keep their own factor and
  // every output point gets one.
  const std::vector<float> w3{1.0f, 0.2f, 0.6f};
  w_out.clear();
  const std::vector<PaintPt> t = SmoothBrushPath({{0, 0}, {40, 0}, {80, 0}}, 1.0f, &w3, &w_out);
  ASSERT_EQ(w_out.size(), t.size());
  EXPECT_FLOAT_EQ(w_out.front(), 1.0f);
  EXPECT_FLOAT_EQ(w_out.back(), 0.6f);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (std::fabs(t[i].x - 40.0f) < 0.6f) {
      // The middle piece at t = 0.5 weighs its ends (0.6, 0.4) and control 0.2.
      EXPECT_NEAR(w_out[i], 0.35f, 0.01f) << "near the middle sample";
    }
  }
}

TEST(PaintSmoothBrushPath, SharpCornerComesOutRounded) {
  // A right angle at (100, 0): the smoothed path passes inside the corner as
  // a run of short chords, none turning by much more than the threshold.
  const std::vector<PaintPt> s = SmoothBrushPath({{0, 0}, {100, 0}, {100, 100}}, 0.5f);
  EXPECT_TRUE(Same(s.back(), {100, 100}));
  float closest = 1e9f;
  int near_corner = 0;
  for (const PaintPt& p : s) {
    closest = std::min(closest, std::hypot(p.x - 100.0f, p.y));
    if (std::hypot(p.x - 100.0f, p.y - 0.0f) < 60.0f) ++near_corner;
  }
  EXPECT_GT(closest, 10.0f) << "the corner itself is cut";
  EXPECT_GT(near_corner, 15) << "the bend is a run of chords";
  for (std::size_t i = 2; i < s.size(); ++i) {
    const float ax = s[i - 1].x - s[i - 2].x, ay = s[i - 1].y - s[i - 2].y;
    const float bx = s[i].x - s[i - 1].x, by = s[i].y - s[i - 1].y;
    EXPECT_LT(std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by)), 0.2f) << "at point " << i;
  }
}
