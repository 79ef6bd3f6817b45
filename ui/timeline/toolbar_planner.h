// Which playback toolbar controls stay in the row for a given width, which
// fold into the More menu, and where each group and control goes. Pure
// functions of plain records, run every frame; only MeasureToolbar measures
// text.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ui/timeline/toolbar_model.h"

enum class TlGroup : int { annotate = 0, view = 1, playback = 2, compare_display = 3 };

// The group's members in their order; empty for any other group. Built once.
const std::vector<TlControl>& TlGroupControls(int group);

// Pixels at scale 1; each is used as round(metric x scale).
struct TlToolbarMetrics {
  float button = 34;
  float play_button = 40;
  float group_pad = 3;
  float tool_gap = 2;
  float group_gap = 14;
  float playback_gap = 8;
  float compare_gap = 6;
  float counter_gap = 10;
  float margin = 8;
  float more_button = 34;
};

struct TlPlanInput {
  float width = 0;
  float scale = 1;
  bool paint_tools = true;  // false: the four paint tools are left out entirely
  bool ab_mode = false;     // false: ab_view is left out entirely
  float loop_width = 0;
  float counter_width_two_lines = 0;
  float counter_width = 0;
  float fps_width = 0;
  float px_width = 0;
  float ab_view_width = 0;
  bool paint_bar = false;        // one-line only
  bool status_shown = false;     // one-line only
  bool one_line_groups = false;  // one-line only: ANNOTATE and VIEW may be built
  float status_width = 0;
};

struct TlPlanItem {
  TlControl control = TlControl::fps;
  int group = 0;
  float x = 0;  // from the row's left edge
  float width = 0;
};

struct TimelineToolbarPlan {
  int fold = 1;
  bool captions = false;
  bool counter_two_lines = false;
  bool overflows = false;
  std::array<bool, 4> group_present{};
  std::array<float, 4> group_x0{};
  std::array<float, 4> group_x1{};
  std::vector<TlPlanItem> placed;  // sorted by x
  std::vector<TlControl> more_items;
  float more_x = 0;
  float more_width = 0;
  float total_width = 0;
  bool one_line = false;
};

TimelineToolbarPlan PlanTimelineToolbar(const TlPlanInput& in, const TlToolbarMetrics& m);
TimelineToolbarPlan PlanTimelineToolbarOneLine(const TlPlanInput& in, const TlToolbarMetrics& m);

struct TimelineToolbarHeights {
  float caption_h = 0;
  float caption_gap = 0;
  float row_h = 40;
  float line = 1;
  float total_h = 42;
};
TimelineToolbarHeights TimelineToolbarHeightsFor(bool captions, float scale);

// Width of `text` in `font` (null: the current one) at `size` pixels.
using TlTextMeasure = std::function<float(const std::string& text, ImFont* font, float size)>;

// The loop button's width: the widest of "Off", "Shot" and "Playlist" in the
// current font and size, plus its icon and padding.
float LoopButtonWidth(float scale);
// The same with the label widths given by `measure`.
float LoopButtonWidthFor(float scale, const std::function<float(const std::string&)>& measure);

namespace timeline_view_detail {
TlPlanInput MeasureToolbar(const TimelineToolbarModel& model, float width);
// MeasureToolbar with the text measure and the loop button's width given.
TlPlanInput MeasureToolbarWith(const TimelineToolbarModel& model, float width, const TlTextMeasure& measure,
                               float loop_width);
}  // namespace timeline_view_detail
