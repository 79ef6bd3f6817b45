/*
 * Draws the paint bar with immediate-mode ImGui, together with the buttons, icons and popovers it
 * is built from. PaintBarMeasuresNow measures the texts, a plan made from those measures places
 * the slots, and DrawSkinPaintBar walks the slots, drawing each control and acting on its click in
 * the same pass. The live brush, tool settings and selection are globals that the controls change
 * directly, so calls belong on the UI thread inside an open ImGui window. Edits to existing
 * strokes are broadcast, and a session member who is not the driver finds several editing controls
 * disabled. Drawn items are recorded with their rectangle and frame number.
 */
#include "app/review/paint_bar_controls.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/core/session_config_file.h"
#include "app/keymap/chord_text.h"
#include "app/keymap/key_actions.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_drawn.h"
#include "app/review/paint_bar_setting.h"
#include "app/review/paint_input.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_session.h"
#include "app/review/paint_shortcuts.h"
#include "app/review/paint_state.h"
#include "app/review/paint_text.h"
#include "app/review/paint_tools_kept.h"
#include "app/review/viewport_annotations.h"
#include "review/onion_skin.h"
#include "review/paint_bar_place.h"
#include "review/paint_select.h"
#include "review/paint_tools.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/skin_icons.h"
#include "ui/shell/theme_palette.h"

// Red, yellow, cyan, pink, white and black as RGB from 0 to 1. The palette popover loops over
// exactly six entries, so a change of count must be made there too.
const float kPaintBarPresetColors[6][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0.4f, 0.7f}, {1, 1, 1}, {0, 0, 0}};
// While true, DrawSkinPaintBar starts at g_paint_bar_draw_at instead of the window's corner,
// leaves out the close button and does not record its plan. DrawEssentialPaintRow sets it for the
// length of one call.
bool g_paint_bar_draw_at_set = false;
ImVec2 g_paint_bar_draw_at(0, 0);
// The ImGui frame in which the colour popover was last drawn open; -1 until that first happens.
// Comparing it with the current frame count tells whether the palette is open now.
int g_paint_palette_open_frame = -1;

namespace {

// Falls back to 1 when the stored scale is zero or negative, since a zero here would collapse the
// sizes computed from it.
float Scale() {
  const float s = g_dpi_scale.load();
  return s > 0 ? s : 1.0f;
}

// A texture number of 0 becomes a null id, which is what PaintBarIcon tests to decide on the line
// glyph.
ImTextureID Tex(const IconPair& p) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(p.normal.texture));
}

bool EnabledInSession() { return PaintBarSessionEnabled(); }

std::string Chord(ActionID id) { return GetShortcutString(id); }

void ChooseTool(int tool, bool kept = false) { ChoosePaintBarTool(tool, kept); }

void RestyleEditedText(const std::function<void(AnnotationStroke&)>& change) { RestylePaintBarText(change); }

// Null means the tool has no Shift line. Only shape kind 0, the square, has one among the shapes.
const char* ToolTipShiftLine(int tool, int shape) {
  if (tool == kToolBrush) return "Shift: straight line";
  if (tool == kToolArrow) return "Shift: snap the angle to 45 degrees";
  if (tool == kToolShape && shape == 0) return "Shift: perfect square";
  return nullptr;
}

// One row of the tool list. A shape of -1 means the row matches its tool whatever g_shape_type
// holds; 0 and 1 tell the two shape rows apart.
struct ListEntry {
  const char* label;
  int tool;
  int shape;  // -1 any
};
// The order here is the order of the menu. Square and Circle are two rows of one tool, so they
// differ only in the shape number.
constexpr ListEntry kToolList[] = {{"Brush", kToolBrush, -1}, {"Text", kToolText, -1}, {"Arrow", kToolArrow, -1},
                                   {"Square", kToolShape, 0},  {"Circle", kToolShape, 1}, {"Eraser", kToolEraser, -1},
                                   {"Select", kToolSelect, -1}};

// Finds the colour to show for a tool's slot, in order of freshness. The slot in use takes the
// live brush colour, because its stored copy may lag behind; while showingStroke is set the live
// colour is not taken for the slot's own. Otherwise the stored colour counts if one was set, and
// else the starting colour. The slot indexes the tools array unchecked, so pass a tool from
// kToolBrush to kToolShape.
void SlotColour(int slot, float out[4]) {
  const PaintToolSettingsState& st = g_paint_tool_settings.settings;
  if (st.liveTool == slot && !st.showingStroke) {
    std::copy(g_paint_color, g_paint_color + 4, out);
  } else if (st.tools[slot].colorSet) {
    std::copy(st.tools[slot].color, st.tools[slot].color + 4, out);
  } else {
    PaintToolStartColor(out);
  }
}

}  // namespace

// Outside an active session the answer is yes; inside one, only the driver gets it.
bool PaintBarSessionEnabled() { return !PaintSessionSeat().Facts().active || AmIDriver(); }

// The note needs both the old and the new tool, so it must come before ChoosePaintTool changes
// what ActivePaintTool returns.
void ChoosePaintBarTool(int tool, bool kept) {
  NotePaintToolChosen(ActivePaintTool(), tool);
  ChoosePaintTool(tool, kept);
}

// Switches to the tool, or back to the remembered one if it is already active. Going from Arrow to
// the eraser stores Arrow, and a second call returns to it. The way back passes kept as true only
// for the select tool.
void TogglePaintBarTool(int tool) {
  auto& prev = g_paint_tool_settings.previousActiveTool;
  const int now = ActivePaintTool();
  if (now == tool) {
    ChoosePaintBarTool(prev, prev == kToolSelect);
    return;
  }
  // Only tools from kToolBrush to kToolShape are remembered. Going from the eraser to the picker
  // therefore leaves the earlier drawing tool as the one to return to, instead of bouncing between
  // the two. The test relies on the order of the tool constants.
  if (now >= kToolBrush && now <= kToolShape) prev = now;
  ChoosePaintBarTool(tool);
}

// Applies a change to the text being edited and does nothing when there is none, which a negative
// index marks. Track and frame are copied into the callback by value, so it keeps naming the same
// drawing even if the edit state changes before it runs.
void RestylePaintBarText(const std::function<void(AnnotationStroke&)>& change) {
  const PaintTextEdit& e = g_paint_text_edit;
  if (e.index < 0) return;
  const int track = e.track, frame = e.frame;
  PaintTextRestyle(GetAnnotations(track), change,
                   [track, frame](bool final) { BroadcastAnnotations(track, frame, final); });
}

// Packs the brush into seven numbers: four colour channels, then size, opacity and feather.
// RestyleTextFromBrush compares exactly seven, so a new brush value has to be added in both
// places.
PaintBarBrush PaintBarBrushNow() {
  return {{g_paint_color[0], g_paint_color[1], g_paint_color[2], g_paint_color[3], g_paint_size, g_paint_opacity,
           g_paint_feather}};
}

// Compares the brush with a snapshot taken before the controls ran and passes a difference on to
// the edited text. Comparing once at the end catches a change from any control drawn in between,
// so the colour, size and softness controls need no text code of their own. An unchanged brush
// returns early, which avoids a restyle and broadcast in each idle frame.
void RestyleTextFromBrush(const PaintBarBrush& before) {
  const PaintBarBrush now = PaintBarBrushNow();
  if (ActivePaintTool() != kToolText || std::equal(now.v, now.v + 7, before.v)) return;
  const float c[3] = {g_paint_color[0], g_paint_color[1], g_paint_color[2]};
  const float size = g_paint_size, opacity = g_paint_opacity, soft = g_paint_feather;
  RestylePaintBarText([&](AnnotationStroke& st) {
    // The stroke's alpha channel takes the opacity setting, not the fourth value of the brush
    // colour.
    st.color[0] = c[0], st.color[1] = c[1], st.color[2] = c[2], st.color[3] = opacity;
    st.size = size;
    st.feather = soft;
  });
}

