// The Color menu's grading entries (edit track, before/after, white balance,
// stages, grade and presets) and the "Curves" and "Hue Ranges" windows they
// open. UI thread.
#pragma once

#include "app/grading/hue_ranges_editor.h"

extern bool g_show_curves_window;
extern bool g_show_hue_ranges_window;
extern HueRangesViewState g_hue_ranges_view_window;

// Drawn by the Color menu after its own entries.
void DrawColorMenuExtras();
// Once per frame: the two windows while their flags are set.
void DrawGradingWindows();
