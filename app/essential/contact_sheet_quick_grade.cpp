/*
 * Draws a small window that edits the grade of one playlist row and reports what it drew to a
 * status reply. While the index g_cs_color_popup_item_idx names a row, each drawn frame copies
 * that row's grade, lets the skinned or the classic body change the copy, and stores it back when
 * the body returns true. Storing comes before the thumbnail refresh, which reads the grade from
 * the playlist. The session file is written once no widget is held. Both bodies leave their
 * rectangles and tooltip in one shared note, which the status function reads for up to two frames
 * after the last drawing.
 */
#include "app/essential/contact_sheet_quick_grade.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "render/grade_state.h"
#include "app/essential/contact_sheet.h"
#include "app/essential/contact_sheet_views.h"
#include "app/core/session_config_file.h"
#include "app/core/rect_json.h"
#include "color/grading_params.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/session_ui_rect.h"
#include "ui/shell/skin_widgets.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"

namespace {

nlohmann::json J(const SessionUiRect& r) {
  return SessionUiRectJson(r.drawn, r.x0, r.y0, r.x1, r.y1);
}

// One line of the skinned window: the field it edits, its label and the
// role its label is drawn in (`none`: the secondary text colour).
struct QuickGradeRow {
  ColorField field;
  const char* label;
  ThemeRole accent;
};

// The order here is the order on screen and also the order of "rows" in the status reply. The list
// is built on the first call and handed out by reference afterwards.
const std::vector<QuickGradeRow>& QuickGradeRows() {
  using F = ColorField;
  using R = ThemeRole;
  static const std::vector<QuickGradeRow> rows = {
      {F::Exposure, "Exposure", R::none},     {F::Gamma, "Gamma", R::none},
      {F::Saturation, "Saturation", R::none}, {F::WbTemp, "WB Temp", R::none},
      {F::WbTint, "WB Tint", R::none},        {F::GainR, "Gain R", R::channel_r},
      {F::GainG, "Gain G", R::channel_g},     {F::GainB, "Gain B", R::channel_b},
      {F::OffsetR, "Offset R", R::channel_r}, {F::OffsetG, "Offset G", R::channel_g},
      {F::OffsetB, "Offset B", R::channel_b},
  };
  return rows;
}

// A field's value after `notches` of the wheel, clamped to its range.
float WheelValue(ColorField field, float value, float notches) {
  // The step comes from the field's own description, so one notch can mean a different amount for
  // exposure than for a gain. A value at the end of its range stays there however many notches
  // arrive.
  return ColorFieldClamp(field, value + notches * ColorFieldInfoOf(field).wheel_step);
}

// What the window drew in its last frame, for the status reply.
struct ContactSheetGradeUiNote {
  // -1 means the window has not been drawn yet. Later the frame number tells the status function
  // how old the note is; the note is not erased when the window closes.
  int frame = -1;
  int item = -1;
  bool skinned = false;
  SessionUiRect rect;
  // Keyed by field key. The classic look stores its three-channel controls under "gain" and
  // "offset" and leaves `resets` empty, as it has no reset per field.
  std::map<std::string, SessionUiRect> fields, resets;
  SessionUiRect copy, paste, reset;
  std::string tip;  // the tooltip shown this frame
};
ContactSheetGradeUiNote g_cs_grade_ui;

// A change made while a field is held waits for the release, so a drag
// writes the session file once and not on every frame.
bool g_save_pending = false;
// The window was grown to its content once.
bool g_fitted = false;

// The test covers a held widget anywhere in the interface, not just in this window. The flag is
// cleared before the write, so one pending change leads to one write.
void SaveWhenReleased() {
  if (!g_save_pending || ImGui::IsAnyItemActive()) return;
  g_save_pending = false;
  SaveSessionConfigAuto();
}

void Tip(const std::string& text) {
  // The text goes through "%s" so that a percent sign in it is not read as a format. The copy in
  // the note lets the status reply tell which tooltip was up.
  SetTooltipInHost("%s", text.c_str());
  g_cs_grade_ui.tip = text;
}

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Starts from a default-constructed grade, which serves as neutral here, and carries the two
// colour spaces over. A reset therefore undoes the adjustments without changing how the row's
// picture is interpreted or shown.
GradingParams NeutralKeepingSpaces(const GradingParams& g) {
  GradingParams neutral;
  neutral.input_space = g.input_space;
  neutral.display_space = g.display_space;
  return neutral;
}

// Copy, Paste and Reset act on the whole grade in both looks; true when the
// row's grade in `g` changed.
bool GradeButtonAction(int action, const GradingParams& row_grade, GradingParams& g) {
  // Actions are the button positions in both bodies: 0 copy, 1 paste, 2 reset. Copy leaves `g`
  // alone and returns false, so it causes no thumbnail refresh and no save. It takes the row's
  // grade as it stood when the frame began, not the edited copy.
  switch (action) {
    case 0:
      g_cs_copied_grading = row_grade;
      g_cs_has_copied_grading = true;
      return false;
    case 1:
      // The classic Paste button stays clickable with nothing copied, so this check is what keeps
      // an unset grade from being applied.
      if (!g_cs_has_copied_grading) return false;
      // Paste takes over the whole grade, the input and display spaces included, unlike reset,
      // which keeps the row's own.
      g = g_cs_copied_grading;
      return true;
    case 2:
      g = NeutralKeepingSpaces(g);
      return true;
    default:
      return false;
  }
}

// One skinned line: the label in its accent, the drag field and the reset.
bool SkinnedRow(const QuickGradeRow& row, GradingParams& g, float s, float label_w) {
  const ColorFieldInfo& info = ColorFieldInfoOf(row.field);
  // The key scopes the ids, because "##v" and "##reset" are the same text on all the lines and
  // would otherwise collide.
  ImGui::PushID(info.key);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float fh = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ThemeRole ink = row.accent == ThemeRole::none ? ThemeRole::text_secondary : row.accent;
  // Painted straight on the draw list, so the label is no item and does not move the cursor; the
  // next line places the field by hand. Half of the spare frame height centres the text vertically
  // on the field.
  dl->AddText(ImVec2(at.x, at.y + (fh - ImGui::GetTextLineHeight()) * 0.5f), ThemeU32(ink), row.label);
  ImGui::SetCursorScreenPos(ImVec2(at.x + label_w, at.y));
  const float gap = std::round(6 * s);
  // The field takes what is left of the line after the square reset button and its gap, but at
  // least 48 scaled pixels, so it stays usable in a narrow window.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - fh - gap, std::round(48 * s)));
  float value = ColorFieldGet(g, row.field);
  bool changed = false;
  if (ImGui::DragFloat("##v", &value, info.drag_speed, info.min, info.max, info.format,
                       ImGuiSliderFlags_AlwaysClamp)) {
    ColorFieldSet(g, row.field, ColorFieldClamp(row.field, value));
    changed = true;
  }
  // Has to follow the drag field before another item is submitted, since the wheel and the
  // rectangle below refer to the last item. The value is read again from `g`, so notches add to a
  // drag made in the same frame.
  const float notches = SkinItemWheelNotches();
  if (notches != 0.0f) {
    ColorFieldSet(g, row.field, WheelValue(row.field, ColorFieldGet(g, row.field), notches));
    changed = true;
  }
  SessionUiLastItemRect(g_cs_grade_ui.fields[info.key]);
  // No tooltip while the field is held, as it would cover the value being dragged.
  if (ImGui::IsItemHovered() && !ImGui::IsItemActive())
    Tip(std::string(row.label) + ": drag, the wheel, or Ctrl+Click to type");
  ImGui::SameLine(0, gap);
  // The button only takes the click; its background and arrow are painted afterwards, when the
  // hover state that picks their colours is known.
  const bool reset = ImGui::InvisibleButton("##reset", ImVec2(fh, fh));
  SessionUiLastItemRect(g_cs_grade_ui.resets[info.key]);
  const bool hov = ImGui::IsItemHovered();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  if (hov) dl->AddRectFilled(a, b, ThemeU32(ThemeRole::reset_btn_hover), std::round(2 * s));
  DrawSkinResetArrow(dl, ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f),
                     ThemeU32(hov ? ThemeRole::text : ThemeRole::text_muted), s);
  if (hov) Tip(std::string("Reset ") + row.label);
  // A click on a field that is already neutral reports no change, which spares a thumbnail refresh
  // and a session write.
  if (reset && ColorFieldGet(g, row.field) != ColorFieldNeutral(row.field)) {
    ColorFieldSet(g, row.field, ColorFieldNeutral(row.field));
    changed = true;
  }
  ImGui::PopID();
  return changed;
}

