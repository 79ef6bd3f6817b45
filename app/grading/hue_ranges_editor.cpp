/*
 * Draws the hue range controls with ImGui and writes the result into the grade of the targeted
 * track or tracks. DrawHueRangesView edits the HueRanges it is given in place, but hands global
 * hue and saturation back through its output, because those two live outside HueRanges.
 * DrawHueRangesOnTarget runs that view on a copy and then stores only the parts flagged as
 * changed. The strip colours are computed on the CPU from the values just edited, so After follows
 * a drag in the same frame. The latest output and its frame number stay in globals.
 */
#include "app/grading/hue_ranges_editor.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/grading/color_edit_target.h"
#include "render/grade_state.h"
#include "color/color_transforms.h"
#include "color/cpu_grade.h"
#include "color/hue_ranges.h"
#include "playlist/playlist_manager.h"
#include "render/grading_shader.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

using R = ThemeRole;

HueRangesViewOutput g_hue_ranges_last;
// ImGui counts frames up from zero, so this start value matches no drawn frame.
int32_t g_hue_ranges_last_frame = -1000;

namespace {

// Channels are clamped before scaling, so a value outside 0 to 1 cannot wrap into another colour.
// 0.5 becomes 127.5 and rounds to 128.
uint32_t U32Of(float r, float g, float b) {
  auto c = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return IM_COL32(c(r), c(g), c(b), 255);
}

// The fmod turns 360 degrees into 0, so a strip that runs the full circle ends on the same red it
// starts with.
CPUVec3 HueColour(float degrees) { return hsv2rgb({std::fmod(degrees, 360.0f) / 360.0f, 1.0f, 1.0f}); }

// Bands sit 60 degrees apart: band 2 gives 120 degrees, pure green. A negative band means Global
// and gets a fixed accent colour, since it has no hue of its own.
uint32_t BandColour(int band) {
  if (band < 0) return IM_COL32(255, 77, 46, 255);
  const CPUVec3 c = HueColour(band * 60.0f);
  return U32Of(c.x, c.y, c.z);
}

const char* kSliderNames[3] = {"Hue", "Saturation", "Lightness"};

// Reads the item ImGui submitted last, so it must directly follow its widget. The final value
// tests the item's centre against the clip rectangle: a half scrolled item counts as long as its
// middle shows.
void Rect(SessionUiRect& r) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  r = {a.x, a.y, b.x, b.y, ImGui::GetCurrentWindow()->ClipRect.Contains(ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f))};
}

void Tip(HueRangesViewOutput& out, const std::string& text) {
  SetTooltipInHost("%s", text.c_str());
  out.tip = text;
}

// n stops make n - 1 gradients of equal width: three stops over 100 pixels split at 50. With fewer
// than two stops the loop never runs, which also avoids dividing by zero, and just the border is
// drawn.
void DrawStrip(ImDrawList* dl, ImVec2 a, float w, float h, const std::vector<uint32_t>& stops, float round) {
  const int n = static_cast<int>(stops.size());
  for (int i = 0; i + 1 < n; ++i) {
    const float x0 = a.x + w * i / (n - 1), x1 = a.x + w * (i + 1) / (n - 1);
    dl->AddRectFilledMultiColor(ImVec2(x0, a.y), ImVec2(x1, a.y + h), stops[i], stops[i + 1], stops[i + 1], stops[i]);
  }
  dl->AddRect(a, ImVec2(a.x + w, a.y + h), ThemeU32(R::field_border), round);
}

}  // namespace

const char* HueRangeWord(int range) {
  if (range == -1) return "global";
  if (range == -2) return "all";
  if (range >= 0 && range < 6) return HueRangeKeyName(range);
  return "";
}

std::vector<uint32_t> HueStripBefore() {
  std::vector<uint32_t> out;
  for (int k = 0; k <= 90; ++k) {
    const CPUVec3 c = HueColour(k * 4.0f);
    out.push_back(U32Of(c.x, c.y, c.z));
  }
  return out;
}

