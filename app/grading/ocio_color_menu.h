// The colour-management block of the Color menu and the display chooser of
// its "Color Space" submenu. The menu bar calls these inside an open menu;
// the model and its planning are pure, the drawing is immediate-mode.
#pragma once

#include <string>
#include <vector>

// What the OCIO part of the menu shows this frame, from the colour state.
struct OcioMenuModel {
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
  bool apply_cdl_enabled = false, apply_cdl_checked = false, remove_cdl_enabled = false;
};
OcioMenuModel BuildOcioMenuModel();

extern const char* const kOcioAces2BuiltinName;

// "Use Built-in Colors": true when something changed (then told and saved).
bool UseBuiltInColors();

// Draws the items between two separators of the Color menu and applies them.
void DrawOcioColorMenuItems();
// The display chooser for track 0 (A) or 1 (B).
void DrawDisplayTransformCombo(int track);