bool SkinnedBody(const PlaylistItem& row, GradingParams& g) {
  const float s = std::max(0.5f, g_dpi_scale.load());
  if (g_section_label_font) ImGui::PushFont(g_section_label_font);
  ImGui::TextUnformatted(FileName(row.path).c_str());
  if (g_section_label_font) ImGui::PopFont();
  ImGui::Dummy(ImVec2(1, std::round(4 * s)));
  // The widest label sets one column for the fields. It is measured after the heading font is
  // popped, in the font the lines are drawn with.
  float label_w = 0;
  for (const QuickGradeRow& r : QuickGradeRows()) label_w = std::max(label_w, ImGui::CalcTextSize(r.label).x);
  label_w = std::round(label_w + 12 * s);
  bool changed = false;
  // Tighter lines than the skin's panels, so the eleven rows and the buttons
  // fit the window's first size without scrolling.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(std::round(6 * s), std::round(3 * s)));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(std::round(8 * s), std::round(4 * s)));
  // The call stands left of `||` on purpose: the other way round, the first changed line would
  // short-circuit the rest and they would vanish for that frame. The button loop below keeps the
  // same order.
  for (const QuickGradeRow& r : QuickGradeRows()) changed = SkinnedRow(r, g, s, label_w) || changed;
  ImGui::PopStyleVar(2);
  ImGui::Dummy(ImVec2(1, std::round(4 * s)));
  const char* const labels[3] = {"Copy Grade", "Paste Grade", "Reset"};
  const char* const ids[3] = {"##qg_copy", "##qg_paste", "##qg_reset"};
  SessionUiRect* const rects[3] = {&g_cs_grade_ui.copy, &g_cs_grade_ui.paste, &g_cs_grade_ui.reset};
  for (int k = 0; k < 3; ++k) {
    if (k) ImGui::SameLine(0, std::round(6 * s));
    // Only Paste (k = 1) can be disabled, and it is until a grade has been copied.
    const bool enabled = k != 1 || g_cs_has_copied_grading;
    const bool clicked =
        SkinTextButton(ids[k], labels[k], ImVec2(0, 0), false, s, {}, 0.0f, nullptr, 0.0f, enabled);
    SessionUiLastItemRect(*rects[k]);
    if (k == 2 && ImGui::IsItemHovered()) Tip("The shot's grade back to neutral");
    if (clicked) changed = GradeButtonAction(k, row.grading, g) || changed;
  }
  return changed;
}