// Looks up the drawings under the playhead on the track being edited and refreshes the history
// counts as a side effect. The undo, redo and clear buttons read those counts, so this must run
// before them in the frame. Using find instead of the index operator keeps merely showing the bar
// from adding empty frames to the map. The returned pointer is null for a frame without an entry,
// and otherwise points into the map, so use it within the frame and do not store it.
PaintBarFrameRef PaintBarFrameNow(int playhead) {
  PaintBarFrameRef ref;
  ref.track = g_paint_edit_target;
  ref.frame = AnnotationFrameOf(ref.track, playhead);
  FrameAnnotationMap& frames = GetAnnotations(ref.track);
  auto it = frames.find(ref.frame);
  ref.drawings = it != frames.end() ? &it->second : nullptr;
  PaintBarHistoryDrawn& h = g_paint_bar_drawn.history;
  h.undo_steps = ref.drawings ? static_cast<int>(ref.drawings->undo_stack.size()) : 0;
  h.redo_steps = ref.drawings ? static_cast<int>(ref.drawings->redo_stack.size()) : 0;
  h.strokes = ref.drawings ? static_cast<int>(ref.drawings->strokes.size()) : 0;
  return ref;
}

void PaintBarStepHistory(const PaintBarFrameRef& ref, bool undo) {
  if (!ref.drawings) return;
  // As the keys do: the changed frame goes to the others as final.
  if (undo ? UndoStrokes(*ref.drawings) : RedoStrokes(*ref.drawings)) BroadcastAnnotations(ref.track, ref.frame, true);
}

// Shared by the popover, which passes false, and a single-row layout. The flag only decides
// whether Bold and the first alignment button continue the line before them: with false the result
// is three lines, namely font, the two style boxes, and the four alignments. Each control stores
// its value as the default for new text and also restyles the text being edited.
void DrawPaintTextOptionControls(bool one_line) {
  const float s = Scale();
  static const char* const kFonts[] = {"Default", "Arial", "Times New Roman", "Consolas", "Handwritten"};
  ImGui::SetNextItemWidth(150 * s);
  // The combo indexes a table of five names, so a stored index outside 0 to 4 is brought into
  // range for display. The global itself changes only when the user picks a font.
  int font = std::clamp(g_paint_font_idx, 0, 4);
  if (ImGui::Combo("Font", &font, kFonts, 5)) {
    g_paint_font_idx = font;
    RestyleEditedText([font](AnnotationStroke& st) { st.font_idx = font; });
  }
  NotePaintBarItem("text:Font");
  if (one_line) ImGui::SameLine();
  if (ImGui::Checkbox("Bold", &g_paint_is_bold)) {
    // The lambdas capture a copy of the value, so they do not depend on the global still holding
    // it when they run.
    const bool v = g_paint_is_bold;
    RestyleEditedText([v](AnnotationStroke& st) { st.is_bold = v; });
  }
  NotePaintBarItem("text:Bold");
  ImGui::SameLine();
  if (ImGui::Checkbox("Italic", &g_paint_is_italic)) {
    const bool v = g_paint_is_italic;
    RestyleEditedText([v](AnnotationStroke& st) { st.is_italic = v; });
  }
  NotePaintBarItem("text:Italic");
  static const char* const kAlign[] = {"Left", "Center", "Right", "Justified"};
  for (int k = 0; k < 4; ++k) {
    if (k) ImGui::SameLine();
    else if (one_line) ImGui::SameLine(0, 15 * s);
    if (ImGui::RadioButton(kAlign[k], g_paint_alignment == k)) {
      g_paint_alignment = k;
      RestyleEditedText([k](AnnotationStroke& st) { st.alignment = k; });
    }
    NotePaintBarItem((std::string("text:") + kAlign[k]).c_str());
  }
}

// Predicts the width of DrawPaintTextOptionControls(true) without drawing it. The 150 for the
// combo, the 15 before the alignments and the label texts repeat that method's numbers, so change
// both together. The final three item spacings are the gaps between the four alignment buttons.
float PaintTextOptionsRowWidth() {
  const ImGuiStyle& st = ImGui::GetStyle();
  const float s = Scale(), box = ImGui::GetFrameHeight();
  auto labelled = [&](const char* label) { return box + st.ItemInnerSpacing.x + ImGui::CalcTextSize(label).x; };
  float w = 150 * s + st.ItemInnerSpacing.x + ImGui::CalcTextSize("Font").x;
  w += st.ItemSpacing.x + labelled("Bold") + st.ItemSpacing.x + labelled("Italic") + 15 * s;
  for (const char* a : {"Left", "Center", "Right", "Justified"}) w += labelled(a);
  return w + 3 * st.ItemSpacing.x;
}

// Records the rectangle of the last ImGui item under a name, with the frame number to show how
// fresh it is. Call it straight after the item, before another one takes its place. The same name
// overwrites its earlier entry.
void NotePaintBarItem(const char* name) {
  g_paint_bar_items[name] = {PaintBox{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                                      ImGui::GetItemRectMax().y, 1},
                             ImGui::GetFrameCount()};
}

// Also true over an item that ImGui has disabled, so a tooltip can still explain it. Like
// NotePaintBarItem, it speaks of the last item submitted.
bool PaintBarItemHovered() { return ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled); }

// An invisible ImGui button with its own background, on which the caller draws the icon. Its
// enabled flag only controls the hover colour: a click is returned even when it is false, so
// callers must test their own condition before acting. No further item is submitted after the
// button, so PaintBarItemHovered still refers to it on return.
bool PaintBarButton(const char* id, bool on, bool enabled, ImVec2 pos, ImVec2 size) {
  const float s = Scale();
  ImGui::SetCursorScreenPos(pos);
  const bool clicked = ImGui::InvisibleButton(id, size);
  NotePaintBarItem(id);
  const bool hovered = PaintBarItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 b(pos.x + size.x, pos.y + size.y);
  dl->AddRectFilled(pos, b, ThemeU32(enabled && hovered ? ThemeRole::tool_bg_hover : ThemeRole::tool_bg), 6 * s);
  // Painted over the normal background, so an active button keeps its active fill on top while
  // hovered.
  if (on) dl->AddRectFilled(pos, b, ThemeU32(ThemeRole::tool_active_bg), 6 * s);
  return clicked;
}

// Turns a look into a colour; a value other than the disabled and hovered ones counts as idle. The
// bar passes 0, 2 and 1 as plain numbers for these three, so the constants have to keep matching
// them.
ImU32 PaintBarLookTint(int look) {
  return ThemeU32(look == kPaintBarLookDisabled  ? ThemeRole::text_disabled
                  : look == kPaintBarLookHovered ? ThemeRole::text
                                                 : ThemeRole::icon_idle);
}

