/*
 * Reports the export windows as JSON from records left by their last drawing; nothing is drawn or
 * changed here. Each report comes as a function that takes its records and the current frame as
 * arguments, and an overload that fills them from the globals. A window counts as open only if it
 * is wanted, its record says it was drawn and that record is at most two frames old.
 * ExportWindowStatusJson is the shared core: the export dialog and the output settings both pass
 * through it, and it leaves the openness test to its callers.
 */
#include "app/status/status_export.h"

#include <imgui.h>

#include <algorithm>

#include "ui/shell/interface_level.h"

using nlohmann::json;

namespace {

json R(const ExportUiRect& r) { return ExportUiRectJson(r); }

json Rects(const std::vector<ExportUiRect>& rects) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  json list = json::array();
  for (const ExportUiRect& r : rects) list.push_back(R(r));
  return list;
}

json ToggleRects(const ExportUiToggleRects& toggles) {
  // Starting from an explicit object makes an empty set of toggles come out as {} and not as null.
  json o = json::object();
  for (const auto& [name, rect] : toggles) o[name] = R(rect);
  return o;
}

// With the current frame at 100, a record from frame 98 still counts and one from 97 does not. The
// margin lets a block built before this frame's drawing use the previous frame's record.
bool Recent(int now, int frame) { return now - frame <= 2 && frame != kExportUiNeverDrawn; }

bool FooterVisible(const ExportOutput& o, const ExportUiNow& now) {
  // Without a drawn footer and window the rectangles describe nothing, so the answer is false
  // before they are compared.
  if (!o.footer.drawn || !o.window.drawn) return false;
  // Half a pixel of slack on each edge absorbs fractional layout positions: with the work area
  // ending at 1080, a footer ending at 1080.4 passes and one at 1080.6 fails.
  const float t = 0.5f;
  // The footer must lie inside the work area on all four sides, and must also not reach below its
  // own window's bottom edge, where it would be clipped.
  return o.footer.min.x >= now.work_x - t && o.footer.min.y >= now.work_y - t &&
         o.footer.max.x <= now.work_x + now.work_w + t && o.footer.max.y <= now.work_y + now.work_h + t &&
         o.footer.max.y <= o.window.max.y + t;
}

json KevoBlock(const ExportOutput& o) {
  // Indexed directly by KevoProfileOf, so the order must follow its values, and a new profile
  // needs its name added here.
  static const char* const kProfiles[] = {"Wavelet", "HTJ2K", "Lossless", "Raw"};
  const ExportJob& job = o.job;
  // Some values describe the job and others the drawn controls. "grain_aware" and "protect_blacks"
  // have no flag of their own: the first is on when noise_floor is not zero, the second when the
  // fade ends above its start. A fade of 0 to 0 is therefore off.
  return {{"profile", kProfiles[KevoProfileOf(job)]},
          {"profile_segments", Rects(o.kevo_profile_segments)},
          {"quality", o.kevo_quality},
          {"quality_rect", R(o.kevo_quality_rect)},
          {"grain_aware", job.noise_floor != 0.0f},
          {"protect_blacks", job.noise_floor_fade[1] > job.noise_floor_fade[0]},
          {"protect_blacks_enabled", o.protect_blacks_enabled},
          {"warning", o.protect_blacks_warning ? json(kKevoProtectBlacksWarning) : json(nullptr)},
          {"all_layers", job.all_layers},
          {"advanced", R(o.kevo_advanced_rect)},
          {"advanced_summary", o.kevo_advanced_summary},
          {"temporal_gop", job.temporal_gop},
          {"gop_rect", R(o.kevo_gop_rect)},
          {"bc6h", job.bc6h},
          {"toggles", ToggleRects(o.kevo_toggles)}};
}

}  // namespace

