/*
 * Keeps the strip textures' bookkeeping: which texture each row, layer and frame lists, what the
 * views show, and when a replaced texture may go. New textures are filed and adopted first; an old
 * one is released only when no other listing uses it. An optional guard fingerprints adopted
 * textures and refuses to delete a name that is gone or has changed since. The Pick functions
 * choose a texture to draw and change nothing.
 */
#include "playlist/strip_textures.h"

#include <climits>
#include <cstdlib>

#include "app/core/log.h"
#include "app/core/text.h"
#include "media/sequence_layers.h"

std::mutex g_thumbnails_mut_a;
std::map<int32_t, uint32_t> g_thumbnails_a;
std::atomic<float> g_strip_aspect[2] = {0.0f, 0.0f};

namespace StripTextures {

StripTextureGuard& StripTextureGuard::Instance() {
  // Allocated once and not deleted, so it can still be used while other statics are destroyed at
  // exit.
  static StripTextureGuard* g = new StripTextureGuard();
  return *g;
}

StripTextureGuard::StripTextureGuard() {
  const char* v = std::getenv("VP_TEXTURE_GUARD");
  // Only a value starting with the character 1 turns the checks on; otherwise Free passes names
  // straight to the hook.
  on_ = v && v[0] == '1';
}

void StripTextureGuard::SetHooks(RemoveHook remove, std::function<uint64_t(uint32_t)> fingerprint) {
  std::lock_guard<std::mutex> lk(mutex_);
  remove_ = std::move(remove);
  fingerprint_ = std::move(fingerprint);
}

void StripTextureGuard::SetOnForTests(bool on) {
  std::lock_guard<std::mutex> lk(mutex_);
  on_ = on;
  recorded_.clear();
  refusals_.clear();
}

void StripTextureGuard::Adopt(uint32_t name) {
  std::lock_guard<std::mutex> lk(mutex_);
  if (!on_ || name == 0 || !fingerprint_) return;
  // Adopting a name again overwrites its fingerprint. The hook runs under the mutex, so it must
  // not call back into the guard.
  recorded_[name] = fingerprint_(name);
}

void StripTextureGuard::Free(uint32_t name, const std::string& reason) {
  if (name == 0) return;
  RemoveHook remove;
  std::string refused;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    if (on_ && fingerprint_) {
      // A name of no live texture was freed before; a recorded name whose
      // texture changed now belongs to someone else. A live texture the
      // guard never saw adopted is not its business.
      const uint64_t fp = fingerprint_(name);
      const char* why = nullptr;
      auto it = recorded_.find(name);
      // Say texture 7 was adopted with fingerprint 90. If it still reads 90 it is deleted; 0 means
      // it is already gone, and 55 means the name now carries other content, so both are refused.
      // The record is erased in every case, and a reused name has to be adopted anew.
      if (it != recorded_.end()) {
        if (fp == 0) why = "already freed";
        else if (fp != it->second) why = "given to another owner since it was adopted";
        recorded_.erase(it);
      } else if (fp == 0) {
        why = "already freed";
      }
      if (why) {
        refusals_.push_back("texture " + std::to_string(name) + " freed at " + reason + ": " + why);
        refused = refusals_.back();
      }
    }
    // The hook is copied here and called after the lock is released, so it may use the guard
    // itself.
    if (refused.empty()) remove = remove_;
  }
  if (!refused.empty()) {
    LogMsg("[TextureGuard] REFUSED: " + refused);
    return;
  }
  if (remove) remove(name, reason);
}

std::vector<std::string> StripTextureGuard::Refusals() {
  std::lock_guard<std::mutex> lk(mutex_);
  return refusals_;
}

}  // namespace StripTextures

namespace {

// Walks the rows without locking, so the caller holds the store's lock. It covers every layer and
// frame, since one texture may be listed in several places.
bool AnyRowLists(const PlaylistManager& store, uint32_t texture) {
  for (const auto& r : store.rows_unlocked())
    for (const auto& [layer, frames] : r.timeline_thumbnails)
      for (const auto& [frame, name] : frames)
        if (name == texture) return true;
  return false;
}

}  // namespace

void AdoptStripTexture(uint32_t texture) { StripTextures::StripTextureGuard::Instance().Adopt(texture); }

void FreeGuardedTexture(uint32_t texture, const std::string& tag) { FreeStripTexture(texture, tag); }

// The check and the release happen under one lock, so no row can start listing the texture in
// between.
void ReleaseDroppedStripTexture(PlaylistManager& store, uint32_t texture, const std::string& tag) {
  std::lock_guard<std::recursive_mutex> lk(store.lock);
  if (texture == 0 || AnyRowLists(store, texture)) return;
  FreeStripTexture(texture, tag);
}

