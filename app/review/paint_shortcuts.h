// The paint keys read once per interface frame: select all, nudging the
// selection with grouped undo and a delayed final send, the square, circle
// and selecting-mode tool keys, onion skin and showing the drawings, and
// copying, pasting and clearing the drawings of the edit target's frame.
// UI thread only.
#pragma once

#include <vector>

#include "app/keymap/key_actions.h"
#include "review/annotation.h"
#include "review/paint_select.h"

// Process-wide, never saved.
extern std::vector<AnnotationStroke> g_paint_clipboard;
extern int g_paint_copy_ui_frame;
extern int g_paint_paste_ui_frame;

struct PaintNudgeMemory {
  PaintSelection selection;
  double last = -1.0;  // glfw seconds of the last nudge, negative when none
  int count = 0;
};
extern PaintNudgeMemory g_paint_nudge;
// Keyboard nudges of the selection since start.
extern int g_paint_nudges;
// The selection answered the keyboard in the last pass.
extern bool g_paint_select_keys_answered;

// This interface frame's paint keys.
struct PaintShortcutKeys {
  bool select_all = false;
  float nudge_x = 0.0f, nudge_y = 0.0f;  // screen pixels
  bool square = false, circle = false;
  bool select_rect = false, select_lasso = false;
  bool onion = false, show_hide = false;
  bool clear = false, copy = false, paste = false;
};

// What the pass needs of the window around it.
struct PaintShortcutFacts {
  double now = 0.0;
  bool keys_answered = false;  // Select kept, picture hovered or focused, no text field
  bool suspended = false;      // the keymap withholds the keyboard
  bool may_draw = true;        // drawing is allowed here
  int edit_target = 0;
  PaintPicture picture;  // the picture drawn last, flips included
};

// Pixels one nudge chord moves with these modifiers held: 1 when they match
// the chord, 10 when Shift is added to a chord without it, else 0.
float PaintNudgeStep(const Shortcut& chord, const HeldModifiers& held);

// The nudge keys' step: both chords of each nudge action, 1 pixel, 10 with
// Shift held when the chord has none.
PaintShortcutKeys ReadPaintShortcutKeys();

// The pass on given keys and facts.
void ApplyPaintShortcuts(const PaintShortcutKeys& keys, int playhead, const PaintShortcutFacts& facts);

// The main loop's call, once per interface frame.
void PaintCopyPasteShortcuts(int playhead);

// Clears the edit target's drawings of the frame as one undo step.
void PaintClearFrameDrawings(int playhead);
void PaintClearFrameDrawingsOf(int track, int playhead);

// Recorded by the viewer window each frame it is hovered or focused.
void NotePaintPictureActive();
