// Cutting what was drawn into an interface draw list to one side of the
// wipe: each track's drawings are drawn, then everything added since a mark
// is clipped to that track's half-plane, so a stroke crossing the divider
// shows only on its own side and turning the wipe rebuilds nothing.
#pragma once

struct ImDrawList;

// A screen point (x, y) is kept when a x + b y + c >= 0.
struct AbHalfPlane {
  float a = 0.0f, b = 0.0f, c = 1.0f;
};

// Where a draw list stood before drawing: its index count and the index of
// its last command (0 when it has none).
struct AbDrawMark {
  int indices = 0;
  int command = 0;
};

AbDrawMark AbDrawMarkOf(const ImDrawList* list);
// Clips everything added since `mark` to the kept side; a mark outside the
// list's buffers leaves it untouched.
void AbClipDrawnSince(ImDrawList* list, AbDrawMark mark, AbHalfPlane plane);

// The half-plane of a side of the wipe over the picture at (x, y) of size
// w x h: side B (b_side) keeps the points whose wipe coordinate is above
// `swipe`, side A the others. A degenerate picture or gradient keeps all.
AbHalfPlane AbSideHalfPlane(bool b_side, float x, float y, float w, float h, float swipe, float angle, bool flip_h,
                            bool flip_v, int rotation);
