#include "app/status/status_density.h"

#include <gtest/gtest.h>

namespace {

DensityMetricsInputs Skinned(float scale, float font) {
  DensityMetricsInputs in;
  in.skinned = true;
  in.scale = scale;
  in.font_size = font;
  in.frame_height = font + 6.0f;
  in.window_padding_y = 8.0f;
  in.window_border_size = 1.0f;
  in.work_h = 1000.0f;
  return in;
}

TEST(DensityMetrics, HeaderHeightFollowsTheSkinRule) {
  struct Case {
    float scale, font, h;
  } cases[] = {
      {1.0f, 14.0f, 24.0f},   // 14 + 2 * ceil(5)
      {1.0f, 13.0f, 25.0f},   // odd gaps round up on both sides
      {1.0f, 30.0f, 30.0f},   // a font above T gives the font size
      {2.0f, 28.0f, 48.0f},   // T = 48
      {0.0f, 14.0f, 24.0f},   // no scale yet: T = 24
      {1.5f, 20.0f, 36.0f},   // T = max(33, 36)
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(DensityHeaderHeight(Skinned(c.scale, c.font)), c.h) << c.scale << " " << c.font;
  DensityMetricsInputs classic = Skinned(1.0f, 14.0f);
  classic.skinned = false;
  classic.frame_height = 19.0f;
  EXPECT_FLOAT_EQ(DensityHeaderHeight(classic), 19.0f);
}

TEST(DensityMetrics, SkinnedBlockAtScaleOne) {
  const nlohmann::json j = DensityMetricsJson(Skinned(1.0f, 14.0f));
  EXPECT_TRUE(j["skinned"].get<bool>());
  EXPECT_EQ(j["tab_bar"], (nlohmann::json{{"h", 24.0}, {"pad_x", 6.0}, {"gap_x", 2.0}, {"under", 6.0}}));
  EXPECT_EQ(j["section_header"], (nlohmann::json{{"h", 24.0}, {"under", 6.0}}));
  // Complete level: 42 + 30 + 50 + 117 + 20 + 8.
  EXPECT_DOUBLE_EQ(j["timeline_content_px"].get<double>(), 267.0);
}

TEST(DensityMetrics, ClassicBlockUsesTheStyle) {
  DensityMetricsInputs in = Skinned(1.0f, 13.0f);
  in.skinned = false;
  in.frame_height = 19.0f;
  in.frame_padding_x = 4.0f;
  in.item_inner_spacing_x = 5.0f;
  in.item_spacing_y = 3.0f;
  const nlohmann::json j = DensityMetricsJson(in);
  EXPECT_FALSE(j["skinned"].get<bool>());
  EXPECT_EQ(j["tab_bar"], (nlohmann::json{{"h", 19.0}, {"pad_x", 4.0}, {"gap_x", 5.0}, {"under", 3.0}}));
  EXPECT_EQ(j["section_header"]["under"], 3.0);
  EXPECT_EQ(j["factory_bottom_split"].get<double>(), 0.25999999046325684);
  EXPECT_TRUE(j["timeline_content_px"].is_null());
}

TEST(DensityMetrics, FactoryBottomSplit) {
  // top = ceil(42 + 1) = 43, avail = 957, q = 248.82: the 200 px row loses to q - c.
  DensityMetricsInputs in = Skinned(1.0f, 14.0f);
  const float q = 0.26f * 957.0f;
  const float c = 2.0f + 20.0f;
  EXPECT_FLOAT_EQ(DensityFactoryBottomSplit(in), std::max(std::min(200.0f, q), q - c) / 957.0f);
  // A tall window: the 200 px row wins over q - c.
  in.work_h = 3000.0f;
  EXPECT_FLOAT_EQ(DensityFactoryBottomSplit(in), std::max(200.0f, 0.26f * 2957.0f - c) / 2957.0f);
  // No room under the top bar.
  in.work_h = 40.0f;
  EXPECT_FLOAT_EQ(DensityFactoryBottomSplit(in), 0.26f);
}

TEST(DensityMetrics, TimelineContentAtEssentialLevel) {
  // 18 + 32 + 6 + 10 + 44 + 2 + 2 + 6 + 34 + 8.
  EXPECT_FLOAT_EQ(DensityTimelineContentPx(true, 8.0f, 1.0f), 162.0f);
  EXPECT_FLOAT_EQ(DensityTimelineContentPx(true, 8.0f, 0.0f), 162.0f);
  EXPECT_FLOAT_EQ(DensityTimelineContentPx(true, 8.0f, 2.0f), 324.0f);
  // The padding counts only when positive.
  EXPECT_FLOAT_EQ(DensityTimelineContentPx(false, -5.0f, 1.0f), 259.0f);
}

}  // namespace
