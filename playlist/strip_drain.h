// The UI thread's drain of strip pictures: the pre-generation jobs' pictures
// (thumbnail_queue for track A, thumbnail_queue_b for track B) and the
// timeline worker's results become strip textures on the rows and on track
// B's strip, unless the clip they were made for is no longer there.
#pragma once

#include <cstdint>
#include <functional>

// The GL side, installed by the player: a texture of RGBA pixels in a GL
// sample type (5121, 5126 or 5131; 0 on failure), and its deletion.
struct StripTextureOps {
  std::function<uint32_t(int32_t w, int32_t h, int32_t pixel_type, const void* pixels)> upload;
  std::function<void(uint32_t texture)> remove;
};
void SetStripTextureOps(StripTextureOps ops);

// One pass's share: at most 8 pictures per track and 32 timeline results.
void DrainStripPictures();

// The layer-switch hook: the track's view shows the new layer's strip; the
// old layer's textures stay filed under it.
void SwapStripThumbnails(int track, int32_t old_layer, int32_t new_layer);
