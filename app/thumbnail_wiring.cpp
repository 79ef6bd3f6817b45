#include "app/thumbnail_wiring.h"

#include "app/close_plan.h"
#include "app/core/thread_names.h"
#include "app/thumbnail_gl.h"
#include "playlist/playlist_manager.h"
#include "playlist/playlist_thumbnail_worker.h"
#include "playlist/thumbnail_records.h"
#include "playlist/thumbnail_textures.h"

namespace {

// Results of each queue turned into textures per pass.
constexpr int kResultsPerPass = 16;

}  // namespace

ThumbnailWorkers StartThumbnailWorkers() {
  InstallThumbnailTextureGl();
  InstallThumbnailRequestQueue();
  ThumbnailWorkers w;
  w.list = ThreadNames::StartNamedThread("vp-thumb-list", PlaylistThumbnailWorker);
  return w;
}

void StopThumbnailWorkers(ThumbnailWorkers& w) {
  CloseFast::JoinForClose(w.list, "the playlist thumbnail worker");
  if (w.regrade.joinable()) CloseFast::JoinForClose(w.regrade, "the thumbnail regrade worker");
}

void ThumbnailsPass() {
  // More waiting than a pass takes: the next pass comes at once.
  DrainThumbnailResults(g_playlist, kResultsPerPass);
  if (thumbnail_result_queue.size_approx() > 0 || thumbnail_regrade_result_queue.size_approx() > 0)
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Thumbnail);
}
