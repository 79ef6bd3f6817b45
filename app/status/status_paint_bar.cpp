/*
 * Reports the paint bar from the records its drawing code leaves behind, together with the current
 * brush settings. PaintBarStatusJson is the entry point: it compares frame stamps with ImGui's
 * frame count to decide which records are recent, and sends null or an empty list for most parts
 * that are not. It then branches on the theme, because a skinned bar is described by its plan's
 * offsets from the bar's origin, while the classic bar is described by its recorded rectangle and
 * a table of named controls. The helpers turn tool settings, rows and controls into JSON and
 * change no state.
 */
#include "app/status/status_paint_bar.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>

#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_drawn.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_shortcuts.h"
#include "app/review/paint_state.h"
#include "app/review/paint_tools_kept.h"
#include "app/review/viewport_annotations.h"
#include "app/status/status_paint_over.h"
#include "review/onion_skin.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

namespace {

// Reads four floats, so the pointer must lead to a full RGBA colour.
json Rgba(const float* c) { return json::array({c[0], c[1], c[2], c[3]}); }

const char* HistoryLook(int state) { return state == 0 ? "unavailable" : state == 2 ? "hovered" : "available"; }

// Reports each tool's settings under its name; the slot order in the settings must match kNames,
// and kPaintToolSlots may not exceed its four entries.
json ToolsJson(const float start[4]) {
  static const char* const kNames[4] = {"draw", "text", "arrow", "shape"};
  const PaintToolSettingsState& st = g_paint_tool_settings.settings;
  json tools = json::object();
  for (int i = 0; i < kPaintToolSlots; ++i) {
    const PaintToolSettings& k = st.tools[i];
    // The live tool's values come from the current brush globals, the others from their kept
    // slots. While a stroke's settings are showing, no tool counts as live and the slots serve for
    // all of them.
    if (st.liveTool == i && !st.showingStroke) {
      tools[kNames[i]] = {{"color", Rgba(g_paint_color)},
                          {"color_set", g_paint_color_user_set},
                          {"size", g_paint_size},
                          {"opacity", g_paint_opacity},
                          {"softness", g_paint_feather}};
    } else {
      // A tool with no colour of its own reports the start colour, and color_set false tells the
      // two cases apart.
      tools[kNames[i]] = {{"color", Rgba(k.colorSet ? k.color : start)},
                          {"color_set", k.colorSet},
                          {"size", k.size},
                          {"opacity", k.opacity},
                          {"softness", k.softness}};
    }
  }
  return tools;
}

// Names whose settings are showing. A shown stroke wins over the live tool, values of 3 and above
// read as "shape", and a negative tool gives null.
json SettingsOf() {
  const PaintToolSettingsState& st = g_paint_tool_settings.settings;
  if (st.showingStroke) return "stroke";
  switch (st.liveTool) {
    case 0: return "draw";
    case 1: return "text";
    case 2: return "arrow";
    default: return st.liveTool >= 3 ? json("shape") : json();
  }
}

// The row's rectangles stand 6 s below its origin and 34 s high, rounded.
PaintBox RowRect(PaintBarXY origin, float offset, float width, float scale) {
  // Only the vertical edges are rounded; x keeps its fraction. The height is rounded by itself, so
  // it does not vary with the origin: at scale 1.5 and origin y 100 the row runs from 109 to 109 +
  // 51 = 160.
  const float y0 = std::round(origin.y + 6.0f * scale);
  const float x0 = origin.x + offset;
  return {x0, y0, x0 + width, y0 + std::round(34.0f * scale), 1};
}

// Keys the row's controls by kind name, so two controls of one kind would leave only the later
// one. Null means the row was not drawn recently; "presets" is absent when its width is zero.
json EssentialRowJson(int now, float scale) {
  const EssentialPaintRowDrawn& r = g_essential_paint_row_drawn;
  if (!PaintDrawnWithin(now, r.frame, 3)) return nullptr;
  json row = json::object();
  for (const PaintBarSlot& c : r.controls) row[PaintBarKindName(c.kind)] = PaintRectJson(RowRect(r.origin, c.x, c.width, scale));
  if (r.presets_width > 0.0f) row["presets"] = PaintRectJson(RowRect(r.origin, r.presets_x, r.presets_width, scale));
  return row;
}

// Touching edges count as inside, and the boxes' valid flags are not looked at.
bool Inside(const PaintBox& in, const PaintBox& out) {
  return in.x0 >= out.x0 && in.y0 >= out.y0 && in.x1 <= out.x1 && in.y1 <= out.y1;
}

// The classic bar's controls in their order on the row: identifier, item
// and group.
struct ClassicItem {
  // The key in g_paint_bar_items. It must match the recorded identifier exactly, or the control is
  // silently left out of the reply.
  const char* name;
  // The word sent to the reader. The six swatches share one word, so only the name tells them
  // apart.
  const char* item;
  const char* group;
};
constexpr ClassicItem kClassicItems[] = {
    {"##Draw", "draw", "tool"},         {"##Text", "text", "tool"},           {"##Arrow", "arrow", "tool"},
    {"##Shape", "shape", "tool"},       {"OPACITY", "opacity", "settings"},   {"SIZE", "size", "settings"},
    {"FEATHER", "softness", "settings"}, {"##Color", "color", "color"},       {"##C0", "swatch", "color"},
    {"##C1", "swatch", "color"},        {"##C2", "swatch", "color"},          {"##C3", "swatch", "color"},
    {"##C4", "swatch", "color"},        {"##C5", "swatch", "color"},          {"##Pipette", "picker", "tool"},
    {"##Eraser", "eraser", "tool"},     {"##Undo", "undo", "history"},        {"##Redo", "redo", "history"},
    {"Onion Skinning", "onion", "display"}, {"text:Font", "font", "settings"}, {"text:Bold", "bold", "settings"},
    {"text:Italic", "italic", "settings"}, {"text:Left", "left", "settings"}, {"text:Center", "center", "settings"},
    {"text:Right", "right", "settings"}, {"text:Justified", "justified", "settings"}};

// The classic bar's controls drawn lately inside its window.
json ClassicItemsJson(int now, const PaintBox& bar) {
  json items = json::array();
  // Walking the table rather than the map keeps the row's order. A control is listed only if it
  // was recorded, is recent and lies within the bar, which leaves out a record of the same name
  // placed elsewhere.
  for (const ClassicItem& c : kClassicItems) {
    const auto it = g_paint_bar_items.find(c.name);
    if (it == g_paint_bar_items.end() || !PaintDrawnWithin(now, it->second.frame, 3) || !Inside(it->second.rect, bar))
      continue;
    items.push_back({{"item", c.item}, {"name", c.name}, {"group", c.group}, {"rect", PaintRectJson(it->second.rect)}});
  }
  return items;
}

}  // namespace

