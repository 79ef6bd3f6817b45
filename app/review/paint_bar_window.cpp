/*
 * Decides once per frame whether the paint bar shows, then draws it through the classic or the
 * skinned path into an ImGui window of the same name. The skinned path plans a size, picks a
 * default or dragged corner, moves it off obstacles and forces the window there; its grip handler
 * then records the corner for the next frame. The classic path lets ImGui move the window and
 * reads the result back. Both paths restack the window just above the picture and publish what
 * they drew in g_paint_bar_drawn. Positions live in file-level state, so they last while the bar
 * is hidden but not across runs.
 */
#include "app/review/paint_bar_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_classic.h"
#include "app/review/paint_bar_controls.h"
#include "app/review/paint_bar_drawn.h"
#include "app/review/paint_input.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_selection_overlay.h"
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
  // The wanted window corner, read while placed is true; DrawPaintToolsWindow writes the corrected
  // corner back here.
  PaintBarXY at;
  // Mouse and window corner at the moment of the press. A drag is measured from these and not from
  // the previous frame, so corrections to the corner do not add up while dragging.
  ImVec2 pressMouse, pressWindow;
};

GripMemory g_grip;
PaintBarAvoidance g_avoidance;

// Takes two opposite corners, not a corner and a size.
PaintBox BoxOf(ImVec2 a, ImVec2 b) { return {a.x, a.y, b.x, b.y, 1}; }

// Puts the bar right behind the first window above the picture, so it
// covers the picture but stays under panels and popups floating over it.
void PlaceAboveThePicture(ImGuiWindow* bar) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* viewport = ImGui::FindWindowByName("Viewport");
  int last_picture = -1;
  // g.Windows runs from back to front, so the last match is the topmost window of the picture's
  // group.
  for (int i = 0; i < g.Windows.Size; ++i) {
    ImGuiWindow* w = g.Windows[i];
    if (w == bar) continue;
    if (viewport && (w == viewport || w->RootWindow == viewport->RootWindow)) last_picture = i;
  }
  if (last_picture < 0) return;
  const int from = g.Windows.index_from_ptr(g.Windows.find(bar));
  if (from < 0) return;
  g.Windows.erase(g.Windows.Data + from);
  // Erasing the bar shifts later windows down by one. With [Viewport, child, panel, bar],
  // last_picture is 1 and from is 3, so the bar goes in at 2, under the panel. With [bar,
  // Viewport, panel], the picture drops to index 0 and the bar goes in at 1.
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
  // A plain click does not pin the bar; the mouse has to leave the press point first. Pressed at
  // (110, 210) with the window at (100, 200), a mouse at (140, 205) gives (130, 195). The window
  // moves there next frame, since this frame's position is already set.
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
  // Two columns 3 units left and right of the centre, three rows 6 units apart, all scaled by s.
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
  // A bar placed by an earlier drag counts as dragging as soon as the grip is held, even before
  // the mouse moves.
  g_paint_bar_drawn.grip_dragging = held && g_grip.placed;
  (void)frame;
}

// The classic bar's window: where it first appeared, then wherever the
// user dragged it, held inside the main window.
struct ClassicPlace {
  bool set = false;
  bool dragged = false;  // by the user, at least once
  ImVec2 first, at;
};
ClassicPlace s_floating_paint_pos;

// NoMove is left out on purpose of dragging: ImGui itself moves this window, while the skinned bar
// sets NoMove and goes by its grip. The size follows the contents.
constexpr ImGuiWindowFlags kClassicFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                           ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                           ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize;

void DrawClassicPaintToolsWindow(const PaintBarWindowIn& in) {
  const float s = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
  ClassicPlace& place = s_floating_paint_pos;
  // Computed once per run; a later change of the picture's area does not bring the bar back to a
  // new first place.
  if (!place.set) {
    const PaintBarXY p = ClassicPaintBarFirstPlace({in.areaX, in.areaY}, {in.areaW, in.areaH}, 0.0f, s);
    place = {true, false, ImVec2(p.x, p.y), ImVec2(p.x, p.y)};
  }
  // Applied just when the window appears, so a drag is not overridden in the frames between, and a
  // bar that was hidden comes back where it was.
  ImGui::SetNextWindowPos(place.at, ImGuiCond_Appearing);
  ImGui::SetNextWindowBgAlpha(0.85f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(std::round(8 * s), std::round(6 * s)));
  ImGui::Begin("Paint Tools Floating", nullptr, kClassicFlags);
  ImGui::PopStyleVar();
  ImGuiWindow* self = ImGui::GetCurrentWindow();
  const ImGuiViewport* main = ImGui::GetMainViewport();
  const PaintBarXY kept = PaintBarKeptInside({self->Pos.x, self->Pos.y}, {self->Size.x, self->Size.y},
                                             {main->Pos.x, main->Pos.y}, {main->Size.x, main->Size.y}, 0.0f);
  if (kept.x != self->Pos.x || kept.y != self->Pos.y) ImGui::SetWindowPos(ImVec2(kept.x, kept.y));
  // Read after SetWindowPos, which changes Pos at once, so the corrected corner is what gets
  // remembered.
  place.at = self->Pos;
  if (GImGui->MovingWindow && GImGui->MovingWindow->RootWindow == self) place.dragged = true;
  // Moving to the front first gives a defined result when there is no Viewport window:
  // PlaceAboveThePicture then returns early and the bar stays in front.
  ImGui::BringWindowToDisplayFront(self);
  PlaceAboveThePicture(self);

  ImGui::BeginDisabled(!PaintAllowedHere());
  DrawClassicPaintBar(ImVec2(self->Pos.x + self->WindowPadding.x, self->Pos.y + self->WindowPadding.y), in.playhead);
  ImGui::EndDisabled();

  const int frame = ImGui::GetFrameCount();
  PaintBarDrawn& bar = g_paint_bar_drawn;
  // The classic bar has no plan, so plan and plan_frame keep their earlier values; compare
  // plan_frame with frame before using the plan.
  bar.frame = frame;
  bar.origin = {self->Pos.x, self->Pos.y};
  bar.rect = BoxOf(self->Pos, ImVec2(self->Pos.x + self->Size.x, self->Pos.y + self->Size.y));
  bar.default_at = {place.first.x, place.first.y};
  bar.moved = place.dragged;
  ImGui::End();
}

}  // namespace

