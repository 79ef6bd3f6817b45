/*
 * Runs the colour panel once per frame in three steps: the live grades, the current row and the
 * settings are gathered into a ColorPanelModel, DrawColorPanel draws it and returns what the user
 * did, and ApplyOutput carries that out on the shared state. The output is kept with its frame
 * number, which lets the status block report the drawn rectangles and tell whether they are still
 * current. Folded groups are saved in the session configuration by key. InstallColorPanel reads
 * them back, registers their writer and supplies the Before / After test.
 */
#include "app/grading/color_panel.h"

#include "app/keymap/key_actions.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>

#include "app/grading/color_presets_ops.h"
#include "app/core/session_config_file.h"
#include "app/grading/curves_editor.h"
#include "render/grade_drag.h"
#include "app/grading/hue_ranges_editor.h"
#include "render/grade_state.h"
#include "app/keymap/key_actions.h"
#include "app/grading/levels_pickers.h"
#include "render/viewport_view.h"
#include "app/grading/color_menu_extras.h"
#include "app/grading/color_panel_scopes.h"
#include "media/track_b_keys.h"
#include "color/ocio_view.h"
#include "playlist/playlist_manager.h"
#include "render/cdl_live.h"
#include "render/grading_callback.h"
#include "render/grading_shader.h"
#include "render/lut_dialog.h"
#include "render/shown_space.h"
#include "render/view_lut.h"
#include "color/ocio_config.h"
#include "ui/shell/essential_last.h"
#include "ui/shell/interface_level.h"

using nlohmann::json;

ColorPanelOutput g_color_panel_last;
// Starts far below zero so that the status block does not take the empty first output for a drawn
// one, even when the frame count is 0.
int32_t g_color_panel_last_frame = -1000;
// Bit g set means that group g is folded.
uint32_t g_color_panel_prefs = 0;
HueRangesViewState g_hue_ranges_view_panel;

// An empty result means that a pixel can be picked; otherwise the text says what is lacking. With
// A+B the lack of a clip on track B is no obstacle.
std::string ColorPickWhy(bool has_rows, bool both, int edit_target, bool track_b_has_clip) {
  if (!has_rows) return "Load a clip first: a picker reads the pixel you click";
  if (both) return "";
  if (edit_target == 1 && !track_b_has_clip) return "Load a clip on track B first";
  return "";
}

json ColorPanelPrefsJson(uint32_t folded) {
  json keys = json::array();
  // The limit of 32 keeps the shift within the mask's width. A mask of 5 writes the keys of groups
  // 0 and 2.
  for (size_t g = 0; g < ColorPanelGroups().size() && g < 32; ++g)
    if ((folded >> g) & 1u) keys.push_back(ColorPanelGroups()[g].key);
  return json{{"folded", keys}};
}

// Reads keys back into bits, so the saved choice survives a change in the groups' order. A missing
// or wrongly typed block gives 0, nothing folded; entries that are not strings and unknown keys
// are skipped, and a repeated key sets the same bit again.
uint32_t ColorPanelFoldedFrom(const json& block) {
  uint32_t folded = 0;
  if (!block.is_object() || !block.contains("folded") || !block["folded"].is_array()) return 0;
  for (const json& k : block["folded"]) {
    if (!k.is_string()) continue;
    for (size_t g = 0; g < ColorPanelGroups().size() && g < 32; ++g)
      if (k.get<std::string>() == ColorPanelGroups()[g].key) folded |= 1u << g;
  }
  return folded;
}

// The file name without its last extension, so "shot.v2.exr" gives "shot.v2"; empty when there is
// no current row or its path cannot be had.
std::string ColorPanelRowName() {
  const int32_t row = g_current_playlist_idx.load();
  std::string path;
  if (row < 0 || !g_playlist.GetItemPath(static_cast<size_t>(row), path)) return "";
  return std::filesystem::path(path).stem().string();
}

