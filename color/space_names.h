// Colour-space names of an OCIO configuration beside the built-in input
// index: the name tag, the checks every name passes, the lookup with aliases,
// the twin of a configuration space and the order in which sources decide.
#pragma once

#include "color/ocio_config.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace ColorSpaceNames {

enum class SpaceNameFrom : uint8_t { None = 0, Chosen, File, Session, FileRule, Metadata, Builtin };
const char* SpaceNameFromWord(SpaceNameFrom from);

struct ColorSpaceNameTag {
  std::string name;
  int32_t index = -1;
  SpaceNameFrom from = SpaceNameFrom::None;
};

enum class WireNames : int { None = 0, SameConfig = 1, OtherConfig = 2 };

struct SpaceNameFacts {
  const OcioConfigLogic::OcioConfigSummary* summary = nullptr;
  const ColorSpaceNameTag* tag = nullptr;
  int32_t builtin = 1;
  bool userSet = false;
  bool metadataDetected = false;
  std::string metadataName;
  std::string fileRule;
  bool fileRuleIsDefault = true;
};

struct SpaceNameAnswer {
  std::string name;
  SpaceNameFrom from = SpaceNameFrom::None;
  std::string unknown;
  int32_t twin = -1;
  bool shown = false;
};

bool IsUtf8(const std::string& s);
std::string SpaceNameProblem(const std::string& name);
bool Nameable(const std::string& name);
int OcioSpaceIndex(const OcioConfigLogic::OcioConfigSummary& summary, const std::string& name);
int TwinAt(const OcioConfigLogic::OcioConfigSummary& summary, int index);
SpaceNameAnswer EffectiveSpaceName(const SpaceNameFacts& facts);
ColorSpaceNameTag TagFromWire(WireNames wire, const std::string& name, int32_t builtin,
                              const OcioConfigLogic::OcioConfigSummary* summary, const ColorSpaceNameTag& current,
                              std::string& problem);
// 0 absent, 1 read, 2 refused.
int ReadSpaceName(const nlohmann::json& value, const std::string& key, std::string& name, std::string& problem);

}  // namespace ColorSpaceNames

namespace ColorSpaceNames {
// The OCIO input space of a playlist row from its own facts (never a session
// tag): its tag, grade index, user choice, path and recorded metadata.
std::string OcioInputOfRowFacts(const OcioConfigLogic::OcioConfigSummary* summary,
                                const OcioConfigLogic::OcioConfigPtr& handle, const ColorSpaceNameTag& tag,
                                int32_t builtin, bool user_set, const std::string& path,
                                const std::map<std::string, std::string>* metadata);
}  // namespace ColorSpaceNames
