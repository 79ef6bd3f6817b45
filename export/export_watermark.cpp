#include "export/export_watermark.h"

#include <cmath>

const char* const kWatermarkDefaultText = "{recipient} \xC2\xB7 {date} \xC2\xB7 CONFIDENTIAL";

namespace {

struct PositionName {
  const char* key;
  const char* alias1;
  const char* alias2;
};

const PositionName kPositions[10] = {
    {"top_left", "tl", nullptr},          {"top_center", "top_centre", "tc"},
    {"top_right", "tr", nullptr},         {"middle_left", "ml", nullptr},
    {"center", "centre", "c"},            {"middle_right", "mr", nullptr},
    {"bottom_left", "bl", nullptr},       {"bottom_center", "bottom_centre", "bc"},
    {"bottom_right", "br", nullptr},      {"tiled", "tile", nullptr},
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string WatermarkPositionKey(WatermarkPosition position) {
  if (position < 0 || position > 9) return "bottom_right";
  return kPositions[position].key;
}

bool ParseWatermarkPosition(const std::string& text, WatermarkPosition& out) {
  const std::string t = Lower(text);
  for (int i = 0; i < 10; ++i) {
    const PositionName& p = kPositions[i];
    if (t == p.key || (p.alias1 && t == p.alias1) || (p.alias2 && t == p.alias2)) {
      out = i;
      return true;
    }
  }
  return false;
}

nlohmann::json WatermarkToJson(const ExportWatermark& mark) {
  return {{"enabled", mark.enabled},
          {"text", mark.text},
          {"position", WatermarkPositionKey(mark.position)},
          {"opacity", mark.opacity},
          {"size", mark.size}};
}

std::vector<std::string> WatermarkFromJson(const nlohmann::json& value, ExportWatermark& mark) {
  std::vector<std::string> problems;
  if (value.is_boolean()) {
    mark.enabled = value.get<bool>();
    return problems;
  }
  if (!value.is_object()) {
    problems.push_back("watermark: true/false or an object (text, position, opacity, size)");
    return problems;
  }
  mark.enabled = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const nlohmann::json& v = it.value();
    if (key == "enabled") {
      if (v.is_boolean()) mark.enabled = v.get<bool>();
      else problems.push_back("watermark.enabled: true or false");
    } else if (key == "text") {
      if (v.is_string()) mark.text = v.get<std::string>();
      else problems.push_back("watermark.text: a string");
    } else if (key == "position") {
      WatermarkPosition p = mark.position;
      if (v.is_string() && ParseWatermarkPosition(v.get<std::string>(), p)) mark.position = p;
      else
        problems.push_back(
            "watermark.position: top_left, top_center, top_right, middle_left, center, middle_right, "
            "bottom_left, bottom_center, bottom_right or tiled");
    } else if (key == "opacity") {
      if (v.is_number() && std::isfinite(v.get<double>()) && std::fabs(v.get<double>()) < 2e9)
        mark.opacity = static_cast<std::int32_t>(std::lround(v.get<double>()));
      else problems.push_back("watermark.opacity: a percentage, 10 to 100");
    } else if (key == "size") {
      if (v.is_number()) mark.size = v.get<float>();
      else problems.push_back("watermark.size: a percentage of the height");
    } else {
      problems.push_back("watermark: unknown key '" + key + "'");
    }
  }
  return problems;
}
