/*
 * Draws and edits the four tone curves of a grade and measures the histogram shown behind them.
 * The drawing function works only on the curve set, view state and model it is given and reports
 * edits in its output. A wrapper passes it a copy of the target track's curves and writes that
 * copy back only when something changed. Measuring runs separately and meets the editor through
 * the globals below: the editor leaves its last frame number, and the measurement leaves the
 * histogram for the next draw. Both graph axes run from 0 to 1 in ACEScct.
 */
#include "app/grading/curves_editor.h"

#include "app/routes/kevo_gpu_twin.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/grading/color_edit_target.h"
#include "render/grade_state.h"
#include "app/grading/levels_pickers.h"
#include "color/color_twin.h"
#include "color/cpu_grade.h"
#include "media/frame_data.h"
#include "render/pixel_probe.h"
#include "ui/shell/interface_level.h"
#include "color/tone_curves.h"
#include "playlist/playlist_manager.h"
#include "render/grading_shader.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/theme_palette.h"

using R = ThemeRole;

CurvesViewOutput g_curves_last;
CurvesHistogram g_curves_histogram;
double g_curves_histogram_time = -1.0;
// Number of the picture last measured, -1 when there is none.
std::int32_t g_curves_histogram_frame = -1;
// Far below zero so that the test in MeasureCurvesHistogram sees the editor as not drawn even at
// ImGui's first frames; -1 would pass at frame 0.
int32_t g_curves_last_frame = -1000;
int32_t g_curves_focus_frame = -1;

// Inserts a point while keeping the points sorted by x, which the neighbour tests here rely on.
// `index` may be null and is written only on success.
CurveAdd CurveAddPoint(ToneCurve& c, float x, float y, int* index) {
  if (!std::isfinite(x) || !std::isfinite(y) || x < 0.01f || x > 0.99f) return CurveAdd::OutOfRange;
  const int n = std::clamp<int>(c.count, 0, 16);
  int at = n;
  // Finds the first point to the right of x; without one, `at` stays at the end. A point with the
  // same x counts as the left neighbour and is then refused as too close.
  for (int i = 0; i < n; ++i)
    if (c.points[i].x > x) {
      at = i;
      break;
    }
  // Each neighbour must be at least 0.01 away: with points at 0.50 and 0.80, x = 0.505 is refused
  // because the gap is 0.005. This comes before the room test, so Full is reported only for a spot
  // that would otherwise do.
  if ((at > 0 && x - c.points[at - 1].x < 0.01f) || (at < n && c.points[at].x - x < 0.01f)) return CurveAdd::TooClose;
  // The record has room for 16: a seventeenth is refused, never dropped silently.
  if (n >= 16) return CurveAdd::Full;
  // Moves from the back so that no point is overwritten before it is copied. With n at most 15
  // here, the last slot written is 15.
  for (int i = n; i > at; --i) c.points[i] = c.points[i - 1];
  c.points[at] = {x, std::clamp(y, 0.0f, 1.0f)};
  c.count = n + 1;
  if (index) *index = at;
  return CurveAdd::Added;
}

bool CurveRemovePoint(ToneCurve& c, int index) {
  const int n = std::clamp<int>(c.count, 0, 16);
  // The first and last points stay, so a curve of two points cannot lose either.
  if (index <= 0 || index >= n - 1) return false;
  for (int i = index; i < n - 1; ++i) c.points[i] = c.points[i + 1];
  // Zeroes the slot freed by the shift, so no stale copy of the last point stays behind the count.
  c.points[n - 1] = {0.0f, 0.0f};
  c.count = n - 1;
  return true;
}

// Distances are divided by the radii, so a round area on screen works on a graph that is not
// square. On a graph of 200 by 100 pixels with a reach of 8, rx is 0.04 and ry 0.08; a point 4
// pixels off on both axes gives 0.25 + 0.25 = 0.5, a hit. Gives -1 when nothing is within reach.
int CurveNearestPoint(const ToneCurve& c, float x, float y, float rx, float ry) {
  // A zero radius would divide by zero below.
  rx = std::max(rx, 0.000001f);
  ry = std::max(ry, 0.000001f);
  int best = -1;
  float best_d = 0.0f;
  for (int i = 0; i < std::clamp<int>(c.count, 0, 16); ++i) {
    const float dx = (c.points[i].x - x) / rx, dy = (c.points[i].y - y) / ry;
    const float d = dx * dx + dy * dy;
    // On a tie the later point wins, which is also the one drawn on top.
    if (d <= 1.0f && (best < 0 || d <= best_d)) best = i, best_d = d;
  }
  return best;
}

