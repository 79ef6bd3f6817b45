// The Color menu's grading entries (edit track, before/after, white balance,
// stages, grade and presets) and the "Curves" and "Hue Ranges" windows they
// open. UI thread.
#pragma once

#include <functional>
#include <string>

#include "app/grading/hue_ranges_editor.h"

extern bool g_show_curves_window;
extern bool g_show_hue_ranges_window;
extern HueRangesViewState g_hue_ranges_view_window;

// Drawn by the Color menu after its own entries; `note_item` records the
// last drawn item's rectangle under its label (the menu bar's record).
void DrawColorMenuExtras(const std::function<void(const std::string& label)>& note_item);
// Once per frame: the two windows while their flags are set.
void DrawGradingWindows();
