/*
 * Takes rows out of the playlist while their notes are kept, and holds one undo record and one
 * notice for the last removal that kept work. RemoveRowKeepingNotes fills both; an undo, a restore
 * or the notice's age ends them. The undo is usable only while the epoch stored in it equals the
 * playlist's kept-notes epoch. The pick and Delete-key paths build on the single-row removal and
 * settle the current row afterwards, from the index they read before it.
 */
#include "playlist/row_removal.h"

#include <algorithm>

#include "app/core/log.h"
#include "playlist/playlist_pick.h"
#include "review/review_notes.h"

MediaNotesUndo g_media_notes_undo;
MediaNotesToast g_media_notes_toast;
// How many picked rows wait for an answer before they are removed; the Delete key sets it when
// more than one row is picked.
int32_t g_playlist_remove_ask = 0;

namespace {

double Now(const PlaylistRowServices& s) { return s.now ? s.now() : 0.0; }

void LetGo(const PlaylistRowServices& s) {
  if (s.let_go_of_typed_note) s.let_go_of_typed_note();
}

// Without a loader only the current index moves, and no media is opened.
void Load(const PlaylistRowServices& s, int32_t row) {
  if (s.load_row) s.load_row(row);
  else g_current_playlist_idx.store(row);
}

void ClearAll(const PlaylistRowServices& s) {
  if (s.clear_playlist) s.clear_playlist();
  else g_playlist.clear();
  g_current_playlist_idx.store(-1);
}

}  // namespace

PlaylistItem RowWithoutPictures(const PlaylistItem& row) {
  PlaylistItem r = row;
  // Only the copy's handle is zeroed, nothing is freed. A row that comes back asks for a new
  // thumbnail in UndoRowRemoval.
  r.thumbnail_texture = 0;
  r.thumbnail_pixels.clear();
  r.thumbnail_width = 0;
  r.thumbnail_height = 0;
  r.timeline_thumbnails.clear();
  r.raw_thumbnails.clear();
  r.raw_thumbnail_sizes.clear();
  r.pregenerated_layers.clear();
  r.raw_thumbnail_bytes = 0;
  return r;
}

void RemoveRowKeepingNotes(int32_t index, const PlaylistRowServices& s) {
  if (index < 0 || static_cast<size_t>(index) >= g_playlist.size()) return;
  LetGo(s);
  MediaNotesUndo undo;
  undo.index = index;
  undo.was_current = g_current_playlist_idx.load() == index;
  PlaylistItem row;
  if (!g_playlist.GetItemCopy(static_cast<size_t>(index), row)) return;
  undo.row = RowWithoutPictures(row);
  // Taken before RemoveRow, which adds this row's work to what is kept for the same media; the
  // undo needs the state from before that.
  undo.before = g_playlist.KeptNotesSnapshot(PlaylistManager::MediaKeyOf(row.path));
  const MediaNotesMove move = g_playlist.RemoveRow(static_cast<size_t>(index));
  if (move.total == 0) return;  // nothing kept: an older undo and its notice stay
  undo.active = true;
  // Read after RemoveRow, so that it stands for the kept notes as this removal left them. An
  // earlier value could make the undo stale at once.
  undo.epoch = g_playlist.KeptNotesEpoch();
  g_media_notes_undo = std::move(undo);
  MediaNotesTally tally;
  tally.notes = move.notes;
  tally.drawings = move.drawings;
  g_media_notes_toast.kind = 1;
  g_media_notes_toast.text = move.shot_name + " removed · " + MediaNotesCountText(tally) + " kept";
  g_media_notes_toast.key = move.key;
  g_media_notes_toast.shown_at = Now(s);
  g_review_dirty.MarkAll();
  LogMsg("[Notes] " + g_media_notes_toast.text + " (" + move.path + ")");
}

// The log gets a line for each move, the notice only the first: with three clips restored it names
// one, and 3 is returned. When nothing moved, the notice and a pending undo stay.
int32_t RestoreKeptMediaNotes(double now) {
  const std::vector<MediaNotesMove> moves = g_playlist.RestoreKeptNotes();
  if (moves.empty()) return 0;
  std::string first;
  for (const MediaNotesMove& m : moves) {
    MediaNotesTally tally;
    tally.notes = m.notes;
    tally.drawings = m.drawings;
    const std::string text = MediaNotesCountText(tally) + " restored for " + m.shot_name;
    if (first.empty()) first = text;
    LogMsg("[Notes] " + text + " (" + m.path + ")");
  }
  g_media_notes_toast.kind = 2;
  g_media_notes_toast.text = first;
  g_media_notes_toast.key = moves.front().key;
  g_media_notes_toast.shown_at = now;
  g_media_notes_undo = MediaNotesUndo();
  return static_cast<int32_t>(moves.size());
}

