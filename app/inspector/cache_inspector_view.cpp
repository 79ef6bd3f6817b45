/*
 * Draws the cache inspector as a column of cards and returns what the user asked for, without
 * changing the model. Each frame first derives the texts and health, then measures the widths,
 * lets PlanCacheInspector choose the layout, and draws the cards to that plan. The cards share one
 * context that refers to the output struct, where they record rectangles, changed preferences and
 * other requests. The memory card has to run before the settings card, which builds on a RAM limit
 * changed in the same frame. The height of the settings body is kept in the view state for the
 * next frame's plan.
 */
#include "app/inspector/cache_inspector_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/timecode.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_palette.h"

namespace cache_inspector_view_detail {

namespace {

// ImGui's current font size includes FontGlobalScale, so that factor is divided out before the
// detail ratio is applied. A size of 24 at a global scale of 1.5 gives 16, then 13.76. A scale of
// zero skips the division.
float DetailSize() {
  const float scales = ImGui::GetIO().FontGlobalScale;
  const float unscaled = scales > 0.0f ? ImGui::GetFontSize() / scales : ImGui::GetFontSize();
  return unscaled * 0.86f;
}

// Falls back to the font in use when no detail font was loaded, so measuring and drawing still
// have a font.
ImFont* DetailFont(const CiFonts& f) { return f.detail ? f.detail : ImGui::GetFont(); }

}  // namespace

// Measures without wrapping; a text with line breaks gives the width of its longest line.
float MonoWidth(const CiFonts& fonts, const std::string& text) {
  return DetailFont(fonts)->CalcTextSizeA(DetailSize(), FLT_MAX, 0.0f, text.c_str()).x;
}

float MonoHeight(const CiFonts& fonts, const std::string& text, float width) {
  // A wrap width of 0 would mean no wrapping to ImGui, hence the floor of 1 pixel. Passing FLT_MAX
  // gives the height of unwrapped text, which is how the planner gets the small line height.
  return DetailFont(fonts)->CalcTextSizeA(DetailSize(), FLT_MAX, std::max(width, 1.0f), text.c_str()).y;
}

// Draws wrapped text straight into the draw list, then reserves its space with a Dummy. The space
// is at least min_height, so callers that pass the height of a long sample keep the content below
// still while the text changes or disappears.
void MonoBlock(const CiFonts& fonts, const std::string& text, ThemeRole role, float min_height) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const float h = text.empty() ? 0.0f : MonoHeight(fonts, text, w);
  if (!text.empty())
    ImGui::GetWindowDrawList()->AddText(DetailFont(fonts), DetailSize(), at, ThemeU32(role), text.c_str(), nullptr, w);
  // The Dummy becomes the last item, so callers can record its rectangle or test hovering right
  // after this call. It is at least 1 pixel high even for empty text.
  ImGui::Dummy(ImVec2(w, std::max({h, min_height, 1.0f})));
}

// Makes a card's title line one wide click target with a fold arrow at its right end. It returns
// the click and leaves the folding to the caller, which passes it on as a request.
bool CardHead(const CiFonts& fonts, const char* id, const char* title, const char* tooltip, bool open, float arrow_w,
              float scale, SessionUiRect& rect) {
  (void)fonts;
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(w, ImGui::GetTextLineHeight()));
  // When the window skips its items, the button returns early and ImGui's last item is still an
  // older one, so the rectangle is cleared instead of copied.
  if (ImGui::GetCurrentWindow()->SkipItems) rect = {};
  else SessionUiLastItemRect(rect);
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    SetTooltipInHost("%s", tooltip);
  }
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddText(a, ThemeU32(ThemeRole::text), title);
  // Gives half the arrow's size, rounded so that the full size is a whole number of pixels: at
  // scale 1 the values are 3.5 and 2, at 1.5 they are 5.5 and 3. Without a valid scale the values
  // for scale 1 are used.
  auto r = [scale](float k) { return scale > 0.0f ? std::round(k * scale) / 2.0f : (k == 7 ? 3.5f : 2.0f); };
  const ImVec2 c(std::round(b.x - arrow_w / 2), std::round((a.y + b.y) / 2));
  const ImU32 col = ThemeU32(hovered ? ThemeRole::text : ThemeRole::text_muted);
  // The arrow points down on an open card and right on a folded one.
  if (open)
    dl->AddTriangleFilled(ImVec2(std::round(c.x - r(7)), std::round(c.y - r(4))),
                          ImVec2(std::round(c.x + r(7)), std::round(c.y - r(4))), ImVec2(c.x, std::round(c.y + r(4))),
                          col);
  else
    dl->AddTriangleFilled(ImVec2(std::round(c.x - r(4)), std::round(c.y - r(7))), ImVec2(std::round(c.x + r(4)), c.y),
                          ImVec2(std::round(c.x - r(4)), std::round(c.y + r(7))), col);
  return clicked;
}

// Records the rectangle of the item drawn just before, so it must follow that item directly;
// another widget in between would be recorded instead. An element outside the enum is ignored
// because it indexes the array.
void PutLast(CacheInspectorOut& out, std::int32_t element) {
  if (element < 0 || element >= kCiElementCount) return;
  if (ImGui::GetCurrentWindow()->SkipItems) out.rects[element] = {};
  else SessionUiLastItemRect(out.rects[element]);
}

}  // namespace cache_inspector_view_detail

namespace {

using namespace cache_inspector_view_detail;

// Casts without a check, so the numbers used in this file must match the ThemeRole values in the
// palette.
ThemeRole Role(int n) { return static_cast<ThemeRole>(n); }

// The detail font's size, as MonoWidth measures it.
float DetailFontSize() {
  // Must give the same size as DetailSize: values drawn with this one are right-aligned using
  // widths measured with the other.
  const float scales = ImGui::GetIO().FontGlobalScale;
  return (scales > 0.0f ? ImGui::GetFontSize() / scales : ImGui::GetFontSize()) * 0.86f;
}

// What the cards share during one draw call. It holds references to the model, the fonts and the
// output, so it must not outlive them. The gaps are already scaled.
struct Ctx {
  const CacheInspectorModel& m;
  const CiFonts& fonts;
  CacheInspectorOut& out;
  float s;
  float row_gap, section_gap, card_gap, inline_gap;
};

// ImGui adds ItemSpacing.y after the Dummy as well, so that amount is taken off its height and the
// cursor moves down by g: a gap of 14 with a spacing of 4 makes a Dummy of 10. A gap smaller than
// the spacing still moves the cursor by the spacing.
void Gap(float g) { ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, g - ImGui::GetStyle().ItemSpacing.y))); }

// The card's whole rectangle from the cursor before and after it.
void CardRect(SessionUiRect& r, ImVec2 top, float width) {
  // The cursor already stands one item spacing below the card, so that is taken off the bottom
  // edge. Call this before the card's closing Gap, which would otherwise be counted as part of the
  // card.
  r = {top.x, top.y, top.x + width, ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y, true};
}

