/*
 * Holds the playlist's rows in rows_ and lets PlaylistManager read and change them under one
 * recursive lock, so its methods can call each other. A structural change edits rows_, raises
 * rows_revision, tells the observers and then asks for an autosave; setters of single fields do
 * less. Removal also frees strip and card textures that no remaining row shows. Two replaceable
 * hooks, for input spaces and thumbnail requests, sit outside the class under their own mutex.
 */
#include <algorithm>
#include <set>

#include "app/core/profile.h"
#include "color/input_space_detect.h"
#include "app/core/text.h"
#include "playlist/path_rules.h"
#include "playlist/strip_textures.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/playlist_manager.h"

PlaylistManager g_playlist;
std::atomic<int32_t> g_current_playlist_idx{-1};
std::atomic<int32_t> g_req_load_playlist_idx{-1};
std::string g_current_playlist_path;
std::function<void(const std::string&)> g_content_notice_sink;

namespace {

// Guards the two hooks below. It is held just long enough to copy or replace one, not while a hook
// runs, so a hook may install another without deadlock.
std::mutex g_hooks_mut;
InputSpaceResolver g_input_space_resolver;
ThumbnailRequestHook g_thumbnail_request_hook;

// Stands in for a missing row when the caller may write. It is reset at each call, so writes to an
// earlier blank don't leak into the next, and each thread has its own.
PlaylistItem& ThreadBlankRow() {
  thread_local PlaylistItem blank;
  blank = PlaylistItem();
  return blank;
}

// Allocated once and not deleted, so references to it stay good while static objects are destroyed
// at exit.
const PlaylistItem& SharedDefaultRow() {
  static const PlaylistItem* row = new PlaylistItem();
  return *row;
}

}  // namespace

void FreeStripTexture(uint32_t name, const std::string& reason) {
  if (name == 0) return;
  StripTextures::StripTextureGuard::Instance().Free(name, reason);
}

// Rows can share a texture, so the set makes sure a name is freed once. Maps holding 7, 5 and 7, 0
// give 5, 7: the second 7 folds in and 0 is no texture.
std::vector<uint32_t> StripTextureNamesToFreeOnClear(const std::vector<const StripTextureMap*>& maps) {
  std::set<uint32_t> names;
  for (const StripTextureMap* m : maps)
    for (const auto& [layer, frames] : *m)
      for (const auto& [frame, name] : frames)
        if (name != 0) names.insert(name);
  return std::vector<uint32_t>(names.begin(), names.end());
}

void SetInputSpaceResolver(InputSpaceResolver resolver) {
  std::lock_guard<std::mutex> lk(g_hooks_mut);
  g_input_space_resolver = std::move(resolver);
}

// thumbnail_space_resolved ends later calls early, and a user's choice sets that flag without
// touching the grading. push_back calls this under the playlist lock, so the resolver then runs
// with that lock held.
void ResolveThumbnailColorSpaceForItem(PlaylistItem& row) {
  if (row.thumbnail_space_resolved) return;
  if (row.color_space_user_set) {
    row.thumbnail_space_resolved = true;
    return;
  }
  InputSpaceResolver resolver;
  {
    std::lock_guard<std::mutex> lk(g_hooks_mut);
    resolver = g_input_space_resolver;
  }
  if (!resolver) {
    // The colour layer's rule from the path (scene-linear or display defaults).
    ResolveThumbnailColorSpace(row.path, row.color_space_user_set, row.thumbnail_space_resolved,
                               row.grading.input_space);
    return;
  }
  const int32_t index = resolver(row.path);
  // -2 resets both spaces to 0, an index of 0 or more sets only the input space, and another
  // negative answer, such as -1, leaves the grading alone. All of them count as resolved, so the
  // resolver isn't asked again.
  if (index == -2) {
    row.grading.input_space = 0;
    row.grading.display_space = 0;
  } else if (index >= 0) {
    row.grading.input_space = index;
  }
  row.thumbnail_space_resolved = true;
}

void SetThumbnailRequestHook(ThumbnailRequestHook hook) {
  std::lock_guard<std::mutex> lk(g_hooks_mut);
  g_thumbnail_request_hook = std::move(hook);
}

void RequestPlaylistThumbnail(int32_t row, const std::string& path) {
  if (path.empty()) return;
  ThumbnailRequestHook hook;
  {
    std::lock_guard<std::mutex> lk(g_hooks_mut);
    hook = g_thumbnail_request_hook;
  }
  if (hook) hook(row, path);
}

