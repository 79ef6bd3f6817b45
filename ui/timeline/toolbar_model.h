// The playback toolbar's controls and the model its controller builds every
// frame for the view and the planner.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

struct ImFont;

enum class TlControl : std::int32_t {
  fps = 0,
  px = 1,
  ab = 2,
  draw = 3,
  text = 4,
  arrow = 5,
  shape = 6,
  skip_back = 7,
  step_back = 8,
  play_reverse = 9,
  play = 10,
  step_forward = 11,
  skip_forward = 12,
  loop = 13,
  mute = 14,
  laser = 15,
  selection = 16,
  zoom = 17,
  flip = 18,
  reset_pan = 19,
  fullscreen = 20,
  watermark = 21,
  ab_view = 22,
  counter = 23,
  paint_bar = 24,
  status = 25,
};

inline constexpr int kTlControlCount = 26;
// Controls 0 to 21 index the model's per-control arrays.
inline constexpr int kTlModelControls = 22;

// The key naming the control in the automation status reply; "" past 25.
const char* TlControlKey(TlControl c);
// The More-menu label used when the model gives none.
const char* TlControlDefaultLabel(TlControl c);

struct TimelineToolbarModel {
  float scale = 1.0f;
  ImFont* font = nullptr;  // null: the current font
  bool paint_tools_shown = true;
  bool annotate_enabled = true;
  bool ab_mode = false;
  int ab_view = 1;    // 0 A, 1 wipe, 2 B, 3 difference
  int loop_mode = 0;  // 0 off, 1 shot, 2 playlist, 3 ping-pong
  bool playing = false;
  bool reverse = false;
  std::string counter_text;
  std::string counter_detail;
  std::string counter_compact;
  std::string counter_tooltip;
  std::array<std::string, 4> ab_view_tooltips;
  std::array<std::string, kTlModelControls> labels;
  std::array<std::string, kTlModelControls> shortcuts;
  std::array<bool, kTlModelControls> active{};
  float fps_width = 0.0f;  // 0: measure
  float px_width = 0.0f;
  // The one-line timeline's extras; zero or empty without them.
  bool one_line = false;
  bool paint_bar_available = false;
  bool paint_bar_open = false;
  std::function<std::string(int)> status_tip;
  bool status_shown = false;
  bool status_enabled = false;
  std::array<int, 3> status_codes{};
  int status_current = -1;
  std::function<bool()> status_menu_hidden;
};