// Takes the tones of CiNotice and CiDecodeRow; 3 and unknown values share role 9.
int ToneRole(int tone) { return tone == 0 ? 19 : tone == 1 ? 45 : tone == 2 ? 21 : 9; }

// Draws one track's label, value and budget bar as a single group. The plan decides whether the
// value sits on the label's line or under it.
void DecodeRow(Ctx& c, const CiDecodeRow& row, std::int32_t element, const CacheInspectorMetrics& mt) {
  // The right edge is taken while the cursor is at the start of the line; the value is aligned to
  // it later.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  ImGui::BeginGroup();
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(Role(8)));
  ImGui::TextUnformatted(row.label.c_str());
  ImGui::PopStyleColor();
  const ThemeRole value_role = !row.active ? Role(9) : row.tone == 2 ? Role(45) : Role(7);
  if (c.out.plan.values_under) {
    // The minimum height comes from a long sample, so a shorter reading does not move the bar.
    MonoBlock(c.fonts, row.value, value_role,
              MonoHeight(c.fonts, "999.9 ms / frame \xC2\xB7 budget 99.9 ms \xC2\xB7 at 1/8", ImGui::GetContentRegionAvail().x));
  } else {
    const float vw = MonoWidth(c.fonts, row.value);
    const ImVec2 label_end(ImGui::GetItemRectMax().x, ImGui::GetItemRectMin().y);
    // Right-aligns the value but never starts it over the label. With the edge at 400, a value 150
    // wide and a label ending at 80, it starts at 250; a value too wide for that starts one inline
    // gap after the label.
    const float x = std::max(right - vw, label_end.x + c.inline_gap);
    // Draw list text takes no layout space, so the label alone sets the height of this line.
    ImGui::GetWindowDrawList()->AddText(c.fonts.detail ? c.fonts.detail : ImGui::GetFont(),
                                        DetailFontSize(), ImVec2(x, label_end.y), ThemeU32(value_role),
                                        row.value.c_str());
  }
  Gap(c.row_gap);
  const float t = CiScaled(mt.bar_thickness, c.s);
  // The row is at least as high as the bar, so a thick bar is not placed above its row. The bar is
  // centred in it and aligned to whole pixels.
  const float h = std::max(CiScaled(mt.bar_row_height, c.s), t);
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float top = std::round(a.y + (h - t) / 2);
  dl->AddRectFilled(ImVec2(a.x, top), ImVec2(a.x + w, top + t), ThemeU32(Role(5)), t / 2);
  // The fraction is clamped here as well, so the fill cannot leave its track whatever the row
  // carries.
  const float fill = std::round(a.x + std::clamp(row.fraction, 0.0f, 1.0f) * w);
  const int fill_role = row.tone == 0 ? 19 : row.tone == 1 ? 208 : row.tone == 2 ? 209 : 9;
  if (fill > a.x) dl->AddRectFilled(ImVec2(a.x, top), ImVec2(fill, top + t), ThemeU32(Role(fill_role)), t / 2);
  // The whole bar stands for the frame budget, so the marker sits at its right end. It takes the
  // full row height and is at least 1 pixel wide.
  if (row.has_budget) {
    const float mw = std::max(1.0f, CiScaled(2, c.s));
    dl->AddRectFilled(ImVec2(a.x + w - mw, a.y), ImVec2(a.x + w, a.y + h), ThemeU32(Role(9)));
  }
  // Closing the group makes label, value and bar one item, so the recorded rectangle and the
  // tooltip cover the whole row.
  ImGui::EndGroup();
  PutLast(c.out, element);
  if (!row.tooltip.empty() && ImGui::IsItemHovered()) SetTooltipInHost("%s", row.tooltip.c_str());
}

