/*
 * Merges a few settings into a configuration file, either at a given path or through the profile's
 * whole save. Both refuse members that are not an object before any write.
 */
#include "app/prefs/session_config_keys.h"

#include "app/core/log.h"
#include "app/core/session_config_file.h"

bool SaveSessionConfigMembers(const std::string& path, const nlohmann::json& members, std::string* error) {
  if (!members.is_object()) {
    if (error) *error = "the settings to save are not a JSON object";
    return false;
  }
  return UpdateJsonFileLocked(
      path,
      [&](nlohmann::json& config) {
        // Replaces whole top-level values: {"a": {"x": 1}} over {"a": {"y": 2}} drops "y".
        for (auto it = members.begin(); it != members.end(); ++it) config[it.key()] = it.value();
      },
      error);
}

bool SaveSessionConfigMembers(const nlohmann::json& members, std::string* error) {
  if (!members.is_object()) {
    LogMsg("[Config] the session configuration was not saved: the settings to save are not a JSON object");
    if (error) *error = "the settings to save are not a JSON object";
    return false;
  }
  // The writer logs its failure itself.
  return SaveSessionConfigWith(members, SessionPlayheadNow(), error);
}
