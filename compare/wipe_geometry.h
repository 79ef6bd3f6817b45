// Where the A/B wipe stands on screen. The viewer's shader splits the
// picture in image coordinates (0 to 1 across and down, before the view's
// flips and rotation are undone): track B shows where the position along
// the angle's direction passes the wipe position. These functions put that
// line and its handle on the screen, so the drawing, the pointer handling
// and the automation status all agree with the shader.
#pragma once

#include <cstdint>

// The wipe position (0 to 1 along the sweep) and angle (degrees).
extern float g_ab_swipe;
extern float g_ab_angle;
// The split direction the angle gives: 0 mostly across, 1 mostly down.
extern int g_ab_direction;
int AbDirectionForAngle(float angle_degrees);

// The handle kept where the user grabbed it, for the wipe it was taken at.
struct WipePivot {
  bool valid = false;
  float u = 0.5f, v = 0.5f;  // image coordinates, before flips and rotation
  float swipe = 0.0f, angle = 0.0f;
};
extern WipePivot g_wipe_pivot;

// A rotation gesture of the wipe: the pivot on screen and, once the pointer
// gave a direction, the line's and the pointer's on-screen angles at the
// start (degrees).
struct WipeRotation {
  bool active = false;
  bool has_start = false;
  float pivot_x = 0, pivot_y = 0;
  float start_line_angle = 0, start_mouse_angle = 0;
};
extern WipeRotation g_wipe_rotation;

// The picture as the wipe geometry sees it: its place on screen and the
// view's flips and rotation (0 none, 1 90° clockwise, 2 180°, 3 270°).
struct WipePicture {
  float x = 0, y = 0, width = 0, height = 0;
  bool flip_h = false, flip_v = false;
  std::int32_t rotation = 0;
};

struct WipePoint {
  float x = 0, y = 0;
};
struct WipeSegment {
  WipePoint a, b;
};

// The wipe line in image coordinates, cut at the picture's edges; both
// ends are the same point when the line only touches a corner, and the
// nearest corner when it misses the picture.
WipeSegment WipeLineInImage(float swipe, float angle);
// An image point on screen through the flips, rotation and placement.
WipePoint WipeImageToScreen(float u, float v, const WipePicture& picture);
// The wipe line's two ends on screen.
WipeSegment WipeLineOnScreen(float swipe, float angle, const WipePicture& picture);
// The handle on screen: the kept pivot while it was taken for exactly this
// position and angle, else the middle of the line. The flips and rotation
// are `picture`'s; its position and size are replaced by the ones given.
WipePoint WipePivotNow(float x, float y, float width, float height, const WipePicture& view);
// The same for a given pivot record and wipe.
WipePoint WipePivotFor(const WipePivot& pivot, float swipe, float angle, const WipePicture& picture);

// The wipe coordinate t of an image point (before flips and rotation).
float WipeTOfImagePoint(float u, float v, float angle);
// A screen point back in image coordinates (flips and rotation undone); a
// picture side of 0 or less counts as 1.
WipePoint WipeScreenToImage(float x, float y, const WipePicture& picture);
// The wipe coordinate t of a screen point.
float WipeTAtScreen(float x, float y, float angle, const WipePicture& picture);
// The next preset angle of a double-click: 0 -> 90 -> 45 -> 135 -> 0 (any
// other angle gives 0).
float NextWipePresetAngle(float angle);
// Double-click: turns the line to the next preset angle about its pivot,
// which is kept (g_ab_swipe, g_ab_angle, g_ab_direction, g_wipe_pivot).
void WipeDoubleClickAt(const WipePicture& picture);
// Turns the line to `angle` (0 up to 360) through its pivot.
void TurnWipeAboutPivot(float angle, const WipePicture& picture);

// A left-button drag of the line, started at a screen point.
struct WipeDrag {
  bool active = false;
  bool moved = false;  // past the drag threshold
  float press_x = 0, press_y = 0;
  float swipe_at_press = 0.5f;
  float t_at_press = 0.5f;
};
WipeDrag BeginWipeDrag(float x, float y, const WipePicture& picture);
// The position for the pointer at (x, y): the line keeps its offset from
// the pointer, within 0 to 1.
float WipeDragPosition(const WipeDrag& drag, float x, float y, float angle, const WipePicture& picture);
// Moves the line to `swipe` and the pivot with it: a valid pivot to the
// nearest point of the new line, else the line's middle.
void MoveWipeTo(float swipe, const WipePicture& picture);

// The line's direction on screen (the way t grows), in degrees.
float WipeScreenAngle(float angle, const WipePicture& picture);
// Right-button turn about the pivot `px`, `py` (screen). False when the
// pointer is within 10 x `scale` pixels of it (the turn waits for a direction).
bool BeginWipeRotationAt(float px, float py, float mx, float my, const WipePicture& picture, float scale);
// Turns the line to follow the pointer, keeping it through the pivot.
void StepWipeRotationAt(float mx, float my, const WipePicture& picture, float scale);
