// Review work of clips that left the playlist, kept by media key until the
// clip returns.
#include "app/core/text.h"
#include "playlist/playlist_manager.h"
#include "playlist/vpl_row.h"

namespace {

// Copies over only images whose sha256 the target does not hold yet, in source order, until the
// target has 8. With 6 in the target and 4 new ones, the first two are added and the rest are left
// out. Images already in the target keep their place, and a duplicate uses up none.
void MergeAttachments(std::vector<NoteAttachment>& target, const std::vector<NoteAttachment>& source) {
  for (const NoteAttachment& a : source) {
    if (target.size() >= 8) break;
    bool have = false;
    for (const NoteAttachment& t : target) have = have || t.sha256 == a.sha256;
    if (!have) target.push_back(a);
  }
}

// Images count only when the text gives no note: three images without text tally as one note, and
// text with three images is still one note. Without this, an entry holding nothing but images
// would look empty to the checks on the total.
MediaNotesTally TallyOf(const std::string& text, const FrameAnnotationMap& drawings,
                        const std::vector<NoteAttachment>& attachments) {
  MediaNotesTally t = MediaNoteTally(text, drawings);
  if (t.notes == 0 && !attachments.empty()) t.notes = 1;
  return t;
}

bool HoldsSomething(const ClipAnnotations& e) {
  const MediaNotesTally t = TallyOf(e.notes, e.annotations, e.attachments);
  return t.notes + t.drawings > 0;
}

}  // namespace

// Folds a row's review work into the kept entry of its media key and reports what was kept. The
// row itself is left as it is, and nothing is saved here. An index past the end returns the
// default move.
MediaNotesMove PlaylistManager::KeepRowNotes(size_t index) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  MediaNotesMove move;
  if (index >= rows_.size()) return move;
  const PlaylistItem& row = rows_[index];
  const std::string text = RowCurrentNoteText(row);
  const MediaNotesTally t = TallyOf(text, row.annotations, row.attachments);
  move.row = static_cast<int32_t>(index);
  move.notes = t.notes;
  move.drawings = t.drawings;
  move.total = t.notes + t.drawings;
  move.path = row.path;
  move.key = MediaKeyOf(row.path);
  move.shot_name = RowShotLabel(row);
  // With nothing to keep, or no key to keep it under, the counts go to zero but row, path and
  // label stay filled. Returning before the lookup below matters, because operator[] would create
  // an empty entry.
  if (move.total == 0 || move.key.empty()) {
    move.notes = move.drawings = move.total = 0;
    return move;
  }
  // Rows of the same media share one entry, so a second removal merges into what the first one
  // left.
  ClipAnnotations& e = kept_notes_[move.key];
  if (e.path.empty()) e.path = row.path;
  const std::string& shot = row.x_tracking.shot_name;
  // The latest usable shot name replaces the earlier one, while the path above stays that of the
  // first row. An empty name or one over 256 characters leaves the old value.
  if (!shot.empty() && shot.size() <= 256) e.shot = shot;
  MergeMediaStrokes(e.annotations, row.annotations);
  VplDetail::MergeUnreadDrawings(e.unread_drawings, row.unread_drawings);
  // The kept text goes in as the first argument and the row's as the second. RestoreKeptNotes does
  // the reverse, so in each direction the destination's own text leads.
  e.notes = MergeMediaNoteTexts(e.notes, text);
  if (!e.note_range.Usable()) e.note_range = row.note_range;
  MergeAttachments(e.attachments, row.attachments);
  // Another row may still show this media, so the next RestoreKeptNotes has to scan the rows
  // again.
  kept_notes_match_pending = true;
  return move;
}

// Hands kept entries back to rows whose media key matches. The pending flag makes repeated calls
// cheap: the scan, which builds a key for each row with a path, runs only after something has
// raised the flag.
std::vector<MediaNotesMove> PlaylistManager::RestoreKeptNotes() {
  std::lock_guard<std::recursive_mutex> lk(lock);
  std::vector<MediaNotesMove> out;
  if (!kept_notes_match_pending) return out;
  kept_notes_match_pending = false;
  if (kept_notes_.empty()) return out;
  for (size_t i = 0; i < rows_.size(); ++i) {
    PlaylistItem& row = rows_[i];
    if (row.path.empty()) continue;
    const std::string key = MediaKeyOf(row.path);
    auto it = kept_notes_.find(key);
    if (it == kept_notes_.end()) continue;
    ClipAnnotations& e = it->second;
    MediaNotesMove move;
    move.key = key;
    move.path = row.path;
    move.row = static_cast<int32_t>(i);
    move.shot_name = RowShotLabel(row);
    // These counts describe what the entry brings back, not what the row holds after the merge.
    const MediaNotesTally t = TallyOf(e.notes, e.annotations, e.attachments);
    move.notes = t.notes;
    move.drawings = t.drawings;
    move.total = t.notes + t.drawings;
    MergeMediaStrokes(row.annotations, e.annotations);
    VplDetail::MergeUnreadDrawings(row.unread_drawings, e.unread_drawings);
    // A blank kept text leaves both the row's text and its range alone. Otherwise the kept range
    // is taken only if the row has no usable one.
    if (!IsBlankText(e.notes)) {
      const std::string merged = MergeMediaNoteTexts(RowCurrentNoteText(row), e.notes);
      if (!row.note_range.Usable()) row.note_range = e.note_range;
      SetRowNotes(row, merged);
    }
    MergeAttachments(row.attachments, e.attachments);
    // The first matching row takes everything. If rows 2 and 5 show the same media, row 2 gets the
    // work and row 5 finds no entry.
    kept_notes_.erase(it);
    // An entry with a zero total is still erased, but it is not reported, marks no row dirty and
    // causes no save.
    if (move.total > 0) {
      out.push_back(move);
      g_review_dirty.dirty = true;
      g_review_dirty.MarkRow(i);
    }
  }
  if (!out.empty()) AutoSave();
  return out;
}

