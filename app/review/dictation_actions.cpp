#include "app/review/dictation_actions.h"

#include <mutex>

#include "app/core/log.h"
#include "app/dictation/dictation_rows.h"
#include "app/review/note_editing.h"
#include "playlist/playlist_manager.h"

namespace {

std::string ValidateDraft(const DictationAction& a) {
  const Dictation::DictatedDraft* seen = Dictation::FindSeenDraft(g_dictation_drafts, a.media, a.id, a.text);
  if (!seen) return "no such draft (it changed or is gone)";
  const std::int32_t placed = seen->row;
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  const std::int32_t row = DictationDraftRow(a.media, placed);
  if (row < 0) return "the draft's shot is not in the playlist";
  PlaylistItem& item = g_playlist[static_cast<std::size_t>(row)];
  const std::string note = RowCurrentNoteText(item);
  const NoteRange range = item.note_range;
  const Dictation::DictatedDraft* d = Dictation::FindSeenDraft(g_dictation_drafts, a.media, a.id, a.text);
  if (!d || d->state != Dictation::kProposed || d->text.empty()) return "the draft cannot be validated";
  const Dictation::ValidatedNote v = Dictation::NoteWithDraft(note, range.note_in, range.note_out, *d);
  if (!v.ok) return "the note would be too long with this draft";
  const std::string id = d->id;
  Dictation::RemoveDraft(g_dictation_drafts, a.media, a.id);
  // The commit below is one fresh edit of this row, undone as one.
  g_note_edit_session = {row, note, range, note, range};
  TakeRowNoteEdit(static_cast<std::uint32_t>(row), v.note);
  item.note_range = NoteRange{v.note_in, v.note_out};
  g_note_edit_session.range_written = item.note_range;
  g_review_dirty.dirty = true;
  g_review_dirty.MarkRow(static_cast<std::uint64_t>(row));
  g_playlist.NotifyItemModified(static_cast<std::size_t>(row), item);
  LogMsg("[Dictation] draft " + id + " validated into row " + std::to_string(row + 1) + "'s note");
  return {};
}

}  // namespace

std::string ApplyDictationAction(const DictationAction& a) {
  switch (a.kind) {
    case 4: return ValidateDraft(a);
    case 5: return EditOrDiscardDictatedDraft(false, a.media, a.id, a.text, a.new_text);
    case 6: return EditOrDiscardDictatedDraft(true, a.media, a.id, a.text, std::string());
    default: return {};
  }
}
