/*
 * Turns the playlist's state into the model the status buttons draw, and turns their click into
 * status changes. StatusButtonsModelNow gathers its inputs into a key and calls
 * StatusButtonsModelFor only when that key differs from the one stored for the panel. The number
 * of picked rows has a smaller cache of its own, which both the model and the click use.
 * ApplyStatusButtons works out its rows afresh at the moment of the click, then hands them to
 * SetPlaylistRowsStatus.
 */
#include "ui/panels/status_buttons_model.h"

#include <algorithm>
#include <vector>

#include "app/keymap/chord_text.h"
#include "app/keymap/keyboard_layout.h"
#include "media/redraw.h"
#include "playlist/playlist_manager.h"
#include "playlist/playlist_pick.h"
#include "playlist/playlist_words.h"
#include "playlist/row_status.h"
#include "review/review_notes.h"
#include "ui/shell/interface_level.h"

namespace {

const char* const kButtonWords[3] = {"Not Approved", "Pending", "Approved"};

struct SelectedCache {
  bool valid = false;
  uint64_t rows_gen = 0;
  size_t picks = 0;
  std::string last_pick;
  int32_t selected = 0;
};
SelectedCache g_selected_cache;

// The panel is not part of the key; having a slot for each is what keeps the two models apart.
struct ModelSlot {
  bool valid = false;
  StatusButtonsKey key;
  StatusButtonsModel model;
};
ModelSlot g_model_slots[2];

Shortcut ChordOf(const ShortcutMap& map, ActionID id) {
  const auto it = map.find(id);
  return it == map.end() ? Shortcut{} : it->second;
}

// The picked rows inside the playlist, ascending, each once.
std::vector<int32_t> DistinctPickedRows() {
  const PlaylistPick pick = CurrentPlaylistPick();
  std::vector<int32_t> rows;
  const size_t n = g_playlist.size();
  for (int r : pick.rows)
    if (r >= 0 && static_cast<size_t>(r) < n) rows.push_back(r);
  // Sorting has to come first, because unique removes only neighbouring duplicates. Picks 3, 1, 3,
  // 9 in a playlist of five rows give 1, 3.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace

Shortcut StatusButtonChord(const Shortcut& primary, const Shortcut& alternate) {
  return primary.key != 0 ? primary : alternate;
}

StatusButtonsModel StatusButtonsModelFor(const StatusButtonsFacts& f, bool notes_panel) {
  StatusButtonsModel m;
  m.scale = f.scale;
  m.notes_panel = notes_panel;
  m.pending = f.pending;
  m.approved = f.approved;
  m.not_approved = f.not_approved;
  // Two or more picks take precedence over the shot on screen. No button is lit then, as the picks
  // need not share one status.
  const bool many = f.selected >= 2;
  if (many) {
    m.enabled = true;
    m.lit_status = -1;
  } else if (f.current_row >= 0) {
    m.enabled = true;
    // A status outside 0 to 2 leaves the buttons enabled with none lit.
    m.lit_status = f.current_status >= 0 && f.current_status <= 2 ? f.current_status : -1;
  } else {
    m.enabled = false;
    m.lit_status = -1;
  }
  for (int i = 0; i < 3; ++i) {
    m.labels[i] = f.chords[i].empty() ? std::string(kButtonWords[i]) : f.chords[i] + " " + kButtonWords[i];
    m.tooltips[i] = many ? "Set the " + std::to_string(f.selected) + " selected shots to " + kButtonWords[i] +
                               " (its key: the shot on screen only)"
                         : std::string("Set the shot on screen to ") + kButtonWords[i] +
                               " (its key also moves to the next shot)";
  }
  return m;
}

int32_t StatusButtonsSelectedNow() {
  // Comes before the picks are read, so the count reflects them as this call leaves them.
  KeepPickOnTheShotFollowed();
  SelectedCache& c = g_selected_cache;
  const uint64_t gen = g_playlist.rows_revision.load();
  const size_t picks = g_playlist_picked_paths.size();
  const std::string last = picks > 0 ? g_playlist_picked_paths.back() : std::string();
  if (c.valid && c.rows_gen == gen && c.picks == picks && (picks < 1 || c.last_pick == last)) return c.selected;
  c.valid = true;
  c.rows_gen = gen;
  c.picks = picks;
  c.last_pick = last;
  // One pick or none is stored as 0 without taking the lock or looking up rows.
  if (picks <= 1) return c.selected = 0;
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  const size_t n = DistinctPickedRows().size();
  // Several picks can shrink to one row once duplicates and rows outside the playlist are dropped.
  // That also counts as 0, so callers see 0 or at least 2.
  return c.selected = n >= 2 ? static_cast<int32_t>(n) : 0;
}

// The reference points into the panel's slot, so a later call for the same panel may overwrite the
// model behind it.
const StatusButtonsModel& StatusButtonsModelNow(bool notes_panel) {
  // Held until the model is finished. The lock must be recursive, since StatusButtonsSelectedNow
  // can take it again on this thread.
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  StatusButtonsKey key;
  key.rows_gen = g_playlist.rows_revision.load();
  key.review_changes = g_review_dirty.changeCount.load();
  key.layout_gen = KeyboardLayoutGeneration();
  key.rows = static_cast<int64_t>(g_playlist.size());
  key.selected = StatusButtonsSelectedNow();
  const int32_t cur = g_current_playlist_idx.load();
  // An index outside the playlist leaves row and status at -1, which disables the buttons unless
  // several rows are picked.
  if (cur >= 0 && static_cast<size_t>(cur) < g_playlist.size()) {
    key.current_row = cur;
    key.current_status = g_playlist[static_cast<size_t>(cur)].status;
  }
  for (int i = 0; i < 3; ++i) {
    // Action i fills places 2i and 2i + 1, primary then alternate: action 1 uses 2 and 3.
    key.chords[2 * i] = ChordOf(g_shortcuts, kEssentialReviewActions[i]);
    key.chords[2 * i + 1] = ChordOf(g_shortcuts_alt, kEssentialReviewActions[i]);
  }
  key.scale = g_dpi_scale.load();
  ModelSlot& slot = g_model_slots[notes_panel ? 1 : 0];
  // Anything new that the model shows must also be represented in the key, or this return would
  // keep serving the old model.
  if (slot.valid && slot.key == key) return slot.model;

  StatusButtonsFacts f;
  f.scale = key.scale;
  f.selected = key.selected;
  f.current_row = key.current_row;
  f.current_status = key.current_status;
  const PlaylistStatusTally& t = PlaylistStatusCountsNow();
  f.pending = t.pending;
  f.approved = t.approved;
  f.not_approved = t.not_approved;
  for (int i = 0; i < 3; ++i) {
    const Shortcut chord = StatusButtonChord(key.chords[2 * i], key.chords[2 * i + 1]);
    if (chord.key != 0) f.chords[i] = ChordLabel(chord);
  }
  slot.model = StatusButtonsModelFor(f, notes_panel);
  slot.key = key;
  slot.valid = true;
  return slot.model;
}

int32_t ApplyStatusButtons(const StatusButtonsOut& out) {
  if (out.clicked < 0) return 0;
  std::vector<int32_t> targets;
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (StatusButtonsSelectedNow() >= 2) targets = DistinctPickedRows();
    // Catches both a selection count of 0 and a lookup that yields a single row, and falls back to
    // the row on screen. Without a valid one the target list stays empty.
    if (targets.size() <= 1) {
      targets.clear();
      const int32_t cur = g_current_playlist_idx.load();
      if (cur >= 0 && static_cast<size_t>(cur) < g_playlist.size()) targets.push_back(cur);
    }
  }
  // A status above 2 changes nothing, yet the redraw below is still requested.
  const int32_t changed = out.clicked <= 2 ? SetPlaylistRowsStatus(targets, out.clicked) : 0;
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Input);
  return changed;
}
