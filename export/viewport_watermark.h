// The viewport watermark: its live settings, what the last frame drew, the
// pure placement rules and the two drawing helpers (tiles, legibility passes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/watermark_presets.h"
#include "export/watermark_tiles.h"

struct ImFont;

// The live texts fit the 128- and 256-byte fields that edit them.
inline constexpr std::size_t kWatermarkCustomTextMax = 127;
inline constexpr std::size_t kWatermarkImagePathMax = 255;

// Live settings (UI thread).
extern bool g_show_watermark;
extern int g_watermark_type;    // 0 text, else logo
extern int g_watermark_source;  // 0 the user's information, else the custom text
extern bool g_watermark_show_name, g_watermark_show_email, g_watermark_show_ip, g_watermark_show_time;
extern std::string g_watermark_custom_text;  // at most kWatermarkCustomTextMax bytes
extern std::string g_watermark_image_path;   // at most kWatermarkImagePathMax bytes
extern int g_watermark_pos_mode;  // 0 fixed cell, 1 floating, 2 tiled
extern int g_watermark_cell;      // 0..8 row by row from the top left
extern int g_watermark_fixed_pos;  // the context menu's index 0..4
extern float g_watermark_opacity, g_watermark_scale;
extern int g_watermark_legibility;  // 0 plain, 1 outlined, 2 shadowed
extern float g_watermark_tile_angle, g_watermark_tile_spacing;

struct WatermarkTexture {
  unsigned id = 0;  // 0: no logo loaded
  int width = 0;
  int height = 0;
};
extern WatermarkTexture g_watermark_image_tex;

// The settings an editor works on: the switch, the look, the older
// five-position placement and the presets.
struct WatermarkPrefs {
  bool show_watermark = false;
  WatermarkLook look;
  std::int32_t fixed_pos = 2;
  std::vector<WatermarkPreset> presets;
};
WatermarkPrefs LiveWatermarkPrefs();
// The popover's edits back into the live settings: the switch, the look
// but its logo path, and the older placement. The custom text is cut to the
// live field on a character boundary; the presets are not touched.
void ApplyPopoverWatermarkPrefs(const WatermarkPrefs& prefs);

// What the last composed frame drew, read by the status reply.
struct ViewportWatermarkLast {
  int32_t frame = -1;
  bool drawn = false;
  std::string text;
  float rect[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int32_t tiles = 0;
  bool tiles_truncated = false;
  float tile_area[4] = {0, 0, 0, 0};  // x, y, w, h
};
extern ViewportWatermarkLast g_viewport_watermark_last;
extern WatermarkTileCache g_watermark_tiles;

// The floating mark's two-phase timer; advances only while playing.
struct WatermarkFloatState {
  double accumulated = 0.0;
  double last_change = 0.0;
  bool visible = true;
  float ratio_x = 0.10f, ratio_y = 0.80f;
};
extern WatermarkFloatState g_watermark_float;

// Identity pieces cleaned and joined with " | "; "CONFIDENTIAL" when none
// remains. An empty ip means no known address.
std::string WatermarkUserInfoText(const std::string& name, const std::string& email, const std::string& ip,
                                  const std::string& local_time, bool show_name, bool show_email, bool show_ip,
                                  bool show_time);

// The local time in strftime `format`, and the first IPv4 address of this
// machine ("" when none), as watermark texts show them.
std::string WatermarkLocalTime(const char* format);
const std::string& WatermarkLocalAddress();

// Top-left of a w x h box in a fixed cell; a cell outside 0..8 sits bottom left.
void WatermarkCellPosition(int cell, const WatermarkBox& picture, float w, float h, float& x, float& y);

// One frame of the floating timer; `draw` gives C rand()-like numbers.
void StepWatermarkFloat(WatermarkFloatState& s, bool playing, double frame_seconds, int (*draw)());
void WatermarkFloatPosition(const WatermarkFloatState& s, const WatermarkBox& picture, float w, float h, float& x,
                            float& y);

struct WatermarkPass {
  float dx = 0, dy = 0;
  uint8_t r = 0, g = 0, b = 0, a = 0;
};
// The passes drawn behind the text: none, eight outline copies or one shadow.
std::vector<WatermarkPass> WatermarkPassesFor(int legibility, float opacity, float font_size);

// Draw into the current ImGui window.
void DrawViewportWatermarkPasses(ImFont* font, float size, float x, float y, const std::string& text);
void DrawViewportWatermarkTiles(const std::string& text, float px, float py, float pw, float ph, float logo_w,
                                float logo_h);

// The custom text with viewer tokens for the frame on screen.
std::string ViewportWatermarkCustomText(int frame_index, int tex_width, int tex_height);

// The review session's name for watermarks: the live session's (this build
// joins none), else the current playlist file's stem, else empty.
std::string ExportSessionName();

// Session configuration: the top-level "show_watermark" and "watermark_..."
// keys; each read only when present and valid.
void ReadViewportWatermarkSettings(const nlohmann::json& config);
nlohmann::json ViewportWatermarkSettingsJson();
int WatermarkCellFromLegacy(int fixed_pos);

const char* WatermarkCellLabel(int cell);
