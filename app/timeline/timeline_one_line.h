// The timeline folded into one scrub line with the toolbar.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "app/core/screen_rect.h"

struct PlayerContext;

// True when the panel is in its one-line form this frame (and it drew it);
// false when the caller draws the full panel. Only inside the panel's window.
bool DrawTimelineOneLine(PlayerContext& ctx);
// The toggle's picture: a bar and a chevron up (open) or down (fold).
void DrawTimelineOneLineGlyph(ImDrawList* dl, ImVec2 min, ImVec2 max, bool one_line, bool hovered, float scale);
// The toggle in the panel's title row; the click is applied by the next
// DrawTimelineOneLine.
void DrawTimelineOneLineToggle();

// The height the panel's window keeps above the one-line form (its tab
// rows), as last measured; 0 before the form was evaluated.
float TimelineOneLineChromePx();

// One frame of a drag on the full-screen overlay's top edge (UI thread):
// `wanted` is the overlay height the pointer asks for. Folds the current
// level into one line below the full timeline's least height and back out
// well above one line; otherwise sets the overlay's height. `offset` is the
// drag's, moved so the pointer keeps its place on the edge after a switch.
void TimelineOverlayEdgeDrag(float wanted, float work_h, bool fold, float* offset);

// What the one-line timeline drew last, for the status reply.
struct TimelineOneLineLast {
  int frame = -1;
  bool drawn = false;
  float panel_h = 0;
  float one_line_px = 0;
  float panel_px = 0;
  float full_min_px = 0;
  ScreenRect toggle;
  bool toggle_drawn = false;
  bool overlay = false;
  float thumbs_min_px = 0;
};
extern TimelineOneLineLast g_timeline_one_line_last;
extern ScreenRect g_one_line_scrub_rect;
extern ScreenRect g_one_line_panel_rect;
extern std::vector<float> g_one_line_mark_xs;

struct CompactNumber {
  std::string text;
  ScreenRect box;
  bool drawn = false;
};
struct CompactNumbersLast {
  CompactNumber first, last, current;
};
extern CompactNumbersLast g_compact_numbers;
