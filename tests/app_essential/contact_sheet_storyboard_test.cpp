#include "app/essential/contact_sheet_storyboard.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/essential/contact_sheet_color_match.h"

namespace {

TEST(StoryboardSlices, FramesFromHeadToTail) {
  struct Case {
    int count, slices;
    std::vector<int> frames;
  };
  const Case cases[] = {
      {48, 3, {0, 23, 47}},
      {48, 5, {0, 11, 23, 35, 47}},
      {100, 8, {0, 14, 28, 42, 56, 70, 84, 99}},
      // Two frames: head and tail only, the middle slices fall on frame 0.
      {2, 3, {0, 0, 1}},
      // A single frame or an unknown count: every slice shows frame 0.
      {1, 3, {0, 0, 0}},
      {0, 5, {0, 0, 0, 0, 0}},
      // Fewer than two slices is read as two.
      {10, 1, {0, 9}},
  };
  for (const Case& c : cases) EXPECT_EQ(CsSliceFrames(c.count, c.slices), c.frames) << c.count << "/" << c.slices;
  // Sixteen slices of a long clip: distinct, rising, last on the last frame.
  const std::vector<int> f = CsSliceFrames(1000, 16);
  ASSERT_EQ(f.size(), 16u);
  for (std::size_t k = 1; k < f.size(); ++k) EXPECT_GT(f[k], f[k - 1]);
  EXPECT_EQ(f.back(), 999);
}

TEST(StoryboardSlices, CountsAndCaptions) {
  for (int n : {3, 5, 8, 12, 16}) EXPECT_EQ(CsValidSlices(n), n);
  for (int n : {0, 4, 17, -3}) EXPECT_EQ(CsValidSlices(n), 3);
  EXPECT_EQ(CsStripSliceCaption(0, 3, 0), "In (Head)  F:0");
  EXPECT_EQ(CsStripSliceCaption(1, 3, 23), "Mid  F:23");
  EXPECT_EQ(CsStripSliceCaption(2, 3, 47), "Out (Tail)  F:47");
  EXPECT_EQ(CsActiveSliceCaption(36, 24), "F: 36 (01:12)");
  // 23.976 rounds to 24 frames a second; 29.97 to 30.
  EXPECT_EQ(CsActiveSliceCaption(47, 23.976), "F: 47 (01:23)");
  EXPECT_EQ(CsActiveSliceCaption(95, 29.97), "F: 95 (03:05)");
}

CsGridInput Grid() {
  CsGridInput g;
  g.origin_x = 100;
  g.origin_y = 50;
  g.card_w = 220;
  g.gap = 24;
  g.top = 24;
  g.label = 60;
  return g;
}

TEST(StoryboardLayout, StripsStackAndSlicesFollowTheHeader) {
  CsGridInput g = Grid();
  const float h = 0.95f * 0.5625f * 220;  // 117.5625
  const CsStoryboardStrip s0 = LayoutStoryboardStrip(g, 0, 3);
  const CsStoryboardStrip s2 = LayoutStoryboardStrip(g, 2, 3);
  EXPECT_FLOAT_EQ(s0.pitch, h + 38);
  EXPECT_FLOAT_EQ(s0.header.x0, 124);
  EXPECT_FLOAT_EQ(s0.header.x1, 124 + 175);
  EXPECT_FLOAT_EQ(s0.header.y0, 74);
  EXPECT_FLOAT_EQ(s2.header.y0, std::round(50 + 24 + 2 * (h + 38)));
  ASSERT_EQ(s0.slices.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const CsRect& r = s0.slices[k];
    EXPECT_NEAR(r.x1 - r.x0, 0.95f * 220, 1.0f);
    EXPECT_NEAR(r.y1 - r.y0, h, 1.0f);
    EXPECT_FLOAT_EQ(r.y0, s0.header.y0);
    // Beside the header and each other, never overlapping.
    EXPECT_GT(r.x0, k == 0 ? s0.header.x1 : s0.slices[k - 1].x1);
  }
  // Zoom and pan move and scale everything alike.
  g.zoom = 2;
  g.pan_x = 10;
  g.pan_y = -20;
  const CsStoryboardStrip z = LayoutStoryboardStrip(g, 1, 3);
  EXPECT_FLOAT_EQ(z.header.x0, std::round(100 + 10 + 24 * 2));
  EXPECT_FLOAT_EQ(z.header.y0, std::round(50 - 20 + (24 + h + 38) * 2));
  EXPECT_NEAR(z.slices[0].x1 - z.slices[0].x0, 2 * 0.95f * 220, 1.0f);
}

TEST(StoryboardLayout, ActiveClipSlicesFillTheGridSlots) {
  const CsGridInput g = Grid();
  const std::vector<CsCellLayout> c = LayoutActiveClipSlices(g, 4, 5);
  ASSERT_EQ(c.size(), 5u);
  // Four to a row, the fifth at the start of the second row.
  EXPECT_FLOAT_EQ(c[1].card.x0 - c[0].card.x0, 244);
  EXPECT_FLOAT_EQ(c[4].card.x0, c[0].card.x0);
  EXPECT_FLOAT_EQ(c[4].card.y0 - c[0].card.y0, std::round(0.5625f * 220 + 60 + 24));
  EXPECT_EQ(LayoutActiveClipSlices(g, 0, 1).size(), 2u);
}

ImageColorStats Stats(double r, double g, double b, double spread, double sat) {
  ImageColorStats s;
  s.count = 100;
  s.mean_r = r;
  s.mean_g = g;
  s.mean_b = b;
  s.mean_luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  s.luma_stddev = spread;
  s.mean_saturation = sat;
  return s;
}

TEST(ColorMatch, ExposureGainsContrastAndSaturation) {
  GradingParams master;
  master.exposure = 0.5f;
  master.contrast = 1.2f;
  const ImageColorStats grey = Stats(0.2, 0.2, 0.2, 0.05, 0.3);
  struct Case {
    const char* what;
    ImageColorStats target;
    float exposure;
  };
  const Case cases[] = {
      {"twice as bright", Stats(0.4, 0.4, 0.4, 0.1, 0.3), 0.5f - 1.0f},
      {"100 times darker: clamped at 16x", Stats(0.002, 0.002, 0.002, 0.0005, 0.3), 0.5f + 4.0f},
      {"as bright", grey, 0.5f},
  };
  for (const Case& c : cases) {
    const CsColorMatch m = CsMatchGradeToMaster(master, &grey, &c.target, false);
    EXPECT_TRUE(m.matched) << c.what;
    EXPECT_NEAR(m.grade.exposure, c.exposure, 1e-4) << c.what;
    // Same relative spread as the master: its contrast stays.
    EXPECT_NEAR(m.grade.contrast, 1.2f, 1e-4) << c.what;
  }
  // A green target matched to a grey master: green gain down, red and blue up.
  const ImageColorStats green_stats = Stats(0.1, 0.4, 0.1, 0.05, 0.6);
  const CsColorMatch green = CsMatchGradeToMaster(master, &grey, &green_stats, false);
  EXPECT_GT(green.grade.rgb[0], 1.0f);
  EXPECT_LT(green.grade.rgb[1], 1.0f);
  EXPECT_GT(green.grade.rgb[2], 1.0f);
  // Half the saturation measure of the target's: saturation halves.
  EXPECT_NEAR(green.grade.saturation, 0.5f, 1e-4);
  // A target with no red at all keeps the master's red gain (no ratio to use);
  // a far redder one is clamped at a quarter.
  const ImageColorStats no_red_stats = Stats(0.0, 0.3, 0.3, 0.05, 0.3);
  const CsColorMatch no_red = CsMatchGradeToMaster(master, &grey, &no_red_stats, false);
  EXPECT_FLOAT_EQ(no_red.grade.rgb[0], 1.0f);
  const ImageColorStats red_stats = Stats(4.0, 0.1, 0.1, 0.05, 0.3);
  const CsColorMatch red = CsMatchGradeToMaster(master, &grey, &red_stats, false);
  EXPECT_FLOAT_EQ(red.grade.rgb[0], 0.25f);
  // A flat target (no spread) keeps the master's contrast untouched.
  const ImageColorStats flat = Stats(0.3, 0.3, 0.3, 0, 0.3);
  EXPECT_FLOAT_EQ(CsMatchGradeToMaster(master, &grey, &flat, false).grade.contrast, 1.2f);
}

TEST(ColorMatch, CopiesTheMastersGradeWhenNothingIsMeasured) {
  GradingParams master;
  master.exposure = -0.75f;
  master.rgb[2] = 1.5f;
  const ImageColorStats bright = Stats(0.8, 0.8, 0.8, 0.1, 0.2);
  ImageColorStats black = Stats(0, 0, 0, 0, 0);
  ImageColorStats empty;
  struct Case {
    const char* what;
    const ImageColorStats* m;
    const ImageColorStats* t;
    bool copy_only;
  };
  const Case cases[] = {{"copy only", &bright, &bright, true},
                        {"no master thumbnail", nullptr, &bright, false},
                        {"no target thumbnail", &bright, nullptr, false},
                        {"black target", &bright, &black, false},
                        {"no pixels", &bright, &empty, false}};
  for (const Case& c : cases) {
    const CsColorMatch m = CsMatchGradeToMaster(master, c.m, c.t, c.copy_only);
    EXPECT_FALSE(m.matched) << c.what;
    EXPECT_TRUE(GradesEqualBytes(m.grade, master)) << c.what;
  }
}

TEST(ContactSheetTrace, SamplesAverageNinePixelsKeptInside) {
  // 4 x 3 picture: red rises along x (0, 30, 60, 90), green along y (0, 100, 200).
  const int w = 4, h = 3;
  std::vector<std::uint8_t> px(w * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(y * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(30 * x);
      p[1] = static_cast<std::uint8_t>(100 * y);
      p[2] = 7;
      p[3] = 255;
    }
  const std::vector<std::uint8_t> s = CsTraceSamples(px, w, h, {{0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}});
  ASSERT_EQ(s.size(), 9u);
  // Centre (2, 1): columns 1..3, rows 0..2.
  EXPECT_EQ(s[0], 60);
  EXPECT_EQ(s[1], 100);
  EXPECT_EQ(s[2], 7);
  // Top-left corner: the edge pixels count again for those outside.
  EXPECT_EQ(s[3], (0 + 0 + 30) * 3 / 9);
  EXPECT_EQ(s[4], (0 + 0 + 100) * 3 / 9);
  // Bottom-right: (4, 3) is kept at (3, 2).
  EXPECT_EQ(s[6], (60 + 90 + 90) * 3 / 9);
  EXPECT_EQ(s[7], (100 + 200 + 200) * 3 / 9);
  // A buffer shorter than its size says gives no samples.
  EXPECT_TRUE(CsTraceSamples(std::vector<std::uint8_t>(10), w, h, {{0.5f, 0.5f}}).empty());
}

}  // namespace
