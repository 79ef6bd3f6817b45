// Strip textures of rows: where each is filed, when it may be deleted (only
// once no row lists it), and which texture a view shows for a frame. The
// deletes go through the strip-texture guard, which (with VP_TEXTURE_GUARD=1)
// refuses to delete a texture it did not record or whose fingerprint changed.
#pragma once

#include <atomic>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "playlist/playlist_manager.h"

namespace StripTextures {

class StripTextureGuard {
 public:
  static StripTextureGuard& Instance();
  bool On() const { return on_; }
  // GL hooks, installed by the render layer: delete (with the caller that freed
  // the texture), and fingerprint (0 not a texture).
  using RemoveHook = std::function<void(uint32_t name, const std::string& reason)>;
  void SetHooks(RemoveHook remove, std::function<uint64_t(uint32_t)> fingerprint);
  void Adopt(uint32_t name);
  void Free(uint32_t name, const std::string& reason);
  // Every refused free so far, in order.
  std::vector<std::string> Refusals();
  // Tests: switch the guard without the environment.
  void SetOnForTests(bool on);

 private:
  StripTextureGuard();
  std::mutex mutex_;
  bool on_ = false;
  RemoveHook remove_;
  std::function<uint64_t(uint32_t)> fingerprint_;
  std::map<uint32_t, uint64_t> recorded_;
  std::vector<std::string> refusals_;
};

}  // namespace StripTextures

// The row on screen's strip at the layer on screen (a view: clearing it deletes nothing).
extern std::mutex g_thumbnails_mut_a;
extern std::map<int32_t, uint32_t> g_thumbnails_a;
// Width / height of the last timeline thumbnail of each track (0 = unknown);
// set as results arrive, reset when the track's clip changes.
extern std::atomic<float> g_strip_aspect[2];

void PublishTimelineThumbnail(int32_t index, PlaylistItem& row, int32_t layer, int32_t frame, uint32_t texture);
std::vector<uint32_t> ReplaceThumbnailTexture(std::map<int32_t, uint32_t>& layer_map, std::map<int32_t, uint32_t>& view,
                                              bool shows, int32_t frame, uint32_t texture);
uint32_t PickItemThumbnail(const std::map<int32_t, uint32_t>& m, int32_t frame, uint32_t fallback);
uint32_t PickThumbnailNearestFrame(const std::map<int32_t, uint32_t>& m, int32_t frame, uint32_t fallback);

// Filing, adoption and release on the one playlist's rows.
bool AddTimelineThumbnail(PlaylistManager& store, uint64_t row, const std::string& path, int32_t layer,
                          int32_t frame, uint32_t texture);
void AdoptStripTexture(uint32_t texture);
void FreeGuardedTexture(uint32_t texture, const std::string& tag);
void ReleaseDroppedStripTexture(PlaylistManager& store, uint32_t texture, const std::string& tag);
