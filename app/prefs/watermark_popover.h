// The small popup over the playback toolbar's watermark button: switch,
// content, source, placement, size and opacity of the viewport watermark,
// edited in place, with a link to every setting in Preferences.
#pragma once

#include <cstdint>
#include <string>

#include <imgui.h>

#include "export/viewport_watermark.h"
#include "ui/shell/session_ui_rect.h"

struct WatermarkPopoverModel {
  float scale = 1.0f;  // <= 0 counts as 1
  ImFont* title_font = nullptr;
  ImFont* label_font = nullptr;
  ImVec2 anchor;  // where the popup sits when it opens
  ImVec2 pivot;   // which point of the popup sits on the anchor
};

// Kept between frames: the field's buffer and the text it last showed.
struct WatermarkPopoverState {
  char text_buffer[128] = {};
  std::string synced_text = "\x01";  // never a real text: the first frame fills the buffer
};

struct WatermarkPopoverOutput {
  bool open = false;
  bool changed = false;
  bool open_settings = false;
  SessionUiRect window;
  SessionUiRect enable;
  SessionUiRect types[2];
  SessionUiRect sources[2];
  SessionUiRect text;
  SessionUiRect modes[3];
  SessionUiRect cells[9];
  SessionUiRect angle, spacing;
  SessionUiRect scale, opacity;
  SessionUiRect link;
};

inline constexpr const char* kWatermarkPopoverId = "##watermark_popover";

// Draws the popup while it is open (the caller opens it with
// kWatermarkPopoverId in the same ID scope) and edits `prefs` in place.
WatermarkPopoverOutput DrawWatermarkPopover(WatermarkPopoverState& state, WatermarkPrefs& prefs,
                                            const WatermarkPopoverModel& model);

// "Tokens: {user} {email} ...": the viewer tokens a custom text may hold.
std::string WatermarkPopoverTokensTip();
// The name after the last slash or backslash, or "(No image loaded)".
std::string WatermarkPopoverLogoName(const std::string& image_path);

// The toolbar's copies, read by the status reply.
extern WatermarkPopoverState g_watermark_popover;
extern WatermarkPopoverOutput g_watermark_popover_out;
extern int g_watermark_popover_frame;  // -1: never drawn
extern SessionUiRect g_watermark_button_rect;
extern int g_watermark_button_frame;