std::vector<uint32_t> HueStripAfter(const HueRanges& ranges, float hue, float saturation) {
  // Neutral settings skip the trip through linear ACEScg, so After equals Before exactly instead
  // of differing by rounding.
  if (HueRangesNeutral(ranges) && hue == 0.0f && saturation == 1.0f) return HueStripBefore();
  std::vector<uint32_t> out;
  for (int k = 0; k <= 90; ++k) {
    CPUVec3 c = ToLinearACEScg(HueColour(k * 4.0f), 1);
    if (hue != 0.0f || saturation != 1.0f) {
      CPUVec3 hsv = rgb2hsv(c);
      // fmod keeps the sign of its argument, so 1 is added first. Red shifted by -90 degrees gives
      // 0 - 0.25 + 1 = 0.75, a valid hue.
      hsv.x = std::fmod(hsv.x + hue / 360.0f + 1.0f, 1.0f);
      hsv.y *= saturation;
      c = hsv2rgb(hsv);
    }
    // The ranges run after the global shift, so a band acts on the hue a colour has after that
    // shift, not on the one it came in with.
    HueRangesApplyRgb(ranges, c.x, c.y, c.z);
    c = FromLinearACEScg(c, 1);
    out.push_back(U32Of(std::min(c.x, 1.0f), std::min(c.y, 1.0f), std::min(c.z, 1.0f)));
  }
  return out;
}

// Field 0 is hue, 1 saturation, and any other value is taken as lightness. The finite test comes
// before the clamp because std::clamp lets NaN through. A saturation of 2.5 becomes 2, while NaN
// becomes the neutral 1.
float HueBandValue(int field, float v) {
  if (field == 0) return std::isfinite(v) ? std::clamp(v, -180.0f, 180.0f) : 0.0f;
  if (field == 1) return std::isfinite(v) ? std::clamp(v, 0.0f, 2.0f) : 1.0f;
  return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}

