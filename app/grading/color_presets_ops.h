// The colour presets in memory and the operations on them: save the edited
// grade under a name, apply one to the edited track or tracks, import and
// export. Results go to the colour panel's notice line.
#pragma once

#include <string>
#include <vector>

#include "color/color_presets.h"

extern std::vector<ColorPreset> g_color_presets;
extern bool g_color_presets_loaded;

void ReloadColorPresets();
void EnsureColorPresets();
int ColorPresetIndexOf(const std::string& name);

// Whether a preset file name may be written: none of "/", "\\" and ":", no
// "..", and its folder is exactly `folder` (the last guard before a write).
bool ColorPresetFileUsable(const std::string& folder, const std::string& file);
// In a given folder with given grades, for tests and for the live player.
bool SaveColorPresetIn(const std::string& folder, const std::string& name, const GradingParams& grade,
                       std::string& message);
// The preset's grade onto a target grade: its channel view and its input
// and display spaces stay.
void ApplyPresetGrade(const GradingParams& preset, GradingParams& target);
// Every preset read from `path` written into `folder` under a name no
// preset there has yet (an import never replaces a preset silently).
int ImportColorPresetsInto(const std::string& folder, const std::string& path, std::vector<ColorPreset> existing,
                           std::string& message);

bool SaveColorPresetNamed(const std::string& name, std::string& message);
void ApplyColorPresetAt(int index, std::string& message);
void ImportColorPresetsFrom(const std::vector<std::string>& paths);
void ExportColorPresetsTo(const std::vector<std::string>& paths);

// The name prompt "Save preset": prepared with a name no preset clashes with
// and opened at the next frame it is drawn.
std::string ColorPresetDefaultName(const std::string& row_name, const std::vector<ColorPreset>& presets);
void AskColorPresetName(const std::string& row_name);
void DrawColorPresetPrompt();