// Draws the card of the clip on screen from its health down to its tier choice. A picked tier is
// reported in out.tier_request and not applied here.
void ClipCard(Ctx& c, PrefsViewDetail::Page& page, const CacheInspectorMetrics& mt, const CiNotices& notices,
              const CiDecodeRow& row_a, const CiDecodeRow& row_b) {
  const CacheInspectorModel& m = c.m;
  CacheInspectorOut& out = c.out;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float card_w = ImGui::GetContentRegionAvail().x;
  PrefsViewDetail::BeginCard(page, "##ci_card_clip", nullptr);
  ImGui::TextUnformatted("This clip");
  PutLast(out, kCiClipTitle);

  // The health pill.
  const char* words = CiHealthWords(out.health);
  // The pill is as wide as its words plus padding, but no wider than the card's content.
  const float pill_w = std::min(ImGui::CalcTextSize(words).x + 2 * CiScaled(mt.pill_padding_x, c.s),
                                std::max(1.0f, ImGui::GetContentRegionAvail().x));
  const float pill_h = ImGui::GetTextLineHeight() + 2 * CiScaled(mt.pill_padding_y, c.s);
  if (!out.plan.pill_under) {
    ImGui::SameLine();
    const float x = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    // Pushes the pill to the right edge of the title's line. The max keeps it from moving back
    // over the title when little room is left.
    ImGui::SetCursorPosX(std::max(x, x + avail - pill_w));
  }
  const ImVec2 pa = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(pill_w, pill_h));
  // Recorded straight after the Dummy. The draw list calls below add no item, so the hover test
  // further down still refers to the pill.
  PutLast(out, kCiHealthPill);
  {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int fill = out.health == 0 ? 20 : out.health == 2 ? 22 : 24;
    const int text = out.health == 0 ? 19 : out.health == 1 ? 45 : out.health == 2 ? 21 : 9;
    dl->AddRectFilled(pa, ImVec2(pa.x + pill_w, pa.y + pill_h), ThemeU32(Role(fill)), pill_h / 2);
    const float tw = ImGui::CalcTextSize(words).x;
    dl->AddText(ImVec2(std::round(pa.x + (pill_w - tw) / 2), pa.y + CiScaled(mt.pill_padding_y, c.s)),
                ThemeU32(Role(text)), words);
    if (ImGui::IsItemHovered()) {
      const std::string fps = FpsLabel(m.decode.fps);
      switch (out.health) {
        case 0: SetTooltipInHost("Decoding keeps up with %s fps.", fps.c_str()); break;
        case 1: SetTooltipInHost("Slower than %s fps, but the frames on screen come from RAM.", fps.c_str()); break;
        case 2: SetTooltipInHost("Too slow for %s fps: frames are being skipped.", fps.c_str()); break;
        default: SetTooltipInHost("Nothing being decoded (in RAM, or paused).");
      }
    }
  }

  Gap(c.section_gap);
  DecodeRow(c, row_a, kCiDecodeA, mt);
  // Track B's row follows the A/B mode, not the validity of its reading, so it stays in place with
  // a "nothing being decoded" text.
  if (m.decode.ab_mode) {
    Gap(c.row_gap);
    DecodeRow(c, row_b, kCiDecodeB, mt);
  }

  // The notices keep the height of their reserved slots.
  {
    const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    // One height for each notice slot, starting from a sample when the slot is reserved and
    // growing if the actual text wraps to more lines. The slot number indexes this array, so it
    // must be 0 or 1, as CiNoticesFor sets it.
    float slot_h[2] = {0, 0};
    if (notices.reserve_tier)
      slot_h[0] = MonoHeight(c.fonts, "Lowering the tier when too slow is Off (Preferences > Cache & Performance).", w);
    if (notices.reserve_event)
      slot_h[1] = MonoHeight(c.fonts, "Last: Decode too slow for 23.976 fps at 1/16: back to 1/16 (99999 s ago)", w);
    for (const CiNotice& n : notices.list)
      slot_h[n.slot] = std::max(slot_h[n.slot], MonoHeight(c.fonts, n.text, w));
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // The spacing counts only when both slots are in use. Two slots of 13 with a spacing of 4 take
    // 30, and the event line starts at 17.
    const float total = slot_h[0] + slot_h[1] + (slot_h[0] > 0 && slot_h[1] > 0 ? spacing : 0.0f);
    if (total > 0) {
      Gap(c.row_gap);
      const ImVec2 a = ImGui::GetCursorScreenPos();
      ImFont* f = c.fonts.detail ? c.fonts.detail : ImGui::GetFont();
      for (const CiNotice& n : notices.list) {
        // The event line goes below the tier slot even when that slot is merely reserved and has
        // no text, so it does not jump when a tier notice appears.
        const float y = a.y + (n.slot == 1 ? slot_h[0] + (slot_h[0] > 0 ? spacing : 0.0f) : 0.0f);
        ImGui::GetWindowDrawList()->AddText(f, DetailFontSize(), ImVec2(a.x, y),
                                            ThemeU32(Role(ToneRole(n.tone))), n.text.c_str(), nullptr, w);
      }
      ImGui::Dummy(ImVec2(w, total));
      // The space may be reserved with nothing in it; the element is recorded only when a notice
      // is shown.
      if (!notices.list.empty()) PutLast(out, kCiNotices);
    }
  }

  Gap(c.row_gap);
  const std::string cadence = CiCadenceText(m.decode);
  // The sample with large counts sets the minimum height, so growing counters do not shift the
  // controls below.
  MonoBlock(c.fonts, cadence, Role(9),
            MonoHeight(c.fonts,
                       "Since the clip opened: 999,999 due \xC2\xB7 99,999 late \xC2\xB7 99,999 lost \xC2\xB7 longest "
                       "loop 9999 ms",
                       ImGui::GetContentRegionAvail().x));
  PutLast(out, kCiCadence);
  if (ImGui::IsItemHovered())
    SetTooltipInHost(
        "Late: not on screen at its time (within %.0f ms at %d Hz). Lost: never on screen.\nCounted on the playback "
        "clock, for track A, while playing.\nLongest loop: the longest loop iteration over the last 10 s.",
        m.decode.late_tolerance_s * 1000.0, static_cast<int>(m.decode.display_hz));

  Gap(c.section_gap);
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(Role(8)));
  ImGui::TextWrapped("%s", CiResolutionText(m.tier_chosen, m.proxy_scale).c_str());
  ImGui::PopStyleColor();
  PutLast(out, kCiResolution);

  // The per-clip tier.
  Gap(c.row_gap);
  static const char* kTip =
      "Per clip: this sets the tier of the clip on screen and is saved with the playlist.\nSmart RAM-Fit (the "
      "default) picks a size that fits the RAM budget for each clip.";
  // Without a clip there is nothing to set a tier for, so both forms of the control are disabled.
  // Every path below must reach the matching EndDisabled.
  ImGui::BeginDisabled(!m.has_clip);
  if (out.plan.tier_combo) {
    static const char* kItems[] = {"Full Res (1/1)", "Half Res (1/2)", "Quarter Res (1/4)", "Eighth Res (1/8)",
                                   "Smart RAM-Fit"};
    // A tier outside the list is clamped for display only; the request is written only after a
    // pick.
    int cur = std::clamp(m.tier_chosen, 0, 4);
    // Inside the card's right padding; a line too short for the label and a
    // usable combo puts the label above it instead of past the card's edge.
    const float label_w = ImGui::CalcTextSize("Proxy Resolution").x;
    const float avail = PrefsViewDetail::Avail();
    // The width left for the combo once its label and the inner spacing are taken off the line.
    // Below 60 scaled pixels the label moves above.
    const float beside = avail - label_w - ImGui::GetStyle().ItemInnerSpacing.x;
    bool picked = false;
    if (beside >= CiScaled(60, c.s)) {
      ImGui::SetNextItemWidth(beside);
      picked = ComboInHost("Proxy Resolution", &cur, kItems, 5);
    } else {
      ImGui::TextUnformatted("Proxy Resolution");
      ImGui::SetNextItemWidth(avail);
      // The "##" prefix hides the label from the combo, since it was just drawn above, and still
      // gives it an id.
      picked = ComboInHost("##Proxy Resolution", &cur, kItems, 5);
    }
    if (picked && m.has_clip) out.tier_request = cur;
    PutLast(out, kCiTier);
    if (ImGui::IsItemHovered()) SetTooltipInHost("%s", kTip);
  } else {
    // The part after "##" is an id that is not displayed. It is left out both when measuring and
    // when drawing the text.
    static const char* kSeg[] = {"1/1##ci_tier_0", "1/2##ci_tier_1", "1/4##ci_tier_2", "1/8##ci_tier_3",
                                 "Smart RAM-Fit##ci_tier_4"};
    const float w = std::max(1.0f, PrefsViewDetail::Avail());
    const float h = CiScaled(36, c.s);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, ImVec2(a.x + w, a.y + h), ThemeU32(Role(3)), CiScaled(8, c.s));
    dl->AddRect(a, ImVec2(a.x + w, a.y + h), ThemeU32(Role(6)), CiScaled(8, c.s), 0,
                std::max(std::round(c.s), 1.0f));
    const float p = CiScaled(3, c.s), gap = CiScaled(2, c.s);
    // The width shared by the five segments, after the padding at both ends and the four gaps
    // between them.
    const float inner = w - 2 * p - 4 * gap;
    float widths[5], sum = 0;
    for (int i = 0; i < 5; ++i) {
      widths[i] = ImGui::CalcTextSize(kSeg[i], nullptr, true).x + 2 * CiScaled(10, c.s);
      sum += widths[i];
    }
    float x = a.x + p;
    bool any_hover = false;
    for (int i = 0; i < 5; ++i) {
      // Segments get a share in proportion to their text width, and the last takes what is left so
      // that rounding leaves no gap at the end. With 500 to share and widths of 50 four times and
      // 150, the first four get 71 and the last 216.
      const float sw = i < 4 ? std::round(inner * (sum > 0 ? widths[i] / sum : 0.2f))
                             : std::max(1.0f, a.x + w - p - x);
      ImGui::SetCursorScreenPos(ImVec2(x, a.y + p));
      const bool clicked = ImGui::InvisibleButton(kSeg[i], ImVec2(std::max(1.0f, sw), std::max(1.0f, h - 2 * p)));
      // Segments are recorded one by one here, while the strip as a whole is recorded after the
      // loop.
      SessionUiLastItemRect(out.tier_rects[i]);
      const bool hovered = ImGui::IsItemHovered();
      any_hover = any_hover || hovered;
      const bool current = m.has_clip && m.tier_chosen == i;
      const ImVec2 sa = ImGui::GetItemRectMin(), sb = ImGui::GetItemRectMax();
      if (current) dl->AddRectFilled(sa, sb, ThemeU32(Role(12)), CiScaled(6, c.s));
      else if (hovered) dl->AddRectFilled(sa, sb, ThemeU32(Role(91)), CiScaled(6, c.s));
      const int text_role = current ? 13 : hovered ? 7 : 9;
      const ImVec2 ts = ImGui::CalcTextSize(kSeg[i], nullptr, true);
      const char* end = ImGui::FindRenderedTextEnd(kSeg[i]);
      dl->AddText(ImVec2(std::round(sa.x + (sb.x - sa.x - ts.x) / 2), std::round((sa.y + sb.y - ts.y) / 2)),
                  ThemeU32(Role(text_role)), kSeg[i], end);
      // Clicking the tier already chosen makes no request.
      if (clicked && m.has_clip && i != m.tier_chosen) out.tier_request = i;
      x += sw + gap;
    }
    // The segments moved the cursor freely, so it returns to the start and one Dummy covers the
    // strip. That advances the layout by the strip's height and makes the whole strip the last
    // item for PutLast.
    ImGui::SetCursorScreenPos(a);
    ImGui::Dummy(ImVec2(w, h));
    PutLast(out, kCiTier);
    // Hovering was collected from the segments, so one shared tooltip is shown whichever of them
    // is under the mouse.
    if (any_hover) SetTooltipInHost("%s", kTip);
  }
  ImGui::EndDisabled();

  const std::string in_effect = CiInEffectText(m);
  // The line takes no space when empty. The planner gets the same condition through has_in_effect,
  // so both count the same lines.
  if (!in_effect.empty()) {
    Gap(c.row_gap);
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(Role(45)));
    ImGui::TextWrapped("%s", in_effect.c_str());
    ImGui::PopStyleColor();
    PutLast(out, kCiInEffect);
  }
  PrefsViewDetail::EndCard();
  CardRect(out.card_rects[kCiCardClip], top, card_w);
  Gap(c.card_gap);
}

