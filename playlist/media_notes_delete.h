// Deleting a clip's notes, drawings and images, asked first: the request,
// the question's words and what a confirmed delete does.
#pragma once

#include <cstdint>
#include <string>

#include "playlist/playlist_manager.h"
#include "review/review_notes.h"

struct MediaNotesDeleteAsk {
  bool pending = false;
  std::string key;
  std::string question;
};
extern MediaNotesDeleteAsk g_media_notes_delete;
// The "Delete notes of this clip?" dialog's buttons at its last draw, and the
// interface frame of that draw (-1 before the first).
struct MediaNotesConfirmOut {
  float delete_rect[4] = {0, 0, 0, 0};
  float cancel_rect[4] = {0, 0, 0, 0};
};
extern MediaNotesConfirmOut g_media_notes_confirm_out;
extern int64_t g_media_notes_dialog_frame;

// "Delete the notes of sh010 (1 note · 2 drawings): its note and the
// paint-overs of 2 frames, with their marks on the timeline. This cannot be undone."
std::string DeleteNotesQuestion(const std::string& shot_label, const MediaNotesTally& tally);
void AskDeleteMediaNotes(const std::string& key, const std::string& shot_label, const MediaNotesTally& tally);
// The confirmed delete: rows and kept notes lose the key's work; a notice
// about the key goes, a pending undo stays only beside a removal notice.
MediaNotesMove ConfirmDeleteMediaNotes(const std::string& key);
// The tally of a media key over its rows and its kept notes.
MediaNotesTally MediaNotesTallyOfKey(const std::string& key);
