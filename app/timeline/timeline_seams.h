// Call points of the timeline panel for parts this build does not have yet:
// the essential level's panel, paint-over marks and earlier-review marks
// (each does nothing until its part lands), and the note band.
#pragma once

#include <string>
#include <vector>

#include "playlist/playlist_ui_last.h"  // SessionUiRect

struct ImDrawList;
struct PlayerContext;

// A configured key action ("Set In Point", "Type In Point (Frame Number)",
// ...): pressed this frame; its chord text, empty while no keymap binds it.
bool TimelineActionPressed(const char* action);
std::string TimelineActionChord(const char* action);

// True when the essential interface level drew the timeline dock view itself
// (through the context's draw_essential_panel, which the loop installs).
bool DrawEssentialTimelinePanel(PlayerContext& ctx);

// Frames (0-based) of track A or B that hold at least one paint-over stroke.
std::vector<int> PaintOverFrames();
// Marks of earlier reviews on the ruler; true when one showed its tooltip.
bool DrawEarlierRulerMarks(ImDrawList* dl, int start, int n, float x0, float w, float top, float bottom, float scale,
                           bool tooltips_allowed, std::vector<SessionUiRect>& rects);
// The current note's frame range as a band on the ruler.
void DrawRulerNoteBand(PlayerContext& ctx, ImDrawList* dl, int n, float x0, float w, float top, float bottom,
                       float scale, bool busy);
// The playback toolbar's "##Laser" button is under the pointer.
bool TimelineLaserButtonHovered();
