/*
 * Draws the playback toolbar with ImGui and reports what the user did. Each frame the model is
 * measured and planned, then the group boxes, the placed controls and the More menu are drawn from
 * that plan. Controls with their own logic are drawn or carried out through the caller's hooks,
 * while picks of a view or a status and the counter toggle are returned in the result without
 * changing the model. The result also records rectangles for the row, groups and controls. The
 * loop button and the FPS field can be drawn on their own as well.
 */
#include "ui/timeline/toolbar_view.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ui/shell/host_popups.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/transport_glyphs.h"
#include "ui/timeline/timeline_counter.h"

namespace {

using C = TlControl;

float R(float v) { return std::round(v); }
float ScaleOr1(float s) { return s > 0 ? s : 1.0f; }
// The numbers are cast to ThemeRole unchecked, so the role numbers used below depend on that
// enum's values.
ImU32 Role(int n) { return ThemeU32(static_cast<ThemeRole>(n)); }
ImVec4 RoleVec(int n) { return ThemeVec4(static_cast<ThemeRole>(n)); }

// Gives -1 for the paint bar and the status, which no group list contains.
int GroupOf(C c) {
  for (int g = 0; g < 4; ++g) {
    const auto& list = TlGroupControls(g);
    if (std::find(list.begin(), list.end(), c) != list.end()) return g;
  }
  return -1;
}

// In the More menu these controls become submenus, whose entries come from the menu hook.
bool HasRightClickMenu(C c) {
  return c == C::fps || c == C::px || c == C::ab || c == C::shape || c == C::laser || c == C::zoom || c == C::flip ||
         c == C::watermark;
}

// The pointer refers to the model's own string or a constant, so it is good only while the model
// is unchanged. Controls from 22 on have no slot in the arrays and take the default label.
const char* LabelOf(const TimelineToolbarModel& m, C c) {
  const int i = static_cast<int>(c);
  if (i >= 0 && i < kTlModelControls && !m.labels[static_cast<size_t>(i)].empty())
    return m.labels[static_cast<size_t>(i)].c_str();
  return TlControlDefaultLabel(c);
}
const char* ShortcutOf(const TimelineToolbarModel& m, C c) {
  const int i = static_cast<int>(c);
  if (i >= 0 && i < kTlModelControls && !m.shortcuts[static_cast<size_t>(i)].empty())
    return m.shortcuts[static_cast<size_t>(i)].c_str();
  // Null instead of an empty string lets the menu code test whether there is a shortcut to show.
  return nullptr;
}
bool ActiveOf(const TimelineToolbarModel& m, C c) {
  const int i = static_cast<int>(c);
  return i >= 0 && i < kTlModelControls && m.active[static_cast<size_t>(i)];
}

SessionUiRect RectOf(ImVec2 a, ImVec2 b) { return {a.x, a.y, b.x, b.y, true}; }

// Draws around the centre c with offsets in fractions of half the size. A name other than check or
// cross gets the clock, a circle with two hands. Strokes are at least one pixel wide.
void DrawStatusGlyph(ImDrawList* dl, const char* name, ImVec2 c, float size, ImU32 colour, float s) {
  const float h = size * 0.5f;
  const float t = std::max(1.0f, 1.5f * s);
  const std::string n = name;
  if (n == "check") {
    dl->AddPolyline(std::array<ImVec2, 3>{ImVec2(c.x - h * 0.7f, c.y), ImVec2(c.x - h * 0.2f, c.y + h * 0.5f),
                                          ImVec2(c.x + h * 0.75f, c.y - h * 0.55f)}
                        .data(),
                    3, colour, 0, t);
  } else if (n == "cross") {
    dl->AddLine(ImVec2(c.x - h * 0.6f, c.y - h * 0.6f), ImVec2(c.x + h * 0.6f, c.y + h * 0.6f), colour, t);
    dl->AddLine(ImVec2(c.x - h * 0.6f, c.y + h * 0.6f), ImVec2(c.x + h * 0.6f, c.y - h * 0.6f), colour, t);
  } else {
    dl->AddCircle(c, h * 0.85f, colour, 24, t);
    dl->AddLine(c, ImVec2(c.x, c.y - h * 0.55f), colour, t);
    dl->AddLine(c, ImVec2(c.x + h * 0.4f, c.y), colour, t);
  }
}

ImU32 WithAlpha(ImVec4 v, float mul) {
  // Multiplies the alpha the colour already has, so a translucent theme colour stays
  // proportionally fainter.
  v.w *= mul;
  return ImGui::ColorConvertFloat4ToU32(v);
}

struct StatusRoles {
  int fill, outline;
};
StatusRoles StatusRolesOf(int code) {
  if (code == 1) return {381, 382};
  if (code == 2) return {377, 378};
  return {379, 380};
}

}  // namespace