// Draws the three meters, the computer's memory lines and the RAM limit buttons. Warnings that
// come and go keep their height reserved, so the buttons stay put under the mouse.
void MemoryCard(Ctx& c, PrefsViewDetail::Page& page, const CacheInspectorMetrics& mt) {
  const CacheInspectorModel& m = c.m;
  CacheInspectorOut& out = c.out;
  const CiMemoryState& mem = m.memory;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float card_w = ImGui::GetContentRegionAvail().x;
  PrefsViewDetail::BeginCard(page, "##ci_card_memory", nullptr);
  ImGui::TextUnformatted("Memory");
  PutLast(out, kCiMemoryTitle);
  Gap(c.section_gap);

  const CiMeter ram = CiRamMeter(mem), vram = CiVramMeter(mem), disk = CiDiskMeter(mem);
  // The captions are handed out as well as drawn, in the order RAM, VRAM, disk.
  out.meter_captions = {ram.caption, vram.caption, disk.caption};
  const char* ram_tip = mem.card.known
                            ? "The RAM the player uses: its cache, its decoders and its interface, against the "
                              "computer's RAM.\nThe line under it: what its RAM cache holds (track A, and track B in "
                              "an A/B comparison)."
                            : "The RAM cache: what track A's playlist holds, and track B's clip in an A/B comparison.";
  // The table below stores only a pointer to this text, so the buffer has to live until the meters
  // are drawn. A long budget source is cut at the buffer's end.
  char vram_tip[512];
  std::snprintf(vram_tip, sizeof vram_tip,
                "GPU-resident textures held near the playhead for instant\nscrubbing, on top of the RAM cache.\n\n"
                "Budget: %.0f MB (%s). Auto = 85%% of the video memory this process can still use\n(%s), "
                "re-evaluated every 5 s.",
                static_cast<double>(mem.vram_budget) / 1048576.0, mem.vram_limit_gb < 1 ? "automatic" : "manual cap",
                mem.vram_budget_source.c_str());
  // Ties each meter to its colours, tooltip, child window id and recorded element, so both layouts
  // can loop over the same table. It points to the locals above and does not copy them.
  struct M {
    const CiMeter* meter;
    ThemeRole a, b;
    const char* tip;
    const char* child;
    std::int32_t element;
  } meters[3] = {{&ram, Role(247), Role(248), ram_tip, "##ci_meter_ram", kCiMeterRam},
                 {&vram, Role(206), Role(206), vram_tip, "##ci_meter_vram", kCiMeterVram},
                 {&disk, Role(207), Role(207), nullptr, "##ci_meter_disk", kCiMeterDisk}};
  if (out.plan.meters_side_by_side) {
    const float gap = CiScaled(mt.meter_gap, c.s);
    // Rounded down so that three columns and two gaps fit in the line: 648 wide with gaps of 24
    // gives columns of 200.
    const float col = std::floor((ImGui::GetContentRegionAvail().x - 2 * gap) / 3);
    for (int i = 0; i < 3; ++i) {
      if (i > 0) ImGui::SameLine(0.0f, gap);
      ImGui::BeginGroup();
      ImGui::PushItemWidth(col);
      ImGui::PushClipRect(ImGui::GetCursorScreenPos(), ImVec2(ImGui::GetCursorScreenPos().x + col, FLT_MAX), true);
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + col);
      // Each meter sizes itself to the column it is given.
      ImGui::BeginChild(meters[i].child, ImVec2(col, ImGui::GetTextLineHeightWithSpacing() * 2 + CiScaled(30, c.s)),
                        false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoScrollWithMouse);
      PrefsViewDetail::Meter(page, meters[i].meter->label, meters[i].meter->value, meters[i].meter->fraction_a,
                             meters[i].a, meters[i].meter->fraction_b, meters[i].b, meters[i].meter->caption,
                             meters[i].tip);
      ImGui::EndChild();
      ImGui::PopTextWrapPos();
      ImGui::PopClipRect();
      ImGui::PopItemWidth();
      ImGui::EndGroup();
      // Recorded after EndGroup, so the rectangle is the whole column and not the last thing drawn
      // inside it.
      PutLast(out, meters[i].element);
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      if (i > 0) Gap(c.section_gap);
      PrefsViewDetail::Meter(page, meters[i].meter->label, meters[i].meter->value, meters[i].meter->fraction_a,
                             meters[i].a, meters[i].meter->fraction_b, meters[i].b, meters[i].meter->caption,
                             meters[i].tip);
      PutLast(out, meters[i].element);
    }
  }

  Gap(c.section_gap);
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(Role(8)));
  ImGui::TextWrapped("%s", CiFreeNowText(mem.card).c_str());
  ImGui::PopStyleColor();
  PutLast(out, kCiMemoryFree);

  Gap(c.row_gap);
  const float w = ImGui::GetContentRegionAvail().x;
  std::string computer = CiMemComputerLine(mem.card);
  // The sample holds a 24-letter name, the longest that CiMemComputerLine lets through, so the
  // height covers a long line that wraps.
  float computer_h = MonoHeight(c.fonts, "Computer 999 GB \xC2\xB7 other apps 999.9 GB (largest: abcdefghijklmnopqrstuvwx 999.9 GB)", w);
  if (m.gpu_engine) {
    // The GPU line joins the same block after a line break, so its height is added to the reserved
    // height.
    computer += "\n" + CiGpuLine(m);
    computer_h += MonoHeight(c.fonts, "GPU engine (beta): textures 99.9 GB \xC2\xB7 upload 99.9 GB", w);
  }
  MonoBlock(c.fonts, computer, Role(9), computer_h);
  PutLast(out, kCiMemoryComputer);

  Gap(c.row_gap);
  // Drawn even when the text is empty: the height of both lines stays reserved, so the controls
  // below do not move when the warning appears.
  MonoBlock(c.fonts, CiHeldText(m), Role(45),
            MonoHeight(c.fonts, "Held at 999.9 GB: only 999.9 GB left free on the computer.", w) +
                MonoHeight(c.fonts, "Close other apps to give the player more.", w));
  PutLast(out, kCiMemoryHeld);

  static const char* kLimitTip =
      "The most RAM the player may use for its cache (Preferences > Cache & Performance > RAM Limit).\nAuto: as much "
      "as the computer can spare; the player still leaves the RAM other apps need free.";
  Gap(c.section_gap);
  ImGui::TextUnformatted("Memory for the player");
  PutLast(out, kCiMemoryLimit);
  if (ImGui::IsItemHovered()) SetTooltipInHost("%s", kLimitTip);

  Gap(c.row_gap);
  // All limits come from this one call, so the display, the enabled state and the requested values
  // agree.
  const CiRamButtons rb = CiRamButtonsFor(m.ram_limit_gb, m.ram_limit_max_gb);
  const float fh = ImGui::GetFrameHeight();
  auto bw = [&c](const char* t) { return std::round(ImGui::CalcTextSize(t).x + 2 * CiScaled(10, c.s)); };
  // Stays at -1 until a button is clicked; the values the buttons ask for are at least 1.
  std::int32_t asked = -1;
  if (SkinTextButton("##ci_mem_auto", "Auto", ImVec2(bw("Auto"), fh), rb.auto_selected, c.s, {}, 0.0f, nullptr, 0.0f,
                     true))
    asked = rb.auto_asks;
  PutLast(out, kCiMemoryLimitAuto);
  if (ImGui::IsItemHovered()) SetTooltipInHost("%s", kLimitTip);
  ImGui::SameLine(0.0f, c.inline_gap);
  if (SkinTextButton("##ci_mem_minus", "-", ImVec2(bw("-"), fh), false, c.s, {}, 0.0f, nullptr, 0.0f, true))
    asked = rb.minus_asks;
  PutLast(out, kCiMemoryLimitMinus);
  ImGui::SameLine(0.0f, c.inline_gap);
  {
    // The value sits centred in a box sized for "999 GB", so the plus button does not move as the
    // number of digits changes.
    const float vw = ImGui::CalcTextSize("999 GB").x;
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(vw, fh));
    const std::string t = std::to_string(rb.shown_gb) + " GB";
    const ImVec2 ts = ImGui::CalcTextSize(t.c_str());
    ImGui::GetWindowDrawList()->AddText(ImVec2(std::round(a.x + (vw - ts.x) / 2), a.y + (fh - ts.y) / 2),
                                        ThemeU32(Role(7)), t.c_str());
  }
  ImGui::SameLine(0.0f, c.inline_gap);
  if (SkinTextButton("##ci_mem_plus", "+", ImVec2(bw("+"), fh), false, c.s, {}, 0.0f, nullptr, 0.0f, rb.plus_enabled))
    asked = rb.plus_asks;
  PutLast(out, kCiMemoryLimitPlus);

  Gap(c.row_gap);
  MonoBlock(c.fonts, CiSwapText(m), Role(45), MonoHeight(c.fonts, "The system will use the disk: slower, may crash.", w));

  // A request equal to the current limit is dropped, for example minus at 1 GB, so nothing is
  // saved without a change.
  if (asked >= 0 && asked != m.ram_limit_gb) {
    // Starts from all current preferences and changes one field, because the output carries a full
    // set.
    out.prefs = m.prefs;
    out.prefs.ram_limit_gb = asked;
    out.prefs_changed = true;
    out.save_config = true;
  }
  // At the complete level the details card shows these figures in its own rows, so the footer
  // would repeat them.
  if (!m.complete_level) {
    Gap(c.section_gap);
    MonoBlock(c.fonts, CiMemoryFooterText(mem), Role(9),
              MonoHeight(c.fonts,
                         "Active display texture 9999.9 MB \xC2\xB7 recycled buffers 99.99 / 99.99 GB \xC2\xB7 UI "
                         "9999 fps",
                         w));
    PutLast(out, kCiMemoryFooter);
  }
  PrefsViewDetail::EndCard();
  CardRect(out.card_rects[kCiCardMemory], top, card_w);
  Gap(c.card_gap);
}