ExportUiNow ExportUiNowFromInterface() {
  ExportUiNow now;
  // The scale is read before the context test because it does not depend on ImGui. Without a
  // context the frame and the work area keep their zero defaults.
  now.dpi_scale = g_dpi_scale.load();
  if (!ImGui::GetCurrentContext()) return now;
  now.frame = ImGui::GetFrameCount();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  now.work_x = vp->WorkPos.x;
  now.work_y = vp->WorkPos.y;
  now.work_w = vp->WorkSize.x;
  now.work_h = vp->WorkSize.y;
  return now;
}

// Writes the record as it stands, without asking whether it is recent or visible. The frame
// argument is the one the record was drawn in, while now supplies the scale and work area at the
// time of the report.
json ExportWindowStatusJson(const ExportOutput& o, int frame, const ExportUiNow& now) {
  static const char* const kSizes[] = {"source", "1920_wide", "half", "custom"};
  static const char* const kRanges[] = {"in_out", "whole_clip", "custom"};
  json j;
  j["frame"] = frame;
  j["dpi_scale"] = static_cast<double>(now.dpi_scale);
  // Given as two corners, the far one computed from position plus size, so it can be compared with
  // the corner tests in FooterVisible.
  j["work_area"] = {now.work_x, now.work_y, now.work_x + now.work_w, now.work_y + now.work_h};
  j["window"] = R(o.window);
  j["header"] = R(o.header);
  j["body"] = R(o.body);
  j["footer"] = R(o.footer);
  j["presets_column"] = R(o.presets_column);
  j["settings_column"] = R(o.settings_column);
  j["height"] = static_cast<double>(o.window_size.y);
  j["footer_visible"] = FooterVisible(o, now);
  j["settings_scroll_max"] = static_cast<double>(o.settings_scroll_max);
  j["presets_scroll_max"] = static_cast<double>(o.presets_scroll_max);
  j["scope"] = o.whole_playlist ? "playlist" : "clip";
  j["clip_tab"] = R(o.clip_tab);
  j["playlist_tab"] = R(o.playlist_tab);
  j["close"] = R(o.close);
  j["source_line"] = o.source_line;
  // An empty preset name means none is chosen and is reported as null, while the label beside it
  // stays a string even when empty.
  j["preset"] = o.preset.empty() ? json(nullptr) : json(o.preset);
  j["preset_label"] = o.preset_label;
  j["summary"] = o.summary;
  j["export_label"] = o.export_label;
  // Derived from the blocker text, so the two cannot disagree: the export is enabled exactly when
  // there is no reason against it.
  j["export_enabled"] = o.blocker.empty();
  j["blocker"] = o.blocker;
  j["message"] = o.message;
  j["message_is_error"] = o.message_is_error;
  j["buttons"] = {{"export", R(o.export_button)},
                  {"cancel", R(o.cancel_button)},
                  {"save_preset", R(o.save_preset_button)},
                  {"queue", R(o.queue_button)}};
  json groups = json::array();
  for (const ExportDrawnGroup& g : o.groups) {
    json presets = json::array();
    for (const auto& [name, rect] : g.presets) presets.push_back({{"name", name}, {"rect", R(rect)}});
    groups.push_back({{"title", g.title}, {"presets", presets}});
  }
  j["groups"] = groups;
  j["job"] = ExportJobToJson(o.job);
  // "label" appears only under "codec"; the format and audio lists carry just a text and a rect.
  j["lists"] = {{"format", {{"text", o.format_text}, {"rect", R(o.format_rect)}}},
                {"codec", {{"label", o.codec_label}, {"text", o.codec_text}, {"rect", R(o.codec_rect)}}},
                {"audio", {{"text", o.audio_text}, {"rect", R(o.audio_rect)}}}};
  // Null when there is no note, so the warning flag and rect are present only together with a
  // text. Wrapping null in json gives both arms of the conditional the same type.
  j["encoder_note"] = o.encoder_note.empty() ? json(nullptr)
                                             : json{{"text", o.encoder_note},
                                                    {"warning", o.encoder_note_warning},
                                                    {"rect", R(o.encoder_note_rect)}};
  j["format_options"] = o.has_format_options ? json{{"open", o.format_options_open},
                                                    {"summary", o.format_options_summary},
                                                    {"rect", R(o.format_options_rect)}}
                                             : json(nullptr);
  j["colour"] = {{"segments", Rects(o.colour_segments)},
                 {"all_modes", R(o.all_modes_rect)},
                 {"in_space", R(o.in_space_rect)},
                 {"out_space", R(o.out_space_rect)}};
  // The clamp keeps the index inside the table, so an out-of-range choice takes the nearest name:
  // -1 reads as "source" and 7 as "custom". The table order must follow the values of size_choice.
  j["size"] = {{"choice", kSizes[std::clamp(o.size_choice, 0, 3)]},
               {"segments", Rects(o.size_segments)},
               {"w", R(o.size_w_rect)},
               {"h", R(o.size_h_rect)},
               {"line", o.size_line}};
  // Clamped in the same way over three names, so the table must grow together with the upper
  // bound.
  j["range"] = {{"mode", kRanges[std::clamp(o.range_mode, 0, 2)]},
                {"line", o.range_line},
                {"track", R(o.track_rect)},
                {"in_handle", R(o.in_handle_rect)},
                {"out_handle", R(o.out_handle_rect)},
                {"playhead", R(o.playhead_rect)},
                {"use_in_out", R(o.use_in_out_rect)},
                {"whole_clip", R(o.whole_clip_rect)},
                {"step", R(o.step_rect)}};
  j["toggles"] = ToggleRects(o.toggles);
  // When the watermark row is not shown the key is missing altogether, unlike "kevo" below, which
  // is always present and may be null.
  if (o.watermark_shown)
    j["watermark"] = {{"allowed", o.watermark_allowed},
                      {"on", o.job.watermark.enabled},
                      {"line", o.watermark_line},
                      {"toggle", R(o.watermark_toggle_rect)},
                      {"edit", R(o.watermark_edit_rect)}};
  json parts = json::array();
  for (const ExportNamePart& p : o.name_parts) parts.push_back({{"text", p.text}, {"token", p.token}});
  j["save_to"] = {
      {"field", R(o.output_field_rect)}, {"browse", R(o.browse_rect)}, {"parts", parts}, {"final_name", o.final_name}};
  j["kevo"] = o.kevo_shown ? KevoBlock(o) : json(nullptr);
  return j;
}

