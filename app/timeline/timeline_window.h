// app/timeline holds the timeline window: playback toolbar, ruler, track rows,
// one-line and edit views. It may use app/prefs, app/routes, app/keymap, the
// loop's state, app/core and the libraries below app; no other panel folder.
//
// The window that holds the "Timeline & Version Board" panel: which of its
// two tabs are wanted and which one a request brings to the front, its
// pinned flag and the height of its overlay form (kept in the session
// configuration), and the splitter that sets that height while panels are
// overlays. The dock layer places and slides the window itself.
#pragma once

#include <nlohmann/json.hpp>

#include "ui/dock/dock_host.h"

extern bool g_show_timeline;      // the Timeline tab is wanted
extern bool g_show_matrix_view;   // the Version Board tab is wanted
extern bool g_select_timeline_tab;       // bring the Timeline tab to the front at the next draw
extern bool g_select_version_board_tab;  // the same for the Version Board
// The cursor's screen y before the tab body, the body's top y and the
// cursor's y at the start of the Timeline tab's body, as last drawn.
extern float g_timeline_body_top[3];
// The overlay's height in unscaled pixels (280 at start).
extern float g_bottom_panel_height;
// The one-line timeline is chosen at the Essential level, at the Complete level.
extern bool g_timeline_one_line[2];

inline constexpr float kBottomPanelMinPx = 100.0f;

// The overlay's height in pixels: the kept height at the scale, or the
// one-line height in full screen while the level's one-line form is chosen.
float TimelineOverlayHeightPx(bool fullscreen);
// The kept height (unscaled) for the pointer at `pointer_y` while the
// splitter is dragged: at least 100, at most 90 % of the work height.
float BottomPanelHeightForPointer(float work_bottom, float work_h, float pointer_y, float scale);

// The panel's body: the tab bar "TimelineVersionBoardTabs" with the wanted
// tabs; the content of each comes with the timeline itself.
void DrawTimelinePanelBody();
// Each frame before the dock host lays out: keeps the panel's open flag
// and the two wishes in step (closing the window drops both).
void SyncTimelineWindowWishes();
// Each frame after the dock host began, while the timeline is an overlay
// at `rect` with slide `slide`: the band on its top edge that drags its
// height. True while it is being dragged.
bool TimelineOverlaySplitter(const DockArea& work, const DockArea& rect, float slide, bool fullscreen);
bool TimelineOverlaySplitterDragged();

// The pinned flag and the overlay height from the session configuration
// ("timeline_pinned", "bottom_panel_height"); wrong types are ignored.
void ApplyTimelineWindowSettings(const nlohmann::json& config);
void LoadTimelineWindowSettings();
void SaveTimelineWindowSettings();

// The pin button in the panel's tab row, as last drawn.
extern DockArea g_timeline_pin_rect;
void NoteTimelinePinDrawn();

// The "timeline" object of the "windows" report.
nlohmann::json TimelineWindowStatusJson();
