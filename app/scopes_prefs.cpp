/*
 * Keeps the scopes panel's open state and kind in the "scopes" entry of the profile's
 * session_config.json. Loading fills a global from the file; the setters change that global and
 * save at once, but only on a real change. Saving reads the whole file again, replaces the one
 * entry and writes it back atomically. Loading should come before the setters, since a save writes
 * the global's current values.
 */
#include "app/scopes_prefs.h"

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "render/scopes_view.h"

ScopesPrefs g_scopes_prefs;

namespace {

std::string ConfigPath() { return GetUserDataDir() + "/session_config.json"; }

}  // namespace

// Each key is checked on its own, so a bad "kind" does not cost a valid "open"; whatever is absent
// or of the wrong type keeps its default.
ScopesPrefs ScopesPrefsFromConfig(const nlohmann::json& config) {
  ScopesPrefs p;
  if (!config.is_object()) return p;
  const auto it = config.find("scopes");
  if (it == config.end() || !it->is_object()) return p;
  const auto open = it->find("open");
  if (open != it->end() && open->is_boolean()) p.open = open->get<bool>();
  const auto kind = it->find("kind");
  if (kind != it->end() && kind->is_string()) {
    const std::int32_t k = ScopeKindFromKey(kind->get<std::string>());
    if (k >= 0) p.kind = k;
  }
  return p;
}

nlohmann::json ScopesPrefsJson(const ScopesPrefs& prefs) {
  const char* key = ScopeKindKey(prefs.kind);
  // A kind without a key is written as "histogram", so the entry holds a usable name.
  return {{"open", prefs.open}, {"kind", *key ? key : "histogram"}};
}

bool SaveScopesPrefsTo(const std::string& path, const ScopesPrefs& prefs, std::string* error) {
  nlohmann::json config = nlohmann::json::object();
  std::string text;
  if (ReadWholeFile(path, &text, nullptr)) {
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    // Another writer's keys are never thrown away: a file that is not a JSON
    // object is left as it is.
    if (!parsed.is_object()) {
      if (error) *error = path + " is not a JSON object; it was left as it is";
      return false;
    }
    config = std::move(parsed);
  }
  // Replaces only this entry; the other keys read above are written back with it.
  config["scopes"] = ScopesPrefsJson(prefs);
  return WriteFileAtomic(path, config.dump(2), error);
}

void LoadScopesPrefs() {
  std::string text;
  if (!ReadWholeFile(ConfigPath(), &text, nullptr)) return;
  // With exceptions off, broken JSON parses to a discarded value, which is not an object and so
  // yields the defaults.
  g_scopes_prefs = ScopesPrefsFromConfig(nlohmann::json::parse(text, nullptr, false));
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
  // Kinds run from 0 to 3; others are ignored, and choosing the current kind writes no file.
  if (kind < 0 || kind > 3 || g_scopes_prefs.kind == kind) return;
  g_scopes_prefs.kind = kind;
  SaveScopesPrefs();
}
