// The selection of drawings on the viewport with the Select tool: the one
// selection and gesture records, the press and drag of the select gesture
// (pick, toggle, marquee, move, scale, rotate, pivot), the selection's box
// on screen and the one way a selection ends. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "review/paint_select.h"
#include "review/text_stroke_layout.h"

extern PaintSelection g_paint_selection;
extern PaintSelectGesture g_paint_gesture;
// The last gesture that ended.
struct PaintGestureMade {
  std::int32_t kind = kGestureNone;
  std::int32_t handle = kHandleNone;
  float angle = 0.0f;
};
extern PaintGestureMade g_paint_gesture_made;
// Ends the gesture under way, keeping what it was.
void EndPaintGesture();
// Escape during a move, scale or turn of the selection: the gesture stops
// and the frame's drawings go back to how they were at its press (when
// nothing else changed them meanwhile). False when no such gesture runs.
bool CancelPaintGesture();
// The pivot the user moved, in picture coordinates before flips.
extern bool g_paint_custom_pivot;
extern PaintPt g_paint_pivot_uv;
extern int g_paint_select_mode;  // 0 rectangle, 1 lasso
// A press let a selection go: its release is no click on the picture.
extern bool g_paint_void_press;
// A nudge's final broadcast is still to be sent.
extern bool g_paint_nudge_final_due;
// The picture as the viewer drew it last (origin, size, flips); no size
// when none was drawn.
extern PaintPicture g_paint_picture_drawn;
// {"frame", "at", "track", "image_frame", "strokes", "hit", "handle", "press"}
extern nlohmann::json g_paint_last_press;
// {"why", "frame"}
extern nlohmann::json g_paint_last_let_go;

// What the select code asks of the main loop's tool state.
struct PaintToolHooks {
  std::function<bool()> select_kept;
  // Chooses a tool (-1 Select) and whether Select was chosen explicitly.
  std::function<void(int tool, bool kept)> choose;
};
void InstallPaintToolHooks(PaintToolHooks hooks);
bool PaintSelectKept();
void ChoosePaintTool(int tool, bool kept);

// max(0.5, interface scale).
float PaintUiScale();
// Measures text strokes with the faces of the interface's atlas.
TextExtent PaintMeasureText(std::int32_t face, std::string_view text, float px);

// This UI frame's pointer over the viewport.
struct PaintSelectPointer {
  PaintPt at;
  bool pressed = false;  // the left button went down this frame
  bool down = false;
  bool shift = false;
  bool alt = false;
};

// The select gesture for the track and frame key under the pointer; true
// when the press or drag was taken.
bool SelectMoveOnViewport(int track, int frame, const PaintPicture& picture);
bool SelectMoveWith(int track, int frame, const PaintPicture& picture, const PaintSelectPointer& pointer);

// Ends the selection (after the final broadcast of a changed drag or a
// pending nudge) and logs why.
void LetPaintSelectionGo(const char* why);

// The strokes of the selection's frame, or null.
FrameAnnotation* PaintSelectionFrame();
bool PaintSelectionStillHere(const PaintSelection& s);
void NotePaintSelectionHistory();
bool PaintSelectionHistoryMoved();
// Once per UI frame outside a drag: a selection whose row, map or history
// moved ends with "changed elsewhere".
void PaintSelectionHousekeeping();

// The box of the selected strokes, padded by 4 s and at least 18 s wide and
// high; `pivot` (optional) gets the pivot on screen.
PaintBox PaintSelectionScreenBox(const std::vector<AnnotationStroke>& strokes, const PaintPicture& picture,
                                 const std::vector<PaintBox>& text_boxes, PaintPt* pivot);

// Whether a seat may edit drawings now: no live session, or it drives.
bool PaintSeatMayEdit();

