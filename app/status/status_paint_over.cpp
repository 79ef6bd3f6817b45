/*
 * Builds the status of the painting tools: tool and brush, pen, selection, recent key handling and
 * the stacking of windows. PaintOverStatusJson is the centre and calls one helper per part; each
 * reads globals written elsewhere, and frame stamps decide whether a recorded rectangle is still
 * worth reporting. The window list is gathered first and then judged by PaintBarOrderHolds, so
 * those two steps depend on their order. PaintRectJson, PaintRectOrNull and PaintToolStatusName
 * also serve the paint bar's block. RegisterPaintStatusBlocks hands the builders to the status
 * reply, which can then run them by name.
 */
#include "app/status/status_paint_over.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_drawn.h"
#include "app/review/paint_input.h"
#include "app/review/paint_proposals.h"
#include "app/review/paint_selection.h"
#include "app/review/paint_selection_overlay.h"
#include "app/review/paint_session.h"
#include "app/review/paint_shortcuts.h"
#include "app/review/paint_state.h"
#include "app/review/paint_tools_kept.h"
#include "app/shell/debug_input.h"
#include "app/status/status_annotations.h"
#include "app/status/status_paint_bar.h"
#include "app/status/status_reply.h"
#include "app/status/status_wipe.h"
#include "playlist/playlist_manager.h"
#include "review/onion_skin.h"
#include "ui/shell/overlay_controls.h"

using nlohmann::json;

namespace {

// Compared with the window's name by strcmp. If the two differed, the bar would get no place in
// the order and be reported as not drawn.
constexpr const char* kPaintBarWindow = "Paint Tools Floating";

json Rgba(const float* c) { return json::array({c[0], c[1], c[2], c[3]}); }

// Frame 0 stands in when there is no ImGui context, as asking for the frame count needs one.
int UiNow() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }

// The tooltip has its own frame stamp, so it is judged apart from the box.
json ToolBoxJson(int now) {
  const PaintToolBoxDrawn& t = g_paint_tool_box_drawn;
  const bool drawn = PaintDrawnWithin(now, t.frame, 3);
  return json{{"drawn", drawn},
              {"rect", PaintRectOrNull(t.rect, drawn)},
              {"list_open", drawn && t.list_open},
              {"tooltip", PaintDrawnWithin(now, t.tooltip_frame, 3) ? json(t.tooltip) : json()}};
}

json ColourJson() {
  float start[4];
  PaintToolStartColor(start);
  const LiveSessionSeat& seat = PaintSessionSeat();
  const auto local = seat.LocalColour();
  // Without a local colour the participant reads 0, 0, 0, which looks the same as black.
  json participant = local ? json::array({(*local)[0], (*local)[1], (*local)[2]}) : json::array({0.0f, 0.0f, 0.0f});
  return json{{"session", seat.Facts().active}, {"start", Rgba(start)}, {"participant", std::move(participant)}};
}

// The names run clockwise from the top left corner in the order of the handle array, and entry 8
// is the pivot, so that array needs at least nine points. Returns null when the handles were not
// drawn.
json HandlesJson(const PaintOverlayDrawn& d, bool drawn) {
  if (!drawn || !d.handles_drawn) return nullptr;
  static const char* const kNames[8] = {"top_left", "top", "top_right", "right",
                                        "bottom_right", "bottom", "bottom_left", "left"};
  json h = json::object();
  for (int k = 0; k < 8; ++k) h[kNames[k]] = json::array({d.handles[k].x, d.handles[k].y});
  h["pivot"] = json::array({d.handles[8].x, d.handles[8].y});
  return h;
}

