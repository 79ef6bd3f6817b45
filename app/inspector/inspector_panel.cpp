/*
 * Draws the inspector's tabs and remembers, for each window showing the cache tab, what was last
 * drawn there. The essential level's own panel gets the first chance, and the tabs follow only if
 * it declines. The cache tab draws cards or plain rows and stores the outcome under the root
 * window's name. The status block later turns those records into JSON, so its views report what
 * was on screen, next to a few values read at the time of the call.
 */
#include "app/inspector/inspector_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/inspector/cache_inspector_model.h"
#include "app/inspector/cache_inspector_window.h"
#include "app/inspector/inspector_seams.h"
#include "app/inspector/metadata_tab.h"
#include "app/player_context.h"
#include "media/clip_scale.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/panel_title_row.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

// Holds one record per root window name. Stale ones are dropped the next time a cache tab draws.
std::vector<InspectorCacheUiLast> g_inspector_cache_ui_last;

namespace {

// The tab body is a child window, so the root's name is what tells the docked panel from a copy in
// its own window.
std::string RootWindowName() {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  return (w && w->RootWindow) ? std::string(w->RootWindow->Name) : std::string();
}

// The tab's scrolling body.
bool BeginTabBody() { return ImGui::BeginChild("##TabBody", ImVec2(0, 0), false, 0); }
// ImGui wants EndChild after every BeginChild, even one that returned false, so callers put this
// outside their test.
void EndTabBody() { ImGui::EndChild(); }

}  // namespace

int CacheInspectorHealthOf(const CiDecodeSnapshot& d) { return CiHealthOf(d); }

// Finds or adds the record of the window being drawn. One last touched in frame 100 survives
// through frame 103 and is dropped from 104 on. The reference holds only until the next call,
// since erasing or adding can move the records.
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
  // Returning here is fine for ImGui, as no tab bar has been opened yet.
  if (DrawEssentialInspectorPanel(1, ctx)) return;
  if (!BeginThemedTabBar("InspectorTabs", 0)) return;
  if (BeginThemedTabItem("Color & Image")) {
    if (ctx.draw_color_panel) ctx.draw_color_panel();
    ImGui::EndTabItem();
  }
  if (BeginThemedTabItem("Cache & Performance")) {
    if (BeginTabBody()) {
      // The legacy classic theme keeps the plain rows.
      CacheInspectorOut out;
      // The theme is tested first, so Classic does not build the cards at all. In other themes the
      // rows step in when the cards report that nothing was published.
      if (CurrentThemeMode() == ThemeMode::Classic || !DrawCacheInspectorCards(out)) {
        DrawCacheInspectorBody();
        // The rows yield no rectangles, so the record goes back to its defaults and only health
        // and scrolling are filled in.
        out = CacheInspectorOut();
        out.health = CacheInspectorHealthOf(CacheInspectorDecodeNow());
        // The current window is the tab's child, so this is the scroll range of the body and not
        // of the whole panel.
        ImGuiWindow* body = ImGui::GetCurrentWindow();
        out.scrolls = body && body->ScrollMax.y > 0.0f;
      }
      InspectorCacheUiLastHere().out = out;
    }
    EndTabBody();
    ImGui::EndTabItem();
  }
  if (BeginThemedTabItem("Metadata")) {
    if (BeginTabBody()) DrawMetadataTab();
    EndTabBody();
    ImGui::EndTabItem();
  }
  // Reached only when the tab bar was opened, which keeps begin and end paired.
  EndThemedTabBar();
}

void DrawInspectorPanelBody() {
  // The pass's own context: the essential inspector moves the playhead.
  DrawInspectorContent(TimelinePanelContext());
}

json InspectorCacheUiStatusBlock() {
  // Read from decoding as it is now, so it can differ from the health in a view, which dates from
  // that window's last drawing.
  const int health = CacheInspectorHealthOf(CacheInspectorDecodeNow());
  json folded = json::array();
  if (g_cache_inspector_prefs.settings_folded) folded.push_back("settings");
  if (g_cache_inspector_prefs.details_folded) folded.push_back("details");
  json out{{"skinned", static_cast<int>(CurrentThemeMode()) != 0},
           {"health", CiHealthKey(health)},
           {"health_words", CiHealthWords(health)},
           {"clip_tier", g_proxy_idx.load()},
           {"complete", g_ui_level.load() != 0},
           {"folded", folded}};
  json views = json::array();
  const int now = ImGui::GetFrameCount();
  // An element that was not drawn becomes null, so a reader can tell it from a rectangle at zero.
  auto rect = [](const SessionUiRect& r) -> json {
    if (!r.drawn) return nullptr;
    return json::array({r.x0, r.y0, r.x1, r.y1});
  };
  for (const InspectorCacheUiLast& r : g_inspector_cache_ui_last) {
    // Filtered again here because records are dropped only while a cache tab draws; once the last
    // one closes, its record stays in the list.
    if (now - r.frame > 3) continue;
    const CacheInspectorOut& o = r.out;
    json rects = json::object(), cards = json::object(), details = json::object(), values = json::object();
    for (int i = 0; i < kCiElementCount; ++i) rects[CiElementKey(i)] = rect(o.rects[i]);
    for (int i = 0; i < kCiCardCount; ++i) cards[CiCardKey(i)] = rect(o.card_rects[i]);
    for (int i = 0; i < kCiDetailCount; ++i) {
      details[CiDetailKey(i)] = rect(o.detail_rects[i]);
      // The value follows its rectangle: a detail that was not drawn gives null for both, not an
      // old or empty text.
      values[CiDetailKey(i)] = o.detail_rects[i].drawn ? json(o.detail_values[i]) : json(nullptr);
    }
    json tiers = json::array(), notices = json::array(), settings = json::array();
    for (const SessionUiRect& t : o.tier_rects) tiers.push_back(rect(t));
    for (const CiNotice& n : o.notices) notices.push_back(n.text);
    // An array rather than an object, so the rows keep their order and two with the same label
    // both stay.
    for (const auto& [label, rr] : o.settings_rows) settings.push_back(json{{"label", label}, {"rect", rect(rr)}});
    const CiPlan& p = o.plan;
    views.push_back(json{{"window", r.window},
                         {"health", CiHealthKey(o.health)},
                         {"fold", p.level},
                         {"meters_side_by_side", p.meters_side_by_side},
                         {"summary_under", p.summary_under},
                         {"values_under", p.values_under},
                         {"tier_combo", p.tier_combo},
                         {"pill_under", p.pill_under},
                         {"overflows", p.overflows},
                         {"scrolls", o.scrolls},
                         {"notices", notices},
                         {"meter_captions", json{{"ram", o.meter_captions[0]},
                                                 {"vram", o.meter_captions[1]},
                                                 {"disk", o.meter_captions[2]}}},
                         {"rects", rects},
                         {"tiers", tiers},
                         {"cards", cards},
                         {"card_heads", json{{"settings", rect(o.card_head_rects[kCiCardSettings])},
                                             {"details", rect(o.card_head_rects[kCiCardDetails])}}},
                         {"settings", settings},
                         {"details", details},
                         {"detail_values", values}});
  }
  out["views"] = views;
  return out;
}
