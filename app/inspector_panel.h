// The Inspector & Tools panel: its tabs "Color & Image", "Cache &
// Performance" and "Metadata", drawn into the panel's window (docked or a
// copy in a window of its own), and the cache inspector's last-drawn records
// for the status reply. UI thread.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct PlayerContext;

// What the cache inspector's view reported for one frame. The view drawn
// today has no cards, tier chooser or settings rows: only the health is
// filled, the rest stays as a fresh record has it.
struct CacheInspectorOut {
  int health = 3;  // 0 keeps up, 1 from RAM, 2 frames skipped, 3 idle
  int fold = 0;
  bool meters_side_by_side = true;
  bool summary_under = false, values_under = false, tier_combo = false, pill_under = false, overflows = false;
  bool scrolls = false;
  std::vector<std::string> notices;
};

struct InspectorCacheUiLast {
  std::string window;
  int frame = 0;
  CacheInspectorOut out;
};
extern std::vector<InspectorCacheUiLast> g_inspector_cache_ui_last;

void DrawInspectorContent(PlayerContext& ctx);
// The body of the docked panel and of its copies.
void DrawInspectorPanelBody();

InspectorCacheUiLast& InspectorCacheUiLastHere();
nlohmann::json InspectorCacheUiStatusBlock();

// The health rule of the status block from a decode snapshot: 0 to 3.
struct CiDecodeSnapshot;
int CacheInspectorHealthOf(const CiDecodeSnapshot& d);
