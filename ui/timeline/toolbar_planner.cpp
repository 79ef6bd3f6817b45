/*
 * Fits the playback toolbar into a given width by trying fold levels in turn, each of which moves
 * more controls into the More menu, and keeping the first plan that fits. For each level the
 * controls are sorted into four group rows, the groups are measured and anchored, and then each
 * control gets its x. Text widths are measured beforehand and passed in as plain numbers, so the
 * planning itself depends only on its arguments. The full and the one-line toolbar share this path
 * and differ by a flag.
 */
#include "ui/timeline/toolbar_planner.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "ui/timeline/timeline_counter.h"

namespace {

using C = TlControl;

float R(float v) { return std::round(v); }  // halves away from zero

bool IsPaintTool(C c) { return c == C::draw || c == C::text || c == C::arrow || c == C::shape; }

int GroupOf(C c) {
  for (int g = 0; g < 4; ++g) {
    const auto& list = TlGroupControls(g);
    if (std::find(list.begin(), list.end(), c) != list.end()) return g;
  }
  return -1;
}

// Levels 1 and 2 fold nothing. Level 3 folds the view group, 4 the annotate group, 5 fps and px, 6
// fullscreen, watermark and the paint bar, 7 the A/B controls and the status. Levels are
// cumulative, and the playback group stays in the row at every level.
bool Folds(C c, int group, int level) {
  switch (c) {
    case C::fps:
    case C::px:
      return level >= 5;
    case C::fullscreen:
    case C::watermark:
    case C::paint_bar:
      return level >= 6;
    case C::ab:
    case C::ab_view:
    case C::status:
      return level == 7;
    default:
      break;
  }
  if (group == 1) return level >= 3;
  if (group == 0) return level >= 4;
  return false;
}

// Holds references to the caller's input and metrics, so it must not outlive the call that builds
// it. It is filled by position, which ties the member order to the two Plan functions.
struct Planner {
  const TlPlanInput& in;
  const TlToolbarMetrics& m;
  bool one_line;
  float s;

  float M(float metric) const { return R(metric * s); }
  float Small() const { return R(26 * s); }

  float Width(C c, int level) const {
    switch (c) {
      case C::fps:
        return in.fps_width;
      case C::px:
        return in.px_width;
      case C::loop:
        return in.loop_width;
      case C::ab_view:
        return in.ab_view_width;
      case C::status:
        return in.status_width;
      case C::counter:
        // Level 1 differs from level 2 only here: the full toolbar first gives up the counter's
        // second line before it folds a control.
        return !one_line && level == 1 ? in.counter_width_two_lines : in.counter_width;
      case C::play:
        return one_line ? Small() : M(m.play_button);
      default:
        return one_line ? Small() : M(m.button);
    }
  }

  // The gap belongs to the control on its right, so the counter gets its wider gap whatever stands
  // before it.
  float Gap(int group, C next) const {
    if (next == C::counter) return M(m.counter_gap);
    if (group <= 1) return M(m.tool_gap);
    return group == 2 ? M(m.playback_gap) : M(m.compare_gap);
  }

  bool Skipped(C c) const { return (IsPaintTool(c) && !in.paint_tools) || (c == C::ab_view && !in.ab_mode); }

  // Step 1: each control to its group's row or to the More list.
  void Sort(int level, std::array<std::vector<C>, 4>& rows, std::vector<C>& more) const {
    for (int g = 0; g < 4; ++g) {
      // These groups are dropped whole: their controls go neither into the row nor into the More
      // list.
      if (one_line && g <= 1 && !in.one_line_groups) continue;
      const auto put = [&](C c) {
        if (Folds(c, g, level)) {
          more.push_back(c);
        } else {
          rows[std::size_t(g)].push_back(c);
        }
      };
      if (one_line && g == 3 && in.paint_bar) put(C::paint_bar);
      for (C c : TlGroupControls(g)) {
        if (Skipped(c)) continue;
        // In the one-line form the status takes the place of px, which then goes to the More list
        // at every level, even when there is room.
        if (one_line && c == C::px && in.status_shown) {
          put(C::status);
          more.push_back(C::px);
          continue;
        }
        put(c);
      }
    }
  }