// Draws line versions of the icons, scaled from the box's width around its centre. In a 20 pixel
// box at scale 1 the reach r is 8 pixels and the line is 1.5 thick; the thickness never goes below
// one pixel, so the lines stay visible at small scales.
void DrawPaintBarGlyph(ImDrawList* dl, PaintBarGlyph glyph, ImVec2 a, ImVec2 b, ImU32 c, float s) {
  const ImVec2 m((a.x + b.x) / 2, (a.y + b.y) / 2);
  const float w = b.x - a.x, r = w * 0.4f, t = std::max(1.0f, 1.5f * s);
  switch (glyph) {
    case PaintBarGlyph::Select:
      dl->AddTriangleFilled(ImVec2(m.x - r * 0.6f, m.y - r), ImVec2(m.x - r * 0.6f, m.y + r * 0.7f),
                            ImVec2(m.x + r * 0.7f, m.y + r * 0.2f), c);
      break;
    case PaintBarGlyph::Brush:
      dl->AddLine(ImVec2(m.x + r, m.y - r), ImVec2(m.x - r * 0.2f, m.y + r * 0.2f), c, t * 1.5f);
      dl->AddCircleFilled(ImVec2(m.x - r * 0.45f, m.y + r * 0.45f), r * 0.4f, c);
      break;
    case PaintBarGlyph::Text:
      dl->AddLine(ImVec2(m.x - r, m.y - r), ImVec2(m.x + r, m.y - r), c, t);
      dl->AddLine(ImVec2(m.x, m.y - r), ImVec2(m.x, m.y + r), c, t);
      break;
    case PaintBarGlyph::Arrow:
      dl->AddLine(ImVec2(m.x - r, m.y + r), ImVec2(m.x + r * 0.8f, m.y - r * 0.8f), c, t);
      dl->AddTriangleFilled(ImVec2(m.x + r, m.y - r), ImVec2(m.x + r * 0.05f, m.y - r), ImVec2(m.x + r, m.y - r * 0.05f), c);
      break;
    case PaintBarGlyph::Square:
      // The lower edge is worked out from the width, as a.y + w - 0.2w, so the figure stays square
      // in a box that is not. For a 20 pixel width it runs from 4 to 16 on both axes.
      dl->AddRect(ImVec2(a.x + 0.2f * w, a.y + 0.2f * w), ImVec2(b.x - 0.2f * w, b.x - a.x + a.y - 0.2f * w), c, 0, 0, t);
      break;
    case PaintBarGlyph::Circle:
      dl->AddCircle(m, 0.3f * w, c, 24, t);
      break;
    case PaintBarGlyph::Eraser:
      dl->AddRect(ImVec2(m.x - r, m.y - r * 0.55f), ImVec2(m.x + r, m.y + r * 0.55f), c, 2 * s, 0, t);
      dl->AddLine(ImVec2(m.x - r * 0.15f, m.y - r * 0.55f), ImVec2(m.x - r * 0.15f, m.y + r * 0.55f), c, t);
      break;
    case PaintBarGlyph::Undo:
    case PaintBarGlyph::Redo: {
      // Redo is the undo arrow mirrored: each x offset from the centre is multiplied by d, while
      // the y offsets stay the same.
      const float d = glyph == PaintBarGlyph::Undo ? 1.0f : -1.0f;  // undo points left
      dl->AddBezierCubic(ImVec2(m.x - d * r, m.y - r * 0.2f), ImVec2(m.x + d * r * 0.2f, m.y - r * 0.9f),
                         ImVec2(m.x + d * r * 1.1f, m.y - r * 0.1f), ImVec2(m.x + d * r * 0.6f, m.y + r * 0.8f), c, t);
      dl->AddTriangleFilled(ImVec2(m.x - d * r * 1.25f, m.y - r * 0.2f), ImVec2(m.x - d * r * 0.55f, m.y - r * 0.75f),
                            ImVec2(m.x - d * r * 0.45f, m.y + r * 0.25f), c);
      break;
    }
    case PaintBarGlyph::Laser:
      dl->AddCircleFilled(m, r * 0.35f, c);
      dl->AddCircle(m, r * 0.8f, c, 24, t);
      break;
    case PaintBarGlyph::Picker:
      dl->AddLine(ImVec2(m.x - r, m.y + r), ImVec2(m.x + r * 0.4f, m.y - r * 0.4f), c, t * 1.5f);
      dl->AddCircleFilled(ImVec2(m.x + r * 0.6f, m.y - r * 0.6f), r * 0.35f, c);
      break;
    case PaintBarGlyph::Eye: {
      // An ellipse made of 24 points around a full turn, flattened to 55 percent of its width. The
      // closed flag joins the last point to the first.
      ImVec2 pts[24];
      for (int k = 0; k < 24; ++k) {
        const float u = 6.2831853f * static_cast<float>(k) / 24.0f;
        pts[k] = ImVec2(m.x + r * std::cos(u), m.y + r * 0.55f * std::sin(u));
      }
      dl->AddPolyline(pts, 24, c, ImDrawFlags_Closed, t);
      dl->AddCircleFilled(m, r * 0.28f, c);
      break;
    }
  }
}

// The form without a glyph draws nothing for a missing texture. The glyph it passes on is
// therefore not reached, as the other overload uses it only for a null icon.
void PaintBarIcon(ImTextureID icon, bool on, int look, ImVec2 pos, ImVec2 size) {
  if (!icon) return;
  PaintBarIcon(icon, PaintBarGlyph::Select, on, look, pos, size);
}

// Centres a 20 unit icon in the button and rounds its corner to whole pixels to keep it sharp. In
// a 34 by 34 button at scale 1 the offset is 7 on each side. Disabled wins over active, and active
// wins over the hovered or idle tint.
void PaintBarIcon(ImTextureID icon, PaintBarGlyph fallback, bool on, int look, ImVec2 pos, ImVec2 size) {
  const float s = Scale(), e = 20 * s;
  const ImVec2 a(std::round(pos.x + (size.x - e) / 2), std::round(pos.y + (size.y - e) / 2));
  const ImU32 tint = look == kPaintBarLookDisabled ? ThemeU32(ThemeRole::text_disabled)
                     : on                          ? ThemeU32(ThemeRole::accent)
                                                   : PaintBarLookTint(look);
  if (icon) AddSkinIcon(ImGui::GetWindowDrawList(), icon, a, ImVec2(a.x + e, a.y + e), tint, 0, 0);
  else DrawPaintBarGlyph(ImGui::GetWindowDrawList(), fallback, a, ImVec2(a.x + e, a.y + e), tint, s);
}

// A small triangle pointing down, 8 units wide and 5 high, placed around the given point.
void DrawPaintBarChevron(ImDrawList* dl, ImVec2 at, float s) {
  dl->AddTriangleFilled(ImVec2(at.x - 4 * s, at.y - 2 * s), ImVec2(at.x + 4 * s, at.y - 2 * s), ImVec2(at.x, at.y + 3 * s),
                        ThemeU32(ThemeRole::text_secondary));
}

// Draws a bin around c in a square of side g. Coordinates are rounded so that the lid, the sides
// and the bottom meet on whole pixels. With c.y at 100 and g at 20, the top is 92, the lid 94 and
// the bottom 108.
void DrawPaintBarTrash(ImDrawList* dl, ImU32 colour, ImVec2 c, float g, float t) {
  const float top = std::round(c.y - 0.4f * g), bottom = std::round(c.y + 0.4f * g);
  const float lid = std::round(c.y - 0.4f * g + 0.12f * g);
  auto R = [](float v) { return std::round(v); };
  dl->AddLine(ImVec2(R(c.x - 0.35f * g), lid), ImVec2(R(c.x + 0.35f * g), lid), colour, t);
  dl->AddRect(ImVec2(R(c.x - 0.1225f * g), top), ImVec2(R(c.x + 0.1225f * g), lid), colour, 0, 0, t);
  const ImVec2 body[4] = {ImVec2(R(c.x - 0.2975f * g), lid), ImVec2(R(c.x - 0.238f * g), bottom),
                          ImVec2(R(c.x + 0.238f * g), bottom), ImVec2(R(c.x + 0.2975f * g), lid)};
  // Left open at the top on purpose of the shape: the lid line already drawn closes it.
  dl->AddPolyline(body, 4, colour, 0, t);
  // Two ribs, inset from the lid and the bottom so that they do not touch the outline.
  for (float dx : {-0.105f, 0.105f})
    dl->AddLine(ImVec2(R(c.x + dx * g), R(lid + 0.15f * g)), ImVec2(R(c.x + dx * g), R(bottom - 0.12f * g)), colour, t);
}

