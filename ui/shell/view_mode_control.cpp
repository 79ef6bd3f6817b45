/*
 * Measures, draws and runs the menu bar's interface and theme button with its popover. Each frame
 * DrawViewModeControl asks PlaceViewModeControl for the longest label that fits, draws the button,
 * then fills the popover from mouse and keyboard input. Picks leave only through the returned
 * ViewModeOutput; nothing here applies them. Keyboard focus and the count of frames to hold the
 * popover open live in the caller's ViewModeState, which must therefore persist between frames.
 */
#include "ui/shell/view_mode_control.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui_internal.h>

#include "ui/shell/skin_widgets.h"
#include "ui/shell/transport_glyphs.h"

namespace {

// Snaps to whole pixels. Each scaled piece is rounded on its own, so the width summed in
// PlaceViewModeControl equals the steps taken while drawing.
float R(float v) { return std::round(v); }
float Sc(float s) { return s > 0.0f ? s : 1.0f; }

// Built once on the first call and then kept, so a later change in ThemeModesOffered does not
// reach the popover. The cap of four matches the fixed array ViewModeOutput::themes, which is
// indexed by row.
const std::vector<ThemeMode>& Offered() {
  static const std::vector<ThemeMode> four = [] {
    std::vector<ThemeMode> m = ThemeModesOffered();
    if (m.size() > 4) m.resize(4);
    return m;
  }();
  return four;
}

// The popover row of a mode, or -1 when it is not among the rows; ViewModeFocusAfterKey then
// starts from the first row instead.
int RowOf(ThemeMode mode) {
  const auto& o = Offered();
  for (std::size_t i = 0; i < o.size(); ++i)
    if (o[i] == mode) return static_cast<int>(i);
  return -1;
}

// ", " between names and " or " before the last.
std::string JoinedOffered() {
  std::string out;
  const auto& o = ThemeModesOffered();
  for (std::size_t i = 0; i < o.size(); ++i) {
    // With three names, i = 1 adds ", " and i = 2, where i + 1 equals the size, adds " or ", which
    // gives "A, B or C". A single name gets no separator.
    if (i > 0) out += i + 1 == o.size() ? " or " : ", ";
    out += ThemeModeDisplayName(o[i]);
  }
  return out;
}

// " (Light, as the system is set to light)" and the like; "" unless System.
std::string SystemNote(ThemeMode wanted, ThemeMode current) {
  // The empty result is what both tooltips test to leave the note out; Classic gets none even
  // while System is wanted.
  if (wanted != ThemeMode::System || current == ThemeMode::Classic) return {};
  if (current == ThemeMode::Light) return "Light, as the system is set to light";
  return std::string(ThemeModeDisplayName(current)) + ", as the system is set to dark or says nothing";
}

// Repeat is on, so holding an arrow key keeps moving the focus.
bool KeyPressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

void FocusRing(ImDrawList* dl, const SessionUiRect& r, float s) {
  dl->AddRect(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), ThemeU32(ThemeRole::accent), R(6 * s), 0,
              std::max(1.0f, R(s)));
}

}  // namespace

const char* UiLevelLabel(int level) { return level == 0 ? "Essential" : "Complete"; }

std::string ViewModeThemeLabel(ThemeMode wanted, ThemeMode current) {
  if (wanted == ThemeMode::System) return "System";
  return std::string(ThemeModeDisplayName(current));
}

// Tries the labels from longest to shortest against the room left of a fixed right edge. At scale
// 1 with an area from 0 to 1000 and min_x 700, the right edge is 846 and the room 134. A 100 pixel
// label needs 151 and fails, a 30 pixel one needs 81 and fits, so the layout is 1 and x0 is 765.
ViewModePlacement PlaceViewModeControl(const ViewModeModel& m,
                                       const std::function<float(const std::string&)>& text_width) {
  const float s = Sc(m.scale);
  const std::string theme = ViewModeThemeLabel(m.wanted, m.current);
  const std::string labels[3] = {std::string(UiLevelLabel(m.level)) + " \xC2\xB7 " + theme, theme, std::string()};
  const float right = R(m.area_x + m.area_width - 130.0f - R(24 * s));
  const float room = right - (m.min_x + R(12 * s));
  auto width = [&](const std::string& text) {
    // Padding on both sides, chevron, gap and icon, 45 pixels at scale 1. A label adds its own
    // width and one more gap. These terms must stay in step with the x advances in
    // DrawViewModeControl.
    float w = 2 * R(10 * s) + R(7 * s) + R(6 * s) + R(12 * s);
    if (!text.empty()) w += R(6 * s) + (text_width ? text_width(text) : 0.0f);
    return R(w);
  };
  ViewModePlacement p;
  // The label-free layout is the fallback and is not checked against the room, so it may reach
  // left of min_x.
  p.layout = 2;
  for (int i = 0; i < 2; ++i) {
    const float w = width(labels[i]);
    if (w > 0 && w <= room) {
      p.layout = i;
      break;
    }
  }
  p.label = labels[p.layout];
  p.x1 = right;
  p.x0 = right - width(p.label);
  return p;
}