// "/shots/sh010.v2.exr" gives "sh010.v2": only the last extension goes. A name whose only dot
// comes first, such as ".exr", is kept whole, since cutting there would leave nothing. A display
// name keeps its extension.
std::string RowShotLabel(const PlaylistItem& row) {
  std::string name = row.display_name;
  if (name.empty()) {
    const size_t slash = row.path.find_last_of("/\\");
    name = slash == std::string::npos ? row.path : row.path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  return NoteCardShotName(name, row.x_tracking.shot_name);
}

PlaylistManager::PlaylistManager() {
  path_rules = []() -> std::vector<PathRule> {
    std::string dir;
    try {
      dir = GetUserDataDir();
    } catch (...) {
      return {};
    }
    return StudioPathRulesOfFile(dir + "/trackers.json");
  };
}

PlaylistManager::~PlaylistManager() {
  std::lock_guard<std::recursive_mutex> lk(lock);
  // Both must be set before clear(): shutting_down_ makes it skip the texture frees, and the
  // raised count covers the AutoSave at its end, which could otherwise store an empty playlist.
  shutting_down_ = true;
  ++autosave_suppressed_;  // the process is ending: the last autosave stays as written
  clear();
}

size_t PlaylistManager::size() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return rows_.size();
}

bool PlaylistManager::empty() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return rows_.empty();
}

PlaylistItem& PlaylistManager::back() {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return rows_.back();
}

const PlaylistItem& PlaylistManager::back() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return rows_.back();
}

// The lock ends with the return, so the reference holds only while no row is added, moved or
// removed; the copying getters have no such limit. Changes to an out-of-range row reach no
// playlist.
PlaylistItem& PlaylistManager::operator[](size_t index) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return ThreadBlankRow();
  return rows_[index];
}

const PlaylistItem& PlaylistManager::operator[](size_t index) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return SharedDefaultRow();
  return rows_[index];
}

PlaylistItem PlaylistManager::GetItem(size_t index) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return PlaylistItem();
  return rows_[index];
}

bool PlaylistManager::GetItemCopy(size_t index, PlaylistItem& out) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return false;
  out = rows_[index];
  return true;
}

std::vector<PlaylistItem> PlaylistManager::GetItemsCopy() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return rows_;
}

namespace {

// A copy of a row without its kept float pictures: set aside for the copy,
// then put back, even when the copy fails. The rows are not const, only the
// view the caller has of them.
PlaylistItem CopyWithoutPictures(const PlaylistItem& r) {
  PlaylistItem& row = const_cast<PlaylistItem&>(r);
  struct PutBack {
    PlaylistItem& row;
    std::vector<float> card;
    std::map<int32_t, std::map<int32_t, std::vector<float>>> raw;
    ~PutBack() {
      row.thumbnail_pixels = std::move(card);
      row.raw_thumbnails = std::move(raw);
    }
  } aside{row, std::move(row.thumbnail_pixels), std::move(row.raw_thumbnails)};
  // The returned copy is built before `aside` is destroyed, so the pictures are still out of the
  // row when it is made and go back right after. The row is briefly changed, so callers must hold
  // the playlist lock.
  return PlaylistItem(row);
}

}  // namespace

std::vector<PlaylistItem> PlaylistManager::GetItemsCopyForViews() const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  std::vector<PlaylistItem> out;
  out.reserve(rows_.size());
  for (const PlaylistItem& r : rows_) out.push_back(CopyWithoutPictures(r));
  return out;
}

bool PlaylistManager::GetItemCopyForViews(size_t index, PlaylistItem& out) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return false;
  out = CopyWithoutPictures(rows_[index]);
  return true;
}

bool PlaylistManager::GetItemPath(size_t index, std::string& out) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return false;
  out = rows_[index].path;
  return true;
}

bool PlaylistManager::GetItemPathAndSwf(size_t index, std::string* path, std::string* swf) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return false;
  *path = rows_[index].path;
  *swf = rows_[index].source_swf;
  return true;
}

int32_t PlaylistManager::GetItemDuration(size_t index) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return index < rows_.size() ? rows_[index].duration_frames : 0;
}

bool PlaylistManager::HasSavedSettings(size_t index) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return index < rows_.size() && rows_[index].has_saved_settings;
}