// Draws the workstation settings on a local copy of the preferences. The rows edit that copy and
// set flags, and the result goes to the output only when something changed.
void SettingsCard(Ctx& c, CacheInspectorViewState& state, const CacheInspectorMetrics& mt) {
  const CacheInspectorModel& m = c.m;
  CacheInspectorOut& out = c.out;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float card_w = ImGui::GetContentRegionAvail().x;
  // Picks up a RAM limit changed by the memory card in this same frame. Starting from the model
  // instead would overwrite that change when this card writes its own set.
  PrefsValues values = out.prefs_changed ? out.prefs : m.prefs;
  PrefsModel model = m.prefs_model;
  PrefsOutput flags;
  PrefsViewDetail::Page page{&state.prefs_view, &values, &model, &flags, c.s};
  PrefsViewDetail::BeginCard(page, "##ci_card_settings", nullptr);
  const bool open = !m.settings_folded;
  // A click asks for card 3, the number of kCiCardSettings, to be folded or opened. The card keeps
  // its present state for the rest of this frame.
  if (CardHead(c.fonts, "##ci_head_settings", "Workstation settings",
               "The workstation's settings, the same for every clip: the controls of Preferences > Cache & "
               "Performance.\nA change applies at once and is saved. Click the title to fold or open the card.",
               open, CiScaled(mt.fold_arrow_width, c.s), c.s, out.card_head_rects[kCiCardSettings]))
    out.fold_toggle = 3;
  if (open) {
    Gap(c.section_gap);
    // Remembers how many rows were marked before this body, so that only the rows added from here
    // on are taken at the end.
    const std::size_t marked_from = PrefsViewDetail::MarkedRowCount();
    const float body_top = ImGui::GetCursorPosY();
    PrefsViewDetail::CacheRamLimitRow(page);
    PrefsViewDetail::RowGap(c.s);
    PrefsViewDetail::ToggleRow(page, "Preload Media to RAM (Ultra-smooth Reverse & Scrub)", &values.preload_all_to_ram,
                               "Reverse playback and scrubbing without waiting.", true,
                               "Continuously loads the entire video or image sequence into RAM.\nEnables smooth "
                               "reverse playback, real-time FPS scrubbing and zero latency.");
    PrefsViewDetail::RowGap(c.s);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("Look-ahead (frames, paused)");
    // A width of -FLT_MIN stretches the slider to the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::SliderInt("##Look-ahead (frames, paused)", &values.video_lookahead_frames, 0, 600, "%d frames"))
      flags.changed = true;
    ImGui::EndGroup();
    if (ImGui::IsItemHovered())
      SetTooltipInHost(
          "While paused, the player decodes this many frames past the playhead in order,\nthen the rest of the clip "
          "is filled coarse-to-fine (every Nth frame first, then denser),\nso the whole clip becomes scrubbable "
          "quickly. While playing the full sequential window is used.");
    PrefsViewDetail::Mark(state.prefs_view, "Look-ahead (frames, paused)", c.s);
    PrefsViewDetail::RowGap(c.s);
    if (PrefsViewDetail::ToggleRow(
            page, "Enable Hardware Decode (Beta)", &values.hardware_decode_enabled,
            "Video through the GPU's decoder; RED RAW debayered through OpenCL.", true,
            "Uses the GPU's native video decoder (D3D11VA/DXVA2, VideoToolbox, or VAAPI/VDPAU) instead of software "
            "decoding. Can speed up playback of long-GOP codecs (H.264/H.265) on capable hardware. Falls back to "
            "software decode automatically if unsupported.\nBeta: verify color output matches software decode before "
            "relying on it for color-critical review -- GPU decode paths can differ subtly in chroma/range "
            "handling.\nAlso enables GPU-accelerated debayer for RED (.r3d) RAW clips via OpenCL (R3DSDK's REDCL) -- "
            "debayer is 70-85% of RAW decode time, so this is where RAW playback actually speeds up. Falls back to "
            "CPU RAW decode automatically if no compatible GPU is found."))
      flags.changed = true;
    PrefsViewDetail::RowGap(c.s);
    PrefsViewDetail::CachePrecisionRow(page);
    PrefsViewDetail::RowGap(c.s);
    // Other rows here pass a plain true where this one passes a condition: the media has a high
    // bit depth, the cache depth is 8 and 32-bit is not forced.
    if (PrefsViewDetail::ToggleRow(
            page, "Cache 8-bit to save RAM when not grading", &values.cache_8bit_save_ram,
            "Under Auto: EXR, DPX and KEVO at 8 bits, half the RAM, for a review that will not grade.",
            page.model->media_high_bit_depth && values.cache_bit_depth == 8 && !values.force_32bit, nullptr))
      flags.changed = true;
    PrefsViewDetail::RowGap(c.s);
    static const char* kSlow[] = {"Auto (lower the proxy tier, and say so)", "Off (warn only)"};
    // The list puts Auto first, so the index is the reverse of the flag: 0 means true and 1 means
    // false. The same mapping is undone after a pick.
    int slow = values.slow_decode_tier_auto ? 0 : 1;
    if (PrefsViewDetail::ComboRow(page, "When Decoding Is Too Slow", "##slow_decode_page", &slow, kSlow, 2, nullptr,
                                  true,
                                  "When a clip decodes slower than its frame rate (more than 1/fps per frame),\nAuto "
                                  "takes a Smart RAM-Fit clip one proxy tier lower (down to 1/8), says so in a\n"
                                  "notification and in the Cache & Performance tab, and goes back up when decoding\n"
                                  "is fast enough again. A lower tier that is not at least 25% faster is undone.\nA "
                                  "tier you fixed yourself is never changed. Off (the default): frames are\nskipped, "
                                  "with the warning."))
      values.slow_decode_tier_auto = slow == 0;
    PrefsViewDetail::RowGap(c.s);
    PrefsViewDetail::CacheVramRingLimitRow(page);
    PrefsViewDetail::RowGap(c.s);
    PrefsViewDetail::DiskCacheRows(page);
    // The plan is made before this card is drawn, so the body's height is measured now and used by
    // the next frame's plan. The spacing after the last row is not part of the body. While the
    // card is folded the last measured height is kept.
    state.settings_body_h = std::max(0.0f, ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y - body_top);
    // Copies the whole set back, including a RAM limit taken over from the memory card. Without a
    // change here, that card's output stands as it was.
    if (flags.changed) {
      out.prefs = values;
      out.prefs_changed = true;
      out.save_config = true;
    }
    // Clearing the disk cache is an action and not a setting, so it is passed on even when no
    // preference changed.
    if (flags.clear_disk_cache) out.clear_disk_cache = true;
    out.settings_rows = PrefsViewDetail::TakeMarkedRows(marked_from);
  }
  PrefsViewDetail::EndCard();
  CardRect(out.card_rects[kCiCardSettings], top, card_w);
  Gap(c.card_gap);
}

