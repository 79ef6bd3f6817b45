// The sequence watcher "vp-seq-watch": every 2 s it looks whether the
// sequences shown on tracks A and B have gained frames on disk (a render still
// running) and extends their stores.
#pragma once

#include <functional>
#include <thread>

#include "media/sequence_store.h"

namespace SequenceLogic {

// One look at one store: read its list, ask the disk for a larger one and
// publish it only over the very list that was read. `after_detect` runs between
// the two (tests use it to change the store meanwhile). True when published.
bool WatchStoreOnce(SequenceStore& store, const std::function<void()>& after_detect = nullptr);

struct WatcherTiming {
  int step_ms = 100;
  int steps = 20;
  std::function<void()> after_turn;  // called after each look at the stores
};

// The watcher's loop with its timing and stop test; returns when `running`
// turns false.
void RunSequenceWatcher(const WatcherTiming& timing, const std::function<bool()>& running);

}  // namespace SequenceLogic

// Body of "vp-seq-watch": 2 s turns until the application stops.
void SequenceWatcherThread();

// Starts "vp-seq-watch" (once, by the main loop); the caller joins it.
std::thread StartSequenceWatcher();
