/*
 * Loads naming_rules.json into the naming rule and the step parameters, and holds the functions
 * that compare step names and read version numbers. LoadNamingRulesFrom stores the regex and group
 * numbers first, passes the same document to ReadStepConfig, and then raises the generation
 * counter. Step names are compared through Fold, so letter case and outer blanks do not matter.
 * VersionNumber wants the whole name to be a version, while FindVersionToken and VersionNumberOf
 * search inside a longer name.
 */
#include "compare/naming_rules.h"

#include "app/core/path_checks.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"

using nlohmann::json;

NamingRules g_naming_rules;
ShotSteps::Params g_shot_steps_params;
std::atomic<uint64_t> g_shot_steps_params_generation{0};

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool GoodName(const json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  // The limit counts bytes before trimming, and a name of blanks alone fails because it folds to
  // nothing.
  return s.size() <= 64 && !ShotSteps::Fold(s).empty();
}

}  // namespace

namespace ShotSteps {

std::vector<Synonyms> DefaultSynonyms() {
  return {{"Animatic", {"animatic", "story", "storyboard", "board", "anm"}},
          {"Layout", {"layout", "lay", "lyt"}},
          {"Anim", {"anim", "animation", "ani"}},
          {"Lighting", {"lighting", "light", "lgt", "lit"}},
          {"FX", {"fx", "vfx", "efx", "effects"}},
          {"Comp", {"comp", "compositing", "composite", "cmp"}}};
}

// Bytes outside A-Z pass through unchanged, so UTF-8 text survives but its accented letters keep
// their case.
std::string Fold(const std::string& name) {
  size_t b = 0, e = name.size();
  while (b < e && (name[b] == ' ' || name[b] == '\t')) ++b;
  while (e > b && (name[e - 1] == ' ' || name[e - 1] == '\t')) --e;
  std::string out = name.substr(b, e - b);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The first group that matches wins. A name in no group keeps its case and just loses its outer
// blanks: " lgt " gives "Lighting", " Roto " gives "Roto".
std::string CanonicalName(const std::string& name, const std::vector<Synonyms>& synonyms) {
  const std::string f = Fold(name);
  for (const Synonyms& g : synonyms) {
    if (Fold(g.canonical) == f) return g.canonical;
    for (const std::string& a : g.aliases)
      if (Fold(a) == f) return g.canonical;
  }
  size_t b = 0, e = name.size();
  while (b < e && (name[b] == ' ' || name[b] == '\t')) ++b;
  while (e > b && (name[e - 1] == ' ' || name[e - 1] == '\t')) --e;
  return name.substr(b, e - b);
}

bool ReadStepConfig(const json& doc, Params& params, std::string& error) {
  if (!doc.is_object()) {
    error = "naming rules are not an object";
    return false;
  }
  Params work = params;
  // The copy restarts from an empty order and the default synonyms, so a key absent from the
  // document resets its setting instead of keeping the previous one.
  work.step_order.clear();
  work.synonyms = DefaultSynonyms();
  if (const auto it = doc.find("step_order"); it != doc.end()) {
    if (!it->is_array()) {
      error = "step_order is not an array";
      return false;
    }
    if (it->size() > 32) {
      error = "step_order has more than 32 names";
      return false;
    }
    for (const json& v : *it) {
      if (!GoodName(v)) {
        error = "step_order holds a name that is not a string of 1 to 64 characters";
        return false;
      }
      work.step_order.push_back(v.get<std::string>());
    }
  }
  if (const auto it = doc.find("step_synonyms"); it != doc.end()) {
    if (!it->is_object()) {
      error = "step_synonyms is not an object";
      return false;
    }
    if (it->size() > 32) {
      error = "step_synonyms has more than 32 names";
      return false;
    }
    for (const auto& [name, value] : it->items()) {
      const std::string shown = name.substr(0, 64);
      if (name.size() > 64 || Fold(name).empty() || !value.is_array() || value.size() > 16) {
        error = "step_synonyms \"" + shown + "\" is not a name with an array of up to 16 aliases";
        return false;
      }
      std::vector<std::string> aliases;
      for (const json& a : value) {
        if (!GoodName(a)) {
          error = "step_synonyms \"" + shown + "\" holds an alias that is not a string of 1 to 64 characters";
          return false;
        }
        aliases.push_back(a.get<std::string>());
      }
      const std::string folded = Fold(name);
      // Tested against the defaults and the entries already read, so that an alias cannot lead to
      // two steps: {"Light": ["lgt"]} is refused because "lgt" names Lighting.
      for (const Synonyms& g : work.synonyms) {
        // The group of the same name may share aliases with this entry, because it is replaced
        // below.
        if (Fold(g.canonical) == folded) continue;
        for (const std::string& a : aliases) {
          const std::string fa = Fold(a);
          bool hit = Fold(g.canonical) == fa;
          for (const std::string& ga : g.aliases) hit = hit || Fold(ga) == fa;
          if (hit) {
            error = "step_synonyms \"" + shown + "\": alias \"" + a + "\" already names step \"" + g.canonical + "\"";
            return false;
          }
        }
      }
      auto same = std::find_if(work.synonyms.begin(), work.synonyms.end(),
                               [&](const Synonyms& g) { return Fold(g.canonical) == folded; });
      if (same != work.synonyms.end()) {
        // The aliases are replaced, not extended: after {"FX": ["sim"]}, "vfx" no longer leads to
        // FX. The canonical name takes the file's spelling.
        same->canonical = name;
        same->aliases = aliases;
      } else {
        work.synonyms.push_back({name, aliases});
      }
    }
  }
  params.step_order = std::move(work.step_order);
  params.synonyms = std::move(work.synonyms);
  return true;
}

int32_t VersionNumber(const std::string& name) {
  size_t i = 0;
  if (!name.empty() && (name[0] == 'v' || name[0] == 'V')) i = 1;
  if (i >= name.size()) return -1;
  int64_t value = 0;
  for (; i < name.size(); ++i) {
    if (!IsDigit(name[i])) return -1;
    value = value * 10 + (name[i] - '0');
    // Testing after each digit keeps the value near 10^10 at most, so the 64-bit sum cannot
    // overflow however long the name is.
    if (value > 1000000000) return -1;
  }
  return int32_t(value);
}

bool NameFitsRuleSearch(const std::string& name) { return name.size() <= kMaxNameBytes; }

// A failure is remembered too: the same bad pattern gives null again without compiling. The
// pointer refers to the member, so a call with another pattern changes what it points to. `tried`
// tells a fresh object from one that has already compiled an empty pattern.
const std::regex* CompiledRegex::Get(const std::string& p) {
  if (!tried || p != pattern) {
    pattern = p;
    error.clear();
    tried = true;
    valid = false;
    ++compiles;
    try {
      regex = std::regex(p, std::regex::ECMAScript);
      valid = true;
    } catch (const std::regex_error& e) {
      error = e.what();
    }
  }
  return valid ? &regex : nullptr;
}

}  // namespace ShotSteps

void LoadNamingRulesFrom(const std::string& profile_dir, NamingRules& rules, ShotSteps::Params& params,
                         std::atomic<uint64_t>& generation, void (*log)(const std::string&)) {
  const std::string path = profile_dir + "/naming_rules.json";
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  if (ec) return;  // a profile folder that cannot be examined is left alone
  if (!exists) {
    // The new file is filled from the values already in `rules`; the step settings are not
    // written, and the generation stays as it is.
    json doc = json::object();
    doc["regex"] = rules.regex;
    doc["groups"] = json{{"sequence", rules.sequence},
                         {"shot", rules.shot},
                         {"department", rules.department},
                         {"version", rules.version}};
    WriteFileAtomic(path, doc.dump(4), nullptr);
    return;
  }
  std::string text;
  if (!ReadWholeFile(path, &text, nullptr)) return;
  const json doc = json::parse(text, nullptr, false);
  // Parsing runs without exceptions, so a syntax error arrives as a discarded value and the
  // current rules stay.
  if (doc.is_discarded()) return;
  if (doc.is_object()) {
    if (const auto it = doc.find("regex"); it != doc.end()) {
      if (!it->is_string()) return;
      rules.regex = it->get<std::string>();
    }
    if (const auto g = doc.find("groups"); g != doc.end() && g->is_object()) {
      const std::pair<const char*, int32_t*> members[] = {
          {"sequence", &rules.sequence}, {"shot", &rules.shot}, {"department", &rules.department},
          {"version", &rules.version}};
      // Fields are stored as they are read, so a member of another type stops the load with the
      // regex and earlier groups already set, but the step settings and generation untouched.
      for (const auto& [key, field] : members) {
        const auto m = g->find(key);
        if (m == g->end()) continue;
        // Booleans count as 1 or 0 and fractions are cut, so 2.9 gives group 2.
        if (m->is_boolean()) {
          *field = m->get<bool>() ? 1 : 0;
        } else if (m->is_number_integer()) {
          *field = int32_t(m->get<int64_t>());
        } else if (m->is_number_float()) {
          const double d = m->get<double>();
          if (!std::isfinite(d)) return;
          *field = int32_t(std::trunc(d));
        } else {
          return;
        }
      }
    }
  }
  std::string error;
  if (!ShotSteps::ReadStepConfig(doc, params, error) && log) log("[Playlist] naming_rules.json: " + error);
  // Raised even when the step settings were refused, since the regex and groups may have changed
  // by then.
  generation.fetch_add(1);
}

bool FindVersionToken(const std::string& name, size_t& pos, size_t& len) {
  if (name.size() < 2) return false;
  bool found = false;
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if ((name[i] != 'v' && name[i] != 'V') || !IsDigit(name[i + 1])) continue;
    // A "v" inside a word does not count: "mov2" holds no token.
    if (i != 0 && name[i - 1] != '-' && name[i - 1] != '.' && name[i - 1] != '_') continue;
    size_t j = i + 1;
    while (j < name.size() && IsDigit(name[j])) ++j;
    // Later hits overwrite earlier ones: "sh010_v002_comp_v013.mov" ends with position 16 and
    // length 4. Without a hit, pos and len keep the caller's values.
    pos = i;
    len = j - i;
    found = true;
    // Moves to the token's last digit; the loop's own step then goes past it.
    i = j - 1;
  }
  return found;
}

