// The "Timeline & Version Board" panel's controller: the tab bar and the
// Timeline tab (header numbers and range, ruler with the loop range,
// brackets, cache line and playhead tag, the track area and the legend),
// and the records of what it drew for the automation status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/player_context.h"  // TimelinePanelInputs, TimelinePanelContext
#include "app/timeline/timeline_track_switches.h"
#include "playlist/playlist_ui_last.h"
#include "ui/timeline/ruler_parts.h"
#include "ui/timeline/timeline_panel_rules.h"

struct LoopState;
struct PlayerContext;
class RAMCache;

// What the timeline tab drew with its ruler (valid only in a frame that drew it).
struct TimelineGeom {
  bool valid = false;
  float dpi_scale = 1;
  float ruler_rect[4] = {0, 0, 0, 0};
  float track_x = 0, track_w = 0;
  float in_x = 0, out_x = 0;
  BracketTab in_grab, out_grab;
  bool in_shown = false, out_shown = false;
  CacheLineGeom cache_a, cache_b;
};
extern TimelineGeom g_timeline_geom;
extern TimelineRulerLast g_timeline_ui_ruler;
extern std::vector<int> g_timeline_ui_ticks;
extern TimelineFit g_timeline_fit;
extern std::vector<SessionUiRect> g_earlier_mark_rects;
extern int g_earlier_marks_frame;
extern bool g_playhead_tag_held;
// True while a bracket's type-in field is open.
bool TimelineBracketTyping();

// Track-area switches (none is saved).
extern bool g_track_a_had_sound, g_track_b_had_sound;

// Publishes what the loop hands the panels (PublishPanelInputs, with the
// active layer); also clears the geometry record for the frame (and the
// bracket gesture when the previous frame drew no ruler).
void PublishTimelinePanelFrame(const TimelinePanelInputs& in);

// Draws the tab bar "TimelineVersionBoardTabs" and the open tab's body.
void DrawTimelineContent(PlayerContext& ctx);