  TimelineToolbarPlan Level(int level) const {
    std::array<std::vector<C>, 4> rows;
    std::vector<C> more;
    Sort(level, rows, more);

    TimelineToolbarPlan p;
    p.fold = level;
    p.one_line = one_line;
    p.counter_two_lines = !one_line && level == 1;
    std::array<float, 4> widths{};
    for (int g = 0; g < 4; ++g) {
      const auto& row = rows[std::size_t(g)];
      if (row.empty()) continue;
      float w = 0;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) w += Gap(g, row[i]);
        w += Width(row[i], level);
      }
      // The padding is counted on both sides here and added once on the left when the controls are
      // placed; the two loops must use the same widths and gaps or the controls leave their
      // group's box.
      if (g <= 1) w += 2 * M(m.group_pad);
      widths[std::size_t(g)] = w;
      p.group_present[std::size_t(g)] = true;
    }

    const float gap = M(m.group_gap);
    // Space is handed out from the outside in: More and then group 3 from the right edge, groups 0
    // and 1 from the left. The playback group is placed last because it needs both remaining
    // limits.
    const float margin = M(m.margin);
    float right = in.width - margin;
    if (!more.empty()) {
      p.more_width = one_line ? Small() : M(m.more_button);
      p.more_x = right - p.more_width;
      right -= p.more_width + gap;
    }
    if (p.group_present[3]) {
      p.group_x1[3] = right;
      p.group_x0[3] = right - widths[3];
      right -= widths[3] + gap;
    }
    float left = margin;
    for (int g = 0; g <= 1; ++g) {
      if (!p.group_present[std::size_t(g)]) continue;
      p.group_x0[std::size_t(g)] = left;
      p.group_x1[std::size_t(g)] = left + widths[std::size_t(g)];
      left += widths[std::size_t(g)] + gap;
    }
    if (p.group_present[2]) {
      const float centred = R((in.width - widths[2]) * 0.5f);
      // Centred in the whole width where possible, else pushed aside. With width 1000 and a group
      // of 300 the centred x is 350; if the left groups end at 400, it becomes 400. The left limit
      // wins when the space is too small.
      p.group_x0[2] = std::max(left, std::min(right - widths[2], centred));
      p.group_x1[2] = p.group_x0[2] + widths[2];
    }

    int present = 0;
    float total = 2 * margin;
    for (int g = 0; g < 4; ++g) {
      if (!p.group_present[std::size_t(g)]) continue;
      total += widths[std::size_t(g)];
      ++present;
    }
    if (present > 1) total += gap * float(present - 1);
    if (!more.empty()) total += p.more_width + gap;
    p.total_width = total;
    // Half a pixel of tolerance keeps fractional widths from folding controls needlessly.
    p.overflows = total > in.width + 0.5f;

    for (int g = 0; g < 4; ++g) {
      if (!p.group_present[std::size_t(g)]) continue;
      const auto& row = rows[std::size_t(g)];
      float x = p.group_x0[std::size_t(g)] + (g <= 1 ? M(m.group_pad) : 0.0f);
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) x += Gap(g, row[i]);
        const float w = Width(row[i], level);
        p.placed.push_back({row[i], g, x, w});
        x += w;
      }
    }
    std::stable_sort(p.placed.begin(), p.placed.end(),
                     [](const TlPlanItem& a, const TlPlanItem& b) { return a.x < b.x; });

    if (!one_line) {
      const auto key = [](C c) {
        // Neither control is in a group list, so 306 puts them right behind group 3, whose six
        // members have the keys 300 to 305.
        if (c == C::paint_bar || c == C::status) return 306;
        const int g = GroupOf(c);
        if (g < 0) return 400;
        const auto& list = TlGroupControls(g);
        return g * 100 + int(std::find(list.begin(), list.end(), c) - list.begin());
      };
      std::stable_sort(more.begin(), more.end(), [&](C a, C b) { return key(a) < key(b); });
    }
    p.more_items = std::move(more);
    return p;
  }

  // Starts at 2 for the one-line form, which has no two-line counter. If even level 7 is too wide,
  // that plan is returned with overflows set and the caller has to cope with it.
  TimelineToolbarPlan Run() const {
    TimelineToolbarPlan p;
    for (int level = one_line ? 2 : 1; level <= 7; ++level) {
      p = Level(level);
      if (!p.overflows) break;
    }
    return p;
  }
};

float ScaleOrOne(float s) { return s > 0 ? s : 1.0f; }

}  // namespace

// The lists are static, so the returned reference stays valid. Their order sets the order in the
// row and in the More menu. The laser sits in group 0 but is not a paint tool, so it remains when
// the paint tools are hidden.
const std::vector<TlControl>& TlGroupControls(int group) {
  static const std::vector<TlControl> kGroups[4] = {
      {C::draw, C::text, C::arrow, C::shape, C::laser},
      {C::selection, C::zoom, C::flip, C::reset_pan},
      {C::skip_back, C::step_back, C::play_reverse, C::play, C::step_forward, C::skip_forward, C::loop, C::mute,
       C::counter},
      {C::ab, C::ab_view, C::fps, C::px, C::watermark, C::fullscreen},
  };
  static const std::vector<TlControl> kNone;
  return group >= 0 && group < 4 ? kGroups[group] : kNone;
}

