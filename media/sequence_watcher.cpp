/*
 * Polls the disk for frames added to the shown sequences and publishes the longer lists into the
 * track stores. Each turn sleeps in short steps, asks what the tracks show now, and looks only at
 * tracks showing a sequence, B only in compare mode.
 */
#include "media/sequence_watcher.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "media/sequence_detect.h"

namespace SequenceLogic {

bool WatchStoreOnce(SequenceStore& store, const std::function<void()>& after_detect) {
  // Holding this reference through the slow disk look is what makes the later identity check
  // valid.
  SharedFrames read = store.Get();
  if (!read || read->empty()) return false;  // a cleared store is never extended
  FrameList grown = SequenceGrownOnDisk(*read);
  if (after_detect) after_detect();
  if (grown.empty()) return false;
  // Somebody else changed the store meanwhile: their list wins.
  return store.PublishIfUnchanged(read, std::make_shared<const FrameList>(std::move(grown)));
}

void RunSequenceWatcher(const WatcherTiming& timing, const std::function<bool()>& running) {
  for (;;) {
    // Testing before each short sleep lets a stop take effect after about 100 ms with the default
    // timing, not after the full 20 x 100 ms.
    for (int i = 0; i < timing.steps; ++i) {
      if (!running()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(timing.step_ms));
    }
    if (!running()) return;
    TrackPlace place = CurrentTrackPlace();
    try {
      if (!place.a_shows_movie) WatchStoreOnce(g_sequence_store_a);
      if (place.ab_mode && !place.b_shows_movie) WatchStoreOnce(g_sequence_store_b);
    } catch (const std::exception& e) {
      // The next turn looks again; the stores keep their lists.
      LogMsg(std::string("[SeqWatch] look at the sequences on disk failed: ") + e.what());
    }
    if (timing.after_turn) timing.after_turn();
  }
}

}  // namespace SequenceLogic

void SequenceWatcherThread() {
  SequenceLogic::RunSequenceWatcher({}, [] { return g_application_running.load(); });
}

std::thread StartSequenceWatcher() { return ThreadNames::StartNamedThread("vp-seq-watch", SequenceWatcherThread); }
