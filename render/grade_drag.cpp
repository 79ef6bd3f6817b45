/*
 * Turns horizontal mouse movement into changes of one grading value. ToggleGradeDragMode picks the
 * value through four flags, ActiveGradeDragMode reads them back as a single mode, and
 * GradeDragStep applies the movement to the grade that g_edit_target selects. The headline follows
 * the same mode.
 */
#include "render/grade_drag.h"

#include <algorithm>

#include "render/grade_state.h"
#include "render/grading_shader.h"

bool g_exposure_mode_active = false;
bool g_gamma_mode_active = false;
bool g_contrast_mode_active = false;
bool g_brightness_mode_active = false;
int g_edit_target = 0;

// The flags are plain globals, so if several are set the first in this order wins.
GradeDragMode ActiveGradeDragMode() {
  if (g_exposure_mode_active) return GradeDragMode::Exposure;
  if (g_gamma_mode_active) return GradeDragMode::Gamma;
  if (g_contrast_mode_active) return GradeDragMode::Contrast;
  if (g_brightness_mode_active) return GradeDragMode::Brightness;
  return GradeDragMode::None;
}

void ToggleGradeDragMode(GradeDragMode mode) {
  bool* flags[] = {&g_exposure_mode_active, &g_gamma_mode_active, &g_contrast_mode_active, &g_brightness_mode_active};
  const GradeDragMode order[] = {GradeDragMode::Exposure, GradeDragMode::Gamma, GradeDragMode::Contrast,
                                 GradeDragMode::Brightness};
  // Flips the chosen flag and clears the rest: choosing Gamma during Exposure switches over,
  // choosing Gamma again ends it. None matches no entry and clears all four.
  for (int i = 0; i < 4; ++i) *flags[i] = order[i] == mode ? !*flags[i] : false;
}

void ApplyGradeDrag(GradeDragMode mode, float dx, GradingParams& g) {
  switch (mode) {
    case GradeDragMode::Exposure:
      g.exposure += 0.05f * dx;
      break;
    case GradeDragMode::Gamma:
      // The floor keeps gamma above zero: 0.05 with dx -10 would reach -0.15 and becomes 0.01.
      g.gamma = std::max(g.gamma + 0.02f * dx, 0.01f);
      break;
    case GradeDragMode::Contrast:
      g.contrast = std::max(g.contrast + 0.01f * dx, 0.01f);
      break;
    case GradeDragMode::Brightness:
      g.brightness += 0.005f * dx;
      break;
    case GradeDragMode::None:
      break;
  }
}

bool GradeDragStep(bool hovered, bool left_dragging, bool middle_dragging, float dx) {
  const GradeDragMode mode = ActiveGradeDragMode();
  if (!hovered || mode == GradeDragMode::None || !(left_dragging || middle_dragging)) return false;
  // Any target other than 1 edits track A.
  const bool b = g_edit_target == 1;
  ApplyGradeDrag(mode, dx, b ? gdata.grade_b : gdata.grade_a);
  // The colour panel takes the new values of track A rather than its own.
  if (!b && dx != 0.0f) g_grading_set_externally.exchange(true);
  return true;
}

const char* GradeModeHeadline() {
  switch (ActiveGradeDragMode()) {
    case GradeDragMode::Exposure:
      return "EXPOSURE MODE ACTIVE [Drag L/R]";
    case GradeDragMode::Gamma:
      return "GAMMA MODE ACTIVE [Drag L/R]";
    case GradeDragMode::Contrast:
      return "CONTRAST MODE ACTIVE [Drag L/R]";
    case GradeDragMode::Brightness:
      return "BRIGHTNESS MODE ACTIVE [Drag L/R]";
    case GradeDragMode::None:
      break;
  }
  return "";
}
