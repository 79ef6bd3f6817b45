/*
 * Holds track B's strip: texture names per layer and frame, the view being shown, and the raw
 * float pixels kept for one clip. Textures may be named by both the layers and the view, so the
 * freeing code gathers distinct names first. The raw store keeps a running byte total that must
 * change with each entry. TrackBSheetNow locks g_thumbnails_mut_b itself, so its caller must not
 * already hold that mutex.
 */
#include "playlist/track_b_strip.h"

#include <algorithm>
#include <set>

#include "app/core/text.h"
#include "media/proxy_resample.h"
#include "media/sequence_layers.h"
#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_pixels.h"

std::mutex g_thumbnails_mut_b;
std::map<int32_t, std::map<int32_t, uint32_t>> g_layer_thumbnails_b;
std::map<int32_t, uint32_t> g_thumbnails_b;
TrackBRawThumbnails g_track_b_raw_thumbnails;

namespace StripTextures {

std::vector<uint32_t> TrackBDisplacedToFree(const std::vector<uint32_t>& candidates,
                                            const std::map<int32_t, std::map<int32_t, uint32_t>>& layers,
                                            const std::map<int32_t, uint32_t>& view) {
  // A set, so a name listed twice is returned once. Candidates 5, 5, 7 and 0 with 7 still in the
  // view give just 5; 0 means no texture.
  std::set<uint32_t> out;
  for (uint32_t c : candidates) {
    if (c == 0) continue;
    bool held = false;
    for (const auto& [layer, frames] : layers)
      for (const auto& [index, name] : frames)
        if (name == c) held = true;
    for (const auto& [index, name] : view)
      if (name == c) held = true;
    if (!held) out.insert(c);
  }
  return {out.begin(), out.end()};
}

}  // namespace StripTextures

void ReleaseTrackBStripTextures() {
  // Collected as distinct names, because freeing a texture once per map entry would free a shared
  // one twice.
  std::set<uint32_t> names;
  for (const auto& [layer, frames] : g_layer_thumbnails_b)
    for (const auto& [index, name] : frames)
      if (name) names.insert(name);
  for (const auto& [index, name] : g_thumbnails_b)
    if (name) names.insert(name);
  for (uint32_t n : names) FreeStripTexture(n, "track B");
  g_layer_thumbnails_b.clear();
  g_thumbnails_b.clear();
}

// Replacing the whole struct resets clip, layers and byte total together.
void ClearTrackBRawThumbnails() { g_track_b_raw_thumbnails = TrackBRawThumbnails(); }

void StoreTrackBRawThumbnail(const std::string& clip, int32_t layer, int32_t index, std::vector<float> pixels,
                             int32_t width, int32_t height) {
  if (pixels.empty() || width < 1 || height < 1) return;
  // Four floats per pixel are required: 160x90 must come with 57600 values.
  if (pixels.size() != size_t(width) * size_t(height) * 4) {
    NoteRawThumbnailRefused("store", pixels.size(), width, height);
    return;
  }
  if (clip.empty()) return;
  // The store serves one clip at a time, so pixels of another clip empty it first.
  if (NormalizePath(g_track_b_raw_thumbnails.clip) != NormalizePath(clip)) {
    g_track_b_raw_thumbnails = TrackBRawThumbnails();
    g_track_b_raw_thumbnails.clip = clip;
  }
  if (width > kTrackBRawMaxWidth) {
    // Height shrinks in proportion, so twice the maximum width halves it, but never below 1. The
    // product is taken in 64 bits so that it cannot overflow.
    const int32_t h = std::max<int32_t>(1, int32_t(int64_t(height) * kTrackBRawMaxWidth / width));
    pixels = ResizeFloatNN(pixels, width, height, kTrackBRawMaxWidth, h);
    if (pixels.empty()) return;
    width = kTrackBRawMaxWidth;
    height = h;
  }
  auto& frames = g_track_b_raw_thumbnails.layers[layer];
  const auto found = frames.find(index);
  const uint64_t add = uint64_t(pixels.size()) * sizeof(float);
  uint64_t& total = g_track_b_raw_thumbnails.bytes;
  if (found == frames.end()) {
    // A new entry that would pass the limit is refused, and nothing already stored is pushed out
    // for it.
    if (total + add > kTrackBRawMaxBytes) {
      // The lookup above created the layer if it was missing; an empty one is removed again.
      if (frames.empty()) g_track_b_raw_thumbnails.layers.erase(layer);
      return;
    }
    total += add;
    frames.emplace(index, TrackBRawThumbnail{std::move(pixels), width, height});
    return;
  }
  // The old entry's bytes leave the total as the new ones join: 1000 with 400 replaced by 300
  // becomes 900.
  total = total - uint64_t(found->second.pixels.size()) * sizeof(float) + add;
  found->second = TrackBRawThumbnail{std::move(pixels), width, height};
}

uint32_t TrackBStripTexture(int32_t layer, int32_t index) {
  // Looked up with find, so asking for a missing layer or frame returns 0 without adding an entry.
  auto l = g_layer_thumbnails_b.find(layer);
  if (l == g_layer_thumbnails_b.end()) return 0;
  auto f = l->second.find(index);
  return f == l->second.end() ? 0 : f->second;
}

std::vector<TrackBSheetEntry> TrackBSheetNow() {
  std::vector<TrackBSheetEntry> out;
  const int32_t layer = g_active_layer_idx_b.load();
  std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
  const auto raw_layer = g_track_b_raw_thumbnails.layers.find(layer);
  for (const auto& [frame, tex] : g_thumbnails_b) {
    if (tex == 0) continue;
    TrackBSheetEntry e;
    e.frame = frame;
    e.texture = tex;
    // The texture comes from the view, while the raw pixels are looked up under the active layer,
    // so an entry can have one without the other.
    e.has_raw = raw_layer != g_track_b_raw_thumbnails.layers.end() && raw_layer->second.count(frame) != 0;
    out.push_back(e);
  }
  return out;
}