namespace {

void SaveColorPanelPrefs() { SaveSessionConfigAuto(); }

// Both must hold: a compare mode is on, and the view is one other than 0.
bool CompareShowsB() { return gdata.ab_mode != 0 && g_viewer_compare.ab_view != 0; }


void ApplyOutput(const ColorPanelOutput& out, PictureView* view) {
  // Edits are written before any change of target below, so they go to the target chosen up to
  // now. Copy, paste and the stage actions further down ask for the target again and follow the
  // new one.
  ApplyColorEditsToTarget(out.edits);
  // Reset Grade is the keyboard's "Reset All Grading", run in the next frame.
  if (out.reset_all) RequestAction(48);
  // In this output a negative number means no request, so 0 is a real choice for groups, targets,
  // presets, stages and channels.
  if (out.toggled_group >= 0) {
    // Flips one bit and leaves the others: mask 1 with group 2 toggled becomes 5, and toggling it
    // again gives 1.
    if (out.toggled_group < 4) g_color_panel_prefs ^= 1u << out.toggled_group;
    SaveColorPanelPrefs();
  }
  if (out.edit_target >= 0) {
    // Target 2 is stored as the A+B flag with g_edit_target at 0; 1 and 0 clear the flag.
    // ColorEditTargetNow turns the pair back into one number.
    g_color_panel.both = out.edit_target == 2;
    g_edit_target = out.edit_target == 1 ? 1 : 0;
  }
  if (out.toggle_cdl) ToggleShownCdl();
  if (out.toggle_before_after) g_color_panel.before_after = !g_color_panel.before_after;
  if (out.copy_grade) {
    g_cs_has_copied_grading = true;
    g_cs_copied_grading = GradeToCopy(ColorEditTargetNow(), gdata.grade_a, gdata.grade_b);
  }
  if (out.paste_grade && g_cs_has_copied_grading) PasteGradeOnTarget();
  if (out.apply_preset >= 0) ApplyColorPresetAt(out.apply_preset, g_color_panel_notice);
  if (out.save_preset) AskColorPresetName(ColorPanelRowName());
  if (out.import_presets) ImportColorPresetsFromDialog(&ImportColorPresetsFrom);
  if (out.export_presets) ExportColorPresetsFromDialog(&ExportColorPresetsTo);
  // The range is tested here too, because ToggleStageOnGrades ignores other numbers and the flag
  // below would then be raised without a change.
  if (out.toggle_stage >= 0 && out.toggle_stage <= 9) {
    const int now = ColorEditTargetNow();
    ToggleStageOnGrades(now, out.toggle_stage, gdata.grade_a, gdata.grade_b);
    if (now != 1) g_grading_set_externally.exchange(true);
  }
  // Only these two stages are reset here, 7 for the curves and 6 for the hue ranges, since each is
  // a whole structure put back to its default.
  if (out.reset_stage == 6 || out.reset_stage == 7) {
    const int now = ColorEditTargetNow();
    for (GradingParams* g : {&gdata.grade_a, &gdata.grade_b}) {
      // Skips the grade that is not in the target; with a target of 2 neither test holds and both
      // grades are reset.
      if ((g == &gdata.grade_a && now == 1) || (g == &gdata.grade_b && now == 0)) continue;
      if (out.reset_stage == 7) g->curves = CurveSet{};
      else g->hue_ranges = HueRanges{};
    }
    if (now != 1) g_grading_set_externally.exchange(true);
  }
  if (out.channel >= 0 && out.channel <= 5) {
    const bool b_alone = g_viewer_compare.ab_view == 2;
    // A choice for one track goes to B only if the compare view shows B and B is either the edit
    // target or the view on its own. Other choices for one track go to A, and a choice not limited
    // to one track sets both.
    if (CompareShowsB() && out.channel_one_track && (g_edit_target == 1 || b_alone))
      g_channel_idx_b = out.channel;
    else if (out.channel_one_track)
      g_channel_idx = out.channel;
    else
      g_channel_idx = g_channel_idx_b = out.channel;
    // Both masks are rewritten from the indices, whichever one changed, so the grades and the
    // channel buttons cannot drift apart.
    gdata.grade_a.mask = g_channel_idx;
    gdata.grade_b.mask = g_channel_idx_b;
  }
  // Choosing the armed picker again disarms it: 1 on 1 gives -1, while 2 on 1 arms 2.
  if (out.picker >= 0 && out.picker <= 2) g_color_panel.picker = g_color_panel.picker == out.picker ? -1 : out.picker;
  if (out.levels_auto) RunLevelsAuto(g_color_panel_notice);
  // Three states: negative leaves the LUT as it is, 0 switches it off, and a higher number
  // switches it on.
  if (out.lut_on >= 0) gdata.lut3d_on = out.lut_on != 0;
  if (out.load_lut) g_trigger_load_lut = true;
  if (out.show_clipping >= 0) g_viewer_compare.show_clipping = out.show_clipping != 0;
  if (out.ocio_input_space >= 0 && g_ocio.active &&
      out.ocio_input_space < static_cast<int32_t>(g_ocio.summary.colorSpaces.size())) {
    // The index is checked against the active configuration's list first. With A+B both tracks get
    // the space, but track B only while it holds a clip.
    const int now = ColorEditTargetNow();
    if (now != 1) PickConfigSpaceForTrack(0, out.ocio_input_space, true);
    if (now != 0 && TrackBHoldsClip()) PickConfigSpaceForTrack(1, out.ocio_input_space, true);
  }
  if (view && (out.pixel_aspect_choice >= 0 || out.custom_pixel_aspect > 0.0f)) {
    if (out.pixel_aspect_choice >= 0 && out.pixel_aspect_choice <= 5) view->par_idx = out.pixel_aspect_choice;
    // Kept between 0.1 and 10, so 12 is stored as 10. Zero or less means that no custom value was
    // entered and leaves the old one.
    if (out.custom_pixel_aspect > 0.0f) view->custom_par = std::clamp(out.custom_pixel_aspect, 0.1f, 10.0f);
    SaveSessionConfigAuto();
  }
}

// The current row's name and CDL line.
void FillFromRow(ColorPanelModel& m) {
  const int32_t row = g_current_playlist_idx.load();
  PlaylistItem item;
  // Works on a copy of the item. Without a current row the model keeps its defaults for the name
  // and the CDL.
  if (row < 0 || !g_playlist.GetItemCopyForViews(static_cast<size_t>(row), item)) return;
  m.shot_name = !item.display_name.empty() ? item.display_name
                                           : std::filesystem::path(item.path).stem().string();
  // A refused CDL gets its line as well, so the panel can say why, although row_has_cdl below
  // stays false for it.
  if (item.cdl.present || !item.cdl.refused.empty()) {
    m.cdl_line = CdlLogic::RowCdlLine(item.cdl);
    if (!g_viewer_cdl_in_shader && !m.cdl_line.empty())
      m.cdl_line += "\nNot shown in the viewer: this GPU's driver refused the CDL shader.";
  }
  m.row_has_cdl = item.cdl.present;
  // The row's switch counts only when a CDL is present.
  m.cdl_shown = item.cdl.present && item.cdl.on;
}

}  // namespace