// Draws a tool's icon in the given box. Shapes have no skin icon and are drawn as a circle for
// kind 1 and a rectangle otherwise; a tool not named in the chain gets the mouse icon. With plain
// set the texture is simply multiplied by the colour; without it AddSkinIcon is also given the
// tool background colour.
void DrawPaintToolIcon(ImDrawList* dl, int tool, int shape_kind, ImU32 colour, bool plain, ImVec2 min, ImVec2 max) {
  const float s = Scale(), w = max.x - min.x, t = std::max(1.5f * s, 1.0f);
  const ImVec2 c((min.x + max.x) / 2, (min.y + max.y) / 2);
  const IconPair* icon = tool == kToolBrush    ? &g_user_icons.draw
                         : tool == kToolText   ? &g_user_icons.text
                         : tool == kToolArrow  ? &g_user_icons.arrow
                         : tool == kToolLaser  ? &g_user_icons.laser
                         : tool == kToolEraser ? &g_user_icons.eraser
                         : tool == kToolPicker ? &g_user_icons.picker
                         : tool == kToolShape  ? nullptr
                                               : &g_user_icons.mouse;
  if (!icon) {
    if (shape_kind == 1) dl->AddCircle(c, 0.3f * w, colour, 24, t);
    else dl->AddRect(ImVec2(min.x + 0.2f * w, min.y + 0.2f * w), ImVec2(max.x - 0.2f * w, max.y - 0.2f * w), colour, 0, 0, t);
    return;
  }
  if (icon->normal.texture == 0) {
    // Without the skin's file its line glyph stands in.
    const PaintBarGlyph g = tool == kToolBrush    ? PaintBarGlyph::Brush
                            : tool == kToolText   ? PaintBarGlyph::Text
                            : tool == kToolArrow  ? PaintBarGlyph::Arrow
                            : tool == kToolLaser  ? PaintBarGlyph::Laser
                            : tool == kToolEraser ? PaintBarGlyph::Eraser
                            : tool == kToolPicker ? PaintBarGlyph::Picker
                                                  : PaintBarGlyph::Select;
    DrawPaintBarGlyph(dl, g, min, max, colour, s);
    return;
  }
  if (plain) dl->AddImage(Tex(*icon), min, max, ImVec2(0, 0), ImVec2(1, 1), colour);
  else AddSkinIcon(dl, Tex(*icon), min, max, colour, ThemeU32(ThemeRole::tool_bg), 0);
}

// Joins two optional lines into one tooltip; null and empty strings are both accepted. With
// nothing to say it returns early, leaving the recorded tooltip of an earlier frame in place, so
// read it together with tooltip_frame. The "%s" format keeps a percent sign in the text from being
// read as a format code.
void PaintToolTooltip(const char* text, const char* extra) {
  std::string tip = text ? text : "";
  if (extra && *extra) tip = tip.empty() ? std::string(extra) : tip + "\n" + extra;
  if (tip.empty()) return;
  ImGui::SetTooltip("%s", tip.c_str());
  g_paint_tool_box_drawn.tooltip = tip;
  g_paint_tool_box_drawn.tooltip_frame = ImGui::GetFrameCount();
}

