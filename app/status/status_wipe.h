// The "wipe" block of the status reply, and the "paint_over" block that
// carries the viewer's overlay controls: what an automation client needs to
// drive the A/B wipe and the other overlay controls by pointer. Both read
// the records of the last frame drawn; UI thread only.
#pragma once

#include <nlohmann/json.hpp>

#include "app/compare/wipe_divider.h"
#include "compare/wipe_geometry.h"

struct StatusBlockBuilders;

// What the wipe block is built from, so it can be built without a window.
struct WipeStatusInputs {
  bool ab_mode = false;
  int ab_view = 1;  // 0 A, 1 wipe, 2 B
  float swipe = 0.5f, angle = 0.0f;
  WipePicture picture;  // the last drawn picture with the view's flips and rotation
  WipePivot pivot;
  WipeLeftDrag drag;
  bool rotation_active = false;
  bool right_button_down = false;
};
nlohmann::json WipeStatusJsonFor(const WipeStatusInputs& in);

// Null unless the wipe is on screen.
nlohmann::json WipeStatusJson();

struct OnionSkinSettings;
// "onion": the kept settings with "on" (the switch) and "ghosts" (how many
// frames are ghosted, 0 while off).
nlohmann::json PaintOverOnionJson(const OnionSkinSettings& settings, bool on);

// "hold": the hold for new drawings, the held drawings drawn and indexed
// per track, the index rebuilds.
nlohmann::json PaintOverHoldJson();
// "masks": the stroke mask cache and the live stroke.
nlohmann::json PaintOverMasksJson();

// Places "wipe" and "wipe_menu".
void RegisterWipeStatusBlocks(StatusBlockBuilders& blocks);