void UndoRowRemoval(const PlaylistRowServices& s) {
  if (!g_media_notes_undo.active) return;
  if (g_media_notes_undo.epoch != g_playlist.KeptNotesEpoch()) return;  // stale: left as it is
  // The record is emptied before the kept notes are asked for, so an undo is tried once: if the
  // next call fails, the row stays out and the notice runs to its end.
  MediaNotesUndo undo = std::move(g_media_notes_undo);
  g_media_notes_undo = MediaNotesUndo();
  if (!g_playlist.UndoKeptNotesOfRemoval(g_media_notes_toast.key, undo.before)) return;
  g_media_notes_toast = MediaNotesToast();
  LetGo(s);
  const int32_t count = static_cast<int32_t>(g_playlist.size());
  // The list may have become shorter since the removal: index 7 in a list of 5 rows becomes 5,
  // which appends the row.
  const int32_t place = std::clamp(undo.index, 0, count);
  {
    // Holds nothing when no mutex was given. The block lets the lock go before the thumbnail
    // request and the row loader run.
    std::unique_lock<std::mutex> lk;
    if (s.request_mutex) lk = std::unique_lock<std::mutex>(*s.request_mutex);
    g_playlist.insert(static_cast<size_t>(place), undo.row);
  }
  if (!undo.row.path.empty()) RequestPlaylistThumbnail(place, undo.row.path);
  if (undo.was_current || g_playlist.size() == 1) {
    Load(s, place);
  } else if (g_current_playlist_idx.load() >= place) {
    g_current_playlist_idx.fetch_add(1);
  }
  g_review_dirty.MarkAll();
  LogMsg("[Notes] Undo: " + undo.row.display_name + " back at row " + std::to_string(place + 1));
}

// With several rows removed, the undo covers only the last one that kept work. As removal runs
// from the bottom up, that is the one highest in the list.
void RemovePickedPlaylistRows(const PlaylistRowServices& s) {
  std::vector<int> rows = CurrentPlaylistPick().rows;
  const int count = static_cast<int>(g_playlist.size());
  rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int i) { return i < 0 || i >= count; }), rows.end());
  // Descending order keeps the indices still to come valid: 5 goes before 2. It also puts
  // duplicates side by side, as std::unique needs.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return;
  const int32_t cur = g_current_playlist_idx.load();
  const bool current_removed = std::find(rows.begin(), rows.end(), cur) != rows.end();
  for (int i : rows) RemoveRowKeepingNotes(i, s);
  ClearPlaylistPick();
  if (g_playlist.empty()) {
    ClearAll(s);
    return;
  }
  if (cur < 0) return;
  // The current index drops by the rows removed above it. With 7 rows, row 6 current and rows 5
  // and 6 removed, 6 - 1 gives 5, which the clamp lowers to the new last row, 4.
  int32_t below = 0;
  for (int i : rows)
    if (i < cur) ++below;
  const int32_t last = static_cast<int32_t>(g_playlist.size()) - 1;
  const int32_t moved = std::min(cur - below, last);
  // If the current row survived, its media is already loaded and only its number changes.
  if (current_removed) Load(s, moved);
  else g_current_playlist_idx.store(moved);
}

void ApplyPlaylistDeleteKey(const PlaylistRowServices& s) {
  const PlaylistPick pick = CurrentPlaylistPick();
  std::vector<int> rows = pick.rows;
  const int count = static_cast<int>(g_playlist.size());
  rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int i) { return i < 0 || i >= count; }), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.size() > 1) {
    g_playlist_remove_ask = static_cast<int32_t>(rows.size());
    return;
  }
  if (rows.size() == 1) {
    RemovePickedPlaylistRows(s);
    return;
  }
  const int32_t cur = g_current_playlist_idx.load();
  if (cur < 0 || cur >= count) return;
  RemoveRowKeepingNotes(cur, s);
  if (g_playlist.empty()) {
    ClearAll(s);
    return;
  }
  // The row below has moved into the freed place, so the index stays. After the last row it falls
  // back by one: 4 of 5 rows becomes 3.
  Load(s, std::min(cur, static_cast<int32_t>(g_playlist.size()) - 1));
}

double MediaNotesToastLifetime(int32_t kind) { return kind == 1 ? 8.0 : kind == 2 ? 5.0 : 0.0; }

// Full until the last second, then a straight fade: a removal notice aged 7.25 s has 0.75 s left
// and opacity 0.75.
float MediaNotesToastOpacity(int32_t kind, double age) {
  const double life = MediaNotesToastLifetime(kind);
  const double left = life - age;
  if (left <= 0.0) return 0.0f;
  if (left >= 1.0) return 1.0f;
  return static_cast<float>(left);
}

bool MediaNotesUndoOffered(double now) {
  const MediaNotesToast& t = g_media_notes_toast;
  // The age test is the exact opposite of the one in ExpireMediaNotesToast, so the offer ends at
  // the same moment as the notice.
  return g_media_notes_undo.active && g_media_notes_undo.epoch == g_playlist.KeptNotesEpoch() && t.kind == 1 &&
         g_playlist.HasKeptNotes(t.key) && now - t.shown_at < MediaNotesToastLifetime(t.kind);
}

void ExpireMediaNotesToast(double now) {
  // Kind 0 has a lifetime of 0, so without this test each call would reset both records.
  if (g_media_notes_toast.kind == 0) return;
  if (now - g_media_notes_toast.shown_at >= MediaNotesToastLifetime(g_media_notes_toast.kind)) {
    g_media_notes_toast = MediaNotesToast();
    g_media_notes_undo = MediaNotesUndo();
  }
}
