#include "app/review/paint_bar_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_drawn.h"
#include "app/review/paint_input.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_session.h"
#include "app/review/paint_shortcuts.h"
#include "app/review/paint_state.h"
#include "review/paint_bar_place.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/view_control.h"

namespace {

constexpr int kToolLaser = 4;

struct GripMemory {
  bool placed = false;
  PaintBarXY at;
  ImVec2 pressMouse, pressWindow;
};

GripMemory g_grip;
PaintBarAvoidance g_avoidance;

PaintBox BoxOf(ImVec2 a, ImVec2 b) { return {a.x, a.y, b.x, b.y, 1}; }

void NoteItem(const char* name, int frame) {
  g_paint_bar_items[name] = {BoxOf(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), frame};
}

// Puts the bar right behind the first window above the picture, so it
// covers the picture but stays under panels and popups floating over it.
void PlaceAboveThePicture(ImGuiWindow* bar) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* viewport = ImGui::FindWindowByName("Viewport");
  int last_picture = -1;
  for (int i = 0; i < g.Windows.Size; ++i) {
    ImGuiWindow* w = g.Windows[i];
    if (w == bar) continue;
    if (viewport && (w == viewport || w->RootWindow == viewport->RootWindow)) last_picture = i;
  }
  if (last_picture < 0) return;
  const int from = g.Windows.index_from_ptr(g.Windows.find(bar));
  if (from < 0) return;
  g.Windows.erase(g.Windows.Data + from);
  int to = last_picture + (from <= last_picture ? 0 : 1);
  if (to > g.Windows.Size) to = g.Windows.Size;
  g.Windows.insert(g.Windows.Data + to, bar);
}

void DrawGrip(const PaintBarPlan& plan, float s, int frame) {
  const ImVec2 win = ImGui::GetWindowPos();
  const ImVec2 at(win.x + plan.inset, std::round(win.y + 6 * s));
  const ImVec2 size(plan.gripWidth, std::round(34 * s));
  ImGui::SetCursorScreenPos(at);
  ImGui::InvisibleButton("##PaintBarGrip", size);
  const bool hovered = ImGui::IsItemHovered();
  const bool held = ImGui::IsItemActive();
  if (ImGui::IsItemActivated()) {
    g_grip.pressMouse = ImGui::GetIO().MousePos;
    g_grip.pressWindow = win;
  }
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (held && (mouse.x != g_grip.pressMouse.x || mouse.y != g_grip.pressMouse.y)) {
    g_grip.placed = true;
    g_grip.at = {g_grip.pressWindow.x + mouse.x - g_grip.pressMouse.x,
                 g_grip.pressWindow.y + mouse.y - g_grip.pressMouse.y};
  }
  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) g_grip = GripMemory{};
  if (hovered || held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
  const ImU32 dot =
      ImGui::ColorConvertFloat4ToU32(ThemeVec4(hovered || held ? ThemeRole::text : ThemeRole::text_secondary));
  const ImVec2 c(at.x + size.x / 2, at.y + size.y / 2);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (int col = 0; col < 2; ++col)
    for (int row = 0; row < 3; ++row)
      dl->AddCircleFilled(ImVec2(c.x + (col - 0.5f) * 6 * s, c.y + (row - 1) * 6 * s), s, dot, 8);
  if (hovered && !held) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12 * s, 8 * s));
    ImGui::SetTooltip("Drag to move the bar; double-click: back to its place");
    ImGui::PopStyleVar();
  }
  g_paint_bar_drawn.grip = BoxOf(at, ImVec2(at.x + size.x, at.y + size.y));
  g_paint_bar_drawn.grip_hovered = hovered;
  g_paint_bar_drawn.grip_dragging = held && g_grip.placed;
  (void)frame;
}

// A history control: whether it was clicked; `look` gets 0 unavailable,
// 1 available, 2 hovered.
bool HistoryButton(const char* label, const char* tip, float x, float w, float s, bool available, int& look,
                   int frame, const char* name) {
  const ImVec2 win = ImGui::GetWindowPos();
  ImGui::SetCursorScreenPos(ImVec2(win.x + x, std::round(win.y + 6 * s)));
  ImGui::BeginDisabled(!available);
  const bool clicked = ImGui::Button(label, ImVec2(w, std::round(34 * s)));
  ImGui::EndDisabled();
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  if (hovered) ImGui::SetTooltip("%s", tip);
  look = !available ? 0 : hovered ? 2 : 1;
  NoteItem(name, frame);
  return clicked && available;
}

}  // namespace

