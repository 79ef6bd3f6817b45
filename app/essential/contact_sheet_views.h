// The parts of the contact-sheet canvas drawn beside the cards: the
// storyboard (clips unfolded into slices) and the colour matching of shots
// to a master. UI thread only.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "app/essential/contact_sheet.h"

struct ImDrawList;
struct GradingParams;

struct CsStoryboardDraw {
  const ContactSheetHost* host = nullptr;
  const std::vector<PlaylistItem>* rows = nullptr;
  CsGridInput grid;
  int columns = 1;
  int current = -1;
  ImDrawList* dl = nullptr;
  CsRect clip;
};
// Draws the storyboard variant in force in place of the cards.
void DrawContactSheetStoryboard(const CsStoryboardDraw& d);
// The storyboard's last drawing for the status block (null when not recent).
nlohmann::json ContactSheetStoryboardStatus();

// A row's grade written from the contact sheet: the viewer's live grade
// follows when the row is on screen.
void ContactSheetSetRowGrade(int row, const GradingParams& grade);
// After a grade change: the row's pictures are asked for again.
void RefreshContactSheetRowThumbnails(int row);

// The auto-match dialog: opened by the bar, the tool row or the context
// menu; drawn every frame by the canvas.
void OpenContactSheetAutoMatch();
void DrawContactSheetAutoMatch();
nlohmann::json ContactSheetAutoMatchStatus();
// Matches the targets' look to the master's; returns how many were matched
// from measurements (the others took the master's grade as it is).
int ContactSheetAutoMatch(int master, const std::vector<int>& targets);

// Notes written on the canvas (canvas units, so they follow zoom and pan).
struct CanvasFloatingNote {
  float x = 0, y = 0;
  std::string text;
  float color[4] = {1, 1, 1, 1};
  float width = 180;
  bool flag = false;
  char buffer[2048] = {};
};
extern std::vector<CanvasFloatingNote> g_cs_canvas_notes;
// Where the canvas lies this frame: screen = origin + pan + canvas x zoom.
struct CsCanvasPlace {
  float origin_x = 0, origin_y = 0, zoom = 1, pan_x = 0, pan_y = 0;
};
// Adds a sticky note at a point in canvas units.
void AddContactSheetStickyNote(float x, float y, const char* text, const float color[4]);
// Removes every note; false when there was none.
bool ClearContactSheetCanvasNotes();
// Removes every stroke and note, keeping an undo step of the strokes first;
// false when there was nothing to remove.
bool ClearContactSheetCanvas();
// The skinned themes write text notes (outlined text, edited in place); the
// classic theme sticky notes.
bool ContactSheetNotesSkinned();
// A text note at a point in canvas units, in the paint colour, being edited.
void NewContactSheetTextNote(float x, float y);
// Starts editing a note: the field takes its text, the keyboard and the
// cursor at the end.
void EditContactSheetNote(int index);
bool ContactSheetNoteBeingEdited();
// A click of the note tool: inside a note's box it edits that note,
// elsewhere it writes a new one there; nothing while a note is edited.
void ContactSheetTextNoteClick(float screen_x, float screen_y, float canvas_x, float canvas_y);
// Draws the notes over the cards and lets their text be edited.
void DrawContactSheetCanvasNotes(const CsCanvasPlace& place);
nlohmann::json ContactSheetNotesStatus();
