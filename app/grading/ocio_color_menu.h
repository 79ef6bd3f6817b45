// The colour-management block of the Color menu and the display chooser of
// its "Color Space" submenu. The menu bar calls these inside an open menu;
// the model and its planning are pure, the drawing is immediate-mode.
#pragma once

#include <functional>
#include <string>
#include <vector>

// What the OCIO part of the menu shows this frame, from the colour state.
struct OcioMenuModel {
  bool aces2_offered = false;   // this OCIO can load the built-in ACES 2.0 config
  bool aces2_checked = false;
  bool builtin_checked = false;
  bool show_views = false;      // "OCIO Display / View" is drawn
  bool views_enabled = false;
  std::string views_tooltip;
  bool show_looks = false;      // "OCIO Look" is drawn
  bool looks_enabled = false;
  struct Display {
    std::string name;
    std::vector<std::string> views;
  };
  std::vector<Display> displays;  // names that pass the name checks only
  std::vector<std::string> looks;
  std::string shown_display, shown_view, shown_look;
  std::string panel_line;
  std::vector<std::string> panel_lines;  // the panel line in its parts, one a row
  bool apply_cdl_enabled = false, apply_cdl_checked = false, remove_cdl_enabled = false;
};
OcioMenuModel BuildOcioMenuModel();

extern const char* const kOcioAces2BuiltinName;

// "Use Built-in Colors": true when something changed (then told and saved).
bool UseBuiltInColors();

// The widest the OCIO state text may make the Color menu, in font heights.
constexpr float kOcioMenuLineEms = 22.0f;

// Draws the items between two separators of the Color menu and applies them;
// `note_item` (when set) records each item drawn under its label.
void DrawOcioColorMenuItems(const std::function<void(const std::string& label)>& note_item = {});
// The input-space chooser for track 0 (A) or 1 (B): the OCIO config's
// spaces while one is in use, else the built-in ones.
void DrawInputSpaceCombo(int track, const std::function<void(const std::string& label)>& note_item = {});
// The display chooser for track 0 (A) or 1 (B).
void DrawDisplayTransformCombo(int track, const std::function<void(const std::string& label)>& note_item = {});
