// The "Export" tab of the timeline panel: a pure view of one export recipe.
// It edits the form in place for what stays inside the tab (clips, source,
// start point, outputs, the popups' text), calls a hook for what reaches
// outside it, and reports what it drew for the "status" reply.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "export/export_presets.h"
#include "export/export_recipe.h"
#include "export/export_ui_rect.h"
#include "ui/shell/theme_palette.h"

// The tab's editable state; its controller keeps it for the whole run.
struct ExportTabForm {
  ExportRecipe recipe;
  // Index of the loaded recipe in the model's `recipe_names`; -1 when the
  // form holds a recipe that is not (or no longer) a saved one.
  std::int32_t selected = -1;
  bool dirty = false;
  // One per clip of the model, by position: the row takes part in a run.
  std::vector<bool> ticked;
  char name_buffer[128] = {};
  // Never saved; cleared whenever the recipient prompt is not open.
  char recipient_buffer[256] = {};
  // The last result of a save, a duplication or a run.
  std::string message;
  bool message_is_error = false;
};

// Read-only input, rebuilt every frame.
struct ExportTabModel {
  float scale = 1.0f;
  ImFont* title_font = nullptr;
  ImFont* label_font = nullptr;
  // One display name and one input colour space per playlist row.
  std::vector<std::string> clips;
  std::int32_t current_clip = -1;
  std::vector<std::string> input_spaces;
  std::vector<std::string> recipe_names;
  // Built-in presets first.
  std::vector<ExportPresetEntry> presets;
};

// Any of them may be empty: its action then does nothing (a run reports
// "Cannot start: ").
struct ExportTabHooks {
  std::function<void(std::int32_t index)> select_recipe;
  std::function<void()> new_recipe;
  std::function<bool(const std::string& name, std::string& error)> save_recipe;
  std::function<bool(std::string& error)> duplicate_recipe;
  std::function<bool(const std::string& recipient, std::int32_t& queued, std::string& error)> run_recipe;
  std::function<void(std::int32_t output)> edit_output;
  std::function<void(std::int32_t output)> edit_watermark;
};

// One output card as drawn.
struct ExportTabCard {
  std::string title;
  std::string format;
  std::string out_space;
  std::string size;
  std::string burn_in;
  std::string path;
  std::string problem;
  ThemeRole dot_role = ThemeRole::accent;
  ExportUiRect rect;
  ExportUiRect remove_rect;
  std::string watermark_line;
  bool watermark_on = false;
  bool watermark_allowed = false;
  ExportUiRect watermark_toggle;
  ExportUiRect watermark_edit;
};

// What one frame drew and what the user did; made anew by every call.
struct ExportTabOutput {
  bool drawn = false;
  ExportUiRect area;
  ExportUiRect bar;
  ExportUiRect recipe_list;
  ExportUiRect save_button, duplicate_button, run_button;
  ExportUiRect sources_column;
  // "Playlist" and "Clip on screen".
  std::vector<ExportUiRect> source_segments;
  ExportUiRect start_from_column;
  ExportUiRect outputs_column;
  ExportUiRect add_card;
  std::string recipe_name;
  std::string total_line;
  std::string run_label;
  std::string blocker;
  std::string input_line;
  std::string selection_line;
  // The form's message as the header showed it this frame.
  std::string message;
  bool run_enabled = false;
  std::vector<std::pair<std::string, ExportUiRect>> rows;
  std::vector<bool> row_ticked;
  std::vector<ExportUiRect> start_from_options;
  std::vector<ExportTabCard> cards;
  std::vector<std::pair<std::string, ExportUiRect>> add_menu;
  bool save_popup_open = false;
  bool recipient_popup_open = false;
  ExportUiRect recipe_name_field, recipe_save_button;
  ExportUiRect recipient_field, recipient_go, recipient_cancel;
  bool recipient_entered = false;
  std::int32_t added_index = -1;
  std::int32_t removed_index = -1;
  std::int32_t edited_index = -1;
  bool queued = false;
  std::int32_t queued_count = 0;
};

// Draws the tab at the cursor, filling the available region.
ExportTabOutput DrawExportTab(ExportTabForm& form, const ExportTabModel& model, const ExportTabHooks& hooks);

// The "Export" tab item of the timeline panel as last drawn (the timeline
// records it, the "status" reply reads it).
extern ExportUiRect g_export_tab_item_rect;
extern int g_export_tab_item_frame;

namespace ExportTabDetail {
// Accent, amber, green by card index.
ThemeRole CardDot(std::int32_t index);
// One label and value row of a card; the value ends at `right_x`.
void CardRow(ImDrawList* dl, float left_x, float right_x, float y, const std::string& label, const std::string& value,
             ImFont* font, bool use_font, float scale);
void DashedRect(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, float dash, float thickness);
// The output's name, else its preset's label, else "Custom".
std::string OutputTitle(const RecipeOutput& output);
// An output's card texts, as `DrawExportTab` shows them.
ExportTabCard CardValues(const ExportRecipe& recipe, std::int32_t index);
}  // namespace ExportTabDetail
