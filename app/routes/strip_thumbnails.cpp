/*
 * Connects the strip thumbnail jobs to the player's state and to OpenGL.
 * InstallStripThumbnailHooks hands the libraries their callbacks for textures, scrubbing, alpha,
 * track B's grade and layer switches. Opening a row or giving track B a clip then starts a movie
 * or a sequence job, and DrainStripThumbnails collects the finished pictures. The grade crosses
 * from the UI thread to the strip threads as a copy under a mutex. StopStripWorkers ends the
 * long-lived threads first and then waits a limited time for the jobs.
 */
#include "app/routes/strip_thumbnails.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/close_joins.h"
#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "app/playback_globals.h"
#include "app/routes/thumbnail_gl.h"
#include "color/grading_params.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"
#include "playlist/playlist_manager.h"
#include "playlist/pregen_watcher.h"
#include "playlist/strip_drain.h"
#include "playlist/strip_job_threads.h"
#include "playlist/strip_pregen.h"
#include "playlist/thumbnail_cache.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"
#include "playlist/timeline_thumbnail_worker.h"
#include "playlist/track_b_strip.h"
#include "render/gl_ext.h"

namespace {

// Track B's grade as the UI thread last saw it; the strip threads read this
// copy, never the live grading state.
std::mutex g_track_b_grade_mut;
// Holds default grading values until the first NoteTrackBGradeForStrips call.
GradingParams g_track_b_grade_seen;

// Returns by value, so a job works with one consistent grade even if the UI thread stores a new
// one meanwhile.
GradingParams TrackBGradeSnapshot() {
  std::lock_guard<std::mutex> lk(g_track_b_grade_mut);
  return g_track_b_grade_seen;
}

// Track A's textures follow the picture's samples; track B's are always 8-bit.
uint32_t UploadStripTexture(int32_t w, int32_t h, int32_t pixel_type, const void* px) {
  // 0 means no texture, both for an empty picture and for a failed name allocation below.
  if (w < 1 || h < 1 || !px) return 0;
  // Every type other than half or float is read as 8-bit samples, so a caller with another layout
  // would get a wrong picture.
  if (pixel_type != GL_HALF_FLOAT && pixel_type != GL_FLOAT)
    return MakeThumbnailTexture(w, h, static_cast<const uint8_t*>(px));
  const bool half = pixel_type == GL_HALF_FLOAT;
  GLuint tex = 0;
  glGenTextures_ext(1, &tex);
  if (!tex) return 0;
  glBindTexture_ext(GL_TEXTURE_2D, tex);
  // Unpack alignment is context state that outlives this upload, so it goes back to 4, the OpenGL
  // default, afterwards.
  glPixelStorei_ext(GL_UNPACK_ALIGNMENT, 1);
  // The default minifying filter needs mipmaps; with only level 0 supplied, the texture would be
  // incomplete without this line.
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri_ext(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The internal format keeps the sample type, so values above 1.0 are not clipped on upload.
  glTexImage2D_ext(GL_TEXTURE_2D, 0, half ? GL_RGBA16F : GL_RGBA32F, w, h, 0, GL_RGBA, half ? GL_HALF_FLOAT : GL_FLOAT,
                   px);
  glPixelStorei_ext(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture_ext(GL_TEXTURE_2D, 0);
  return tex;
}

void DeleteTexture(uint32_t tex) { DeleteThumbnailTexture(tex); }

}  // namespace

void InstallStripThumbnailHooks(std::function<bool()> load_alpha) {
  SetStripTextureOps({&UploadStripTexture, &DeleteTexture});
  StripPreGenEnvironment env;
  env.scrubbing = [] { return g_scrubbing_now.load(); };
  env.track_b_grade = &TrackBGradeSnapshot;
  env.load_alpha = std::move(load_alpha);
  SetStripPreGenEnvironment(std::move(env));
  // The cache's pictures are 8-bit: 5121 is neither the half nor the float type, so
  // UploadStripTexture passes them to MakeThumbnailTexture.
  SetThumbCacheTextureHooks(
      [](std::vector<float> px, int32_t& w, int32_t& h, const PlaylistItem& row, std::vector<uint8_t>& out) {
        return ProcessThumbnailPixels(std::move(px), w, h, row, out);
      },
      [](int32_t w, int32_t h, const uint8_t* rgba) { return UploadStripTexture(w, h, 5121, rgba); });
  SequenceLogic::LayerSwitchHooks hooks;
  hooks.swap_thumbnails = &SwapStripThumbnails;
  // The playlist index is read when the layer switches, not when the hook is installed, so the job
  // belongs to the row current at that moment.
  hooks.start_pregeneration = [](int track, int32_t layer, const SequenceLogic::SharedFrames& frames) {
    StartSequenceThumbnailPreGeneration(track, g_current_playlist_idx.load(), layer, frames);
  };
  SequenceLogic::SetLayerSwitchHooks(std::move(hooks));
}

void NoteTrackBGradeForStrips(const GradingParams& grade) {
  std::lock_guard<std::mutex> lk(g_track_b_grade_mut);
  g_track_b_grade_seen = grade;
}

void DrainStripThumbnails() { DrainStripPictures(); }

void StartStripJobsForOpenedRow(int32_t row) {
  PlaylistItem item;
  // The sign test must come before the cast: -1 as size_t would be a huge index. Working on a copy
  // of the item keeps later playlist edits from affecting this call.
  if (row < 0 || !g_playlist.GetItemCopy(size_t(row), item) || item.path.empty()) return;
  if (item.is_video) {
    StartVideoThumbnailPreGeneration(row, 0, item.path);
    return;
  }
  // The frames come from track A's store rather than from the item, so the row's sequence has to
  // be installed before this call.
  StartSequenceThumbnailPreGeneration(0, row, g_active_layer_idx.load(), g_sequence_store_a.Get());
}

void StartTrackBStripJobs() {
  {
    // One lock covers both steps, so another holder of it never sees the textures gone while the
    // old raw pictures remain.
    std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
    ReleaseTrackBStripTextures();
    ClearTrackBRawThumbnails();
  }
  std::string movie;
  {
    // The path is copied in its own scope, so the lock is already released when the job starts.
    std::lock_guard<std::mutex> lk(g_video_path_mut);
    movie = g_video_path_b;
  }
  // A movie path takes precedence: while it is set, track B's sequence store is not looked at, so
  // a sequence gets its strip only once the path is empty.
  if (!movie.empty()) {
    StartTrackBMovieStripJob(movie);
    return;
  }
  // A movie strip still running for the old clip stops.
  NextTrackBStripGeneration();
  StartSequenceThumbnailPreGeneration(1, g_current_playlist_idx.load(), g_active_layer_idx_b.load(),
                                      g_sequence_store_b.Get());
}

StripWorkers StartStripWorkers() {
  StripWorkers w;
  w.watcher = ThreadNames::StartNamedThread("vp-pregen", &PlaylistPreGenerationWatcher);
  w.timeline = ThreadNames::StartNamedThread("vp-thumb-timeln", &TimelineThumbnailWorker);
  return w;
}

// The watcher is woken before it is joined, so that the join need not sit out its wait.
void StopStripWorkers(StripWorkers& w) {
  WakePreGenerationWatcherForShutdown();
  CloseFast::JoinReaderForClose(w.watcher, "the strip pre-generation watcher");
  CloseFast::JoinReaderForClose(w.timeline, "the timeline thumbnail worker");
  StopTrackBStripWorker();
  // The strip jobs see the stop at their next frame and are joined; one
  // still inside a slow read does not hold the quit (the process then ends
  // without its static destructors, so what it reads stays).
  const auto t0 = std::chrono::steady_clock::now();
  // Waits at most about two seconds for the jobs and returns how many are still running; the
  // measured time serves only the log line.
  const int32_t left = JoinStripJobs(std::chrono::seconds(2));
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  if (left > 0)
    LogMsg("[Close] " + std::to_string(left) + " strip thumbnail job(s) still running after " + std::to_string(ms) +
           " ms: left to end with the process");
}
