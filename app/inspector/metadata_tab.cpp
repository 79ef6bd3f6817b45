/*
 * Draws the metadata of the clips on tracks A and B into the current window and reports what was
 * drawn. Each pass settles the mode, gathers the maps it needs, lets DrawMetadataView do the
 * drawing and then applies what came back: a track pick, a pin toggle or text to copy. The view's
 * output is kept per root window in g_metadata_ui_last, from which the status reply builds its
 * "views". Pins reach the session configuration both at once on a toggle and through a registered
 * writer. LoadMetadataPins replaces the pins in memory, so it belongs before the first toggle.
 */
#include "app/inspector/metadata_tab.h"
#include "app/core/session_config_file.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "app/core/profile.h"
#include "app/core/atomic_file.h"
#include "app/globals.h"
#include "app/playback_globals.h"
#include "app/prefs/session_config_keys.h"
#include "app/review/frame_drawings.h"
#include "media/clip_media_store.h"
#include "media/decode_workers.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_store.h"
#include "render/grading_shader.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_fonts.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

MetadataModeChoice g_metadata_mode_choice;
MetadataPins g_metadata_pins;
MetadataViewState g_metadata_view;
std::vector<MetadataUiLast> g_metadata_ui_last;

namespace {

// The compare view as the metadata rules know it: the difference views
// count as the wipe.
int AbViewNow() {
  const int v = g_viewer_compare.ab_view;
  // Views 0 and 2 pass through and everything else becomes 1, so an ab_view of 3 is treated as 1.
  return v == 0 ? 0 : v == 2 ? 2 : 1;
}

MetadataMap TrackAMetadataCopy() {
  // The returned map is copied before the guard releases the mutex, so callers can read it without
  // holding the lock.
  std::lock_guard<std::mutex> lock(g_video_metadata_mut);
  return g_video_metadata;
}

json RectJson(const SessionUiRect& r) {
  // An undrawn rectangle becomes null, not four zeros, so a reader can tell it from a real one at
  // the origin.
  return r.drawn ? json::array({double(r.x0), double(r.y0), double(r.x1), double(r.y1)}) : json(nullptr);
}

json ViewJson(const MetadataUiLast& rec) {
  const MetadataViewOut& o = rec.out;
  // Names are matched to element_rects by position: reordering the element indices means
  // reordering this list too.
  static const char* kRectKeys[kMdElementCount] = {"search", "segment", "diff_only", "head_key",
                                                   "head_a", "head_b",  "rows"};
  json rects = json::object();
  for (int i = 0; i < kMdElementCount; ++i) rects[kRectKeys[i]] = RectJson(o.element_rects[i]);
  json segments = json::array();
  for (const SessionUiRect& r : o.segment_rects) segments.push_back(RectJson(r));
  json groups = json::array();
  for (const MetadataGroupUi& g : o.group_ui)
    groups.push_back({{"group", MetadataGroupName(g.group)}, {"count", g.count}, {"open", g.open}, {"head", RectJson(g.head)}});
  json rows = json::array();
  for (const MetadataRowUi& r : o.row_ui)
    rows.push_back({{"key", r.key},
                    {"group", MetadataGroupName(r.group)},
                    {"row", RectJson(r.row)},
                    {"star", RectJson(r.star)},
                    {"value_a", RectJson(r.value_a)},
                    {"value_b", RectJson(r.value_b)},
                    {"matrix_a", RectJson(r.matrix_a)},
                    {"matrix_b", RectJson(r.matrix_b)}});
  return json{{"window", rec.window},
              {"fold", o.plan.fold},
              {"stacked", o.plan.fold >= 3},
              {"overflows", o.plan.overflows},
              {"columns", o.plan.columns},
              {"shown", o.shown},
              {"empty", MetadataEmptyText(o.empty)},
              {"rects", rects},
              {"segments", segments},
              {"groups", groups},
              {"rows", rows}};
}

}  // namespace

const char* MetadataModeKey(int mode) { return mode == 1 ? "b" : mode == 2 ? "ab" : "a"; }

MetadataMode MetadataModeThisFrame() {
  return MetadataModeFor(g_metadata_mode_choice, g_ab_mode_on.load(), AbViewNow());
}

MetadataMap TrackBMetadataFields() {
  std::string path;
  if (g_is_video_b.load()) {
    // The lock covers only the copy of the path; the store lookup below runs without it.
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    path = g_video_path_b;
  } else {
    path = g_sequence_store_b.First();
  }
  if (path.empty()) return {};
  ClipMediaMeta meta;
  if (!g_clip_media_store.TryRestore(path, meta)) return {};
  return meta.metadata;
}

