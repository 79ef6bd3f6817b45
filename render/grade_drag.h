// The four drag grade modes of the picture: while one is on, a horizontal
// drag over the picture changes the edited track's exposure, gamma, contrast
// or brightness instead of panning or scrubbing. The modes are switched by
// keyboard actions; the viewer reads them here.
#pragma once

#include "color/grading_params.h"

extern bool g_exposure_mode_active;
extern bool g_gamma_mode_active;
extern bool g_contrast_mode_active;
extern bool g_brightness_mode_active;
// The track whose grade the modes change: 0 A, 1 B.
extern int g_edit_target;

enum class GradeDragMode { None, Exposure, Gamma, Contrast, Brightness };

// Flips `mode`; turning one on turns the other three off.
void ToggleGradeDragMode(GradeDragMode mode);

// The first mode on, in the order exposure, gamma, contrast, brightness.
GradeDragMode ActiveGradeDragMode();

// One frame's drag of dx pixels: exposure += 0.05 dx, gamma += 0.02 dx (at
// least 0.01), contrast += 0.01 dx (at least 0.01), brightness += 0.005 dx.
void ApplyGradeDrag(GradeDragMode mode, float dx, GradingParams& grade);

// The viewer's step for this frame: when a mode is on and the picture is
// hovered while the left or middle button drags, the edited grade follows the
// drag and true is returned (the drag is the mode's, not a pan).
bool GradeDragStep(bool hovered, bool left_dragging, bool middle_dragging, float dx);

// The headline notice of the mode on, or the empty text.
const char* GradeModeHeadline();
