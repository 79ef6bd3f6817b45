/*
 * Turns mouse, wheel and keyboard input into a new value for one brush setting, and draws its box
 * and the presets popover. A setting submits an invisible button, applies drag and wheel, draws
 * the value, then lays a text input over it while its identifier matches the shared
 * g_paint_bar_field, so one setting at a time is typed into. That state outlives the frame, so the
 * same label must be submitted again on the next frames for typing to go on. The popover edits the
 * shared preset list and writes the session configuration after a deletion or a successful save.
 */
#include "app/review/paint_bar_setting.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/core/session_config_file.h"
#include "app/review/frame_drawings.h"
#include "app/review/paint_bar_controls.h"
#include "app/review/paint_bar_drawn.h"
#include "app/review/paint_state.h"
#include "app/review/paint_tools_kept.h"
#include "app/review/viewport_annotations.h"
#include "review/paint_bar_layout.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_palette.h"

namespace {

float Scale() {
  const float s = g_dpi_scale.load();
  return s > 0 ? s : 1.0f;
}

void PrintValue(char* out, std::size_t n, const char* format, float v) {
  std::snprintf(out, n, format, static_cast<double>(v));
}

// The field became active at least once since typing began.
bool g_field_seen_active = false;
// Interface frame at which typing began or was restarted by a refused Enter. The input has three
// frames from here to take the focus before being inactive counts as leaving it.
int g_field_started = -1;

// Clearing the field drops its identifier, so no setting matches it any more. Read whatever is
// still needed from the field before calling this.
void EndTyping(const char* how) {
  g_paint_bar_field = PaintBarField{};
  g_paint_bar_field_closed = how;
  g_field_seen_active = false;
}

// Opacity is stored as a fraction, so 0.42 gives "42 %". Sizes within 0.05 of a whole number lose
// their decimal: 12.04 gives "12", while 12.3 stays "12.3".
std::string ValueText(int kind, float v) {
  char buf[32];
  if (kind == 4) {
    std::snprintf(buf, sizeof buf, "%d %%", static_cast<int>(std::lround(v * 100.0f)));
  } else if (kind == 5) {
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  } else if (std::fabs(v - std::round(v)) <= 0.05f) {
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(std::lround(v)));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
  }
  return buf;
}

const char* KindName(int kind) { return kind == 4 ? "Opacity" : kind == 5 ? "Softness" : "Size"; }

}  // namespace

// A 1920 x 1080 picture gives 1080 x 1.778 / 800 = 2.4. Portrait pictures count as square and give
// 1.35; a side below 2 pixels falls back to 16:9.
float PaintBarSizeFactor(int picture_width, int picture_height) {
  float a = 16.0f / 9.0f;
  if (picture_width >= 2 && picture_height >= 2) {
    const float r = static_cast<float>(picture_width) / static_cast<float>(picture_height);
    if (std::isfinite(r) && r > 0.0f) a = r < 1.0f ? 1.0f : r;
  }
  return 1080.0f * a / 800.0f;
}

