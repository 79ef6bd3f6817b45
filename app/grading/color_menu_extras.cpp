/*
 * Adds the grading entries to the Color menu and draws the two windows that they toggle. The
 * entries act directly on the live grades and on the shared panel state, so the menu and the
 * colour panel show the same target, stages and presets. Writes that reach track A also raise
 * g_grading_set_externally, through TouchedA or the shared paste operation. DrawGradingWindows
 * only looks at the window flags, so a window stays open after the menu has closed.
 */
#include "app/grading/color_menu_extras.h"

#include <imgui.h>

#include <algorithm>

#include "app/grading/color_edit_target.h"
#include "app/grading/color_panel.h"
#include "app/grading/color_presets_ops.h"
#include "app/grading/curves_editor.h"
#include "render/grade_drag.h"
#include "render/grade_state.h"
#include "media/track_b_keys.h"
#include "color/color_presets.h"
#include "playlist/playlist_manager.h"
#include "render/grading_shader.h"
#include "ui/shell/host_popups.h"
#include "ui/shell/interface_level.h"

bool g_show_curves_window = false;
bool g_show_hue_ranges_window = false;
HueRangesViewState g_hue_ranges_view_window;

namespace {

int Target() { return ColorEditTargetNow(); }

GradingParams& ShownGrade() { return Target() == 1 ? gdata.grade_b : gdata.grade_a; }

void TouchedA() {
  if (Target() != 1) g_grading_set_externally.exchange(true);
}

}  // namespace

