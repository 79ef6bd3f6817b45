// The Inspector & Tools panel: its tabs "Color & Image", "Cache &
// Performance" and "Metadata", drawn into the panel's window (docked or a
// copy in a window of its own), and the cache inspector's last-drawn records
// for the status reply. UI thread.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/inspector/cache_inspector_view.h"

struct PlayerContext;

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