void DrawColorPanelTab(PictureView* view) {
  const bool b_clip = TrackBHoldsClip();
  // One target serves the whole model, so the grade, the stage states and the colour space shown
  // belong to the same track even in the frame where the stored target falls back to A.
  const int target = ResolveColorEditTarget(b_clip);
  const bool has_rows = g_playlist.size() > 0;
  ColorPanelModel m;
  m.ui_scale = g_dpi_scale.load();
  m.has_clips = has_rows;
  m.can_edit = true;
  FillFromRow(m);
  m.ocio_line = OcioPanelLineCached();
  // The panel draws from a copy; changes come back as edits in the output and reach the live grade
  // only in ApplyOutput.
  m.params = target == 1 ? gdata.grade_b : gdata.grade_a;
  m.edit_target = target;
  m.track_b_has_clip = b_clip;
  m.before_after_on = g_color_panel.before_after;
  m.has_copied_grade = g_cs_has_copied_grading;
  EnsureColorPresets();
  for (const ColorPreset& p : g_color_presets) m.preset_names.push_back(p.name);
  m.channel_a = g_channel_idx;
  m.channel_b = g_channel_idx_b;
  m.lut_on = gdata.lut3d_on;
  // An empty name stands for no LUT; a loaded one without a name is shown as "loaded".
  m.lut_name = gdata.lut3d_texture ? (g_lut_name.empty() ? std::string("loaded") : g_lut_name) : std::string();
  m.show_clipping = g_viewer_compare.show_clipping;
  // The OCIO configuration's spaces, copied again when it changes.
  static std::vector<std::string> ocio_spaces;
  static uint64_t ocio_generation = ~0ull;
  if (g_ocio.active) {
    if (ocio_generation != g_ocio.generation) {
      ocio_spaces = g_ocio.summary.colorSpaces;
      ocio_generation = g_ocio.generation;
    }
    m.ocio_spaces = &ocio_spaces;
    m.shown_space_name = ShownSpaceName(target == 1 ? 1 : 0).name;
    m.shown_space_note = ShownSpaceNote(target == 1 ? 1 : 0);
  }
  if (view) {
    m.pixel_aspect_choice = view->par_idx;
    m.custom_pixel_aspect = view->custom_par;
  }
  for (int i = 0; i < kColorStageCount; ++i) m.stage_on[i] = ((m.params.stages_off >> i) & 1u) == 0;
  m.armed_picker = g_color_panel.picker;
  // The target may be 2 here while "both" is passed as false. The answer is the same, because the
  // track B test only looks for 1.
  m.pick_why = ColorPickWhy(has_rows, false, target, b_clip);
  m.auto_why = LevelsAutoWhy();
  // Bits 3 and 4: those two stages are the ones unfolded at first.
  m.stages_open_at_first = (1u << 3) | (1u << 4);
  m.folded_groups = g_color_panel_prefs;
  m.draw_hue_ranges_editor = [](float w) { DrawHueRangesOnTarget(g_hue_ranges_view_panel, w, false); };
  m.draw_levels_histogram = [](float x0, float y0, float x1, float y1) {
    DrawLevelsHistogram(ImGui::GetWindowDrawList(), x0, y0, x1, y1);
  };
  // Being static, it can be used by the lambda below without a capture, and it keeps the editor's
  // state from frame to frame.
  static CurvesViewState curves_state;
  m.draw_curves_editor = [](float w) {
    const float s = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
    // Turns the width in pixels into unscaled units and leaves 12 of them free: 812 pixels at
    // scale 2 give 406 - 12 = 394, and the height on the next line then comes to 260, the Curves
    // window's proportions.
    const float units = w / s - 12.0f;
    DrawCurvesEditorOnTarget(curves_state, units, units * 260.0f / 394.0f);
  };

  // The scope block; the levels histogram and Auto read the same measurement.
  FillScopeBlockModel(m);
  const ColorPanelOutput out = DrawColorPanel(m);
  // Recorded before the output is applied, together with the frame number, so the status describes
  // what was drawn.
  g_color_panel_last = out;
  g_color_panel_last_frame = ImGui::GetFrameCount();
  ApplyOutput(out, view);
  ApplyScopeBlockOutput(out);
  // Drawn after the output is applied, so a preset name asked for in this frame is already
  // pending.
  DrawColorPresetPrompt();
  LoadCubeLutIfAsked();
}

