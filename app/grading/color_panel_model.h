// The colour panel's two records: the model the controller fills once per
// frame and the output the pure view returns (intents, field edits and the
// rectangle of every control it drew), with the view's shared helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/grading/color_edit_target.h"
#include "color/grading_params.h"
#include "ui/shell/session_ui_rect.h"

enum class ColorTip : int {
  ResetAll = 0,
  EditTarget,
  ChannelRgba,
  ChannelRed,
  ChannelGreen,
  ChannelBlue,
  ChannelAlpha,
  ChannelLuma,
  ExposureMode,
  GammaMode,
  ResetRgbMultiplier,
  ResetBrightness,
  ResetContrast,
  ResetLevels,
  ResetHue,
  ResetSaturation,
  InputSpace,
  DisplaySpace,
  Clipping,
  Lut,
  LoadLut,
};
constexpr int kColorTipCount = 21;

struct ColorPanelModel {
  float ui_scale = 1.0f;
  bool has_clips = false;
  bool can_edit = true;
  std::string shot_name;
  GradingParams params;
  int32_t edit_target = 0;
  bool track_b_has_clip = false;
  bool before_after_on = false;
  bool has_copied_grade = false;
  std::vector<std::string> preset_names;
  int32_t channel_a = 0;
  int32_t channel_b = 0;
  bool lut_on = false;
  std::string lut_name;
  std::string ocio_line;
  std::string cdl_line;
  bool row_has_cdl = false;
  bool cdl_shown = false;
  bool show_clipping = false;
  bool stage_on[kColorStageCount] = {true, true, true, true, true, true, true, true, true, true};
  int32_t armed_picker = -1;
  std::string pick_why;
  std::string auto_why;
  const std::vector<std::string>* input_space_names = nullptr;
  const std::vector<std::string>* display_space_names = nullptr;
  // Only while an OCIO configuration is active: its colour spaces and the
  // space the edited track is shown as.
  const std::vector<std::string>* ocio_spaces = nullptr;
  std::string shown_space_name;
  std::string shown_space_note;
  std::string tip_texts[kColorTipCount];
  uint32_t stages_open_at_first = 0;
  uint32_t folded_groups = 0;
  std::function<void(float width)> draw_curves_editor;
  std::function<void(float width)> draw_hue_ranges_editor;
  int32_t pixel_aspect_choice = 0;  // 0 Auto, 1 1.0, 2 1.33, 3 1.5, 4 2.0, 5 Custom
  float custom_pixel_aspect = 1.0f;
  // The scope block.
  int32_t scope_kind = 0;
  std::function<void(float x0, float y0, float x1, float y1, int kind)> draw_scope;
  bool clip_stats_valid = false;
  float clipped_blacks_percent = 0.0f;
  float clipped_whites_percent = 0.0f;
  float* scope_drag_start = nullptr;  // null: no fold, open-in-window or size controls
  float scope_height = 0.0f;          // pixels; 0 or less: 168 units
  bool scopes_folded = false;
  // Draws the input histogram into the window's draw list over the box.
  std::function<void(float x0, float y0, float x1, float y1)> draw_levels_histogram;
};

struct ScopeBlockDrag {
  bool dragging = false;
  float height = 0.0f;  // asked for while dragging, pixels
  bool reset_to_default = false;
  bool hovered = false;
  bool held = false;
  SessionUiRect handle;
};

struct ColorPanelOutput {
  GradingParams params;
  std::vector<ColorEdit> edits;
  int32_t edit_target = -1;
  bool toggle_cdl = false;
  bool toggle_before_after = false;
  bool copy_grade = false;
  bool paste_grade = false;
  int32_t apply_preset = -1;
  bool save_preset = false;
  bool import_presets = false;
  bool export_presets = false;
  bool menu_open = false;
  bool reset_all = false;
  int32_t reset_stage = -1;
  int32_t toggle_stage = -1;
  int32_t opened_stage = -1;
  int32_t channel = -1;
  bool channel_one_track = false;
  int32_t picker = -1;
  bool levels_auto = false;
  int32_t lut_on = -1;
  bool load_lut = false;
  int32_t show_clipping = -1;
  std::string tip;
  int32_t ocio_input_space = -1;  // index into the model's ocio_spaces
  int32_t pixel_aspect_choice = -1;
  float custom_pixel_aspect = -1.0f;
  SessionUiRect pixel_aspect;
  SessionUiRect custom_pixel_aspect_rect;
  int32_t scope_kind = -1;
  bool toggle_scopes_fold = false;
  bool open_scopes_window = false;
  bool scope_folded = false;
  ScopeBlockDrag scope_drag;
  SessionUiRect scope_tabs[4];
  SessionUiRect scope;
  SessionUiRect scope_fold;
  SessionUiRect scope_open_in_window;
  SessionUiRect targets[3];
  SessionUiRect title;
  SessionUiRect before_after;
  SessionUiRect menu;
  SessionUiRect menu_items[2];  // "Copy Grade", "Paste Grade" while the menu is open
  SessionUiRect reset_all_rect;
  SessionUiRect channels[7];
  SessionUiRect stage_rows[kColorStageCount];
  SessionUiRect stage_eyes[kColorStageCount];
  SessionUiRect stage_resets[kColorStageCount];
  SessionUiRect fields[kColorFieldCount];
  SessionUiRect field_resets[kColorFieldCount];
  SessionUiRect levels_handles[3];
  SessionUiRect levels_histogram;
  SessionUiRect pickers[3];
  SessionUiRect levels_auto_rect;
  SessionUiRect lut;
  SessionUiRect load_lut_rect;
  SessionUiRect clipping;
  SessionUiRect curves_row;
  SessionUiRect hue_range;
  SessionUiRect stack;
  SessionUiRect footer;
  bool stage_open[kColorStageCount] = {};
  int32_t options_lines = 0;
  int32_t toggled_group = -1;
  SessionUiRect pipeline;
  SessionUiRect group_headings[4];
  bool group_folded[4] = {};
  bool group_dot[4] = {};
  std::string group_summary[4];
};

// The field-setting rule every control goes through: clamp; when the value
// differs from the output's grade, store it and append one edit.
void EditFieldOn(ColorPanelOutput& out, ColorField field, float value);

namespace ColorPanelDetail {
std::string Join(const std::vector<std::string>& items, const std::string& sep);
const char* BuiltInTip(ColorTip tip);
std::string TipText(const ColorPanelModel& m, int tip);
// Levels handle maths, pure: p is the pointer's place across the box (0..1).
float LevelsBlackFromDrag(float p, float in_white);
float LevelsWhiteFromDrag(float p, float in_black);
// -1 when the span is too small for the grey handle to mean anything.
float LevelsGammaFromDrag(float p, float in_black, float in_white);
float LevelsGreyPosition(float in_black, float in_white, float in_gamma);
}  // namespace ColorPanelDetail

// The pure view: draws the model and returns what the user asked for.
ColorPanelOutput DrawColorPanel(const ColorPanelModel& model);
