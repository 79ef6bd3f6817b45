/*
 * Draws the watermark popover with Dear ImGui and edits the watermark preferences in place. Each
 * call draws one frame: it places the popup, keeps it inside the work area, then lays out the
 * switch, content, position and size controls and a link to the full settings. What happened comes
 * back in the output: whether a preference changed, whether the link was clicked, and the
 * rectangles of the window and its controls. The state object carries the text field's buffer from
 * frame to frame.
 */
#include "app/prefs/watermark_popover.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <imgui_internal.h>

#include "app/core/text.h"
#include "app/prefs/prefs_watermark.h"
#include "export/watermark_tokens.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"

WatermarkPopoverState g_watermark_popover;
WatermarkPopoverOutput g_watermark_popover_out;
int g_watermark_popover_frame = -1;
SessionUiRect g_watermark_button_rect;
int g_watermark_button_frame = -1;

namespace {

// Scaled sizes are rounded to whole pixels to keep edges sharp: 14 at scale 1.25 is 17.5 and
// becomes 18.
float Px(float n, float s) { return std::round(n * s); }

void Gap(float n, float s) { ImGui::Dummy(ImVec2(1.0f, Px(n, s))); }

SessionUiRect RectOf(const SkinRect& r) { return {r.min.x, r.min.y, r.max.x, r.max.y, true}; }

// A caption and the gap of its line under it.
void Caption(const char* text, const WatermarkPopoverModel& m, float s) {
  // Drawing through the draw list does not move the layout cursor, so the Dummy reserves the
  // space: at scale 1 that is 12 + 2 = 14 pixels.
  DrawSkinCaption(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), text, m.label_font, s);
  ImGui::Dummy(ImVec2(1.0f, std::round(Px(10, s) * 1.2f) + Px(2, s)));
}

// One segmented row as wide as the content; the index clicked or -1.
int Segments(const char* const* labels, int count, int selected, float s, SessionUiRect* rects) {
  // `rects` needs room for `count` entries. Only segments that were really drawn are copied; the
  // remaining entries keep their old values.
  std::vector<SkinRect> drawn;
  const int hit = SkinSegmented(labels, count, selected, ImVec2(ImGui::GetContentRegionAvail().x, Px(28, s)), s,
                                nullptr, &drawn);
  for (int i = 0; i < count && i < static_cast<int>(drawn.size()); ++i) rects[i] = RectOf(drawn[size_t(i)]);
  return hit;
}

bool Slider(const char* id, float* value, float lo, float hi, const char* format, ImGuiSliderFlags flags,
            SessionUiRect& rect) {
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  const bool moved = ImGui::SliderFloat(id, value, lo, hi, format, flags);
  // Has to follow the slider directly, as it records the item submitted last.
  SessionUiLastItemRect(rect);
  return moved;
}

}  // namespace

// With the names "user" and "date" this gives "Tokens: {user} {date}".
std::string WatermarkPopoverTokensTip() {
  std::string tip = "Tokens:";
  for (const std::string& name : WatermarkTokenNamesFor(kWatermarkViewerTokens)) tip += " {" + name + "}";
  return tip;
}

// Splits at either kind of slash, so "art\logo.png" and "art/logo.png" both give "logo.png". An
// empty path, or one ending in a slash, gives the placeholder.
std::string WatermarkPopoverLogoName(const std::string& image_path) {
  const std::size_t slash = image_path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? image_path : image_path.substr(slash + 1);
  return name.empty() ? "(No image loaded)" : name;
}