namespace {

json RectOrNull(const SessionUiRect& r) {
  // Written as negated comparisons so that NaN corners also give null, as do rectangles with no
  // width or height.
  if (!r.drawn || !(r.x1 > r.x0) || !(r.y1 > r.y0)) return nullptr;
  return json::array({double(r.x0), double(r.y0), double(r.x1), double(r.y1)});
}

template <size_t N>
json Rects(const SessionUiRect (&rs)[N], size_t count = N) {
  json a = json::array();
  for (size_t i = 0; i < count; ++i) a.push_back(RectOrNull(rs[i]));
  return a;
}

json DrawnJson(const ColorPanelOutput& o) {
  json d;
  d["title"] = RectOrNull(o.title);
  d["targets"] = Rects(o.targets);
  d["before_after"] = RectOrNull(o.before_after);
  d["menu"] = RectOrNull(o.menu);
  d["menu_items"] = json{{"copy_grade", RectOrNull(o.menu_items[0])}, {"paste_grade", RectOrNull(o.menu_items[1])}};
  d["menu_open"] = o.menu_open;
  d["reset_all"] = RectOrNull(o.reset_all_rect);
  d["channels"] = Rects(o.channels, 6);
  d["pixel_aspect"] = RectOrNull(o.pixel_aspect);
  d["scope_tabs"] = Rects(o.scope_tabs);
  d["scope"] = RectOrNull(o.scope);
  d["scope_fold"] = RectOrNull(o.scope_fold);
  d["scope_open_in_window"] = RectOrNull(o.scope_open_in_window);
  d["scope_handle"] = RectOrNull(o.scope_drag.handle);
  d["scope_folded"] = o.scope_folded;
  json stages = json::object();
  // The stage number indexes both the stage table and the output's arrays, so their order must
  // agree. The fields and groups below rely on the same rule.
  for (int k = 0; k < kColorStageCount; ++k)
    stages[ColorStages()[k].key] = json{{"row", RectOrNull(o.stage_rows[k])},
                                        {"eye", RectOrNull(o.stage_eyes[k])},
                                        {"reset", RectOrNull(o.stage_resets[k])},
                                        {"open", o.stage_open[k]}};
  d["stages"] = stages;
  json fields = json::object(), resets = json::object();
  for (int f = 0; f < kColorFieldCount; ++f) {
    fields[ColorFieldInfos()[f].key] = RectOrNull(o.fields[f]);
    resets[ColorFieldInfos()[f].key] = RectOrNull(o.field_resets[f]);
  }
  d["fields"] = fields;
  d["field_resets"] = resets;
  d["levels_histogram"] = RectOrNull(o.levels_histogram);
  d["levels_handles"] = Rects(o.levels_handles);
  d["pickers"] = Rects(o.pickers);
  d["levels_auto"] = RectOrNull(o.levels_auto_rect);
  d["lut"] = RectOrNull(o.lut);
  d["load_lut"] = RectOrNull(o.load_lut_rect);
  d["clipping"] = RectOrNull(o.clipping);
  d["stack"] = RectOrNull(o.stack);
  d["footer"] = RectOrNull(o.footer);
  d["options_lines"] = o.options_lines;
  d["pipeline"] = RectOrNull(o.pipeline);
  json groups = json::object();
  for (int g = 0; g < 4; ++g)
    groups[ColorPanelGroups()[g].key] = json{{"heading", RectOrNull(o.group_headings[g])},
                                             {"folded", o.group_folded[g]},
                                             {"dot", o.group_dot[g]},
                                             {"summary", o.group_summary[g]}};
  d["groups"] = groups;
  d["tip"] = o.tip;
  return d;
}

}  // namespace

