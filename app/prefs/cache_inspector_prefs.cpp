/*
 * Converts the inspector's two fold switches to and from a JSON list holding the names of the
 * folded sections.
 */
#include "app/prefs/cache_inspector_prefs.h"

CacheInspectorPrefs g_cache_inspector_prefs;

CacheInspectorPrefs CacheInspectorPrefsFromConfig(const nlohmann::json& doc) {
  CacheInspectorPrefs p;
  if (!doc.is_object()) return p;
  const auto block = doc.find("cache_inspector");
  if (block == doc.end() || !block->is_object()) return p;
  const auto folded = block->find("folded");
  if (folded == block->end() || !folded->is_array()) return p;
  for (const nlohmann::json& v : *folded) {
    // A non-string entry compares unequal and is passed over; a repeated name changes nothing.
    if (v == "settings") p.settings_folded = true;
    if (v == "details") p.details_folded = true;
  }
  return p;
}

// Returns only the block's content, whereas the reader expects the whole document around it.
nlohmann::json CacheInspectorPrefsToConfig(const CacheInspectorPrefs& prefs) {
  nlohmann::json folded = nlohmann::json::array();
  if (prefs.settings_folded) folded.push_back("settings");
  if (prefs.details_folded) folded.push_back("details");
  return nlohmann::json{{"folded", folded}};
}
