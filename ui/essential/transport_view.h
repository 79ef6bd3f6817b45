// The essential level's one-shot transport: a row of transport buttons with
// loop and volume, the frame counter and the shot strip (ruler, cache line,
// in and out brackets, playhead tag). The view draws the model and reports
// the clicks; the controller posts the matching keyboard actions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/shell/session_ui_rect.h"

struct ImDrawList;

struct ImFont;

inline constexpr int kEssentialTransportButtons = 11;
// Status keys of the eleven buttons, in button order.
extern const std::array<const char*, kEssentialTransportButtons> kEssentialTransportKeys;

// "Off", "Shot", "Playlist", "Ping-Pong"; "Off" outside 0 to 3.
const char* EssentialLoopLabel(int mode);
// "Loop Off", "Single Video Loop", "Playlist Loop", "Ping-Pong Loop".
const char* EssentialLoopWord(int mode);
const char* EssentialLoopMenuItem(int mode);
// The mode after a click on the loop button.
int NextEssentialLoopMode(int mode);

// In and out kept inside the clip's frames, out never before in.
struct EssentialInOut {
  std::int64_t in = 0, out = 0;
};
EssentialInOut NormaliseEssentialInOut(std::int64_t in, std::int64_t out, std::int64_t frames);
// The frame under the mouse on a strip starting at `left`, `width` wide.
std::int32_t EssentialStripSeekFrame(float mouse_x, float left, float width, std::int64_t frames);
// "Auto: Essential chooses ..." naming the clip's own Complete setting.
std::string EssentialResolutionTooltip(std::int64_t proxy_idx, int slow_decode_tier);

// Button row: left edges of the eleven buttons, centred on `centre_x` when
// the row fits between `left` and `right`, else pushed inside.
struct EssentialButtonRowPlan {
  std::array<float, kEssentialTransportButtons> x{};
  float width = 0;
};
EssentialButtonRowPlan PlanEssentialButtonRow(const std::array<float, kEssentialTransportButtons>& widths,
                                              float centre_x, float left, float right, float scale);

struct EssentialTransportModel {
  float scale = 1.0f;
  ImFont* label_font = nullptr;
  ImFont* heading_font = nullptr;
  float centre_x = 0;
  float right_reserve = 0;
  std::int32_t frame_count = 0;
  std::int32_t current_frame = 0;
  std::string number_text, last_number_text, timecode_text, fps_text;
  std::string counter_tooltip;
  std::string shot_text;
  bool playing = false;
  std::array<std::string, kEssentialTransportButtons> tooltips;
  std::vector<std::int32_t> cached_frames;
  std::int32_t in_point = 0, out_point = 0;
  bool lock_in_out = false;
  int* bracket_drag = nullptr;  // 1 in, 2 out while dragged; kept by the controller
  std::string resolution_tooltip;
  int loop_mode = 0;
  bool audio_on = true;
  std::int64_t first_number = 0;  // number shown for frame 0 on the ruler
  double rate = 24.0;
  std::function<void()> loop_menu;
  std::function<void()> volume_menu;
  // The clip has frames and the timeline shows its thumbnails: the strip's
  // flexible row holds them, fitted to the panel's height.
  bool show_thumbnails = false;
  std::function<void(ImDrawList* dl, float x0, float y0, float x1, float y1, float span_left, float span_right)>
      thumbnail_strip;
  // Draws the earlier reviews' marks in the marks band (x0, width, top,
  // bottom), filling their rectangles.
  std::function<void(ImDrawList* dl, float x0, float w, float top, float bottom, std::vector<SessionUiRect>& rects)>
      earlier_marks;
};

struct EssentialTransportOutput {
  std::int32_t seek_frame = -1;
  std::array<bool, kEssentialTransportButtons> clicked{};
  std::int32_t in_point = -1, out_point = -1;
  std::int32_t cache_ticks = 0;
  float in_x = 0, out_x = 0;
  bool strip_drawn = false, shot_text_drawn = false, auto_shown = false;
  bool thumbnails_drawn = false;  // the thumbnail band was drawn in the strip
  bool strip_fitted = false;      // the strip's flexible row was fitted to the panel's height
  float status_y = 0;
  std::array<SessionUiRect, kEssentialTransportButtons> buttons{};
  SessionUiRect bar, row, cache, prev, play, next, counter, timecode, fps, in_grab, out_grab, auto_pill, ruler,
      marks_band, tag;
  std::string tag_text;
  std::vector<int> ticks;
  std::vector<SessionUiRect> marks, earlier_marks;
  bool loop_menu_open = false, volume_menu_open = false;
};

EssentialTransportOutput DrawEssentialTransport(const EssentialTransportModel& model);

// The "transport" object of the status.
nlohmann::json EssentialTransportRecord(const EssentialTransportOutput& out, const std::string& number_text,
                                        const std::string& timecode_text);