json ColorPanelStatusBlock() {
  // The status can be asked for without an ImGui context, and GetFrameCount needs one, so 0 stands
  // in.
  const int now = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  json j;
  // The frame before also counts, because the status may be read before the panel is drawn in the
  // current one. Last drawn at 120, it is reported at 121 and is null at 122.
  j["drawn"] = g_color_panel_last_frame >= now - 1 ? DrawnJson(g_color_panel_last) : json(nullptr);
  j["target"] = g_color_panel.both ? "A+B" : (g_edit_target == 1 ? "B" : "A");
  j["before_after"] = g_color_panel.before_after;
  // The switch can be on without effect; this is true only at interface level 1.
  j["before_after_applies"] = g_color_panel.before_after && g_ui_level.load() == 1;
  static const char* kPickers[3] = {"black", "grey", "white"};
  const int p = g_color_panel.picker;
  j["picker"] = p >= 0 && p <= 2 ? json(kPickers[p]) : json(nullptr);
  j["pick_why"] = ColorPickWhy(g_playlist.size() > 0, g_color_panel.both, g_edit_target, TrackBHoldsClip());
  j["auto_why"] = LevelsAutoWhy();
  EnsureColorPresets();
  json presets = json::array();
  for (const ColorPreset& p : g_color_presets) presets.push_back(p.name);
  j["presets"] = presets;
  j["presets_folder"] = ColorPresetsDir();
  j["notice"] = g_color_panel_notice;
  j["lut_name"] = g_lut_name;
  j["has_copied_grade"] = g_cs_has_copied_grading;
  j["groups_folded"] = ColorPanelPrefsJson(g_color_panel_prefs)["folded"];
  // The test for zero matters when the frame count is 0, since a frame number of -1 would
  // otherwise pass as recent.
  json curves{{"focus", g_curves_focus_frame >= 0 && g_curves_focus_frame >= now - 1},
              {"histogram_samples", g_curves_histogram.samples},
              {"window_open", g_show_curves_window}};
  // The all-channels counts per level, so a reader can compare two measurements.
  curves["histogram"] = g_curves_histogram.bins > 1 ? json(g_curves_histogram.lists[0]) : json(nullptr);
  curves["histogram_frame"] = g_curves_histogram.bins > 1 ? json(g_curves_histogram_frame) : json(nullptr);
  if (g_curves_last_frame >= now - 1) {
    const CurvesViewOutput& c = g_curves_last;
    json points = json::array();
    for (const SessionUiRect& r : c.points) points.push_back(RectOrNull(r));
    curves["drawn"] = json{{"graph", RectOrNull(c.graph)}, {"tabs", Rects(c.tabs)},     {"points", points},
                           {"reset", RectOrNull(c.reset)}, {"input", RectOrNull(c.input_field)},
                           {"output", RectOrNull(c.output_field)}, {"hint", c.hint}};
  } else {
    curves["drawn"] = nullptr;
  }
  j["curves"] = curves;
  json hue{{"window_open", g_show_hue_ranges_window},
           {"selected_panel", HueRangeWord(g_hue_ranges_view_panel.range)},
           {"selected_window", HueRangeWord(g_hue_ranges_view_window.range)}};
  if (g_hue_ranges_last_frame >= now - 1) {
    const HueRangesViewOutput& h = g_hue_ranges_last;
    hue["drawn"] = json{{"selector", RectOrNull(h.range_combo)}, {"reset", RectOrNull(h.reset)},
                        {"reset_all", RectOrNull(h.reset_all)}, {"sliders", Rects(h.sliders)},
                        {"before", RectOrNull(h.before_strip)}, {"after", RectOrNull(h.after_strip)}};
  } else {
    hue["drawn"] = nullptr;
  }
  j["hue_ranges"] = hue;
  return j;
}

void InstallColorPanel() {
  RegisterScopeBlockPrefs();
  const json& config = SessionConfigAtStart();
  // Without a saved block the mask stays 0, so all groups start unfolded.
  if (config.is_object() && config.contains("color_panel"))
    g_color_panel_prefs = ColorPanelFoldedFrom(config["color_panel"]);
  // The writer reads the mask when the configuration is saved, so it stores the folds of that
  // moment and not those found at the start.
  RegisterSessionConfigWriter("color_panel",
                              [](json& doc, std::int32_t) { doc["color_panel"] = ColorPanelPrefsJson(g_color_panel_prefs); });
  // Before / After cuts the grade on screen at the complete level only.
  // Each level has its own Before / After: the panel's, or the essential toolbar's.
  g_grading_before_after = [] {
    return g_ui_level.load() <= 0 ? g_ui_level_state.before_after : g_color_panel.before_after;
  };
}
