// The naming rule that reads sequence, shot, department and version out of a
// media file name, the step vocabulary, and the small readers of version
// tokens. The readers are pure and may run on any thread; the globals are
// filled once at start-up by LoadNamingRules and read-only afterwards.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct NamingRules {
  std::string regex = "^([A-Za-z0-9]+)_([A-Za-z0-9]+)_([A-Za-z]+)_v([0-9]+)";
  int32_t sequence = 1;
  int32_t shot = 2;
  int32_t department = 3;
  int32_t version = 4;
};

namespace ShotSteps {

struct Synonyms {
  std::string canonical;
  std::vector<std::string> aliases;
};

std::vector<Synonyms> DefaultSynonyms();

struct Params {
  std::vector<std::string> order;
  std::vector<std::string> step_order;
  std::vector<std::string> default_order = {"Animatic", "Layout", "Anim", "Lighting", "FX", "Comp"};
  std::vector<Synonyms> synonyms = DefaultSynonyms();
  int32_t default_version_rule = 0;
  int32_t max_steps = 4;
  bool prefer_available = true;
};

// Spaces and tabs trimmed, A-Z lowered; nothing else changes.
std::string Fold(const std::string& name);
std::string CanonicalName(const std::string& name, const std::vector<Synonyms>& synonyms);
// Reads "step_order" and "step_synonyms"; on false `error` holds the sentence
// and `params` is unchanged.
bool ReadStepConfig(const nlohmann::json& doc, Params& params, std::string& error);
// Optional "v"/"V", then digits only, at most 1,000,000,000; else -1.
int32_t VersionNumber(const std::string& name);

// One compiled pattern kept between calls: a pattern that does not compile
// costs one compilation per change, not one per call. Not thread-safe.
// The standard library's matcher recurses once per character it takes, so
// a long enough text ends the stack: no rule searches a text longer than a
// file system lets a name be.
bool NameFitsRuleSearch(const std::string& name);

struct CompiledRegex {
  std::string pattern;
  std::regex regex;
  std::string error;
  bool tried = false;
  bool valid = false;
  uint32_t compiles = 0;
  const std::regex* Get(const std::string& p);
};

struct VersionMenu {
  std::vector<std::string> labels;
  std::vector<int32_t> values;
};

}  // namespace ShotSteps

extern NamingRules g_naming_rules;
extern ShotSteps::Params g_shot_steps_params;
extern std::atomic<uint64_t> g_shot_steps_params_generation;

// Reads "naming_rules.json" of `profile_dir`, or writes the default one when
// missing. `log` receives the lines to log.
void LoadNamingRulesFrom(const std::string& profile_dir, NamingRules& rules, ShotSteps::Params& params,
                         std::atomic<uint64_t>& generation, void (*log)(const std::string&));

// The last "v"/"V"+digits token at the start or after "-", "." or "_".
bool FindVersionToken(const std::string& name, size_t& pos, size_t& len);
// That token lowered, or empty.
std::string ExtractVersion(const std::string& name);
// The number after the first "v"/"V" followed by a digit (nine digits at
// most), or of an all-digit name; else -1.
int32_t VersionNumberOf(const std::string& name);
// Indices of the numbered names, ascending by number, stable.
std::vector<int32_t> VersionStepOrder(const std::vector<std::string>& names);
std::string VersionMenuLabel(const std::string& name, bool present, bool downloading);
