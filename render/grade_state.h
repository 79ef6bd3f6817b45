// The live grade state the automation and the colour panel share beside
// gdata: the channel each track shows, the flag that tells the panel a
// grade of track A was changed from outside it, and the grade clipboard.
#pragma once

#include <atomic>

#include "color/grading_params.h"

// 0 RGBA, 1 red, 2 green, 3 blue, 4 alpha, 5 luminance.
extern int g_channel_idx;
extern int g_channel_idx_b;

// Raised when track A's grade changes from outside the colour panel, so the
// panel takes the new values instead of writing its own over them.
extern std::atomic<bool> g_grading_set_externally;

// The copied grade that "Paste Grade" puts on the edited track or on the
// contact sheet's cards.
extern GradingParams g_cs_copied_grading;
extern bool g_cs_has_copied_grading;