void DrawColorMenuExtras(const std::function<void(const std::string& label)>& note_item) {
  auto Item = [&note_item](const char* label, bool ticked = false, bool enabled = true) {
    const bool chosen = ImGui::MenuItem(label, nullptr, ticked, enabled);
    // Has to follow the item directly, since the recorder takes the last drawn item's rectangle.
    // It runs whether or not the item was chosen.
    note_item(label);
    return chosen;
  };
  auto Sub = [&note_item](const char* title) {
    const bool open = ImGui::BeginMenu(title);
    note_item(title);
    return open;
  };
  // Read once and used to enable both entries that involve track B, so an empty track B cannot be
  // picked as a target here.
  const bool b_clip = TrackBHoldsClip();
  const bool rows = g_playlist.size() > 0;
  const int target = Target();
  ImGui::Separator();
  if (Sub("Edit Track")) {
    if (Item("Track A", target == 0)) g_color_panel.both = false, g_edit_target = 0;
    if (Item("Track B", target == 1, b_clip)) g_color_panel.both = false, g_edit_target = 1;
    // g_edit_target returns to 0 along with the A+B flag, so clearing that flag later leaves track
    // A as the target.
    if (Item("Tracks A+B", target == 2, b_clip)) g_color_panel.both = true, g_edit_target = 0;
    ImGui::EndMenu();
  }
  if (Item("Before / After", g_color_panel.before_after)) g_color_panel.before_after = !g_color_panel.before_after;
  // The hover test still means the menu item above, so note_item must not submit an item of its
  // own.
  if (ImGui::IsItemHovered()) SetTooltipInHost("%s", "Cut the whole grade on screen, without losing it (Complete)");
  if (Sub("White Balance & Offset")) {
    GradingParams& g = ShownGrade();
    for (ColorField f : ColorStageFields(ColorStage::WhiteBalance)) {
      // The field's enum value is the index into the info table, so the two must keep the same
      // order.
      const ColorFieldInfo& info = ColorFieldInfos()[static_cast<int>(f)];
      float value = ColorFieldGet(g, f);
      ImGui::SetNextItemWidth(150.0f);
      if (ImGui::DragFloat(info.label, &value, info.drag_speed, info.min, info.max, info.format,
                           ImGuiSliderFlags_AlwaysClamp)) {
        // AlwaysClamp makes ImGui limit typed values as well as dragged ones; the clamp here keeps
        // the stored value within the field's range whatever the widget returns.
        ColorFieldSet(g, f, std::clamp(value, info.min, info.max));
        TouchedA();
      }
      note_item(info.label);
    }
    if (ImGui::Button("Reset White Balance & Offset")) {
      for (ColorField f : ColorStageFields(ColorStage::WhiteBalance)) ColorFieldSet(g, f, ColorFieldNeutral(f));
      TouchedA();
    }
    note_item("Reset White Balance & Offset");
    ImGui::EndMenu();
  }
  if (Sub("Stages")) {
    const GradingParams& shown = ShownGrade();
    for (const ColorStageInfo& s : ColorStages()) {
      const int k = static_cast<int>(s.stage);
      // A set bit means the stage is off, so the tick is the inverse: stages_off of 8 leaves only
      // stage 3 unticked. With A+B the ticks show track A, which B follows when a stage is
      // switched.
      const bool on = ((shown.stages_off >> k) & 1u) == 0;
      if (Item(s.label, on)) {
        ToggleStageOnGrades(target, k, gdata.grade_a, gdata.grade_b);
        TouchedA();
      }
    }
    ImGui::EndMenu();
  }
  if (Sub("Grade & Presets")) {
    if (Item("Copy Grade", false, rows)) {
      // The copy is held by value, so later edits of the live grade do not alter it.
      g_cs_has_copied_grading = true;
      g_cs_copied_grading = GradeToCopy(target, gdata.grade_a, gdata.grade_b);
    }
    if (Item("Paste Grade", false, rows && g_cs_has_copied_grading)) PasteGradeOnTarget();
    ImGui::Separator();
    // Called before the list is read, for the entries here and for the export entry's enabled
    // state.
    EnsureColorPresets();
    if (g_color_presets.empty()) {
      Item("No presets yet", false, false);
    } else {
      for (size_t i = 0; i < g_color_presets.size(); ++i) {
        // The index serves as the ImGui ID, so two presets with the same name remain separate
        // items.
        ImGui::PushID(static_cast<int>(i));
        if (Item(g_color_presets[i].name.c_str(), false, rows))
          ApplyColorPresetAt(static_cast<int>(i), g_color_panel_notice);
        ImGui::PopID();
      }
    }
    ImGui::Separator();
    if (Item("Save as Preset...", false, rows)) AskColorPresetName(ColorPanelRowName());
    if (Item("Import Presets...")) ImportColorPresetsFromDialog(&ImportColorPresetsFrom);
    if (Item("Export Presets...", false, !g_color_presets.empty()))
      ExportColorPresetsFromDialog(&ExportColorPresetsTo);
    ImGui::EndMenu();
  }
  if (Item("Curves...", g_show_curves_window)) g_show_curves_window = !g_show_curves_window;
  if (ImGui::IsItemHovered())
    SetTooltipInHost("%s", "Master and R, G, B curves, on the ACEScct axis (the Curves window)");
  if (Item("Hue Ranges...", g_show_hue_ranges_window)) g_show_hue_ranges_window = !g_show_hue_ranges_window;
  if (ImGui::IsItemHovered())
    SetTooltipInHost("%s", "Hue, saturation and lightness by range of hues, and the global ones (the Hue Ranges window)");
}

void DrawGradingWindows() {
  // A scale of zero or less counts as 1, so the first window sizes never collapse.
  const float s = g_dpi_scale.load() > 0.0f ? g_dpi_scale.load() : 1.0f;
  if (g_show_curves_window) {
    // Static, so the editor's view state survives between frames and while the window is closed.
    static CurvesViewState state;
    // Applies only until ImGui has a remembered size for the window: 434 by 420 at scale 1, 868 by
    // 840 at scale 2. The editor itself is given the unscaled 394 by 260.
    ImGui::SetNextWindowSize(ImVec2((394.0f + 40.0f) * s, (260.0f + 160.0f) * s), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Curves", &g_show_curves_window)) DrawCurvesEditorOnTarget(state, 394.0f, 260.0f);
    // ImGui needs End after each Begin, even when Begin returns false for a collapsed window, so
    // it stays outside the condition.
    ImGui::End();
  }
  if (g_show_hue_ranges_window) {
    ImGui::SetNextWindowSize(ImVec2(420.0f * s, 360.0f * s), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Hue Ranges", &g_show_hue_ranges_window))
      DrawHueRangesOnTarget(g_hue_ranges_view_window, ImGui::GetContentRegionAvail().x, true);
    ImGui::End();
  }
}