// A pure function of its arguments: 0 and 1 are the two level segments and 2 + i is theme row i.
// With four themes, Down stops at 5 and Up from 2 returns to the segment of the current level. Tab
// swaps between the segments and the wanted theme's row.
int ViewModeFocusAfterKey(int focus, int key, int level, int wanted_row, int theme_count) {
  const int segment = level == 0 ? 0 : 1;
  // The first key only brings the focus up on the current level, whichever key it was.
  if (focus < 0) return segment;
  // A row that no longer exists falls back to the segment before the key is applied.
  if (focus > 1 && focus - 2 >= theme_count) focus = segment;
  const int wanted = 2 + (wanted_row >= 0 && wanted_row < theme_count ? wanted_row : 0);
  if (focus <= 1) {
    switch (key) {
      case ImGuiKey_Tab:
      case ImGuiKey_DownArrow:
        return theme_count > 0 ? wanted : focus;
      case ImGuiKey_LeftArrow:
        return 0;
      case ImGuiKey_RightArrow:
        return 1;
      default:
        return focus;
    }
  }
  switch (key) {
    case ImGuiKey_Tab:
      return segment;
    case ImGuiKey_UpArrow:
      return focus == 2 ? segment : focus - 1;
    case ImGuiKey_DownArrow:
      return std::min(focus + 1, 1 + theme_count);
    default:
      return focus;
  }
}