// Clears the work of every row with this key and of the kept entry, adding up the counts as it
// goes. Two rows and a kept entry with one note each report 3 notes, since nothing is deduplicated
// across them.
MediaNotesMove PlaylistManager::DeleteMediaNotes(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  MediaNotesMove move;
  move.key = key;
  if (key.empty()) return move;
  for (size_t i = 0; i < rows_.size(); ++i) {
    PlaylistItem& row = rows_[i];
    if (row.path.empty() || MediaKeyOf(row.path) != key) continue;
    const MediaNotesTally t = TallyOf(RowCurrentNoteText(row), row.annotations, row.attachments);
    move.notes += t.notes;
    move.drawings += t.drawings;
    // The default row is negative, so this records only the first matching row, although later
    // matches are cleared and counted too.
    if (move.row < 0) {
      move.row = static_cast<int32_t>(i);
      move.path = row.path;
      move.shot_name = RowShotLabel(row);
    }
    row.annotations.clear();
    row.unread_drawings.clear();
    SetRowNotes(row, std::string());
    row.note_range = NoteRange();
    row.attachments.clear();
  }
  auto it = kept_notes_.find(key);
  if (it != kept_notes_.end()) {
    const MediaNotesTally t = TallyOf(it->second.notes, it->second.annotations, it->second.attachments);
    move.notes += t.notes;
    move.drawings += t.drawings;
    // Reached with an empty path when no row matched. The row then stays negative and the kept
    // entry supplies the path.
    if (move.path.empty()) move.path = it->second.path;
    kept_notes_.erase(it);
  }
  move.total = move.notes + move.drawings;
  AutoSave();
  return move;
}

// Moves a kept entry to the key of another path and merges it with any entry already there. It
// returns false if either key is empty or the old one has no entry. When both paths give the same
// key, as two frames of one sequence can, nothing moves, but a rescan is still requested and the
// playlist saved.
bool PlaylistManager::RelinkKeptNotes(const std::string& old_path, const std::string& new_path) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  const std::string old_key = MediaKeyOf(NormalizePath(old_path));
  const std::string new_key = MediaKeyOf(NormalizePath(new_path));
  if (old_key.empty() || new_key.empty()) return false;
  auto it = kept_notes_.find(old_key);
  if (it == kept_notes_.end()) return false;
  if (old_key != new_key) {
    // The contents must be moved out first, because the erase destroys the entry.
    ClipAnnotations old = std::move(it->second);
    kept_notes_.erase(it);
    ClipAnnotations& e = kept_notes_[new_key];
    // The new path replaces the stored one even if the target entry already had one. Its shot name
    // and usable range, by contrast, are kept.
    e.path = NormalizePath(new_path);
    MergeMediaStrokes(e.annotations, old.annotations);
    VplDetail::MergeUnreadDrawings(e.unread_drawings, old.unread_drawings);
    e.notes = MergeMediaNoteTexts(e.notes, old.notes);
    if (!e.note_range.Usable()) e.note_range = old.note_range;
    if (e.shot.empty()) e.shot = old.shot;
    MergeAttachments(e.attachments, old.attachments);
  }
  kept_notes_match_pending = true;
  AutoSave();
  return true;
}

// Creates the entry if the key has none, and asks for a rescan only in that case. The returned
// reference points into the map: adding other keys does not disturb it, but erasing this key ends
// it.
FrameAnnotationMap& PlaylistManager::ClipAnnotationsFor(const std::string& key, const std::string& path) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  auto it = kept_notes_.find(key);
  if (it == kept_notes_.end()) {
    it = kept_notes_.emplace(key, ClipAnnotations()).first;
    kept_notes_match_pending = true;
  }
  if (it->second.path.empty()) it->second.path = path;
  return it->second.annotations;
}

// Counts clips, not frames: a clip with strokes on five frames adds 1, and one whose frames have
// no strokes adds 0.
int PlaylistManager::KeptClipsWithDrawings() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  int n = 0;
  for (const auto& [key, e] : kept_notes_) {
    bool drawn = false;
    for (const auto& [frame, fa] : e.annotations) drawn = drawn || !fa.strokes.empty();
    n += drawn ? 1 : 0;
  }
  return n;
}

