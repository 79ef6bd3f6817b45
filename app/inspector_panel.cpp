/*
 * Draws the inspector's tab bar and reports the state of its cache tab. While "Cache &
 * Performance" is drawn it leaves one record per root window, and the status block turns the
 * records at most 3 frames old into its "views". CacheInspectorHealthOf supplies the health in
 * both places: the block's own value is worked out when the reply is built, while each view
 * carries the one from its last drawn frame.
 */
#include "app/inspector_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/cache_inspector_model.h"
#include "app/cache_inspector_window.h"
#include "app/inspector_seams.h"
#include "app/metadata_tab.h"
#include "app/player_context.h"
#include "media/clip_scale.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

std::vector<InspectorCacheUiLast> g_inspector_cache_ui_last;

namespace {

// The cases follow the numbers returned by CacheInspectorHealthOf and must stay in step with
// HealthWords; 3 and any unknown value read as idle.
const char* HealthKey(int h) {
  switch (h) {
    case 0: return "keeps_up";
    case 1: return "from_ram";
    case 2: return "frames_skipped";
    default: return "idle";
  }
}

const char* HealthWords(int h) {
  switch (h) {
    case 0: return "Decoding keeps up";
    case 1: return "From RAM, decoding is slower";
    case 2: return "Too slow: frames skipped";
    default: return "Nothing being decoded";
  }
}

std::string RootWindowName() {
  // The tab body is a child window, so its root is looked up to key the record on the panel
  // itself.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  return (w && w->RootWindow) ? std::string(w->RootWindow->Name) : std::string();
}

// The tab's scrolling body.
bool BeginTabBody() { return ImGui::BeginChild("##TabBody", ImVec2(0, 0), false, 0); }
// ImGui wants EndChild even when BeginChild returned false, which is why callers run this outside
// their "if".
void EndTabBody() { ImGui::EndChild(); }

}  // namespace

// Tests run from worst to mildest: skipped frames win over playing from RAM, which wins over
// comparing decode time with the time one frame may take. At 25 fps the budget is 1000 / 25 = 40
// ms, so 45 ms per frame gives 1 and exactly 40 ms gives 0.
int CacheInspectorHealthOf(const CiDecodeSnapshot& d) {
  const double budget = d.fps > 0.0 ? 1000.0 / d.fps : 0.0;
  // With track B valid, one track over budget is enough for 1, and track A is left out when it is
  // not valid. Without a valid B the rule falls through to track A alone, even in A/B mode.
  if (d.ab_mode && d.b.valid) {
    if (d.skipping) return 2;
    if (d.from_ram) return 1;
    // Without a positive rate there is no budget; going on with 0 would count any positive decode
    // time as too slow. The negated test also catches a rate that is not a number.
    if (!(d.fps > 0.0)) return 0;
    if (d.a.valid && d.a.ms_per_frame > budget) return 1;
    if (d.b.ms_per_frame > budget) return 1;
    return 0;
  }
  if (d.a.valid) {
    if (d.skipping) return 2;
    if (d.from_ram) return 1;
    if (!(d.fps > 0.0)) return 0;
    return d.a.ms_per_frame > budget ? 1 : 0;
  }
  return 3;
}

// Finds or creates the record of the current root window and marks it as drawn in this frame. The
// reference points into the vector, so use it at once: a later call may erase or add records and
// leave it dangling.
InspectorCacheUiLast& InspectorCacheUiLastHere() {
  const std::string window = RootWindowName();
  const int now = ImGui::GetFrameCount();
  std::erase_if(g_inspector_cache_ui_last, [now](const InspectorCacheUiLast& r) { return now - r.frame > 3; });
  for (InspectorCacheUiLast& r : g_inspector_cache_ui_last)
    if (r.window == window) {
      r.frame = now;
      return r;
    }
  g_inspector_cache_ui_last.push_back({window, now, {}});
  return g_inspector_cache_ui_last.back();
}