json SelectionJson(int now) {
  const PaintSelection& s = g_paint_selection;
  const PaintOverlayDrawn& d = g_paint_overlay;
  // The overlay clears its record each time it runs: what it drew last.
  const bool drawn_last = PaintDrawnWithin(now, d.frame, 2);
  json sizes = json::array();
  std::size_t undo_steps = 0;
  // A negative track means there is nothing to look up. The playlist lock is held for as long as
  // the annotation map and its strokes are read.
  if (s.track >= 0) {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    const FrameAnnotationMap& map = GetAnnotations(s.track);
    const auto it = map.find(s.frame);
    if (it != map.end()) {
      undo_steps = it->second.undo_stack.size();
      // Indices outside the stroke list are skipped, so "sizes" can be shorter than "count":
      // indices 0 and 5 with three strokes give a count of 2 but one size.
      for (std::int32_t i : s.indices)
        if (i >= 0 && static_cast<std::size_t>(i) < it->second.strokes.size())
          sizes.push_back(it->second.strokes[static_cast<std::size_t>(i)].size);
    }
  }
  const PaintSelectGesture& g = g_paint_gesture;
  // The gesture under way, else the last one made.
  const PaintGestureMade made = g.kind != kGestureNone ? PaintGestureMade{g.kind, g.handle, g.angle} : g_paint_gesture_made;
  // Radians to degrees: an angle of 0.7854 is sent as 45.
  const float angle_deg = made.angle * 180.0f / 3.1415927f;
  return json{{"track", s.track},
              {"frame", s.frame},
              {"index", s.indices.empty() ? -1 : s.indices.front()},
              {"dragging", s.dragging},
              {"indices", s.indices},
              {"count", s.indices.size()},
              {"mode", g_paint_select_mode == 1 ? "lasso" : "rectangle"},
              {"select_tool", ActivePaintTool() == -1 && PaintSelectKept()},
              {"handles", HandlesJson(d, drawn_last)},
              {"rotate_cue", PaintRectOrNull(d.cue, drawn_last && d.cue.valid)},
              {"pivot_custom", g_paint_custom_pivot},
              {"gesture",
               {{"kind", PaintGestureName(made.kind)}, {"handle", PaintHandleName(made.handle)}, {"angle_deg", angle_deg}}},
              {"keys_answer", g_paint_select_keys_answered},
              {"nudges", g_paint_nudges},
              {"sizes", std::move(sizes)},
              {"undo_steps", undo_steps},
              {"box", PaintRectOrNull(d.box, drawn_last && d.box.valid)},
              {"last_press", g_paint_last_press.is_object() ? g_paint_last_press : json()},
              {"let_go", g_paint_last_let_go.is_object() ? g_paint_last_let_go : json()},
              // The pointer shape over the handles and the lasso drawn so far.
              {"cursor", PaintCursorName(g_paint_cursor)},
              {"lasso_points", g.lasso.size()}};
}

// A negative frame counts as no press and gives an empty word and -1. Sending the current frame as
// well lets the reader work out how long ago the press was.
json EscapeJson(int now) {
  const bool pressed = g_paint_escape_frame >= 0;
  return json{{"taken_for", pressed ? g_paint_escape_taken : ""},
              {"frame", pressed ? g_paint_escape_frame : -1},
              {"now", now}};
}

json ItemsJson(int now) {
  json items = json::object();
  // Takes each recent control by its recorded name, with no test of whether it lies within the
  // bar.
  for (const auto& [name, d] : g_paint_bar_items)
    if (PaintDrawnWithin(now, d.frame, 3)) items[name] = PaintRectJson(d.rect);
  return items;
}

// The two passes over the window list, back to front; `classes` gets each
// listed window's class.
json DisplayOrderJson(std::vector<int>& classes, int& bar_z) {
  // Entries are appended to classes without clearing it, so the caller must pass an empty vector;
  // position i there then matches entry i of the returned list, and bar_z indexes both.
  json order = json::array();
  bar_z = -1;
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx) return order;
  const ImGuiWindow* viewport = ImGui::FindWindowByName("Viewport");
  const ImGuiWindow* picture_root = viewport ? viewport->RootWindow : nullptr;
  // ImGui keeps its windows back to front. Ordinary windows go in the first pass and tooltips in
  // the second, which places tooltips above the rest.
  for (int layer = 0; layer < 2; ++layer) {
    for (const ImGuiWindow* w : ctx->Windows) {
      const bool tooltip = (w->Flags & ImGuiWindowFlags_Tooltip) != 0;
      // Child windows are skipped in favour of their root. WasActive refers to the previous frame,
      // so the list does not depend on how many windows the current frame has submitted so far.
      if (tooltip != (layer == 1) || w->RootWindow != w || !w->WasActive || w->Hidden) continue;
      // The viewport may itself be a child, in which case its root window is the one listed and
      // stands for the picture.
      const bool picture = viewport && (w == viewport || w == picture_root || w->RootWindow == picture_root);
      const PaintBox r{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y, 1};
      const bool bar = std::strcmp(w->Name, kPaintBarWindow) == 0;
      if (bar) bar_z = static_cast<int>(order.size());
      // 2 is the paint bar, 1 the picture and 0 another window; these are the codes
      // PaintBarOrderHolds reads.
      classes.push_back(bar ? 2 : picture ? 1 : 0);
      order.push_back({{"name", w->Name},
                       {"layer", layer},
                       {"popup", (w->Flags & ImGuiWindowFlags_Popup) != 0},
                       {"modal", (w->Flags & ImGuiWindowFlags_Modal) != 0},
                       {"picture", picture},
                       {"rect", PaintRectJson(r)}});
    }
  }
  return order;
}

}  // namespace

