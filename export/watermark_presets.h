// Named watermark looks: the record, the name rules, the list operations and
// their JSON form in the session configuration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Everything of a watermark but whether it is shown and the older
// five-position placement.
struct WatermarkLook {
  std::int32_t type = 0;    // 0 text, 1 image
  std::int32_t source = 0;  // 0 user info, 1 custom text
  bool show_name = true;
  bool show_email = true;
  bool show_ip = true;
  bool show_time = true;
  std::string custom_text = "CONFIDENTIAL";
  std::string image_path;
  std::int32_t pos_mode = 1;  // 0 fixed, 1 floating, 2 tiled
  std::int32_t cell = 6;
  float scale = 1.0f;
  float opacity = 0.25f;
  float tile_angle = -30.0f;
  float tile_spacing = 2.0f;
  std::int32_t legibility = 2;  // 0 off, 1 outline, 2 shadow
  bool operator==(const WatermarkLook&) const = default;
};

struct WatermarkPreset {
  std::string name;  // at most 64 bytes
  WatermarkLook look;
  bool operator==(const WatermarkPreset&) const = default;
};

inline constexpr std::size_t kWatermarkPresetMax = 32;
inline constexpr std::size_t kWatermarkPresetNameMax = 64;

// The live list (UI thread), kept as "watermark_presets".
extern std::vector<WatermarkPreset> g_watermark_presets;

// Trimmed of blanks, cut to 64 bytes on a character boundary, trimmed again.
std::string WatermarkPresetName(const std::string& text);
// Index of the preset with that name, ASCII case folded; -1 when none or
// when the name is blank.
int FindWatermarkPreset(const std::vector<WatermarkPreset>& presets, const std::string& name);
// 0 appended, 1 blank name, 2 the name is taken, 4 the list is full.
int AddWatermarkPreset(std::vector<WatermarkPreset>& presets, const std::string& name, const WatermarkLook& look);

namespace watermark_logic_detail {
void LookToJson(const WatermarkLook& look, nlohmann::json& obj, const std::string& prefix);
// Members missing or of the wrong type keep the built-in value; values out
// of range are brought back into it.
WatermarkLook LookFromJson(const nlohmann::json& obj);
}  // namespace watermark_logic_detail

// Object items with a usable name become presets; blank or repeated names
// and anything past the 32nd are dropped.
std::vector<WatermarkPreset> WatermarkPresetsFromJson(const nlohmann::json& array);
nlohmann::json WatermarkPresetsToJson(const std::vector<WatermarkPreset>& presets);
