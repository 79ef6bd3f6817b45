// Note editing of a row (the commit with its frame range), the full-size
// note image view, and the note fields drawn this frame that dropped files
// land on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "review/note_image_worker.h"
#include "review/review_notes.h"
#include "ui/shell/note_image_row.h"

struct NoteFullView {
  bool open_request = false;
  bool open = false;
  bool failed = false;
  NoteAttachment attachment;
  uint32_t texture = 0;
  NoteAttachmentViewerOut last_output;
  int32_t last_frame = -1;
};
extern NoteFullView g_note_view;
extern NoteRange::EditSession g_note_edit_session;

struct NoteDropTarget {
  SessionUiRect rect;
  int32_t row = -1;
  int32_t frame = 0;
};
extern std::vector<NoteDropTarget> g_note_drop_targets;

// What the commit reads of the player: the frame count of the media on
// screen and the in and out marks (negative when unset).
struct NoteMarks {
  int64_t count = 0;
  int32_t in = -1;
  int32_t out = -1;
};
// The range a commit gives the note (pure; `session` already restarted).
NoteRange NoteRangeForCommit(const std::string& text, const NoteRange::EditSession& session, bool current_row,
                             const NoteRange& row_range, const NoteMarks& marks);

// Commits `text` as the note of `row`, whole whatever its length; nothing when
// it equals the stored note. True when the note changed.
bool TakeRowNoteEdit(uint32_t row, const std::string& text);
// Opens the viewer on an attachment (texture freed, job of kind 4 queued).
void OpenNoteFullView(const NoteAttachment& image);
void DrawNoteFullView();
void NoteFieldDrawn(const SessionUiRect& rect, int32_t row);
int32_t NoteDropRowAt(float x, float y);

// "view" and "drop_targets" of the "note_attachments" status.
nlohmann::json NoteFullViewJson();
nlohmann::json NoteDropTargetsJson();