std::string ExtractVersion(const std::string& name) {
  size_t pos = 0, len = 0;
  if (!FindVersionToken(name, pos, len)) return std::string();
  std::string t = name.substr(pos, len);
  // Just the letter changes and the padding stays: "V007" gives "v007".
  t[0] = 'v';
  return t;
}

// Takes the first match and accepts a "v" inside a word, unlike FindVersionToken: "mov2_v010"
// gives 2 here, while the token there is "v010".
int32_t VersionNumberOf(const std::string& name) {
  size_t start = std::string::npos;
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if ((name[i] == 'v' || name[i] == 'V') && IsDigit(name[i + 1])) {
      start = i + 1;
      break;
    }
  }
  if (start == std::string::npos) {
    if (name.empty()) return -1;
    for (char c : name)
      if (!IsDigit(c)) return -1;
    start = 0;
  }
  int32_t value = 0;
  // Nine digits keep the value at 999,999,999 or less, which fits int32_t; further digits are
  // ignored.
  for (size_t i = start, n = 0; i < name.size() && IsDigit(name[i]) && n < 9; ++i, ++n) value = value * 10 + (name[i] - '0');
  return value;
}

std::vector<int32_t> VersionStepOrder(const std::vector<std::string>& names) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < names.size(); ++i)
    if (VersionNumberOf(names[i]) != -1) out.push_back(int32_t(i));
  // Equal numbers such as "v2" and "v002" keep their input order. For {"v10", "v2", "notes"} the
  // result is {1, 0}.
  std::stable_sort(out.begin(), out.end(),
                   [&](int32_t a, int32_t b) { return VersionNumberOf(names[size_t(a)]) < VersionNumberOf(names[size_t(b)]); });
  return out;
}

std::string VersionMenuLabel(const std::string& name, bool present, bool downloading) {
  // Downloading is tested first, so it shows even when the version is present.
  if (downloading) return name + " (downloading)";
  if (present) return name;
  return name + " (not here)";
}
