// The scope block of the colour panel: the scope the Scopes window shows,
// drawn under the channel strip, with its tabs, fold and open-in-window
// buttons, size handle and clipping readout. Its height, fold and moved-to-
// window flags are kept in the session configuration as "color_panel_scopes".
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

struct ColorPanelModel;
struct ColorPanelOutput;

struct ScopeBlockPrefs {
  float height = 0.0f;  // interface units; 0: automatic
  bool collapsed = false;
  bool in_window = false;  // the block's scopes are shown in the Scopes window
};
extern ScopeBlockPrefs g_scope_block_prefs;
extern bool g_scope_block_dragging;

// What the last frame laid out.
struct ScopeBlockDrawn {
  int32_t frame = -1;
  int32_t window_lines = 0;  // the main window's height in device pixels
  float panel_h = 0.0f;
  float block_h = 0.0f;  // 0 while folded
};
extern ScopeBlockDrawn g_scope_block_drawn;

nlohmann::json ScopeBlockPrefsJson(const ScopeBlockPrefs& prefs);
ScopeBlockPrefs ScopeBlockPrefsFrom(const nlohmann::json& block);

// The block's sizes in pixels: the automatic height, the smallest and the
// largest it may take in a panel window of `panel_h` pixels.
float ScopeBlockDefaultUnits(int32_t window_lines);
float ScopeBlockMin(float scale);
float ScopeBlockMax(float scale, float panel_h);
// The kept height (units, 0 automatic) as pixels, within the two bounds.
float ScopeBlockHeight(float kept_units, float scale, int32_t window_lines, float panel_h);
bool ScopeBlockFolded(const ScopeBlockPrefs& prefs, bool scopes_window_open);

// The controller's share: fills the block's members of the model (the scope
// plot callback, the clipping figures, the height and fold) and asks the
// capture for what the block shows.
void FillScopeBlockModel(ColorPanelModel& m);
// Applies the block's intents and saves what changed.
void ApplyScopeBlockOutput(const ColorPanelOutput& out);

// The "block" object of the "scopes" status.
nlohmann::json ScopeBlockStatusJson(int32_t frame);
// Reads the kept block at start and writes it with the session configuration.
void RegisterScopeBlockPrefs();
