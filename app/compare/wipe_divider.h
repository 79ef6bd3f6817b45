// The wipe's divider over the picture: drawn with its pivot while the wipe
// view is on, faded out when the pointer rests during playback, moved by a
// left drag, turned by a right drag, stepped through preset angles by a
// double-click. The geometry is compare/wipe_geometry's; this is the
// pointer handling and the drawing. UI thread, inside the Viewport window,
// after the picture is placed and before the overlay controls' hit test.
#pragma once

#include <functional>

#include "app/compare/frame_lock.h"
#include "compare/wipe_geometry.h"

// The left-button drag of the wipe, kept by the viewer's pointer handling.
struct WipeLeftDrag {
  bool dragging = false;  // a drag of the wipe is under way
  bool moving = false;    // the pointer went past the drag threshold since the press
};
extern WipeLeftDrag g_wipe_left_drag;

struct WipeDividerInputs {
  bool ab_mode = false;
  int ab_view = 1;  // 1 is the wipe
  WipePicture picture;
  float scale = 1.0f;  // interface scale
  bool playing = false;
  double now = 0.0;    // seconds
  float frame_dt = 0;  // the last frame's duration
  // The menu's track-B choosers and frame locks.
  FrameLockFacts lock;
  std::function<void()> choose_b_file;
  std::function<void()> choose_b_folder;
};

// The state of the divider that the status reply and the labels read.
struct WipeDividerState {
  bool near_line = false;
  bool dragging = false;
  bool rotating = false;
  float alpha = 0.0f;
  double interaction_time = -1.0;  // last time the pointer was on the line or moved it
};
extern WipeDividerState g_wipe_divider;

// The pointer is on the line (within 20 px of the segment) or on the pivot
// (within `handle_reach` of it).
bool PointerNearWipe(const WipeSegment& line, WipePoint pivot, float handle_reach, float x, float y);

// One frame: hit test, drag, turn, double-click, fade, drawing and the two
// overlay controls of the line and its pivot.
void WipeDividerStep(const WipeDividerInputs& in);
