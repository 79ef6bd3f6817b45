/*
 * Draws the four legacy tool buttons and the Shape kind menu, and passes their clicks on to the
 * paint bar's tool choice. The row reads the active tool once, then takes each button through the
 * same steps: enabled state, click, tooltip, tool change. g_shape_type is shared state: it picks
 * the picture on the Shape button and the Shift hint, and the menu writes it. Dear ImGui's last
 * item ties the steps together, so each query has to follow the button it asks about.
 */
#include "app/review/paint_tool_row.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/keymap/chord_text.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_controls.h"
#include "app/review/paint_state.h"
#include "review/paint_tools.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/icon_buttons.h"
#include "ui/shell/skin_icons.h"
#include "ui/shell/transport_glyphs.h"

namespace {

// A glyph kind that draws nothing: the shape's own vectors go over it.
constexpr int kNoGlyph = 1000;

struct RowButton {
  const char* id;
  int tool;
  ActionID chord;
  const char* name;
};
constexpr RowButton kRow[4] = {{"##Draw", kToolBrush, 33, "Brush"},
                               {"##Text", kToolText, 34, "Text"},
                               {"##Arrow", kToolArrow, 35, "Arrow"},
                               {"##Shape", kToolShape, 36, "Shape"}};

const IconPair& IconsOf(int tool) {
  static const IconPair kNone;
  switch (tool) {
    case kToolBrush: return g_user_icons.draw;
    case kToolText: return g_user_icons.text;
    case kToolArrow: return g_user_icons.arrow;
    default: return kNone;
  }
}

const char* ShiftLine(int tool) {
  if (tool == kToolBrush) return "Shift: straight line";
  if (tool == kToolArrow) return "Shift: snap the angle to 45 degrees";
  if (tool == kToolShape && g_shape_type == 0) return "Shift: perfect square";
  return nullptr;
}

}  // namespace

void DrawLegacyPaintToolRow(float spacing, ImVec2 size, bool note) {
  const int active = ActivePaintTool();
  // A seat that does not drive may still draw brush, arrow and shape strokes.
  const bool driver = PaintBarSessionEnabled();
  // Copy of the Brush button's item data, put back after the loop so that the caller's item
  // queries meet that button and not Shape.
  ImGuiLastItemData first{};
  for (int k = 0; k < 4; ++k) {
    const RowButton& b = kRow[k];
    if (k) ImGui::SameLine(0, spacing);
    const bool lit = active == b.tool;
    const bool enabled = driver || b.tool != kToolText;
    ImGui::BeginDisabled(!enabled);
    const bool clicked = IconButtonVector(b.id, b.tool == kToolShape ? kNoGlyph : b.tool, size, lit, false, 0,
                                          IconsOf(b.tool));
    ImGui::EndDisabled();
    if (note) NotePaintBarItem(b.id);
    // AllowWhenDisabled keeps the tooltip working on the Text button while it is disabled.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    if (b.tool == kToolShape) {
      const ImVec2 a = ImGui::GetItemRectMin(), z = ImGui::GetItemRectMax();
      // The icon gets the largest square that fits, centred: a 40 by 30 button at (100, 200) gives
      // w = 30, inset = 5 and a square from (105, 200).
      const float w = std::min(z.x - a.x, z.y - a.y), inset = (z.x - a.x - w) / 2;
      const ImVec2 sq(std::round(a.x + inset), std::round((a.y + z.y - w) / 2));
      DrawPaintToolIcon(ImGui::GetWindowDrawList(), kToolShape, g_shape_type,
                        TransportFaceFor(lit, hovered, !enabled).glyph, true, sq, ImVec2(sq.x + w, sq.y + w));
    }
    if (hovered) {
      char tip[128];
      std::snprintf(tip, sizeof tip, "%s [%s]", b.name, GetShortcutString(b.chord).c_str());
      PaintToolTooltip(tip, ShiftLine(b.tool));
    }
    if (clicked && enabled) ChoosePaintBarTool(lit ? kToolSelect : b.tool);
    if (b.tool == kToolShape) DrawShapeMenu(false);
    if (k == 0) first = GImGui->LastItemData;
  }
  GImGui->LastItemData = first;
}

void DrawShapeMenu(bool in_menu) {
  // Inside a caller's menu no popup is opened here, so none is closed at the end either.
  if (!in_menu && !BeginPopupContextItemInHost("ShapeMenu")) return;
  for (int kind = 0; kind < 2; ++kind) {
    if (ImGui::Selectable(kind == 0 ? "Square" : "Circle", g_shape_type == kind)) {
      g_shape_type = kind;
      ChoosePaintBarTool(kToolShape);
    }
    NotePaintBarItem(kind == 0 ? "shape:Square" : "shape:Circle");
    if (kind == 0 && ImGui::IsItemHovered()) ImGui::SetTooltip("Shift: perfect square");
  }
  if (!in_menu) ImGui::EndPopup();
}
