#include "media/sequence_layers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "media/decode_workers.h"
#include "media/frame_queues.h"

namespace {

using namespace SequenceLogic;

// Records what the switch asked of the layers above, and keeps per-layer
// thumbnail sets the way the thumbnail store does.
struct Recorder {
  std::vector<std::string> calls;
  std::map<int32_t, std::string> kept;  // layer -> thumbnails kept for it
  std::string shown;
  int made = 0;  // thumbnails made from scratch

  LayerSwitchHooks Hooks() {
    LayerSwitchHooks h;
    h.hide_viewport_glitch = [this] { calls.push_back("glitch"); };
    h.reset_last_uploaded = [this](int t) { calls.push_back("upload" + std::to_string(t)); };
    h.request_movie_seek = [this](int t) { calls.push_back("seek" + std::to_string(t)); };
    h.swap_thumbnails = [this](int t, int32_t from, int32_t to) {
      calls.push_back("thumbs" + std::to_string(t));
      kept[from] = shown;
      auto it = kept.find(to);
      if (it != kept.end()) {
        shown = it->second;
      } else {
        shown = "layer" + std::to_string(to);
        ++made;
      }
    };
    h.start_pregeneration = [this](int t, int32_t layer, const SharedFrames& f) {
      calls.push_back("pregen" + std::to_string(t) + ":" + std::to_string(layer) + ":" + std::to_string(f->size()));
    };
    return h;
  }
};

TEST(SequenceLayers, SwitchForgetsRequestsDropsDecodesAndKeepsThumbnails) {
  Recorder rec;
  SetLayerSwitchHooks(rec.Hooks());
  SetTrackPlaceReader([] { return TrackPlace{false, false, true}; });
  g_sequence_store_b.Install({"/s/b.0001.exr", "/s/b.0002.exr"});
  g_active_layer_idx_b = 0;
  rec.shown = "layer0";
  rec.kept.clear();

  // Same layer: nothing at all.
  const FrameID a_frame("/s/a.0001.exr", 5, 0);
  ForgetRequest(a_frame);
  ASSERT_TRUE(RequestOnce(a_frame));
  {
    std::lock_guard<std::mutex> lock(g_req_mut_b);
    g_requested_frames_b.insert({ClipIdFor("seq_b_/s/b.0001.exr"), 0, 0});
  }
  SwitchActiveLayer(1, 0);
  EXPECT_TRUE(rec.calls.empty());

  EnqueueDecodeRequest(FrameID("seq_b_/s/b.0001.exr", 1, 0), 0);
  EnqueueDecodeRequest(FrameID("seq_b_/s/b.0001.exr", 2, 0), 1);
  SwitchActiveLayer(1, 2);
  EXPECT_EQ(g_active_layer_idx_b.load(), 2);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"upload1", "thumbs1", "pregen1:2:2"}));
  {
    std::lock_guard<std::mutex> lock(g_req_mut_b);
    EXPECT_TRUE(g_requested_frames_b.empty());
  }
  EXPECT_FALSE(RequestOnce(a_frame)) << "track A's requests stay";
  FrameID left;
  EXPECT_FALSE(decode_queue.try_dequeue(left));
  EXPECT_FALSE(priority_decode_queue.try_dequeue(left));

  // Away and back: the kept thumbnails come back without being made again.
  SwitchActiveLayer(1, 0);
  EXPECT_EQ(rec.shown, "layer0");
  SwitchActiveLayer(1, 2);
  EXPECT_EQ(rec.shown, "layer2");
  EXPECT_EQ(rec.made, 1);

  // Track A showing a movie: the glitch is hidden, the movie seeks, no
  // pre-generation for a sequence that is not shown.
  rec.calls.clear();
  SetTrackPlaceReader([] { return TrackPlace{true, false, false}; });
  g_sequence_store_a.Install({"/s/a.0001.exr"});
  g_active_layer_idx = 0;
  SwitchActiveLayer(0, 1);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"glitch", "upload0", "seek0", "thumbs0"}));

  SetLayerSwitchHooks({});
  SetTrackPlaceReader(nullptr);
  g_sequence_store_a.Clear();
  g_sequence_store_b.Clear();
  g_active_layer_idx = 0;
  g_active_layer_idx_b = 0;
}

}  // namespace
