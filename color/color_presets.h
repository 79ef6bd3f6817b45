// Colour preset files: one JSON file per named grade in "color_presets" of
// the profile folder, and the export document of several presets.
#pragma once

#include "color/grading_params.h"

#include <nlohmann/json.hpp>

#include <functional>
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

// A name for a new preset that no preset of the list shares a file name
// with: the cleaned name ("Preset" when empty), else that name, a space and
// the first free number from 2 to 999 (the name itself when all are taken).
std::string ColorPresetFreeName(const std::vector<ColorPreset>& presets, const std::string& name);

// One single-preset document; false with the reason (when asked) otherwise.
bool ColorPresetFromJson(const nlohmann::json& json, ColorPreset& out, std::string* why = nullptr);

nlohmann::json ColorPresetToJson(const ColorPreset& preset);
nlohmann::json ColorPresetsToJson(const std::vector<ColorPreset>& presets);
bool WriteColorPresetJson(const std::string& path, const nlohmann::json& value, std::string& error);
std::vector<ColorPreset> ReadColorPresetsFile(const std::string& path, std::string* error, int* unreadable);
std::vector<ColorPreset> LoadColorPresets(const std::string& folder);

// The file choosers; `result` gets the chosen paths (empty when cancelled)
// on the UI thread. False when no dialog could be started.
bool ImportColorPresetsFromDialog(std::function<void(const std::vector<std::string>&)> result);
bool ExportColorPresetsFromDialog(std::function<void(const std::vector<std::string>&)> result);