namespace timeline_view_detail {

const char* LoopModeLabel(int mode) {
  switch (mode) {
    case 1:
      return "Shot";
    case 2:
      return "Playlist";
    case 3:
      return "Ping-Pong";
    default:
      return "Off";
  }
}

// Index 0 to 5 picks a preset and any other index the custom rate, with 24 in place of a custom
// rate that is not positive. The order must match the preset menu in DrawFpsField, which stores
// its row number as the index.
float FpsFieldValue(int idx, float custom) {
  static const float kRates[6] = {23.976f, 24.0f, 25.0f, 30.0f, 50.0f, 60.0f};
  if (idx >= 0 && idx < 6) return kRates[idx];
  return custom > 0 ? custom : 24.0f;
}

// Half a frame per second for each notch: 24 with two notches up gives 25, and 239.8 with one
// stops at 240.
float FpsAfterWheel(float value, float notches) { return std::clamp(value + 0.5f * notches, 1.0f, 240.0f); }

// Splits the control's inner width about 20, 30, 20 and 30 percent. For 144 px at scale 1 the
// inner width is 132, the segments start at 3, 31, 73 and 101, and they are 26, 40, 26 and 40 px
// wide. The last one takes what is left, so rounding never moves the right edge.
std::array<AbSegment, 4> AbViewSegments(float w, float scale) {
  const float s = ScaleOr1(scale);
  const float p = R(3 * s), g = R(2 * s);
  const float inner = w - 2 * p - 3 * g;
  std::array<AbSegment, 4> out{};
  const float widths[3] = {R(inner * 0.2f), R(inner * 0.3f), R(inner * 0.2f)};
  float x = p;
  for (int i = 0; i < 3; ++i) {
    out[size_t(i)] = {x, std::max(1.0f, widths[i])};
    x += out[size_t(i)].w + g;
  }
  out[3] = {x, std::max(1.0f, w - p - x)};
  return out;
}

const char* StatusIconName(int code) {
  if (code == 1) return "check";
  if (code == 2) return "cross";
  if (code == 0) return "clock";
  return "clock";
}

const char* StatusMenuLabel(int code) {
  if (code == 1) return "Approved";
  if (code == 2) return "Not Approved";
  return "Pending";
}

// Returns the button's position from 0 to 2, not the status code. If two buttons carry the same
// code the first one counts; -1 means that none is lit.
int StatusLit(const TimelineToolbarModel& m) {
  if (!m.one_line || !m.status_shown || !m.status_enabled) return -1;
  for (int k = 0; k < 3; ++k)
    if (m.status_codes[size_t(k)] == m.status_current) return k;
  return -1;
}

bool MoreSeparatorBefore(const std::vector<TlControl>& items, size_t i) {
  if (i == 0 || i >= items.size()) return false;
  // The paint bar and the status count as group 3 here; their -1 from GroupOf would otherwise put
  // a separator between them and their neighbours.
  const auto group = [](C c) { return (c == C::paint_bar || c == C::status) ? 3 : GroupOf(c); };
  return group(items[i]) != group(items[i - 1]);
}

}  // namespace timeline_view_detail

using namespace timeline_view_detail;

// Takes the global interface scale, unlike the toolbar's own buttons, which use the model's scale.
bool TransportIconButton(const char* id, int glyph, ImVec2 size, bool active, bool menu_marker) {
  return TransportButton(id, glyph, size, active, menu_marker, g_dpi_scale.load());
}