void DrawMetadataTab() {
  const MetadataMode mode = MetadataModeThisFrame();
  // Mode 0 needs nothing from track B, so the store lookup is spared.
  const MetadataMap map_b = mode != 0 ? TrackBMetadataFields() : MetadataMap{};
  // A copy: the decoders must not wait on a whole frame of drawing.
  const MetadataMap map_a = TrackAMetadataCopy();
  MetadataViewModel model;
  model.scale = g_dpi_scale.load();
  model.font = g_section_label_font;
  model.ab_mode = g_ab_mode_on.load();
  model.mode = mode;
  // The model only points at the two maps, so both locals must live until DrawMetadataView
  // returns.
  model.map_a = &map_a;
  model.map_b = &map_b;
  model.tag_a = TrackVersionTag(0);
  model.tag_b = model.ab_mode ? TrackVersionTag(1) : std::string();
  model.pins = &g_metadata_pins;
  MetadataViewOut out = DrawMetadataView(g_metadata_view, model);

  // A negative chosen_mode means no pick in this pass and keeps the earlier one; a value above 2
  // falls back to 0.
  if (out.chosen_mode >= 0) g_metadata_mode_choice.choice = out.chosen_mode > 2 ? 0 : out.chosen_mode;
  // Applied after the view has returned, because the model points at the same pins this changes.
  if (out.pin_toggle) ToggleMetadataPinAndSave(out.pin_key);
  if (out.copy) ImGui::SetClipboardText(out.copy_text.c_str());

  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // The root window's name is the key, so drawing inside a child window still finds the record of
  // the panel that holds it.
  const std::string window = (w && w->RootWindow) ? std::string(w->RootWindow->Name) : std::string();
  const int now = ImGui::GetFrameCount();
  // A record last drawn in frame 10 survives through frame 13 and goes in frame 14. Erasing comes
  // before the search because it moves elements and would spoil the pointer taken below.
  std::erase_if(g_metadata_ui_last, [now](const MetadataUiLast& r) { return now - r.frame > 3; });
  MetadataUiLast* rec = nullptr;
  for (MetadataUiLast& r : g_metadata_ui_last)
    if (r.window == window) rec = &r;
  if (!rec) {
    g_metadata_ui_last.push_back({window, now, {}});
    rec = &g_metadata_ui_last.back();
  }
  rec->frame = now;
  rec->out = std::move(out);
}

void ToggleMetadataPinAndSave(const std::string& key) {
  if (!ToggleMetadataPin(g_metadata_pins, key)) return;
  SaveSessionConfigMembers(json{{"metadata_pinned_keys", g_metadata_pins}});
}

void LoadMetadataPins() {
  const json& config = SessionConfigAtStart();
  // Registered before the early return, so the pins are written out even when the starting
  // configuration is not an object.
  RegisterSessionConfigWriter("metadata_pinned_keys",
                              [](json& doc, std::int32_t) { doc["metadata_pinned_keys"] = g_metadata_pins; });
  if (!config.is_object()) return;
  const auto it = config.find("metadata_pinned_keys");
  // An object without the key empties the pins, whereas a configuration that is not an object
  // leaves them as they were.
  g_metadata_pins = it == config.end() ? MetadataPins{} : MetadataPinsFromJson(*it);
}

json MetadataStatusJson() {
  const MetadataMode mode = MetadataModeThisFrame();
  const bool ab = g_ab_mode_on.load();
  // Fetched before the metadata lock is taken, so the store lookup does not hold up the writers of
  // track A's map.
  const MetadataMap map_b = ab ? TrackBMetadataFields() : MetadataMap{};
  int count = 0, differing = 0;
  {
    std::lock_guard<std::mutex> lock(g_video_metadata_mut);
    count = static_cast<int>(mode == 1 ? map_b.size() : g_video_metadata.size());
    // Always compared as mode 2, so the number of differing rows does not depend on the track
    // being shown.
    if (ab) differing = MetadataRowsFor(g_video_metadata, map_b, 2, {}, std::string(), false).differing;
  }
  json out{{"track", mode == 1 ? "B" : "A"},
           {"manual", g_metadata_mode_choice.choice >= 0},
           {"toggle", ab},
           {"count", count},
           {"mode", MetadataModeKey(mode)},
           {"pinned", g_metadata_pins},
           {"differing", differing},
           {"diff_only", g_metadata_view.diff_only},
           {"skinned", static_cast<int>(CurrentThemeMode()) != 0}};
  json views = json::array();
  const int now = ImGui::GetFrameCount();
  // The age is tested again here because records are erased only while some tab is drawing; once
  // all are hidden, old ones stay in the vector.
  for (const MetadataUiLast& r : g_metadata_ui_last)
    if (now - r.frame <= 3) views.push_back(ViewJson(r));
  out["views"] = views;
  return out;
}