// Lists the read-only figures, using the plan to place values beside or under their labels.
void DetailsCard(Ctx& c, PrefsViewDetail::Page& page, const CacheInspectorMetrics& mt) {
  const CacheInspectorModel& m = c.m;
  CacheInspectorOut& out = c.out;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float card_w = ImGui::GetContentRegionAvail().x;
  PrefsViewDetail::BeginCard(page, "##ci_card_details", nullptr);
  const bool open = !m.details_folded;
  // A click asks for card 4, the number of kCiCardDetails.
  if (CardHead(c.fonts, "##ci_head_details", "Details",
               "What the player measures besides the meters, read only.\nClick the title to fold or open the card.",
               open, CiScaled(mt.fold_arrow_width, c.s), c.s, out.card_head_rects[kCiCardDetails]))
    out.fold_toggle = 4;
  if (open) {
    Gap(c.section_gap);
    for (int i = 0; i < kCiDetailCount; ++i) {
      if (i > 0) Gap(c.row_gap);
      const std::string value = CiDetailValue(i, m.memory, m.details);
      // Filled only while the card is open; a folded card leaves the texts and row rectangles at
      // their defaults.
      out.detail_values[i] = value;
      const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
      ImGui::BeginGroup();
      ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(Role(8)));
      ImGui::TextUnformatted(CiDetailLabel(i));
      ImGui::PopStyleColor();
      if (out.plan.detail_values_under) {
        // The sample for this row sets the least height, so changing figures do not move the rows
        // below.
        MonoBlock(c.fonts, value, Role(7), MonoHeight(c.fonts, CiDetailSample(i), ImGui::GetContentRegionAvail().x));
      } else {
        const float vw = MonoWidth(c.fonts, value);
        // The label is still the last item here, so its rectangle gives the line and the earliest
        // place where the value may start. The alignment is the same as in DecodeRow.
        const ImVec2 label_end(ImGui::GetItemRectMax().x, ImGui::GetItemRectMin().y);
        ImGui::GetWindowDrawList()->AddText(c.fonts.detail ? c.fonts.detail : ImGui::GetFont(),
                                            DetailFontSize(),
                                            ImVec2(std::max(right - vw, label_end.x + c.inline_gap), label_end.y),
                                            ThemeU32(Role(7)), value.c_str());
      }
      ImGui::EndGroup();
      // The group is the last item here, so the rectangle covers label and value, unless items
      // were skipped and it has to be cleared.
      if (ImGui::GetCurrentWindow()->SkipItems) out.detail_rects[i] = {};
      else SessionUiLastItemRect(out.detail_rects[i]);
    }
  }
  PrefsViewDetail::EndCard();
  CardRect(out.card_rects[kCiCardDetails], top, card_w);
  Gap(c.card_gap);
}

