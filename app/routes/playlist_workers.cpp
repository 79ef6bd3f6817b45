#include "app/routes/playlist_workers.h"

#include "playlist/export_with_images.h"

#include <cstdlib>

#include "app/core/close_joins.h"
#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "playlist/playback_history.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_probes.h"
#include "review/note_image_worker.h"
#include "review/review_notes.h"
#include "ui/shell/notifications.h"

PlaylistWorkers StartPlaylistWorkers() {
  PlaylistWorkers w;
  LoadPlaybackHistoryAtStart();
  w.history = ThreadNames::StartNamedThread("vp-history", PlaybackHistoryWriterThread);
  g_playlist.SetAutoSaveDeferred(true);
  // Loaded playlists show their rows at once; the probes follow on workers.
  g_playlist.probe_rows_later = ProbeListedRowsLater;
  w.autosave = ThreadNames::StartNamedThread("vp-autosave", PlaylistAutoSaveWriterThread);
  w.thumbnails = StartThumbnailWorkers();
  // Note images beside a saved playlist are copied off the UI thread; a copy
  // that failed is said where the user looks.
  NoteAttachmentStoreOfProcess().SetFolderProvider(NoteAttachmentStoreDirOfProfile);
  NoteAttachmentStoreOfProcess().SetCopyDelayMs(NoteCopyDelayMsFromText(std::getenv("VESTREL_TEST_NOTE_COPY_DELAY_MS")));
  NoteAttachmentStoreOfProcess().SetRunner(RunOnNoteImageWorker);
  NoteAttachmentStoreOfProcess().SetNotWrittenReporter(ReportNoteImagesNotWritten);
  return w;
}

void StopPlaylistWorkers(PlaylistWorkers& w) {
  // A save's note images are finished before the process ends.
  WaitNoteImageCopies(10000);
  StopNoteImageWorker();
  StopThumbnailWorkers(w.thumbnails);
  CloseFast::JoinForClose(w.history, "the history writer");
  WritePlaybackHistoryAtClose();
  CloseFast::JoinForClose(w.autosave, "the autosave writer");
  g_playlist.FlushPendingAutoSave(true);
}