void DrawPaintToolsWindow(const PaintBarWindowIn& in) {
  const int tool = ActivePaintTool();
  const bool skinned = CurrentThemeMode() != ThemeMode::Classic;
  // The Essential level shows the bar in its own toolbar.
  if (in.presentation || !g_show_annotations_toolbar || g_ui_level.load() == 0 || tool == kToolLaser) return;
  if (ImGui::GetTopMostPopupModal()) return;
  // Select kept as a tool has a bar of its own only in the skinned look.
  if (tool < 0 && !(skinned && PaintSelectKept())) return;
  if (in.areaW <= 0 || in.areaH <= 0) return;
  if (!skinned) {
    DrawClassicPaintToolsWindow(in);
    return;
  }

  const float s = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
  const int frame = ImGui::GetFrameCount();
  const PaintBarMeasures m = PaintBarMeasuresNow();
  // The 20 units are the 10-unit margin on both sides that PaintBarKeptInside keeps below. An area
  // 1000 wide at scale 1.5 leaves 970 for the bar.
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
  // Without a drag the default is worked out anew each frame, so the bar follows the picture's
  // area as it moves or resizes.
  PaintBarXY pos = g_grip.placed ? PaintBarKeptInside(g_grip.at, size, corner, area, 10 * s) : default_at;
  PaintBarObstacles ob;
  // The view control's rectangle counts if it was recorded in this frame or the one before; an
  // older one is stale and must not push the bar away.
  ob.viewControlCounts = frame - g_view_control_would_frame <= 1;
  ob.viewControl = {g_view_control_would.x0, g_view_control_would.y0, g_view_control_would.x1,
                    g_view_control_would.y1};
  // The selection box of this frame or the last (the overlay draws after the bar is placed).
  ob.selectionBoxDrawn = g_paint_overlay.box.valid && frame - g_paint_overlay.frame <= 1;
  ob.selectionBox = {g_paint_overlay.box.x0, g_paint_overlay.box.y0, g_paint_overlay.box.x1, g_paint_overlay.box.y1};
  ob.selectionGesture = g_paint_selection.dragging;
  const PaintBarClearPlace kept =
      KeepPaintBarOffViewControl(g_avoidance, pos, size, corner, area, g_grip.placed, ob, s);
  pos = kept.position;
  if (kept.viewConflict) g_paint_bar_view_conflict_frame = frame;
  // Stores the corner after both corrections, so a dragged bar pushed in by a shrinking area stays
  // there when the area grows again. An undragged bar is left unpinned.
  if (g_grip.placed) g_grip.at = pos;

  ImGui::SetNextWindowPos(ImVec2(pos.x, pos.y));
  ImGui::SetNextWindowSize(ImVec2(size.x, size.y));
  ImGui::SetNextWindowBgAlpha(0.85f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  // The plan's inset is measured from the window's own corner, so ImGui must add no padding. Begin
  // reads the value, and the pop right after keeps it from the windows opened later.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("Paint Tools Floating", nullptr, flags);
  ImGui::PopStyleVar();
  ImGuiWindow* self = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(self);
  PlaceAboveThePicture(self);
  DrawGrip(plan, s, frame);

  // The grip is drawn before this scope, so the bar can still be moved when painting is not
  // allowed.
  ImGui::BeginDisabled(!PaintAllowedHere());
  DrawSkinPaintBar(plan, in.playhead);
  ImGui::EndDisabled();

  PaintBarDrawn& bar = g_paint_bar_drawn;
  bar.frame = frame;
  bar.plan = plan;
  bar.plan_frame = frame;
  bar.origin = {self->Pos.x, self->Pos.y};
  bar.rect = BoxOf(self->Pos, ImVec2(self->Pos.x + self->Size.x, self->Pos.y + self->Size.y));
  bar.default_at = default_at;
  bar.moved = g_grip.placed;
  ImGui::End();
}