// Draws the whole card as one button: an invisible button takes the clicks, and everything visible
// is painted over it. The text therefore has to be measured before the button can be sized.
void GlobalButton(Ctx& c, const CacheInspectorMetrics& mt, const std::string& summary) {
  CacheInspectorOut& out = c.out;
  const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const float px = CiScaled(mt.card_padding_x, c.s), py = CiScaled(mt.footer_padding_y, c.s);
  const float a = CiScaled(mt.fold_arrow_width, c.s);
  const float title_w = ImGui::CalcTextSize("Global settings...").x;
  // The summary wraps in what remains after the padding, the arrow and a gap. With a width of 600,
  // padding of 22, a gap of 10 and an arrow of 12 that is 534; beside a title 120 wide it drops to
  // 404.
  float wrap = std::max(1.0f, w - 2 * px - c.inline_gap - a);
  if (!out.plan.summary_under) wrap = std::max(1.0f, wrap - title_w - c.inline_gap);
  const ImVec2 ss = ImGui::CalcTextSize(summary.c_str(), nullptr, false, wrap);
  const float lh = ImGui::GetTextLineHeight();
  // Stacked, the title line, a row gap and the summary add up; side by side, the taller of the two
  // counts.
  const float h = 2 * py + (out.plan.summary_under ? ss.y + lh + c.row_gap : std::max(ss.y, lh));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (ImGui::InvisibleButton("Global settings...", ImVec2(w, h))) out.open_global_settings = true;
  const bool hovered = ImGui::IsItemHovered();
  // The size is known in advance, so the rectangle is written directly and needs no cursor
  // arithmetic as in CardRect.
  out.card_rects[kCiCardGlobal] = {at.x, at.y, at.x + w, at.y + h, true};
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    SetTooltipInHost(
        "Cache precision, hardware decode, the RAM and VRAM budgets, the look-ahead and the disk cache are the "
        "workstation's settings, the same for every clip.\nPreferences > Cache & Performance");
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(at, ImVec2(at.x + w, at.y + h), ThemeU32(Role(hovered ? 29 : 2)), CiScaled(12, c.s));
  dl->AddRect(at, ImVec2(at.x + w, at.y + h), ThemeU32(Role(5)), CiScaled(12, c.s), 0, std::max(1.0f, std::round(c.s)));
  const ImVec2 t(at.x + px, at.y + py);
  dl->AddText(t, ThemeU32(Role(50)), "Global settings...");
  out.rects[kCiGlobalSettings] = {t.x, t.y, t.x + title_w, t.y + lh, true};
  const ImVec2 sp = out.plan.summary_under ? ImVec2(t.x, t.y + lh + c.row_gap) : ImVec2(t.x + title_w + c.inline_gap, t.y);
  // A null font and a size of 0 make ImGui use the current font and size, the same ones the
  // summary was measured with.
  dl->AddText(nullptr, 0.0f, sp, ThemeU32(Role(8)), summary.c_str(), nullptr, wrap);
  out.rects[kCiGlobalSummary] = {sp.x, sp.y, sp.x + std::min(ss.x, wrap), sp.y + ss.y, true};
  // The same half sizes as the folded arrow in CardHead, which keeps the arrows alike.
  const float r4 = std::round(4 * c.s) / 2, r7 = std::round(7 * c.s) / 2;
  const ImVec2 cc(std::round(at.x + w - px - a / 2), std::round(at.y + h / 2));
  dl->AddTriangleFilled(ImVec2(cc.x - r4, cc.y - r7), ImVec2(cc.x + r4, cc.y), ImVec2(cc.x - r4, cc.y + r7),
                        ThemeU32(Role(9)));
}

}  // namespace