// Pairs a record with the interface state of this moment; the frame stays the caller's.
json ExportWindowStatusJson(const ExportOutput& output, int frame) {
  return ExportWindowStatusJson(output, frame, ExportUiNowFromInterface());
}

json ExportUiStatusJson(const ExportUiRecords& in, const ExportUiNow& now) {
  json j;
  // A null pointer and a stale frame both give null, so a menu that has closed stops reporting its
  // item within a few frames.
  j["menu_item"] = in.menu_item && Recent(now.frame, in.menu_item_frame) ? R(*in.menu_item) : json(nullptr);
  // The wanted flag closes the report at once, although the last record stays recent for two more
  // frames. The record and its age cover the opposite case, a window that was asked for but has
  // not been drawn yet.
  const bool open = in.dialog_wanted && in.dialog && in.dialog->visible && Recent(now.frame, in.dialog_frame);
  j["open"] = open;
  // The closed form is set first and replaced as a whole only when the queue passes its tests, so
  // a closed queue has no other keys.
  json queue = {{"open", false}};
  if (in.queue_wanted && in.queue && in.queue->drawn && Recent(now.frame, in.queue_frame)) {
    const ExportQueueOutput& q = *in.queue;
    json rows = json::array();
    for (const ExportQueueRow& r : q.rows)
      rows.push_back({{"id", r.id},
                      {"state", ExportTaskStateWord(r.state)},
                      {"name", r.name},
                      {"meta", r.meta},
                      {"action", r.action},
                      {"action_enabled", r.action_enabled},
                      {"action_rect", R(r.action_rect)},
                      {"note", r.note},
                      {"row", R(r.row)},
                      {"bar", R(r.bar)}});
    queue = {{"open", true},     {"header", q.header}, {"window", R(q.window)},
             {"clear", R(q.clear)}, {"close", R(q.close)}, {"rows", rows}};
  }
  j["queue"] = queue;
  if (open) {
    const json window = ExportWindowStatusJson(*in.dialog, in.dialog_frame, now);
    // The window's keys are copied to the top level beside "menu_item", "open" and "queue". A new
    // key in ExportWindowStatusJson must not use one of these names, or it would overwrite the
    // value set above.
    for (auto it = window.begin(); it != window.end(); ++it) j[it.key()] = it.value();
  }
  return j;
}

