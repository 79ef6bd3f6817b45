/*
 * Carries out queued dictation actions and files recognised phrases as drafts under the shot that
 * was on screen when each phrase began. RunDictationPump drives it: actions first, then
 * push-to-talk, then the shown frame goes into a history ring, and last the new phrases are looked
 * up in that ring by start time. Drafts are kept per media path until they are validated into a
 * row's note or discarded.
 */
#include "app/review/dictation_actions.h"

#include <chrono>
#include <mutex>

#include "app/core/log.h"
#include "app/dictation/dictation_control.h"
#include "app/dictation/dictation_input.h"
#include "app/dictation/dictation_rows.h"
#include "app/review/note_editing.h"
#include "app/keymap/key_actions.h"
#include "ui/shell/key_layer.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "review/dictation/dictation_engine.h"
#include "review/dictation/playhead_history.h"

namespace {

// Makes every check before the first change, so a returned error leaves both the draft and the
// note as they were. The draft is found by id and by the text the reviewer saw, so one edited
// since is refused.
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
  // The draft `d` points to is about to be removed, so its id is copied first; the combined note
  // in `v` is already built.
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

// The numbers are those the strip queues: 0 to 3 for its buttons, 4 validates, 5 edits and 6
// discards a draft. Kind 0 is a toggle on the microphone. An unknown kind does nothing and counts
// as success.
std::string ApplyDictationAction(const DictationAction& a) {
  switch (a.kind) {
    case 0:
      if (!g_dictation_mic.open) return StartDictationMic();
      StopDictationMic();
      return {};
    case 1: return StartDictationModelFetch();
    case 2: return DeleteDictationPartials();
    case 3: g_dictation_fetch.RequestStop(); return {};
    case 4: return ValidateDraft(a);
    case 5: return EditOrDiscardDictatedDraft(false, a.media, a.id, a.text, a.new_text);
    case 6: return EditOrDiscardDictatedDraft(true, a.media, a.id, a.text, std::string());
    default: return {};
  }
}

namespace {

constexpr ActionID kPushToTalk = 104;

std::int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t UnixNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void ApplyQueuedActions() {
  if (g_dictation_actions.empty()) return;
  // Swapping empties the queue first, so an action queued while these run waits for the next call
  // and does not disturb the loop.
  std::vector<DictationAction> queued;
  queued.swap(g_dictation_actions);
  for (const DictationAction& a : queued) {
    const std::string result = ApplyDictationAction(a);
    if (!result.empty()) LogMsg("[Dictation] " + result);
  }
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

void NoteOnScreen(const DictationOnScreen& s) {
  const std::uint64_t change = g_playlist.structure_epoch.load();
  Playhead::HistoryFeeder& f = g_dictation_ring_feeder;
  if (!f.started || f.playlist_change != change) {
    // Row indices of older entries would name other shots now.
    Playhead::Clear(g_dictation_ring);
    f.started = true;
    f.playlist_change = change;
  }
  // Tested after the ring is cleared, so a playlist change takes effect even on a turn that shows
  // no frame.
  if (!s.shown || s.row < 0 || s.media_frame < 0) return;
  Playhead::NoteShown(g_dictation_ring, SteadyNowNs(), s.row, s.media_frame,
                      Playhead::ShownNumber(s.first_number, s.media_frame));
}

void PlacePhrases() {
  if (!g_dictation) return;
  std::vector<DictationThread::Phrase> phrases = g_dictation->TakePhrases();
  if (phrases.empty()) return;
  std::string engine;
  {
    // Held just long enough to copy the label.
    std::lock_guard<std::mutex> lock(g_dictation_chosen_mut);
    engine = g_dictation_chosen.engineLabel;
  }
  const std::int32_t setting = g_dictation_language.load();
  for (const DictationThread::Phrase& p : phrases) {
    // Looked up by when the phrase began, as the reviewer may have moved to another shot by the
    // time its text arrives.
    const std::optional<Playhead::HistoryEntry> e = Playhead::ShownAt(g_dictation_ring, p.startNs);
    std::string media;
    if (e && e->row >= 0) {
      std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
      if (static_cast<std::size_t>(e->row) < g_playlist.size()) media = g_playlist[static_cast<std::size_t>(e->row)].path;
    }
    if (media.empty()) {
      LogMsg("[Dictation] a phrase found no shot on screen when it began: not kept");
      ++g_dictation_unplaced;
      continue;
    }
    // Turns a steady-clock start into wall time by subtracting the phrase's age: one begun
    // 3,000,000,000 ns ago gets the present time minus 3000 ms.
    const std::int64_t start_ms = UnixNowMs() - (SteadyNowNs() - p.startNs) / 1000000;
    // Settings 1 to 4 name a fixed language; with others the phrase's own language is kept.
    const std::string language = setting >= 1 && setting <= 4 ? DictationEngine::LanguageText(setting) : p.language;
    // Creates an empty list for a shot without drafts; the refusal branch below erases it again.
    std::vector<Dictation::DictatedDraft>& list = g_dictation_drafts[media];
    std::string id;
    if (Dictation::AddDraft(list, e->media_frame, e->shown_frame, start_ms, p.text, language, engine, &id)) {
      // Relies on AddDraft having put the new draft at the end of the list.
      list.back().row = e->row;
      LogMsg("[Dictation] draft " + id + " on row " + std::to_string(e->row + 1) + ", frame " +
             std::to_string(e->shown_frame));
    } else {
      ++g_dictation_refused;
      if (list.empty()) g_dictation_drafts.erase(media);
    }
  }
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other);
}

// A chord of push-to-talk whose key is still down.
bool PushToTalkHeld() {
  for (const ShortcutMap* map : {&g_shortcuts, &g_shortcuts_alt}) {
    const auto it = map->find(kPushToTalk);
    if (it != map->end() && it->second.key != 0 && VrKeys::Keys().Down(it->second.key)) return true;
  }
  return false;
}

}  // namespace

void RunDictationPump(const DictationOnScreen& on_screen) {
  ApplyQueuedActions();
  const bool talk = IsActionPressed(kPushToTalk);
  if (talk) ++g_dictation_ptt_presses;
  // A press counts as held in its own frame, even if the key is already up again.
  DictationPushToTalk(talk, talk || PushToTalkHeld());
  RestartDictationAfterModelFetch();
  // Must run before PlacePhrases: it adds the frame now on screen and drops entries whose row
  // numbers a playlist change has made stale.
  NoteOnScreen(on_screen);
  PlacePhrases();
}
