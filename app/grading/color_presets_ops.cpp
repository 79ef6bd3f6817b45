/*
 * Keeps the loaded colour presets in one global list and runs saving, applying, importing and
 * exporting on it, together with the modal prompt that asks for a name. The list is a copy of the
 * presets folder: it is filled on first need and read again after a successful save or an import.
 * Single presets reach the disk through one helper that cleans the name and checks the file name
 * first. The prompt works in two steps: a request fills a static name buffer and raises a flag,
 * and the per-frame draw call turns the flag into an open popup.
 */
#include "app/grading/color_presets_ops.h"

#include <algorithm>
#include <filesystem>

#include "app/grading/color_edit_target.h"
#include "render/grade_state.h"
#include "render/grading_shader.h"

std::vector<ColorPreset> g_color_presets;
bool g_color_presets_loaded = false;

void ReloadColorPresets() {
  g_color_presets = LoadColorPresets(ColorPresetsDir());
  g_color_presets_loaded = true;
}

// Loads once; a file put into the folder by other means shows up only after the next reload.
void EnsureColorPresets() {
  if (!g_color_presets_loaded) ReloadColorPresets();
}

// The name is cleaned before the exact comparison, so raw user input can be passed. Gives -1 when
// nothing matches.
int ColorPresetIndexOf(const std::string& name) {
  EnsureColorPresets();
  const std::string clean = ColorPresetCleanName(name);
  for (size_t i = 0; i < g_color_presets.size(); ++i)
    if (g_color_presets[i].name == clean) return static_cast<int>(i);
  return -1;
}

namespace {

// Steps 2 to 4 of a save: the clean name, a usable file name, the write.
bool WritePreset(const std::string& folder, const std::string& name, const GradingParams& grade, std::string& why,
                 std::string* clean_out) {
  const std::string clean = ColorPresetCleanName(name);
  if (clean.empty()) {
    why = "a preset needs a name";
    return false;
  }
  const std::string file = ColorPresetFileName(clean);
  if (!ColorPresetFileUsable(folder, file)) {
    why = "not a name a file can have";
    return false;
  }
  const std::filesystem::path path = std::filesystem::path(folder) / file;
  ColorPreset p{clean, grade};
  if (!WriteColorPresetJson(path.string(), ColorPresetToJson(p), why)) return false;
  // Hands back the cleaned name, which can differ from the one asked for; callers use it in
  // messages and for the clash list.
  if (clean_out) *clean_out = clean;
  return true;
}

}  // namespace

bool ColorPresetFileUsable(const std::string& folder, const std::string& file) {
  namespace fs = std::filesystem;
  // The search for ".." covers the whole name, so "a..b" is refused as well.
  if (file.empty() || file.find_first_of("/\\:") != std::string::npos || file.find("..") != std::string::npos)
    return false;
  // Compared as path text, without touching the disk. `folder` must come without a trailing
  // separator: "presets/" does not equal the parent "presets".
  return (fs::path(folder) / file).parent_path() == fs::path(folder);
}

bool SaveColorPresetIn(const std::string& folder, const std::string& name, const GradingParams& grade,
                       std::string& message) {
  std::string why, clean;
  if (!WritePreset(folder, name, grade, why, &clean)) {
    message = "Preset not saved: " + why;
    return false;
  }
  message = "Preset saved: " + clean;
  return true;
}

// Copies everything and then restores the three kept fields, so a field added to GradingParams
// travels with presets unless it is restored here too.
void ApplyPresetGrade(const GradingParams& preset, GradingParams& target) {
  GradingParams n = preset;
  n.mask = target.mask;
  n.input_space = target.input_space;
  n.display_space = target.display_space;
  target = n;
}

int ImportColorPresetsInto(const std::string& folder, const std::string& path, std::vector<ColorPreset> existing,
                           std::string& message) {
  std::string read_error;
  const std::vector<ColorPreset> read = ReadColorPresetsFile(path, &read_error, nullptr);
  // Starts as the read error, so a file that yields no preset still reports a reason; a failed
  // write replaces it.
  std::string last = read_error;
  int written = 0;
  for (const ColorPreset& p : read) {
    // A preset of the same file name is never overwritten: take a free name.
    const std::string name = ColorPresetFreeName(existing, p.name);
    std::string why, clean;
    if (WritePreset(folder, name, p.grade, why, &clean)) {
      ++written;
      // The by-value list grows with each write, so two presets of one name in the same file do
      // not end up on the same file name.
      existing.push_back({clean, p.grade});
    } else {
      last = why;
    }
  }
  message = written > 0 ? "Presets imported: " + std::to_string(written) : "No preset imported: " + last;
  return written;
}