bool LoopButton(const char* id, int loop_mode, ImVec2 size, float scale) {
  const float s = ScaleOr1(scale);
  const float icon = R(14 * s);
  const float line = std::max(1.0f, 1.5f * s);
  // The stroke width is captured by value, so the drawer does not depend on this function's
  // locals. The glyph is a centred square with 55 percent of the box's shorter side: 7.7 px in a
  // 14 px box.
  const SkinIconDrawer glyph = [line](ImDrawList* dl, ImVec2 mn, ImVec2 mx, ImU32 colour) {
    const ImVec2 c((mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f);
    const float h = 0.55f * 0.5f * std::min(mx.x - mn.x, mx.y - mn.y);
    DrawTransportIconIn(dl, 16, ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), colour, line, true, 0);
  };
  const bool clicked = SkinTextButton(id, LoopModeLabel(loop_mode), size, loop_mode >= 1 && loop_mode <= 3, scale,
                                      glyph, icon, nullptr, 0.0f, true);
  // The probe reads the last item's rectangle, so no other item may be submitted between the
  // button and this call.
  if (g_transport_face_probe) g_transport_face_probe(1, 16, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  return clicked;
}

// Both pointers may be null: the field then shows 24 and an edit is simply not stored. Dragging,
// typing or using the wheel selects index 6, the custom rate, while the right-click menu stores
// one of the presets.
void DrawFpsField(bool tooltip, float w, float h, int* fps_idx, float* custom_fps) {
  const float ds = g_dpi_scale.load();
  const float rounding = ds > 0 ? R(8 * ds) : 8.0f;
  const float border = ds > 0 ? std::max(1.0f, R(ds)) : 1.0f;
  float value = FpsFieldValue(fps_idx ? *fps_idx : 1, custom_fps ? *custom_fps : 24.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The colours have to be pushed before the field is submitted, so hovering is tested on the
  // rectangle it is about to fill.
  const bool hovered = ImGui::IsMouseHoveringRect(at, ImVec2(at.x + w, at.y + h));
  // The same string and ID stack as the DragFloat below, so the active ID tells whether this very
  // field is being edited.
  const ImGuiID id = ImGui::GetID("##FPSInput");
  const bool editing = ImGui::GetActiveID() == id;
  const int frame = editing ? 213 : hovered ? 212 : 211;
  const int edge = editing ? 216 : hovered ? 215 : 214;
  const int ink = editing || hovered ? 218 : 217;
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, border);
  // The vertical padding makes the frame exactly h tall with the text centred: a height of 34 and
  // a font of 14 give 10 px above and below.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6 * (ds > 0 ? ds : 1.0f), (h - ImGui::GetFontSize()) / 2));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, RoleVec(210));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, RoleVec(frame));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, RoleVec(212));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, RoleVec(213));
  ImGui::PushStyleColor(ImGuiCol_Border, RoleVec(edge));
  ImGui::PushStyleColor(ImGuiCol_Text, RoleVec(ink));
  ImGui::SetNextItemWidth(w);
  const bool changed = ImGui::DragFloat("##FPSInput", &value, 0.1f, 1.0f, 240.0f, "%.2f fps");
  const bool typed = ImGui::IsItemDeactivatedAfterEdit();
  // The counts match the six colours and three style variables pushed above. Popping here also
  // keeps the field's style out of the preset popup and the tooltip.
  ImGui::PopStyleColor(6);
  ImGui::PopStyleVar(3);
  if (changed || typed) {
    if (fps_idx) *fps_idx = 6;
    // Text typed into a DragFloat can go beyond its drag limits, so the range is enforced again
    // before storing.
    if (custom_fps) *custom_fps = std::clamp(value, 1.0f, 240.0f);
  } else if (hovered && ImGui::GetIO().MouseWheel != 0.0f) {
    if (fps_idx) *fps_idx = 6;
    // The step starts from the value shown, so one notch up on the 25 preset gives a custom rate
    // of 25.5.
    if (custom_fps) *custom_fps = FpsAfterWheel(value, ImGui::GetIO().MouseWheel);
  }
  if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopup("FPSContextMenu");
  if (BeginPopupInHost("FPSContextMenu")) {
    static const char* const kPresets[6] = {"23.976", "24", "25", "30", "50", "60"};
    for (int i = 0; i < 6; ++i)
      if (ImGui::Selectable(kPresets[i], fps_idx && *fps_idx == i) && fps_idx) *fps_idx = i;
    ImGui::EndPopup();
  }
  if (tooltip && ImGui::IsItemHovered()) SetTooltipInHost("FPS\nDrag to adjust\nDouble-click to type\nRight-click: presets");
}

// The caller must place the cursor at the toolbar's top left and, while the model's scale stays
// the same, gets a block of the same height back at each width. Hooks are optional; a control
// whose hook is unset keeps its space but does nothing.
TimelineToolbarOut DrawTimelineToolbar(const TimelineToolbarModel& model, const TimelineToolbarHooks& hooks,
                                       float width) {
  TimelineToolbarOut out;
  out.annotate_enabled = model.annotate_enabled;
  out.paint_bar_lit = model.one_line && model.paint_bar_available && model.paint_bar_open;
  out.status_lit = StatusLit(model);
  const float s = ScaleOr1(model.scale);

  const TlPlanInput in = MeasureToolbar(model, width);
  const TlToolbarMetrics metrics;
  out.plan = model.one_line ? PlanTimelineToolbarOneLine(in, metrics) : PlanTimelineToolbar(in, metrics);

  // At scale 1 the one-line bar is 34 px tall with a 4 px inset, which leaves exactly the 26 px of
  // its buttons. The full row is 40 px between two 1 px lines, with buttons of 34 px centred in
  // it.
  float total_h = 0, row_h = 0, inset = 0, b = 0;
  if (model.one_line) {
    inset = R(4 * s);
    total_h = R(34 * s);
    row_h = total_h - 2 * inset;
    b = R(26 * s);
  } else {
    const TimelineToolbarHeights hts = TimelineToolbarHeightsFor(out.plan.captions, s);
    total_h = hts.total_h;
    row_h = R(40 * s);
    inset = R(s);
    b = R(34 * s);
  }
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float top = origin.y + inset, bottom = top + row_h, c = (top + bottom) * 0.5f;
  out.row = {origin.x, origin.y, origin.x + width, origin.y + total_h, true};
  ImDrawList* dl = ImGui::GetWindowDrawList();

  const bool has_more = !out.plan.more_items.empty();
  // When even the last fold level is too wide, controls are cut off 4 scaled pixels before the
  // More button instead of running under it.
  const float clip_right = has_more ? origin.x + out.plan.more_x - R(4 * s) : origin.x + width;
  ImGui::PushClipRect(ImVec2(origin.x, origin.y), ImVec2(clip_right, origin.y + total_h), true);

  // The boxes are drawn before the controls so that they lie behind them. Just groups 0 and 1 have
  // one, but the rectangles of all present groups are recorded.
  for (int g = 0; g < 4; ++g) {
    if (!out.plan.group_present[size_t(g)]) continue;
    const float x0 = origin.x + out.plan.group_x0[size_t(g)], x1 = origin.x + out.plan.group_x1[size_t(g)];
    out.groups[size_t(g)] = {x0, top, x1, bottom, true};
    if (g <= 1) {
      // The box reaches 3 scaled pixels beyond the buttons above and below, the planner's default
      // group padding: 40 px tall around 34 px buttons.
      const float h = (b + 2 * R(3 * s)) / 2;
      dl->AddRectFilled(ImVec2(x0, R(c - h)), ImVec2(x1, R(c + h)), Role(3), R(10 * s));
      dl->AddRect(ImVec2(x0, R(c - h)), ImVec2(x1, R(c + h)), Role(6), R(10 * s), 0, std::max(1.0f, R(s)));
    }
  }

  ImFont* font = model.font ? model.font : ImGui::GetFont();
  for (const TlPlanItem& item : out.plan.placed) {
    const float x = origin.x + item.x, w = item.width;
    // A starting value of full row height; each case replaces it with the rectangle that was
    // really drawn.
    ImVec2 face_min(x, top), face_max(x + w, bottom);
    switch (item.control) {
      case C::play: {
        const float side = model.one_line ? w : R(40 * s);
        ImGui::SetCursorScreenPos(ImVec2(x, R(c - side / 2)));
        const bool clicked = TransportButton("##Play", 7, ImVec2(side, side), model.playing && !model.reverse, false, s);
        face_min = ImGui::GetItemRectMin();
        face_max = ImGui::GetItemRectMax();
        // Called every frame, with false when there was no click. The face is read first, so items
        // submitted by the hook cannot change it.
        if (hooks.pressed) hooks.pressed(C::play, clicked);
        break;
      }
      case C::loop: {
        const float h = model.one_line ? R(26 * s) : R(32 * s);
        ImGui::SetCursorScreenPos(ImVec2(x, R(c - h / 2)));
        const bool clicked = LoopButton("##Loop", model.loop_mode, ImVec2(w, h), s);
        face_min = ImGui::GetItemRectMin();
        face_max = ImGui::GetItemRectMax();
        if (hooks.pressed) hooks.pressed(C::loop, clicked);
        break;
      }
      case C::ab_view: {
        const float h = R(36 * s);
        const ImVec2 mn(x, R(c - h / 2)), mx(x + w, R(c - h / 2) + h);
        dl->AddRectFilled(mn, mx, Role(3), R(8 * s));
        dl->AddRect(mn, mx, Role(6), R(8 * s), 0, std::max(1.0f, R(s)));
        // ImGui uses the part after ## for the ID only. AddText would draw it, so the text is
        // measured and drawn just up to the end found by FindRenderedTextEnd.
        static const char* const kSegs[4] = {"A##ABViewSeg", "A/B##ABViewSeg", "B##ABViewSeg", "Diff##ABViewSeg"};
        const std::array<AbSegment, 4> segs = AbViewSegments(w, s);
        const float p = R(3 * s);
        for (int k = 0; k < 4; ++k) {
          const ImVec2 smn(mn.x + segs[size_t(k)].x, mn.y + p);
          const ImVec2 ssz(segs[size_t(k)].w, std::max(1.0f, h - 2 * p));
          ImGui::SetCursorScreenPos(smn);
          // The segment's index is also the view number in the model, so the pick can be compared
          // with ab_view directly.
          if (ImGui::InvisibleButton(kSegs[k], ssz)) out.ab_view_pick = k;
          const bool hov = ImGui::IsItemHovered();
          const bool sel = model.ab_view == k;
          const ImVec2 smx(smn.x + ssz.x, smn.y + ssz.y);
          if (sel) dl->AddRectFilled(smn, smx, Role(12), R(6 * s));
          else if (hov) dl->AddRectFilled(smn, smx, Role(91), R(6 * s));
          const char* label = kSegs[k];
          const char* end = ImGui::FindRenderedTextEnd(label);
          const float tw = ImGui::CalcTextSize(label, end).x;
          dl->AddText(ImVec2(R(smn.x + (ssz.x - tw) / 2), SkinTextTopIn(nullptr, ImGui::GetFontSize(), smn.y, smx.y)),
                      Role(sel ? 13 : hov ? 7 : 9), label, end);
          if (hov && ImGui::IsWindowHovered() && !model.ab_view_tooltips[size_t(k)].empty())
            SetTooltipInHost("%s", model.ab_view_tooltips[size_t(k)].c_str());
        }
        ImGui::SetCursorScreenPos(mn);
        // After the four segments this makes the whole control one layout item again.
        ImGui::Dummy(ImVec2(w, h));
        face_min = mn;
        face_max = mx;
        break;
      }
      case C::counter: {
        const float big = R(26 * s), small = R(11 * s), compact = R(12 * s);
        const bool two = out.plan.counter_two_lines;
        // Two lines take 26 + 2 + 11 = 39 px at scale 1, just inside the 40 px row.
        const float h = two ? big + R(2 * s) + small : compact;
        const float y = R(c - h / 2);
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        // ImGui does not accept an invisible button of zero size, and the measured counter width
        // can be 0, hence the minimum of one pixel.
        ImGui::InvisibleButton("##TimelineCounter", ImVec2(std::max(1.0f, w), h));
        if (ImGui::IsItemHovered() && !model.counter_tooltip.empty())
          SetTooltipInHost("%s", model.counter_tooltip.c_str());
        // A plain click does nothing; the counter is toggled only while Ctrl is held.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && ImGui::GetIO().KeyCtrl) out.counter_toggled = true;
        SessionUiLastItemRect(out.counter);
        face_min = ImGui::GetItemRectMin();
        face_max = ImGui::GetItemRectMax();
        if (two) {
          DrawCounterText(dl, font, big, x, y, Role(7), model.counter_text);
          dl->AddText(font, small, ImVec2(R(x), y + big + R(2 * s)), Role(9), model.counter_detail.c_str());
        } else {
          DrawCounterText(dl, font, compact, x, y, Role(7), model.counter_compact);
        }
        break;
      }
      case C::status: {
        const float m = R(2 * s);
        // Undoes the planner's sum: 82 px less two 2 px gaps gives three buttons of 26 px.
        const float n = std::floor((w - 2 * m) / 3);
        const float bt = R(c - b / 2);
        for (int k = 0; k < 3; ++k) {
          const int code = model.status_codes[size_t(k)];
          const float bx = R(k * (n + m) + x);
          // The three buttons share one label, so the index is what keeps their IDs apart.
          ImGui::PushID(k);
          ImGui::SetCursorScreenPos(ImVec2(bx, bt));
          if (!model.status_enabled) ImGui::BeginDisabled();
          if (ImGui::InvisibleButton("##OneLineStatus", ImVec2(std::max(1.0f, n), std::max(1.0f, b))))
            out.status_pick = k;
          if (!model.status_enabled) ImGui::EndDisabled();
          // A disabled button normally counts as not hovered; the flag keeps its tooltip working.
          const bool hov = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
          ImGui::PopID();
          const bool sel = model.status_enabled && code == model.status_current;
          const StatusRoles roles = StatusRolesOf(code);
          // A selected button is opaque, a hovered one has 0.55 and an idle one 0.28 of the fill's
          // alpha. Disabling halves that, and since nothing is selected then, an idle button falls
          // to 0.14.
          float alpha = sel ? 1.0f : (hov ? 0.55f : 0.28f);
          if (!model.status_enabled) alpha *= 0.5f;
          const ImVec2 mn(bx, bt), mx(bx + n, bt + b);
          dl->AddRectFilled(mn, mx, WithAlpha(RoleVec(roles.fill), alpha), R(5 * s));
          ImU32 ink = WithAlpha(RoleVec(roles.fill), model.status_enabled ? 1.0f : 0.5f);
          if (sel) {
            dl->AddRect(mn, mx, Role(roles.outline), R(5 * s), 0, std::max(1.0f, 1.5f * s));
            ink = Role(roles.outline);
          }
          out.status_icons[size_t(k)] = StatusIconName(code);
          DrawStatusGlyph(dl, out.status_icons[size_t(k)], ImVec2(R(bx + n / 2), R(bt + b / 2)),
                          R(std::min(b, n) * 0.62f), ink, s);
          out.status_boxes[size_t(k)] = RectOf(mn, mx);
          if (hov && model.status_tip) SetTooltipInHost("%s", model.status_tip(k).c_str());
        }
        face_min = ImVec2(x, bt);
        face_max = ImVec2(x + w, bt + b);
        break;
      }
      default: {
        const ImVec2 at(x, R(c - b / 2));
        ImGui::SetCursorScreenPos(at);
        const bool paint = item.control == C::draw || item.control == C::text || item.control == C::arrow ||
                           item.control == C::shape;
        const bool disable = paint && !model.annotate_enabled;
        if (disable) ImGui::BeginDisabled();
        // The hook may or may not submit an item. A changed last item ID shows that it did, and
        // then the item's real rectangle is the face; otherwise the planned box is used, as the
        // last rectangle would belong to an earlier control.
        const ImGuiID before = GImGui->LastItemData.ID;
        if (hooks.draw) hooks.draw(item.control, ImVec2(w, b));
        if (disable) ImGui::EndDisabled();
        if (GImGui->LastItemData.ID != before) {
          face_min = ImGui::GetItemRectMin();
          face_max = ImGui::GetItemRectMax();
        } else {
          face_min = at;
          face_max = ImVec2(at.x + w, at.y + b);
        }
        break;
      }
    }
    // Items are the planned slots at full row height, faces the visible rectangles inside them.
    // Both lists follow the plan's order from left to right.
    out.items.push_back({item.control, {x, top, x + w, bottom, true}});
    out.faces.push_back({item.control, RectOf(face_min, face_max)});
  }
  // The More button lies to the right of the clip edge, so clipping has to end before it is drawn.
  ImGui::PopClipRect();

  if (has_more) {
    const ImVec2 at(origin.x + out.plan.more_x, R(c - b / 2));
    ImGui::SetCursorScreenPos(at);
    const float radius = std::max(1.0f, R(1.6f * s));
    const float gap = R(5 * s);
    // Three dots, 5 scaled pixels from centre to centre, with the sizes captured by value.
    const SkinIconDrawer dots = [radius, gap](ImDrawList* d, ImVec2 mn, ImVec2 mx, ImU32 colour) {
      const ImVec2 mid((mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f);
      for (int i = -1; i <= 1; ++i) d->AddCircleFilled(ImVec2(R(mid.x + i * gap), mid.y), radius, colour, 12);
    };
    if (SkinIconButton("##TimelineMore", dots, ImVec2(out.plan.more_width, b), false, false, s, true))
      ImGui::OpenPopup("##TimelineMoreMenu");
    SessionUiLastItemRect(out.more);
    if (ImGui::IsItemHovered()) SetTooltipInHost("More controls");
    if (BeginPopupInHost("##TimelineMoreMenu")) {
      out.more_open = true;
      const std::vector<TlControl>& list = out.plan.more_items;
      for (size_t i = 0; i < list.size(); ++i) {
        const C ctl = list[i];
        if (MoreSeparatorBefore(list, i)) ImGui::Separator();
        // The ID comes from the control and not from its place in the list, so an open submenu
        // keeps its identity when a new width changes the list.
        ImGui::PushID(static_cast<int>(ctl));
        if (ctl == C::status) {
          // The entries show unless the callback exists and returns true; a model without one
          // shows them.
          if (!(model.status_menu_hidden && model.status_menu_hidden())) {
            for (int k = 0; k < 3; ++k) {
              const int code = model.status_codes[size_t(k)];
              ImGui::PushID(k);
              if (ImGui::MenuItem(StatusMenuLabel(code), nullptr,
                                  model.status_enabled && code == model.status_current, model.status_enabled))
                out.status_pick = k;
              ImGui::PopID();
            }
          }
        } else if (ctl == C::paint_bar) {
          if (ImGui::MenuItem("Paint Bar", nullptr, model.paint_bar_open) && hooks.activate)
            hooks.activate(C::paint_bar);
        } else if (ctl == C::ab_view) {
          static const char* const kViews[4] = {"A", "A/B", "B", "Diff"};
          for (int k = 0; k < 4; ++k)
            if (ImGui::MenuItem(kViews[k], nullptr, model.ab_view == k)) out.ab_view_pick = k;
        } else if (HasRightClickMenu(ctl)) {
          // Of these controls just the shape tool depends on annotation being enabled.
          const bool enabled = ctl != C::shape || model.annotate_enabled;
          if (ImGui::BeginMenu(LabelOf(model, ctl), enabled)) {
            const char* sc = ShortcutOf(model, ctl);
            // These four have no action of their own, so their name appears as a disabled line,
            // and only if there is a shortcut to show. The others start with an entry that runs
            // the activate hook.
            if (ctl == C::fps || ctl == C::px || ctl == C::zoom || ctl == C::flip) {
              if (sc) {
                ImGui::MenuItem(LabelOf(model, ctl), sc, false, false);
                ImGui::Separator();
              }
            } else {
              if (ImGui::MenuItem(LabelOf(model, ctl), sc, ActiveOf(model, ctl)) && hooks.activate)
                hooks.activate(ctl);
              ImGui::Separator();
            }
            // A hook that returns true has already ended the menu; calling EndMenu again would
            // unbalance ImGui's window stack.
            const bool closed = hooks.menu ? hooks.menu(ctl) : false;
            if (!closed) ImGui::EndMenu();
          }
        } else {
          const bool paint = ctl == C::draw || ctl == C::text || ctl == C::arrow || ctl == C::shape;
          const bool enabled = !paint || model.annotate_enabled;
          if (ImGui::MenuItem(LabelOf(model, ctl), ShortcutOf(model, ctl), ActiveOf(model, ctl), enabled) &&
              hooks.activate)
            hooks.activate(ctl);
        }
        ImGui::PopID();
      }
      ImGui::EndPopup();
    }
  }

  // The controls moved the cursor about freely. Going back to the origin and reserving the full
  // size makes whatever follows start below the whole toolbar, wherever the last control was.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(std::max(1.0f, width), total_h));
  return out;
}