namespace {

// Draws the box showing the active tool and, when it is open, the list below it. A click opens the
// list, except with the eraser active, where it goes straight back to the tool used before. The
// tool is read once at the start, so a choice made here shows in the box from the next frame.
void DrawToolBox(ImVec2 pos, ImVec2 size, bool show_name) {
  const float s = Scale();
  const int tool = ActivePaintTool();
  const int frame = ImGui::GetFrameCount();
  ImGui::SetCursorScreenPos(pos);
  const bool clicked = ImGui::InvisibleButton("##PaintToolBox", size);
  NotePaintBarItem("##PaintToolBox");
  const bool hovered = PaintBarItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 b(pos.x + size.x, pos.y + size.y);
  dl->AddRectFilled(pos, b, ThemeU32(hovered ? ThemeRole::tool_bg_hover : ThemeRole::tool_bg), 6 * s);
  dl->AddRect(pos, b, ThemeU32(ThemeRole::accent), 6 * s, 0, std::max(s, 1.0f));
  const float e = 20 * s, cy = (pos.y + b.y) / 2;
  const ImVec2 ia(pos.x + std::round(8 * s), std::round(cy - e / 2));
  DrawPaintToolIcon(dl, tool, g_shape_type, ThemeU32(ThemeRole::accent), true, ia, ImVec2(ia.x + e, ia.y + e));
  const std::string name = PaintBarToolName(tool, g_shape_type);
  if (show_name)
    dl->AddText(ImVec2(ia.x + e + 6 * s, std::round(cy - ImGui::GetFontSize() / 2)), ThemeU32(ThemeRole::text),
                name.c_str());
  DrawPaintBarChevron(dl, ImVec2(std::round(b.x - std::round(8 * s) - 4 * s), cy), s);
  const int before = g_paint_tool_settings.memory.toolBeforeEraser;
  if (hovered) {
    char tip[256];
    if (tool == kToolEraser) {
      std::snprintf(tip, sizeof tip, "Eraser [%s]: click for %s again", PaintToolShortcut(kToolEraser, 0).c_str(),
                    PaintBarToolName(before, g_shape_type).c_str());
    } else {
      std::snprintf(tip, sizeof tip, "%s [%s]: click for the tools", name.c_str(),
                    PaintToolShortcut(tool, g_shape_type).c_str());
    }
    PaintToolTooltip(tip, ToolTipShiftLine(tool, g_shape_type));
  }
  if (clicked) {
    if (tool == kToolEraser) ChooseTool(before, before == kToolSelect);
    else ImGui::OpenPopup("##PaintToolList");
  }
  PaintToolBoxDrawn& box = g_paint_tool_box_drawn;
  box.rect = PaintBox{pos.x, pos.y, b.x, b.y, 1};
  box.frame = frame;
  // These are reset before the early return below, so a closed list leaves no open flag or
  // swatches from an earlier frame.
  box.list_open = false;
  g_paint_bar_drawn.list_swatches.clear();
  const float ss = Scale();
  // ImGui takes the padding when the popup begins, so it is pushed around that call only and
  // popped whether or not the popup is open. Popping inside the open branch would unbalance the
  // style stack in the frames when it is closed.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12 * ss, 8 * ss));
  const bool open = ImGui::BeginPopup("##PaintToolList");
  ImGui::PopStyleVar();
  if (!open) return;
  box.list_open = true;
  box.list_frame = frame;
  g_paint_bar_drawn.popovers.push_back("tools");
  const bool driver = EnabledInSession();
  // The indent for each row leaves space left of the label for the tool icon and its colour dot.
  const float fs = ImGui::GetFontSize(), room = 12 * s + fs;
  for (const ListEntry& en : kToolList) {
    // Both shape rows belong to the same tool, so the shape kind decides which of them gets the
    // check mark.
    const bool checked = tool == en.tool && (en.shape < 0 || en.shape == g_shape_type);
    // Without the driver's seat, Text and Eraser are greyed out while the other rows remain
    // available.
    const bool enabled = driver || !(en.tool == kToolText || en.tool == kToolEraser);
    const std::string chord = PaintToolShortcut(en.tool, en.shape < 0 ? 0 : en.shape);
    ImGui::Indent(room);
    const bool chosen = ImGui::MenuItem(en.label, chord.empty() ? nullptr : chord.c_str(), checked, enabled);
    ImGui::Unindent(room);
    const ImVec2 ra = ImGui::GetItemRectMin(), rb = ImGui::GetItemRectMax();
    const std::string label = en.label;
    NotePaintBarItem(("list:" + label).c_str());
    // The icon can be placed only after the menu item exists, since its position comes from the
    // row's rectangle.
    const ImVec2 ic(ra.x - room + 2 * s, std::round((ra.y + rb.y - fs) / 2));
    ImDrawList* pl = ImGui::GetWindowDrawList();
    DrawPaintToolIcon(pl, en.tool, en.shape < 0 ? 0 : en.shape, ThemeU32(checked ? ThemeRole::accent : ThemeRole::icon_idle),
                      true, ic, ImVec2(ic.x + fs, ic.y + fs));
    g_paint_bar_items["list_icon:" + label] = {PaintBox{ic.x, ic.y, ic.x + fs, ic.y + fs, 1}, frame};
    // Tools in this range get a colour dot; the eraser and select rows do not. Square and Circle
    // read the same slot, so their dots match.
    if (en.tool >= kToolBrush && en.tool <= kToolShape) {
      PaintBarSwatchDrawn sw;
      sw.label = label;
      SlotColour(en.tool, sw.color);
      const ImVec2 sc(ic.x + fs + 4 * s + 4 * s, (ra.y + rb.y) / 2);
      pl->AddCircleFilled(sc, 4 * s, ImGui::ColorConvertFloat4ToU32(ImVec4(sw.color[0], sw.color[1], sw.color[2], 1)));
      pl->AddCircle(sc, 4 * s, ThemeU32(ThemeRole::border));
      sw.rect = PaintBox{sc.x - 4 * s, sc.y - 4 * s, sc.x + 4 * s, sc.y + 4 * s, 1};
      g_paint_bar_drawn.list_swatches.push_back(sw);
    }
    if (ImGui::IsItemHovered()) {
      const char* line = ToolTipShiftLine(en.tool, en.shape < 0 ? 0 : en.shape);
      if (line) PaintToolTooltip("", line);
    }
    if (chosen && enabled) {
      // The shape kind is set first, so the tool is chosen with the new kind already in place.
      if (en.tool == kToolShape) g_shape_type = en.shape;
      ChooseTool(en.tool, en.tool == kToolSelect);
    }
  }
  ImGui::EndPopup();
}

// Called in each frame after the colour button; it returns at once while the popup is closed.
// OpenPopup and BeginPopup must run under the same ImGui id stack, which is why the popover is
// drawn from the slot that opens it.
void DrawColorPopover(int playhead) {
  (void)playhead;
  const float s = Scale();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12 * s, 8 * s));
  const bool open = ImGui::BeginPopup("##PaintColorPopover");
  ImGui::PopStyleVar();
  if (!open) return;
  g_paint_bar_drawn.popovers.push_back("color");
  g_paint_palette_open_frame = ImGui::GetFrameCount();
  // The picker edits the three colour channels in place and leaves the fourth alone, while a
  // preset below sets it to 1. Both mark the colour as the user's own choice.
  if (ImGui::ColorPicker3("##Color", g_paint_color, ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoInputs))
    g_paint_color_user_set = true;
  NotePaintBarItem("##Color");
  for (int k = 0; k < 6; ++k) {
    if (k) ImGui::SameLine(0, 6 * s);
    char id[16];
    std::snprintf(id, sizeof id, "##C%d", k);
    const float* c = kPaintBarPresetColors[k];
    if (ImGui::ColorButton(id, ImVec4(c[0], c[1], c[2], 1), ImGuiColorEditFlags_NoTooltip, ImVec2(20 * s, 20 * s))) {
      std::copy(c, c + 3, g_paint_color);
      g_paint_color[3] = 1;
      g_paint_color_user_set = true;
    }
    NotePaintBarItem((std::string("color:") + id).c_str());
  }
  const int tool = ActivePaintTool();
  const bool picker = tool == kToolPicker;
  // The button works as a switch: with the picker already active, TogglePaintBarTool returns to
  // the remembered tool. The popup closes either way.
  if (ImGui::Button(picker ? "Color Picker (on)" : "Color Picker")) {
    TogglePaintBarTool(kToolPicker);
    ImGui::CloseCurrentPopup();
  }
  NotePaintBarItem("color:Color Picker");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Color Picker [%s]", Chord(30).c_str());
  ImGui::EndPopup();
}

void DrawTextOptionsPopover() {
  const float s = Scale();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12 * s, 8 * s));
  const bool open = ImGui::BeginPopup("##PaintTextOptionsPopover");
  ImGui::PopStyleVar();
  if (!open) return;
  g_paint_bar_drawn.popovers.push_back("text_options");
  DrawPaintTextOptionControls(false);
  ImGui::EndPopup();
}

}  // namespace

// Edits how many frames a drawing is held. With a usable selection on the current row it changes
// the selected strokes, as an undoable and broadcast edit; otherwise it changes the default for
// new drawings. The choice is made afresh in each frame, so the same popover can switch between
// the two while open.
void DrawPaintHoldSetting(int playhead) {
  const float s = Scale();
  PaintSelection& sel = g_paint_selection;
  FrameAnnotation* fa = nullptr;
  if (!sel.indices.empty() && sel.row == AnnotationRowOfTrack(sel.track) && EnabledInSession()) {
    FrameAnnotationMap& frames = GetAnnotations(sel.track);
    auto it = frames.find(sel.frame);
    if (it != frames.end()) {
      // The indices are tidied against the stroke count before they are used to index strokes.
      // They may come out empty, hence the second test; fa then stays null and the default is
      // edited.
      PaintSelectionTidy(sel.indices, it->second.strokes.size());
      if (!sel.indices.empty()) fa = &it->second;
    }
  }
  const bool selected = fa != nullptr;
  ImGui::TextUnformatted(!selected                   ? "Hold new drawings over"
                         : sel.indices.size() >= 2 ? "Hold these drawings over"
                                                   : "Hold this drawing over");
  // For several strokes the number shown is that of the first one in the selection.
  int value = selected ? fa->strokes[static_cast<std::size_t>(sel.indices.front())].hold : g_paint_hold;
  const int was = value;
  ImGui::SetNextItemWidth(64 * s);
  // A step of 0 hides ImGui's own plus and minus buttons, since the two drawn below replace them.
  ImGui::InputInt("##PaintHoldFrames", &value, 0, 0);
  NotePaintBarItem("hold:frames");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("1: this frame only; up to %d frames", 999);
  ImGui::SameLine(0, 4 * s);
  if (ImGui::Button("-##PaintHoldLess")) --value;
  NotePaintBarItem("hold:-");
  ImGui::SameLine(0, 4 * s);
  if (ImGui::Button("+##PaintHoldMore")) ++value;
  NotePaintBarItem("hold:+");
  ImGui::SameLine();
  ImGui::TextUnformatted("frames");
  // Clamped after the field and both buttons, so one line covers typed and stepped values.
  // Pressing minus at 1 gives 0 and comes back as 1, which counts as no change.
  value = std::clamp(value, 1, 999);
  if (selected) {
    ImGui::Text("The selected drawing; %s undoes it.", Chord(46).c_str());
    bool differs = false;
    // A mixed selection needs this test next to the shown value. With holds of 2 and 5 the field
    // shows 2; just opening the popover writes nothing, while changing it to 5 sets both strokes
    // to 5. Both tests must hold before an undo step is made.
    for (int i : sel.indices) differs |= fa->strokes[static_cast<std::size_t>(i)].hold != value;
    if (value != was || differs) {
      if (differs && value != was) {
        // The snapshot has to be taken before the loop, or undo would restore the new values. Redo
        // is cleared because its steps belong to a state this edit has left.
        fa->undo_stack.push_back(fa->strokes);
        fa->redo_stack.clear();
        for (int i : sel.indices) fa->strokes[static_cast<std::size_t>(i)].hold = value;
        NotePaintSelectionHistory();
        BroadcastAnnotations(sel.track, sel.frame, true);
      }
    }
  } else {
    ImGui::TextUnformatted("Back to 1 on another shot.");
    g_paint_hold = value;
  }
  (void)playhead;
}

