/*
 * Decides whether a close request must ask about unsaved review work. KeepCleanFingerprint runs
 * once per pass and stores a fingerprint of the notes while the review is clean; DecideCloseNow
 * later compares a fresh fingerprint with it. Both leave the rule itself to a pure function, so
 * the globals are read in one place and the rule in another.
 */
#include "app/shell/close_question.h"

#include <mutex>

#include "media/redraw.h"
#include "playlist/notes_fingerprint.h"
#include "playlist/playlist_manager.h"
#include "review/review_notes.h"

SavedNotes g_saved_notes;
bool g_close_question_wanted = false;
bool g_close_now = false;

namespace {
int g_questions_asked = 0;
}

bool CleanFingerprintDue(const SavedNotes& saved, bool dirty, uint64_t change_count, size_t rows, double now) {
  if (dirty) return false;
  if (!saved.taken || saved.dirty_since) return true;
  // Changes on a clean review are taken at most once a second: taken at 10.0 and changed at 10.4,
  // the next one is due at 11.0.
  return (change_count != saved.change_count || rows != saved.rows) && now - saved.taken_at >= 1.0;
}

void KeepCleanFingerprint(double now) {
  const bool dirty = g_review_dirty.dirty.load();
  if (dirty && g_saved_notes.taken) g_saved_notes.dirty_since = true;
  const uint64_t count = g_review_dirty.changeCount.load();
  const size_t rows = g_playlist.size();
  if (!CleanFingerprintDue(g_saved_notes, dirty, count, rows, now)) {
    // A change seen within the second is taken once the second is over.
    if (!dirty && g_saved_notes.taken && (count != g_saved_notes.change_count || rows != g_saved_notes.rows))
      RedrawLogic::WakeAt(g_saved_notes.taken_at + 1.0);
    return;
  }
  // A busy playlist waits for a later pass.
  std::unique_lock<std::recursive_mutex> lock(g_playlist.lock, std::try_to_lock);
  // `dirty_since` and the old count stay as they are, so the next pass finds the fingerprint still
  // due.
  if (!lock.owns_lock()) return;
  uint64_t h = 0;
  NotesAndDrawingsFingerprint(h);
  g_saved_notes.taken = true;
  g_saved_notes.fingerprint = h;
  g_saved_notes.change_count = count;
  g_saved_notes.taken_at = now;
  g_saved_notes.rows = g_playlist.size();
  g_saved_notes.dirty_since = false;
}

CloseAnswer DecideClose(bool review_dir_set, bool dirty, bool saved_taken, uint64_t saved, uint64_t now) {
  if (review_dir_set || !dirty) return CloseAnswer::Close;
  // Edits that were undone give the same fingerprint again and close without a question.
  return saved_taken && saved == now ? CloseAnswer::Close : CloseAnswer::Ask;
}

CloseAnswer DecideCloseNow(bool review_dir_set) {
  const bool dirty = g_review_dirty.dirty.load();
  uint64_t now = 0;
  // Computed only when the answer depends on it; otherwise DecideClose returns before it looks at
  // `now`.
  if (!review_dir_set && dirty) {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    NotesAndDrawingsFingerprint(now);
  }
  const CloseAnswer a = DecideClose(review_dir_set, dirty, g_saved_notes.taken, g_saved_notes.fingerprint, now);
  if (a == CloseAnswer::Ask) ++g_questions_asked;
  return a;
}

nlohmann::json CloseQuestionStatusJson() {
  return {{"dirty", g_review_dirty.dirty.load()},
          {"change_count", g_review_dirty.changeCount.load()},
          {"draw_count", g_review_dirty.drawCount.load()},
          {"clean_taken", g_saved_notes.taken},
          {"asked", g_questions_asked}};
}