// Numbers without a case, -1 among them, read as "Select". The shape kind matters for tool 3 only,
// where values other than 1 give "Square".
const char* PaintToolStatusName(int tool, int shape_kind) {
  switch (tool) {
    case 0: return "Draw";
    case 1: return "Text";
    case 2: return "Arrow";
    case 3: return shape_kind == 1 ? "Circle" : "Square";
    case 4: return "Laser";
    case 5: return "Eraser";
    case 6: return "Color Picker";
    default: return "Select";
  }
}

// Scales the eraser by pen pressure, from 0.3 to 1. A pen that is absent, lifted or without
// pressure gives 1, so the eraser keeps its full size, and so does a pressure that is not finite.
float PenEraserFactor(const PenSample& s) {
  if (!s.present || !s.contact || !s.has_pressure) return 1.0f;
  const float p = s.pressure;
  if (!std::isfinite(p)) return 1.0f;
  if (p <= 0.0f) return 0.3f;
  if (p >= 1.0f) return 1.0f;
  // Pressure 0.5 gives 0.9 * 0.5946 + 0.1, about 0.635. Pressure 0.1 gives about 0.26, which the
  // last line raises to 0.3.
  const float w = 0.9f * std::pow(p, 0.75f) + 0.1f;
  if (!std::isfinite(w)) return 1.0f;
  if (w <= 0.1f) return 0.3f;
  if (w >= 1.0f) return 1.0f;
  // Rounded in double to three decimals before the floor is applied, so tiny changes in pressure
  // do not alter the reported factor.
  const float r = static_cast<float>(std::round(1000.0 * static_cast<double>(w)) / 1000.0);
  return r > 0.3f ? r : 0.3f;
}

json PaintRectJson(const PaintBox& r) { return json::array({r.x0, r.y0, r.x1, r.y1}); }

// Null tells the reader that nothing was drawn, which an old or zero rectangle could not.
json PaintRectOrNull(const PaintBox& r, bool drawn) { return drawn ? PaintRectJson(r) : json(); }

// True when the bar lies above the picture with no other window between them. Back to front, {0,
// 1, 2} holds, {1, 0, 2} fails because of the window between, and {2, 1} fails because the picture
// covers the bar. A list without the bar holds.
bool PaintBarOrderHolds(const std::vector<int>& classes) {
  int b = -1, p = -1;
  for (int i = 0; i < static_cast<int>(classes.size()); ++i) {
    if (classes[static_cast<std::size_t>(i)] == 2) b = i;
    if (classes[static_cast<std::size_t>(i)] == 1) p = i;
  }
  if (b == -1) return true;
  if (b < p) return false;
  // Only the gap between the two is searched, so windows above the bar or below the picture do not
  // matter.
  for (int i = p + 1; i < b; ++i)
    if (classes[static_cast<std::size_t>(i)] == 0) return false;
  return true;
}

