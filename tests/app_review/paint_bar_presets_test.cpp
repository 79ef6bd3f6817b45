// The paint bar's presets as the popover saves and applies them, and the
// brush size's factor to 1080-line pixels.
#include <gtest/gtest.h>

#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_setting.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_state.h"
#include "app/review/paint_tools_kept.h"

TEST(PaintBarSizeFactor, FromThePictureOnScreen) {
  const struct {
    // The expected factors fit 1.35 (1080 / 800) times the width-to-height ratio, with the ratio
    // held at 1 for square or upright pictures: 16:9 gives 1.35 * 16 / 9 = 2.4, 4:3 gives 1.8, and
    // 1080x1920 stays at 1.35. Sizes of 0x0 and 1x1 get the 16:9 factor, while 2x2 already counts
    // as a square picture.
    int w, h;
    float factor;
  } cases[] = {{1920, 1080, 2.4f}, {320, 240, 1.8f}, {1080, 1920, 1.35f}, {1, 1, 2.4f}, {0, 0, 2.4f}, {2, 2, 1.35f}};
  for (const auto& c : cases) EXPECT_NEAR(PaintBarSizeFactor(c.w, c.h), c.factor, 1e-4) << c.w << "x" << c.h;
  // 10/3 stored shows 8 on 16:9; 24 typed keeps 10.
  EXPECT_NEAR(10.0f / 3.0f * PaintBarSizeFactor(1920, 1080), 8.0f, 1e-4);
  EXPECT_NEAR(24.0f / PaintBarSizeFactor(1280, 720), 10.0f, 1e-4);
}

namespace {

struct Presets : ::testing::Test {
  int tool = 0;
  bool kept = false;
  void SetUp() override {
    g_paint_tool_settings = PaintTools();
    g_paint_tool_settings.settings.liveTool = 0;
    InstallActivePaintTool([this] { return tool; });
    // The first hook reads the kept flag and the second takes a tool switch. Both, like the
    // active-tool callback above, capture this fixture, so TearDown has to uninstall them before
    // the fixture is destroyed.
    InstallPaintToolHooks({[this] { return kept; }, [this](int t, bool k) {
                             tool = t;
                             kept = k;
                           }});
    Brush(0.2f, 7.0f, 0.5f);
  }
  void TearDown() override {
    InstallActivePaintTool(nullptr);
    InstallPaintToolHooks({});
    g_paint_tool_settings = PaintTools();
  }
  static void Brush(float red, float size, float opacity) {
    g_paint_color[0] = red, g_paint_color[1] = 0, g_paint_color[2] = 0, g_paint_color[3] = 1;
    g_paint_color_user_set = true;
    g_paint_size = size;
    g_paint_opacity = opacity;
    g_paint_feather = 0.25f;
  }
};

}  // namespace

TEST_F(Presets, SavedUnderATrimmedNameAndAppliedWithItsTool) {
  ASSERT_TRUE(SavePaintBarPresetNow("  Mine\t"));
  ASSERT_EQ(g_paint_tool_settings.presets.size(), 1u);
  EXPECT_EQ(g_paint_tool_settings.presets[0].name, "Mine");
  EXPECT_FALSE(SavePaintBarPresetNow("   ")) << "a name of blanks only";

  // Another tool and another brush, then the preset.
  tool = 2;
  // Tool, size, opacity and red now differ from what was saved, so the checks on them below pass
  // only if applying the preset writes them back.
  g_paint_tool_settings.settings.liveTool = 2;
  Brush(0.9f, 30.0f, 1.0f);
  ApplyPaintBarPresetNow(g_paint_tool_settings.presets[0]);
  EXPECT_EQ(tool, 0);
  EXPECT_EQ(g_paint_tool_settings.previousActiveTool, 0);
  EXPECT_FLOAT_EQ(g_paint_size, 7.0f);
  EXPECT_FLOAT_EQ(g_paint_opacity, 0.5f);
  EXPECT_FLOAT_EQ(g_paint_feather, 0.25f);
  EXPECT_FLOAT_EQ(g_paint_color[0], 0.2f);
  EXPECT_TRUE(g_paint_color_user_set);
}

TEST_F(Presets, AnExistingNameIsReplacedAndTheThirtyThirdRefused) {
  ASSERT_TRUE(SavePaintBarPresetNow("A"));
  Brush(0.2f, 12.0f, 0.5f);
  ASSERT_TRUE(SavePaintBarPresetNow("A "));
  ASSERT_EQ(g_paint_tool_settings.presets.size(), 1u);
  EXPECT_FLOAT_EQ(g_paint_tool_settings.presets[0].bar.tools[0].size, 12.0f);
  // "A" holds one place and P1 to P31 take the other 31, which makes 32. A new name is then
  // refused, but an existing one such as P3 needs no new place.
  for (int i = 1; i < 32; ++i) ASSERT_TRUE(SavePaintBarPresetNow("P" + std::to_string(i)));
  EXPECT_EQ(g_paint_tool_settings.presets.size(), 32u);
  EXPECT_FALSE(SavePaintBarPresetNow("One more"));
  EXPECT_TRUE(SavePaintBarPresetNow("P3")) << "replacing still works when full";
  EXPECT_EQ(g_paint_tool_settings.presets.size(), 32u);
}
