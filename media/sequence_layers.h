// Switching the picture layer a track shows (multi-layer EXR, kvfx AOVs):
// forget the frames asked for the old layer, drop the pending decodes, keep
// the old layer's thumbnails and show the new layer's.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "media/sequence_store.h"

// The layer each track shows (index into the clip's layers).
extern std::atomic<int32_t> g_active_layer_idx;
extern std::atomic<int32_t> g_active_layer_idx_b;

namespace SequenceLogic {

// What the switch does in the layers above (the viewport, the movie threads,
// the thumbnails and their pre-generation). Track 0 is A, 1 is B.
struct LayerSwitchHooks {
  std::function<void()> hide_viewport_glitch;           // track A only
  std::function<void(int track)> reset_last_uploaded;   // last uploaded frame = -1
  std::function<void(int track)> request_movie_seek;    // the track shows a movie
  // Under the track's thumbnail mutex: keep the shown thumbnails under the old
  // layer, clear the shown and requested ones, show the new layer's.
  std::function<void(int track, int32_t old_layer, int32_t new_layer)> swap_thumbnails;
  // Thumbnail pre-generation of the track's sequence for the new layer.
  std::function<void(int track, int32_t layer, const SharedFrames& frames)> start_pregeneration;
};
void SetLayerSwitchHooks(LayerSwitchHooks hooks);
// The frame loop's two, set apart from the others: the track's frame is
// uploaded again in the new layer, and a movie track seeks to the frame on
// screen. Empty functions take them away (the loop is ending).
void SetLayerSwitchPictureHooks(std::function<void(int track)> reset_last_uploaded,
                                std::function<void(int track)> request_movie_seek);

}  // namespace SequenceLogic

// UI thread. Nothing happens when `layer` is already shown.
void SwitchActiveLayer(int track, int32_t layer);