bool SaveColorPresetNamed(const std::string& name, std::string& message) {
  const int target = ColorEditTargetNow();
  // Only target 1 saves track B; with both tracks as target, the grade of A is the one saved.
  const bool ok = SaveColorPresetIn(ColorPresetsDir(), name, target == 1 ? gdata.grade_b : gdata.grade_a, message);
  if (ok) ReloadColorPresets();
  return ok;
}

void ApplyColorPresetAt(int index, std::string& message) {
  EnsureColorPresets();
  if (index < 0 || index >= static_cast<int>(g_color_presets.size())) {
    message = "No such preset";
    return;
  }
  const ColorPreset& p = g_color_presets[index];
  const int target = ColorEditTargetNow();
  // Target 0 writes A, 1 writes B, and another value passes both tests and writes both.
  if (target != 1) {
    ApplyPresetGrade(p.grade, gdata.grade_a);
    g_grading_set_externally.exchange(true);
  }
  if (target != 0) ApplyPresetGrade(p.grade, gdata.grade_b);
  message = "Preset applied: " + p.name;
}

void ImportColorPresetsFrom(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  EnsureColorPresets();
  // Only the first path is used. The list is copied into the parameter, so the reload below cannot
  // disturb the import.
  ImportColorPresetsInto(ColorPresetsDir(), paths.front(), g_color_presets, g_color_panel_notice);
  ReloadColorPresets();
}

void ExportColorPresetsTo(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  EnsureColorPresets();
  std::string error;
  if (WriteColorPresetJson(paths.front(), ColorPresetsToJson(g_color_presets), error))
    g_color_panel_notice = "Presets exported: " + std::to_string(g_color_presets.size());
  else
    g_color_panel_notice = "Presets not exported: " + error;
}

#include <imgui.h>

#include <cstring>

#include "ui/shell/host_popups.h"
#include "ui/shell/interface_level.h"
#include "ui/shell/theme_palette.h"

namespace {
char g_color_preset_name[96] = {};
bool g_color_preset_popup = false;
}  // namespace

std::string ColorPresetDefaultName(const std::string& row_name, const std::vector<ColorPreset>& presets) {
  std::string base = ColorPresetCleanName(row_name.empty() ? std::string("Preset") : row_name);
  if (base.empty()) base = "Preset";
  return ColorPresetFreeName(presets, base);
}

void AskColorPresetName(const std::string& row_name) {
  EnsureColorPresets();
  const std::string name = ColorPresetDefaultName(row_name, g_color_presets);
  std::memset(g_color_preset_name, 0, sizeof g_color_preset_name);
  // Copies at most 95 bytes; the cleared last byte stays as the terminator.
  std::memcpy(g_color_preset_name, name.data(), std::min(name.size(), sizeof g_color_preset_name - 1));
  g_color_preset_popup = true;
}

void DrawColorPresetPrompt() {
  // OpenPopup has to run in the same ImGui ID scope as the popup's begin call, hence the flag
  // instead of opening it where the name is asked.
  if (g_color_preset_popup) {
    ImGui::OpenPopup("Save preset");
    g_color_preset_popup = false;
  }
  const float s = g_dpi_scale.load() > 0 ? g_dpi_scale.load() : 1.0f;
  ImGui::SetNextWindowSize(ImVec2(360 * s, 0));
  if (!BeginModalPopup("Save preset", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted("Preset name");
  // Only on the first frame, otherwise the text field would take the focus back from the buttons
  // every frame.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-1);
  const bool enter =
      ImGui::InputText("##preset_name", g_color_preset_name, sizeof g_color_preset_name, ImGuiInputTextFlags_EnterReturnsTrue);
  const std::string clean = ColorPresetCleanName(g_color_preset_name);
  if (!clean.empty() && ColorPresetIndexOf(clean) >= 0)
    ImGui::TextColored(ThemeVec4(ThemeRole::warning_text), "A preset has this name: Save replaces it.");
  ImGui::TextColored(ThemeVec4(ThemeRole::text_muted), "Kept in %s", ColorPresetsDir().c_str());
  ImGui::BeginDisabled(clean.empty());
  // Enter arrives through the text field, which is not disabled, so the empty name is tested again
  // here.
  const bool save = ImGui::Button("Save") || (enter && !clean.empty());
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  if (save && !clean.empty()) {
    // The prompt closes whether or not the write succeeds; the outcome is in the notice line.
    SaveColorPresetNamed(clean, g_color_panel_notice);
    ImGui::CloseCurrentPopup();
  } else if (cancel) {
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
