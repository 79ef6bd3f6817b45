#include "color/row_cdl.h"

#include <cmath>

namespace ColorSpaceNames {

bool IsUtf8(const std::string& s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len = 0;
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<size_t>(len) > n) return false;
    for (int k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if (d < 0x80 || d > 0xBF) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) ||
        cp > 0x10FFFF)
      return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

std::string SpaceNameProblem(const std::string& name) {
  if (name.empty()) return "is empty";
  if (name.size() > 255) return "is longer than 255 bytes";
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) return "has a control character";
  }
  return std::string();
}

}  // namespace ColorSpaceNames

namespace CdlLogic {

nlohmann::json CdlValuesToJson(const Cdl& cdl) {
  return {{"slope", {cdl.slope[0], cdl.slope[1], cdl.slope[2]}},
          {"offset", {cdl.offset[0], cdl.offset[1], cdl.offset[2]}},
          {"power", {cdl.power[0], cdl.power[1], cdl.power[2]}},
          {"saturation", cdl.saturation}};
}

namespace {

std::string ReadTriple(const nlohmann::json& v, const char* key, double out[3]) {
  auto it = v.find(key);
  if (it == v.end()) return std::string(key) + " is missing";
  if (!it->is_array() || it->size() != 3) return std::string(key) + " is not three numbers";
  for (size_t i = 0; i < 3; ++i) {
    const auto& e = (*it)[i];
    if (!e.is_number() || !std::isfinite(e.get<double>())) return std::string(key) + " is not three numbers";
    out[i] = e.get<double>();
  }
  return std::string();
}

std::string CheckText(const nlohmann::json& v, const char* key, std::string* out) {
  auto it = v.find(key);
  if (it == v.end()) return std::string();
  if (!it->is_string()) return std::string(key) + " is not a string";
  const std::string s = it->get<std::string>();
  if (!ColorSpaceNames::IsUtf8(s)) return std::string(key) + " is not UTF-8";
  if (s.size() > 255) return std::string(key) + " is longer than 255 bytes";
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) return std::string(key) + " has a control character";
  }
  *out = s;
  return std::string();
}

}  // namespace

std::string RowCdlFromJson(const nlohmann::json& value, RowCdl& row) {
  if (!value.is_object()) return "is not an object";
  Cdl cdl;
  std::string p;
  if (!(p = ReadTriple(value, "slope", cdl.slope)).empty()) return p;
  if (!(p = ReadTriple(value, "offset", cdl.offset)).empty()) return p;
  if (!(p = ReadTriple(value, "power", cdl.power)).empty()) return p;
  auto sat = value.find("saturation");
  if (sat != value.end()) {
    if (!sat->is_number() || !std::isfinite(sat->get<double>())) return "saturation is not a number";
    cdl.saturation = sat->get<double>();
  }
  if (!(p = CdlProblem(cdl)).empty()) return p;
  std::string id, source;
  if (!(p = CheckText(value, "id", &id)).empty()) return p;
  if (!(p = CheckText(value, "source", &source)).empty()) return p;
  const size_t slash = source.find_last_of("/\\");
  if (slash != std::string::npos) source = source.substr(slash + 1);
  bool on = true;
  auto o = value.find("on");
  if (o != value.end()) {
    if (!o->is_boolean()) return "on is not true or false";
    on = o->get<bool>();
  }
  row.present = true;
  row.values = cdl;
  row.id = id;
  row.source = source;
  row.on = on;
  row.problem.clear();
  row.kept = nullptr;
  return std::string();
}

}  // namespace CdlLogic