bool PlaylistManager::MoveClipAnnotationsInto(const std::string& key, FrameAnnotationMap& row_drawings) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  auto it = kept_notes_.find(key);
  if (it == kept_notes_.end()) return false;
  MergeMediaStrokes(row_drawings, it->second.annotations);
  // The entry goes once neither text nor images remain. Otherwise only its drawings are cleared,
  // so that a later restore does not merge them a second time.
  if (IsBlankText(it->second.notes) && it->second.attachments.empty()) {
    kept_notes_.erase(it);
  } else {
    it->second.annotations.clear();
    kept_notes_match_pending = true;
  }
  return true;
}

// Returns a copy that later edits cannot change. An empty optional means the key had no entry, a
// difference UndoKeptNotesOfRemoval relies on.
std::optional<ClipAnnotations> PlaylistManager::KeptNotesSnapshot(const std::string& key) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  auto it = kept_notes_.find(key);
  if (it == kept_notes_.end()) return std::nullopt;
  return it->second;
}

// Sets the entry back to the snapshot, or erases it when the optional is empty. If the entry has
// already gone, for example back to a row, it returns false and writes nothing, which avoids
// bringing the same work back twice.
bool PlaylistManager::UndoKeptNotesOfRemoval(const std::string& key, const std::optional<ClipAnnotations>& snapshot) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  auto it = kept_notes_.find(key);
  if (it == kept_notes_.end()) return false;
  if (snapshot) {
    it->second = *snapshot;
    kept_notes_match_pending = true;
  } else {
    kept_notes_.erase(it);
  }
  AutoSave();
  return true;
}

bool PlaylistManager::ForgetKeptNotes(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (kept_notes_.erase(key) == 0) return false;
  AutoSave();
  return true;
}

// An entry may exist and still hold nothing, such as one just made by ClipAnnotationsFor with only
// a path, so finding the key is not enough.
bool PlaylistManager::HasKeptNotes(const std::string& key) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  auto it = kept_notes_.find(key);
  return it != kept_notes_.end() && HoldsSomething(it->second);
}

MediaNotesTally PlaylistManager::KeptNoteTally(const std::string& key) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  auto it = kept_notes_.find(key);
  if (it == kept_notes_.end()) return MediaNotesTally();
  return TallyOf(it->second.notes, it->second.annotations, it->second.attachments);
}

int32_t PlaylistManager::KeptNoteCount(const std::string& key) const {
  const MediaNotesTally t = KeptNoteTally(key);
  return t.notes + t.drawings;
}

int32_t PlaylistManager::KeptNotesEpoch() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return kept_notes_epoch_;
}

std::map<std::string, ClipAnnotations> PlaylistManager::KeptNotesCopy() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return kept_notes_;
}

// Exchanges the kept notes when another playlist file becomes the owner. Going from A to B sets
// A's entries aside under A; going back to A returns them and sets B's aside. The epoch rises by
// one at each of the two swaps.
void PlaylistManager::SwapKeptNotesForPlaylist(const std::string& incoming_file) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  const std::string incoming = NormalizePath(incoming_file);
  if (incoming == kept_notes_owner_) return;  // reloading the same file keeps its own notes
  std::map<std::string, ClipAnnotations> outgoing;
  // Entries that hold nothing are not carried over; the clear below drops them.
  for (auto& [key, e] : kept_notes_)
    if (HoldsSomething(e)) outgoing.emplace(key, std::move(e));
  kept_notes_.clear();
  if (!outgoing.empty()) {
    auto& aside = kept_notes_aside_[kept_notes_owner_];
    for (auto& [key, e] : outgoing) {
      auto it = aside.find(key);
      if (it == aside.end()) {
        aside.emplace(key, std::move(e));
        continue;
      }
      // The owner already has an entry set aside for this key, so the two are merged. The one set
      // aside leads in the text and keeps its range and shot name if it has them.
      ClipAnnotations& t = it->second;
      MergeMediaStrokes(t.annotations, e.annotations);
      t.notes = MergeMediaNoteTexts(t.notes, e.notes);
      if (!t.note_range.Usable()) t.note_range = e.note_range;
      if (t.shot.empty()) t.shot = e.shot;
      MergeAttachments(t.attachments, e.attachments);
    }
  }
  auto back = kept_notes_aside_.find(incoming);
  if (back != kept_notes_aside_.end()) {
    // The set is moved back and its slot erased, so a file's notes are either current or aside,
    // not both. A file with nothing aside starts with an empty map.
    kept_notes_ = std::move(back->second);
    kept_notes_aside_.erase(back);
  }
  kept_notes_owner_ = incoming;
  ++kept_notes_epoch_;  // an undo of a removal made before the swap no longer applies
  kept_notes_match_pending = true;
}

std::string PlaylistManager::KeptNotesOwner() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return kept_notes_owner_;
}

// The file name is normalized as in SwapKeptNotesForPlaylist, which stores the sets under
// normalized names; a raw spelling could miss.
std::map<std::string, ClipAnnotations> PlaylistManager::KeptNotesAsideCopy(const std::string& file) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  auto it = kept_notes_aside_.find(NormalizePath(file));
  if (it == kept_notes_aside_.end()) return {};
  return it->second;
}
