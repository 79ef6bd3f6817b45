// The automation commands of track B: "set-track-b", "pin-track-b" and
// "clear-track-b". Track B itself is reached through TrackBCommandServices.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "app/ipc/ipc_dispatch.h"

struct TrackBCommandServices {
  // Puts a movie or a sequence on track B (compare goes on).
  std::function<void(const std::string& path)> put_on_b;
  std::function<bool()> holds_clip;
  // Empties track B as the interface does.
  std::function<void()> clear_b;
  std::atomic<bool>* pinned = nullptr;
};

class RAMCache;

// The services bound to the player's track B and `cache`; `ab_mode` sets
// the loop's compare flag.
TrackBCommandServices PlayerTrackBServices(RAMCache& cache, std::function<void(bool on)> ab_mode);

void RegisterTrackBCommands(IpcCommandHandlers& handlers, const TrackBCommandServices& services);