std::string CurvesAxisText(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "ACEScct %.3f (linear %.3f)", v, AcesCctToLin(v));
  return buf;
}

namespace {

// Records the item submitted last, so it must be called before another item follows. The flag
// tells whether the item's centre lies inside the window's clip rectangle.
void Rect(SessionUiRect& r) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
  r = {a.x, a.y, b.x, b.y, ImGui::GetCurrentWindow()->ClipRect.Contains(c)};
}

ImU32 CurveColour(int ch, int alpha) { return ThemeU32A(CurveLineRole(ch), alpha); }

void DrawCurveLine(ImDrawList* dl, const ToneCurve& c, ImU32 col, ImVec2 a, ImVec2 b, float thick) {
  const float w = b.x - a.x, h = b.y - a.y;
  // One segment for about every two pixels, at least 16: a width of 300 gives 150 segments and 151
  // points.
  const int n = std::max(16, int(std::floor(w / 2)));
  const bool id = ToneCurveIsIdentity(c);
  const CurveSpline sp = CurveSplineOf(c);
  std::vector<ImVec2> pts;
  pts.reserve(n + 1);
  for (int i = 0; i <= n; ++i) {
    const float t = float(i) / n;
    // An identity curve skips the spline and is drawn as an exact diagonal.
    const float y = std::clamp(id ? t : float(CurveSplineEval(sp, t)), 0.0f, 1.0f);
    pts.emplace_back(a.x + t * w, b.y - y * h);
  }
  dl->AddPolyline(pts.data(), int(pts.size()), col, 0, thick);
}

}  // namespace

ThemeRole CurveLineRole(int channel) {
  // The master curve in the text colour: the scope colour stays light in the
  // light palette and washed out on its light canvas.
  static const ThemeRole kRoles[4] = {ThemeRole::text, ThemeRole::channel_r, ThemeRole::channel_g, ThemeRole::channel_b};
  // A channel outside 0 to 3 takes the nearest valid role instead of reading past the table.
  return kRoles[std::clamp(channel, 0, 3)];
}

