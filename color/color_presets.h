// Colour preset files: one JSON file per named grade in "color_presets" of
// the profile folder, and the export document of several presets.
#pragma once

#include "color/grading_params.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

struct ColorPreset {
  std::string name;
  GradingParams grade;
};

std::string ColorPresetsDir();
std::string ColorPresetCleanName(const std::string& text);
std::string ColorPresetFileName(const std::string& clean_name);
// The list order: names compared with ASCII letters lowered, then as bytes.
bool ColorPresetLess(const ColorPreset& a, const ColorPreset& b);

nlohmann::json ColorPresetToJson(const ColorPreset& preset);
nlohmann::json ColorPresetsToJson(const std::vector<ColorPreset>& presets);
bool WriteColorPresetJson(const std::string& path, const nlohmann::json& value, std::string& error);
std::vector<ColorPreset> ReadColorPresetsFile(const std::string& path, std::string* error, int* unreadable);
std::vector<ColorPreset> LoadColorPresets(const std::string& folder);