void DrawInspectorContent(PlayerContext& ctx) {
  // True means the view has already been drawn, so the tabs are left out.
  if (DrawEssentialInspectorPanel(1, ctx)) return;
  // EndTabBar may only follow a BeginTabBar that returned true, hence the early return.
  if (!ImGui::BeginTabBar("InspectorTabs", 0)) return;
  if (ImGui::BeginTabItem("Color & Image")) {
    DrawColorPanelTab();
    ImGui::EndTabItem();
  }
  if (ImGui::BeginTabItem("Cache & Performance")) {
    if (BeginTabBody()) {
      DrawCacheInspectorBody();
      CacheInspectorOut out;
      out.health = CacheInspectorHealthOf(CacheInspectorDecodeNow());
      // Read before EndTabBody, while the scrolling child is still the current window; afterwards
      // ScrollMax would be that of the window around it.
      ImGuiWindow* body = ImGui::GetCurrentWindow();
      out.scrolls = body && body->ScrollMax.y > 0.0f;
      // Only the output is replaced; the window name and frame number were set by the lookup.
      InspectorCacheUiLastHere().out = out;
    }
    EndTabBody();
    ImGui::EndTabItem();
  }
  if (ImGui::BeginTabItem("Metadata")) {
    if (BeginTabBody()) DrawMetadataTab();
    EndTabBody();
    ImGui::EndTabItem();
  }
  ImGui::EndTabBar();
}

void DrawInspectorPanelBody() {
  PlayerContext ctx;
  DrawInspectorContent(ctx);
}

json InspectorCacheUiStatusBlock() {
  // Taken afresh, so a health is reported even when no cache tab is being drawn.
  const int health = CacheInspectorHealthOf(CacheInspectorDecodeNow());
  json folded = json::array();
  if (g_cache_inspector_prefs.settings_folded) folded.push_back("settings");
  if (g_cache_inspector_prefs.details_folded) folded.push_back("details");
  json out{{"skinned", static_cast<int>(CurrentThemeMode()) != 0},
           {"health", HealthKey(health)},
           {"health_words", HealthWords(health)},
           {"clip_tier", g_proxy_idx.load()},
           {"complete", g_ui_level.load() != 0},
           {"folded", folded}};
  static const char* kElements[] = {"clip_title",      "health",          "decode_a",          "decode_b",
                                    "notices",         "cadence",         "resolution",        "tier",
                                    "in_effect",       "memory_title",    "meter_ram",         "meter_vram",
                                    "meter_disk",      "memory_free",     "memory_computer",   "memory_held",
                                    "memory_limit",    "memory_limit_auto", "memory_limit_minus", "memory_limit_plus",
                                    "memory_footer",   "global_settings", "global_summary"};
  static const char* kCards[] = {"clip", "memory", "global_settings", "settings", "details"};
  static const char* kDetails[] = {"ui_fps",      "display_texture", "recycled_buffers", "track_memory",
                                   "clip_in_ram", "ram_fit",         "decode_threads"};
  json views = json::array();
  const int now = ImGui::GetFrameCount();
  for (const InspectorCacheUiLast& r : g_inspector_cache_ui_last) {
    // Records are erased only during drawing, so those of a closed or hidden tab have to be passed
    // over here.
    if (now - r.frame > 3) continue;
    const CacheInspectorOut& o = r.out;
    // The view drawn today lays out no cards: every element is undrawn.
    json rects = json::object(), cards = json::object(), details = json::object(), values = json::object();
    // Each name is still listed with null, which keeps the keys of the reply the same for its
    // readers.
    for (const char* k : kElements) rects[k] = nullptr;
    for (const char* k : kCards) cards[k] = nullptr;
    for (const char* k : kDetails) details[k] = values[k] = nullptr;
    views.push_back(json{{"window", r.window},
                         {"health", HealthKey(o.health)},
                         {"fold", o.fold},
                         {"meters_side_by_side", o.meters_side_by_side},
                         {"summary_under", o.summary_under},
                         {"values_under", o.values_under},
                         {"tier_combo", o.tier_combo},
                         {"pill_under", o.pill_under},
                         {"overflows", o.overflows},
                         {"scrolls", o.scrolls},
                         {"notices", o.notices},
                         {"rects", rects},
                         {"tiers", json::array({nullptr, nullptr, nullptr, nullptr, nullptr})},
                         {"cards", cards},
                         {"card_heads", json{{"settings", nullptr}, {"details", nullptr}}},
                         {"settings", json::array()},
                         {"details", details},
                         {"detail_values", values}});
  }
  out["views"] = views;
  return out;
}