// The same contract as SkinnedBody: edits `g` in place, fills the note's rectangles and returns
// whether anything changed. The sliders write into the members of `g` directly, so no field lookup
// is needed.
bool ClassicBody(const PlaylistItem& row, GradingParams& g) {
  bool changed = false;
  ImGui::Text("Color Correction: %s", FileName(row.path).c_str());
  ImGui::Separator();
  // The slider is an argument of this call, so it has run by the time the body is entered, and the
  // last item is the slider whose rectangle is wanted.
  auto field = [&](const char* key, bool edited) {
    SessionUiLastItemRect(g_cs_grade_ui.fields[key]);
    changed = changed || edited;
  };
  field("exposure", ImGui::SliderFloat("Exposure (EV)", &g.exposure, -5.0f, 5.0f, "%.2f"));
  field("gamma", ImGui::SliderFloat("Gamma", &g.gamma, 0.2f, 3.0f, "%.2f"));
  field("saturation", ImGui::SliderFloat("Saturation", &g.saturation, 0.0f, 3.0f, "%.2f"));
  field("wb_temp", ImGui::SliderFloat("WB Temp", &g.white_balance_temp, -1.0f, 1.0f, "%.2f"));
  field("wb_tint", ImGui::SliderFloat("WB Tint", &g.white_balance_tint, -1.0f, 1.0f, "%.2f"));
  // One control edits the three gains as plain floats; the HDR flag lifts the upper limit of 1, so
  // a multiplier such as 1.5 can be entered.
  field("gain",
        ImGui::ColorEdit3("RGB Multiplier", g.rgb, ImGuiColorEditFlags_Float | ImGuiColorEditFlags_HDR));
  field("offset", ImGui::SliderFloat3("Offset (Lift)", g.offset, -0.5f, 0.5f, "%.2f"));
  ImGui::Separator();
  const char* const labels[3] = {"Copy Grade", "Paste Grade", "Reset"};
  SessionUiRect* const rects[3] = {&g_cs_grade_ui.copy, &g_cs_grade_ui.paste, &g_cs_grade_ui.reset};
  for (int k = 0; k < 3; ++k) {
    if (k) ImGui::SameLine();
    const bool clicked = ImGui::Button(labels[k]);
    SessionUiLastItemRect(*rects[k]);
    if (k == 2 && ImGui::IsItemHovered()) {
      ImGui::SetTooltip("The shot's grade back to neutral");
      g_cs_grade_ui.tip = "The shot's grade back to neutral";
    }
    if (clicked) changed = GradeButtonAction(k, row.grading, g) || changed;
  }
  return changed;
}

}  // namespace

