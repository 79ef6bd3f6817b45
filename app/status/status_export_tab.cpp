/*
 * Combines two sources for the Export tab: the form being edited, reported at any time, and the
 * record of the last drawing, reported only while it is recent. ExportTabStatusJson writes the
 * form's part first and then merges Layout's keys into the same object, so the two sets of names
 * must stay apart. The overload without arguments fills the records from the globals and embeds
 * the reports of the two windows the tab opens.
 */
#include "app/status/status_export_tab.h"

#include <imgui.h>

#include "app/export/export_tab_panel.h"
#include "app/status/status_export.h"

using nlohmann::json;

namespace {

json R(const ExportUiRect& r) { return ExportUiRectJson(r); }

// The marker for a record that was never drawn is tested first, so no age is computed from it. A
// record two frames old still counts.
bool Recent(int now, int frame) { return frame != kExportUiNeverDrawn && now - frame <= 2; }

json Rects(const std::vector<ExportUiRect>& rects) {
  json list = json::array();
  for (const ExportUiRect& r : rects) list.push_back(R(r));
  return list;
}

// Null for a segment that was not drawn, so a short or empty list needs no test at the call.
json Segment(const std::vector<ExportUiRect>& segments, size_t i) {
  return i < segments.size() ? R(segments[i]) : json(nullptr);
}

// Describes only what was drawn. The caller must check that the record is recent, as nothing here
// tests its age.
json Layout(const ExportTabOutput& o) {
  json j;
  j["area"] = R(o.area);
  j["bar"] = R(o.bar);
  j["recipe_list"] = R(o.recipe_list);
  j["buttons"] = {{"save", R(o.save_button)}, {"duplicate", R(o.duplicate_button)}, {"run", R(o.run_button)}};
  j["total_line"] = o.total_line;
  j["run_label"] = o.run_label;
  j["run_enabled"] = o.run_enabled;
  j["blocker"] = o.blocker;
  j["message"] = o.message;
  json rows = json::array();
  // Names and ticks come from separate lists joined by index; a row beyond the end of row_ticked
  // counts as not ticked.
  for (size_t i = 0; i < o.rows.size(); ++i)
    rows.push_back({{"name", o.rows[i].first},
                    {"ticked", i < o.row_ticked.size() && o.row_ticked[i]},
                    {"rect", R(o.rows[i].second)}});
  // Segment 0 is the playlist and segment 1 the clip, so the drawing code must add them in that
  // order.
  j["sources"] = {{"column", R(o.sources_column)},
                  {"playlist", Segment(o.source_segments, 0)},
                  {"clip", Segment(o.source_segments, 1)},
                  {"rows", rows},
                  {"line", o.selection_line}};
  // Named apart from the "start_from" string of the form, which a key of the same name would
  // replace in the merge.
  j["start_from_ui"] = {
      {"column", R(o.start_from_column)}, {"segments", Rects(o.start_from_options)}, {"input_line", o.input_line}};
  json cards = json::array();
  // The cards hold the texts and places as drawn, while "outputs" in ExportTabStatusJson lists the
  // recipe's own data. The two can differ for a frame after an edit.
  for (const ExportTabCard& c : o.cards)
    cards.push_back({{"title", c.title},
                     {"format", c.format},
                     {"out_space", c.out_space},
                     {"size", c.size},
                     {"burn_in", c.burn_in},
                     {"path", c.path},
                     {"problem", c.problem},
                     {"rect", R(c.rect)},
                     {"remove", R(c.remove_rect)},
                     {"watermark",
                      {{"on", c.watermark_on},
                       {"allowed", c.watermark_allowed},
                       {"line", c.watermark_line},
                       {"toggle", R(c.watermark_toggle)},
                       {"edit", R(c.watermark_edit)}}}});
  j["cards"] = cards;
  j["outputs_column"] = R(o.outputs_column);
  j["add_card"] = R(o.add_card);
  json menu = json::array();
  for (const auto& [preset, rect] : o.add_menu) menu.push_back({{"preset", preset}, {"rect", R(rect)}});
  j["add_menu"] = menu;
  // Both popups are null while closed, so a non-null value is itself the sign that one is open.
  j["save_popup"] = o.save_popup_open ? json{{"field", R(o.recipe_name_field)}, {"ok", R(o.recipe_save_button)}}
                                      : json(nullptr);
  j["recipient_popup"] = o.recipient_popup_open ? json{{"field", R(o.recipient_field)},
                                                       {"ok", R(o.recipient_go)},
                                                       {"cancel", R(o.recipient_cancel)},
                                                       {"entered", o.recipient_entered}}
                                                : json(nullptr);
  return j;
}

}  // namespace

json ExportTabStatusJson(const ExportTabRecords& in, int now) {
  // Stands in for a missing form, so the recipe keys are present with default values. Being
  // static, it outlives the reference bound to it.
  static const ExportTabForm kEmpty;
  const ExportTabForm& form = in.form ? *in.form : kEmpty;
  json j;
  j["tab"] = in.tab_item && Recent(now, in.tab_item_frame) ? R(*in.tab_item) : json(nullptr);
  // Unlike the export dialog there is no wanted flag: the drawn flag and the frame's age alone
  // decide, so the tab can read as open for two frames after it was left.
  const bool open = in.last && in.last->drawn && Recent(now, in.last_frame);
  j["open"] = open;
  j["recipe"] = form.recipe.name;
  j["dirty"] = form.dirty;
  j["selected"] = form.selected;
  j["saved"] = in.saved;
  // Only 1 means the clip; any other value reads as the playlist.
  j["source"] = form.recipe.source == 1 ? "clip" : "playlist";
  j["start_from"] = form.recipe.start_from ? "grade_as_shown" : "source";
  json outputs = json::array();
  for (const RecipeOutput& o : form.recipe.outputs)
    outputs.push_back({{"title", ExportTabDetail::OutputTitle(o)},
                       {"preset", o.preset},
                       {"format", ExportFormatKey(o.job.format)},
                       {"output", o.job.output},
                       {"watermark", WatermarkToJson(o.job.watermark)},
                       {"problem", RecipeOutputProblem(o)}});
  j["outputs"] = outputs;
  json ticked = json::array();
  // Reports the positions of the ticks, not the flags: {true, false, true} becomes [0, 2].
  for (size_t i = 0; i < form.ticked.size(); ++i)
    if (form.ticked[i]) ticked.push_back(static_cast<int>(i));
  j["ticked"] = ticked;
  // Added whether or not the tab is open, because these windows carry their own "open" value.
  j["watermark_window"] = in.watermark_window;
  j["output_settings"] = in.output_settings;
  if (open) {
    const json layout = Layout(*in.last);
    // The merge runs last, so a key of Layout would win over one of the same name set above.
    for (auto it = layout.begin(); it != layout.end(); ++it) j[it.key()] = it.value();
  }
  return j;
}

json ExportTabStatusJson() {
  ExportTabRecords in;
  in.tab_item = &g_export_tab_item_rect;
  in.tab_item_frame = g_export_tab_item_frame;
  in.form = &g_export_tab_form;
  // Only the names of the saved recipes are copied; the form and the last drawing are passed as
  // pointers to the globals.
  for (const SavedExportRecipe& r : g_export_tab_recipes) in.saved.push_back(r.name);
  in.last = &g_export_tab_last;
  in.last_frame = g_export_tab_last_frame;
  in.watermark_window = WatermarkWindowStatusJson();
  in.output_settings = ExportOutputSettingsStatusJson();
  return ExportTabStatusJson(in, ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0);
}