ViewModeOutput DrawViewModeControl(const ViewModeModel& m, ViewModeState& state) {
  ViewModeOutput out;
  const float s = Sc(m.scale);
  ImFont* font = m.font ? m.font : ImGui::GetFont();
  const float font_size = m.font_size > 0 ? m.font_size : ImGui::GetFontSize();
  // Measured with the same font and size as the label is drawn with below, otherwise the text
  // would not fit the computed width.
  const ViewModePlacement place = PlaceViewModeControl(m, [&](const std::string& t) {
    return font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, t.c_str()).x;
  });
  out.layout = place.layout;
  out.x0 = place.x0;
  out.x1 = place.x1;
  out.label = place.label;

  // Kept open for a few frames after a level pick: the interface is rebuilt
  // for the new level and would otherwise close it.
  const char* popover_id = "##ViewModePopover";
  bool shown = ImGui::IsPopupOpen(popover_id);
  if (shown) {
    // Counts down on each draw whether or not the popover is still open, so the reopening below is
    // possible for at most four draws after a level pick.
    state.open_frames = std::max(0, state.open_frames - 1);
  } else if (state.open_frames >= 1) {
    ImGui::OpenPopup(popover_id);
    state.open_frames = std::max(0, state.open_frames - 1);
    shown = true;
  }

  const ImVec2 bmin(out.x0, m.y), bmax(out.x1, m.y + m.height);
  ImGui::SetCursorScreenPos(bmin);
  // ImGui asserts on a zero-sized invisible button, hence the minimum height of one pixel.
  const bool clicked = ImGui::InvisibleButton("##ViewModeButton", ImVec2(out.x1 - out.x0, std::max(1.0f, m.height)));
  out.hovered = ImGui::IsItemHovered();
  SessionUiLastItemRect(out.button);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(bmin, bmax, ThemeU32(out.hovered ? ThemeRole::tool_bg_hover : ThemeRole::field_bg), R(8 * s));
  dl->AddRect(bmin, bmax, ThemeU32(out.hovered || shown ? ThemeRole::accent : ThemeRole::border), R(8 * s), 0,
              std::max(1.0f, R(s)));
  const ImU32 ink = ThemeU32(out.hovered || shown ? ThemeRole::text : ThemeRole::text_secondary);
  float x = R(bmin.x + R(10 * s));
  const float cy = (bmin.y + bmax.y) / 2;
  if (m.icon) {
    const float box = R(12 * s);
    const float top = R(cy - box / 2);
    m.icon(dl, ImVec2(x, top), ImVec2(x + box, top + box), ink);
  }
  // Advances past the icon box even when no icon callback is set, because the measured width
  // includes it.
  x += R(12 * s) + R(6 * s);
  if (!out.label.empty()) {
    dl->AddText(font, font_size, ImVec2(x, SkinTextTopIn(font, font_size, bmin.y, bmax.y)), ink, out.label.c_str());
    x += font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, out.label.c_str()).x + R(6 * s);
  }
  DrawSkinChevron(dl, ImVec2(x + R(7 * s) / 2, cy), ink, s);
  if (out.hovered && !shown) {
    const std::string tip = ViewModeTooltip(m.level, m.wanted, m.current, m.level_shortcut);
    ImGui::SetTooltip("%s", tip.c_str());
  }
  if (clicked) {
    ImGui::OpenPopup(popover_id);
    // Opening by mouse shows no focus ring until a navigation key is pressed.
    state.focus = -1;
  }

  const float w = R(260 * s);
  // The pivot (1, 0) pins the popover's top right corner under the button's right edge, so it
  // grows to the left.
  ImGui::SetNextWindowPos(ImVec2(out.x1, bmax.y + R(4 * s)), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(R(12 * s), R(12 * s)));
  // With zero spacing the Dummy items alone set the gaps. Both style variables are popped after
  // the popup block, whether or not it was open.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  // NoNav turns off ImGui's own keyboard navigation, leaving arrows, Tab and Enter to the focus
  // handling below.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;
  bool picked_theme_or_escape = false;
  if (ImGui::BeginPopup(popover_id, flags)) {
    out.popup_open = true;
    const auto& offered = Offered();
    const int theme_count = static_cast<int>(offered.size());
    const int segment = m.level == 0 ? 0 : 1;
    for (ImGuiKey key : {ImGuiKey_Tab, ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow})
      if (KeyPressed(key)) state.focus = ViewModeFocusAfterKey(state.focus, key, m.level, RowOf(m.wanted), theme_count);
    // Needed even without a key press: the kept focus is used as an index into the offered modes
    // just below.
    if (state.focus > 1 && state.focus - 2 >= theme_count) state.focus = segment;
    const bool activate =
        state.focus >= 0 && (KeyPressed(ImGuiKey_Enter) || KeyPressed(ImGuiKey_KeyPadEnter) || KeyPressed(ImGuiKey_Space));
    if (activate) {
      // A level pick is 0 or 1, while a theme pick carries the ThemeMode value and not the row
      // number. Picking what is already active is reported too.
      if (state.focus <= 1) out.level_picked = state.focus;
      else out.theme_picked = static_cast<int>(offered[static_cast<std::size_t>(state.focus - 2)]);
    }
    const bool escape = KeyPressed(ImGuiKey_Escape);

    ImDrawList* pdl = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Caption with the level shortcut on the right.
    DrawSkinCaption(pdl, origin, "Interface", m.caption_font, s);
    if (!m.level_shortcut.empty()) {
      const float fs = R(10 * s);
      const float tw = ImGui::GetFont()->CalcTextSizeA(fs, FLT_MAX, 0.0f, m.level_shortcut.c_str()).x;
      pdl->AddText(ImGui::GetFont(), fs, ImVec2(R(origin.x + w - tw), origin.y), ThemeU32(ThemeRole::text_muted),
                   m.level_shortcut.c_str());
    }
    // Drawing straight into the draw list does not move the cursor, so a Dummy reserves the
    // caption's height: 12 + 6 pixels at scale 1.
    ImGui::Dummy(ImVec2(w, R(R(10 * s) * 1.2f) + R(6 * s)));

    const char* segments[2] = {"Essential##ViewModeLevel", "Complete##ViewModeLevel"};
    std::vector<SkinRect> rects;
    const int seg_clicked = SkinSegmented(segments, 2, segment, ImVec2(w, R(36 * s)), s, nullptr, &rects);
    if (seg_clicked >= 0) out.level_picked = seg_clicked;
    // The rectangles are reported, and the ring drawn, only when both segments came back.
    if (rects.size() == 2) {
      out.essential = {rects[0].min.x, rects[0].min.y, rects[0].max.x, rects[0].max.y, true};
      out.complete = {rects[1].min.x, rects[1].min.y, rects[1].max.x, rects[1].max.y, true};
      if (state.focus == 0 || state.focus == 1) FocusRing(pdl, state.focus == 0 ? out.essential : out.complete, s);
    }
    ImGui::Dummy(ImVec2(w, R(6 * s)));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(ThemeU32(ThemeRole::text_muted)));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + w);
    ImGui::TextUnformatted(m.level == 0 ? "The picture, the session and what a review needs." : "Every panel and tool.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(w, R(14 * s)));

    const ImVec2 theme_caption = ImGui::GetCursorScreenPos();
    DrawSkinCaption(pdl, theme_caption, "Theme", m.caption_font, s);
    ImGui::Dummy(ImVec2(w, R(R(10 * s) * 1.2f) + R(6 * s)));
    for (int i = 0; i < theme_count; ++i) {
      const ThemeMode mode = offered[static_cast<std::size_t>(i)];
      const std::string name(ThemeModeDisplayName(mode));
      const std::string id = name + "##ViewModeTheme";
      if (ImGui::InvisibleButton(id.c_str(), ImVec2(w, R(28 * s)))) out.theme_picked = static_cast<int>(mode);
      const bool hovered = ImGui::IsItemHovered();
      SessionUiRect& r = out.themes[static_cast<std::size_t>(i)];
      SessionUiLastItemRect(r);
      const ImVec2 a(r.x0, r.y0), b(r.x1, r.y1);
      if (hovered) pdl->AddRectFilled(a, b, ThemeU32(ThemeRole::tool_bg_hover), R(6 * s));
      const bool focused = state.focus == 2 + i;
      // The wanted mode is highlighted, not the current one, so with System chosen its own row
      // carries the tick.
      ImU32 row_ink = ThemeU32(mode == m.wanted || hovered ? ThemeRole::text : ThemeRole::text_secondary);
      if (focused) {
        FocusRing(pdl, r, s);
        row_ink = ThemeU32(ThemeRole::text);
      }
      pdl->AddText(ImVec2(R(a.x + R(10 * s)), SkinTextTopIn(nullptr, ImGui::GetFontSize(), a.y, b.y)), row_ink,
                   name.c_str());
      if (mode == m.wanted) {
        const float box = R(12 * s);
        const float bx1 = b.x - R(10 * s), bx0 = bx1 - box;
        const float by0 = (a.y + b.y) / 2 - box / 2;
        // Maps 0..1 coordinates onto the tick's box. In a 12 pixel box the middle point (0.40,
        // 0.82) lies 4.8 right and 9.84 down.
        auto P = [&](float u, float v) { return ImVec2(bx0 + u * box, by0 + v * box); };
        const ImVec2 pts[3] = {P(0.12f, 0.55f), P(0.40f, 0.82f), P(0.88f, 0.20f)};
        pdl->AddPolyline(pts, 3, ThemeU32(ThemeRole::accent), 0, std::max(1.0f, 1.6f * s));
      }
    }
    {
      // Must be read before EndPopup, while the popover is still ImGui's current window.
      const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
      out.popup = {pos.x, pos.y, pos.x + size.x, pos.y + size.y, true};
    }
    // A level pick leaves the popover open and arms the reopening. A theme pick or Escape in the
    // same frame wins, because it resets the count afterwards.
    if (out.level_picked >= 0) state.open_frames = 4;
    if (out.theme_picked >= 0 || escape) {
      picked_theme_or_escape = true;
      ImGui::CloseCurrentPopup();
      state.open_frames = 0;
    }
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(2);
  // While reopening is still armed the focus survives a closed popover, so a keyboard user
  // continues where they were after a level change.
  if ((!out.popup_open || picked_theme_or_escape) && state.open_frames == 0) state.focus = -1;
  out.focus = state.focus;
  return out;
}

std::string ViewModeTooltip(int level, ThemeMode wanted, ThemeMode current, const std::string& level_shortcut) {
  std::string t = std::string("Interface: ") + UiLevelLabel(level) + "\nTheme: " + ViewModeThemeLabel(wanted, current);
  const std::string note = SystemNote(wanted, current);
  // Under System this reads, for example, "Theme: System (Light, as the system is set to light)".
  if (!note.empty()) t += " (" + note + ")";
  t += "\nClick to choose the interface and the theme (also in View > Interface and View > Theme).";
  if (!level_shortcut.empty()) t += "\nToggle Essential / Complete: " + level_shortcut;
  return t;
}

std::string ThemeModeButtonTooltip(ThemeMode wanted, ThemeMode current) {
  const std::string names = JoinedOffered();
  const std::string note = SystemNote(wanted, current);
  std::string t = "Display mode: ";
  // Without a note this is just the current mode's name; with one it reads "System: Light, as the
  // system is set to light".
  t += note.empty() ? std::string(ThemeModeDisplayName(current)) : "System: " + note;
  t += "\nClick to choose " + names + " (also in Preferences > General > Appearance).";
  t += "\nIn the menu: Up / Down, then Enter; Escape closes it.";
  return t;
}

