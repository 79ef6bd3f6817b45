// Interactive things drawn over the picture that are not toolkit widgets (the
// wipe line and its handle, the empty track-B hint, the reduced badge, the
// levels picker), registered each frame as simple hit shapes, so that one hit
// test decides which is under the pointer, which cursor shows, and whether a
// click belongs to a control rather than to the viewer. Below the viewer, so
// that the compare overlays register into the same list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

enum OverlayControlKind : std::int32_t {
  kOverlayWipeLine = 0,
  kOverlayWipeHandle = 1,
  kOverlayEmptyBHint = 2,
  kOverlayReducedBadge = 3,
  kOverlayLevelsPicker = 4,
  kOverlayAbLabel = 5,
};

enum OverlayShape : std::int32_t { kOverlayRect = 0, kOverlayCircle = 1, kOverlayBand = 2 };

enum OverlayCursor : std::int32_t { kOverlayCursorArrow = 0, kOverlayCursorHand = 1, kOverlayCursorMove = 2 };

struct OverlayControl {
  std::int32_t kind = kOverlayWipeLine;
  std::int32_t shape = kOverlayRect;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // rect corners; circle centre in x0, y0; band end points
  float radius = 0;
  float reach = 0;
  std::int32_t cursor = kOverlayCursorArrow;
};

using OverlayControls = std::vector<OverlayControl>;

// The viewer's controls of the last frame, and the pointer over them.
extern OverlayControls g_overlay_controls;
extern std::int32_t g_overlay_pointer_kind;  // -1 none
struct OverlayPress {
  bool held = false;
  std::int32_t kind = -1;
};
extern OverlayPress g_overlay_press;

// Appends a rect with ordered corners, radius 0 and reach round(6 × scale).
OverlayControl OverlayAddRect(OverlayControls& controls, std::int32_t kind, float x0, float y0, float x1, float y1,
                              float scale, std::int32_t cursor);
bool OverlayControlTakes(const OverlayControl& control, float x, float y);
// The control that takes the point, the last added first; -1 when none.
std::int32_t OverlayControlAt(const OverlayControls& controls, float x, float y);

// "wipe_line" ... "levels_picker"; "" for any other kind.
std::string OverlayKindName(std::int32_t kind);

// Where a popover at (x, y, w, h) goes so that it stays clear of a handle at
// (cx, cy) with radius plus reach `m`, inside the allowed area (ax0, ay0) to
// (ax1, ay1): false when it need not or cannot move.
bool PopoverPlacementOffHandle(float cx, float cy, float m, float x, float y, float w, float h, float ax0, float ay0,
                               float ax1, float ay1, float* out_x, float* out_y);
// Moves the open popup `popup_id` off the first wipe handle of `controls`.
void KeepPopoverOffTheWipeHandle(const char* popup_id, const OverlayControls& controls);

// The viewer's frame: before drawing, the list is emptied and no kind is
// under the pointer; after the picture, the pointer is tested, the cursor
// set and a press recorded. True when the mouse's clicks this frame belong
// to a control (the viewer's own click actions must then leave them).
void OverlayControlsBeginFrame();
bool OverlayControlsAfterPicture();

// The "overlay_controls" status object.
nlohmann::json OverlayControlsStatusJson();
