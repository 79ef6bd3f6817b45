// A playlist row's colour facts: the name of its chosen input colour space and
// its ASC CDL record, with their JSON forms.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "color/cdl.h"

struct ColorSpaceNameTag {
  std::string name;
  int32_t index = -1;   // built-in index, -1 none
  uint8_t source = 0;
  bool operator==(const ColorSpaceNameTag&) const = default;
};

namespace ColorSpaceNames {
bool IsUtf8(const std::string& text);
// "is empty", "is longer than 255 bytes", "has a control character", or empty.
std::string SpaceNameProblem(const std::string& name);
}  // namespace ColorSpaceNames

namespace CdlLogic {

struct RowCdl {
  bool present = false;
  bool on = true;
  Cdl values;
  std::string id;
  std::string source;
  std::string problem;                 // why a stored "cdl" could not be read
  nlohmann::json kept = nullptr;       // that value, written back unchanged
};

nlohmann::json CdlValuesToJson(const Cdl& cdl);
// Empty on success (the record becomes present); on a problem the record is
// left as it was and the problem is returned.
std::string RowCdlFromJson(const nlohmann::json& value, RowCdl& row);

}  // namespace CdlLogic
