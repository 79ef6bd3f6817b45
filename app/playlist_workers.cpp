/*
 * Runs two background writers, for playback history and playlist autosaves. History is loaded and
 * autosaving deferred before the matching thread starts; at close each writer's join comes before
 * the final write of its data.
 */
#include "app/playlist_workers.h"

#include "app/close_plan.h"
#include "app/core/thread_names.h"
#include "playlist/playback_history.h"
#include "playlist/playlist_manager.h"

PlaylistWorkers StartPlaylistWorkers() {
  PlaylistWorkers w;
  LoadPlaybackHistoryAtStart();
  w.history = ThreadNames::StartNamedThread("vp-history", PlaybackHistoryWriterThread);
  g_playlist.SetAutoSaveDeferred(true);
  w.autosave = ThreadNames::StartNamedThread("vp-autosave", PlaylistAutoSaveWriterThread);
  return w;
}

void StopPlaylistWorkers(PlaylistWorkers& w) {
  CloseFast::JoinForClose(w.history, "the history writer");
  WritePlaybackHistoryAtClose();
  CloseFast::JoinForClose(w.autosave, "the autosave writer");
  g_playlist.FlushPendingAutoSave(true);
}