// The brush size goes through a second, inner call on a scaled copy, so dragging, wheel and typing
// there all work in shown pixels; other values are changed in place.
bool PaintBarSetting(const char* label, float* value, float minimum, float maximum, const char* format,
                     const PaintBarSkinSetting* skin, bool inner) {
  if (!value) return false;
  if (value == &g_paint_size && !inner) {
    // Shown and typed in pixels of a 1080-line picture; kept in the strokes' unit.
    const float k = PaintBarSizeFactor(g_paint_view.tex_width, g_paint_view.tex_height);
    float shown = *value * k;
    const float before = shown;
    PaintBarSetting(label, &shown, minimum * k, maximum * k, format, skin, true);
    // An untouched size returns before the division, so scaling there and back can't make the
    // stored value drift by rounding.
    if (shown == before) return false;
    g_paint_size = std::clamp(shown / k, minimum, maximum);
    return true;
  }
  const float s = Scale();
  // The factor later divides typed values, so zero or a negative one is replaced by 1.
  const float factor = skin && skin->factor > 0 ? skin->factor : 1.0f;
  // Without a skin only the inner brush size call gets kind 3 and its proportional wheel steps;
  // other plain settings step by a share of their range.
  const int kind = skin ? skin->kind : (inner ? 3 : 0);
  const ImVec2 pos = skin ? skin->pos : ImGui::GetCursorScreenPos();
  const ImVec2 size = skin ? skin->size : ImVec2(105 * s, 40 * s);
  ImGuiIO& io = ImGui::GetIO();
  const float before = *value;

  ImGui::SetCursorScreenPos(pos);
  const ImGuiID id = ImGui::GetID(label);
  ImGui::InvisibleButton(label, size);
  NotePaintBarItem(label);
  const bool hovered = PaintBarItemHovered();
  const bool enabled = !(GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled);
  const bool held = ImGui::IsItemActive();
  // Hover, activity and rectangle are read before the text input is submitted, because that input
  // then becomes ImGui's last item.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  bool typing = g_paint_bar_field.id == id;

  // Typing starts from the current value in shown units. The starting value is kept so Escape can
  // bring it back, and the input appears in this same frame.
  if (!typing && enabled && ImGui::IsItemHovered() &&
      (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) || (ImGui::IsItemClicked(ImGuiMouseButton_Left) && io.KeyCtrl))) {
    PaintBarField f;
    f.id = id;
    f.before = *value;
    f.focusNext = true;
    f.name = label;
    PrintValue(f.text, sizeof f.text, format, *value * factor);
    g_paint_bar_field = f;
    g_field_seen_active = false;
    g_field_started = ImGui::GetFrameCount();
    typing = true;
  }
  // A drag of 100 pixels covers the whole range: from 0 to 1, moving 10 pixels adds 0.1. Ctrl is
  // left out because Ctrl+click starts typing.
  if (!typing && held && !io.KeyCtrl && io.MouseDelta.x != 0.0f)
    *value = std::clamp(*value + io.MouseDelta.x * (maximum - minimum) / 100.0f, minimum, maximum);
  const float w = io.MouseWheel;
  if (!typing && enabled && ImGui::IsItemHovered() && w != 0.0f && std::isfinite(w)) {
    // Sizes change by 10 % a notch but by at least 0.25, or small ones would hardly move: 10 goes
    // up to 11, while 2 goes to 2.25 instead of 2.2. Other kinds move 2.5 % of their range, at
    // least 0.005 a notch.
    if (kind == 3) {
      float next = *value * std::pow(1.1f, w);
      const float least = 0.25f * std::fabs(w);
      if (w > 0) next = std::max(next, *value + least);
      else next = std::min(next, *value - least);
      *value = std::clamp(next, std::max(0.25f, minimum), maximum);
    } else {
      *value = std::clamp(*value + std::max(0.005f, (maximum - minimum) * 0.025f) * w, minimum, maximum);
    }
  }

  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (skin) {
    dl->AddRectFilled(a, b, ThemeU32(hovered ? ThemeRole::tool_bg_hover : ThemeRole::tool_bg), 6 * s);
    // ValueText already turns opacity into a percentage, so the factor used for the typed text
    // must not be applied here as well.
    const std::string v = ValueText(kind, *value * (kind == 4 ? 1.0f : factor));
    const float vw = ImGui::CalcTextSize(v.c_str()).x;
    const float lw = skin->label ? ImGui::CalcTextSize(skin->label).x + 6 * s : 0.0f;
    float x = std::round(a.x + (size.x - lw - vw) / 2);
    const float y = SkinTextTopIn(ImGui::GetFont(), ImGui::GetFontSize(), a.y, b.y);
    if (skin->label) {
      dl->AddText(ImVec2(x, y), ThemeU32(ThemeRole::text_secondary), skin->label);
      x += lw;
    }
    if (!typing) dl->AddText(ImVec2(x, y), ThemeU32(enabled ? ThemeRole::text : ThemeRole::text_disabled), v.c_str());
    if (hovered && !typing) ImGui::SetTooltip("%s: drag left or right, double-click to type", KindName(kind));
  } else {
    dl->AddRectFilled(a, b, ThemeU32(hovered ? ThemeRole::viewer_slider_bg_hover : ThemeRole::viewer_slider_bg), 6);
    ImFont* font = ImGui::GetFont();
    // The text stops at "##", which hides the identifier's suffix; with no "##" in the label,
    // strstr gives null and the whole label is drawn.
    dl->AddText(font, 13 * s, ImVec2(a.x + 8 * s, a.y + 4 * s), ThemeU32(ThemeRole::viewer_slider_label), label,
                std::strstr(label, "##"));
    char buf[32];
    PrintValue(buf, sizeof buf, format, *value * factor);
    if (!typing) dl->AddText(font, 15 * s, ImVec2(a.x + 8 * s, a.y + 19 * s), ThemeU32(ThemeRole::viewer_slider_value), buf);
  }

  if (typing) {
    PaintBarField& f = g_paint_bar_field;
    // Each setting names its input "##typed"; the pushed label keeps their identifiers apart.
    ImGui::PushID(label);
    const float fh = ImGui::GetFrameHeight();
    ImGui::SetCursorScreenPos(ImVec2(a.x + 4 * s, std::round(a.y + (size.y - fh) / 2)));
    ImGui::SetNextItemWidth(std::max(1.0f, size.x - 8 * s));
    // Focus is asked for once, just before the input it applies to. Asking every frame would take
    // the focus back whenever the user clicks elsewhere.
    if (f.focusNext) {
      ImGui::SetKeyboardFocusHere();
      f.focusNext = false;
    }
    const bool refused = f.clampShown;
    if (refused) {
      ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, std::max(s, 1.0f));
      ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f);
      ImGui::PushStyleColor(ImGuiCol_Border, ThemeVec4(ThemeRole::warning_text));
    }
    const bool enter = ImGui::InputText("##typed", f.text, sizeof f.text,
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    if (refused) {
      ImGui::PopStyleColor();
      ImGui::PopStyleVar(2);
    }
    const bool active = ImGui::IsItemActive();
    ImGui::PopID();
    if (active) g_field_seen_active = true;
    // The limits are passed in shown units to match the text, so the result is divided by the
    // factor before it is stored.
    const PaintTypedValue typed = ParsePaintTypedValue(f.text, minimum * factor, maximum * factor);
    if (enter) {
      if (typed.ok) {
        *value = std::clamp(typed.value / factor, minimum, maximum);
        // A clamped value is stored at once but the field stays open with the corrected text. With
        // a maximum of 100, typing 500 stores 100 and shows it framed; the next Enter closes the
        // field.
        if (!typed.clamped || f.clampShown) {
          EndTyping("enter");
        } else {
          PrintValue(f.text, sizeof f.text, format, typed.value);
          f.clampShown = true;
          f.focusNext = true;
          // Enter deactivates the input, so the wait for focus starts afresh; otherwise the next
          // inactive frame would be taken for leaving the field.
          g_field_seen_active = false;
          g_field_started = ImGui::GetFrameCount();
        }
      } else {
        // Text that can't be parsed leaves the value alone and is replaced by the current one,
        // with the field still open.
        PrintValue(f.text, sizeof f.text, format, *value * factor);
        f.focusNext = true;
        g_field_seen_active = false;
        g_field_started = ImGui::GetFrameCount();
      }
    } else if (!active && (g_field_seen_active || ImGui::GetFrameCount() - g_field_started > 3)) {
      // Escape restores the value from before typing, even if a clamped Enter has stored another
      // since. It is read before EndTyping because `f` refers to the field being cleared.
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        *value = f.before;
        EndTyping("escape");
        g_paint_bar_field_escape_frame = ImGui::GetFrameCount();
      } else {
        // Clicking elsewhere accepts valid text, clamped without a second Enter; invalid text is
        // dropped.
        if (typed.ok) *value = std::clamp(typed.value / factor, minimum, maximum);
        EndTyping("left");
      }
    }
  }
  return *value != before;
}