// Worked example: size 10 on a 1920 by 1080 picture gives 10 * 1080 * 1.7778 / 800 = 24, shown as
// "24". On a 1080 by 1920 picture the aspect is raised to 1 and the result is 13.5.
PaintSizeText PaintBarSizeText(float size, int tex_width, int tex_height) {
  float a = 1.7777778f;
  if (tex_width >= 2 && tex_height >= 2) {
    const float r = static_cast<float>(tex_width) / static_cast<float>(tex_height);
    if (std::isfinite(r) && r > 0.0f) a = r < 1.0f ? 1.0f : r;
  }
  PaintSizeText t;
  t.size_1080p = size * 1080.0f * a / 800.0f;
  const float whole = std::round(t.size_1080p);
  char buf[64];
  // Near-integers drop the decimal: 23.96 reads "24", where "%.1f" would print "24.0".
  if (std::fabs(t.size_1080p - whole) <= 0.05f)
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(whole));
  else
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(t.size_1080p));
  t.text = buf;
  return t;
}

// The bound 14 is the table's length and must grow with it; an index past the end never reaches
// the array.
const char* PaintBarKindName(std::uint32_t kind) {
  static const char* const kNames[] = {"tool",     "eraser", "color", "size", "opacity", "softness", "text_options",
                                       "onion",    "eye",    "undo",  "redo", "clear",   "hold",     "select_mode"};
  return kind < 14 ? kNames[kind] : "clear";
}

const char* PaintBarGroupName(std::uint32_t group) {
  static const char* const kNames[] = {"tool", "color", "settings", "display"};
  return group < 4 ? kNames[group] : "history";
}

