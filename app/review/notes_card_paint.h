// The drawn frames of a notes card: a frame's strokes drawn small over its
// tile as the viewer draws them, erasing a whole frame's drawing from the
// card, and the Undo that gives the last such erase back before any other.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "review/annotation.h"
#include "review/paint_shape.h"

// The one erase from a card that Undo can still give back.
struct NotesCardErase {
  int32_t row = -1;
  std::string path;
  int32_t frame = -1;
  int64_t undo_depth = 0;
  int32_t view_target = -1;
  int32_t view_row = -1;
  int32_t view_frame = -1;
  int64_t view_undo_depth = 0;
};
extern NotesCardErase g_notes_card_erase;

// A tile's picture for the shared stroke rules: a stroke's width is
// max(1, size x max(0.05, max(w, h) / 800)) of it, as in the viewer.
PaintPicture NoteThumbnailPicture(ImVec2 origin, ImVec2 size, bool mirror_h, bool mirror_v);
// The strokes over a rectangle; points run 0..1 over it, mirrored as asked.
void DrawNoteThumbnailStrokes(ImDrawList* list, const std::vector<AnnotationStroke>& strokes, ImVec2 origin,
                              ImVec2 size, bool mirror_h, bool mirror_v);

// Erases every stroke of a row's frame in one undo step (nothing for a
// guest of a live session, a row or frame that is not there, or no strokes).
void NotesCardEraseDrawing(int32_t row, int32_t frame, int32_t frame_on_screen);
// Gives the last erase back when its row, frame and the viewport's drawing
// are as the erase left them; true when it did.
bool NotesCardUndoLast(int32_t frame_on_screen);

// The notes cards' drawing area: a frame's strokes with the authors line, or
// the pill of a guest's proposed drawing with the host's Keep and Remove.
void DrawNotesPaintArea(int32_t row, int32_t frame, ImVec2 pos, ImVec2 size, float scale);
// "Ann, Bob +1": the distinct authors in stroke order ("" for none).
std::string NotesPaintAuthorsText(const std::vector<AnnotationStroke>& strokes, bool proposed_only);
// A name colour made light enough to read on the dark strip.
int32_t NotesAuthorColourOnDark(int32_t rgb);
