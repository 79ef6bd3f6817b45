/*
 * Moves the scope settings between the session configuration and g_scopes_prefs. Loading fills the
 * global and registers a writer, so whole saves include it too. The setters change the global
 * first and then write the file, so a failed write is logged but the new value stays in memory.
 */
#include "app/prefs/scopes_prefs.h"

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/session_config_file.h"
#include "render/scopes_view.h"

ScopesPrefs g_scopes_prefs;

namespace {

std::string ConfigPath() { return GetUserDataDir() + "/session_config.json"; }

}  // namespace

ScopesPrefs ScopesPrefsFromConfig(const nlohmann::json& config) {
  ScopesPrefs p;
  if (!config.is_object()) return p;
  const auto it = config.find("scopes");
  if (it == config.end() || !it->is_object()) return p;
  const auto open = it->find("open");
  // get<bool>() throws on another type, so a bad "open" is skipped and "kind" is still read.
  if (open != it->end() && open->is_boolean()) p.open = open->get<bool>();
  const auto kind = it->find("kind");
  if (kind != it->end() && kind->is_string()) {
    const std::int32_t k = ScopeKindFromKey(kind->get<std::string>());
    // A negative result means an unknown name and keeps the default 0.
    if (k >= 0) p.kind = k;
  }
  return p;
}

nlohmann::json ScopesPrefsJson(const ScopesPrefs& prefs) {
  const char* key = ScopeKindKey(prefs.kind);
  // An empty key is replaced, so "kind" is never saved as "".
  return {{"open", prefs.open}, {"kind", *key ? key : "histogram"}};
}

bool SaveScopesPrefsTo(const std::string& path, const ScopesPrefs& prefs, std::string* error) {
  // Another writer's keys are never thrown away: a file that is not a JSON
  // object is left as it is.
  return UpdateJsonFileLocked(path, [&](nlohmann::json& config) { config["scopes"] = ScopesPrefsJson(prefs); },
                              error);
}

void LoadScopesPrefs() {
  g_scopes_prefs = ScopesPrefsFromConfig(SessionConfigAtStart());
  // The writer reads the global when it is called, so a later save gets the current values.
  RegisterSessionConfigWriter("scopes", [](nlohmann::json& config, std::int32_t) {
    config["scopes"] = ScopesPrefsJson(g_scopes_prefs);
  });
}

void SaveScopesPrefs() {
  std::string error;
  if (!SaveScopesPrefsTo(ConfigPath(), g_scopes_prefs, &error))
    LogMsg("[Scopes] the scopes settings were not saved: " + error);
}

void SetScopesOpen(bool open) {
  if (g_scopes_prefs.open == open) return;
  g_scopes_prefs.open = open;
  SaveScopesPrefs();
}

void SetScopesKind(std::int32_t kind) {
  // Kinds run from 0 to 3; 4 is ignored without a save.
  if (kind < 0 || kind > 3 || g_scopes_prefs.kind == kind) return;
  g_scopes_prefs.kind = kind;
  SaveScopesPrefs();
}
