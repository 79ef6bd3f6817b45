/*
 * Lays out and draws the classic paint bar in one pass from left to right, with `x` as the running
 * left edge that each group moves on by its width and gap. The controls write straight into the
 * shared paint globals, so the brush is remembered before the first one and handed to the text
 * restyling after the last. Eraser, undo and redo also depend on the paint session being enabled.
 * The size returned covers the text options when they are shown, on the same row or below it.
 */
#include "app/review/paint_bar_classic.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/keymap/chord_text.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_controls.h"
#include "app/review/paint_bar_drawn.h"
#include "app/review/paint_bar_setting.h"
#include "app/review/paint_state.h"
#include "app/review/paint_tool_row.h"
#include "review/onion_skin.h"
#include "review/paint_tools.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/skin_icons.h"
#include "ui/shell/theme_palette.h"

namespace {

// Whole pixels keep edges sharp at fractional scales: 42 at scale 1.25 is 52.5 and becomes 53.
float R(float v) { return std::round(v); }

ImTextureID Tex(const IconPair& p) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(p.normal.texture));
}

struct Setting {
  const char* label;
  float* value;
  float minimum, maximum;
  const char* format;
  float gap;  // after it, base pixels
};

// One of the six swatches: 1.2 times brighter hovered, 0.8 times pressed.
void Swatch(int k, ImVec2 at, float side, float s) {
  char id[8];
  std::snprintf(id, sizeof id, "##C%d", k);
  ImGui::SetCursorScreenPos(at);
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(side, side));
  NotePaintBarItem(id);
  const float f = ImGui::IsItemActive() ? 0.8f : ImGui::IsItemHovered() ? 1.2f : 1.0f;
  const float* c = kPaintBarPresetColors[k];
  // Clamped because brightening can pass 1: 0.9 times 1.2 is 1.08. Black does not change, as its
  // channels are 0.
  const ImVec4 shown(std::min(1.0f, c[0] * f), std::min(1.0f, c[1] * f), std::min(1.0f, c[2] * f), 1.0f);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 b(at.x + side, at.y + side);
  dl->AddRectFilled(at, b, ImGui::ColorConvertFloat4ToU32(shown), 10 * s);
  // White and black stay visible on either ground.
  dl->AddRect(at, b, ThemeU32(ThemeRole::border), 10 * s, 0, std::max(s, 1.0f));
  if (clicked) {
    // Takes the preset itself, not the brightened or darkened shade on screen, and makes it
    // opaque.
    std::copy(c, c + 3, g_paint_color);
    g_paint_color[3] = 1.0f;
    g_paint_color_user_set = true;
  }
}

}  // namespace

