/*
 * Checks how a horizontal drag changes a grade: the step and floor of each mode, which mode wins
 * when several flags are set, and how a toggle clears the others. The mode flags, the edit target
 * and both grades are globals, so tests that touch them hold a Modes guard, which resets them on
 * entry and exit. GradeDragStep takes its mode and grade from that state, while ApplyGradeDrag
 * changes the grade it is handed and needs no guard.
 */
#include "render/grade_drag.h"

#include <gtest/gtest.h>

#include "render/grade_state.h"
#include "render/grading_shader.h"

namespace {

struct Modes {
  Modes() { Off(); }
  ~Modes() { Off(); }
  void Off() {
    g_exposure_mode_active = g_gamma_mode_active = g_contrast_mode_active = g_brightness_mode_active = false;
    g_edit_target = 0;
    g_grading_set_externally = false;
    gdata.grade_a = GradingParams();
    gdata.grade_b = GradingParams();
  }
};

TEST(GradeDrag, StepsAndFloors) {
  GradingParams g;
  // Ten units add 0.5, so one unit is 0.05; the four units dragged in the next test give 0.2.
  ApplyGradeDrag(GradeDragMode::Exposure, 10, g);
  EXPECT_FLOAT_EQ(g.exposure, 0.5f);
  ApplyGradeDrag(GradeDragMode::Gamma, -1000, g);
  EXPECT_FLOAT_EQ(g.gamma, 0.01f);
  ApplyGradeDrag(GradeDragMode::Contrast, -1000, g);
  EXPECT_FLOAT_EQ(g.contrast, 0.01f);
  ApplyGradeDrag(GradeDragMode::Brightness, -100, g);
  EXPECT_FLOAT_EQ(g.brightness, -0.5f);  // may go negative
  // Gamma climbs from the stored floor: 0.01 plus 50 units of 0.02 is 1.01.
  ApplyGradeDrag(GradeDragMode::Gamma, 50, g);
  EXPECT_FLOAT_EQ(g.gamma, 1.01f);
}

TEST(GradeDrag, FirstModeWinsAndTakesTheDrag) {
  Modes m;
  EXPECT_FALSE(GradeDragStep(true, false, true, 4));  // no mode: the middle drag pans
  EXPECT_STREQ(GradeModeHeadline(), "");
  g_contrast_mode_active = true;
  g_exposure_mode_active = true;
  EXPECT_EQ(ActiveGradeDragMode(), GradeDragMode::Exposure);
  EXPECT_STREQ(GradeModeHeadline(), "EXPOSURE MODE ACTIVE [Drag L/R]");
  EXPECT_FALSE(GradeDragStep(false, true, false, 4));  // not over the picture
  EXPECT_FALSE(GradeDragStep(true, false, false, 4));  // no drag
  EXPECT_TRUE(GradeDragStep(true, false, true, 4));
  EXPECT_FLOAT_EQ(gdata.grade_a.exposure, 0.2f);
  EXPECT_FLOAT_EQ(gdata.grade_a.contrast, 1.0f);
  EXPECT_TRUE(g_grading_set_externally.load());
  g_grading_set_externally = false;
  g_exposure_mode_active = false;
  // Target 1 sends the drag to grade_b, and unlike an edit of grade_a it must leave the external
  // flag false.
  g_edit_target = 1;
  EXPECT_TRUE(GradeDragStep(true, true, false, 10));
  EXPECT_FLOAT_EQ(gdata.grade_b.contrast, 1.1f);
  EXPECT_FLOAT_EQ(gdata.grade_a.contrast, 1.0f);
  EXPECT_FALSE(g_grading_set_externally.load());
  EXPECT_STREQ(GradeModeHeadline(), "CONTRAST MODE ACTIVE [Drag L/R]");
}

TEST(GradeDrag, ToggleKeepsAtMostOneModeOn) {
  Modes m;
  g_exposure_mode_active = g_contrast_mode_active = true;  // two on: a toggle leaves one
  ToggleGradeDragMode(GradeDragMode::Gamma);
  EXPECT_EQ(ActiveGradeDragMode(), GradeDragMode::Gamma);
  EXPECT_FALSE(g_exposure_mode_active || g_contrast_mode_active || g_brightness_mode_active);
  ToggleGradeDragMode(GradeDragMode::Brightness);
  EXPECT_EQ(ActiveGradeDragMode(), GradeDragMode::Brightness);
  EXPECT_FALSE(g_gamma_mode_active);
  ToggleGradeDragMode(GradeDragMode::Brightness);  // the one on goes off
  EXPECT_EQ(ActiveGradeDragMode(), GradeDragMode::None);
}

}  // namespace
