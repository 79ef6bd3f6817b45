// Drawing with the pointer on the viewport: a press with the brush, arrow or
// shape starts a stroke that the drag extends (smoothed, straight under
// Shift, squares and 45-degree arrows), the eraser removes what it crosses,
// and the release sends the finished frame. Also the tool keys and Undo and
// Redo of the edit target's frame. UI thread only.
#pragma once

#include <functional>

#include "review/annotation.h"
#include "review/paint_capture.h"
#include "review/paint_shape.h"

// This frame's pointer over the viewport, in screen pixels, with the pen.
struct PaintPointerFrame {
  PaintPt at;
  bool pressed = false;   // the left button went down this frame
  bool down = false;
  bool released = false;  // it went up this frame
  bool shift = false;
  bool pen_pressure = false;  // the pen touches and reports a pressure
  float pressure = 1.0f;
};

// The stroke being drawn: its track and frame, and its index there.
struct PaintPress {
  bool painting = false;
  int track = -1, frame = -1;
  int stroke = -1;  // -1 for the eraser
  int tool = -1;
  PaintPt last{0.0f, 0.0f};  // pointer of the last sample, screen pixels
};
extern PaintPress g_paint_press;
// The one capture of the stroke being drawn: the mask cache reads it to grow
// the stroke through its live texture.
extern PaintBrushCapture& g_brush_capture;

// The colour picker's reading of the picture on screen at (u, v), flips
// applied: red, green, blue; false where no decoded frame lies. The main
// loop installs it.
using PaintPickerRead = std::function<bool(float u, float v, float rgb[3])>;
void InstallPaintPickerRead(PaintPickerRead read);
// A tool chosen directly (automation, a button): the picker remembers the
// drawing tool it was chosen from, to give it back.
void NotePaintToolChosen(int from, int to);
// The picker was let go this frame: the tool before it comes back.
extern bool g_paint_picker_done;

// A stroke was finished on (track, frame) by a release: the main loop
// refreshes the row's thumbnail when that frame is the one on screen.
using PaintStrokeFinished = std::function<void(int track, int frame)>;
void InstallPaintStrokeFinished(PaintStrokeFinished finished);

// The brush cursor: three circles around the pointer, clipped to the
// picture, the eraser's reach or the brush's width.
float BrushCursorRadius(const PaintPicture& picture, float size);
struct ImDrawList;
void DrawBrushCursor(ImDrawList* list, const PaintPicture& picture, PaintPt at);

// Whether the tool takes presses on the picture (brush, text, arrow, shape,
// eraser, picker).
bool PaintToolTakesPresses(int tool);

// The press, drag and release of a drawing tool on `frames` (the track's
// map) at `frame`. True while the pointer belongs to the paint tool (the
// picture is not scrubbed nor played). `broadcast(final)` tells each change.
bool PaintPointerStep(FrameAnnotationMap& frames, int track, int frame, int tool, const PaintPicture& picture,
                      const PaintPointerFrame& pointer, const std::function<void(bool final)>& broadcast);

// The track whose drawings a press at `at` edits: in A/B mode, the side of
// the wipe it lands on (B alone: B); otherwise A.
int PaintTrackUnder(const PaintPicture& picture, PaintPt at);
// The track the last press chose (0 A, 1 B): Undo and Redo act on it.
extern int g_paint_edit_target;

// The main loop's call: the track's drawings, the send through the session.
bool PaintViewportStep(int track, int frame, int tool, const PaintPicture& picture, const PaintPointerFrame& pointer);

// The tool keys' choice: `pressed` the tool of the key (-1 Select), the
// result the tool now active. A key of the active tool turns it off.
struct PaintToolKeyGate {
  bool paint_allowed = true;   // the seat may draw now
  bool session_active = false;
  bool driver = false;
};
int PaintToolAfterKey(int active, int pressed, const PaintToolKeyGate& gate);
// The gate of this seat now.
PaintToolKeyGate PaintToolKeyGateNow();

// Once per interface frame: the tool keys and Undo and Redo for the edit
// target's frame at the playhead; `undo_taken` lets another owner (the
// steps' last send) take Undo first.
void PaintKeysStep(int& active_tool, bool& select_kept, int playhead, const std::function<bool()>& undo_taken);

// The pen's eraser end: touching with it switches to the eraser, and the
// tool used before comes back once the button is up (not in the frame it
// went up). `may_switch` only with no session or while this seat drives.
struct PenEraserSwitch {
  bool on = false;
  int remembered = -1000;  // unset
};
extern PenEraserSwitch g_pen_eraser_switch;
int PenEraserEndStep(PenEraserSwitch& sw, int tool, bool eraser_touching, bool left_down, bool released_now,
                     bool may_switch);
// Whether this seat may switch now.
bool PenEraserMaySwitch();

// Escape in paint mode, the rungs this build has: selected drawings are let
// go ("selection"), else a kept Select bar is dropped ("select_bar"), else an
// active tool is left (the text stays "none"). A text field that takes
// input keeps its Escape.
extern const char* g_paint_escape_taken;
extern int g_paint_escape_frame;
void PaintEscapeStep(int& active_tool, bool& select_kept, bool escape_pressed, bool text_input, int frame_count);
