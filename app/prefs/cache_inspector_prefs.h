// The cache inspector's two kept view switches, read and written with the
// session configuration as "cache_inspector": {"folded": ["settings", "details"]}.
#pragma once

#include <nlohmann/json.hpp>

struct CacheInspectorPrefs {
  bool settings_folded = false;
  bool details_folded = false;
};
extern CacheInspectorPrefs g_cache_inspector_prefs;
// The session configuration's "cache_inspector" block: {"folded": ["settings", "details"]}.
// Other entries and other types are ignored.
CacheInspectorPrefs CacheInspectorPrefsFromConfig(const nlohmann::json& doc);
nlohmann::json CacheInspectorPrefsToConfig(const CacheInspectorPrefs& prefs);