void DrawPaintToolsWindow(const PaintBarWindowIn& in) {
  const int tool = ActivePaintTool();
  const bool skinned = CurrentThemeMode() != ThemeMode::Classic;
  // The classic row comes with the classic look; the Essential level shows
  // the bar in its own toolbar.
  if (!skinned || in.presentation || !g_show_annotations_toolbar || g_ui_level.load() == 0 || tool == kToolLaser)
    return;
  if (tool < 0 && !PaintSelectKept()) return;
  if (in.areaW <= 0 || in.areaH <= 0) return;

  const float s = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
  const int frame = ImGui::GetFrameCount();
  PaintBarMeasures m;
  m.scale = s;
  m.toolNameWidth = ImGui::CalcTextSize(PaintBarToolName(tool, g_shape_type).c_str()).x;
  const char* labels[3] = {"Size", "Opacity", "Softness"};
  const char* values[3] = {"100.0", "100 %", "0.00"};
  for (int i = 0; i < 3; ++i) {
    m.labelWidth[i] = ImGui::CalcTextSize(labels[i]).x;
    m.valueWidth[i] = ImGui::CalcTextSize(values[i]).x;
  }
  m.withTextOptions = tool == 1;
  m.withSelectMode = tool == -1 && PaintSelectKept();
  const PaintBarPlan plan = PlanSkinPaintBar(m, in.areaW - 20 * s);
  const PaintBarXY size{plan.width, plan.height};
  const PaintBarXY corner{in.areaX, in.areaY}, area{in.areaW, in.areaH};

  const ImGuiViewport* main = ImGui::GetMainViewport();
  PaintBarDefaultInput d;
  d.areaCorner = corner;
  d.areaSize = area;
  d.windowLeft = main->Pos.x;
  d.windowRight = main->Pos.x + main->Size.x;
  d.barSize = size;
  d.scale = s;
  const PaintBarXY default_at = PaintBarDefaultPlace(d);
  PaintBarXY pos = g_grip.placed ? PaintBarKeptInside(g_grip.at, size, corner, area, 10 * s) : default_at;
  PaintBarObstacles ob;
  ob.viewControlCounts = frame - g_view_control_would_frame <= 1;
  ob.viewControl = {g_view_control_would.x0, g_view_control_would.y0, g_view_control_would.x1,
                    g_view_control_would.y1};
  const PaintBarClearPlace kept =
      KeepPaintBarOffViewControl(g_avoidance, pos, size, corner, area, g_grip.placed, ob, s);
  pos = kept.position;
  if (kept.viewConflict) g_paint_bar_view_conflict_frame = frame;
  if (g_grip.placed) g_grip.at = pos;

  ImGui::SetNextWindowPos(ImVec2(pos.x, pos.y));
  ImGui::SetNextWindowSize(ImVec2(size.x, size.y));
  ImGui::SetNextWindowBgAlpha(0.85f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("Paint Tools Floating", nullptr, flags);
  ImGui::PopStyleVar();
  ImGuiWindow* self = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(self);
  PlaceAboveThePicture(self);
  DrawGrip(plan, s, frame);

  ImGui::BeginDisabled(!PaintAllowedHere());
  const int track = g_paint_edit_target;
  const int at_frame = AnnotationFrameOf(track, in.playhead);
  FrameAnnotationMap& frames = GetAnnotations(track);
  auto it = frames.find(at_frame);
  const bool has = it != frames.end();
  PaintBarHistoryDrawn& h = g_paint_bar_drawn.history;
  h.undo_steps = has ? static_cast<int>(it->second.undo_stack.size()) : 0;
  h.redo_steps = has ? static_cast<int>(it->second.redo_stack.size()) : 0;
  h.strokes = has ? static_cast<int>(it->second.strokes.size()) : 0;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 line = ImGui::ColorConvertFloat4ToU32(ThemeVec4(ThemeRole::text_secondary));
  for (float x : plan.separators) {
    const ImVec2 w = ImGui::GetWindowPos();
    dl->AddLine(ImVec2(w.x + x, w.y + 10 * s), ImVec2(w.x + x, w.y + plan.height - 10 * s), line, s);
  }
  for (const PaintBarSlot& slot : plan.slots) {
    if (slot.kind == PaintBarItem::Undo &&
        HistoryButton("<##Undo", "Undo", slot.x, slot.width, s, h.undo_steps > 0, h.undo, frame, "##Undo") &&
        UndoStrokes(it->second))
      BroadcastAnnotations(track, at_frame, true);
    if (slot.kind == PaintBarItem::Redo &&
        HistoryButton(">##Redo", "Redo", slot.x, slot.width, s, h.redo_steps > 0, h.redo, frame, "##Redo") &&
        RedoStrokes(it->second))
      BroadcastAnnotations(track, at_frame, true);
    if (slot.kind == PaintBarItem::ClearFrame &&
        HistoryButton("C##ClearFrame", "Clear the frame's drawings", slot.x, slot.width, s, h.strokes > 0, h.clear,
                      frame, "##ClearFrame"))
      PaintClearFrameDrawingsOf(track, in.playhead);
  }
  ImGui::EndDisabled();
  int unused = 0;
  if (HistoryButton("x##ClosePaintBar", "Close the paint bar", plan.closeX, plan.closeWidth, s, true, unused, frame,
                    "##ClosePaintBar"))
    g_show_annotations_toolbar = false;

  PaintBarDrawn& bar = g_paint_bar_drawn;
  bar.frame = frame;
  bar.plan = plan;
  bar.plan_frame = frame;
  bar.origin = {self->Pos.x, self->Pos.y};
  bar.rect = BoxOf(self->Pos, ImVec2(self->Pos.x + self->Size.x, self->Pos.y + self->Size.y));
  bar.default_at = default_at;
  bar.moved = g_grip.placed;
  bar.popovers.clear();
  ImGui::End();
}