// Shows the onion skin popup and, when a rectangle is given, the small arrow button that opens it.
// Call it directly after the onion skin button, because the first test asks about the last item.
// The arrow packs a rectangle as its minimum in x and y and its maximum in z and w. With a null
// arrow, right-click is the way in and the hold setting is added to the same popup.
void DrawOnionSkinSettings(const ImVec4* arrow, int playhead) {
  const float s = Scale();
  // Read before the arrow button is submitted, since that button becomes the last item and would
  // take over the hover test.
  bool open_it = ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  if (arrow) {
    const ImVec2 a(arrow->x, arrow->y), b(arrow->z, arrow->w);
    ImGui::SetCursorScreenPos(a);
    if (ImGui::InvisibleButton("##OnionSkinMore", ImVec2(b.x - a.x, b.y - a.y))) open_it = true;
    NotePaintBarItem("##OnionSkinMore");
    const bool hovered = PaintBarItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (hovered) {
      dl->AddRectFilled(a, b, ThemeU32(ThemeRole::tool_bg_hover), 6 * s);
      ImGui::SetTooltip("Onion skin settings");
    }
    DrawPaintBarChevron(dl, ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2), s);
  }
  if (open_it) ImGui::OpenPopup("##OnionSkinSettings");
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12 * s, 8 * s));
  const bool open = ImGui::BeginPopup("##OnionSkinSettings");
  ImGui::PopStyleVar();
  if (!open) return;
  g_paint_bar_drawn.popovers.push_back("onion");
  ImGui::TextUnformatted("Onion skin");
  ImGui::Separator();
  // The controls work on a copy, which is clamped, stored and saved only if one of them reported a
  // change.
  OnionSkinSettings o = g_onion_skin;
  bool changed = false;
  ImGui::SetNextItemWidth(160 * s);
  changed |= ImGui::SliderInt("Frames before", &o.before, 0, 10, "%d");
  NotePaintBarItem("onion:Frames before");
  ImGui::SetNextItemWidth(160 * s);
  changed |= ImGui::SliderInt("Frames after", &o.after, 0, 10, "%d");
  NotePaintBarItem("onion:Frames after");
  // The slider works in whole percent. Rounding shows an opacity of 0.358 as 36, where plain
  // truncation would give 35; the stored value keeps its finer part until the slider moves.
  int pct = static_cast<int>(std::lround(o.opacity * 100.0f));
  ImGui::SetNextItemWidth(160 * s);
  if (ImGui::SliderInt("Opacity", &pct, 0, 100, "%d %%")) {
    o.opacity = static_cast<float>(pct) / 100.0f;
    changed = true;
  }
  NotePaintBarItem("onion:Opacity");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("The nearest frame's opacity; the farther ones fade from it");
  // The checkbox is the reverse of the stored flag: ticked means no tint, so the drawings keep
  // their own colours.
  bool keep = !o.tint;
  if (ImGui::Checkbox("Keep original colors", &keep)) {
    o.tint = !keep;
    changed = true;
  }
  NotePaintBarItem("onion:Keep original colors");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Off: red before, green after");
  if (changed) {
    // ImGui sliders accept a typed value after Ctrl+click, and that value can lie outside the
    // slider's range, so the limits are applied again before storing.
    o.before = std::clamp(o.before, 0, 10);
    o.after = std::clamp(o.after, 0, 10);
    o.opacity = std::clamp(o.opacity, 0.0f, 1.0f);
    g_onion_skin = o;
    SaveSessionConfig(playhead);
  }
  if (!arrow) {
    ImGui::Separator();
    DrawPaintHoldSetting(playhead);
  }
  ImGui::EndPopup();
}