json PaintBarStatusJson() {
  const int now = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  const bool skinned = CurrentThemeMode() != ThemeMode::Classic;
  const PaintBarDrawn& bar = g_paint_bar_drawn;
  // A skinned bar also needs a recent plan, because its rectangle, close button and items are
  // computed from that plan.
  const bool drawn = PaintDrawnWithin(now, bar.frame, 3) && (!skinned || PaintDrawnWithin(now, bar.plan_frame, 3));
  const float scale = g_dpi_scale.load();
  const PaintBarPlan& plan = bar.plan;
  float start[4];
  PaintToolStartColor(start);

  json o = json::object();
  o["skinned"] = skinned;
  o["drawn"] = drawn;
  o["essential_row"] = EssentialRowJson(now, scale);
  o["tool"] = PaintToolStatusName(ActivePaintTool(), g_shape_type);
  o["color"] = Rgba(g_paint_color);
  const PaintSizeText size = PaintBarSizeText(g_paint_size, g_paint_view.tex_width, g_paint_view.tex_height);
  char opacity[32], softness[32];
  // The text is rounded while "opacity" keeps the raw value: 0.456 reads "46 %".
  std::snprintf(opacity, sizeof opacity, "%d %%", static_cast<int>(std::round(100.0f * g_paint_opacity)));
  std::snprintf(softness, sizeof softness, "%.2f", static_cast<double>(g_paint_feather));
  o["values"] = {{"size", g_paint_size},
                 {"opacity", g_paint_opacity},
                 {"softness", g_paint_feather},
                 {"size_1080p", size.size_1080p},
                 {"size_text", size.text},
                 {"opacity_text", opacity},
                 {"softness_text", softness}};
  o["tools"] = ToolsJson(start);
  o["settings_of"] = SettingsOf();
  json swatches = json::array();
  // The swatches belong to the tool box's list, so they follow that list's own frame stamp and not
  // the bar's.
  if (PaintDrawnWithin(now, g_paint_tool_box_drawn.list_frame, 3))
    for (const PaintBarSwatchDrawn& s : bar.list_swatches)
      swatches.push_back({{"label", s.label}, {"color", Rgba(s.color)}, {"rect", PaintRectJson(s.rect)}});
  o["list_swatches"] = std::move(swatches);
  o["drawings_shown"] = g_paint_view.show_drawings;
  json presets = json::array();
  for (const PaintBarPreset& p : g_paint_tool_settings.presets) presets.push_back(p.name);
  o["presets"] = std::move(presets);
  o["presets_popover"] = PaintRectOrNull(bar.presets_popover.rect, PaintDrawnWithin(now, bar.presets_popover.frame, 3));
  o["onion"] = g_onion_skinning;
  o["select_mode"] = g_paint_select_mode == 1 ? "lasso" : "rectangle";
  o["clipboard"] = {{"strokes", g_paint_clipboard.size()},
                    {"copied_frame", g_paint_copy_ui_frame},
                    {"pasted_frame", g_paint_paste_ui_frame}};
  const bool row_drawn = PaintDrawnWithin(now, g_essential_paint_row_drawn.frame, 3);
  // Popovers and history are reported when either the bar or the essential row is recent, so they
  // can be present while "drawn" is false.
  o["popovers"] = drawn || row_drawn ? json(bar.popovers) : json::array();
  const PaintBox bar_rect =
      skinned ? PaintBox{bar.origin.x, bar.origin.y, bar.origin.x + plan.width, bar.origin.y + plan.height, 1} : bar.rect;
  o["rect"] = PaintRectOrNull(bar_rect, drawn);
  o["shown"] = g_show_annotations_toolbar;
  // Only a skinned bar whose plan gives the close button a width reports it. The vertical rounding
  // is the same as in RowRect.
  if (skinned && drawn && plan.closeWidth > 0.0f) {
    const float x0 = bar.origin.x + plan.closeX;
    const float y0 = std::round(bar.origin.y + 6.0f * scale);
    o["close"] = json::array({x0, y0, x0 + plan.closeWidth, y0 + std::round(34.0f * scale)});
  } else {
    o["close"] = nullptr;
  }
  const PaintToolBoxDrawn& box = g_paint_tool_box_drawn;
  const bool box_drawn = PaintDrawnWithin(now, box.frame, 3);
  // inside_bar asks for both to be recent, so an old rectangle cannot make it true.
  o["tool_box"] = {{"drawn", box_drawn},
                   {"rect", PaintRectOrNull(box.rect, box_drawn)},
                   {"inside_bar", box_drawn && drawn && Inside(box.rect, bar_rect)}};
  // The classic bar does not follow the plan, so it reports no names or labels and counts as
  // fitting.
  o["tool_name_shown"] = skinned && plan.toolNameShown;
  o["labels_shown"] = skinned && plan.labelsShown;
  o["fits"] = !skinned || plan.fits;
  // The grip exists for the skinned bar alone; its hover and drag flags are masked so that old
  // ones do not show once the bar is gone.
  const bool grip = skinned && drawn;
  o["grip"] = {{"drawn", grip},
               {"rect", PaintRectOrNull(bar.grip, grip)},
               {"hovered", grip && bar.grip_hovered},
               {"dragging", grip && bar.grip_dragging}};
  // Sent even when the bar is not drawn, as the last recorded place.
  o["place"] = {{"moved", bar.moved},
                {"at", json::array({bar.origin.x, bar.origin.y})},
                {"default", json::array({bar.default_at.x, bar.default_at.y})}};
  if (drawn || row_drawn) {
    const PaintBarHistoryDrawn& h = bar.history;
    // The classic bar has no clear button.
    o["history"] = {{"undo", HistoryLook(h.undo)},
                    {"redo", HistoryLook(h.redo)},
                    {"clear", skinned ? json(HistoryLook(h.clear)) : json()},
                    {"undo_steps", h.undo_steps},
                    {"redo_steps", h.redo_steps},
                    {"strokes", h.strokes}};
  } else {
    o["history"] = nullptr;
  }
  json items = drawn && !skinned ? ClassicItemsJson(now, bar_rect) : json::array();
  // Slot offsets are relative to the bar's origin. These rectangles span 6 to 40 scaled units and
  // stay unrounded: origin y 100 at scale 1.25 gives 107.5 to 150.
  if (drawn && skinned)
    for (const PaintBarSlot& s : plan.slots)
      items.push_back({{"item", PaintBarKindName(s.kind)},
                       {"group", PaintBarGroupName(s.group)},
                       {"rect", json::array({bar.origin.x + s.x, bar.origin.y + 6.0f * scale, bar.origin.x + s.x + s.width,
                                             bar.origin.y + 40.0f * scale})}});
  o["items"] = std::move(items);
  return o;
}