// Handles input before drawing, so an edit is visible in the same frame. `set` is changed in place
// and `out.changed` tells the caller to store it; `st` must persist between calls, because
// selection, drag, hint and focus live there.
CurvesViewOutput DrawCurvesEditor(CurveSet& set, CurvesViewState& st, const CurvesViewModel& m) {
  CurvesViewOutput out;
  const float s = m.scale > 0 ? m.scale : 1.0f;
  // Scales to whole pixels, which keeps edges sharp at fractional scales.
  auto U = [s](float n) { return std::round(n * s); };
  if (st.channel < 0 || st.channel > 3) st.channel = 0;
  ToneCurve& c = set.curves[st.channel];
  // The set may hold fewer points than at the last call, so indices beyond the count are dropped
  // before anything uses them.
  if (st.selected_point >= c.count) st.selected_point = -1;
  if (st.dragged_point >= c.count) st.dragged_point = -1;
  bool focused = false;
  ImGui::PushID("##curves_editor");
  // Channel tabs.
  static const char* kTabs[4] = {"RGB", "R", "G", "B"};
  static const R kInk[4] = {R::text, R::channel_r, R::channel_g, R::channel_b};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int i = 0; i < 4; ++i) {
    if (i) ImGui::SameLine(0, U(2));
    ImGui::PushID(i);
    const ImVec2 size(i == 0 ? U(36) : U(24), U(24));
    if (ImGui::InvisibleButton("##tab", size) && st.channel != i) {
      st.channel = i;
      // Point indices belong to one curve and mean nothing on the next channel.
      st.selected_point = st.dragged_point = -1;
    }
    focused = focused || ImGui::IsItemFocused();
    Rect(out.tabs[i]);
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const bool shown = st.channel == i;
    if (shown) dl->AddRectFilled(a, b, ThemeU32(R::text), U(4));
    else if (ImGui::IsItemHovered()) dl->AddRectFilled(a, b, ThemeU32(R::raised_bg), U(4));
    const ImVec2 ts = ImGui::CalcTextSize(kTabs[i]);
    dl->AddText(ImVec2(std::round((a.x + b.x - ts.x) * 0.5f), std::round((a.y + b.y - ts.y) * 0.5f)),
                ThemeU32(shown ? R::app_bg : kInk[i]), kTabs[i]);
    ImGui::PopID();
  }
  // Taken again after the tabs, because a click there may have changed the channel and `c` would
  // still be the old curve.
  ToneCurve& cur = set.curves[st.channel];
  // The graph.
  if (!m.editable) ImGui::BeginDisabled();
  // The button is 6 units larger than the graph on each side, so end points lying on the border
  // can be grabbed from outside it too.
  ImGui::InvisibleButton("##curve_graph", ImVec2(U(m.width + 12), U(m.height + 12)),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  if (!m.editable) ImGui::EndDisabled();
  focused = focused || ImGui::IsItemFocused();
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 ba = ImGui::GetItemRectMin();
  const ImVec2 g0(ba.x + U(6), ba.y + U(6)), g1(g0.x + U(m.width), g0.y + U(m.height));
  out.graph = {g0.x, g0.y, g1.x, g1.y, ImGui::GetCurrentWindow()->ClipRect.Contains(
                                           ImVec2((g0.x + g1.x) * 0.5f, (g0.y + g1.y) * 0.5f))};
  const float gw = std::max(1.0f, g1.x - g0.x), gh = std::max(1.0f, g1.y - g0.y);
  const ImVec2 mp = ImGui::GetIO().MousePos;
  // Mouse position in curve units, with y flipped because the screen counts downwards. Values
  // leave 0 to 1 when the mouse is outside the graph.
  const float px = (mp.x - g0.x) / gw, py = 1.0f - (mp.y - g0.y) / gh;
  const float rx = U(8) / gw, ry = U(8) / gh;
  // Moves the held point to the mouse, and ends the drag once the left button is up.
  auto follow = [&] {
    if (st.dragged_point >= 0 && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      if (CurveMovePoint(cur, st.dragged_point, px, py)) out.changed = true;
    } else {
      st.dragged_point = -1;
    }
  };
  if (!m.editable) {
    st.dragged_point = -1;
  } else if (!hovered) {
    // A drag goes on when the mouse leaves the graph; new presses are handled only while it is
    // hovered.
    follow();
  } else {
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      const int near = CurveNearestPoint(cur, px, py, rx, ry);
      st.hint.clear();
      if (near >= 0) {
        // A press near a point grabs it; elsewhere it adds a point that is held at once, so one
        // gesture places and adjusts it.
        st.selected_point = st.dragged_point = near;
      } else {
        int at = -1;
        const CurveAdd r = CurveAddPoint(cur, px, py, &at);
        if (r == CurveAdd::Added) {
          out.changed = true;
          st.selected_point = st.dragged_point = at;
        } else {
          // Only a full curve is explained; a spot out of range or too close to a neighbour just
          // clears the selection.
          if (r == CurveAdd::Full) st.hint = kCurvesFullHint;
          st.selected_point = st.dragged_point = -1;
        }
      }
    }
    follow();
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
      const int near = CurveNearestPoint(cur, px, py, rx, ry);
      if (near >= 0 && CurveRemovePoint(cur, near)) {
        out.changed = true;
        // Removal shifts the later points down, so the old indices could refer to a different
        // point.
        st.selected_point = st.dragged_point = -1;
        st.hint.clear();
      }
    }
    if (st.dragged_point < 0 && px >= 0.0f && px <= 1.0f) SetTooltipInHost("In %s", CurvesAxisText(px).c_str());
  }
  // Uses the focus stored by the previous draw, since this frame's is not complete until the
  // fields below are submitted. Requiring no active item keeps a Backspace typed into a number
  // field from deleting the point.
  if (m.editable && st.focused && st.selected_point > 0 && st.selected_point < cur.count - 1 && st.dragged_point < 0 &&
      !ImGui::IsAnyItemActive() &&
      (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete)) ||
       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace)))) {
    if (CurveRemovePoint(cur, st.selected_point)) {
      out.changed = true;
      st.selected_point = -1;
    }
  }
  // Drawing.
  dl->AddRectFilled(g0, g1, ThemeU32(R::curve_canvas_bg), U(8));
  {
    // A channel without its own histogram uses the fallback, which may be null as well.
    const float* h = m.histograms[st.channel] ? m.histograms[st.channel] : m.histogram_fallback;
    const int n = m.histogram_bins;
    float top = 0.0f;
    if (h && n > 1)
      for (int j = 0; j < n; ++j) top = std::max(top, h[j]);
    // An empty or all-zero histogram draws nothing, which also keeps the division by `top` valid.
    if (top > 0.0f) {
      const ImU32 c = (ThemeU32(R::scope_label) & ~IM_COL32_A_MASK) | (ImU32(46) << IM_COL32_A_SHIFT);
      // The tallest bin stops 10 units below the top edge; the others scale in proportion.
      const float rise = std::max(0.0f, gh - U(10));
      for (int j = 0; j < n; ++j) {
        if (!(h[j] > 0.0f)) continue;
        dl->AddRectFilled(ImVec2(g0.x + j * gw / n, g1.y - h[j] / top * rise), ImVec2(g0.x + (j + 1) * gw / n, g1.y),
                          c);
      }
    }
  }
  for (int q = 1; q < 4; ++q) {
    // The half pixel puts a one-pixel line on pixel centres, so it does not blur over two.
    const float x = std::round(g0.x + gw * q / 4) + 0.5f, y = std::round(g0.y + gh * q / 4) + 0.5f;
    dl->AddLine(ImVec2(x, g0.y), ImVec2(x, g1.y), ThemeU32(R::scope_grid));
    dl->AddLine(ImVec2(g0.x, y), ImVec2(g1.x, y), ThemeU32(R::scope_grid));
  }
  {
    // Dashes the diagonal of the unchanged curve as fractions of its length. At scale 1 on a graph
    // of 300 by 400 the length is 500, so the first dash covers 0 to 0.008 and the second begins
    // at 0.016.
    const float len = std::hypot(gw, gh), step = U(8), dash = U(4);
    for (float d = 0; d < len; d += step) {
      const float t0 = d / len, t1 = std::min(1.0f, (d + dash) / len);
      dl->AddLine(ImVec2(g0.x + gw * t0, g1.y - gh * t0), ImVec2(g0.x + gw * t1, g1.y - gh * t1),
                  ThemeU32(R::scope_grid_major));
    }
  }
  dl->PushClipRect(g0, g1, true);
  // The other channels appear faintly, and only when edited, beneath the current curve.
  for (int i = 0; i < 4; ++i)
    if (i != st.channel && !ToneCurveIsIdentity(set.curves[i])) DrawCurveLine(dl, set.curves[i], CurveColour(i, 90), g0, g1, U(1));
  DrawCurveLine(dl, cur, CurveColour(st.channel, 255), g0, g1, U(2));
  for (int i = 0; i < cur.count; ++i) {
    const ImVec2 p(g0.x + cur.points[i].x * gw, g1.y - cur.points[i].y * gh);
    dl->AddCircleFilled(p, U(5), ThemeU32(i == st.selected_point ? CurveLineRole(0) : R::curve_canvas_bg));
    dl->AddCircle(p, U(5), ThemeU32(CurveLineRole(0)), 0, 1.5f * s);
    SessionUiRect r{p.x - U(5), p.y - U(5), p.x + U(5), p.y + U(5), out.graph.drawn};
    out.points.push_back(r);
  }
  dl->PopClipRect();
  dl->AddRect(g0, g1, ThemeU32(R::scope_grid), U(8));
  // Gradient bar under the graph.
  ImGui::SetCursorScreenPos(ImVec2(g0.x, ba.y + U(m.height + 12) + U(2)));
  const ImVec2 q0 = ImGui::GetCursorScreenPos();
  dl->AddRectFilledMultiColor(q0, ImVec2(q0.x + gw, q0.y + U(8)), IM_COL32(0, 0, 0, 255), IM_COL32(255, 255, 255, 255),
                              IM_COL32(255, 255, 255, 255), IM_COL32(0, 0, 0, 255));
  ImGui::Dummy(ImVec2(gw, U(8)));
  // Point fields and Reset.
  const bool sel = st.selected_point >= 0 && st.selected_point < cur.count;
  // The input of an end point cannot be edited in the field; its output can.
  const bool end = sel && (st.selected_point == 0 || st.selected_point == cur.count - 1);
  ImGui::SetCursorScreenPos(ImVec2(g0.x, ImGui::GetCursorScreenPos().y + U(4)));
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(R::text_muted));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Input");
  ImGui::PopStyleColor();
  ImGui::SameLine();
  // Copies for the widgets: the curve changes only through CurveMovePoint, and with no selection
  // both fields show 0.
  float in = sel ? cur.points[st.selected_point].x : 0.0f, outv = sel ? cur.points[st.selected_point].y : 0.0f;
  ImGui::SetNextItemWidth(U(64));
  ImGui::BeginDisabled(!(m.editable && sel && !end));
  if (ImGui::DragFloat("##curve_in", &in, 0.001f, 0.0f, 1.0f, "%.3f") && sel &&
      CurveMovePoint(cur, st.selected_point, in, cur.points[st.selected_point].y))
    out.changed = true;
  ImGui::EndDisabled();
  focused = focused || ImGui::IsItemFocused();
  Rect(out.input_field);
  if (sel && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    SetTooltipInHost("Input: %s", CurvesAxisText(cur.points[st.selected_point].x).c_str());
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(R::text_muted));
  ImGui::TextUnformatted("Output");
  ImGui::PopStyleColor();
  ImGui::SameLine();
  ImGui::SetNextItemWidth(U(64));
  ImGui::BeginDisabled(!(m.editable && sel));
  if (ImGui::DragFloat("##curve_out", &outv, 0.001f, 0.0f, 1.0f, "%.3f") && sel &&
      CurveMovePoint(cur, st.selected_point, cur.points[st.selected_point].x, outv))
    out.changed = true;
  ImGui::EndDisabled();
  focused = focused || ImGui::IsItemFocused();
  Rect(out.output_field);
  if (sel && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    SetTooltipInHost("Output: %s", CurvesAxisText(cur.points[st.selected_point].y).c_str());
  // Reset follows on the line when it fits there whole, else it starts the
  // next one under the fields.
  const float reset_w = ImGui::CalcTextSize("Reset").x + 2.0f * ImGui::GetStyle().FramePadding.x;
  if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + reset_w <= g0.x + gw)
    ImGui::SameLine();
  else
    ImGui::SetCursorScreenPos(ImVec2(g0.x, ImGui::GetCursorScreenPos().y));
  ImGui::BeginDisabled(!m.editable);
  if (ImGui::Button("Reset##curves_reset")) {
    // Tested before the curve is overwritten. Resetting a straight curve still reports the click
    // but no change, so the caller stores nothing.
    if (!ToneCurveIsIdentity(cur)) out.changed = true;
    cur = IdentityToneCurve();
    out.reset_clicked = true;
    st.selected_point = st.dragged_point = -1;
    st.hint.clear();
  }
  ImGui::EndDisabled();
  focused = focused || ImGui::IsItemFocused();
  Rect(out.reset);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    static const char* kNames[4] = {"master", "R", "G", "B"};
    SetTooltipInHost("Puts the %s curve back to a straight line.", kNames[st.channel]);
  }
  out.hint = st.hint.empty() ? std::string(kCurvesHint) : st.hint;
  ImGui::SetCursorScreenPos(ImVec2(g0.x, ImGui::GetCursorScreenPos().y));
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(st.hint.empty() ? R::text_muted : R::warning_text));
  // The wrap position is the window's own x, not the screen's.
  ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + gw);
  ImGui::TextUnformatted(out.hint.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopID();
  // Kept for the Delete and Backspace test of the next draw.
  st.focused = out.focused = focused;
  return out;
}

