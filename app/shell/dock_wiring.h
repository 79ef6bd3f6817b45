// app/shell holds the window's frame: menus, top bar, dock wiring, dialogs,
// window modes, session restore. It may use the panel folders and everything
// below them.
//
// Connects the dock host to the main loop: the panels of the factory
// arrangement, the layout sections of "imgui.ini" with their saved views,
// the frame's dock pass, the factory reset and the dock facts of "windows".
#pragma once

#include <nlohmann/json.hpp>

#include "ui/dock/dock_host.h"
#include "ui/dock/saved_views.h"
#include "ui/dock/window_menu.h"

// Auto-hide and the panels' pins live in app/prefs/panel_settings.h.
// The timeline overlay: its slide amount (0 hidden, 1 shown) and the time
// its shortcut was last used (-1 none).
extern float g_anim_timeline;
extern double g_timeline_shortcut_time;
// The side panels and the top bar while panels are overlays: slide amounts
// (0 hidden, 1 shown), widths in unscaled pixels and the times their
// keyboard toggles called them (-1 none).
extern float g_anim_left, g_anim_right, g_anim_top;
extern float g_left_panel_width, g_right_panel_width;
extern double g_media_shortcut_time, g_inspector_shortcut_time, g_top_bar_shortcut_time;
// Holds the docked layout aside while the panels are overlays.
extern saved_layout::DockedLayoutKeeper g_layout_keeper;

// Once, right after the interface context is created and before the
// settings file is read: the dock's and the views' sections, and the
// panel windows the player has.
void InstallDockLayer();
// Once the session configuration is read: a pinned panel starts shown,
// fully opened.
void OpenPinnedPanelsAtStart();

// The saved views as they are now, and applying given ones.
saved_layout::SavedViews SavedViewsNow();
void ApplySavedViews(const saved_layout::SavedViews& views);

// The dock pass at the start of the interface frame: the layout keeper and
// a pending layout file, a rebuild asked through g_trigger_dock_rebuild,
// then the regions. The viewer's rectangle for this frame.
DockArea DockFrameBegin(bool fullscreen);

// Drops the saved layout (the settings, "imgui.ini" and "default_layout.txt"
// of the profile) and builds the factory arrangement at the next frame with
// both side panels open and no panel copy.
void ResetLayoutToFactoryDefault();
// "reset-layout": a layout held aside for overlays is dropped too, so the
// factory layout stays when the overlays end.
void ResetLayoutCommand();

// The Window menu's services bound to the player: the factory reset, the
// profile folder, the layout text to save, the program's folder. The A/B
// members are the main loop's to fill.
WindowMenuServices PlayerWindowMenuServices();

// The dock space as the last frame laid it out: the space, each region's
// rectangle (null when folded), each panel's place and rectangle, the chip.
nlohmann::json DockStatusJson();
