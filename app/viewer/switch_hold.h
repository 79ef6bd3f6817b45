// What the viewer shows while a media switch has no picture of the new clip
// yet: the previous picture (the hold), or the switch background with a busy
// spinner while the viewport is covered, and the log line that says how long
// the picture was held once the new clip shows.
#pragma once

#include <string>

struct SwitchHold;

struct SwitchHoldFacts {
  bool frame_known = false;    // a frame of the new clip is on screen
  bool has_texture = false;    // a picture is there to hold
  bool glitch_hidden = false;  // the switch covers the viewport
  bool transitioning = false;  // a playlist row change is under way
  double now = 0.0;            // seconds since start
};

enum class SwitchPresent { Picture, Held, Background };

struct SwitchHoldPlan {
  SwitchPresent present = SwitchPresent::Picture;
  std::string log_line;      // "[Switch] picture held ..." once, else empty
  const char* redraw = "";   // "switch hold", "spinner" or ""
};

// The time the held picture was last shown (negative: never).
struct SwitchHoldScreen {
  double last_held_at = -1.0;
};

// Decides this present and counts it on `hold`.
SwitchHoldPlan PlanSwitchPresent(SwitchHold& hold, SwitchHoldScreen& screen, const SwitchHoldFacts& facts);

// The switch background over the viewer's area and a spinner at its centre.
void DrawSwitchBackground(float x, float y, float w, float h, double seconds);