bool PlaylistManager::ColorSpaceChosenByUser(size_t index) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  return index < rows_.size() && rows_[index].color_space_user_set;
}

// `path` must already be normalized: only the row's side goes through NormalizePath, so another
// spelling of the same file could be missed.
bool PlaylistManager::ContainsVideoPath(const std::string& path) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  for (const auto& r : rows_)
    if (r.is_video && NormalizePath(r.path) == path) return true;
  return false;
}

PlaylistItem PlaylistManager::GradingSnapshot(size_t index) const {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return PlaylistItem();
  return ThumbnailGradingSnapshot(rows_[index]);
}

void PlaylistManager::MarkColorSpaceChosenByUser(size_t index, bool clear_name) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return;
  rows_[index].color_space_user_set = true;
  if (clear_name) rows_[index].input_space_name = ColorSpaceNames::ColorSpaceNameTag();
}

void PlaylistManager::ClearColorSpaceChosenByUser(size_t index) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return;
  rows_[index].color_space_user_set = false;
}

void PlaylistManager::SetInputSpaceName(size_t index, const ColorSpaceNames::ColorSpaceNameTag& tag) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return;
  rows_[index].input_space_name = tag;
}

bool PlaylistManager::SetWaveformData(size_t index, const std::vector<float>& samples) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return false;
  rows_[index].waveform = samples;
  rows_[index].has_waveform = true;
  NotifyItemModified(index, rows_[index]);
  AutoSave();
  return true;
}

namespace {

// The row a transcode report is for: `index` when it still shows `path`,
// else the first row that does; rows.size() for none.
size_t TranscodeRowFor(const std::vector<PlaylistItem>& rows, size_t index, const std::string& path) {
  // Rows may have moved since the job started, so the path decides and the index is a first guess.
  // With rows a, b and a report for index 0 and path b, the loop answers 1.
  if (index < rows.size() && rows[index].path == path) return index;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].path == path) return i;
  return rows.size();
}

}  // namespace

bool PlaylistManager::MarkTranscodeUploading(size_t index, const std::string& path) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  const size_t found = TranscodeRowFor(rows_, index, path);
  if (found == rows_.size()) return false;
  rows_[found].proxy_upload_started = true;
  rows_[found].proxy_upload_ready = false;
  NotifyItemModified(found, rows_[found]);
  return true;
}

bool PlaylistManager::UpdateTranscodeStatus(size_t index, const std::string& path, const std::string& link) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  const size_t found = TranscodeRowFor(rows_, index, path);
  if (found == rows_.size()) return false;
  rows_[found].proxy_upload_started = true;
  rows_[found].proxy_upload_ready = true;
  rows_[found].proxy_upload_url = link;
  NotifyItemModified(found, rows_[found]);
  AutoSave();
  return true;
}

void PlaylistManager::push_back(const PlaylistItem& row) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  rows_.push_back(row);
  rows_revision.fetch_add(1);
  kept_notes_match_pending = true;
  // Done before the notification and the autosave, so both see the row after its colour space was
  // looked up. The stored row is changed, not the caller's.
  ResolveThumbnailColorSpaceForItem(rows_.back());
  NotifyItemAdded(rows_.size() - 1, rows_.back());
  AutoSave();
}

void PlaylistManager::insert(size_t index, const PlaylistItem& row) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  // Past the end means append: index 9 in a list of 3 becomes 3.
  index = std::min(index, rows_.size());
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), row);
  rows_revision.fetch_add(1);
  kept_notes_match_pending = true;
  NotifyItemAdded(index, row);
  AutoSave();
}

// Call it after the row has left rows_; otherwise its own names would count as in use and nothing
// would be freed. Strip names and card names are each checked against the same kind in the
// remaining rows.
void PlaylistManager::ReleaseRowTexturesOnErase(const PlaylistItem& removed) {
  std::set<uint32_t> in_use, cards_in_use;
  for (const auto& r : rows_) {
    for (const auto& [layer, frames] : r.timeline_thumbnails)
      for (const auto& [frame, name] : frames) in_use.insert(name);
    cards_in_use.insert(r.thumbnail_texture);
  }
  for (uint32_t name : StripTextureNamesToFreeOnClear({&removed.timeline_thumbnails}))
    if (!in_use.count(name)) FreeStripTexture(name, "PlaylistManager::erase");
  if (removed.thumbnail_texture != 0 && !cards_in_use.count(removed.thumbnail_texture))
    FreeStripTexture(removed.thumbnail_texture, "PlaylistManager::erase (card)");
}