bool AddTimelineThumbnail(PlaylistManager& store, uint64_t r, const std::string& path, int32_t layer, int32_t frame,
                          uint32_t t) {
  std::lock_guard<std::recursive_mutex> lk(store.lock);
  if (r >= store.size()) return false;
  PlaylistItem& row = store[static_cast<size_t>(r)];
  if (NormalizePath(path) != NormalizePath(row.path)) return false;
  // Indexing creates the slot with 0 if it is new, hence an old value of 0 means nothing was
  // replaced.
  auto& slot = row.timeline_thumbnails[layer][frame];
  const uint32_t old = slot;
  slot = t;
  AdoptStripTexture(t);
  // The slot already holds the new texture, so the scan finds the old one only if another place
  // lists it.
  if (old != 0 && old != t && !AnyRowLists(store, old)) FreeStripTexture(old, "PlaylistManager::AddTimelineThumbnail");
  store.NotifyItemModified(static_cast<size_t>(r), row);
  return true;
}

// The row belongs to g_playlist and the caller holds its lock, because the strip is changed before
// this function locks anything.
void PublishTimelineThumbnail(int32_t index, PlaylistItem& row, int32_t layer, int32_t frame, uint32_t t) {
  auto& frames = row.timeline_thumbnails[layer];
  auto it = frames.find(frame);
  const uint32_t old = it == frames.end() ? 0 : it->second;
  if (it != frames.end() && old == t) return;
  // A zero texture is not allowed to be the first entry of an empty strip.
  if (frames.empty() && t == 0) return;
  frames[frame] = t;
  AdoptStripTexture(t);
  if (index == g_current_playlist_idx.load() && layer == g_active_layer_idx.load()) {
    std::lock_guard<std::mutex> lk(g_thumbnails_mut_a);
    g_thumbnails_a[frame] = t;
  }
  ReleaseDroppedStripTexture(g_playlist, old, "PublishTimelineThumbnail");
}

// Files the texture in the layer's map and, if that layer is shown, in the view, and returns what
// it displaced without duplicates or zeros. With 11 in the layer, 12 in the view and 20 coming in,
// a shown layer returns 11 and 12. If the layer is hidden and the view still shows 11, nothing is
// returned, so 11 is not freed while visible.
std::vector<uint32_t> ReplaceThumbnailTexture(std::map<int32_t, uint32_t>& m, std::map<int32_t, uint32_t>& v,
                                              bool shows, int32_t f, uint32_t t) {
  std::vector<uint32_t> result;
  auto add = [&](uint32_t x) {
    for (uint32_t e : result)
      if (e == x) return;
    result.push_back(x);
  };
  auto mi = m.find(f);
  if (mi != m.end() && mi->second != 0 && mi->second != t) add(mi->second);
  m[f] = t;
  auto vi = v.find(f);
  if (shows) {
    if (vi != v.end() && vi->second != 0 && vi->second != t) add(vi->second);
    v[f] = t;
  } else if (vi != v.end()) {
    const uint32_t shown = vi->second;
    std::vector<uint32_t> kept;
    for (uint32_t e : result)
      if (e != shown) kept.push_back(e);
    result.swap(kept);
  }
  return result;
}

uint32_t PickItemThumbnail(const std::map<int32_t, uint32_t>& m, int32_t f, uint32_t fallback) {
  // INT32_MIN asks for no particular frame: the fallback is preferred, then the first texture that
  // is not zero.
  if (f == INT32_MIN) {
    if (fallback != 0) return fallback;
    for (const auto& [frame, t] : m)
      if (t != 0) return t;
    return 0;
  }
  auto it = m.find(f);
  // The fallback replaces only a missing frame; an entry of 0 is returned as it is.
  return it == m.end() ? fallback : it->second;
}

uint32_t PickThumbnailNearestFrame(const std::map<int32_t, uint32_t>& m, int32_t f, uint32_t fallback) {
  auto exact = m.find(f);
  if (exact != m.end()) return exact->second;
  if (m.empty()) return fallback;
  auto above = m.upper_bound(f);
  if (above == m.end()) return m.rbegin()->second;
  if (above == m.begin()) return m.begin()->second;
  auto below = std::prev(above);
  // The distances are 64-bit so that frames far apart cannot overflow. A tie goes to the earlier
  // frame: for 10 between 8 and 12, both are 2 away and 8 is picked.
  const int64_t da = static_cast<int64_t>(above->first) - f, db = static_cast<int64_t>(f) - below->first;
  return da < db ? above->second : below->second;
}
