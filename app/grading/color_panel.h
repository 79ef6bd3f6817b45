// app/grading holds the colour panel, curve and hue editors, pickers, scopes
// window, OCIO, CDL and LUT wiring. It may use app/prefs, app/routes,
// app/keymap, the loop's state, app/core and the libraries below app; no other
// panel folder.
//
// The colour panel's controller in the "Color & Image" tab: it builds the
// model, lets the view draw it, keeps the last output for the automation
// status and applies the user's intents to the live grades.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "app/grading/color_panel_model.h"

struct PictureView;

extern ColorPanelOutput g_color_panel_last;
extern int32_t g_color_panel_last_frame;
extern uint32_t g_color_panel_prefs;  // bit g: group g folded

// The colour panel, inside the inspector's "Color & Image" tab. `view` is
// the loop's picture view, whose pixel aspect the panel shows and sets;
// none leaves that out.
void DrawColorPanelTab(PictureView* view);

// What keeps a picker from picking now; empty when it can.
std::string ColorPickWhy(bool has_rows, bool both, int edit_target, bool track_b_has_clip);

// The "color_panel" block of the status reply (also the "color-panel" reply).
nlohmann::json ColorPanelStatusBlock();
// The current row's media name without its extension, for a preset's name.
std::string ColorPanelRowName();
// Once, when the loop is built: the kept settings, their writer and the
// Before / After source.
void InstallColorPanel();

// The kept "color_panel" block: the folded groups by key, in table order.
// Unknown keys and values of other types are passed over.
nlohmann::json ColorPanelPrefsJson(uint32_t folded);
uint32_t ColorPanelFoldedFrom(const nlohmann::json& block);