json PenStatusJson() {
  const PenSample& s = g_pen_sample;
  const PenQuickMenuDrawn& m = g_pen_quick_menu_drawn;
  const int now = UiNow();
  const bool open = PaintDrawnWithin(now, m.frame, 2);
  // The context test comes first because IsPopupOpen needs one. The flags make it ask about popups
  // of whatever identifier and level, not just the pen's menu.
  const bool any_popup =
      ImGui::GetCurrentContext() && ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  const PenEraserSwitch& sw = g_pen_eraser_switch;
  // Without a pressure reading the pressure is sent as 1. A remembered eraser value of -1000 is
  // sent as 0, and closed_by is blanked while the menu is open so that an earlier closing does not
  // show.
  return json{{"pen", s.present},
              {"in_contact", s.contact},
              {"eraser", s.eraser},
              {"barrel", s.barrel},
              {"has_pressure", s.has_pressure},
              {"pressure", s.has_pressure ? s.pressure : 1.0f},
              {"width", g_pen_width_filter.last},
              {"eraser_factor", PenEraserFactor(s)},
              {"eraser_end", {{"on", sw.on}, {"back_to", sw.remembered == -1000 ? 0 : sw.remembered}}},
              {"quick_menu",
               {{"open", open},
                {"rect", PaintRectOrNull(m.rect, open)},
                {"opened", m.opened},
                {"closed_by", open ? std::string() : m.closed_by},
                {"any_popup_open", any_popup}}},
              {"gesture_windows", 0},
              {"ipc", g_ipc_pen.on}};
}

json PaintOverStatusJson() {
  const int now = UiNow();
  const int tool = ActivePaintTool();
  const PaintTools& t = g_paint_tool_settings;
  json o = json::object();
  o["tool"] = tool;
  o["tool_name"] = PaintToolStatusName(tool, g_shape_type);
  o["shape"] = g_shape_type;
  o["select_kept"] = PaintSelectKept();
  o["settings"] = {{"size", g_paint_size}, {"opacity", g_paint_opacity}, {"feather", g_paint_feather}};
  o["eraser"] = {{"before", t.memory.toolBeforeEraser},
                 {"size", t.memory.eraserSize},
                 {"holds_settings", t.memory.saved},
                 {"previous_tool", t.previousActiveTool}};
  o["pen"] = PenStatusJson();
  o["tool_box"] = ToolBoxJson(now);
  o["onion"] = PaintOverOnionJson(g_onion_skin, g_onion_skinning);
  o["colour"] = ColourJson();
  o["hold"] = PaintOverHoldJson();
  o["selection"] = SelectionJson(now);
  o["masks"] = PaintOverMasksJson();
  // An id of 0 means no field is being edited, and the name is then sent empty.
  o["field"] = g_paint_bar_field.id != 0 ? g_paint_bar_field.name : std::string();
  o["escape"] = EscapeJson(now);
  o["field_closed"] = g_paint_bar_field_closed;
  o["want_text_input"] = ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput;
  o["overlay_controls"] = OverlayControlsStatusJson();
  o["proposals"] = PaintProposalStatusJson();
  o["items"] = ItemsJson(now);
  std::vector<int> classes;
  int z = -1;
  // Fills classes and z, so it has to run before the "bar" entry that reads them.
  o["display_order"] = DisplayOrderJson(classes, z);
  // Needs both a place in the window list and a recent drawing record; either one alone gives
  // false and a null rectangle.
  const bool bar_drawn = z >= 0 && PaintDrawnWithin(now, g_paint_bar_drawn.frame, 3);
  o["bar"] = {{"drawn", bar_drawn},
              {"z", z},
              {"rect", PaintRectOrNull(g_paint_bar_drawn.rect, bar_drawn)},
              {"order_holds", PaintBarOrderHolds(classes)}};
  // The drawing settings of each tool and the brush, as the paint tools keep them.
  o["tools"] = PaintToolsStatusJson();
  return o;
}

// Each builder reads the state when it runs, not when it is registered. The playhead is captured
// as a pointer, so the integer must outlive the registered blocks; a null pointer gives frame 0.
void RegisterPaintStatusBlocks(StatusBlockBuilders& blocks, const std::int32_t* playhead) {
  blocks.Set("paint_over", [] { return PaintOverStatusJson(); });
  blocks.Set("paint_bar", [] { return PaintBarStatusJson(); });
  blocks.Set("annotations", [playhead] { return AnnotationStatusJson(playhead ? *playhead : 0); });
}