void DrawContactSheetQuickColorGrade(const std::vector<PlaylistItem>& rows, ImVec2 canvas_max) {
  // Stands before the early returns so that a change still waiting when the window was closed is
  // written on a later call.
  SaveWhenReleased();
  const int i = g_cs_color_popup_item_idx;
  if (i < 0 || i >= static_cast<int>(rows.size())) return;
  const bool skinned = ContactSheetNotesSkinned();
  // Size 340 x 360 applies when no size is remembered. The position leaves 10 pixels to the canvas
  // corner: for a corner at (1920, 1080) it is (1570, 710). On a canvas smaller than the window it
  // stops at 0.
  ImGui::SetNextWindowSize(ImVec2(340, 360), ImGuiCond_FirstUseEver);
  // In the canvas's bottom-right corner, off the first row of cards.
  ImGui::SetNextWindowPos(ImVec2(std::max(0.0f, canvas_max.x - 350), std::max(0.0f, canvas_max.y - 370)),
                          ImGuiCond_Appearing);
  const float s = std::max(0.5f, g_dpi_scale.load());
  if (skinned)
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(std::round(14 * s), std::round(12 * s)));
  // ImGui sets this to false when the close button is clicked; the index is then set to -1 at the
  // end, which keeps the window from being drawn next frame.
  bool open = true;
  const bool shown = ImGui::Begin("Quick Color Grade", &open, ImGuiWindowFlags_NoCollapse);
  // The padding is taken up by Begin, so it can be popped at once and does not leak into tooltips
  // or child windows.
  if (skinned) ImGui::PopStyleVar();
  // End is due even when Begin returns false. The note is left untouched here, so the status turns
  // null after two more frames.
  if (!shown) {
    ImGui::End();
    if (!open) g_cs_color_popup_item_idx = -1;
    return;
  }
  // A click on the sheet (another card's grade button) brings the canvas
  // forward; the window stays over it, as the paint toolbar does.
  if (!ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // From here the window is known to be showing. Maps and tooltip are emptied because the bodies
  // just add to them; the three button rectangles are overwritten by either body.
  g_cs_grade_ui.frame = ImGui::GetFrameCount();
  g_cs_grade_ui.item = i;
  g_cs_grade_ui.skinned = skinned;
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  g_cs_grade_ui.rect = {wp.x, wp.y, wp.x + ws.x, wp.y + ws.y, true};
  g_cs_grade_ui.fields.clear();
  g_cs_grade_ui.resets.clear();
  g_cs_grade_ui.tip.clear();
  const PlaylistItem& row = rows[static_cast<std::size_t>(i)];
  // A working copy: `rows` is const, and the change reaches the playlist through
  // ContactSheetSetRowGrade after the window has ended.
  GradingParams g = row.grading;
  const bool changed = skinned ? SkinnedBody(row, g) : ClassicBody(row, g);
  // The first size may be too low for the rows at this scale and font: it
  // grows once to show every row and button; later sizes are the user's.
  const float needed = std::ceil(ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y);
  // Tested on the first frame the window shows, and the flag is set whether it grew or not. The
  // half pixel keeps rounding from counting as a lack of room.
  if (!g_fitted && needed > ws.y + 0.5f) {
    ImGui::SetWindowSize(ImVec2(ws.x, needed));
    // Still inside the main window; it keeps its top (off the first row
    // of cards) while it fits there.
    const float bottom = ImGui::GetMainViewport()->WorkPos.y + ImGui::GetMainViewport()->WorkSize.y;
    // Moves up just as far as needed. With the work area ending at 1080, a needed height of 420
    // and a top at 710, the new top is min(710, 650) = 650; a top of 600 would stay.
    ImGui::SetWindowPos(ImVec2(wp.x, std::max(0.0f, std::min(wp.y, bottom - 10 - needed))));
  }
  g_fitted = true;
  ImGui::End();
  if (changed) {
    // The order matters: the refresh takes its snapshot from the playlist, so the new grade has to
    // be there first. A wheel step with nothing held is saved in this same call, while a drag
    // waits for a later frame.
    ContactSheetSetRowGrade(i, g);
    RefreshContactSheetRowThumbnails(i);
    g_save_pending = true;
    SaveWhenReleased();
  }
  // Cleared last, so an edit made in the closing frame is still stored under the row's index.
  if (!open) g_cs_color_popup_item_idx = -1;
}

