/*
 * Gives the shared panel settings their starting values: all off or empty except hover indicators
 * and track B's version preload.
 */
#include "app/prefs/panel_settings.h"

bool g_auto_hide_panels = false;
bool g_timeline_pinned = false;
bool g_left_panel_pinned = false, g_right_panel_pinned = false, g_top_bar_pinned = false;

bool g_show_hover_indicators = true;
bool g_show_info_bar = false;
bool g_info_bar_on_top = false;
std::set<std::string> g_dismissed_viewer_notices;

std::atomic<bool> g_preload_b_versions{true};
