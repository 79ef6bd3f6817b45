// Thumbnails in the running player: the workers started at start-up, their
// results turned into textures each pass, and the loop's hooks.
#pragma once

#include <thread>

struct ThumbnailWorkers {
  std::thread list;     // "vp-thumb-list"
  std::thread regrade;  // "vp-thumb-regrad"
};

// Installs the GL texture work and the row request queue, then starts the
// playlist thumbnail worker and the regrade worker. UI thread, with the GL
// context current.
ThumbnailWorkers StartThumbnailWorkers();
// After g_application_running turned false.
void StopThumbnailWorkers(ThumbnailWorkers& workers);

// Once per pass on the UI thread: the results of the workers become textures
// and the pending regrades are sent.
void ThumbnailsPass();