nlohmann::json ContactSheetQuickGradeStatus() {
  using nlohmann::json;
  const ContactSheetGradeUiNote& u = g_cs_grade_ui;
  // A note from frame 100 counts up to frame 102. The slack lets a request handled between two
  // drawings still find the window.
  if (u.frame < 0 || ImGui::GetFrameCount() - u.frame > 2 || u.item < 0) return nullptr;
  GradingParams g;
  {
    // The lock covers just the copy of the grade. The playlist may have shrunk since the window
    // was drawn, hence the second range check.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (u.item >= static_cast<int>(g_playlist.size())) return nullptr;
    g = g_playlist[static_cast<std::size_t>(u.item)].grading;
  }
  json fields = json::object(), resets = json::object(), values = json::object();
  for (const auto& [k, r] : u.fields) fields[k] = J(r);
  for (const auto& [k, r] : u.resets) resets[k] = J(r);
  json lines = json::array();
  // Values come from the playlist as it is now, keyed by field, in both looks. The two colour
  // spaces are left out, as the window has no control for them.
  for (const ColorFieldInfo& info : ColorFieldInfos())
    if (info.field != ColorField::InputSpace && info.field != ColorField::DisplaySpace)
      values[info.key] = ColorFieldGet(g, info.field);
  // The classic look reports an empty list. A line without an accent is named as text_secondary,
  // the role SkinnedRow draws it in.
  if (u.skinned)
    for (const QuickGradeRow& r : QuickGradeRows())
      lines.push_back({{"key", ColorFieldInfoOf(r.field).key},
                       {"label", r.label},
                       {"accent", kThemeRoleNames[static_cast<int>(
                                      r.accent == ThemeRole::none ? ThemeRole::text_secondary : r.accent)]}});
  return {{"skinned", u.skinned},
          {"item", u.item},
          {"rect", J(u.rect)},
          {"fields", fields},
          {"resets", resets},
          {"rows", lines},
          {"values", values},
          {"copy", J(u.copy)},
          {"paste", J(u.paste)},
          {"reset", J(u.reset)},
          {"has_copied", g_cs_has_copied_grading},
          {"tip", u.tip}};
}
