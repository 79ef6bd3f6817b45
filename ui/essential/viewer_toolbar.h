// The essential level's floating viewer toolbar (drawing tools, compare,
// layer and channel menu, Before / After, the View menu, grip and fold) and
// the context line under it that names the shot on screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/shell/session_ui_rect.h"

inline constexpr int kEssentialToolCount = 7;
// Tool values in toolbar order: Select (-1), Brush, Arrow, Shape, Text,
// Eraser, Laser Pointer.
inline constexpr std::array<int, kEssentialToolCount> kEssentialToolValues = {-1, 0, 2, 3, 1, 5, 4};
extern const std::array<const char*, kEssentialToolCount> kEssentialToolLabels;
extern const std::array<int, kEssentialToolCount> kEssentialToolActions;

struct EssentialToolbarPrefs {
  bool folded = false;
  float offset[2] = {0, 0};
  float open_width = 0;
  bool operator==(const EssentialToolbarPrefs& o) const {
    return folded == o.folded && offset[0] == o.offset[0] && offset[1] == o.offset[1] && open_width == o.open_width;
  }
};
nlohmann::json EssentialToolbarPrefsToConfig(const EssentialToolbarPrefs& p);
// Missing or wrong members keep their defaults.
EssentialToolbarPrefs EssentialToolbarPrefsFromConfig(const nlohmann::json& j);

// Where the toolbar window goes: its anchor and pivot x (0.5 centred, 0
// left edge) for the picture area's top centre.
struct EssentialToolbarPlace {
  float x = 0, y = 0, pivot_x = 0.5f;
};
EssentialToolbarPlace PlaceEssentialToolbar(const EssentialToolbarPrefs& p, float centre_x, float top, float scale);

struct EssentialToolbarModel {
  float scale = 1.0f;
  float top = 0, centre_x = 0;
  int active_tool = -1;
  bool paint_allowed = true;
  bool has_picture = false;
  bool ab_mode = false;
  bool before_after = false;
  std::vector<std::string> layers;
  int layer = 0;
  int channel = 0;
  bool fit = true;
  float zoom = 1.0f;
  bool steps_shown = false;
  EssentialToolbarPrefs prefs;
  std::array<std::string, kEssentialToolCount> tool_tips;
  std::string compare_tip;
  std::array<std::string, 6> channel_chords;
  std::string zoom_chord, fit_chord, presentation_chord;
  // Extra menu items drawn inside the View menu's submenus.
  std::function<void()> guides_items;
  std::function<void()> flip_rotate_items;
  std::function<void()> compare_menu;
  // The drawing settings row: the paint bar drawn at the origin given,
  // returning its size; shown while `settings_row_shown`.
  bool settings_row_shown = false;
  std::function<ImVec2(ImVec2 origin)> settings_row;
  // Called with each View menu item's label just after it was drawn.
  std::function<void(const char* label)> note_item;
};

struct EssentialToolbarOutput {
  int chosen_tool = -2;
  bool compare_clicked = false, before_after_clicked = false;
  bool compare_menu_open = false, layer_menu_open = false, view_menu_open = false;
  bool settings_row_fold = false;  // Escape asked to fold the settings row
  bool view_lit = false;
  std::array<SessionUiRect, kEssentialToolCount> tools{};
  SessionUiRect settings_row, onion, compare, compare_menu, layer, before_after, view, bar, grip, fold;
  EssentialToolbarPrefs prefs;
  bool prefs_changed = false;
  bool grip_held = false;  // the grip is being dragged this frame
  float unfolded_w = 0;
  // Menu choices.
  int layer_chosen = -1, channel_chosen = -1;
  bool zoom_100 = false, fit_chosen = false, steps_chosen = false, fullscreen_chosen = false,
       presentation_chosen = false;
};

EssentialToolbarOutput DrawEssentialViewerToolbar(const EssentialToolbarModel& model);

struct EssentialContextLineModel {
  float scale = 1.0f;
  float x = 0, y = 0, max_w = 0;
  std::string project, sequence, shot, version, department, artist;
  std::vector<std::string> versions;
  int version_index = -1;
  bool ab_mode = false;
  std::string label_a, label_b;
};
struct EssentialContextLineOutput {
  int chosen_version = -1;
  bool version_menu_open = false;
  SessionUiRect line, path, version, who, label_a, label_b;
};
// The non-empty parts joined by " / ".
std::string EssentialContextPath(const std::string& project, const std::string& sequence, const std::string& shot);
EssentialContextLineOutput DrawEssentialContextLine(const EssentialContextLineModel& model);

nlohmann::json EssentialToolbarRecord(const EssentialToolbarOutput& out,
                                      const std::map<std::string, SessionUiRect>* view_items);
nlohmann::json EssentialContextLineRecord(const EssentialContextLineOutput& out);
