// The small pieces of the timeline ruler: tick choice and frame labels, the
// playhead tag, the in and out brackets' grab tabs and their drag gesture,
// the RAM-cache line and the legend line. The planners are pure; the Draw
// functions only paint what the planners decided.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "playlist/playlist_ui_last.h"  // SessionUiRect

struct ImDrawList;
struct ImFont;

// N x scale rounded half away from zero; N itself when the scale is not positive.
float RulerPx(float n, float scale);

// Ticks of the frame range [first, first + count - 1] over `width` pixels:
// the step (1, or the first of the 1-2-5 series that leaves `min_spacing`
// pixels between ticks) and the frames that get a tick.
struct RulerTickPlan {
  std::int64_t step = 0;  // 0: no tick at all
  std::vector<std::int64_t> frames;
};
RulerTickPlan PlanRulerTicks(std::int64_t first, std::int64_t count, double width, double min_spacing);
// The least spacing between labelled ticks for a widest label of `label_w`.
double RulerMinSpacing(float label_w, float scale);

// Where a tick's label goes: its left edge kept within the ruler, or hidden
// when it would run under the avoided span (widened by 4 s) or past the
// right limit (less 8 s).
struct RulerLabelPlace {
  float left = 0;
  bool shown = false;
};
RulerLabelPlace PlaceRulerLabel(float tick_x, float label_w, float x0, float width, float avoid_left,
                                float avoid_right, float right_limit, float scale);

// Ticks and labels above the ruler. `ticks` (when given) receives every
// tick's offset from `first`, labelled or not.
void DrawRulerTicks(ImDrawList* dl, ImFont* font, float x0, float width, float label_top, float label_height,
                    float tick_top, std::int64_t first, std::int64_t count,
                    const std::function<std::string(std::int64_t)>& label, float avoid_left, float avoid_right,
                    float right_limit, float scale, std::vector<int>* ticks);

// The playhead tag's rectangle for a text `text_w` wide, centred on the
// playhead's x and kept inside [panel_x, panel_x + avail_w].
struct TagRect {
  float x = 0, y = 0, w = 0, h = 0;
};
TagRect PlayheadTagRect(float text_w, float playhead_x, float panel_x, float avail_w, float top, float scale);
void DrawPlayheadTag(ImDrawList* dl, ImFont* font, float font_size, float x, float y, float w, float h,
                     const std::string& text, float scale);

// The bracket gesture kept by its owner across frames: 0 none, 1 in, 2 out.
struct BracketDrag {
  int bracket = 0;
  bool moved = false;
  float start_x = 0;
};
struct BracketTab {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool grabbable = false;
};
BracketTab BracketTabFor(bool is_in, float x, float top, float bottom, float mouse_x, float mouse_y, float scale,
                         bool busy);
// One frame of the gesture: 0 nothing (or a drag that just ended), 1 held
// below the threshold, 2 dragging, 3 a click (released without moving).
int StepBracketDrag(BracketDrag& drag, bool pressed, int bracket, bool held, float mouse_x, float scale);

enum class CacheLinePlace : std::int32_t { None = 0, Ruler = 1, Row = 2 };
const char* CacheLinePlaceName(CacheLinePlace place);
struct CacheLineGeom {
  CacheLinePlace place = CacheLinePlace::None;
  int ticks = 0;
  int outside = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct CacheSegment {
  float x0 = 0, x1 = 0;
};
// The segments of the cached indices (each index v covers [v, v + 1) of
// `frames` cells); indices outside the clip (`limit`) or the timeline are
// counted in geom.outside instead.
std::vector<CacheSegment> CacheLineSegments(const std::vector<std::int32_t>& cached, int limit, int frames, float x0,
                                            float width, float y0, float y1, CacheLinePlace place,
                                            CacheLineGeom& geom);
void DrawCacheLine(ImDrawList* dl, const std::vector<std::int32_t>& cached, int limit, int frames, float x0,
                   float width, float y0, float y1, CacheLinePlace place, CacheLineGeom& geom);

struct TimelineLegendText {
  std::string range, paint, cache;
};
TimelineLegendText TimelineLegend(const std::string& in_text, const std::string& out_text,
                                  const std::string& paint_shortcut);
// Which legend items fit `width` after the range text, and where they go
// (screen x for a legend whose left edge is `px`).
struct TimelineLegendLayout {
  bool paint = false;
  float paint_x = 0;  // the swatch's left edge
  float paint_right = 0;
  bool cache = false;
  float cache_x = 0;
  float cache_right = 0;
};
TimelineLegendLayout LayOutTimelineLegend(float px, float width, float range_w, float paint_w, float cache_w, float scale);
struct TimelineLegendOut {
  SessionUiRect range_rect, paint_rect, cache_rect;
  bool right_clicked = false;
};
// Draws at the cursor of the current window.
TimelineLegendOut DrawTimelineLegend(const TimelineLegendText& text, float width, float scale);

// What the ruler drew in the last frame, for the automation status.
struct TimelineRulerLast {
  int frame = -1;
  float header_w = 0;
  SessionUiRect band, numbers, tag, range_rect, tab_in, tab_out;
  bool grabbable_in = false, grabbable_out = false;
  std::string tag_text, start, end, range, legend_range, legend_paint, legend_cache;
};
