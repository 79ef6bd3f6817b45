#include "app/routes/thumbnail_wiring.h"

#include <GLFW/glfw3.h>

#include "app/core/close_joins.h"
#include "app/routes/kevo_gpu_twin.h"
#include "color/ocio_config.h"
#include "media/presentation.h"
#include "app/core/thread_names.h"
#include "app/routes/strip_thumbnails.h"
#include "app/routes/thumbnail_gl.h"
#include "playlist/playlist_manager.h"
#include "playlist/playlist_thumbnail_worker.h"
#include "playlist/thumbnail_records.h"
#include "playlist/thumbnail_regrade.h"
#include "playlist/thumbnail_textures.h"
#include "render/grading_shader.h"

namespace {

// Results of each queue turned into textures per pass.
constexpr int kResultsPerPass = 16;

uint64_t g_seen_config_generation = 0;

}  // namespace

ThumbnailWorkers StartThumbnailWorkers() {
  InstallThumbnailTextureGl();
  SetThumbnailRequestHook(&PushThumbnailRequest);
  SetThumbnailTwinReader([](const FrameData& f) { return KevoGpuCpuTwinOf(&f); });
  ThumbnailWorkers w;
  w.list = ThreadNames::StartNamedThread("vp-thumb-list", PlaylistThumbnailWorker);
  w.regrade = ThreadNames::StartNamedThread("vp-thumb-regrad", ThumbnailRegradeWorker);
  g_seen_config_generation = g_ocio.configGeneration;
  return w;
}

void StopThumbnailWorkers(ThumbnailWorkers& w) {
  CloseFast::JoinReaderForClose(w.list, "the playlist thumbnail worker");
  CloseFast::JoinReaderForClose(w.regrade, "the thumbnail regrade worker");
}

void ThumbnailsPass() {
  const double now = glfwGetTime();
  // A colour configuration loaded since the last pass: every card again.
  if (g_ocio.configGeneration != g_seen_config_generation) {
    g_seen_config_generation = g_ocio.configGeneration;
    StartCardRegradePass(g_playlist, now);
  }
  TakeRequestedRegrade(now);
  DispatchRowRegrade(g_playlist, now);
  FeedCardRegradePass(g_playlist, now);
  NoteTrackBGradeForStrips(gdata.grade_b);
  MarkTrackBRegradeFromGrade(gdata.grade_b);
  DispatchTrackBRegrade(now);
  // A card's first drawing would compile the renderer's shader for its
  // picture in the turn of the launch's first picture: it waits for that.
  if (!FirstPictureWaitOver(now)) return;
  // More waiting than a pass takes: the next pass comes at once.
  DrainThumbnailResults(g_playlist, kResultsPerPass);
  if (thumbnail_result_queue.size_approx() > 0 || thumbnail_regrade_result_queue.size_approx() > 0)
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Thumbnail);
}
