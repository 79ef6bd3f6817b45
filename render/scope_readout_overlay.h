// The readout drawn over a scope plot: a crosshair and a label with the
// reading under the mouse; a left click freezes the reading (its marker and
// label stay, automation clients see it), another click, Escape or a change
// of kind lets it go; a right click offers "Copy Value". While the mouse is
// over the viewer picture the plot marks where the hovered pixel falls.
#pragma once

#include <cstdint>
#include <string>

#include "render/scope_readings.h"
#include "render/scopes_view.h"

struct ScopeReadoutViewModel {
  float scale = 1.0f;
  ImFont* label_font = nullptr;
  bool kind_changed = false;
};

struct ScopeReadoutOutput {
  bool hovered = false;
  bool crosshair = false;
  bool label_shown = false;
  bool frozen_marker = false;
  bool frozen_this_frame = false;
  bool unfrozen = false;
  bool unfrozen_by_escape = false;
  ScopeReading reading;
  std::string label;
  ScopeUiRect label_box;
  bool menu_open = false;
  bool copy_requested = false;
  std::string copy_text;
};

struct ScopeReadoutBlock {
  ScopeProbeState probe;
  ScopeReadoutOutput last;
  std::int32_t last_draw_frame = -1;
  std::int32_t last_kind = -1;
  bool window_active = false;
  std::int32_t escape_frame = -1;
  std::uint64_t draws = 0;
  std::uint64_t hover_frames = 0;
};

// 0 the Scopes window, 1 the colour panel's scope block.
extern ScopeReadoutBlock g_scope_readout[2];

// The picture pixel under the pointer, sampled by the main loop.
struct ScopeImagePixel {
  bool valid = false;
  std::int32_t frame = -1;
  std::int32_t column = 0;
  float r = 0, g = 0, b = 0;
  std::uint64_t reads = 0;
};
extern ScopeImagePixel g_scope_image_pixel;

// The picture columns at the left and right edges of the visible picture
// (swapped when flipped horizontally) and the picture's width.
struct ScopeColumns {
  float visible_low = 0.0f;
  float visible_high = 0.0f;
  std::int32_t picture_width = 0;
};
extern ScopeColumns g_scope_columns;

// The label's corner inside `bounds` for a box of (w, h) at `anchor`.
void ScopeLabelCorner(const ScopeRect& bounds, float anchor_x, float anchor_y, float w, float h, float offset,
                      float* x, float* y);

// The freeze rules: the new probe state and what the readout shows, given
// this frame's input. Pure; DrawScopeReadout applies it.
struct ScopeFreezeInput {
  bool hovered = false;
  bool clicked = false;
  bool escape = false;
  bool kind_changed = false;
  ScopeReading hover;
};
void ApplyScopeFreezeRules(const ScopeFreezeInput& in, ScopeProbeState& probe, ScopeReadoutOutput& out);

ScopeReadoutOutput DrawScopeReadout(ImDrawList* list, const ScopePlotGeometry& g, const ScopeAxes& axes,
                                    ScopeReadoutKind kind, ScopeProbeState& probe, const ScopeReadoutViewModel& m);

// The interface scale the overlay lays itself out with (set by the main loop).
void SetScopeInterfaceScale(float scale);
float ScopeInterfaceScale();

// Called right after a plot is drawn, with the plot's rectangle.
void DrawScopeReadoutFor(int block, ImDrawList* list, const ImVec2& min, const ImVec2& max, std::int32_t kind,
                         const ScopeResults* results);