// Draws the planned bar from left to right and handles its clicks. Slot positions are relative to
// the origin, so one plan can be drawn anywhere. Clicks act while the row is being drawn, but the
// tool, history counts and plan come from the start of the call; a control can therefore show the
// old state until the next frame.
void DrawSkinPaintBar(const PaintBarPlan& plan, int playhead) {
  const float s = Scale();
  const int frame = ImGui::GetFrameCount();
  const ImVec2 origin = g_paint_bar_draw_at_set ? g_paint_bar_draw_at : ImGui::GetWindowPos();
  // Cleared once per draw; each popover that is open adds its name again further down.
  g_paint_bar_drawn.popovers.clear();
  // Top and height of the buttons, rounded so that their edges fall on whole pixels. At scale 1
  // the buttons start 6 pixels below the origin and are 34 high.
  const float T = std::round(origin.y + 6 * s), H = std::round(34 * s);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The half pixel puts the line through the middle of a pixel column, which keeps a one pixel
  // line crisp.
  for (float x : plan.separators)
    dl->AddLine(ImVec2(origin.x + x + 0.5f, T + 6 * s), ImVec2(origin.x + x + 0.5f, T + H - 6 * s),
                ThemeU32(ThemeRole::separator), std::max(s, 1.0f));
  if (!g_paint_bar_draw_at_set) {
    g_paint_bar_drawn.plan = plan;
    g_paint_bar_drawn.origin = {origin.x, origin.y};
    g_paint_bar_drawn.plan_frame = frame;
  }
  // Must be taken before the first control runs; RestyleTextFromBrush at the end compares against
  // it.
  const PaintBarBrush brush_before = PaintBarBrushNow();
  const int tool = ActivePaintTool();
  const bool driver = EnabledInSession();
  // This also fills the counts that h refers to, which the undo, redo and clear slots read below.
  const PaintBarFrameRef at = PaintBarFrameNow(playhead);
  const int track = at.track;
  PaintBarHistoryDrawn& h = g_paint_bar_drawn.history;

  for (const PaintBarSlot& slot : plan.slots) {
    const ImVec2 pos(origin.x + slot.x, T), size(slot.width, H);
    const ImVec2 end(pos.x + size.x, pos.y + size.y);
    const float cy = T + H / 2;
    switch (slot.kind) {
      case PaintBarItem::Tool:
        DrawToolBox(pos, size, plan.toolNameShown);
        break;
      case PaintBarItem::Eraser: {
        const bool on = tool == kToolEraser;
        const bool clicked = PaintBarButton("##Eraser", on, driver, pos, size);
        const bool hovered = PaintBarItemHovered();
        PaintBarIcon(Tex(g_user_icons.eraser), PaintBarGlyph::Eraser, on, !driver ? 0 : hovered ? 2 : 1, pos, size);
        if (hovered) {
          char tip[160];
          std::snprintf(tip, sizeof tip, "Eraser [%s]: click again for the tool before it", Chord(31).c_str());
          PaintToolTooltip(tip, nullptr);
        }
        // The driver test is repeated here because PaintBarButton reports clicks on a disabled
        // button as well.
        if (clicked && driver) TogglePaintBarTool(kToolEraser);
        break;
      }
      case PaintBarItem::Color: {
        const bool clicked = PaintBarButton("##PaintColor", false, true, pos, size);
        const ImVec2 c(pos.x + std::round(18 * s), cy);
        // Drawn with full alpha, so a low opacity setting does not fade the swatch.
        dl->AddCircleFilled(c, 10 * s, ImGui::ColorConvertFloat4ToU32(ImVec4(g_paint_color[0], g_paint_color[1], g_paint_color[2], 1)));
        dl->AddCircle(c, 10 * s, ThemeU32(ThemeRole::border), 0, std::max(s, 1.0f));
        DrawPaintBarChevron(dl, ImVec2(std::round(end.x - 12 * s), cy), s);
        if (PaintBarItemHovered()) ImGui::SetTooltip("Color: click for the palette");
        if (clicked) ImGui::OpenPopup("##PaintColorPopover");
        DrawColorPopover(playhead);
        break;
      }
      case PaintBarItem::Size:
      case PaintBarItem::Opacity:
      case PaintBarItem::Softness: {
        PaintBarSkinSetting k;
        k.pos = pos;
        k.size = size;
        // The enum's number is used directly: the code below takes 3 as size, 4 as opacity and 5
        // as softness. Reordering PaintBarItem would connect these slots to the wrong brush value.
        // A null label stands for a plan that hides the labels.
        k.kind = static_cast<int>(slot.kind);
        k.label = plan.labelsShown ? (k.kind == 3 ? "Size" : k.kind == 4 ? "Opacity" : "Softness") : nullptr;
        if (k.kind == 3) PaintBarSetting("Size", &g_paint_size, 1, 100, "%.1f", &k);
        if (k.kind == 4) {
          // Opacity is stored from 0 to 1; the factor goes with a format without decimals, so 0.25
          // can read as 25. Softness has the same range but keeps its own scale with two decimals.
          k.factor = 100;
          PaintBarSetting("Opacity", &g_paint_opacity, 0, 1, "%.0f", &k);
        }
        if (k.kind == 5) PaintBarSetting("Softness", &g_paint_feather, 0, 1, "%.2f", &k);
        break;
      }
      case PaintBarItem::TextOptions: {
        const bool clicked = PaintBarButton("##PaintTextOptions", false, true, pos, size);
        const ImVec2 ts = ImGui::CalcTextSize("Aa");
        dl->AddText(ImVec2(std::round(pos.x + (size.x - ts.x) / 2), std::round(cy - ts.y / 2)), ThemeU32(ThemeRole::text),
                    "Aa");
        if (PaintBarItemHovered()) ImGui::SetTooltip("Text: font, bold, italic, alignment");
        if (clicked) ImGui::OpenPopup("##PaintTextOptionsPopover");
        DrawTextOptionsPopover();
        break;
      }
      case PaintBarItem::OnionSkin: {
        // The slot is split in two: the right 16 units open the settings and the rest switches
        // onion skin on or off. A slot 50 wide at scale 1 gives a 34 pixel switch.
        const float arrow_w = 16 * s;
        const ImVec2 bsize(size.x - arrow_w, size.y);
        ImGui::SetCursorScreenPos(pos);
        const bool clicked = PaintBarButton("Onion Skinning", g_onion_skinning, true, pos, bsize);
        const bool hovered = PaintBarItemHovered();
        const ImU32 ink = ThemeU32(g_onion_skinning ? ThemeRole::accent : ThemeRole::icon_idle);
        const ImVec2 c(pos.x + bsize.x / 2, cy);
        for (int k = -1; k <= 1; ++k) dl->AddCircle(ImVec2(c.x + k * 4.8f * s, c.y), 6 * s, ink, 0, std::max(1.5f * s, 1.0f));
        if (hovered) ImGui::SetTooltip("Onion skin: the drawings of the frames around (right-click: settings)");
        if (clicked) g_onion_skinning = !g_onion_skinning;
        const ImVec4 arrow(pos.x + bsize.x, pos.y, end.x, end.y);
        // Stays after the switch with no other item between them, because a right-click on the
        // switch is detected through the last item.
        DrawOnionSkinSettings(&arrow, playhead);
        break;
      }
      case PaintBarItem::ShowDrawings: {
        // The button counts as on when the drawings are hidden, so the highlight and the slash
        // through the eye mark the unusual state.
        const bool hidden = !g_paint_view.show_drawings;
        const bool clicked = PaintBarButton("##PaintEye", hidden, true, pos, size);
        const bool hovered = PaintBarItemHovered();
        PaintBarIcon(Tex(g_user_icons.eye), PaintBarGlyph::Eye, hidden, hovered ? 2 : 1, pos, size);
        if (hidden) {
          const ImVec2 c(pos.x + size.x / 2, cy);
          dl->AddLine(ImVec2(c.x - 8 * s, c.y + 8 * s), ImVec2(c.x + 8 * s, c.y - 8 * s), ThemeU32(ThemeRole::text),
                      std::max(1.5f * s, 1.0f));
        }
        if (hovered) ImGui::SetTooltip(hidden ? "Show the drawings of the frame" : "Hide the drawings of the frame");
        if (clicked) g_paint_view.show_drawings = !g_paint_view.show_drawings;
        break;
      }
      case PaintBarItem::Undo:
      case PaintBarItem::Redo: {
        const bool undo = slot.kind == PaintBarItem::Undo;
        // Needs both the driver's seat and at least one step on this frame's own stack; history is
        // kept per frame, so it changes as the playhead moves.
        const bool avail = driver && (undo ? h.undo_steps : h.redo_steps) > 0;
        const bool clicked = PaintBarButton(undo ? "##Undo" : "##Redo", false, avail, pos, size);
        const bool hovered = PaintBarItemHovered();
        const int look = avail ? (hovered ? 2 : 1) : 0;
        (undo ? h.undo : h.redo) = look;
        PaintBarIcon(Tex(undo ? g_user_icons.undo : g_user_icons.redo), undo ? PaintBarGlyph::Undo : PaintBarGlyph::Redo, false, look, pos, size);
        if (hovered) {
          const std::string c = Chord(undo ? 46 : 47);
          if (undo) ImGui::SetTooltip(avail ? "Undo [%s]" : "Undo [%s]: nothing to undo", c.c_str());
          else ImGui::SetTooltip(avail ? "Redo [%s]" : "Redo [%s]: nothing to redo", c.c_str());
        }
        // Tests avail again, since a click on the greyed button still comes through.
        if (clicked && avail) PaintBarStepHistory(at, undo);
        break;
      }
      case PaintBarItem::ClearFrame: {
        // A frame without an entry in the map has a stroke count of 0, so the button is disabled
        // there too.
        const bool avail = driver && h.strokes > 0;
        const bool clicked = PaintBarButton("##PaintClearFrame", false, avail, pos, size);
        const bool hovered = PaintBarItemHovered();
        h.clear = avail ? (hovered ? 2 : 1) : 0;
        DrawPaintBarTrash(dl, PaintBarLookTint(h.clear), ImVec2(pos.x + size.x / 2, cy), 20 * s, std::max(1.5f * s, 1.0f));
        if (hovered)
          ImGui::SetTooltip(avail ? "Clear all drawings on this frame [%s]"
                                  : "Clear all drawings on this frame [%s]: none here",
                            Chord(88).c_str());
        if (clicked && avail) PaintClearFrameDrawingsOf(track, playhead);
        break;
      }
      case PaintBarItem::Hold: {
        // Shows the default for new drawings as a number and lights up above 1. The popover may be
        // editing selected strokes instead, in which case this number does not move.
        const bool clicked = PaintBarButton("##PaintHold", g_paint_hold > 1, true, pos, size);
        char n[16];
        std::snprintf(n, sizeof n, "%d", g_paint_hold);
        const ImVec2 ts = ImGui::CalcTextSize(n);
        dl->AddText(ImVec2(std::round(pos.x + (size.x - ts.x) / 2), std::round(cy - ts.y / 2)),
                    ThemeU32(g_paint_hold > 1 ? ThemeRole::accent : ThemeRole::icon_idle), n);
        if (PaintBarItemHovered())
          ImGui::SetTooltip("Hold: each new drawing shows on this many frames (1: this frame only)");
        if (clicked) ImGui::OpenPopup("##PaintHoldPopover");
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12 * s, 8 * s));
        const bool open = ImGui::BeginPopup("##PaintHoldPopover");
        ImGui::PopStyleVar();
        if (open) {
          g_paint_bar_drawn.popovers.push_back("hold");
          DrawPaintHoldSetting(playhead);
          ImGui::EndPopup();
        }
        break;
      }
      // Two buttons share the slot, rectangle in the left half for mode 0 and lasso in the right
      // half for mode 1.
      case PaintBarItem::SelectMode: {
        const ImVec2 half(std::round(size.x / 2), size.y);
        for (int mode = 0; mode < 2; ++mode) {
          const ImVec2 p(pos.x + mode * half.x, pos.y);
          const char* id = mode == 0 ? "##PaintSelectRectangle" : "##PaintSelectLasso";
          const bool on = g_paint_select_mode == mode;
          const bool clicked = PaintBarButton(id, on, true, p, half);
          const ImU32 ink = ThemeU32(on ? ThemeRole::accent : ThemeRole::icon_idle);
          const float t = std::max(1.5f * s, 1.0f);
          const ImVec2 c(p.x + half.x / 2, cy);
          if (mode == 0) {
            // Each side is divided into five parts, of which three are drawn and two are gaps. At
            // scale 1, r is 7.2 and d is 2.88, so the dashes run from -7.2 to -4.32, -1.44 to 1.44
            // and 4.32 to 7.2, which puts ink at the corners.
            const float r = 7.2f * s, d = 2 * r / 5;
            for (int k = 0; k < 3; ++k) {
              const float u = -r + k * 2 * d;
              dl->AddLine(ImVec2(c.x + u, c.y - r), ImVec2(c.x + u + d, c.y - r), ink, t);
              dl->AddLine(ImVec2(c.x + u, c.y + r), ImVec2(c.x + u + d, c.y + r), ink, t);
              dl->AddLine(ImVec2(c.x - r, c.y + u), ImVec2(c.x - r, c.y + u + d), ink, t);
              dl->AddLine(ImVec2(c.x + r, c.y + u), ImVec2(c.x + r, c.y + u + d), ink, t);
            }
          } else {
            // The lasso is a flattened ring of 24 points, raised slightly to leave room for the
            // curved tail below it.
            ImVec2 ring[24];
            for (int k = 0; k < 24; ++k) {
              const float u = 6.2831853f * static_cast<float>(k) / 24.0f;
              ring[k] = ImVec2(c.x + 7.2f * s * std::cos(u), c.y - 1.5f * s + 5.04f * s * std::sin(u));
            }
            dl->AddPolyline(ring, 24, ink, ImDrawFlags_Closed, t);
            dl->AddBezierQuadratic(ImVec2(c.x - 3 * s, c.y + 3 * s), ImVec2(c.x - 4 * s, c.y + 7 * s),
                                   ImVec2(c.x, c.y + 8 * s), ink, t);
          }
          if (PaintBarItemHovered())
            ImGui::SetTooltip(mode == 0 ? "Select by a rectangle: drag around the drawings (Shift: add)"
                                        : "Select with a lasso: draw around the drawings (Shift: add)");
          // Ignored during a selection drag, so the mode cannot change halfway through one, and on
          // the mode already active, so a repeated click keeps the selection. The old selection is
          // let go before the mode changes.
          if (clicked && !g_paint_selection.dragging && g_paint_select_mode != mode) {
            LetPaintSelectionGo("another way of selecting");
            g_paint_select_mode = mode;
          }
        }
        break;
      }
      default:
        break;
    }
  }
  DrawPaintBarPresets(ImVec2(origin.x + plan.presetsX, T), ImVec2(plan.presetsWidth, H), playhead);
  // Only the bar in its own window has a close button; closing just clears the flag for showing
  // it. The embedded row is excluded by the draw-at flag.
  if (!g_paint_bar_draw_at_set && plan.closeWidth > 0) {
    const ImVec2 pos(origin.x + plan.closeX, T), size(plan.closeWidth, H);
    const bool clicked = PaintBarButton("##PaintBarClose", false, true, pos, size);
    const bool hovered = PaintBarItemHovered();
    const ImU32 ink = PaintBarLookTint(hovered ? 2 : 1);
    const ImVec2 c(pos.x + size.x / 2, T + H / 2);
    const float r = std::round(6.4f * s), t = std::max(1.5f * s, 1.0f);
    dl->AddLine(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), ink, t);
    dl->AddLine(ImVec2(c.x - r, c.y + r), ImVec2(c.x + r, c.y - r), ink, t);
    if (hovered) ImGui::SetTooltip("Close the paint bar [%s brings it back]", Chord(Act::TogglePaintTools).c_str());
    if (clicked) g_show_annotations_toolbar = false;
  }
  // The buttons are placed by absolute position, so a one pixel item in the far corner makes ImGui
  // count the full planned size as window content.
  ImGui::SetCursorScreenPos(ImVec2(origin.x + plan.width - 1, origin.y + plan.height - 1));
  ImGui::Dummy(ImVec2(1, 1));

  // A text being edited takes the brush's new look.
  RestyleTextFromBrush(brush_before);
}