namespace {

char g_preset_name[64] = {};
// Save was pressed with a name already in use and waits for Replace or Cancel; editing the name
// withdraws the question.
bool g_preset_confirm = false;
// Measured when the popover was last drawn and used to place it the next time; zero until then.
ImVec2 g_presets_popover_size(0, 0);

// Gives the lowest free number: with "Preset 1" and "Preset 3" taken, the result is "Preset 2".
std::string FreePresetName() {
  for (int n = 1;; ++n) {
    const std::string name = "Preset " + std::to_string(n);
    if (PaintBarPresetIndex(g_paint_tool_settings.presets, name) < 0) return name;
  }
}

void SaveConfig(int playhead) { SaveSessionConfig(playhead); }

}  // namespace

void DrawPaintBarPresets(ImVec2 pos, ImVec2 size, int playhead) {
  const float s = Scale();
  const bool enabled = PaintAllowedHere();
  const char* kPopover = "##PaintPresetsPopover";
  const bool open = ImGui::IsPopupOpen(kPopover);
  const bool clicked = PaintBarButton("##PaintPresets", open, enabled, pos, size);
  const bool hovered = PaintBarItemHovered();
  // With another popup open a click here only closes it: this one opens too.
  const ImVec2 b(pos.x + size.x, pos.y + size.y);
  const bool through = !open && ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) &&
                       ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsMouseHoveringRect(pos, b, false);
  if (enabled && !open && (clicked || through)) {
    const std::string name = FreePresetName();
    std::snprintf(g_preset_name, sizeof g_preset_name, "%s", name.c_str());
    g_preset_confirm = false;
    ImGui::OpenPopup(kPopover);
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 ink = ThemeU32(!enabled ? ThemeRole::text_disabled : hovered ? ThemeRole::text : ThemeRole::icon_idle);
  const ImVec2 c(std::round(pos.x + size.x / 2), std::round(pos.y + size.y / 2));
  const float half = std::round(7.2f * s), step = std::round(4.8f * s), t = std::max(1.5f * s, 1.0f);
  for (int k = -1; k <= 1; ++k) dl->AddLine(ImVec2(c.x - half, c.y + k * step), ImVec2(c.x + half, c.y + k * step), ink, t);
  if (hovered) ImGui::SetTooltip("Presets");

  // Below the button, or above it when it would pass the work area's bottom.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 wa = vp->WorkPos, wb(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y);
  const ImVec2 ps = g_presets_popover_size;
  float x = pos.x;
  if (x + ps.x > wb.x) x = b.x - ps.x;
  float y = b.y + 4 * s;
  if (y + ps.y > wb.y) y = pos.y - 4 * s - ps.y;
  // The work area's left and top edges are applied last, so a popover larger than the area keeps
  // its top left corner in view.
  x = std::max(std::min(x, wb.x - ps.x), wa.x);
  y = std::max(std::min(y, wb.y - ps.y), wa.y);
  ImGui::SetNextWindowPos(ImVec2(std::round(x), std::round(y)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12 * s, 8 * s));
  const bool drawn = ImGui::BeginPopup(kPopover);
  // Popped before the early return, so the style stack stays balanced while the popover is closed.
  ImGui::PopStyleVar();
  if (!drawn) return;
  g_paint_bar_drawn.popovers.push_back("presets");
  auto& presets = g_paint_tool_settings.presets;
  if (presets.empty()) ImGui::TextDisabled("No presets yet");
  // Deletion waits until the loop is over, since erasing inside it would shift the entries still
  // to be drawn.
  int remove = -1;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    const std::string name = presets[i].name;
    // The flag stops ImGui from closing the popover on any click; it closes only when a preset was
    // really applied.
    if (ImGui::Selectable(name.c_str(), false, ImGuiSelectableFlags_DontClosePopups, ImVec2(180 * s, 0)) && enabled) {
      ApplyPaintBarPresetNow(presets[i]);
      ImGui::CloseCurrentPopup();
    }
    NotePaintBarItem(("presets:apply:" + name).c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("x")) remove = static_cast<int>(i);
    NotePaintBarItem(("presets:delete:" + name).c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Delete this preset");
    ImGui::PopID();
  }
  if (remove >= 0) {
    presets.erase(presets.begin() + remove);
    SaveConfig(playhead);
  }
  ImGui::Separator();
  ImGui::TextUnformatted("Save Current As...");
  ImGui::SetNextItemWidth(180 * s);
  if (ImGui::InputText("##PaintPresetName", g_preset_name, sizeof g_preset_name)) g_preset_confirm = false;
  NotePaintBarItem("##PaintPresetName");
  const std::string name = PaintBarPresetName(g_preset_name);
  const bool exists = !name.empty() && PaintBarPresetIndex(presets, name) >= 0;
  // A full list still accepts a name it already holds, because replacing adds no entry.
  const bool full = !exists && presets.size() >= kMaxPaintPresets;
  auto save = [&] {
    if (SavePaintBarPresetNow(name)) SaveConfig(playhead);
    g_preset_confirm = false;
    ImGui::CloseCurrentPopup();
  };
  // `exists` is worked out after any deletion above, so removing the preset in question brings the
  // Save button back.
  if (g_preset_confirm && exists) {
    ImGui::Text("Replace \"%s\"?", name.c_str());
    if (ImGui::SmallButton("Replace")) save();
    NotePaintBarItem("presets:Replace");
    ImGui::SameLine();
    if (ImGui::SmallButton("Cancel")) g_preset_confirm = false;
    NotePaintBarItem("presets:Cancel");
  } else {
    ImGui::BeginDisabled(name.empty() || !enabled || full);
    if (ImGui::Button("Save")) {
      if (exists) g_preset_confirm = true;
      else save();
    }
    ImGui::EndDisabled();
    NotePaintBarItem("presets:Save");
    if (full) ImGui::TextDisabled("%d presets at most: delete one first", static_cast<int>(kMaxPaintPresets));
  }
  // Position and size belong to the current window, so they must be read before EndPopup.
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  g_presets_popover_size = ws;
  g_paint_bar_drawn.presets_popover = {PaintBox{wp.x, wp.y, wp.x + ws.x, wp.y + ws.y, 1}, ImGui::GetFrameCount()};
  ImGui::EndPopup();
}