void PlaylistManager::erase(size_t index) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return;
  PlaylistItem removed = std::move(rows_[index]);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  rows_revision.fetch_add(1);
  structure_epoch.fetch_add(1);
  ReleaseRowTexturesOnErase(removed);
  NotifyItemRemoved(index, removed);
  AutoSave();
}

MediaNotesMove PlaylistManager::RemoveRow(size_t index) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (index >= rows_.size()) return MediaNotesMove();
  // The notes are taken while the row is still at `index`; after erase() that index means the next
  // row or the end. erase() locks again, which the recursive mutex allows.
  MediaNotesMove move = KeepRowNotes(index);
  erase(index);
  return move;
}

// `to` counts in the list after the removal: moving 0 to 2 in A B C D gives B C D, then B C A D. A
// larger `to` is clamped to the end. Textures aren't released, since the row keeps them, and
// observers get a removal followed by an addition, not a reorder.
void PlaylistManager::MoveRow(size_t from, size_t to) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  if (from >= rows_.size()) return;
  PlaylistItem row = std::move(rows_[from]);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from));
  NotifyItemRemoved(from, row);
  to = std::min(to, rows_.size());
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(to), std::move(row));
  rows_revision.fetch_add(1);
  structure_epoch.fetch_add(1);
  kept_notes_match_pending = true;
  NotifyItemAdded(to, rows_[to]);
  AutoSave();
}

void PlaylistManager::clear() {
  std::lock_guard<std::recursive_mutex> lk(lock);
  rows_revision.fetch_add(1);
  structure_epoch.fetch_add(1);
  framing_guides = kDefaultFramingGuides;
  bool kept_any = false;
  // The notes must be kept before rows_.clear() below. The epoch rises once for the whole list,
  // and only if some row had notes to keep.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (KeepRowNotes(i).total > 0) kept_any = true;
  if (kept_any) ++kept_notes_epoch_;
  // Names are gathered from all rows before the first is freed, so a texture shared by several
  // rows goes once.
  if (!shutting_down_) {
    std::vector<const StripTextureMap*> maps;
    for (const auto& r : rows_) maps.push_back(&r.timeline_thumbnails);
    for (uint32_t name : StripTextureNamesToFreeOnClear(maps)) FreeStripTexture(name, "PlaylistManager::clear");
    std::set<uint32_t> cards;
    for (const auto& r : rows_)
      if (r.thumbnail_texture != 0) cards.insert(r.thumbnail_texture);
    for (uint32_t name : cards) FreeStripTexture(name, "PlaylistManager::clear (card)");
  }
  rows_.clear();
  kept_notes_match_pending = true;
  NotifyPlaylistCleared();
  AutoSave();
}

// The observer must not be null: the Notify methods call through it unchecked.
void PlaylistManager::RegisterObserver(std::shared_ptr<PlaylistObserver> observer) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  observers_.push_back(std::move(observer));
}

void PlaylistManager::UnregisterObserver(const std::shared_ptr<PlaylistObserver>& observer) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                  [&](const auto& o) { return o.get() == observer.get(); }),
                   observers_.end());
}

// Callbacks run on the caller's thread with the lock held. They may call back into the playlist,
// but must not register or unregister observers, as that would change the vector this loop walks.
// The same goes for the other Notify methods.
void PlaylistManager::NotifyItemAdded(size_t index, const PlaylistItem& row) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  for (auto& o : observers_) o->OnItemAdded(index, row);
}
void PlaylistManager::NotifyItemRemoved(size_t index, const PlaylistItem& row) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  for (auto& o : observers_) o->OnItemRemoved(index, row);
}
void PlaylistManager::NotifyItemModified(size_t index, const PlaylistItem& row) {
  std::lock_guard<std::recursive_mutex> lk(lock);
  for (auto& o : observers_) o->OnItemModified(index, row);
}
void PlaylistManager::NotifyPlaylistCleared() {
  std::lock_guard<std::recursive_mutex> lk(lock);
  for (auto& o : observers_) o->OnPlaylistCleared();
}
void PlaylistManager::NotifyPlaylistReordered() {
  std::lock_guard<std::recursive_mutex> lk(lock);
  for (auto& o : observers_) o->OnPlaylistReordered();
}