// Collects what the planner needs to know about the current font, scale and tool. Text widths come
// from ImGui's current font, so call it in the window where the bar will be drawn.
PaintBarMeasures PaintBarMeasuresNow() {
  const int tool = ActivePaintTool();
  PaintBarMeasures m;
  m.scale = Scale();
  m.toolNameWidth = ImGui::CalcTextSize(PaintBarToolName(tool, g_shape_type).c_str()).x;
  const char* labels[3] = {"Size", "Opacity", "Softness"};
  // Wide sample values instead of the current ones, so the slots keep their width while a setting
  // is being dragged from, say, 9.5 to 100.0.
  const char* values[3] = {"100.0", "100 %", "0.00"};
  for (int i = 0; i < 3; ++i) {
    m.labelWidth[i] = ImGui::CalcTextSize(labels[i]).x;
    m.valueWidth[i] = ImGui::CalcTextSize(values[i]).x;
  }
  m.withTextOptions = tool == kToolText;
  // The rectangle and lasso choice appears only while the select tool is active and
  // PaintSelectKept also agrees.
  m.withSelectMode = tool == kToolSelect && PaintSelectKept();
  return m;
}

// Draws the same bar as a row inside another window and returns the space it took. The position is
// passed through globals, which must be reset straight after the call, or the next floating bar
// would be drawn here without its close button. The row's layout is recorded separately from the
// floating bar's plan, while popovers and history counts still go to the shared record.
ImVec2 DrawEssentialPaintRow(ImVec2 origin, int playhead) {
  const float s = Scale();
  const PaintBarPlan plan = PlanSkinPaintBar(PaintBarMeasuresNow(), 1e9f);
  g_paint_bar_draw_at_set = true;
  g_paint_bar_draw_at = origin;
  DrawSkinPaintBar(plan, playhead);
  g_paint_bar_draw_at_set = false;
  EssentialPaintRowDrawn& row = g_essential_paint_row_drawn;
  row.origin = {origin.x, origin.y};
  row.frame = ImGui::GetFrameCount();
  row.controls = plan.slots;
  row.presets_x = plan.presetsX;
  row.presets_width = plan.presetsWidth;
  // No close button here: the row ends after the presets.
  return ImVec2(std::round(plan.presetsX + plan.presetsWidth + 6 * s), plan.height);
}
