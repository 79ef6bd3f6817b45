/*
 * Draws the colour panel in immediate mode from a model it only reads, and collects the user's
 * requests in a ColorPanelOutput. DrawColorPanel copies the model's grade into the output and
 * hands both to the rows in a View; the rows read and change that copy, so an edit made higher up
 * already shows in what is drawn below it in the same frame. Field changes pass through
 * EditFieldOn, while other requests are flags or indexes where -1 means nothing was asked.
 * Rectangles are recorded straight after each item, because the recording reads ImGui's last item.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "app/grading/color_panel_model.h"
#include "color/builtin_spaces.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_palette.h"

using R = ThemeRole;

// Clamping comes before the comparison, so pushing against a limit records nothing: with a maximum
// of 2 already stored, asking for 3 clamps to 2 and returns. Two changes of one field in a frame
// give two edits in order, the last of which matches the stored grade.
void EditFieldOn(ColorPanelOutput& out, ColorField field, float value) {
  const float v = ColorFieldClamp(field, value);
  if (v == ColorFieldGet(out.params, field)) return;
  ColorFieldSet(out.params, field, v);
  out.edits.push_back({field, v});
}

namespace ColorPanelDetail {

std::string Join(const std::vector<std::string>& items, const std::string& sep) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    // The separator goes in front of each item but the first, so one item comes back bare and an
    // empty list gives an empty string.
    if (i) s += sep;
    s += items[i];
  }
  return s;
}

const char* BuiltInTip(ColorTip tip) {
  // The texts stand in the order of ColorTip and are found by its number, so a new enumerator
  // needs its text at the same place and a higher kColorTipCount. A text left out would leave a
  // null entry at the end, from which TipText would build a string.
  static const char* kTexts[kColorTipCount] = {
      "Reset All Grading", "Toggle Edit Target (Track A/B)", "Channel: RGBA", "Channel: Red", "Channel: Green",
      "Channel: Blue", "Channel: Alpha", "Channel: Luminance (Rec. 709 Luma)", "Toggle Exposure Mode (Drag L/R)",
      "Toggle Gamma Mode (Drag L/R)", "Reset RGB Multiplier", "Reset Brightness", "Reset Contrast", "Reset Levels",
      "Reset Hue", "Reset Saturation", "Input Color Space", "Display Space", "Toggle Highlight Clipping",
      "Toggle 3D LUT", "Load .cube LUT..."};
  const int i = static_cast<int>(tip);
  return i >= 0 && i < kColorTipCount ? kTexts[i] : "";
}

// A text supplied by the model wins over the built-in one. A number out of range gives an empty
// text, which Tip then ignores.
std::string TipText(const ColorPanelModel& m, int tip) {
  if (tip < 0 || tip >= kColorTipCount) return "";
  if (!m.tip_texts[tip].empty()) return m.tip_texts[tip];
  return BuiltInTip(static_cast<ColorTip>(tip));
}

// Black stays 0.001 under white: with white at 0.5, a pointer at 0.8 gives 0.499. With white close
// to 0 the result can fall below 0, and EditFieldOn then clamps it to the field's range.
float LevelsBlackFromDrag(float p, float in_white) { return std::min(std::clamp(p, 0.0f, 1.0f), in_white - 0.001f); }
// The mirror of the black handle: with black at 0.4, a pointer at 0.1 gives 0.401.
float LevelsWhiteFromDrag(float p, float in_black) { return std::max(std::clamp(p, 0.0f, 1.0f), in_black + 0.001f); }

float LevelsGammaFromDrag(float p, float in_black, float in_white) {
  // Written as a negated test so that a span that is not a number is refused along with one that
  // is too small or reversed. DrawLevels makes no edit on the -1.
  if (!(in_white - in_black > 0.0001f)) return -1.0f;
  // The pointer's place is taken relative to the black to white span, and the limits keep the
  // logarithm finite and above zero. With black 0 and white 1, a pointer at 0.25 gives -log2(0.25)
  // = 2.
  const float a = std::clamp((std::clamp(p, 0.0f, 1.0f) - in_black) / (in_white - in_black), 0.001f, 0.999f);
  return ColorFieldClamp(ColorField::InGamma, -std::log2(a));
}

// The inverse of LevelsGammaFromDrag, so the handle rests where it was dropped: gamma 2 between 0
// and 1 gives 0.5 squared, 0.25. With black 0.2, white 0.8 and gamma 1 it stands at 0.2 + 0.5 *
// 0.6 = 0.5.
float LevelsGreyPosition(float in_black, float in_white, float in_gamma) {
  const float g = std::clamp(in_gamma, 0.1f, 10.0f);
  return std::clamp(in_black + std::pow(0.5f, g) * (in_white - in_black), 0.0f, 1.0f);
}

}  // namespace ColorPanelDetail

namespace {

using namespace ColorPanelDetail;

// A control counts as drawn when its centre is inside the visible part of its
// window (the colour stack scrolls and clips), so a test clicks only what shows.
void Visible(SessionUiRect& r) {
  // The clip belongs to the current window, so this must run inside the same window or child that
  // drew the control. A rectangle already marked as not drawn stays so.
  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  const ImVec2 c((r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f);
  r.drawn = r.drawn && clip.Contains(c);
}

// Call it right after the item and before the next one is submitted, or the rectangle of another
// control is recorded.
void Rec(SessionUiRect& r) {
  SessionUiLastItemRect(r);
  Visible(r);
}

// One call's context: the model, the output and the unit size.
struct View {
  // Both members are references, so a View must not outlive the DrawColorPanel call that made it.
  const ColorPanelModel& m;
  ColorPanelOutput& out;
  float s = 1.0f;
  bool editable = false;
  // Each length is rounded to whole pixels on its own, so sums must be built from the same terms
  // as the drawing: at scale 1.5, U(3) + U(3) is 10 pixels while U(6) is 9.
  float U(float n) const { return std::round(n * s); }
  // Line widths round as well but never vanish: 1.4 units at scale 1.5 give 2 pixels, and any
  // small scale still gives 1.
  float LineW() const { return std::max(1.0f, std::round(1.4f * s)); }
};

// The text goes to the screen and into the output. When several controls call this in a frame the
// last text stays, and an empty text leaves the earlier one in place.
void Tip(View& v, const std::string& text) {
  if (text.empty()) return;
  SetTooltipInHost("%s", text.c_str());
  v.out.tip = text;
}

// Scales the alpha the colour already has instead of setting it, and leaves the other channels
// alone: an opaque colour times 0.14 becomes 36 of 255.
ImU32 Alpha(ImU32 c, float f) {
  const int a = int(((c >> IM_COL32_A_SHIFT) & 0xFF) * f + 0.5f);
  return (c & ~IM_COL32_A_MASK) | (ImU32(std::clamp(a, 0, 255)) << IM_COL32_A_SHIFT);
}

// An invisible button gives the clicks and the look is painted over its rectangle. It stays
// ImGui's last item on return, which the callers rely on when they test for hover to show a tip.
bool Button(View&, const char* id, const char* label, ImVec2 size, ImU32 ground, ImU32 ink, ImU32 border,
            float radius, bool enabled, SessionUiRect* rect) {
  if (!enabled) ImGui::BeginDisabled();
  const bool clicked = ImGui::InvisibleButton(id, size) && enabled;
  if (!enabled) ImGui::EndDisabled();
  if (rect) Rec(*rect);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImU32 g = ground;
  // A fully transparent ground has nothing to fade, so on hover it takes the raised colour; other
  // grounds drop to 85 percent of their alpha.
  if (enabled && ImGui::IsItemHovered())
    g = ((ground >> IM_COL32_A_SHIFT) & 0xFF) == 0 ? ThemeU32(R::raised_bg) : Alpha(ground, 0.85f);
  dl->AddRectFilled(a, b, g, radius);
  if ((border >> IM_COL32_A_SHIFT) & 0xFF) dl->AddRect(a, b, border, radius, 0, 1.0f);
  // The size is measured without anything after a double hash, and the drawing below stops at the
  // same place, so the label stays centred.
  const ImVec2 ts = ImGui::CalcTextSize(label, nullptr, true);
  const ImVec2 at(std::round(a.x + (b.x - a.x - ts.x) * 0.5f), std::round(a.y + (b.y - a.y - ts.y) * 0.5f));
  dl->AddText(at, enabled ? ink : Alpha(ink, 0.45f), label, ImGui::FindRenderedTextEnd(label));
  return clicked;
}

const ColorFieldInfo& Info(ColorField f) {
  // The table is indexed by the enum's number, so its entries must stay in ColorField order. The
  // clamp keeps a number out of range inside the table.
  const int i = std::clamp(static_cast<int>(f), 0, kColorFieldCount - 1);
  return ColorFieldInfos()[i];
}

void DrawSliderRow(View& v, ColorField f, ImU32 swatch, bool has_swatch, const std::string& tip, float x, float w) {
  const ColorFieldInfo& info = Info(f);
  // The field's key scopes the identifiers, so each row can use the same "##v" and "##reset"
  // without sharing drag state with its neighbours.
  ImGui::PushID(info.key);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float fh = ImGui::GetFrameHeight();
  ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float ty = row.y + (fh - ImGui::GetTextLineHeight()) * 0.5f;
  if (has_swatch) {
    dl->AddRectFilled(ImVec2(x, row.y + v.U(3)), ImVec2(x + v.U(3), row.y + fh - v.U(3)), swatch,
                      std::round(1.5f * v.s));
    dl->AddText(ImVec2(x + v.U(9), ty), swatch, info.label);
  } else {
    dl->AddText(ImVec2(x, ty), ThemeU32(R::text_secondary), info.label);
  }
  ImGui::SetCursorScreenPos(ImVec2(x + v.U(116), row.y));
  // The field takes what the label column, the reset square and the gap leave: 400 pixels at scale
  // 1 with a frame height of 20 give 400 - 116 - 20 - 6 = 258. Below 48 units it stops shrinking
  // and the row runs past its width.
  ImGui::SetNextItemWidth(std::max(w - v.U(116) - fh - v.U(6), v.U(48)));
  float value = ColorFieldGet(v.out.params, f);
  if (!v.editable) ImGui::BeginDisabled();
  // The clamp flag makes ImGui hold typed values to the range as well as dragged ones.
  if (ImGui::DragFloat("##v", &value, info.drag_speed, info.min, info.max, info.format, ImGuiSliderFlags_AlwaysClamp))
    EditFieldOn(v.out, f, value);
  // Read here because the drag field must still be the last item; the reset button submitted
  // further down would take its place.
  const float wheel = SkinItemWheelNotches();
  if (!v.editable) ImGui::EndDisabled();
  // The step starts from the output's value, not from the local copy, so it adds to a drag made in
  // the same frame.
  if (wheel != 0.0f && v.editable) EditFieldOn(v.out, f, ColorFieldGet(v.out.params, f) + wheel * info.wheel_step);
  Rec(v.out.fields[static_cast<int>(f)]);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) Tip(v, tip.empty() ? std::string(info.label) : tip);
  ImGui::SameLine(0, v.U(6));
  if (!v.editable) ImGui::BeginDisabled();
  const bool reset = ImGui::InvisibleButton("##reset", ImVec2(fh, fh));
  if (!v.editable) ImGui::EndDisabled();
  Rec(v.out.field_resets[static_cast<int>(f)]);
  const bool hov = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  if (hov && v.editable) dl->AddRectFilled(a, b, ThemeU32(R::reset_btn_hover), v.U(2));
  DrawSkinResetArrow(ImGui::GetWindowDrawList(), ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f),
                     ThemeU32(!v.editable ? R::text_disabled : (hov ? R::text : R::text_muted)), v.s);
  if (hov) Tip(v, std::string("Reset ") + info.label);
  // Going through EditFieldOn means that resetting a field that is already neutral records no
  // edit.
  if (reset && v.editable) EditFieldOn(v.out, f, ColorFieldNeutral(f));
  ImGui::PopID();
}

// The input space as a colour space of the OCIO configuration in use.
void DrawOcioInputRow(View& v, float x, float w) {
  ImGui::PushID("ocio_input");
  const float fh = ImGui::GetFrameHeight();
  ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
  const ImVec2 row = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddText(ImVec2(x, row.y + (fh - ImGui::GetTextLineHeight()) * 0.5f),
                                      ThemeU32(R::text_secondary), "Input Color Space");
  ImGui::SetCursorScreenPos(ImVec2(x + v.U(116), row.y));
  ImGui::SetNextItemWidth(std::max(w - v.U(116), v.U(60)));
  // The list is used without a test, so the caller must have found it set, as DrawStageBody does.
  const std::vector<std::string>& names = *v.m.ocio_spaces;
  const std::string& shown = v.m.shown_space_name;
  if (!v.editable) ImGui::BeginDisabled();
  const bool open = BeginComboInHost("##v", shown.empty() ? "(none)" : shown.c_str());
  if (open) {
    for (size_t i = 0; i < names.size(); ++i) {
      const bool selected = !shown.empty() && names[i] == shown;
      // Choosing the name already shown asks for nothing. Names are compared by text, so if a name
      // stood twice in the list both entries would be marked as selected.
      if (ImGui::Selectable(names[i].c_str(), selected) && names[i] != shown)
        v.out.ocio_input_space = static_cast<int32_t>(i);
      if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  // An open list uses the wheel for its own scrolling, so the row takes no notches then.
  const float wheel = open ? 0.0f : SkinItemWheelNotches();
  if (!v.editable) ImGui::EndDisabled();
  // Recorded in the slot of the plain input space combo, so the control is found in one place
  // whichever of the two rows is drawn.
  Rec(v.out.fields[static_cast<int>(ColorField::InputSpace)]);
  if (wheel != 0.0f && v.editable && !names.empty()) {
    // Stays -1 when the shown space is not in the list; one notch in either direction then lands
    // on the first entry.
    int cur = -1;
    for (size_t i = 0; i < names.size(); ++i)
      if (!shown.empty() && names[i] == shown) cur = static_cast<int>(i);
    // Turning the wheel up moves towards the start of the list: from entry 3, one notch up gives
    // 2. The ends hold and do not wrap around.
    const int next = std::clamp(cur - int(wheel), 0, static_cast<int>(names.size()) - 1);
    if (next != cur) v.out.ocio_input_space = next;
  }
  if (!open && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    Tip(v, "The color spaces of the OCIO config in use");
  if (!v.m.shown_space_note.empty()) {
    ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
    ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(R::text_muted));
    ImGui::PushTextWrapPos(x + w);
    ImGui::TextUnformatted(v.m.shown_space_note.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  ImGui::PopID();
}

// The stored value is the index of the chosen name, kept as a float like the other fields.
// InputSpace and DisplaySpace both use this row.
void DrawComboRow(View& v, ColorField f, const std::vector<std::string>& names, const std::string& tip, float x,
                  float w) {
  const ColorFieldInfo& info = Info(f);
  ImGui::PushID(info.key);
  const float fh = ImGui::GetFrameHeight();
  ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
  const ImVec2 row = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddText(ImVec2(x, row.y + (fh - ImGui::GetTextLineHeight()) * 0.5f),
                                      ThemeU32(R::text_secondary), info.label);
  ImGui::SetCursorScreenPos(ImVec2(x + v.U(116), row.y));
  ImGui::SetNextItemWidth(std::max(w - v.U(116), v.U(60)));
  const int cur = static_cast<int>(ColorFieldGet(v.out.params, f));
  // The list stops at the shorter of the names and the field's range, so no entry is offered that
  // EditFieldOn would clamp to another: six names with a maximum of 3 give four entries.
  const int count = std::min<int>(static_cast<int>(names.size()), static_cast<int>(info.max) + 1);
  // An index with no name shows a dash; the stored value stays untouched until the user picks
  // something.
  const char* shown = cur >= 0 && cur < count ? names[cur].c_str() : "-";
  if (!v.editable) ImGui::BeginDisabled();
  const bool open = BeginComboInHost("##v", shown);
  if (open) {
    for (int i = 0; i < count; ++i)
      if (ImGui::Selectable(names[i].c_str(), i == cur) && i != cur) EditFieldOn(v.out, f, float(i));
    ImGui::EndCombo();
  }
  const float wheel = open ? 0.0f : SkinItemWheelNotches();
  if (!v.editable) ImGui::EndDisabled();
  Rec(v.out.fields[static_cast<int>(f)]);
  if (wheel != 0.0f && v.editable) {
    // The inner maximum keeps the upper bound at 0 for an empty list, since std::clamp needs its
    // bounds in order.
    const int next = std::clamp(cur - int(wheel), 0, std::max(count - 1, 0));
    if (next != cur) EditFieldOn(v.out, f, float(next));
  }
  if (!open && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) Tip(v, tip);
  ImGui::PopID();
}

// The height a levels field's label takes in a column `w` wide: it wraps
// there ("Midtones (Gamma)" would run into its neighbour).
float LevelsLabelHeight(ColorField f, float w) {
  // The scale must equal the one DrawLevelsField draws its label with, or the reserved height
  // would not fit the wrapped text. It belongs to the window and stays in force, so it is put back
  // to 1 before returning.
  ImGui::SetWindowFontScale(0.82f);
  const float h = ImGui::CalcTextSize(Info(f).label, nullptr, false, std::max(1.0f, w)).y;
  ImGui::SetWindowFontScale(1.0f);
  return h;
}

void DrawLevelsField(View& v, ColorField f, float w, float label_h) {
  const ColorFieldInfo& info = Info(f);
  ImGui::PushID(info.key);
  // Label and field form one group, so after the call the last item covers both, and DrawLevels
  // reads the column's bottom from it.
  ImGui::BeginGroup();
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(R::text_muted));
  ImGui::SetWindowFontScale(0.82f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // ImGui takes the wrap position in window coordinates, so it is built from GetCursorPos and not
  // from the screen position held in `at`.
  ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + std::max(1.0f, w));
  ImGui::TextUnformatted(info.label);
  ImGui::PopTextWrapPos();
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopStyleColor();
  // The fields of the three columns stay on one line under the tallest label.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + label_h + ImGui::GetStyle().ItemSpacing.y));
  ImGui::SetNextItemWidth(w);
  float value = ColorFieldGet(v.out.params, f);
  if (!v.editable) ImGui::BeginDisabled();
  if (ImGui::DragFloat("##v", &value, info.drag_speed, info.min, info.max, info.format, ImGuiSliderFlags_AlwaysClamp))
    EditFieldOn(v.out, f, value);
  const float wheel = SkinItemWheelNotches();
  if (!v.editable) ImGui::EndDisabled();
  if (wheel != 0.0f && v.editable) EditFieldOn(v.out, f, ColorFieldGet(v.out.params, f) + wheel * info.wheel_step);
  Rec(v.out.fields[static_cast<int>(f)]);
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    Tip(v, std::string(info.label) + "\n" + TipText(v.m, int(ColorTip::ResetLevels)));
  ImGui::EndGroup();
  ImGui::PopID();
}

// Stacks the histogram box, the track with its handles, the three input fields, the output pair
// with its ramp, and the pickers with Auto. These parts share v.out.params, so a handle dragged
// here already changes the number in the field under it.
void DrawLevels(View& v, float x, float w) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
  const ImVec2 b0 = ImGui::GetCursorScreenPos();
  const ImVec2 b1(b0.x + w, b0.y + v.U(64));
  ImGui::Dummy(ImVec2(w, v.U(64)));
  // The box is laid out by hand, so its rectangle is filled in directly and then put through the
  // same visibility test as the other controls.
  v.out.levels_histogram = {b0.x, b0.y, b1.x, b1.y, true};
  Visible(v.out.levels_histogram);
  dl->AddRectFilled(b0, b1, ThemeU32(R::scope_bg), v.U(6));
  if (v.m.draw_levels_histogram) {
    // The clip is intersected with the current one, so the callback can paint neither outside the
    // box nor outside the scrolled stack.
    dl->PushClipRect(b0, b1, true);
    v.m.draw_levels_histogram(b0.x, b0.y, b1.x, b1.y);
    dl->PopClipRect();
  }
  dl->AddRect(b0, b1, ThemeU32(R::scope_grid), v.U(6));
  // Track and the three handles hanging from it.
  const float band = b1.y + v.U(6), mid = band + v.U(6);
  dl->AddLine(ImVec2(b0.x, mid), ImVec2(b1.x, mid), ThemeU32(R::levels_track), v.U(2));
  const GradingParams& g = v.out.params;
  // The places are taken before the loop, so a drag handled inside it moves the triangle only when
  // the next frame starts from the new grade.
  const float pos[3] = {std::clamp(g.in_black, 0.0f, 1.0f), LevelsGreyPosition(g.in_black, g.in_white, g.in_gamma),
                        std::clamp(g.in_white, 0.0f, 1.0f)};
  static const char* kIds[3] = {"##handle_black", "##handle_grey", "##handle_white"};
  // Identifiers, fields and greys run in parallel by handle number: 0 black, 1 grey, 2 white. The
  // positions above and the branches below count on the same order.
  static const ColorField kFields[3] = {ColorField::InBlack, ColorField::InGamma, ColorField::InWhite};
  static const int kGrey[3] = {0, 128, 255};
  for (int i = 0; i < 3; ++i) {
    const float cx = std::round(b0.x + pos[i] * w);
    ImGui::SetCursorScreenPos(ImVec2(cx - v.U(8), mid - v.U(8)));
    ImGui::SetItemAllowOverlap();
    if (!v.editable) ImGui::BeginDisabled();
    ImGui::InvisibleButton(kIds[i], ImVec2(v.U(16), v.U(16)));
    // Handles are 16 units wide and cover one another when the levels lie close together; this
    // lets one submitted later take the pointer where they overlap.
    ImGui::SetItemAllowOverlap();
    const bool held = ImGui::IsItemActive(), hov = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    if (!v.editable) ImGui::EndDisabled();
    Rec(v.out.levels_handles[i]);
    const ImU32 fill = IM_COL32(kGrey[i], kGrey[i], kGrey[i], 255);
    const ImVec2 t0(cx, mid), t1(cx - v.U(6), mid + v.U(12)), t2(cx + v.U(6), mid + v.U(12));
    dl->AddTriangleFilled(t0, t1, t2, fill);
    dl->AddTriangle(t0, t1, t2, ThemeU32(hov || held ? R::accent : R::text), 1.0f);
    if (hov || held) Tip(v, std::string(Info(kFields[i]).label) + ": drag");
    // Without movement nothing is set, so a press slightly off the handle's centre does not make
    // the value jump to the pointer.
    if (held && v.editable && ImGui::GetIO().MouseDelta.x != 0.0f) {
      const float p = std::clamp((ImGui::GetIO().MousePos.x - b0.x) / std::max(w, 1.0f), 0.0f, 1.0f);
      // Each end is held off the other's current value, so the two cannot cross. The gamma value
      // is left alone, so the grey handle shifts in proportion: moving black from 0 to 0.2, with
      // white at 1 and gamma 1, takes it from 0.5 to 0.6.
      if (i == 0) EditFieldOn(v.out, ColorField::InBlack, LevelsBlackFromDrag(p, v.out.params.in_white));
      if (i == 2) EditFieldOn(v.out, ColorField::InWhite, LevelsWhiteFromDrag(p, v.out.params.in_black));
      if (i == 1) {
        const float gm = LevelsGammaFromDrag(p, v.out.params.in_black, v.out.params.in_white);
        // A negative result means black and white are too close for the grey handle, and the gamma
        // then keeps its value.
        if (gm >= 0.0f) EditFieldOn(v.out, ColorField::InGamma, gm);
      }
    }
  }
  // Input fields in three columns.
  const float col = std::floor((w - 2 * v.U(6)) / 3);
  const float fy = band + v.U(12) + v.U(6);
  float label_h = 0.0f;
  // The three labels are measured before the first field is drawn, because each column needs the
  // tallest one to place its own field.
  for (int i = 0; i < 3; ++i) label_h = std::max(label_h, LevelsLabelHeight(kFields[i], col));
  float fields_bottom = fy;
  for (int i = 0; i < 3; ++i) {
    ImGui::SetCursorScreenPos(ImVec2(x + i * (col + v.U(6)), fy));
    DrawLevelsField(v, kFields[i], col, label_h);
    fields_bottom = std::max(fields_bottom, ImGui::GetItemRectMax().y);
  }
  ImGui::SetCursorScreenPos(ImVec2(x, fields_bottom + ImGui::GetStyle().ItemSpacing.y));
  // Output row.
  ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y + v.U(8)));
  const float oy = ImGui::GetCursorScreenPos().y;
  ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(R::text_muted));
  ImGui::TextUnformatted("Output");
  ImGui::PopStyleColor();
  const float ow = v.U(64);
  for (int k = 0; k < 2; ++k) {
    const ColorField f = k == 0 ? ColorField::OutBlack : ColorField::OutWhite;
    // The black field starts at the second column and the white one ends at the right edge, which
    // leaves the space between them for the ramp.
    const float fx = k == 0 ? x + col + v.U(6) : x + w - ow;
    ImGui::SetCursorScreenPos(ImVec2(fx, oy));
    const ColorFieldInfo& info = Info(f);
    ImGui::PushID(info.key);
    ImGui::SetNextItemWidth(ow);
    float value = ColorFieldGet(v.out.params, f);
    if (!v.editable) ImGui::BeginDisabled();
    if (ImGui::DragFloat("##v", &value, info.drag_speed, info.min, info.max, info.format, ImGuiSliderFlags_AlwaysClamp))
      EditFieldOn(v.out, f, value);
    const float wheel = SkinItemWheelNotches();
    if (!v.editable) ImGui::EndDisabled();
    if (wheel != 0.0f && v.editable) EditFieldOn(v.out, f, ColorFieldGet(v.out.params, f) + wheel * info.wheel_step);
    Rec(v.out.fields[static_cast<int>(f)]);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      Tip(v, std::string(info.label) + "\n" + TipText(v.m, int(ColorTip::ResetLevels)));
    ImGui::PopID();
  }
  {
    const float gx0 = x + col + v.U(6) + ow + v.U(6), gx1 = x + w - ow - v.U(6);
    const float cy = oy + ImGui::GetFrameHeight() * 0.5f;
    // In a narrow panel the two fields leave no space between them, and the ramp is left out.
    if (gx1 > gx0) {
      auto grey = [](float l) {
        const int c = int(std::round(255.0f * std::clamp(l, 0.0f, 1.0f)));
        return IM_COL32(c, c, c, 255);
      };
      const ImU32 l = grey(v.out.params.out_black), r = grey(v.out.params.out_white);
      // The corners go clockwise from the top left, so the left side gets the black level and the
      // right side the white one. An output black above the output white simply shows a ramp that
      // darkens.
      dl->AddRectFilledMultiColor(ImVec2(gx0, cy - v.U(4)), ImVec2(gx1, cy + v.U(4)), l, r, r, l);
    }
  }
  // Pickers and Auto.
  ImGui::SetCursorScreenPos(ImVec2(x, oy + ImGui::GetFrameHeight() + v.U(6)));
  static const char* kPickers[3] = {"Black picker", "Gray picker", "White picker"};
  static const char* kPickTips[3] = {"Click a pixel: its luminance becomes Input Black",
                                     "Click a pixel: the RGB Multiplier makes it neutral gray",
                                     "Click a pixel: its luminance becomes Input White"};
  float py = ImGui::GetCursorScreenPos().y;
  float px = x;
  // An empty reason is the permission: the same string that disables the three buttons becomes
  // their tip.
  const bool pick_ok = v.editable && v.m.pick_why.empty();
  for (int i = 0; i < 3; ++i) {
    const float bw = ImGui::CalcTextSize(kPickers[i]).x + v.U(20);
    // A picker that would pass the body's edge starts the next line, whole.
    if (i > 0 && px + bw > x + w) {
      px = x;
      py += v.U(28) + v.U(6);
    }
    ImGui::SetCursorScreenPos(ImVec2(px, py));
    ImGui::PushID(i);
    const bool armed = v.m.armed_picker == i;
    // The click is reported whether or not the picker is armed. The view keeps no picker state;
    // what it paints as armed comes from the next model.
    if (Button(v, "##picker", kPickers[i], ImVec2(bw, v.U(28)),
               armed ? Alpha(ThemeU32(R::accent), 0.14f) : ThemeU32(R::raised_bg), ThemeU32(R::text_secondary),
               armed ? ThemeU32(R::accent) : ThemeU32(R::field_border), v.U(6), pick_ok, &v.out.pickers[i]))
      v.out.picker = i;
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      Tip(v, !v.m.pick_why.empty() ? v.m.pick_why
                                   : std::string(kPickTips[i]) + (armed ? "\nClick again to put it away" : ""));
    ImGui::PopID();
    px += bw + v.U(6);
  }
  const float aw = ImGui::CalcTextSize("Auto").x + v.U(20);
  float ay = py;
  // px already includes the gap after the last picker. With 300 pixels, px at 250 and a 52 pixel
  // button, 302 would overlap, so Auto moves down a line and stays at the right edge.
  if (px + aw > x + w) ay = py + v.U(28) + v.U(6);
  ImGui::SetCursorScreenPos(ImVec2(x + w - aw, ay));
  if (Button(v, "##levels_auto", "Auto", ImVec2(aw, v.U(28)), ThemeU32(R::transparent), ThemeU32(R::link_text),
             ThemeU32(R::transparent), v.U(6), v.editable && v.m.auto_why.empty(), &v.out.levels_auto_rect))
    v.out.levels_auto = true;
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    Tip(v, !v.m.auto_why.empty() ? v.m.auto_why : std::string("Auto: set the levels from the picture's histogram"));
}

// A list given by the model replaces the built-in names; a null pointer falls back to them.
const std::vector<std::string>& InputNames(const ColorPanelModel& m) {
  return m.input_space_names ? *m.input_space_names : InputSpaceNames();
}
const std::vector<std::string>& DisplayNames(const ColorPanelModel& m) {
  return m.display_space_names ? *m.display_space_names : DisplaySpaceNames();
}

// Draws the controls of one stage between x and x + w, starting at the current cursor.
// DrawStageBlock wraps the call in a group and measures it afterwards, so a new stage only has to
// leave its items submitted for the frame around it to fit.
void DrawStageBody(View& v, ColorStage k, float x, float w) {
  using F = ColorField;
  auto tip = [&](ColorTip t) { return TipText(v.m, int(t)); };
  switch (k) {
    case ColorStage::InputSpace:
      if (v.m.ocio_spaces) DrawOcioInputRow(v, x, w);
      else DrawComboRow(v, F::InputSpace, InputNames(v.m), tip(ColorTip::InputSpace), x, w);
      break;
    case ColorStage::WhiteBalance:
      // The colour 0 is a filler here: the row reads its swatch only when has_swatch is true.
      DrawSliderRow(v, F::WbTemp, 0, false, "WB Temp: cool (-1) to warm (+1)", x, w);
      DrawSliderRow(v, F::WbTint, 0, false, "WB Tint: magenta (-1) to green (+1)", x, w);
      DrawSliderRow(v, F::OffsetR, ThemeU32(R::channel_r), true, "Offset (Lift), red", x, w);
      DrawSliderRow(v, F::OffsetG, ThemeU32(R::channel_g), true, "Offset (Lift), green", x, w);
      DrawSliderRow(v, F::OffsetB, ThemeU32(R::channel_b), true, "Offset (Lift), blue", x, w);
      break;
    case ColorStage::RgbGain: {
      DrawSliderRow(v, F::GainR, ThemeU32(R::channel_r), true, tip(ColorTip::ResetRgbMultiplier), x, w);
      DrawSliderRow(v, F::GainG, ThemeU32(R::channel_g), true, tip(ColorTip::ResetRgbMultiplier), x, w);
      DrawSliderRow(v, F::GainB, ThemeU32(R::channel_b), true, tip(ColorTip::ResetRgbMultiplier), x, w);
      break;
    }
    case ColorStage::Exposure: DrawSliderRow(v, F::Exposure, 0, false, tip(ColorTip::ExposureMode), x, w); break;
    case ColorStage::Levels: DrawLevels(v, x, w); break;
    case ColorStage::BrightnessContrast:
      DrawSliderRow(v, F::Brightness, 0, false, tip(ColorTip::ResetBrightness), x, w);
      DrawSliderRow(v, F::Contrast, 0, false, tip(ColorTip::ResetContrast), x, w);
      break;
    case ColorStage::HueSaturation:
      DrawSliderRow(v, F::Hue, 0, false, tip(ColorTip::ResetHue), x, w);
      DrawSliderRow(v, F::Saturation, 0, false, tip(ColorTip::ResetSaturation), x, w);
      ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
      if (v.m.draw_hue_ranges_editor) {
        // The group turns whatever the callback draws into a single item, so that one recorded
        // rectangle covers the whole editor.
        ImGui::BeginGroup();
        v.m.draw_hue_ranges_editor(w);
        ImGui::EndGroup();
        Rec(v.out.hue_range);
      } else {
        ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(R::text_disabled));
        ImGui::TextUnformatted("Range");
        ImGui::PopStyleColor();
      }
      break;
    case ColorStage::Curves:
      ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
      ImGui::BeginGroup();
      if (v.m.draw_curves_editor) v.m.draw_curves_editor(w);
      ImGui::EndGroup();
      break;
    case ColorStage::Gamma: DrawSliderRow(v, F::Gamma, 0, false, tip(ColorTip::GammaMode), x, w); break;
    case ColorStage::DisplayLut: {
      DrawComboRow(v, F::DisplaySpace, DisplayNames(v.m), tip(ColorTip::DisplaySpace), x, w);
      ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
      bool lut = v.m.lut_on;
      // The output carries the wanted state, 1 or 0, and the model is left as it is. The box also
      // works while the grade cannot be edited, as does the load button below.
      if (ImGui::Checkbox("Enable 3D LUT", &lut)) v.out.lut_on = lut ? 1 : 0;
      Rec(v.out.lut);
      if (ImGui::IsItemHovered()) Tip(v, tip(ColorTip::Lut));
      if (!v.m.lut_name.empty()) {
        ImGui::SameLine(0, v.U(10));
        ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(R::text_muted));
        ImGui::TextUnformatted(v.m.lut_name.c_str());
        ImGui::PopStyleColor();
      }
      ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
      if (Button(v, "##load_lut", "Load .cube LUT...", ImVec2(w, v.U(30)), ThemeU32(R::raised_bg), ThemeU32(R::text),
                 ThemeU32(R::field_border), v.U(6), true, &v.out.load_lut_rect))
        v.out.load_lut = true;
      if (ImGui::IsItemHovered()) Tip(v, tip(ColorTip::LoadLut));
      auto muted_wrapped = [&](const std::string& text) {
        ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
        ImGui::PushStyleColor(ImGuiCol_Text, ThemeU32(R::text_muted));
        ImGui::PushTextWrapPos(x + w);
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
      };
      if (!v.m.ocio_line.empty()) muted_wrapped(v.m.ocio_line);
      if (!v.m.cdl_line.empty()) {
        if (v.m.row_has_cdl) {
          ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
          bool shown = v.m.cdl_shown;
          // This reports a flip and not the new state, so whoever applies it has to know whether
          // the CDL is shown now.
          if (ImGui::Checkbox("Apply CDL##cdl_on", &shown)) v.out.toggle_cdl = true;
          if (ImGui::IsItemHovered()) Tip(v, "The shot's ASC CDL, after the grade and before the display");
        }
        muted_wrapped(v.m.cdl_line);
      }
      break;
    }
  }
}

// The lids are two quadratic curves whose control points lie 8 units above and below the centre.
// Such a curve reaches only half way to its control point, so at scale 1 the eye is 16 pixels wide
// and 8 high.
void EyeGlyph(View& v, ImVec2 c, ImU32 col, bool off) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float h = v.U(8);
  dl->AddBezierQuadratic(ImVec2(c.x - h, c.y), ImVec2(c.x, c.y - h), ImVec2(c.x + h, c.y), col, v.LineW());
  dl->AddBezierQuadratic(ImVec2(c.x - h, c.y), ImVec2(c.x, c.y + h), ImVec2(c.x + h, c.y), col, v.LineW());
  dl->AddCircle(c, v.U(2), col, 12, v.LineW());
  if (off) {
    const float d = v.U(16) * 5.5f / 16.0f;
    dl->AddLine(ImVec2(c.x - d, c.y + d), ImVec2(c.x + d, c.y - d), col, v.LineW());
  }
}

// Points down for an open block and to the right for a closed one, within the same square around
// its centre.
void Chevron(View& v, ImVec2 c, ImU32 col, bool down) {
  const float h = v.U(4);
  ImVec2 p[3];
  if (down) {
    p[0] = ImVec2(c.x - h, c.y - h * 0.5f), p[1] = ImVec2(c.x, c.y + h * 0.5f), p[2] = ImVec2(c.x + h, c.y - h * 0.5f);
  } else {
    p[0] = ImVec2(c.x - h * 0.5f, c.y - h), p[1] = ImVec2(c.x + h * 0.5f, c.y), p[2] = ImVec2(c.x - h * 0.5f, c.y + h);
  }
  ImGui::GetWindowDrawList()->AddPolyline(p, 3, col, 0, v.LineW());
}

std::string Cut(const std::string& text, float room) {
  if (ImGui::CalcTextSize(text.c_str()).x <= room) return text;
  std::string t = text;
  // The dots are part of the measured width, so the shortened text with its dots fits the room.
  while (!t.empty() && ImGui::CalcTextSize((t + "...").c_str()).x > room) {
    t.pop_back();
    while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
  }
  // When not even one character fits beside the dots the result is empty, so bare dots are not
  // drawn.
  return t.empty() ? std::string() : t + "...";
}

// Draws one stage: a head row with eye, title, summary, reset and chevron, and the body under it
// when open. The head's clicks are handled before the body is drawn, so a reset or a fold takes
// effect in the same frame. The cursor ends below the block, ready for the next one.
void DrawStageBlock(View& v, ColorStage k, bool in_pipeline, float L, float Wr) {
  const int ki = static_cast<int>(k);
  const ColorStageInfo& info = ColorStages()[ki];
  // Curves is the only stage that can lack an editor. Its row then stays closed and greyed, with
  // the eye, reset and head disabled.
  const bool has_editor = !(k == ColorStage::Curves && !v.m.draw_curves_editor);
  ImGui::PushID(info.key);
  ImGuiStorage* st = ImGui::GetStateStorage();
  const ImGuiID open_id = ImGui::GetID("##open");
  // The bit gives only the default: with a mask of 4, stage 2 starts open. Reading stores nothing,
  // so the stage follows the mask until its first toggle, after which the stored value wins.
  bool open = has_editor && st->GetBool(open_id, (v.m.stages_open_at_first >> ki) & 1u);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The background needs the block's height, which is known only after the body is drawn, so
  // content goes to channel 1 and the background later to channel 0 beneath it. ImGui cannot nest
  // this split, so nothing in a body may split the same draw list again.
  dl->ChannelsSplit(2);
  dl->ChannelsSetCurrent(1);
  const float T = ImGui::GetCursorScreenPos().y;
  const float rh = v.U(28);
  v.out.stage_rows[ki] = {L, T, L + Wr, T + rh, true};
  Visible(v.out.stage_rows[ki]);
  if (!has_editor) v.out.curves_row = v.out.stage_rows[ki];
  const bool on = v.m.stage_on[ki];
  // Eye.
  const bool eye_ok = v.editable && has_editor;
  ImGui::SetCursorScreenPos(ImVec2(L + v.U(8), T + (rh - v.U(24)) * 0.5f));
  if (!eye_ok) ImGui::BeginDisabled();
  // Only the request is noted. The eye goes on showing the model's state for the rest of this
  // frame.
  if (ImGui::InvisibleButton("##eye", ImVec2(v.U(24), v.U(24))) && eye_ok) v.out.toggle_stage = ki;
  const bool eye_hov = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  if (!eye_ok) ImGui::EndDisabled();
  Rec(v.out.stage_eyes[ki]);
  {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    R col = !on ? R::text_disabled : (eye_ok && eye_hov ? R::text : R::text_secondary);
    if (!has_editor) col = R::text_disabled;
    EyeGlyph(v, ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f), ThemeU32(col), !on);
    if (eye_hov && eye_ok)
      Tip(v, on ? "Turn " + std::string(info.label) + " off (its values are kept)"
                : "Turn " + std::string(info.label) + " back on");
  }
  // Reset and head.
  const float reset_x = L + Wr - v.U(50);
  const float head_x0 = L + v.U(8) + v.U(24) + v.U(4);
  ImGui::SetCursorScreenPos(ImVec2(head_x0, T));
  if (!has_editor) ImGui::BeginDisabled();
  // The minimum of 1 matters in a very narrow panel: ImGui refuses a button of zero width and
  // gives negative sizes another meaning.
  const bool head = ImGui::InvisibleButton("##head", ImVec2(std::max(1.0f, reset_x - v.U(4) - head_x0), rh));
  const bool head_hov = ImGui::IsItemHovered();
  if (!has_editor) ImGui::EndDisabled();
  ImGui::SetCursorScreenPos(ImVec2(reset_x, T + (rh - v.U(22)) * 0.5f));
  if (!eye_ok) ImGui::BeginDisabled();
  const bool reset = ImGui::InvisibleButton("##reset", ImVec2(v.U(22), v.U(22))) && eye_ok;
  const bool reset_hov = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  if (!eye_ok) ImGui::EndDisabled();
  Rec(v.out.stage_resets[ki]);
  {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    if (reset_hov && eye_ok) dl->AddRectFilled(a, b, ThemeU32(R::reset_btn_hover), v.U(3));
    DrawSkinResetArrow(ImGui::GetWindowDrawList(), ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f),
                       ThemeU32(!eye_ok ? R::text_disabled : (reset_hov ? R::text : R::text_muted)), v.s);
    if (reset_hov && eye_ok)
      Tip(v, k == ColorStage::Levels ? TipText(v.m, int(ColorTip::ResetLevels)) : std::string(info.reset_label));
  }
  if (reset) {
    // Each field goes through EditFieldOn, so only those that were not neutral appear among the
    // edits.
    for (ColorField f : ColorStageFields(k)) EditFieldOn(v.out, f, ColorFieldNeutral(f));
    // Curves and hue ranges are not colour fields and have no entry in the edits. Their reset
    // shows in the output's grade, and reset_stage tells which stage it was.
    if (k == ColorStage::Curves) v.out.params.curves = CurveSet{};
    if (k == ColorStage::HueSaturation) v.out.params.hue_ranges = HueRanges{};
    v.out.reset_stage = ki;
  }
  // Chevron.
  bool chevron = false;
  const ImVec2 chev_c(L + Wr - v.U(8) - v.U(7), T + rh * 0.5f);
  if (has_editor) {
    ImGui::SetCursorScreenPos(ImVec2(L + Wr - v.U(8) - v.U(14), T));
    chevron = ImGui::InvisibleButton("##chevron", ImVec2(v.U(14), rh));
  }
  if ((head || chevron) && has_editor) {
    // The new state is stored and also used further down, so the body appears or goes in the frame
    // of the click.
    open = !open;
    st->SetBool(open_id, open);
    // Set on closing as well as on opening; stage_open tells which of the two happened.
    v.out.opened_stage = ki;
  }
  v.out.stage_open[ki] = open;
  if (has_editor) Chevron(v, chev_c, ThemeU32(R::text_disabled), open);
  // Title and summary.
  const char* title = in_pipeline ? (k == ColorStage::InputSpace ? "Input" : "Output") : info.label;
  const float th = ImGui::GetTextLineHeight();
  const float tx = L + v.U(42);
  dl->AddText(ImVec2(tx, T + (rh - th) * 0.5f), ThemeU32(has_editor ? R::text : R::text_muted), title);
  float after = tx + ImGui::CalcTextSize(title).x;
  if (info.is_new) {
    const ImVec2 ns = ImGui::CalcTextSize("new");
    const float bx = after + v.U(8), by = T + rh * 0.5f - v.U(8);
    dl->AddRectFilled(ImVec2(bx, by), ImVec2(bx + ns.x * 0.72f + v.U(12), by + ns.y * 0.72f + v.U(4)),
                      ThemeU32(R::badge_new_bg), v.U(4));
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize() * 0.72f, ImVec2(bx + v.U(6), by + v.U(2)),
                ThemeU32(R::badge_new_text), "new");
    // Moves the end of the title past the badge, which takes its width from the room left for the
    // summary.
    after = bx + ns.x * 0.72f + v.U(12);
  }
  std::string summary =
      !v.m.has_clips ? std::string("—")
                     : ColorStageSummary(v.out.params, k, InputNames(v.m), DisplayNames(v.m), v.m.lut_name, v.m.lut_on);
  // With an OCIO configuration the summary names its colour space. A note means the track is shown
  // as one of the built-in spaces, which is then added in brackets, or as a dash when the index
  // has no name.
  if (v.m.has_clips && k == ColorStage::InputSpace && v.m.ocio_spaces && !v.m.shown_space_name.empty()) {
    const std::vector<std::string>& in = InputNames(v.m);
    const int cur = v.out.params.input_space;
    summary = !v.m.shown_space_note.empty()
                  ? v.m.shown_space_name + " (shown as " + (cur >= 0 && cur < int(in.size()) ? in[cur] : "-") + ")"
                  : v.m.shown_space_name + " → ACEScg";
  }
  // A neutral stage is dimmed only when its summary is the bare dash. One that still has something
  // to tell, such as the name of a space, keeps the accent colour.
  const bool dim = !has_editor || !on || (ColorStageIsNeutral(v.out.params, k) && summary == "—");
  // The summary gets the space between title and reset with 8 units kept free at both ends: a
  // reset at 300 and a title ending at 120 leave 164 at scale 1.
  const std::string cut = Cut(summary, reset_x - v.U(8) - after - v.U(8));
  const float sw = ImGui::CalcTextSize(cut.c_str()).x;
  dl->AddText(ImVec2(reset_x - v.U(8) - sw, T + (rh - th) * 0.5f), ThemeU32(dim ? R::text_disabled : R::accent),
              cut.c_str());
  if (!has_editor && ImGui::IsMouseHoveringRect(ImVec2(L, T), ImVec2(L + Wr, T + rh))) Tip(v, "Curves: no editor here");
  float bottom = T + rh;
  if (open) {
    // The body is indented by the same 42 units as the title, so its rows line up under it, with
    // 12 units free at the right.
    const float bx = L + v.U(42), bw = std::max(v.U(120), Wr - v.U(54));
    ImGui::SetCursorScreenPos(ImVec2(bx, T + rh + v.U(4)));
    ImGui::BeginGroup();
    DrawStageBody(v, k, bx, bw);
    ImGui::EndGroup();
    bottom = std::max(T + rh, ImGui::GetItemRectMax().y + v.U(14));
    // The rounded ground goes to the lower channel now that the height is known; drawn in channel
    // 1 it would cover the controls.
    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(ImVec2(L, T), ImVec2(L + Wr, bottom), ThemeU32(R::field_bg), v.U(8));
    dl->AddRect(ImVec2(L, T), ImVec2(L + Wr, bottom), ThemeU32(R::separator), v.U(8));
  } else if (head_hov) {
    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(ImVec2(L, T), ImVec2(L + Wr, T + rh), Alpha(ThemeU32(R::raised_bg), 0.6f), v.U(8));
  }
  // Every split needs its merge, so an early return must not be added between the two.
  dl->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(L, bottom + v.U(2)));
  // The empty item makes ImGui count the moved cursor in the stack's content height; a bare cursor
  // move would leave the last block out of the scroll range.
  ImGui::Dummy(ImVec2(Wr, 0));
  ImGui::PopID();
}

// Lays out the title and four controls, numbered 0 targets, 1 Before / After, 2 Reset Grade and 3
// menu. Widths are measured first, then lines are assigned, and only then is anything but the
// title drawn, so a narrow panel wraps the controls instead of overlapping them.
void DrawOptions(View& v, float x, float W) {
  const float y = ImGui::GetCursorScreenPos().y;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float line = v.U(32), gap = v.U(8), lgap = v.U(6);
  // Title.
  const float fs = ImGui::GetFontSize() * 1.15f;
  const ImVec2 ts = ImGui::GetFont()->CalcTextSizeA(fs, FLT_MAX, 0, "Color");
  const ImVec2 tp(x, std::round(y + (line - ts.y) * 0.5f));
  dl->AddText(ImGui::GetFont(), fs, tp, ThemeU32(R::text), "Color");
  v.out.title = {tp.x, tp.y, tp.x + ts.x, tp.y + ts.y, true};
  // The title is painted text and not an item, so its hover is tested against the rectangle by
  // hand.
  if (!v.m.shot_name.empty() && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
      ImGui::IsMouseHoveringRect(tp, ImVec2(tp.x + ts.x, tp.y + ts.y)))
    Tip(v, "Color Correction: " + v.m.shot_name);
  // Widths.
  static const char* kTargets[3] = {"A", "B", "A+B"};
  float tw[3], group = v.U(3) * 2 + v.U(3) * 2;
  for (int i = 0; i < 3; ++i) {
    // The factor matches the font scale set around the target buttons further down; changing one
    // without the other would leave the labels off size.
    tw[i] = ImGui::CalcTextSize(kTargets[i]).x * 0.85f + v.U(20);
    group += tw[i];
  }
  const float widths[4] = {group, ImGui::CalcTextSize("Before / After").x + v.U(24),
                           ImGui::CalcTextSize("Reset Grade").x + v.U(20), v.U(32)};
  // Lines: each right-aligned.
  int line_of[4];
  float start_of[4];
  {
    int ln = 0;
    float ls = x + ts.x + gap;
    // When the targets do not fit beside the title, the controls begin on the second line and get
    // its full width.
    if (ls + widths[0] > x + W) ln = 1, ls = x;
    std::vector<int> items;
    float used = 0;
    // Places the collected controls as one right-aligned run on line n, but no further left than
    // `start`, so they cannot run into the title.
    auto flush = [&](int n, float start) {
      float total = 0;
      for (size_t j = 0; j < items.size(); ++j) total += widths[items[j]] + (j ? gap : 0);
      float cx = std::max(x + W - total, start);
      for (int it : items) {
        line_of[it] = n;
        start_of[it] = cx;
        cx += widths[it] + gap;
      }
      items.clear();
    };
    for (int i = 0; i < 4; ++i) {
      const float add = (items.empty() ? 0 : gap) + widths[i];
      // With 400 pixels, a start at 58, widths 120, 110, 90 and 32 and gaps of 8, the first three
      // end at 58 + 336 = 394. The menu would reach 434, so it opens the next line. A control
      // wider than its line is still placed, since a break needs something collected before it.
      if (!items.empty() && ls + used + add > x + W) {
        flush(ln, ls);
        ++ln, ls = x, used = 0;
      }
      used += (items.empty() ? 0 : gap) + widths[i];
      items.push_back(i);
    }
    flush(ln, ls);
    // The menu is the last control and so sits on the last line, which makes its line number plus
    // one the number of lines, the title's own included.
    v.out.options_lines = line_of[3] + 1;
  }
  auto top = [&](int i) { return y + line_of[i] * (line + lgap); };
  // Targets.
  {
    const ImVec2 a(start_of[0], top(0)), b(start_of[0] + widths[0], top(0) + line);
    dl->AddRectFilled(a, b, ThemeU32(R::app_bg), v.U(8));
    dl->AddRect(a, b, ThemeU32(R::separator), v.U(8));
    float bx = a.x + v.U(3);
    static const R kGround[3] = {R::track_a, R::track_b, R::text};
    for (int i = 0; i < 3; ++i) {
      // Track A needs only a loaded clip, while B and A+B also need one on track B.
      const bool enabled = v.m.has_clips && (i == 0 || v.m.track_b_has_clip);
      const bool current = v.m.edit_target == i;
      ImGui::SetCursorScreenPos(ImVec2(bx, a.y + v.U(3)));
      ImGui::PushID(i);
      ImGui::SetWindowFontScale(0.85f);
      const bool click = Button(v, "##target", kTargets[i], ImVec2(tw[i], v.U(26)),
                                current ? ThemeU32(kGround[i]) : ThemeU32(R::transparent),
                                current ? ThemeU32(R::segment_on_text) : ThemeU32(R::text_muted),
                                ThemeU32(R::transparent), v.U(6), enabled, &v.out.targets[i]);
      ImGui::SetWindowFontScale(1.0f);
      if (click && !current) v.out.edit_target = i;
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        const std::string et = TipText(v.m, int(ColorTip::EditTarget));
        if (i == 2) Tip(v, "A+B: every change is written on both tracks\n" + et);
        else if (i == 1) Tip(v, enabled ? et : std::string("Load a clip on track B first"));
        else Tip(v, enabled ? et : std::string("Load a clip first"));
      }
      ImGui::PopID();
      bx += tw[i] + v.U(3);
    }
  }
  // Before / After.
  ImGui::SetCursorScreenPos(ImVec2(start_of[1], top(1)));
  const bool ba = v.m.before_after_on;
  if (Button(v, "##before_after", "Before / After", ImVec2(widths[1], line),
             ba ? Alpha(ThemeU32(R::accent), 0.14f) : ThemeU32(R::raised_bg), ThemeU32(R::text),
             ba ? ThemeU32(R::accent) : ThemeU32(R::field_border), v.U(8), v.m.has_clips, &v.out.before_after))
    v.out.toggle_before_after = true;
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    Tip(v, ba ? "Before: the grade is cut on screen, and kept. Click to see it again."
              : "Before / after: cut the whole grade on screen, without losing it");
  // Reset Grade.
  ImGui::SetCursorScreenPos(ImVec2(start_of[2], top(2)));
  if (Button(v, "##reset_all", "Reset Grade", ImVec2(widths[2], line), ThemeU32(R::transparent),
             ThemeU32(R::text_secondary), ThemeU32(R::field_border), v.U(8), v.editable, &v.out.reset_all_rect)) {
    v.out.reset_all = true;
    // The whole grade is replaced without a single entry in the edits, so reset_all has to be read
    // along with them. The rows drawn after this already show neutral values.
    v.out.params = GradingParams{};
  }
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) Tip(v, TipText(v.m, int(ColorTip::ResetAll)));
  // Menu.
  ImGui::SetCursorScreenPos(ImVec2(start_of[3], top(3)));
  // The label is empty because the three dots are painted over the button. It stays enabled
  // without a clip, and the entries inside are disabled one by one.
  if (Button(v, "##menu", "", ImVec2(line, line), ThemeU32(R::raised_bg), ThemeU32(R::text_secondary),
             ThemeU32(R::field_border), v.U(8), true, &v.out.menu))
    ImGui::OpenPopup("##color_menu");
  {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    for (int d = -1; d <= 1; ++d)
      dl->AddCircleFilled(ImVec2(c.x + d * v.U(5), c.y), std::round(1.4f * v.s), ThemeU32(R::text_secondary));
    if (ImGui::IsItemHovered()) Tip(v, "Copy, paste, presets");
  }
  if (BeginPopupInHost("##color_menu")) {
    // Written only while the popup is open, as are the two item rectangles, which otherwise stay
    // at their defaults.
    v.out.menu_open = true;
    if (ImGui::MenuItem("Copy Grade", nullptr, false, v.m.has_clips)) v.out.copy_grade = true;
    Rec(v.out.menu_items[0]);
    // Pasting changes the grade and so needs an editable one, while copying needs only a clip.
    if (ImGui::MenuItem("Paste Grade", nullptr, false, v.editable && v.m.has_copied_grade)) v.out.paste_grade = true;
    Rec(v.out.menu_items[1]);
    ImGui::Separator();
    if (ImGui::BeginMenu("Presets")) {
      if (v.m.preset_names.empty()) ImGui::MenuItem("No presets yet", nullptr, false, false);
      for (size_t i = 0; i < v.m.preset_names.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::MenuItem(v.m.preset_names[i].c_str(), nullptr, false, v.editable))
          v.out.apply_preset = static_cast<int32_t>(i);
        ImGui::PopID();
      }
      ImGui::Separator();
      if (ImGui::MenuItem("Save as Preset...", nullptr, false, v.m.has_clips)) v.out.save_preset = true;
      if (ImGui::MenuItem("Import Presets...")) v.out.import_presets = true;
      if (ImGui::MenuItem("Export Presets...", nullptr, false, !v.m.preset_names.empty())) v.out.export_presets = true;
      ImGui::EndMenu();
    }
    ImGui::EndPopup();
  }
  // Separator under the strip.
  const float sy = y + v.out.options_lines * line + (v.out.options_lines - 1) * lgap + v.U(10);
  dl->AddLine(ImVec2(x, sy), ImVec2(x + W, sy), ThemeU32(R::separator), 1.0f);
  ImGui::SetCursorScreenPos(ImVec2(x, sy + v.U(8)));
}

void DrawChannels(View& v, float x, float W) {
  static const char* kLabels[6] = {"RGBA", "R", "G", "B", "A", "L"};
  static const R kInk[6] = {R::text, R::channel_r, R::channel_g, R::channel_b, R::text_secondary, R::text_secondary};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float y = ImGui::GetCursorScreenPos().y;
  // The strip starts with 2 units of padding and each button brings 2 more behind it, so the frame
  // ends level with the last gap.
  float bw[6], total = v.U(2);
  for (int i = 0; i < 6; ++i) {
    bw[i] = ImGui::CalcTextSize(kLabels[i]).x * 0.8f + (i == 0 ? v.U(16) : v.U(14));
    total += bw[i] + v.U(2);
  }
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + total, y + v.U(28)), ThemeU32(R::app_bg), v.U(6));
  dl->AddRect(ImVec2(x, y), ImVec2(x + total, y + v.U(28)), ThemeU32(R::separator), v.U(6));
  float bx = x + v.U(2);
  ImGui::SetWindowFontScale(0.8f);
  for (int i = 0; i < 6; ++i) {
    ImGui::SetCursorScreenPos(ImVec2(bx, y + v.U(2)));
    ImGui::PushID(i);
    // A button is lit when either track shows its channel, so two are lit while the tracks differ.
    const bool lit = i == v.m.channel_a || i == v.m.channel_b;
    if (Button(v, "##channel", kLabels[i], ImVec2(bw[i], v.U(24)), lit ? ThemeU32(kInk[i]) : ThemeU32(R::transparent),
               lit ? ThemeU32(R::segment_on_text) : ThemeU32(kInk[i]), ThemeU32(R::transparent), v.U(4), true,
               &v.out.channels[i])) {
      v.out.channel = i;
      // The Alt key is read at the click and travels with the channel, so whoever applies the
      // output can tell one track from both.
      v.out.channel_one_track = ImGui::GetIO().KeyAlt;
    }
    // The tips for the channels begin at index 2 of ColorTip and follow the order of the labels,
    // so both lists must change together.
    if (ImGui::IsItemHovered())
      Tip(v, TipText(v.m, 2 + i) + "\nClick: both tracks · Alt+Click: the active track");
    ImGui::PopID();
    bx += bw[i] + v.U(2);
  }
  ImGui::SetWindowFontScale(1.0f);
  // Pixel aspect, right-aligned on the strip's row.
  float par_row = 0.0f;
  {
    static const char* kPar[6] = {"Auto", "1.0 (Square)", "1.33 (Anamorphic)", "1.5", "2.0", "Custom"};
    const int par = std::clamp(v.m.pixel_aspect_choice, 0, 5);
    const bool custom = par == 5;
    const float strip_end = x + total;
    float cw = (x + W) - (strip_end + v.U(8));
    if (custom) cw -= v.U(64) + v.U(6);
    // With the strip ending at 200 and the panel at 300, 92 pixels remain and the combo fits
    // beside it. With the panel at 280 only 72 remain, which is raised to 84; that no longer fits,
    // so the combo goes below.
    cw = std::clamp(cw, v.U(84), v.U(150));
    const float fh = ImGui::GetFrameHeight();
    // A panel too narrow for the strip and the combo side by side takes the
    // combo onto a row of its own under the strip rather than overprint it.
    const bool below = x + W - cw - (custom ? v.U(70) : 0.0f) < strip_end + v.U(8);
    const float cy = below ? std::round(y + v.U(28) + v.U(4)) : std::round(y + (v.U(28) - fh) * 0.5f);
    // The extra row adds to the bottom worked out later, so the marker and separator move down
    // with it.
    if (below) par_row = fh + v.U(4);
    const float cx = x + W - cw;
    ImGui::SetCursorScreenPos(ImVec2(cx, cy));
    ImGui::SetNextItemWidth(cw);
    if (BeginComboInHost("##par", kPar[par])) {
      for (int i = 0; i < 6; ++i)
        if (ImGui::Selectable(kPar[i], i == par) && i != par) v.out.pixel_aspect_choice = i;
      ImGui::EndCombo();
    }
    Rec(v.out.pixel_aspect);
    const float wheel = SkinItemWheelNotches();
    if (wheel != 0.0f) {
      // Notches are rounded here, and turning up moves to an earlier entry. The ends hold, so a
      // turn down from 2.0 reaches "Custom" and stops there.
      const int next = std::clamp(par - static_cast<int>(std::round(wheel)), 0, 5);
      if (next != par) v.out.pixel_aspect_choice = next;
    }
    if (ImGui::IsItemHovered()) Tip(v, "Pixel Aspect Ratio");
    float left = cx;
    if (custom) {
      const float fx = cx - v.U(6) - v.U(64);
      ImGui::SetCursorScreenPos(ImVec2(fx, cy));
      ImGui::SetNextItemWidth(v.U(64));
      float value = v.m.custom_pixel_aspect;
      const bool changed = ImGui::DragFloat("##custom_par", &value, 0.01f, 0.1f, 10.0f, "%.3f", ImGuiSliderFlags_AlwaysClamp);
      Rec(v.out.custom_pixel_aspect_rect);
      const float notches = SkinItemWheelNotches();
      // The wheel starts from the model's value and replaces what a drag gave in this frame: 1.33
      // with two notches up becomes 1.35. Clearing the active item ends a drag or text entry still
      // under way on the field.
      if (notches != 0.0f) value = std::clamp(v.m.custom_pixel_aspect + 0.01f * notches, 0.1f, 10.0f), ImGui::ClearActiveID();
      value = std::clamp(value, 0.1f, 10.0f);
      // A value equal to the model's is not reported, so the output keeps its -1.
      if ((changed || notches != 0.0f) && value != v.m.custom_pixel_aspect) v.out.custom_pixel_aspect = value;
      if (ImGui::IsItemHovered()) Tip(v, "Custom pixel aspect (0.1 to 10)");
      left = fx;
    }
    ImGui::SetWindowFontScale(0.9f);
    const ImVec2 ls = ImGui::CalcTextSize("Pixel aspect");
    ImGui::SetWindowFontScale(1.0f);
    // The caption is drawn only where it has room to the left of the controls; a narrow panel goes
    // without it.
    const float lx = left - v.U(8) - ls.x;
    if (lx > (below ? x : strip_end + v.U(4)))
      dl->AddText(ImGui::GetFont(), ImGui::GetFontSize() * 0.9f, ImVec2(lx, std::round(cy + (fh - ls.y) * 0.5f)),
                  ThemeU32(R::text_muted), "Pixel aspect");
  }
  float bottom = y + v.U(28) + par_row;
  if (v.m.channel_a != v.m.channel_b) {
    // The range test matters because the channel numbers come from the model and index the label
    // table directly.
    auto name = [](int c) { return c >= 0 && c < 6 ? kLabels[c] : "?"; };
    const std::string marker = std::string("A: ") + name(v.m.channel_a) + " | B: " + name(v.m.channel_b);
    const ImVec2 p(x + v.U(2), bottom + v.U(4));
    const ImVec2 s = ImGui::CalcTextSize(marker.c_str());
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize() * 0.8f, p, ThemeU32(R::text_muted), marker.c_str());
    // Slot 6 holds the marker, not a button. It is filled only while the tracks differ, so its
    // drawn flag also says whether the marker is there.
    v.out.channels[6] = {p.x, p.y, p.x + s.x * 0.8f, p.y + s.y * 0.8f, true};
    if (ImGui::IsMouseHoveringRect(p, ImVec2(p.x + s.x * 0.8f, p.y + s.y * 0.8f)))
      Tip(v, "A and B show different channels.\nClick a channel to show it on both again;\nAlt+Click changes the "
             "active track only.");
    bottom += s.y * 0.8f + v.U(4);
  }
  dl->AddLine(ImVec2(x, bottom + v.U(8)), ImVec2(x + W, bottom + v.U(8)), ThemeU32(R::separator), 1.0f);
  ImGui::SetCursorScreenPos(ImVec2(x, bottom + v.U(8) + v.U(10)));
}

void DrawGroup(View& v, int g, float L, float Wr) {
  const ColorPanelGroupInfo& info = ColorPanelGroups()[g];
  ImGui::PushID(info.key);
  // The fold comes from the model's bit mask: a value of 5 folds groups 0 and 2. A click is only
  // reported in toggled_group, so the group changes when a later model carries the new mask.
  const bool folded = (v.m.folded_groups >> g) & 1u;
  v.out.group_folded[g] = folded;
  bool dot = false;
  if (v.m.has_clips)
    for (ColorStage s : info.stages) dot = dot || !ColorStageIsNeutral(v.out.params, s);
  v.out.group_dot[g] = dot;
  v.out.group_summary[g] = v.m.has_clips ? ColorPanelGroupSummary(v.out.params, info.group, v.m.stage_on) : "—";
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float T = ImGui::GetCursorScreenPos().y + v.U(4);
  ImGui::SetCursorScreenPos(ImVec2(L, T));
  if (ImGui::InvisibleButton("##group", ImVec2(Wr, v.U(24)))) v.out.toggled_group = g;
  Rec(v.out.group_headings[g]);
  if (ImGui::IsItemHovered()) {
    dl->AddRectFilled(ImVec2(L, T), ImVec2(L + Wr, T + v.U(24)), Alpha(ThemeU32(R::raised_bg), 0.6f), v.U(6));
    Tip(v, "Applied in this order: input, balance, tone, color, curves, gamma, output");
  }
  Chevron(v, ImVec2(L + v.U(14), T + v.U(12)), ThemeU32(R::text_muted), !folded);
  std::string title = info.label;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which bytes outside ASCII can be in a signed char.
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const float fs = ImGui::GetFontSize() * 0.78f;
  const ImVec2 ts = ImGui::GetFont()->CalcTextSizeA(fs, FLT_MAX, 0, title.c_str());
  dl->AddText(ImGui::GetFont(), fs, ImVec2(L + v.U(26), T + (v.U(24) - ts.y) * 0.5f), ThemeU32(R::text_muted),
              title.c_str());
  const float tend = L + v.U(26) + ts.x;
  if (folded) {
    const float right = L + Wr - v.U(10);
    std::string sum = v.out.group_summary[g];
    // One of the two 12 unit gaps is for the dot, whose left edge lies 10 units in front of the
    // summary.
    const float room = right - (tend + v.U(12) + v.U(12));
    while (!sum.empty() && ImGui::GetFont()->CalcTextSizeA(fs, FLT_MAX, 0, (sum + "...").c_str()).x > room) {
      sum.pop_back();
      while (!sum.empty() && (static_cast<unsigned char>(sum.back()) & 0xC0) == 0x80) sum.pop_back();
    }
    // The dots are added only when something was taken off, and not when nothing is left.
    if (sum != v.out.group_summary[g] && !sum.empty()) sum += "...";
    const float sw = ImGui::GetFont()->CalcTextSizeA(fs, FLT_MAX, 0, sum.c_str()).x;
    dl->AddText(ImGui::GetFont(), fs, ImVec2(right - sw, T + (v.U(24) - ts.y) * 0.5f),
                ThemeU32(dot ? R::accent : R::text_disabled), sum.c_str());
    if (dot) dl->AddCircleFilled(ImVec2(right - sw - v.U(7), T + v.U(12)), v.U(3), ThemeU32(R::accent));
  } else if (tend + v.U(12) < L + Wr - v.U(10)) {
    dl->AddLine(ImVec2(tend + v.U(12), T + v.U(12)), ImVec2(L + Wr - v.U(10), T + v.U(12)), ThemeU32(R::separator),
                1.0f);
  }
  ImGui::SetCursorScreenPos(ImVec2(L, T + v.U(24) + v.U(2)));
  // The stages of a folded group are not drawn at all, so their rectangles keep the defaults and
  // stage_open stays false for them, whatever is stored.
  if (!folded)
    for (ColorStage s : info.stages) DrawStageBlock(v, s, false, L, Wr);
  ImGui::PopID();
}

// Tabs and descriptions are both indexed by the scope kind, 0 to 3, so their order is fixed by the
// meaning of that number.
const char* kScopeTabs[4] = {"Histogram", "RGB Parade", "Waveform", "Vectorscope"};
const char* kScopeDescriptions[4] = {"RGB + luma", "R · G · B side by side", "Luma, left to right",
                                     "Hue and saturation"};

// A box with an arrow leaving it: the scopes go to their own window.
bool ScopeOpenInWindowIcon(View& v, float size, SessionUiRect* rect) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("##scope_open_in_window", ImVec2(size, size));
  if (rect) Rec(*rect);
  const bool hovered = ImGui::IsItemHovered();
  const ImU32 ink = ThemeU32(hovered ? R::text : R::text_secondary);
  const float line = std::max(1.0f, std::round(v.s));
  const float g = v.U(12), cx = p.x + size * 0.5f, cy = p.y + size * 0.5f;
  const ImVec2 a(std::round(cx - g * 0.5f), std::round(cy - g * 0.5f)), b(a.x + g, a.y + g);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The box, open at its top-right corner where the arrow leaves.
  dl->AddLine(ImVec2(a.x + g * 0.5f, a.y), a, ink, line);
  dl->AddLine(a, ImVec2(a.x, b.y), ink, line);
  dl->AddLine(ImVec2(a.x, b.y), b, ink, line);
  dl->AddLine(b, ImVec2(b.x, a.y + g * 0.5f), ink, line);
  // The arrow runs from the centre to one line width beyond the corner, and the two short strokes
  // after it form its head there.
  dl->AddLine(ImVec2(cx, cy), ImVec2(b.x + line, a.y - line), ink, line);
  dl->AddLine(ImVec2(b.x + line - g * 0.35f, a.y - line), ImVec2(b.x + line, a.y - line), ink, line);
  dl->AddLine(ImVec2(b.x + line, a.y - line), ImVec2(b.x + line, a.y - line + g * 0.35f), ink, line);
  // Shown directly and not through Tip, so the output's tip text does not change; the other
  // controls that only this block has do the same.
  if (hovered) SetTooltipInHost("%s", "Open in window\nThe Scopes window, and the scopes folded here while it is open");
  return clicked;
}

std::string Percent(bool valid, float value) {
  if (!valid) return "—";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %%", double(value));
  return buf;
}

void DrawScopeBlock(View& v, float x0, float W) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The drag pointer doubles as the switch for the fold, window and size controls; without it the
  // tabs get the full width and the block cannot be folded.
  const bool controls = v.m.scope_drag_start != nullptr;
  const bool has_scope = static_cast<bool>(v.m.draw_scope);
  // The kind indexes the name and description tables, so a number out of range is brought back
  // before its first use.
  const int kind = std::clamp(v.m.scope_kind, 0, 3);
  const float top = std::round(ImGui::GetCursorScreenPos().y), row_h = v.U(28);
  float x = x0;
  ImGui::PushID("##scope_block");
  // In a narrow panel the tabs stop short of the fold and open-in-window
  // buttons, so those keep their clicks.
  const float tabs_end = controls ? x0 + W - v.U(48) : x0 + W;
  // Four whole names: in a panel too narrow for them the gaps close to 6
  // units, then the names are drawn smaller (to 0.75), never cut.
  float names_w = 0.0f;
  for (const char* name : kScopeTabs) names_w += ImGui::CalcTextSize(name).x;
  float gap = v.U(controls ? 12 : 18), k = 1.0f;
  if (names_w + 3 * gap > tabs_end - x0) {
    gap = std::min(gap, v.U(6));
    // Names 280 pixels wide with 252 to spare first give up gap, down to 6 each, and are then
    // scaled by (252 - 18) / 280, about 0.84. At the floor of 0.75 they may still be too wide, and
    // the clip below then ends them.
    k = std::clamp((tabs_end - x0 - 3 * gap) / std::max(names_w, 1.0f), 0.75f, 1.0f);
  }
  ImFont* tab_font = ImGui::GetFont();
  const float font_px = ImGui::GetFontSize() * k;
  for (int i = 0; i < 4; ++i) {
    const ImVec2 ts = tab_font->CalcTextSizeA(font_px, FLT_MAX, 0.0f, kScopeTabs[i]);
    ImGui::SetCursorScreenPos(ImVec2(x, top));
    ImGui::PushID(i);
    if (!has_scope) ImGui::BeginDisabled();
    // The click area ends where the tabs do, even if the name would reach further, and it keeps at
    // least one pixel because ImGui refuses an empty button.
    const bool clicked =
        ImGui::InvisibleButton("##scope_tab", ImVec2(std::max(1.0f, std::min(ts.x, tabs_end - x)), row_h));
    if (!has_scope) ImGui::EndDisabled();
    ImGui::PopID();
    Rec(v.out.scope_tabs[i]);
    if (clicked && has_scope && i != kind) v.out.scope_kind = i;
    const ImU32 ink = ThemeU32(!has_scope ? R::text_disabled : (i == kind ? R::text : R::text_muted));
    // Tabs stop short of the fold and open-in-window buttons.
    dl->PushClipRect(ImVec2(x0, top), ImVec2(tabs_end, top + row_h), true);
    dl->AddText(tab_font, font_px, ImVec2(x, std::round(top + (row_h - ts.y) * 0.5f)), ink, kScopeTabs[i]);
    dl->PopClipRect();
    if (has_scope && i == kind) dl->AddRectFilled(ImVec2(x, top + row_h - v.U(2)), ImVec2(x + ts.x, top + row_h), ThemeU32(R::accent));
    x += ts.x + gap;
  }
  const bool folded = controls && v.m.scopes_folded;
  v.out.scope_folded = folded;
  if (controls) {
    // Fold and window buttons take 20 units each with 4 between them, 44 in all, so the tabs,
    // which end 48 units from the edge, keep a gap of 4.
    const float fx = x0 + W - v.U(20), fy = std::round(top + (row_h - v.U(20)) * 0.5f);
    ImGui::SetCursorScreenPos(ImVec2(fx, fy));
    if (ImGui::InvisibleButton("##scope_block_fold", ImVec2(v.U(20), v.U(20)))) v.out.toggle_scopes_fold = true;
    Rec(v.out.scope_fold);
    const bool hovered = ImGui::IsItemHovered();
    const ImU32 ink = ThemeU32(hovered ? R::text : R::text_secondary);
    const ImVec2 c(fx + v.U(10), fy + v.U(10));
    if (folded) {
      const float h = v.U(4);
      dl->AddTriangleFilled(ImVec2(c.x - h * 0.5f, c.y - h), ImVec2(c.x + h * 0.5f, c.y), ImVec2(c.x - h * 0.5f, c.y + h),
                            ink);
      if (hovered) SetTooltipInHost("%s", "Show the scopes");
    } else {
      DrawSkinChevron(dl, c, ink, v.s);
      if (hovered) SetTooltipInHost("%s", "Fold the scopes (nothing is measured while folded)");
    }
    ImGui::SetCursorScreenPos(ImVec2(fx - v.U(4) - v.U(20), fy));
    if (ScopeOpenInWindowIcon(v, v.U(20), &v.out.scope_open_in_window)) v.out.open_scopes_window = true;
  }
  float y = top + row_h;
  // A folded block ends after its tabs: neither the plot callback, the handle nor the clipping
  // figures are reached. This path has to pop its own identifier before it returns.
  if (folded) {
    y += v.U(8);
    dl->AddLine(ImVec2(x0, y + 0.5f), ImVec2(x0 + W, y + 0.5f), ThemeU32(R::separator), 1.0f);
    ImGui::SetCursorScreenPos(ImVec2(x0, y + v.U(8)));
    ImGui::Dummy(ImVec2(W, 0.0f));
    ImGui::PopID();
    return;
  }
  // The plot box.
  const float bh = v.m.scope_height > 0.0f ? std::round(v.m.scope_height) : v.U(168);
  const ImVec2 b0(x0, y + v.U(10)), b1(x0 + W, y + v.U(10) + bh);
  ImGui::SetCursorScreenPos(b0);
  ImGui::InvisibleButton("##scope_box", ImVec2(std::max(1.0f, W), std::max(1.0f, bh)));
  Rec(v.out.scope);
  dl->AddRectFilled(b0, b1, ThemeU32(R::scope_bg), v.U(8));
  dl->AddRect(b0, b1, ThemeU32(R::scope_grid), v.U(8));
  if (has_scope) {
    dl->PushClipRect(b0, b1, true);
    v.m.draw_scope(b0.x, b0.y, b1.x, b1.y, kind);
    dl->PopClipRect();
  }
  y = b1.y;
  if (controls) {
    ImGui::SetCursorScreenPos(ImVec2(x0, y));
    ImGui::InvisibleButton("##scope_block_handle", ImVec2(std::max(1.0f, W), v.U(8)));
    ScopeBlockDrag& d = v.out.scope_drag;
    SessionUiLastItemRect(d.handle);
    Visible(d.handle);
    d.hovered = ImGui::IsItemHovered();
    d.held = ImGui::IsItemActive();
    // The height at the press is kept because the mouse distance below counts from the press as
    // well. Adding that distance to the current height each frame would count the same movement
    // again and again.
    if (ImGui::IsItemActivated()) *v.m.scope_drag_start = bh;
    if (d.hovered || d.held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    if (d.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) d.reset_to_default = true;
    // ImGui reports a drag only after the pointer has left a small threshold, so a click or
    // double-click on the handle does not resize the block.
    if (d.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
      d.dragging = true;
      // A press at 168 pixels followed by 30 downward gives 198. The sum is not bounded here;
      // ApplyScopeBlockOutput holds it to the smallest and largest height.
      d.height = *v.m.scope_drag_start + ImGui::GetMouseDragDelta(ImGuiMouseButton_Left).y;
    }
    if (d.hovered && !d.held) SetTooltipInHost("%s", "Drag: the scopes' height · Double-click: the default height");
    const float gw = v.U(28), gh = std::max(2.0f, v.U(3));
    const ImVec2 gc(x0 + W * 0.5f, y + v.U(4));
    dl->AddRectFilled(ImVec2(gc.x - gw * 0.5f, gc.y - gh * 0.5f), ImVec2(gc.x + gw * 0.5f, gc.y + gh * 0.5f),
                      ThemeU32(d.hovered || d.held ? R::text_secondary : R::border), gh * 0.5f);
  }
  // Clipping readout.
  const float ry = b1.y + v.U(8);
  const float fs = ImGui::GetFontSize() * 0.78f;
  ImFont* font = ImGui::GetFont();
  const std::string blacks = "Clipped blacks " + Percent(v.m.clip_stats_valid, v.m.clipped_blacks_percent);
  const std::string whites = "Whites " + Percent(v.m.clip_stats_valid, v.m.clipped_whites_percent);
  const float th = font->CalcTextSizeA(fs, FLT_MAX, 0, blacks.c_str()).y;
  const float ry0 = ry;
  dl->AddText(font, fs, ImVec2(x0, ry0), ThemeU32(R::text_muted), blacks.c_str());
  const float bw = font->CalcTextSizeA(fs, FLT_MAX, 0, blacks.c_str()).x;
  const float ww = font->CalcTextSizeA(fs, FLT_MAX, 0, whites.c_str()).x;
  if (has_scope) {
    // A narrow panel drops the description rather than overprint the figures.
    const float dw = font->CalcTextSizeA(fs, FLT_MAX, 0, kScopeDescriptions[kind]).x;
    const float dx = std::round(x0 + (W - dw) * 0.5f);
    // The description is centred in the panel and needs 8 units free on both sides, measured
    // against the figures as they are in this frame.
    if (dx >= x0 + bw + v.U(8) && dx + dw <= x0 + W - ww - v.U(8))
      dl->AddText(font, fs, ImVec2(dx, ry0), ThemeU32(R::text_muted), kScopeDescriptions[kind]);
  }
  // Only clipped whites raise the warning colour; clipped blacks are shown in the muted ink
  // whatever their share.
  const bool warn = v.m.clip_stats_valid && v.m.clipped_whites_percent > 0.0f;
  dl->AddText(font, fs, ImVec2(x0 + W - ww, ry0), ThemeU32(warn ? R::warning_text : R::text_muted), whites.c_str());
  const float sep = ry0 + th + v.U(10);
  dl->AddLine(ImVec2(x0, sep + 0.5f), ImVec2(x0 + W, sep + 0.5f), ThemeU32(R::separator), 1.0f);
  ImGui::SetCursorScreenPos(ImVec2(x0, sep + v.U(8)));
  ImGui::Dummy(ImVec2(W, 0.0f));
  ImGui::PopID();
}

}  // namespace

// The strip, the channel row and the scope block are drawn first at their natural heights, the
// scrolling stack takes what is left, and the footer goes under it. Each part leaves the cursor
// where the next begins, so their order is also the layout.
ColorPanelOutput DrawColorPanel(const ColorPanelModel& model) {
  ColorPanelOutput out;
  // This copy must be made before anything is drawn, because the rows read and change the output's
  // grade and not the model's.
  out.params = model.params;
  // Filled by position, so the order must match the members of View. Editing needs both a clip and
  // the model's permission, and a scale of zero or less becomes 1.
  View v{model, out, model.ui_scale > 0.0f ? model.ui_scale : 1.0f, model.has_clips && model.can_edit};
  ImGui::PushID("##color_panel");
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float x0 = std::round(start.x), W = ImGui::GetContentRegionAvail().x;
  DrawOptions(v, x0, W);
  DrawChannels(v, x0, W);
  DrawScopeBlock(v, x0, W);
  // The colour stack scrolls; the footer stays visible under it.
  const ImGuiStyle& style = ImGui::GetStyle();
  // Holds back the footer's height from the space left: 500 pixels with a frame height of 20 and a
  // spacing of 4 give 500 - 40 - 4 = 456 at scale 1. In a very low panel the stack keeps 80 units,
  // and the footer moves past the bottom edge.
  const float stack_h =
      std::max(v.U(80), ImGui::GetContentRegionAvail().y - (v.U(10) + ImGui::GetFrameHeight() + v.U(10)) -
                            style.ItemSpacing.y);
  ImGui::SetCursorScreenPos(ImVec2(x0, ImGui::GetCursorScreenPos().y));
  if (ImGui::BeginChild("##color_stack", ImVec2(W, stack_h), false, 0)) {
    const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
    out.stack = {wp.x, wp.y, wp.x + ws.x, wp.y + ws.y, true};
    const float L = ImGui::GetCursorScreenPos().x;
    const float Wr = ImGui::GetContentRegionAvail().x;
    // Inside the child this is the child's own draw list, so the heading and the box scroll and
    // clip with the stack.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Pipeline: Input and Output.
    const float pt = ImGui::GetCursorScreenPos().y;
    const float fs = ImGui::GetFontSize() * 0.78f;
    const char* heading = "COLOR PIPELINE";
    const ImVec2 hs = ImGui::GetFont()->CalcTextSizeA(fs, FLT_MAX, 0, heading);
    dl->AddText(ImGui::GetFont(), fs, ImVec2(L + v.U(10), pt + (v.U(22) - hs.y) * 0.5f), ThemeU32(R::text_muted),
                heading);
    // The heading is only text, so its rectangle is tested by hand; the window test keeps the tip
    // away while a popup or another window lies over it.
    if (ImGui::IsMouseHoveringRect(ImVec2(L, pt), ImVec2(L + Wr, pt + v.U(22))) && ImGui::IsWindowHovered())
      Tip(v, "Applied in this order: input, balance, tone, color, curves, gamma, output");
    ImGui::SetCursorScreenPos(ImVec2(L + v.U(6), pt + v.U(22)));
    DrawStageBlock(v, ColorStage::InputSpace, true, L + v.U(6), Wr - v.U(12));
    DrawStageBlock(v, ColorStage::DisplayLut, true, L + v.U(6), Wr - v.U(12));
    const float pb = ImGui::GetCursorScreenPos().y + v.U(4);
    // The box is drawn after the two stages because its bottom depends on whether they are open.
    // It is an outline, so coming last hides nothing.
    dl->AddRect(ImVec2(L, pt), ImVec2(L + Wr, pb), ThemeU32(R::separator), v.U(10));
    out.pipeline = {L, pt, L + Wr, pb, true};
    ImGui::SetCursorScreenPos(ImVec2(L, pb + v.U(4)));
    // The count matches the arrays of four in the output that DrawGroup writes to by number.
    for (int g = 0; g < 4; ++g) DrawGroup(v, g, L, Wr);
    ImGui::Dummy(ImVec2(Wr, v.U(4)));
  }
  // ImGui wants EndChild whatever BeginChild returned, so it stands outside the block.
  ImGui::EndChild();
  // Footer.
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // After EndChild the last item is the child itself, so its lower edge is where the footer
  // starts.
  const float fy = ImGui::GetItemRectMax().y;
  dl->AddLine(ImVec2(x0, fy), ImVec2(x0 + W, fy), ThemeU32(R::separator), 1.0f);
  ImGui::SetCursorScreenPos(ImVec2(x0, fy + v.U(10)));
  bool clip = model.show_clipping;
  // The footer's box reports 1 or 0 as the wanted state and works without a clip, since it does
  // not touch the grade.
  if (ImGui::Checkbox("Highlight Clipping", &clip)) out.show_clipping = clip ? 1 : 0;
  Rec(out.clipping);
  if (ImGui::IsItemHovered()) Tip(v, TipText(model, int(ColorTip::Clipping)));
  {
    const std::string note =
        model.shot_name.empty() ? "The shot's grade, saved in the playlist" : model.shot_name + " · saved in the playlist";
    const float fs = ImGui::GetFontSize() * 0.85f;
    // The note gets the space to the right of the checkbox, so it depends on the rectangle
    // recorded just above.
    const float room = x0 + W - (out.clipping.x1 + v.U(12));
    std::string t = note;
    while (!t.empty() && ImGui::GetFont()->CalcTextSizeA(fs, FLT_MAX, 0, (t + "...").c_str()).x > room) {
      t.pop_back();
      while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
    }
    // The note stays whole, without dots, when nothing had to be taken off; with no room at all it
    // comes out empty.
    if (t != note && !t.empty()) t += "...";
    const ImVec2 ns = ImGui::GetFont()->CalcTextSizeA(fs, FLT_MAX, 0, t.c_str());
    dl->AddText(ImGui::GetFont(), fs,
                ImVec2(x0 + W - ns.x, (out.clipping.y0 + out.clipping.y1) * 0.5f - ns.y * 0.5f),
                ThemeU32(R::text_muted), t.c_str());
  }
  // The lower edge follows the checkbox as drawn plus 10 units, so this must come after its
  // rectangle is recorded.
  out.footer = {x0, fy, x0 + W, out.clipping.y1 + v.U(10), true};
  ImGui::PopID();
  return out;
}