ImVec2 DrawClassicPaintBar(ImVec2 origin, int playhead) {
  // A scale of zero or less would collapse the layout, so it counts as 1.
  const float s = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
  const int frame = ImGui::GetFrameCount();
  const int tool = ActivePaintTool();
  const bool driver = PaintBarSessionEnabled();
  const float H = R(42 * s), cy = origin.y + H / 2;
  const float fh = ImGui::GetFrameHeight();
  // Emptied on each draw, so the list names just the popovers found open in this one.
  g_paint_bar_drawn.popovers.clear();
  // Has to be read before the controls below, which can change the brush in this same call.
  const PaintBarBrush before = PaintBarBrushNow();
  float x = origin.x;

  const float tb = R(32 * s), tg = R(4 * s);
  ImGui::SetCursorScreenPos(ImVec2(x, R(cy - tb / 2)));
  DrawLegacyPaintToolRow(tg, ImVec2(tb, tb), true);
  // Room for four buttons and three gaps, then a wider gap: 4 * 32 + 3 * 4 + 10 = 150 at scale 1.
  x += 4 * tb + 3 * tg + R(10 * s);

  const Setting settings[3] = {{"OPACITY", &g_paint_opacity, 0, 1, "%.2f", 8},
                               {"SIZE", &g_paint_size, 1, 100, "%.1f", 12},
                               {"FEATHER", &g_paint_feather, 0, 1, "%.2f", 12}};
  for (const Setting& k : settings) {
    // The plain look is a 105 x 40 box at the cursor.
    ImGui::SetCursorScreenPos(ImVec2(x, R(cy - 20 * s)));
    PaintBarSetting(k.label, k.value, k.minimum, k.maximum, k.format, nullptr);
    // With the tools ending at 150 and scale 1, the settings start at 150, 263 and 380, and the
    // color button at 497.
    x = R(x + 105 * s + k.gap * s);
  }

  ImGui::SetCursorScreenPos(ImVec2(x, R(cy - fh / 2)));
  if (ImGui::ColorEdit3("##Color", g_paint_color, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel))
    g_paint_color_user_set = true;
  NotePaintBarItem("##Color");
  x = R(ImGui::GetItemRectMax().x + 12 * s);
  // ImGui's color edit opens its "picker" popup under its own label's ID, so the same ID must be
  // pushed for the query to find it.
  ImGui::PushID("##Color");
  const bool palette = ImGui::IsPopupOpen("picker");
  ImGui::PopID();
  if (palette) {
    g_paint_palette_open_frame = frame;
    g_paint_bar_drawn.popovers.push_back("color");
  }
  const float side = R(16 * s);
  for (int k = 0; k < 6; ++k) {
    Swatch(k, ImVec2(x, R(cy - side / 2)), side, s);
    // The last swatch gets the wider gap that separates the group from the buttons.
    x += side + (k < 5 ? R(6 * s) : R(12 * s));
  }

  const float bs = R(42 * s), bg = R(6 * s);
  const ImVec2 size(bs, bs);
  const PaintBarFrameRef at = PaintBarFrameNow(playhead);
  PaintBarHistoryDrawn& h = g_paint_bar_drawn.history;
  h.clear = 0;  // no clear button here
  char tip[96];
  {
    const bool on = tool == kToolPicker;
    const bool clicked = PaintBarButton("##Pipette", on, true, ImVec2(x, origin.y), size);
    const bool hovered = PaintBarItemHovered();
    // The look is 2 when hovered and 1 otherwise; the eraser and history buttons add 0 for
    // disabled. The picker has no disabled look because it does not need the session.
    PaintBarIcon(Tex(g_user_icons.picker), PaintBarGlyph::Picker, on, hovered ? 2 : 1, ImVec2(x, origin.y), size);
    if (hovered) {
      std::snprintf(tip, sizeof tip, "Color Picker [%s]", GetShortcutString(30).c_str());
      PaintToolTooltip(tip, nullptr);
    }
    if (clicked) TogglePaintBarTool(kToolPicker);
    x += bs + bg;
  }
  {
    const bool on = tool == kToolEraser;
    const bool clicked = PaintBarButton("##Eraser", on, driver, ImVec2(x, origin.y), size);
    const bool hovered = PaintBarItemHovered();
    PaintBarIcon(Tex(g_user_icons.eraser), PaintBarGlyph::Eraser, on, !driver ? 0 : hovered ? 2 : 1,
                 ImVec2(x, origin.y), size);
    if (hovered) {
      std::snprintf(tip, sizeof tip, "Eraser [%s]", GetShortcutString(31).c_str());
      PaintToolTooltip(tip, nullptr);
    }
    if (clicked && driver) TogglePaintBarTool(kToolEraser);
    x += bs + bg;
  }
  for (const bool undo : {true, false}) {
    // A button works only with the session enabled and at least one step to take; the click is
    // tested against this again below. The look drawn is also stored in the history record.
    const bool avail = driver && (undo ? h.undo_steps : h.redo_steps) > 0;
    const ImVec2 pos(x, origin.y);
    const bool clicked = PaintBarButton(undo ? "##Undo" : "##Redo", false, avail, pos, size);
    const bool hovered = PaintBarItemHovered();
    const int look = avail ? (hovered ? 2 : 1) : 0;
    (undo ? h.undo : h.redo) = look;
    PaintBarIcon(Tex(undo ? g_user_icons.undo : g_user_icons.redo), undo ? PaintBarGlyph::Undo : PaintBarGlyph::Redo,
                 false, look, pos, size);
    if (hovered)
      ImGui::SetTooltip(undo ? "Undo [%s]" : "Redo [%s]", GetShortcutString(undo ? 46 : 47).c_str());
    if (clicked && avail) PaintBarStepHistory(at, undo);
    // No gap after Redo, since the space before the checkbox is added once after the loop.
    x += bs + (undo ? bg : 0.0f);
  }
  x += R(16 * s);

  ImGui::SetCursorScreenPos(ImVec2(x, R(cy - fh / 2)));
  ImGui::Checkbox("Onion Skinning", &g_onion_skinning);
  NotePaintBarItem("Onion Skinning");
  float right = ImGui::GetItemRectMax().x;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Onion skin: the drawings of the frames around (right-click: settings)");
  // Right-click: the onion skin settings, with the hold of new drawings.
  DrawOnionSkinSettings(nullptr, playhead);

  float bottom = origin.y + H;
  if (tool == kToolText) {
    // On the row when the whole bar fits in the main window, else below it.
    const float pad = ImGui::GetStyle().WindowPadding.x;
    // The width the bar would need on one row. A bar ending 900 from the origin, options 300 wide
    // and a padding of 8 need 900 + 12 + 300 + 16 = 1228, so at scale 1 they go below in a 1200
    // pixel window and stay beside it in a 1280 one.
    const float one_line = right + 12 * s + PaintTextOptionsRowWidth() - origin.x + 2 * pad;
    const bool below = one_line > ImGui::GetMainViewport()->Size.x;
    const ImVec2 at = below ? ImVec2(origin.x, R(bottom + 6 * s)) : ImVec2(R(right + 12 * s), R(cy - fh / 2));
    ImGui::SetCursorScreenPos(at);
    DrawPaintTextOptionControls(true);
    // Options on the lower row may be narrower or wider than the bar, so the larger right edge
    // counts.
    right = std::max(right, ImGui::GetItemRectMax().x);
    if (below) bottom = at.y + fh;
  }

  // The window takes the bar's size.
  const ImVec2 end(R(right), bottom);
  // Moving the cursor alone does not grow an ImGui window; a one-pixel item in the bottom right
  // corner does.
  ImGui::SetCursorScreenPos(ImVec2(end.x - 1, end.y - 1));
  ImGui::Dummy(ImVec2(1, 1));
  // Runs once the controls have had their turn, so it sees the brush both before and after this
  // frame's changes.
  RestyleTextFromBrush(before);
  return ImVec2(end.x - origin.x, end.y - origin.y);
}