json ExportUiStatusJson() {
  // The struct holds pointers to the global records, not copies, and is used only for the call
  // below.
  ExportUiRecords in;
  in.menu_item = &g_export_menu_item_rect;
  in.menu_item_frame = g_export_menu_item_frame;
  in.dialog_wanted = g_show_export_dialog;
  in.dialog = &g_export_ui_last;
  in.dialog_frame = g_export_ui_last_frame;
  in.queue_wanted = g_show_export_queue;
  in.queue = &g_export_queue_ui_last;
  in.queue_frame = g_export_queue_ui_last_frame;
  return ExportUiStatusJson(in, ExportUiNowFromInterface());
}

json WatermarkWindowStatusJson(const WatermarkWindowForm& form, const WatermarkWindowOutput& o, int last_frame,
                               int card, int now_frame) {
  // The form, the drawn flag and the frame's age must all agree. Past this point the settings come
  // from the form and the rectangles and texts from the last drawing.
  if (!form.open || !o.drawn || !Recent(now_frame, last_frame)) return {{"open", false}};
  json tokens = json::array();
  for (const auto& [token, rect] : o.tokens) tokens.push_back({{"token", token}, {"rect", R(rect)}});
  return {{"open", true},
          {"card", card},
          {"allowed", form.allowed},
          {"watermark", WatermarkToJson(form.watermark)},
          {"window", R(o.window)},
          {"toggle", R(o.toggle)},
          {"preview", R(o.preview)},
          {"preview_text", o.preview_text},
          {"marks", Rects(o.marks)},
          {"text_field", R(o.text_field)},
          {"tokens", tokens},
          {"cells", Rects(o.cells)},
          {"tiled", R(o.tiled)},
          {"opacity", R(o.opacity)},
          {"opacity_text", o.opacity_text},
          {"size", R(o.size)},
          {"size_text", o.size_text},
          {"forensic", R(o.forensic)},
          {"done", R(o.done)},
          {"cancel", R(o.cancel)}};
}

json WatermarkWindowStatusJson() {
  // GetFrameCount needs a context, so 0 stands in when there is none.
  const int now = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  return WatermarkWindowStatusJson(g_watermark_form, g_watermark_last, g_watermark_last_frame, g_watermark_card, now);
}

json ExportOutputSettingsStatusJson(bool wanted, const ExportOutput& last, int last_frame, int index,
                                    const ExportUiNow& now) {
  if (!wanted || !last.visible || !Recent(now.frame, last_frame)) return {{"open", false}};
  // Reuses the export dialog's report, so both windows share the same keys; "open" and "index" are
  // added afterwards and must stay unused there.
  json j = ExportWindowStatusJson(last, last_frame, now);
  j["open"] = true;
  j["index"] = index;
  return j;
}

json ExportOutputSettingsStatusJson() {
  return ExportOutputSettingsStatusJson(g_show_export_output, g_export_output_last, g_export_output_last_frame,
                                        g_export_output_index, ExportUiNowFromInterface());
}