HueRangesViewOutput DrawHueRangesView(HueRanges& hr, HueRangesViewState& st, const HueRangesViewModel& m) {
  HueRangesViewOutput out;
  // Seeded from the model so that the sliders and the After strip have valid values even when
  // nothing is edited this frame.
  out.hue = m.hue;
  out.saturation = m.saturation;
  const float s = m.scale > 0 ? m.scale : 1.0f;
  auto U = [s](float n) { return std::round(n * s); };
  // The range indexes hr.ranges further down, so a stale or foreign value falls back to Global
  // before anything uses it.
  if (st.range < -1 || st.range > 5) st.range = -1;
  ImGui::PushID("##hue_ranges");
  ImGui::BeginDisabled(!m.editable);
  const float W = std::max(m.width > 0 ? m.width : ImGui::GetContentRegionAvail().x, U(120));
  const float g = U(8);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float rw = ImGui::CalcTextSize("Reset").x + 2 * style.FramePadding.x;
  const float raw = ImGui::CalcTextSize("Reset All").x + 2 * style.FramePadding.x;
  const float x0 = ImGui::GetCursorScreenPos().x;
  ImGui::SetNextItemWidth(std::clamp(W - rw - raw - 3 * g, U(90), U(180)));
  const char* shown = st.range < 0 ? "Global" : HueRangeName(st.range);
  if (BeginComboInHost("##hue_range", shown)) {
    for (int i = -1; i < 6; ++i) {
      // For Global just the lightness counts here, as global hue and saturation are not part of
      // HueRanges.
      const bool changed = i < 0 ? hr.lightness != 0.0f : !HueRangeNeutral(hr.ranges[i]);
      ImGui::PushID(i);
      if (ImGui::Selectable(i < 0 ? "Global" : HueRangeName(i), st.range == i) && st.range != i) {
        st.range = i;
        out.range_changed = true;
      }
      if (changed) {
        ImGui::SameLine(ImGui::GetContentRegionMax().x - ImGui::CalcTextSize("changed").x);
        ImGui::TextColored(ThemeVec4(R::text_muted), "changed");
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  Rect(out.range_combo);
  // The flag keeps tooltips working while the view is disabled, when ImGui would otherwise report
  // no hover.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) Tip(out, "The range of hues the sliders below change");
  ImGui::SameLine(0, 0);
  ImGui::SetCursorScreenPos(ImVec2(x0 + W - raw - g - rw, ImGui::GetCursorScreenPos().y));
  if (ImGui::Button("Reset##hr_reset")) {
    out.reset_clicked = true;
    if (st.range < 0) {
      // The comparison has to come before the write. A Reset on neutral values reports the click
      // but no change, so the caller stores nothing.
      if (hr.lightness != 0.0f) out.changed = true;
      hr.lightness = 0.0f;
      if (m.show_globals) {
        if (m.hue != 0.0f) out.hue_changed = true, out.hue = 0.0f;
        if (m.saturation != 1.0f) out.saturation_changed = true, out.saturation = 1.0f;
      }
    } else {
      if (!HueRangeNeutral(hr.ranges[st.range])) out.changed = true;
      hr.ranges[st.range] = HueRange{};
    }
  }
  Rect(out.reset);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    Tip(out, st.range < 0 ? std::string("Puts the global ") + (m.show_globals ? "hue, saturation and lightness" : "lightness") +
                                " back to neutral."
                          : std::string("Puts ") + HueRangeName(st.range) + " back to neutral.");
  ImGui::SameLine(0, g);
  if (ImGui::Button("Reset All##hr_reset_all")) {
    out.reset_all_clicked = true;
    if (!HueRangesNeutral(hr)) out.changed = true;
    hr = HueRanges{};
    if (m.show_globals) {
      if (m.hue != 0.0f) out.hue_changed = true, out.hue = 0.0f;
      if (m.saturation != 1.0f) out.saturation_changed = true, out.saturation = 1.0f;
    }
  }
  Rect(out.reset_all);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    Tip(out, m.show_globals ? "Puts the six ranges and the global hue, saturation and lightness back to neutral."
                            : "Puts the six ranges and the global lightness back to neutral.");
  // The sliders of the chosen entry.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const uint32_t band = BandColour(st.range);
  for (int f = 0; f < 3; ++f) {
    const bool global = st.range < 0;
    // Without the globals, Global keeps its lightness slider alone, and the first two slider
    // rectangles stay at their defaults.
    if (global && f < 2 && !m.show_globals) continue;
    // Global hue and saturation point into the output, the rest straight into hr, so one slider
    // body below serves all cases.
    float* value = global ? (f == 0 ? &out.hue : f == 1 ? &out.saturation : &hr.lightness)
                          : (f == 0 ? &hr.ranges[st.range].hue
                                    : f == 1 ? &hr.ranges[st.range].saturation : &hr.ranges[st.range].lightness);
    const float lo = f == 0 ? -180.0f : f == 1 ? 0.0f : -1.0f;
    const float hi = f == 0 ? 180.0f : f == 1 ? (global ? 5.0f : 2.0f) : 1.0f;
    const char* fmt = f == 0 ? "%+.1f°" : f == 1 ? "%.2f" : "%+.2f";
    ImGui::Dummy(ImVec2(0, U(2)));
    ImGui::SetCursorScreenPos(ImVec2(x0, ImGui::GetCursorScreenPos().y));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    char text[32];
    std::snprintf(text, sizeof text, fmt, *value);
    // Draw list text does not move the ImGui cursor, which is why a Dummy of one text line follows
    // to reserve the space.
    dl->AddText(p, ThemeU32(m.editable ? R::text : R::text_disabled), kSliderNames[f]);
    dl->AddText(ImVec2(p.x + W - ImGui::CalcTextSize(text).x, p.y), ThemeU32(m.editable ? R::text_secondary : R::text_disabled),
                text);
    ImGui::Dummy(ImVec2(W, ImGui::GetTextLineHeight()));
    const ImVec2 t0(x0, ImGui::GetCursorScreenPos().y);
    std::vector<uint32_t> track;
    if (f == 0) {
      for (int k = 0; k <= 6; ++k) {
        const CPUVec3 c = HueColour(k * 60.0f);
        track.push_back(U32Of(c.x, c.y, c.z));
      }
    } else if (f == 1) {
      track = {IM_COL32(128, 128, 128, 255), band};
    } else {
      track = {IM_COL32(0, 0, 0, 255), band, IM_COL32(255, 255, 255, 255)};
    }
    DrawStrip(dl, t0, W, U(4), track, 0.0f);
    ImGui::Dummy(ImVec2(W, U(5)));
    ImGui::SetCursorScreenPos(ImVec2(x0, ImGui::GetCursorScreenPos().y));
    ImGui::SetNextItemWidth(W);
    ImGui::PushID(f);
    static const char* kIds[3] = {"##hr_hue", "##hr_sat", "##hr_light"};
    float v = *value;
    // The empty format hides the slider's own number, since the value is already drawn above.
    // AlwaysClamp also limits numbers typed after Ctrl+click.
    if (ImGui::SliderFloat(kIds[f], &v, lo, hi, "", ImGuiSliderFlags_AlwaysClamp)) {
      if (global && f == 0) {
        out.hue = v, out.hue_changed = true;
      } else if (global && f == 1) {
        out.saturation = std::clamp(v, 0.0f, 5.0f), out.saturation_changed = true;
      } else {
        const float nv = global ? HueBandValue(2, v) : HueBandValue(f, v);
        // The slider worked on the copy v, so the old value is still there to compare with. An
        // edit that lands on the same number raises no flag.
        if (nv != *value) out.changed = true;
        *value = nv;
      }
    }
    Rect(out.sliders[f]);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      Tip(out, global ? std::string("Global ") + kSliderNames[f]
                      : std::string(HueRangeName(st.range)) + ": " + kSliderNames[f] +
                            (f == 2 ? " (scaled by the pixel's saturation: grays never move)" : ""));
    ImGui::PopID();
  }
  if (m.show_strips) {
    out.before_colors = HueStripBefore();
    // Runs after the sliders so that it sees this frame's edits, including the unsaved global
    // values in out.
    out.after_colors = HueStripAfter(hr, out.hue, out.saturation);
    for (int k = 0; k < 2; ++k) {
      ImGui::Dummy(ImVec2(0, k == 0 ? U(6) : 0));
      ImGui::SetCursorScreenPos(ImVec2(x0, ImGui::GetCursorScreenPos().y));
      ImGui::TextColored(ThemeVec4(R::text_muted), k == 0 ? "Before" : "After");
      ImGui::SetCursorScreenPos(ImVec2(x0, ImGui::GetCursorScreenPos().y));
      const ImVec2 a = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(W, U(10)));
      DrawStrip(dl, a, W, U(10), k == 0 ? out.before_colors : out.after_colors, U(3));
      Rect(k == 0 ? out.before_strip : out.after_strip);
      if (ImGui::IsItemHovered())
        Tip(out, k == 0 ? "The hue circle as it comes in"
                        : "The same colors after the global hue and saturation and the ranges");
    }
  }
  ImGui::EndDisabled();
  ImGui::PopID();
  return out;
}

// Target 0 is track A, 1 is track B, and any other value means both. With both, A's values are
// shown and an edit goes to the two grades.
void DrawHueRangesOnTarget(HueRangesViewState& state, float width, bool show_globals) {
  const int target = ColorEditTargetNow();
  GradingParams& shown = target == 1 ? gdata.grade_b : gdata.grade_a;
  HueRangesViewModel m;
  m.scale = g_dpi_scale.load();
  m.width = width;
  m.editable = g_playlist.size() > 0;
  m.show_globals = show_globals;
  m.hue = shown.hue;
  m.saturation = shown.saturation;
  // The view writes into this copy, so a grade is touched only when a change flag is set.
  HueRanges copy = shown.hue_ranges;
  const HueRangesViewOutput out = DrawHueRangesView(copy, state, m);
  g_hue_ranges_last = out;
  g_hue_ranges_last_frame = ImGui::GetFrameCount();
  for (GradingParams* g : {&gdata.grade_a, &gdata.grade_b}) {
    if ((g == &gdata.grade_a && target == 1) || (g == &gdata.grade_b && target == 0)) continue;
    // The whole set is replaced, not just the edited band. With both tracks targeted, B therefore
    // takes over all of A's ranges on the first edit.
    if (out.changed) g->hue_ranges = copy;
    if (out.hue_changed && std::isfinite(out.hue)) g->hue = std::clamp(out.hue, -180.0f, 180.0f);
    if (out.saturation_changed && std::isfinite(out.saturation)) g->saturation = std::clamp(out.saturation, 0.0f, 5.0f);
  }
  // Raised only for edits that reach track A; an edit of B alone leaves it as it is.
  if (target != 1 && (out.changed || out.hue_changed || out.saturation_changed)) g_grading_set_externally.exchange(true);
}
