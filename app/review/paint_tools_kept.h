// The player's drawing-tool settings (review/paint_tools) wired to the brush
// globals, the profile's "paint_tools" and, in a single-shot run, the real
// profile. UI thread only.
#pragma once

#include <nlohmann/json.hpp>

#include "review/paint_tools.h"

extern PaintTools g_paint_tool_settings;
extern PenWidthFilter g_pen_width_filter;

// The seat's session colour in a live session, else the theme's annotation
// colour; alpha 1.
void PaintToolStartColor(float out[4]);

// Start-up, after the session configuration was read: the tools take their
// kept settings and every later save writes them back.
void LoadPaintToolsAtStart();

// Once per frame while the viewport draws: follows the active tool, saves a
// change half a second after the last one (never while a button is held).
void ObservePaintToolsFrame(double now, bool button_held);

// The width factor of the next brush point (-1 without pressure).
float PenBrushWidth(bool pressure_valid, float pressure, bool primary_down, bool restart);

// The value kept under "paint_tools"; in a single-shot run the real profile
// gets it too, as a locked update of that key alone.
nlohmann::json PaintToolSettingsForProfileNow();

// The presets popover: applying one (its tool becomes active with its
// slots) and saving the bar now under `name` (replaced when it exists).
// False when the 33rd would be added.
void ApplyPaintBarPresetNow(const PaintBarPreset& preset);
bool SavePaintBarPresetNow(const std::string& name);

// "tools" of the "paint_over" status block: the active tool, the slot the
// brush belongs to, the brush, the eraser's size, the shape kind, the tool
// the toggles return to and the last pen width.
nlohmann::json PaintToolsStatusJson();
