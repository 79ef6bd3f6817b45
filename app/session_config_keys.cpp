/*
 * Merges a few settings into a JSON file; the shorter overload picks the profile's path and turns
 * a failure, returned or thrown, into a log line.
 */
#include "app/session_config_keys.h"

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"

bool SaveSessionConfigMembers(const std::string& path, const nlohmann::json& members, std::string* error) {
  if (!members.is_object()) {
    if (error) *error = "the settings to save are not a JSON object";
    return false;
  }
  std::string text;
  nlohmann::json config = nlohmann::json::object();
  if (ReadWholeFile(path, &text, nullptr)) {
    // Parsed without exceptions: broken text gives a value that is no object, so `config` stays
    // empty.
    nlohmann::json old = nlohmann::json::parse(text, nullptr, false);
    if (old.is_object()) config = std::move(old);
  }
  // One level deep: a nested object replaces the old one whole.
  for (auto it = members.begin(); it != members.end(); ++it) config[it.key()] = it.value();
  return WriteFileAtomic(path, config.dump(2) + "\n", error);
}

void SaveSessionConfigMembers(const nlohmann::json& members) {
  std::string error;
  try {
    if (SaveSessionConfigMembers(GetUserDataDir() + "/session_config.json", members, &error)) return;
  } catch (const std::exception& e) {
    error = e.what();
  }
  LogMsg("[Config] the session configuration was not saved: " + error);
}