WatermarkPopoverOutput DrawWatermarkPopover(WatermarkPopoverState& state, WatermarkPrefs& prefs,
                                            const WatermarkPopoverModel& model) {
  WatermarkPopoverOutput out;
  // A scale of zero or below counts as 1, so an unset scale cannot collapse the layout.
  const float s = model.scale > 0.0f ? model.scale : 1.0f;
  WatermarkLook& look = prefs.look;

  // 1. Placed when it opens; the width is fixed and the height follows the content.
  ImGui::SetNextWindowPos(model.anchor, ImGuiCond_Appearing, model.pivot);
  // A height of 0 asks ImGui to fit that axis to the content.
  ImGui::SetNextWindowSize(ImVec2(Px(320, s), 0.0f), ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(Px(14, s), Px(14, s)));
  const bool open =
      BeginPopupInHost(kWatermarkPopoverId, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
  // Popped right after the begin call and before the early return, so the style stack is balanced
  // whether or not the popup is open, and the padding applies to this window alone.
  ImGui::PopStyleVar();
  if (!open) return out;

  // 2. Kept inside the work area.
  out.open = true;
  {
    const ImGuiViewport* vp = ImGui::GetMainViewport();  // the popup's host: one OS window
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const ImVec2 lo = vp->WorkPos, hi(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y);
    // The far edge is limited first and the near edge last. In a work area from 0 to 1000, a
    // window 320 wide at 800 moves to 680; one 1200 wide would get -200 and is put at 0, so its
    // top left corner stays visible.
    const ImVec2 kept(std::max(lo.x, std::min(pos.x, hi.x - size.x)), std::max(lo.y, std::min(pos.y, hi.y - size.y)));
    if (kept.x != pos.x || kept.y != pos.y) ImGui::SetWindowPos(kept);
    out.window = {kept.x, kept.y, kept.x + size.x, kept.y + size.y, true};
  }

  // 3. The title.
  {
    ImFont* font = model.title_font ? model.title_font : ImGui::GetFont();
    const float size = SkinUnscaledFontSize() * 0.92f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 ext = font->CalcTextSizeA(size, FLT_MAX, 0.0f, "Watermark");
    ImGui::GetWindowDrawList()->AddText(font, size, at, ThemeU32(ThemeRole::text), "Watermark");
    // Reserves the measured title size, since text added to the draw list takes up no layout
    // space.
    ImGui::Dummy(ext);
  }

  // 4. The switch.
  if (ImGui::Checkbox("Enable Watermark Overlay##wm_pop", &prefs.show_watermark)) out.changed = true;
  SessionUiLastItemRect(out.enable);
  Gap(12, s);

  // 5-13. Greyed while the switch is off, but still drawn.
  ImGui::BeginDisabled(!prefs.show_watermark);
  Caption("Content", model, s);
  // ImGui hides what follows "##" but includes it in the ID, which keeps these labels distinct
  // from others with the same text.
  static const char* const kTypes[2] = {"Text##wm_pop_type", "Logo##wm_pop_type"};
  const int type = Segments(kTypes, 2, look.type, s, out.types);
  // A click on the segment already selected is not a change. The new type is stored before the
  // branch below, so the matching controls appear in this same frame.
  if (type >= 0 && type != look.type) {
    look.type = type;
    out.changed = true;
  }
  Gap(6, s);
  if (look.type == 1) {
    ImGui::TextDisabled("%s", WatermarkPopoverLogoName(look.image_path).c_str());
  } else {
    static const char* const kSources[2] = {"User info##wm_pop_src", "Custom text##wm_pop_src"};
    const int source = Segments(kSources, 2, look.source, s, out.sources);
    if (source >= 0 && source != look.source) {
      look.source = source;
      out.changed = true;
    }
    if (look.source == 1) {
      Gap(6, s);
      // A change made elsewhere shows in the field.
      if (look.custom_text != state.synced_text) {
        // One byte is left for the terminator, which the copy includes. synced_text takes the full
        // text and not the shortened one, so text longer than the buffer does not trigger a refill
        // every frame and stays whole in the preferences until the user types.
        const std::string shown = Utf8Prefix(look.custom_text, sizeof state.text_buffer - 1);
        std::memcpy(state.text_buffer, shown.c_str(), shown.size() + 1);
        state.synced_text = look.custom_text;
      }
      ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
      if (ImGui::InputTextWithHint("##wm_pop_text", "{user} {date} CONFIDENTIAL", state.text_buffer,
                                   sizeof state.text_buffer)) {
        // The preference gets the sanitised text and synced_text follows at once; otherwise the
        // next frame would take the user's typing for an outside change and overwrite the field.
        look.custom_text = Utf8Sanitize(state.text_buffer);
        state.synced_text = look.custom_text;
        out.changed = true;
      }
      SessionUiLastItemRect(out.text);
      // Without this flag ImGui reports a disabled item as not hovered, and the tip would vanish
      // while the watermark is off.
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        SetTooltipInHost("%s", WatermarkPopoverTokensTip().c_str());
    }
  }

  Gap(12, s);
  Caption("Position", model, s);
  static const char* const kModes[3] = {"Fixed##wm_pop_mode", "Floating##wm_pop_mode", "Tiled##wm_pop_mode"};
  const int mode = Segments(kModes, 3, look.pos_mode, s, out.modes);
  if (mode >= 0 && mode != look.pos_mode) {
    look.pos_mode = mode;
    out.changed = true;
  }
  Gap(6, s);
  if (look.pos_mode == 2) {
    if (Slider("##wm_pop_angle", &look.tile_angle, -90.0f, 90.0f, "Angle %.0f\xC2\xB0", 0, out.angle)) {
      // ImGui lets the user type a value into a slider with Ctrl+click, and that value can lie
      // outside the slider's range.
      look.tile_angle = WatermarkTileAngleClamped(look.tile_angle);
      out.changed = true;
    }
    if (Slider("##wm_pop_spacing", &look.tile_spacing, 0.5f, 8.0f, "Spacing %.1f", 0, out.spacing)) {
      look.tile_spacing = WatermarkTileSpacingClamped(look.tile_spacing);
      out.changed = true;
    }
  } else {
    // Outside fixed mode -1 is passed, so no cell is marked as the current one.
    const int cell = DrawWatermarkCellGrid("wm_pop", look.pos_mode == 0 ? look.cell : -1, s, out.cells);
    // In floating mode a click on any cell, the current one too, fixes it there.
    if (cell >= 0 && (cell != look.cell || look.pos_mode != 0)) {
      look.cell = cell;
      const int older = WatermarkFixedPosOfCell(cell);
      // A negative result means the cell has no counterpart in fixed_pos, which then keeps its
      // previous value.
      if (older >= 0) prefs.fixed_pos = older;
      look.pos_mode = 0;
      out.changed = true;
    }
  }

  Gap(12, s);
  Caption("Size", model, s);
  // The logarithmic scale gives small factors more of the slider's travel, so values near 1 are
  // easier to set in a range up to 10.
  if (Slider("##wm_pop_scale", &look.scale, 0.5f, 10.0f, "Scale %.1fx", ImGuiSliderFlags_Logarithmic, out.scale))
    out.changed = true;
  if (Slider("##wm_pop_opacity", &look.opacity, 0.05f, 1.0f, "Opacity %.2f", 0, out.opacity)) out.changed = true;
  ImGui::EndDisabled();
  Gap(12, s);

  // 15. The link to every setting.
  {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const char* label = "All watermark settings...";
    const float text_h = ImGui::GetTextLineHeight();
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 size(ImGui::GetContentRegionAvail().x, text_h + Px(12, s));
    // The invisible button supplies the click area, ID and layout space; the visible parts are
    // painted over it by hand, hover fill first so that the line and text lie on top.
    const bool clicked = ImGui::InvisibleButton(label, size);
    SessionUiLastItemRect(out.link);
    const ImVec2 b(a.x + size.x, a.y + size.y);
    if (ImGui::IsItemHovered()) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      dl->AddRectFilled(a, b, ThemeU32(static_cast<ThemeRole>(29)), Px(8, s));
    }
    dl->AddLine(a, ImVec2(b.x, a.y), ThemeU32(ThemeRole::separator), std::max(std::round(s), 1.0f));
    const char* end = ImGui::FindRenderedTextEnd(label);
    dl->AddText(ImVec2(a.x + Px(6, s), SkinTextTopIn(nullptr, ImGui::GetFontSize(), a.y, b.y)),
                ThemeU32(ThemeRole::link_text), label, end);
    if (clicked) {
      out.open_settings = true;
      // Closing takes effect after this frame, so out.open is still true together with
      // open_settings, and EndPopup must still run.
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndPopup();
  return out;
}
