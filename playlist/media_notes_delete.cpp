/*
 * Deletes the review work of one media key in two steps. AskDeleteMediaNotes stores the key and
 * the finished question in a shared request, and ConfirmDeleteMediaNotes later has the playlist
 * clear rows and kept entry, then brings the toast, the undo and the dirty marks into line.
 * MediaNotesTallyOfKey counts the same work without changing it.
 */
#include "playlist/media_notes_delete.h"

#include <algorithm>
#include <set>

#include "app/core/log.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_removal.h"
#include "playlist/row_text.h"

MediaNotesDeleteAsk g_media_notes_delete;
MediaNotesConfirmOut g_media_notes_confirm_out;
int64_t g_media_notes_dialog_frame = -1;

std::string DeleteNotesQuestion(const std::string& shot_label, const MediaNotesTally& tally) {
  std::string goes;
  if (tally.notes > 0) goes = "its note";
  if (tally.drawings > 0) {
    if (!goes.empty()) goes += " and ";
    goes += "the paint-overs of " + std::to_string(tally.drawings) + (tally.drawings == 1 ? " frame" : " frames") +
            ", with their marks on the timeline";
  }
  // Only a tally of zero notes and zero drawings gets here.
  if (goes.empty()) goes = "nothing is left";
  return "Delete the notes of " + shot_label + " (" + MediaNotesCountText(tally) + "): " + goes +
         ". This cannot be undone.";
}

// A newer request overwrites the one before it. The question is built now, so its counts are those
// at the time of asking.
void AskDeleteMediaNotes(const std::string& key, const std::string& shot_label, const MediaNotesTally& tally) {
  g_media_notes_delete.pending = true;
  g_media_notes_delete.key = key;
  g_media_notes_delete.question = DeleteNotesQuestion(shot_label, tally);
}

MediaNotesTally MediaNotesTallyOfKey(const std::string& key) {
  // A frame drawn on in a row and in the kept notes is one frame.
  MediaNotesTally t;
  // The set merges frames across all sources: frames 10 and 12 in a row and 12 and 20 in the kept
  // entry make 3 drawings. Notes are capped at 1 in the same spirit, however many places hold text
  // or images.
  std::set<int32_t> frames;
  auto add = [&](const std::string& text, const FrameAnnotationMap& drawings, bool images) {
    if (!IsBlankText(text) || images) t.notes = 1;
    for (const auto& [frame, a] : drawings)
      if (!a.strokes.empty()) frames.insert(frame);
  };
  if (const auto kept = g_playlist.KeptNotesSnapshot(key)) add(kept->notes, kept->annotations, !kept->attachments.empty());
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    for (const auto& r : g_playlist.rows_unlocked())
      if (!r.path.empty() && PlaylistManager::MediaKeyOf(r.path) == key) add(RowNoteText(r), r.annotations, !r.attachments.empty());
  }
  t.drawings = static_cast<int32_t>(frames.size());
  return t;
}

MediaNotesMove ConfirmDeleteMediaNotes(const std::string& key) {
  MediaNotesMove move;
  if (key.empty()) return move;
  move = g_playlist.DeleteMediaNotes(key);
  // The toast is reset before its kind is tested, so the line below judges the toast that remains
  // and not the one just dropped.
  if (g_media_notes_toast.key == key) g_media_notes_toast = MediaNotesToast();
  if (g_media_notes_toast.kind != 1) g_media_notes_undo = MediaNotesUndo();
  g_review_dirty.MarkAll();
  MediaNotesTally t;
  t.notes = move.notes;
  t.drawings = move.drawings;
  // The path is empty when neither a row nor a kept entry supplied one; the key then stands in for
  // it in the log.
  LogMsg("[Notes] deleted " + MediaNotesCountText(t) + " of " + (move.path.empty() ? key : move.path));
  return move;
}
