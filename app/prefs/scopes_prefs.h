// Whether the Scopes window is open and which scope it shows, kept in the
// session configuration as "scopes": {"open": bool, "kind": "histogram" |
// "parade" | "waveform" | "vectorscope"}.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

struct ScopesPrefs {
  bool open = false;
  std::int32_t kind = 0;  // ScopeKind
};
extern ScopesPrefs g_scopes_prefs;

// The prefs of a session configuration object (missing or bad keys keep the defaults).
ScopesPrefs ScopesPrefsFromConfig(const nlohmann::json& config);
nlohmann::json ScopesPrefsJson(const ScopesPrefs& prefs);

// Writes "scopes" into the session configuration file at `path`, keeping its
// other keys. False with a sentence when it cannot be written.
bool SaveScopesPrefsTo(const std::string& path, const ScopesPrefs& prefs, std::string* error);
// Reads g_scopes_prefs from the profile's session configuration.
void LoadScopesPrefs();
// Saves g_scopes_prefs into the profile's session configuration (the failure is logged).
void SaveScopesPrefs();

// Stores `open` and saves, when it differs from the prefs.
void SetScopesOpen(bool open);
// Stores the kind and saves, when it differs.
void SetScopesKind(std::int32_t kind);