TimelineToolbarPlan PlanTimelineToolbar(const TlPlanInput& in, const TlToolbarMetrics& m) {
  return Planner{in, m, false, ScaleOrOne(in.scale)}.Run();
}

TimelineToolbarPlan PlanTimelineToolbarOneLine(const TlPlanInput& in, const TlToolbarMetrics& m) {
  return Planner{in, m, true, ScaleOrOne(in.scale)}.Run();
}

TimelineToolbarHeights TimelineToolbarHeightsFor(bool captions, float scale) {
  TimelineToolbarHeights h;
  if (captions) {
    h.caption_h = scale > 0 ? R(R(10 * scale) * 1.2f) : 12;
    h.caption_gap = scale > 0 ? R(2 * scale) : 2;
  }
  h.row_h = scale > 0 ? R(40 * scale) : 40;
  h.line = scale > 0 ? R(scale) : 1;
  // At scale 1 this gives 42 px without captions (1 + 40 + 1) and 56 px with them, from 12 + 1 + 2
  // + 40 + 1.
  h.total_h = h.caption_h + h.line + h.caption_gap + h.row_h + h.line;
  return h;
}

float LoopButtonWidthFor(float scale, const std::function<float(const std::string&)>& measure) {
  float text = 0;
  for (const char* label : {"Off", "Shot", "Playlist"}) text = std::max(text, measure ? measure(label) : 0.0f);
  // Without a usable scale the allowance is 40 px, the same as icon, gap and padding at scale 1: 6
  // + 14 + 20.
  if (!(scale > 0)) return R(text + 40);
  const float icon = R(14 * scale);
  const float icon_part = icon > 0 ? R(6 * scale) + icon : 0.0f;
  return R(icon_part + text + 2 * R(10 * scale));
}

float LoopButtonWidth(float scale) {
  return LoopButtonWidthFor(scale, [](const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; });
}

namespace timeline_view_detail {

TlPlanInput MeasureToolbarWith(const TimelineToolbarModel& model, float width, const TlTextMeasure& measure,
                               float loop_width) {
  const float s = ScaleOrOne(model.scale);
  const auto w = [&](const std::string& text, float size) { return measure ? measure(text, model.font, size) : 0.0f; };
  TlPlanInput in;
  in.width = width;
  in.scale = s;
  in.paint_tools = model.paint_tools_shown;
  in.ab_mode = model.ab_mode;
  in.loop_width = loop_width;
  // The text sizes 26, 11 and 12 are the ones the view draws the counter with, so they must change
  // together.
  in.counter_width_two_lines = R(std::max(w(TimelineCounterReserve(model.counter_text), R(26 * s)),
                                          w(TimelineCounterReserve(model.counter_detail), R(11 * s))));
  in.counter_width = R(w(TimelineCounterReserve(model.counter_compact), R(12 * s)));
  const float pad = 2 * R(8 * s);
  in.fps_width = model.fps_width > 0 ? model.fps_width : R(w("240.00 fps", R(12 * s)) + pad);
  in.px_width = model.px_width > 0 ? model.px_width : R(w("px 10.00", R(12 * s)) + pad);
  in.ab_view_width = R(144 * s);
  // Outside the one-line form these flags keep their false defaults, which keeps the paint bar and
  // the status out of the full toolbar's plan.
  if (model.one_line) {
    in.paint_bar = model.paint_bar_available;
    in.status_shown = model.status_shown;
    in.one_line_groups = !model.status_shown;
  }
  const float b = model.one_line ? R(26 * s) : R(34 * s);
  // Three square buttons and two gaps, 82 px in the one-line form at scale 1; the view divides the
  // width back into the same squares.
  in.status_width = 3 * b + 2 * R(2 * s);
  return in;
}

TlPlanInput MeasureToolbar(const TimelineToolbarModel& model, float width) {
  const TlTextMeasure measure = [](const std::string& text, ImFont* font, float size) {
    ImFont* f = font ? font : ImGui::GetFont();
    return f->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size()).x;
  };
  return MeasureToolbarWith(model, width, measure, LoopButtonWidth(ScaleOrOne(model.scale)));
}

}  // namespace timeline_view_detail
