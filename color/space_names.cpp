/*
 * Matches color space names against the loaded OCIO configuration and decides which name an input
 * goes by. OcioInputOfRowFacts gathers what is known of a row into SpaceNameFacts, and
 * EffectiveSpaceName ranks those facts and looks the names up through OcioSpaceIndex. TagFromWire
 * and ReadSpaceName bring in names from the session and from JSON, and both apply the
 * SpaceNameProblem check before accepting one.
 */
#include "color/space_names.h"

#include "color/builtin_spaces.h"
#include "color/cdl_file.h"
#include "color/ocio_scrub.h"

namespace ColorSpaceNames {

namespace {
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
const std::vector<std::string>& AliasesAt(const OcioConfigLogic::OcioConfigSummary& s, size_t i) {
  // Static, so that a reference can be returned for a space that has no entry in the alias list.
  static const std::vector<std::string> none;
  return i < s.aliases.size() ? s.aliases[i] : none;
}
}  // namespace

const char* SpaceNameFromWord(SpaceNameFrom f) {
  switch (f) {
    case SpaceNameFrom::Chosen: return "chosen";
    case SpaceNameFrom::File: return "file";
    case SpaceNameFrom::Session: return "session";
    case SpaceNameFrom::FileRule: return "file_rule";
    case SpaceNameFrom::Metadata: return "metadata";
    case SpaceNameFrom::Builtin: return "builtin";
    default: return "";
  }
}

bool IsUtf8(const std::string& s) { return CdlLogic::detail::IsUtf8(s); }

// Returns the end of a sentence, for the caller to put the subject in front, or nothing for a
// usable name. 255 bytes still pass, and the limit counts bytes, not characters.
std::string SpaceNameProblem(const std::string& n) {
  if (n.empty()) return "is empty";
  if (n.size() > 255) return "is longer than 255 bytes";
  for (unsigned char c : n)
    if (c < 0x20 || c == 0x7F) return "has a control character";
  if (!IsUtf8(n)) return "is not UTF-8";
  return {};
}

bool Nameable(const std::string& n) { return SpaceNameProblem(n).empty(); }

// All names are tried before any alias, so a space's own name beats an alias of an earlier space:
// if space 0 has the alias acescg and space 1 is called ACEScg, "acescg" gives 1. Case is ignored
// for ASCII letters only, and spaces whose own name fails Nameable are skipped in both passes.
int OcioSpaceIndex(const OcioConfigLogic::OcioConfigSummary& s, const std::string& name) {
  if (name.empty()) return -1;
  const std::string q = Lower(name);
  for (size_t i = 0; i < s.colorSpaces.size(); ++i)
    if (Nameable(s.colorSpaces[i]) && Lower(s.colorSpaces[i]) == q) return static_cast<int>(i);
  for (size_t i = 0; i < s.colorSpaces.size(); ++i) {
    if (!Nameable(s.colorSpaces[i])) continue;
    for (const std::string& a : AliasesAt(s, i))
      if (Lower(a) == q) return static_cast<int>(i);
  }
  return -1;
}

int TwinAt(const OcioConfigLogic::OcioConfigSummary& s, int i) {
  if (i < 0 || i >= static_cast<int>(s.colorSpaces.size()) || !Nameable(s.colorSpaces[i])) return -1;
  // The stored twins are used only when there is one for each color space; otherwise the twin is
  // worked out from the name and aliases.
  if (s.twins.size() == s.colorSpaces.size()) return s.twins[i];
  return BuiltinTwinOf(s.colorSpaces[i], AliasesAt(s, i));
}

SpaceNameAnswer EffectiveSpaceName(const SpaceNameFacts& f) {
  SpaceNameAnswer a;
  if (!f.summary) return a;
  const auto& s = *f.summary;
  auto answer = [&](int i, SpaceNameFrom from) {
    a.name = s.colorSpaces[i];
    a.from = from;
    a.twin = TwinAt(s, i);
    // True only when the named space corresponds to the built-in space in use, so a name without a
    // twin is never marked as shown.
    a.shown = a.twin >= 0 && a.twin == f.builtin;
    return a;
  };
  // A tag counts only while its index matches the built-in space, so one left from an earlier
  // selection is passed over. If the configuration lacks the name, it is kept in `unknown`, which
  // stays set even when a later step finds another name.
  if (f.tag && !f.tag->name.empty() && f.tag->index == f.builtin) {
    int i = OcioSpaceIndex(s, f.tag->name);
    if (i >= 0) return answer(i, f.tag->from == SpaceNameFrom::None ? SpaceNameFrom::Chosen : f.tag->from);
    a.unknown = f.tag->name;
  }
  if (!f.userSet && !f.metadataName.empty()) {
    int i = OcioSpaceIndex(s, f.metadataName);
    if (i >= 0) return answer(i, SpaceNameFrom::Metadata);
  }
  if (f.builtin >= 0 && !s.colorSpaces.empty()) {
    int t = -1;
    for (size_t i = 0; i < s.colorSpaces.size() && t < 0; ++i) {
      if (!Nameable(s.colorSpaces[i])) continue;
      int twin = s.twins.size() == s.colorSpaces.size() ? s.twins[i] : BuiltinTwinOf(s.colorSpaces[i], AliasesAt(s, i));
      if (twin == f.builtin) t = static_cast<int>(i);
    }
    // With a twin of the built-in space at hand, the user's choice and detected metadata settle on
    // it. Only when neither exists can a file rule other than the default one name a different
    // space.
    if (t >= 0) {
      if (f.userSet) return answer(t, SpaceNameFrom::Builtin);
      if (f.metadataDetected) return answer(t, SpaceNameFrom::Metadata);
      if (!f.fileRuleIsDefault) {
        int j = OcioSpaceIndex(s, f.fileRule);
        if (j >= 0) return answer(j, SpaceNameFrom::FileRule);
      }
      return answer(t, SpaceNameFrom::Builtin);
    }
  }
  // Without a twin, no name is better than one that contradicts the user or the metadata, or that
  // comes merely from the default rule.
  if (f.userSet || f.metadataDetected || f.fileRuleIsDefault) return a;
  int j = OcioSpaceIndex(s, f.fileRule);
  if (j >= 0) return answer(j, SpaceNameFrom::FileRule);
  return a;
}

// An empty name from the pilot clears the tag, while an unusable or unknown one keeps the current
// tag and fills `problem`. A match is stored in the configuration's own spelling, so "acescg" may
// come back as "ACEScg".
ColorSpaceNameTag TagFromWire(WireNames wire, const std::string& name, int32_t builtin,
                              const OcioConfigLogic::OcioConfigSummary* summary, const ColorSpaceNameTag& current,
                              std::string& problem) {
  problem.clear();
  if (wire != WireNames::SameConfig) return current;
  if (name.empty()) return {};
  if (!Nameable(name)) {
    problem = "the pilot's color space name " + SpaceNameProblem(name);
    return current;
  }
  if (summary) {
    int i = OcioSpaceIndex(*summary, name);
    if (i >= 0) return {summary->colorSpaces[i], builtin, SpaceNameFrom::Session};
  }
  problem = "the pilot's color space \"" + OcioConfigLogic::OcioOneLine(name) + "\" is not in this OCIO config";
  return current;
}

// Returns 0 when the key is absent or v is no object, 1 when the name was read and 2 when it was
// refused. `name` is written only for 1 and `problem` only for 2, so callers that test `problem`
// must start with it empty.
int ReadSpaceName(const nlohmann::json& v, const std::string& key, std::string& name, std::string& problem) {
  if (!v.is_object()) return 0;
  auto it = v.find(key);
  if (it == v.end()) return 0;
  if (!it->is_string()) {
    problem = key + " is not a string";
    return 2;
  }
  std::string s = it->get<std::string>();
  std::string p = SpaceNameProblem(s);
  if (!p.empty()) {
    problem = key + " " + p;
    return 2;
  }
  name = s;
  return 1;
}

}  // namespace ColorSpaceNames

