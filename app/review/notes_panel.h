// The "Review Notes" tab of the Media & Session panel: its controller builds
// the notes view's model from the playlist each frame, draws it and applies
// what the reviewer did; the last drawn output is kept for automation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/panels/notes_view.h"

extern std::map<uint32_t, NotesViewState> g_notes_view_states;
extern NotesViewOutput g_notes_view_last;
extern int32_t g_notes_view_last_frame;  // -1 until first drawn
extern bool g_notes_view_last_skinned;
extern bool g_notes_only_annotated;

// The tracker block of the panel: the installed tracker's model with the
// count left to publish.
NotesTrackerModel NotesTrackerModelFor();
// Hands the tracker line's and the publish dialog's requests to the tracker,
// and Finish Review to the finish flow.
void ApplyNotesTrackerOutput(const NotesViewOutput& out);
// How the tracker line's Finish Review starts the finish (the main loop's).
void SetNotesFinishReviewAsk(std::function<void(int32_t pending)> ask);

// Reads "notes_only_annotated" from the kept settings and registers its writer.
void InstallNotesPanel();
// The tab's body; `frame` is the playhead (read, and written to seek).
void DrawReviewNotesTab(int32_t& frame, const std::function<void(int32_t)>& select_row);
void DrawReviewNotesSkinned(int32_t& frame, const std::function<void(int32_t)>& select_row);
// The classic theme's tab: plain widgets over the same cards, and a
// drawing's delete asked in "Confirm Delete Annotation".
void DrawReviewNotesClassic(int32_t& frame, const std::function<void(int32_t)>& select_row);

// The drawing the delete question is about: its row when asked, that row's
// media and the frame.
struct NotesClassicDelete {
  int32_t row = -1;
  std::string path;
  int32_t frame = -1;
  bool open = false;
};
extern NotesClassicDelete g_notes_classic_delete;

// The View menu's entries that automation finds through "timeline_ui": the
// menu's title, "Paint Bar" and "A/B Wipe Line" (the last has no item yet).
enum ViewMenuNote { kViewMenuHeader = 0, kViewMenuPaintBar = 1, kViewMenuWipeLine = 2 };
extern SessionUiRect g_view_menu_rects[3];
extern int32_t g_view_menu_frames[3];
// Right after the entry was drawn: keeps its rectangle and the frame.
void NoteViewMenuItem(ViewMenuNote which);
// "view_menu" of "timeline_ui": each entry drawn within the last 2 frames.
nlohmann::json ViewMenuNotesJson(int32_t frame_now);