// Runs one frame of the inspector: derive the texts, measure, plan, then draw. The plan must be
// stored in the output before the first card is drawn, because the cards read it from there.
CacheInspectorOut DrawCacheInspector(CacheInspectorViewState& state, const CacheInspectorModel& model,
                                     const CacheInspectorMetrics& metrics) {
  CacheInspectorOut out;
  const float s = model.ui_scale > 0.0f ? model.ui_scale : 1.0f;
  const CiFonts& fonts = model.fonts;
  out.health = CiHealthOf(model.decode);
  const CiNotices notices = CiNoticesFor(model.decode);
  out.notices = notices.list;
  const CiDecodeRow row_a = DecodeRowFor(false, model.decode.a, model.decode.fps);
  const CiDecodeRow row_b = DecodeRowFor(true, model.decode.b, model.decode.fps);
  const std::string summary = GlobalSettingsSummary(model.settings_digest);
  const std::string in_effect = CiInEffectText(model);

  // What the planner needs, measured in the fonts the cards use.
  CiPlanInput in;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  in.avail_w = avail.x;
  in.avail_h = avail.y;
  in.scale = s;
  in.track_b = model.decode.ab_mode;
  // Widths of the notices shown now go in one list and those of the reserved samples in another.
  // The samples are the ones ClipCard uses for its slot heights, so a change to one text belongs
  // in both places.
  for (const CiNotice& n : notices.list) in.notice_widths.push_back(MonoWidth(fonts, n.text));
  if (notices.reserve_tier)
    in.reserved_widths.push_back(
        MonoWidth(fonts, "Lowering the tier when too slow is Off (Preferences > Cache & Performance)."));
  if (notices.reserve_event)
    in.reserved_widths.push_back(
        MonoWidth(fonts, "Last: Decode too slow for 23.976 fps at 1/16: back to 1/16 (99999 s ago)"));
  auto tw = [](const char* t) { return ImGui::CalcTextSize(t).x; };
  in.has_in_effect = !in_effect.empty();
  in.in_effect_w = tw(in_effect.c_str());
  in.line_h = ImGui::GetTextLineHeight();
  // With a practically unlimited width nothing wraps, so this is the height of one line.
  in.small_line_h = MonoHeight(fonts, "Ag", FLT_MAX);
  in.frame_h = ImGui::GetFrameHeight();
  in.title_w = tw("This clip");
  // Takes the widest of the four health texts, so the layout does not change when the health does.
  for (int h = 0; h < 4; ++h) in.health_w = std::max(in.health_w, tw(CiHealthWords(h)));
  in.decode_label_w = tw(in.track_b ? "Decode B" : "Decode A");
  // Measures a sample and not the live reading, so changing digits do not make the layout switch
  // back and forth. DecodeRow reserves its height with the same sample.
  in.decode_value_w = MonoWidth(fonts, "999.9 ms / frame \xC2\xB7 budget 99.9 ms \xC2\xB7 at 1/8");
  in.cadence_w = MonoWidth(fonts,
                           "Since the clip opened: 999,999 due \xC2\xB7 99,999 late \xC2\xB7 99,999 lost \xC2\xB7 "
                           "longest loop 9999 ms");
  in.resolution_w = tw(CiResolutionText(model.tier_chosen, model.proxy_scale).c_str());
  // Mirrors the segmented strip in ClipCard: four gaps of 2, padding of 3 at both ends and 10 on
  // each side of every label. At scale 1 that is 114 pixels plus the label widths. Changing the
  // strip's spacing means changing it here too.
  in.pills_w = 4 * CiScaled(2, s) + 2 * CiScaled(3, s);
  for (const char* l : {"1/1", "1/2", "1/4", "1/8", "Smart RAM-Fit"}) in.pills_w += tw(l) + 2 * CiScaled(10, s);
  in.combo_w = ImGui::GetStyle().ItemInnerSpacing.x + tw("Proxy Resolution") + CiScaled(120, s);
  in.memory_title_w = tw("Memory");
  {
    const float v = ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize() * 0.9f, FLT_MAX, 0.0f, "999.9 / 999.9 GB").x;
    float largest = 0;
    for (const char* l : {"Player RAM", "VRAM Ring (Instant Scrub Cache)", "NVMe Scratch Disk"})
      largest = std::max(largest, tw(l));
    // One line for a meter needs its title, a gap and its value; a column needs only the wider of
    // the two.
    in.meter_row_w = largest + CiScaled(12, s) + v;
    in.meter_col_w = std::max(largest, v);
  }
  in.footer_w = MonoWidth(fonts,
                          "Active display texture 9999.9 MB \xC2\xB7 recycled buffers 99.99 / 99.99 GB \xC2\xB7 UI "
                          "9999 fps");
  in.computer_w =
      MonoWidth(fonts, "Computer 999 GB \xC2\xB7 other apps 999.9 GB (largest: abcdefghijklmnopqrstuvwx 999.9 GB)");
  in.gpu_w = MonoWidth(fonts, "GPU engine (beta): textures 99.9 GB \xC2\xB7 upload 99.9 GB");
  in.has_gpu = model.gpu_engine;
  in.free_w = tw("Free now 999.9 GB (on this computer)");
  in.held_w = MonoWidth(fonts, "Held at 999.9 GB: only 999.9 GB left free on the computer.");
  in.close_w = MonoWidth(fonts, "Close other apps to give the player more.");
  in.swap_w = MonoWidth(fonts, "The system will use the disk: slower, may crash.");
  // The same formula as the button widths in MemoryCard, rounding included.
  in.auto_w = std::round(tw("Auto") + 2 * CiScaled(10, s));
  in.minus_w = std::round(tw("-") + 2 * CiScaled(10, s));
  in.plus_w = std::round(tw("+") + 2 * CiScaled(10, s));
  in.value_w = tw("999 GB");
  in.global_w = tw("Global settings...");
  in.summary_w = tw(summary.c_str());
  in.complete = model.complete_level;
  in.settings_open = !model.settings_folded;
  // This is the height measured the last time the settings body was drawn, so it can lag one frame
  // behind a change in that body.
  in.settings_body_h = state.settings_body_h;
  in.details_open = !model.details_folded;
  for (int i = 0; i < kCiDetailCount; ++i) {
    in.detail_label_w = std::max(in.detail_label_w, tw(CiDetailLabel(i)));
    in.detail_value_w = std::max(in.detail_value_w, MonoWidth(fonts, CiDetailSample(i)));
  }
  out.plan = PlanCacheInspector(in, metrics);

  // The context refers to out itself, so the plan stored just above is visible to the cards
  // through it.
  Ctx c{model, fonts, out, s, CiScaled(metrics.row_gap, s), CiScaled(metrics.section_gap, s),
        CiScaled(metrics.card_gap, s), CiScaled(metrics.inline_gap, s)};
  // Copies for the page that the clip, memory and details cards draw with. They are not read back;
  // changes made by the user come through the output fields the cards fill.
  PrefsValues values = model.prefs;
  PrefsModel pm = model.prefs_model;
  PrefsOutput flags;
  PrefsViewDetail::Page page{&state.prefs_view, &values, &pm, &flags, s};
  const std::size_t marked_from = PrefsViewDetail::MarkedRowCount();
  if (fonts.regular) ImGui::PushFont(fonts.regular);
  // The order is fixed by the data as well as the look: the memory card may set out.prefs, and the
  // settings card continues from it.
  ClipCard(c, page, metrics, notices, row_a, row_b);
  MemoryCard(c, page, metrics);
  // The settings and details cards exist only at the complete level; the planner was given the
  // same flag.
  if (model.complete_level) {
    SettingsCard(c, state, metrics);
    DetailsCard(c, page, metrics);
  }
  GlobalButton(c, metrics, summary);
  if (fonts.regular) ImGui::PopFont();
  // The meters and rows are ours, not the Preferences window's.
  PrefsViewDetail::TakeMarkedRows(marked_from);
  ImGuiWindow* body = ImGui::GetCurrentWindow();
  // Combines the prediction with what ImGui reports for the window. ImGui works out ScrollMax when
  // the window begins, from content it already knows, so the plan covers a layout that has just
  // changed.
  out.scrolls = out.plan.scrolls || (body && body->ScrollMax.y > 0.0f);
  return out;
}