#include "color/input_space_detect.h"

namespace ColorSpaceNames {
std::string OcioInputOfRowFacts(const OcioConfigLogic::OcioConfigSummary* summary,
                                const OcioConfigLogic::OcioConfigPtr& handle, const ColorSpaceNameTag& tag,
                                int32_t builtin, bool user_set, const std::string& path,
                                const std::map<std::string, std::string>* metadata) {
  if (!summary) return {};
  SpaceNameFacts f;
  f.summary = summary;
  f.tag = &tag;
  f.builtin = builtin;
  f.userSet = user_set;
  // Without a path neither the metadata nor the file rules are consulted, and the tag and the
  // built-in space decide alone.
  if (!path.empty()) {
    if (metadata) {
      int code = DetectInputSpaceFromMeta(*metadata);
      f.metadataDetected = code >= 0 && code <= 7;
      auto it = metadata->find("kevo:input_space_name");
      // A metadata name that fails the check is treated as absent, so the later steps still get
      // their turn.
      if (it != metadata->end() && Nameable(it->second)) f.metadataName = it->second;
    }
    OcioConfigLogic::OcioFileRule rule = OcioConfigLogic::OcioFileRuleFor(handle, path);
    f.fileRule = rule.colorSpace;
    f.fileRuleIsDefault = rule.onlyDefaultRule;
  }
  return EffectiveSpaceName(f).name;
}
}  // namespace ColorSpaceNames
