// The picture's display size, fit, zoom about the pointer, click and scrub
// rules, and the UVs of an ungraded picture.
#include <gtest/gtest.h>

#include <cmath>

#include "render/viewport_view.h"

namespace {

TEST(ViewportView, PixelAspectAndRotation) {
  // 1440 x 1080 without metadata is shown 1.33 times wider.
  const float par = PixelAspectFor(0, 1.0f, -1.0f, 1440, 1080, 1.0f);
  EXPECT_FLOAT_EQ(par, 1.33f);
  ViewVec d = DisplaySize(1440, 1080, 1.0f, par, 0);
  EXPECT_FLOAT_EQ(d.x, 1440.0f * 1.33f);
  EXPECT_FLOAT_EQ(d.y, 1080.0f);
  // A quarter turn swaps the roles.
  d = DisplaySize(1440, 1080, 1.0f, par, 1);
  EXPECT_FLOAT_EQ(d.x, 1080.0f);
  EXPECT_FLOAT_EQ(d.y, 1440.0f * 1.33f);
  // A half-size proxy of the same media is measured at its base size.
  EXPECT_FLOAT_EQ(PixelAspectFor(0, 1.0f, -1.0f, 720, 540, 0.5f), 1.33f);
  d = DisplaySize(720, 540, 0.5f, 1.0f, 0);
  EXPECT_FLOAT_EQ(d.x, 1440.0f);
  EXPECT_FLOAT_EQ(PixelAspectFor(0, 1.0f, 2.0f, 1920, 1080, 1.0f), 2.0f);  // metadata wins
  EXPECT_FLOAT_EQ(PixelAspectFor(0, 1.0f, -1.0f, 2880, 2160, 1.0f), 2.0f);
  EXPECT_FLOAT_EQ(PixelAspectFor(5, 1.7f, -1.0f, 10, 10, 1.0f), 1.7f);
  EXPECT_FLOAT_EQ(PixelAspectFor(9, 1.7f, -1.0f, 10, 10, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(DisplayScaleFor(0.0f, true, 0.25f, 0.5f), 0.25f);
  EXPECT_FLOAT_EQ(DisplayScaleFor(0.0f, false, 0.25f, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(DisplayScaleFor(0.0f, false, 0.25f, -1.0f), 1.0f);
}

TEST(ViewportView, FitTakesTheSmallerRatioAndResetsPan) {
  PictureView v;
  v.pan = {30, -4};
  const ViewVec shown = ApplyFit(v, {1920, 1080}, {960, 1000});
  EXPECT_FLOAT_EQ(v.zoom, 0.5f);
  EXPECT_FLOAT_EQ(shown.x, 960.0f);
  EXPECT_FLOAT_EQ(shown.y, 540.0f);
  EXPECT_FLOAT_EQ(v.pan.x, 0.0f);
  // Fit off keeps the zoom and pan.
  v.fit = false;
  v.zoom = 2.0f;
  v.pan = {5, 5};
  ApplyFit(v, {100, 100}, {1000, 1000});
  EXPECT_FLOAT_EQ(v.zoom, 2.0f);
  EXPECT_FLOAT_EQ(v.pan.x, 5.0f);
  const ViewVec tl = PictureTopLeft({10, 20}, {1000, 800}, {200, 100}, {5, -5});
  EXPECT_FLOAT_EQ(tl.x, 10 + 400 + 5);
  EXPECT_FLOAT_EQ(tl.y, 20 + 350 - 5);
}

TEST(ViewportView, WheelZoomKeepsThePointUnderThePointerAndItsBounds) {
  PictureView v;
  v.zoom = 1.0f;
  v.pan = {10, 20};
  const ViewVec c{500, 400}, m{700, 300};
  // The picture point under m, in picture pixels, before and after.
  auto point_under = [&](const PictureView& pv) {
    return ViewVec{(m.x - c.x - pv.pan.x) / pv.zoom, (m.y - c.y - pv.pan.y) / pv.zoom};
  };
  const ViewVec before = point_under(v);
  WheelZoom(v, 1.0f, m, c);
  EXPECT_FLOAT_EQ(v.zoom, 1.1f);
  EXPECT_FALSE(v.fit);
  EXPECT_FALSE(v.initial_fit);
  const ViewVec after = point_under(v);
  EXPECT_NEAR(before.x, after.x, 1e-3);
  EXPECT_NEAR(before.y, after.y, 1e-3);
  WheelZoom(v, -2.0f, m, c);
  EXPECT_NEAR(v.zoom, 0.99f, 1e-5);
  v.zoom = 100.0f;
  WheelZoom(v, 1.0f, m, c);
  EXPECT_FLOAT_EQ(v.zoom, 100.0f);
  v.zoom = 0.01f;
  WheelZoom(v, -1.0f, m, c);
  EXPECT_FLOAT_EQ(v.zoom, 0.01f);
}

TEST(ViewportView, ClickAndScrub) {
  EXPECT_TRUE(IsClick({10, 10}, {14.9f, 5.1f}));
  EXPECT_FALSE(IsClick({10, 10}, {15, 10}));
  EXPECT_FALSE(IsClick({10, 10}, {10, 15}));
  // The whole window width scrubs twice the clip.
  EXPECT_EQ(ScrubPlayhead(0, 0, 500, 1000, 100, -1), 99);  // capped at the last frame
  EXPECT_EQ(ScrubPlayhead(0, 0, 250, 1000, 100, -1), 50);
  EXPECT_EQ(ScrubPlayhead(40, 500, 400, 1000, 100, -1), 20);
  EXPECT_EQ(ScrubPlayhead(10, 500, 0, 1000, 100, -1), 0);   // never below 0
  EXPECT_EQ(ScrubPlayhead(10, 0, 900, 1000, 100, 60), 60);  // never past the out point
}

TEST(ViewportView, FlipsGoIntoTheUvsOnlyWithoutTheProgram) {
  const PictureUv with = PictureUvFor(true, true, true);
  EXPECT_EQ(with.u0, 0.0f);
  EXPECT_EQ(with.v1, 1.0f);
  const PictureUv h = PictureUvFor(false, true, false);
  EXPECT_EQ(h.u0, 1.0f);
  EXPECT_EQ(h.u1, 0.0f);
  EXPECT_EQ(h.v0, 0.0f);
  const PictureUv both = PictureUvFor(false, true, true);
  EXPECT_EQ(both.u0, 1.0f);
  EXPECT_EQ(both.v0, 1.0f);
  EXPECT_EQ(both.u1, 0.0f);
  EXPECT_EQ(both.v1, 0.0f);
}

}  // namespace
