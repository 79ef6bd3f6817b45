/*
 * Rewrites a path from one system's mount point to another's by finding the longest rule prefix it
 * lies under and putting this system's replacement in its place. Matching is done on copies with
 * forward slashes, and the separators of the target system are put in at the end.
 * StudioPathRulesOfFile supplies rules in file order, which matters because the earlier of two
 * equally long prefixes wins.
 */
#include "playlist/path_rules.h"

#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"

namespace {

char LowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Slashed(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

const std::string& ReplacementFor(const PathRule& r, PathOs os) {
  switch (os) {
    case PathOs::Windows: return r.windows;
    case PathOs::MacOs: return r.macos;
    default: return r.linux;
  }
}

// Recognises a drive letter with a colon, or a network path of exactly two leading slashes
// followed by a name.
bool LooksWindows(const std::string& prefix) {
  if (prefix.size() >= 2 && IsLetter(prefix[0]) && prefix[1] == ':') return true;
  return prefix.size() >= 3 && prefix[0] == '/' && prefix[1] == '/' && prefix[2] != '/';
}

}  // namespace

// With no match the path comes back untouched, its own separators included, and rule stays -1. For
// example, from "P:\Show" with the Linux replacement "/mnt/show/" turns "p:/show/a.exr" into
// "/mnt/show/a.exr".
PathRuleMatch MapPathRule(const std::string& path, const std::vector<PathRule>& rules, PathOs os) {
  PathRuleMatch result;
  result.path = path;
  if (path.empty()) return result;
  const std::string norm = Slashed(path);
  int32_t applied = -1;
  std::string applied_prefix;
  for (size_t i = 0; i < rules.size(); ++i) {
    const PathRule& r = rules[i];
    if (r.from.empty() || ReplacementFor(r, os).empty()) continue;
    std::string prefix = Slashed(r.from);
    // Trailing slashes go so that "/mnt/a/" and "/mnt/a" act alike. A drive root keeps its slash,
    // and "//" is kept because a bare "/" would match every absolute path.
    while (prefix.size() > 1 && prefix.back() == '/') {
      if (prefix.size() == 3 && prefix[1] == ':') break;
      if (prefix == "//") break;
      prefix.pop_back();
    }
    if (norm.size() < prefix.size()) continue;
    // Case is ignored for ASCII letters on Windows, and elsewhere when the prefix is itself a
    // Windows path.
    const bool fold = os == PathOs::Windows || (prefix.size() > 1 && LooksWindows(prefix));
    bool same = true;
    for (size_t k = 0; k < prefix.size() && same; ++k)
      same = fold ? LowerByte(norm[k]) == LowerByte(prefix[k]) : norm[k] == prefix[k];
    if (!same) continue;
    // The match must end at a folder boundary, so "/mnt/show" does not catch "/mnt/show2/a". The
    // index is in range because equal lengths are accepted first.
    if (!(prefix.size() == norm.size() || prefix.back() == '/' || norm[prefix.size()] == '/')) continue;
    if (applied < 0 || prefix.size() > applied_prefix.size()) {
      applied = static_cast<int32_t>(i);
      applied_prefix = prefix;
    }
  }
  if (applied < 0) return result;
  const char sep = os == PathOs::Windows ? '\\' : '/';
  std::string rest = norm.substr(applied_prefix.size());
  size_t lead = 0;
  while (lead < rest.size() && rest[lead] == '/') ++lead;
  rest = rest.substr(lead);
  for (char& c : rest)
    if (c == '/') c = sep;
  std::string base = ReplacementFor(rules[static_cast<size_t>(applied)], os);
  for (char& c : base)
    if (c == '/' || c == '\\') c = sep;
  if (rest.empty()) {
    result.path = base;
  } else {
    result.path = base;
    if (result.path.empty() || result.path.back() != sep) result.path.push_back(sep);
    result.path += rest;
  }
  result.rule = applied;
  return result;
}

std::vector<PathRule> StudioPathRulesOfFile(const std::string& sites_file) {
  std::vector<PathRule> out;
  std::string text;
  if (!ReadWholeFile(sites_file, &text, nullptr)) return out;
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return out;
  const nlohmann::json* sites = nullptr;
  if (doc.is_object() && doc.contains("sites") && doc["sites"].is_array()) sites = &doc["sites"];
  else if (doc.is_array()) sites = &doc;
  if (!sites) return out;
  for (const auto& site : *sites) {
    if (!site.is_object()) continue;
    auto id = site.find("id");
    auto kind = site.find("kind");
    // A site without a usable id or a known kind is passed over whole, rules included, and the
    // others still count.
    if (id == site.end() || !id->is_string() || id->get<std::string>().empty()) continue;
    if (kind == site.end() || !kind->is_string()) continue;
    const std::string k = kind->get<std::string>();
    if (k != "kitsu" && k != "ftrack" && k != "flow") continue;
    auto pm = site.find("path_map");
    if (pm == site.end()) continue;
    for (auto& r : PathRulesFromJson(*pm)) out.push_back(std::move(r));
  }
  return out;
}