void DrawCurvesEditorOnTarget(CurvesViewState& state, float width, float height) {
  CurvesViewModel m;
  m.scale = g_dpi_scale.load();
  m.width = std::max(120.0f, width);
  m.height = std::max(80.0f, height);
  m.editable = g_playlist.size() > 0;
  if (g_curves_histogram.bins > 1) {
    m.histogram_bins = g_curves_histogram.bins;
    // These pointers go into the global histogram and are used only during the draw call below,
    // while it is not replaced.
    for (int k = 0; k < 4; ++k) m.histograms[k] = g_curves_histogram.lists[k].data();
  }
  const int target = ColorEditTargetNow();
  // Edits a copy. With both tracks as target the curves shown are those of A.
  CurveSet set = target == 1 ? gdata.grade_b.curves : gdata.grade_a.curves;
  const CurvesViewOutput out = DrawCurvesEditor(set, state, m);
  g_curves_last = out;
  g_curves_last_frame = ImGui::GetFrameCount();
  if (out.focused) g_curves_focus_frame = g_curves_last_frame;
  if (!out.changed) return;
  // With both tracks as target, one edit gives B the whole curve set of A, not just the moved
  // point. The flag is raised only when A is written.
  if (target != 1) {
    gdata.grade_a.curves = set;
    g_grading_set_externally.exchange(true);
  }
  if (target != 0) gdata.grade_b.curves = set;
}

