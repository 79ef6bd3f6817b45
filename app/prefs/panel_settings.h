// Settings of the panels that the Preferences and the session configuration
// read and write besides the panels that act on them: the dock's auto-hide
// and pins, the viewer's hover indicators, info bar and dismissed notices,
// and track B's version preload. Kept here, below the panels, so that both
// reach them. UI thread, except the preload switch.
#pragma once

#include <atomic>
#include <set>
#include <string>

// Panels auto-hide and slide in from their edges (also in full screen).
extern bool g_auto_hide_panels;
// The timeline overlay is kept in while pinned.
extern bool g_timeline_pinned;
// The side panels and the top bar, while panels are overlays, stay in while
// pinned.
extern bool g_left_panel_pinned, g_right_panel_pinned, g_top_bar_pinned;

// Shown by default; saved as "show_hover_indicators".
extern bool g_show_hover_indicators;
// Kept in the session configuration as "info_bar_enabled", "info_bar_on_top"
// and "info_bar" (the spec lives with the burn-in model).
extern bool g_show_info_bar;
extern bool g_info_bar_on_top;
// The notices dismissed for good ("alpha", "layers"); the set is kept with
// the session configuration.
extern std::set<std::string> g_dismissed_viewer_notices;

// "preload_b_versions" of the session configuration.
extern std::atomic<bool> g_preload_b_versions;
