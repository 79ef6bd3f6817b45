/*
 * Holds the layer index of each track and carries out a layer switch. SwitchActiveLayer stores the
 * new index, then clears the track's frame requests, drains the decode queues and has the
 * thumbnails swapped, in that order. Work belonging to other layers of the program goes through
 * the registered hooks, which sit behind their own mutex and may each be unset.
 */
#include "media/sequence_layers.h"

#include <mutex>

#include "media/decode_workers.h"

std::atomic<int32_t> g_active_layer_idx{0};
std::atomic<int32_t> g_active_layer_idx_b{0};

namespace SequenceLogic {
namespace {
// Allocated once and never destroyed, so threads still running during static destruction can use
// it.
std::mutex& HooksMutex() {
  static auto* m = new std::mutex;
  return *m;
}
LayerSwitchHooks& Hooks() {
  static auto* h = new LayerSwitchHooks;
  return *h;
}
}  // namespace

// An empty picture hook means "keep the present one" here, so those two can be removed only
// through SetLayerSwitchPictureHooks.
void SetLayerSwitchHooks(LayerSwitchHooks hooks) {
  std::lock_guard<std::mutex> lock(HooksMutex());
  // The frame loop's own two stay when the thumbnail side is set again.
  if (!hooks.reset_last_uploaded) hooks.reset_last_uploaded = Hooks().reset_last_uploaded;
  if (!hooks.request_movie_seek) hooks.request_movie_seek = Hooks().request_movie_seek;
  Hooks() = std::move(hooks);
}

void SetLayerSwitchPictureHooks(std::function<void(int track)> reset_last_uploaded,
                                std::function<void(int track)> request_movie_seek) {
  std::lock_guard<std::mutex> lock(HooksMutex());
  Hooks().reset_last_uploaded = std::move(reset_last_uploaded);
  Hooks().request_movie_seek = std::move(request_movie_seek);
}

}  // namespace SequenceLogic

void SwitchActiveLayer(int track, int32_t layer) {
  SequenceLogic::LayerSwitchHooks hooks;
  {
    std::lock_guard<std::mutex> lock(SequenceLogic::HooksMutex());
    // Copied so that the hooks run without HooksMutex and may themselves set hooks.
    hooks = SequenceLogic::Hooks();
  }
  const bool b = track == 1;
  std::atomic<int32_t>& current = b ? g_active_layer_idx_b : g_active_layer_idx;
  const int32_t old_layer = current.load();
  if (old_layer == layer) return;
  current = layer;
  if (!b && hooks.hide_viewport_glitch) hooks.hide_viewport_glitch();

  SequenceLogic::TrackPlace place = SequenceLogic::CurrentTrackPlace();
  const bool movie = b ? place.b_shows_movie : place.a_shows_movie;
  {
    // Both hooks below run with the track's request mutex held, so they must not lock it again.
    std::lock_guard<std::mutex> lock(b ? g_req_mut_b : g_req_mut);
    (b ? g_requested_frames_b : g_requested_frames).clear();
    if (hooks.reset_last_uploaded) hooks.reset_last_uploaded(track);
    if (movie && hooks.request_movie_seek) hooks.request_movie_seek(track);
  }
  DrainDecodeQueues();
  if (hooks.swap_thumbnails) hooks.swap_thumbnails(track, old_layer, layer);

  SequenceLogic::SequenceStore& store = b ? g_sequence_store_b : g_sequence_store_a;
  SequenceLogic::SharedFrames frames = store.Get();
  // Pre-generation is for sequences with at least one frame; a movie track gets none.
  if (!movie && frames && !frames->empty() && hooks.start_pregeneration)
    hooks.start_pregeneration(track, layer, frames);
}