CurvesHistogram MeasureCurvesHistogramOf(const FrameData* f, const GradingParams& grade, const ColorTwin* twin) {
  CurvesHistogram h;
  float probe[3];
  // The pixel at the origin serves as a trial read: a frame that cannot be read returns the
  // histogram before its bins are set up.
  if (!f || f->width <= 0 || f->height <= 0 || !ReadFramePixel(f, 0.0f, 0.0f, probe, 0)) return h;
  h.bins = 128;
  for (auto& l : h.lists) l.assign(128, 0.0f);
  const int64_t area = int64_t(f->width) * int64_t(f->height);
  // Picks a grid of roughly 14400 samples at most frame sizes. For 1920 by 1080, 2073600 / 14400 =
  // 144, whose root gives a step of 12 and 160 x 90 samples. Small frames use every pixel.
  const int step = std::max(1, int(std::ceil(std::sqrt(double(area) / 14400.0))));
  const bool twin_input = twin && twin->HasInput() && ((grade.stages_off & 1u) == 0);
  // Baked once here, since the same curves apply to every sample.
  const CurveLut lut = BakeCurveLut(grade.curves, kCurveLutEntries);
  for (int y = step / 2; y < f->height; y += step) {
    for (int x = step / 2; x < f->width; x += step) {
      float rgb[3];
      if (!ReadFramePixel(f, (x + 0.5f) / f->width, (y + 0.5f) / f->height, rgb, 0)) continue;
      // Counted before the finite test, so `samples` can exceed the number of pixels that reach
      // the bins.
      ++h.samples;
      if (!std::isfinite(rgb[0]) || !std::isfinite(rgb[1]) || !std::isfinite(rgb[2])) continue;
      CPUVec3 c;
      // The twin has already brought the pixel to the working space, so the stages start at 1;
      // without it they start at 0. Both paths end at the same stage.
      if (twin_input) {
        float px[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
        twin->ToWorking(px, 1);
        c = ApplyGradeStages({px[0], px[1], px[2]}, grade, 1, 6, &lut, nullptr, false);
      } else {
        c = ApplyGradeStages({rgb[0], rgb[1], rgb[2]}, grade, 0, 6, &lut, nullptr, false);
      }
      const float lin[3] = {c.x, c.y, c.z};
      for (int k = 0; k < 3; ++k) {
        const float v = LinToAcesCct(lin[k]);
        // Values outside the axis are skipped rather than gathered in the edge bins, where a spike
        // of bright pixels would flatten all the rest in the scaled drawing.
        if (!std::isfinite(v) || v < 0.0f || (lin[k] > 0.0078125f && v >= 1.0f)) continue;
        // For example, 0.5 falls into bin 64; the cap keeps the index within the 128 bins.
        const int bin = std::min(int(std::floor(v * 128.0f)), 127);
        // List 0 collects all three channels, so its total is the sum of the other three lists.
        h.lists[0][bin] += 1.0f;
        h.lists[k + 1][bin] += 1.0f;
      }
    }
  }
  return h;
}

void MeasureCurvesHistogram(const FrameData* frame) {
  const int32_t now_frame = ImGui::GetFrameCount();
  // Measures only if the editor was drawn in this frame or the one before, so the call may come
  // before or after the drawing within a frame.
  if (g_curves_last_frame < now_frame - 1) return;
  const double now = ImGui::GetTime();
  // At most about five measurements a second; a negative time means none has been made yet.
  if (g_curves_histogram_time >= 0.0 && now - g_curves_histogram_time < 0.2) return;
  // Declared outside the branch so that what it holds lives until the measurement at the end.
  SharedFrame twin;
  if (frame && frame->gpu_tag == GpuTag::kKevoGpu) {
    // Packed for the card: measured on its processor twin, which a later redraw brings.
    frame = KevoGpuReadableFrame(frame, twin);
    if (!frame) {
      // Clears the old picture's histogram but leaves the time alone, so this path does not delay
      // the next try.
      g_curves_histogram = CurvesHistogram();
      g_curves_histogram_frame = -1;
      return;
    }
  }
  g_curves_histogram_time = now;
  g_curves_histogram_frame = frame ? frame->id.frame : -1;
  // Both tracks as target measures A, matching the curves the editor shows.
  const int track = ColorEditTargetNow() == 1 ? 1 : 0;
  const GradingParams& grade = track == 1 ? gdata.grade_b : gdata.grade_a;
  g_curves_histogram = MeasureCurvesHistogramOf(frame, grade, LevelsLivePath(track).ocio_twin);
}
