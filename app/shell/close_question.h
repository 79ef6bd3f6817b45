// Whether closing the window would lose unsaved notes or drawings: the
// fingerprint of the review taken while it was last clean, its upkeep, the
// decision at a close request and the state of the question that asks.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

struct SavedNotes {
  bool taken = false;
  uint64_t fingerprint = 0;
  uint64_t change_count = 0;  // `g_review_dirty.changeCount` when it was taken
  double taken_at = 0.0;
  size_t rows = 0;  // rows added or removed without a review change retake it
  bool dirty_since = false;  // the review was dirty in a pass since then
};
extern SavedNotes g_saved_notes;

// Raised by a close that must ask; the dialog opens on it and clears it.
extern bool g_close_question_wanted;
// Set by an answer that lets the window close (Don't Save, or a done save).
extern bool g_close_now;

// Whether the clean fingerprint is due now (pure; `now` in seconds).
bool CleanFingerprintDue(const SavedNotes& saved, bool dirty, uint64_t change_count, size_t rows, double now);
// Once per pass: retakes the clean fingerprint when due and the playlist lock
// is free.
void KeepCleanFingerprint(double now);

enum class CloseAnswer { Close, Ask };
// A close with a review folder or a clean review goes ahead; otherwise only
// when the notes and drawings equal those of the clean fingerprint.
CloseAnswer DecideClose(bool review_dir_set, bool dirty, bool saved_taken, uint64_t saved, uint64_t now);
// The decision for the running player (takes the playlist lock).
CloseAnswer DecideCloseNow(bool review_dir_set);

// "unsaved_review" of the status reply.
nlohmann::json CloseQuestionStatusJson();
