// The drawing tools' settings as the player holds them: the brush every new
// stroke copies, the memory of each of the four drawing tools, the eraser's
// own size and what it hides while active, the shape kind, the presets, and
// the snapshot that decides when "paint_tools" is saved. Pure: the caller
// passes the active tool, the start colour and the clock, and acts on the
// returned decisions. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "review/annotation.h"
#include "review/paint_tool_settings.h"

// Tools: -1 select, 0 brush, 1 text, 2 arrow, 3 shape, 4 laser, 5 eraser,
// 6 colour picker.
enum : int { kToolSelect = -1, kToolBrush = 0, kToolText = 1, kToolArrow = 2, kToolShape = 3, kToolLaser = 4,
             kToolEraser = 5, kToolPicker = 6 };

struct PaintBrush {
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool colorSet = false;  // chosen by the user; otherwise it follows the start colour
  float size = 10.0f / 3.0f;
  float opacity = 1.0f;
  float feather = 0.0f;
};

struct PaintToolMemory {
  int toolBeforeEraser = 0;
  float savedSize = 20.0f, savedOpacity = 1.0f, savedSoftness = 0.0f;
  bool saved = false;  // the three values wait to come back when the eraser is left
  float eraserSize = 20.0f;
  bool eraserSizeKnown = false;
};

struct PaintBarKeptWriter {
  PaintBarKept latest, saved;
  double changedAt = 0.0;
};

struct PaintTools {
  PaintBrush brush;
  PaintToolSettingsState settings;  // liveTool is the current slot, -1 before the first load
  PaintToolMemory memory;
  int shapeType = 0;  // 0 square, 1 circle
  int previousActiveTool = -1;
  int oneLineBrushTool = 0;
  PaintBarKeptWriter writer;
  std::vector<PaintBarPreset> presets;
  nlohmann::json realProfileKept;  // single-shot runs: what the real profile holds
  bool drawingAllowedBefore = false;
  bool toolSeen = false;
  int lastTool = -1;
  PaintTools();
};

// White slots of size 10/3, opacity 1, softness 0.
PaintToolSettings PaintToolSlotDefault();

// What one load reads: the session configuration (null: the defaults) and,
// in a single-shot run, the real profile's "paint_tools" (null when none).
void LoadPaintToolSettings(PaintTools& t, const nlohmann::json& config, const nlohmann::json& real_block,
                           int active_tool, const float start[4]);

// The kept snapshot now; the eraser's size is the brush size while the
// eraser is in use.
PaintBarKept PaintBarKeptNow(const PaintTools& t, int active_tool, bool may_draw);
nlohmann::json PaintBarProfileJson(const PaintTools& t, const PaintBarKept& kept);
// Colours that follow the start colour never count as a difference.
bool PaintBarKeptDiffers(const PaintBarKept& a, const PaintBarKept& b);

// A change of the active tool: the eraser takes its own size and gives the
// drawing tool's values back when left. True when the paint selection must
// be let go ("another tool").
bool ObservePaintToolChange(PaintTools& t, int active_tool, bool may_draw);

// The selected stroke of this frame the text tool mirrors (index -1: none).
struct PaintSelectedText {
  int index = -1;
  const AnnotationStroke* stroke = nullptr;
};

struct PaintSaveDecision {
  bool save = false;       // call the session configuration's save now
  double wakeAt = -1.0;    // ask for a frame at this time (-1: no)
};

// Once per frame while the viewport draws: the brush follows the active
// tool's slot (or a selected text), the slot keeps the brush's changes, and
// a change is saved half a second after the last one, never while a button
// is held.
PaintSaveDecision ObservePaintToolSettings(PaintTools& t, int active_tool, bool may_draw, const float start[4],
                                           const PaintSelectedText& selected, double now, bool button_held);

// A save of the session configuration: covers every pending change and
// gives the "paint_tools" value to store.
nlohmann::json PaintToolSettingsForProfile(PaintTools& t, int active_tool, bool may_draw);

// The width factor of the next brush point from the pen's pressure, or -1
// without pressure. `restart` for the first point of a stroke.
struct PenWidthFilter {
  float f = 1.0f;
  bool filtering = false;
  float last = -1.0f;
};
float PenBrushWidth(PenWidthFilter& filter, bool pressure_valid, float pressure, bool primary_down, bool restart);
