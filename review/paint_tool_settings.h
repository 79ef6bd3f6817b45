// What each drawing tool remembers (size, opacity, softness, its own colour
// once picked), what the paint bar remembers (last tool, shape kind, eraser
// size) and the named presets, with the "paint_tools" JSON of the session
// configuration that keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct PaintToolSettings {
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool colorSet = false;    // unset: the tool draws in the start colour, and no colour is written
  float size = 10.0f / 3.0f;  // 1 to 100
  float opacity = 1.0f;   // 0 to 1
  float softness = 0.0f;  // the stroke's feather, 0 to 1
  bool operator==(const PaintToolSettings&) const = default;
};

// Tool slots, in JSON order.
enum : std::uint32_t { kPaintSlotDraw = 0, kPaintSlotText = 1, kPaintSlotArrow = 2, kPaintSlotShape = 3 };
inline constexpr int kPaintToolSlots = 4;
inline constexpr std::size_t kMaxPaintPresets = 32;

struct PaintToolSettingsState {
  PaintToolSettings tools[kPaintToolSlots];
  // The observer's bookkeeping: the JSON writers ignore these and the
  // readers leave them as they were.
  std::int32_t liveTool = -1;
  bool showingStroke = false;
  std::int32_t shownStroke = -1;
};

struct PaintBarKept {
  PaintToolSettings tools[kPaintToolSlots];
  std::uint32_t tool = 0;       // 0 draw, 1 text, 2 arrow, 3 shape
  std::uint32_t shapeKind = 0;  // 0 square, 1 circle
  float eraserSize = 0.0f;      // 1 to 100 while set
  bool eraserSizeSet = false;
};

struct PaintBarExtras {
  std::uint32_t tool = 0;
  std::uint32_t shapeKind = 0;
  float eraserSize = 0.0f;
  bool eraserSizeSet = false;
};

struct PaintBarPreset {
  std::string name;  // normalised (PaintBarPresetName), never empty
  PaintBarKept bar;
};

// {"draw", "text", "arrow", "shape"}, each {"size", "opacity", "softness"}
// and "color" only when the colour was picked.
nlohmann::json PaintToolSettingsToJson(const PaintToolSettingsState& state);
// Overwrites the four tools of `state`: each starts from `fallback` and takes
// the file's numbers clamped; every colour's alpha becomes 1.
void PaintToolSettingsFromJson(PaintToolSettingsState& state, const nlohmann::json& value,
                               const PaintToolSettings& fallback);

// The tools, "tool", "shape_kind" and, when remembered, "eraser".
nlohmann::json PaintBarKeptToJson(const PaintBarKept& kept);
PaintBarExtras PaintBarExtrasFromJson(const nlohmann::json& value);

nlohmann::json PaintBarPresetsToJson(const std::vector<PaintBarPreset>& presets);
// At most 32 presets with non-empty names, the first of two equal names
// winning; malformed entries are passed over.
std::vector<PaintBarPreset> PaintBarPresetsFromJson(const nlohmann::json& value, const PaintToolSettings& fallback);
