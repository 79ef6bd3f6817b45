// The text tool on the viewport: a press places a text stroke or picks one
// to edit in place, a drag moves the picked one, typing goes through a
// multi-line field laid over the text, and Enter, Escape, a click away or
// leaving the tool or frame ends the edit with the frame's final send.
// One undo snapshot covers an editing session. UI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "review/annotation.h"
#include "review/paint_shape.h"
#include "review/text_stroke_layout.h"

inline constexpr std::size_t kPaintTextBufSize = 4096;
extern char g_paint_text_buf[kPaintTextBufSize];
extern int g_text_cursor_pos;
extern int g_focus_text;            // frames in which the field still takes the keyboard
extern int g_selected_stroke_idx;   // the text stroke being edited, -1 none

// The stroke being edited: where it lives and what its session did so far.
struct PaintTextEdit {
  int track = -1, frame = -1, row = -1;
  int index = -1;
  bool snapshot = false;  // the session's undo snapshot is on the stack
  bool created = false;   // the press made the stroke
  bool changed = false;   // text or place changed since it began
  bool field_active = false;
  int clicked_away_frame = -1;  // a click ended it in this interface frame
};
extern PaintTextEdit g_paint_text_edit;

// The topmost text stroke whose box (its text, or "Text..." when empty, grown
// by 4 pixels) holds `at`; -1 when none.
int PaintTextHit(const std::vector<AnnotationStroke>& strokes, const PaintPicture& picture, PaintPt at,
                 const TextFaceMeasure& measure);

// A press of the text tool at `at` on `frames`' `frame`: picks the stroke
// hit, or places a new one (no stroke picked before), or ends the edit (one
// was). True when a stroke is being edited afterwards.
bool PaintTextPress(FrameAnnotationMap& frames, int track, int frame, const PaintPicture& picture, PaintPt at,
                    const TextFaceMeasure& measure, const std::function<void(bool final)>& broadcast);
// A drag of the picked stroke by (dx, dy) screen pixels: its anchor follows.
void PaintTextDrag(FrameAnnotationMap& frames, const PaintPicture& picture, float dx, float dy,
                   const std::function<void(bool final)>& broadcast);
// The field's text after a change: the stroke takes it; the first change of
// the session keeps the undo snapshot.
void PaintTextTyped(FrameAnnotationMap& frames, const std::string& text,
                    const std::function<void(bool final)>& broadcast);
// A style change of the edited stroke (from the paint bar): the first
// change of the session keeps the undo snapshot; the end sends it as final.
// False when no text stroke is being edited.
bool PaintTextRestyle(FrameAnnotationMap& frames, const std::function<void(AnnotationStroke&)>& change,
                      const std::function<void(bool final)>& broadcast);
// Ends the edit: a stroke left empty goes (a new one leaves no undo step),
// and a changed frame is sent as final.
void PaintTextEnd(FrameAnnotationMap& frames, const std::function<void(bool final)>& broadcast);

// The running player's calls on the edited stroke's track: each frame the
// edit ends when the tool, row or frame moved on; `ended_by_click` for a
// deactivation caused by a press.
void PaintTextEditStep(int tool, int playhead);
void EndPaintTextEdit(bool ended_by_click);
// Draws the edited stroke's placeholder and caret and runs its field, over
// `picture` (the viewport's).
struct ImDrawList;
void DrawPaintTextEditing(ImDrawList* list, const PaintPicture& picture);
