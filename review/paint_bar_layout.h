// The paint bar's layout: every item on one row in a fixed order, with fixed
// gaps and a separator between groups, from a few measurements. Beside it:
// keeping a dragged bar inside the viewer, reading a value typed into a
// slider field, and the names of paint bar presets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "review/paint_tool_settings.h"

// Item kinds, unsigned 32-bit values (PaintBarItem::Tool and so on).
namespace PaintBarItem {
enum : std::uint32_t {
  Tool = 0,
  Eraser = 1,
  Color = 2,
  Size = 3,
  Opacity = 4,
  Softness = 5,
  TextOptions = 6,
  OnionSkin = 7,
  ShowDrawings = 8,
  Undo = 9,
  Redo = 10,
  ClearFrame = 11,
  Hold = 12,
  SelectMode = 13,
};
}  // namespace PaintBarItem

// The group an item stands in; a separator stands between groups.
std::uint32_t PaintBarGroupOf(std::uint32_t kind);

struct PaintBarMeasures {
  float scale = 1.0f;  // the interface scale
  float toolNameWidth = 0.0f;
  float labelWidth[3] = {0.0f, 0.0f, 0.0f};  // size, opacity, softness
  float valueWidth[3] = {0.0f, 0.0f, 0.0f};  // widest value text of each
  bool withTextOptions = false;
  bool withSelectMode = false;
};

struct PaintBarSlot {
  std::uint32_t kind = 0;
  std::uint32_t group = 0;
  float x = 0.0f;  // from the bar's left edge
  float width = 0.0f;
};

struct PaintBarPlan {
  bool toolNameShown = false;
  bool labelsShown = false;
  bool fits = true;
  float width = 0.0f;
  float height = 0.0f;
  float inset = 0.0f;
  float gripWidth = 0.0f;
  float presetsX = 0.0f, presetsWidth = 0.0f;
  float closeX = 0.0f, closeWidth = 0.0f;
  std::vector<PaintBarSlot> slots;
  std::vector<float> separators;
};

struct PaintBarXY {
  float x = 0.0f;
  float y = 0.0f;
};

// The slider field being typed into (one in the program).
struct PaintBarField {
  std::uint32_t id = 0;  // the slider's interface id, 0 when none
  char text[32] = {};
  float before = 0.0f;  // Escape puts it back
  bool focusNext = false;
  bool clampShown = false;  // the last Enter clamped; the next one closes
  std::string name;         // such as "Size"
};

struct PaintTypedValue {
  bool ok = false;
  float value = 0.0f;
  bool clamped = false;
};

PaintBarPlan LayPaintBar(const PaintBarMeasures& measures, bool with_tool_name, bool with_labels);

// The variant that fits `room` (the width left for the items): with the tool
// name and labels, else without the labels, else without the tool name
// either; `fits` tells whether that last one fits. The bar never wraps.
PaintBarPlan FitPaintBar(const PaintBarMeasures& measures, float room);

PaintBarXY PaintBarKeptInside(PaintBarXY position, PaintBarXY bar_size, PaintBarXY area_corner, PaintBarXY area_size,
                              float margin);

// Commas read as points; anything but spaces and tabs after the number, an
// infinity or a NaN is refused; the value is held to [minimum, maximum].
PaintTypedValue ParsePaintTypedValue(std::string text, float minimum, float maximum);

// Trimmed of spaces and tabs and cut to 40 bytes without splitting a
// character; may be empty (no name).
std::string PaintBarPresetName(const std::string& name);
// The first preset named exactly so after normalising, or -1.
std::int32_t PaintBarPresetIndex(const std::vector<PaintBarPreset>& presets, const std::string& name);

extern PaintBarField g_paint_bar_field;
extern std::string g_paint_bar_field_closed;  // "escape", "left", "enter"; empty before any
extern std::int32_t g_paint_bar_field_escape_frame;
