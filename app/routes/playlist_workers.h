// The playlist's own workers of the main program: "vp-history" writes the
// playback history, "vp-autosave" writes the playlist's safety copy, and the
// thumbnail workers make the rows' pictures.
#pragma once

#include <thread>

#include "app/routes/thumbnail_wiring.h"

struct PlaylistWorkers {
  std::thread history;
  std::thread autosave;
  ThumbnailWorkers thumbnails;
};

// Reads the playback history, puts the autosave in deferred mode (the writer
// thread writes) and starts both threads. They run while the application runs.
PlaylistWorkers StartPlaylistWorkers();

// After g_application_running turned false: joins the history writer, writes
// the last history, joins the autosave writer and writes what is pending.
void StopPlaylistWorkers(PlaylistWorkers& workers);
