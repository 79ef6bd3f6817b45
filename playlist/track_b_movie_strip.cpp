/*
 * Fills track B's timeline strip from a movie on one background thread. StartTrackBMovieStripJob
 * raises the strip generation and leaves the job in a single slot; the worker takes it, steps
 * through the movie and pushes each finished thumbnail to thumbnail_queue_b. A running job
 * compares its generation with the global one before each frame, so a newer job ends it early.
 * JobBegins and JobEnds must stay paired, whether a job is run, replaced or discarded by Stop.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>

#include "app/core/app_state.h"
#include "app/core/thread_names.h"
#include "color/input_space_detect.h"
#include "media/ffmpeg_decoder.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/redraw.h"
#include "media/sequence_store.h"
#include "media/strip_scale.h"
#include "playlist/playlist_item.h"
#include "playlist/pregen_plan.h"
#include "playlist/strip_jobs_detail.h"
#include "playlist/strip_pregen.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"
#include "playlist/track_b_strip.h"

namespace {

std::string Slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string TrackBMoviePath() {
  std::lock_guard<std::mutex> lk(g_video_path_mut);
  return g_video_path_b;
}

// The one worker making track B's movie strips: it takes the latest job only.
struct TrackBStripWorker {
  std::mutex mut;
  std::condition_variable wake;
  std::thread thread;
  bool stop = false;
  bool has_job = false;
  std::string path;
  int64_t generation = 0;

  void Loop() {
    std::unique_lock<std::mutex> lk(mut);
    for (;;) {
      wake.wait(lk, [this] { return stop || has_job; });
      if (stop) return;
      // Cleared under the lock and before the run, so a job posted during the run sets it again
      // and is found by the next wait.
      has_job = false;
      // Copied because a new job may overwrite the slot once the lock is released.
      const std::string job_path = path;
      const int64_t job_generation = generation;
      lk.unlock();
      RunTrackBMovieThumbnails(job_path, job_generation);
      stripdetail::JobEnds();
      lk.lock();
    }
  }

  // The mutex is released before the join, since Loop must take it again to see the flag. The join
  // waits for a running job: stop is not tested inside it, only the application flag, the
  // generation and the path are. Resetting stop lets a later job start a fresh thread.
  void Stop() {
    {
      std::lock_guard<std::mutex> lk(mut);
      stop = true;
      if (has_job) stripdetail::JobEnds();  // taken by nobody
      has_job = false;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> lk(mut);
    stop = false;
  }

  ~TrackBStripWorker() { Stop(); }
};

TrackBStripWorker& Worker() {
  static TrackBStripWorker w;
  return w;
}

}  // namespace

std::atomic<int64_t> g_track_b_strip_generation{0};

// fetch_add returns the old value, so one is added to give the caller the number now current: from
// 4 it returns 5.
int64_t NextTrackBStripGeneration() { return g_track_b_strip_generation.fetch_add(1) + 1; }

std::string CurrentTrackBClipIdentity() {
  const std::string movie = TrackBMoviePath();
  return movie.empty() ? g_sequence_store_b.First() : movie;
}

PlaylistItem TrackBThumbnailItem(const std::string& clip_identity) {
  PlaylistItem item;
  item.path = clip_identity;
  item.thumbnail_space_resolved = g_track_b_color_space_resolved.load();
  bool known = false;
  const GradingParams grade = stripdetail::TrackBGrade(&known);
  // With no known grade the item keeps its default grading.
  if (known) item.grading = grade;
  return item;
}

void EnqueueTrackBVideoThumbnail(std::vector<uint8_t> pixels, int32_t height, int32_t frame, const std::string& path,
                                 int64_t strip_generation) {
  if (pixels.empty() || height <= 0) return;
  std::vector<float> raw(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) raw[i] = float(pixels[i]) / 255.0f;
  // Read before the grade itself: if the grade changes in between, the thumbnail carries the older
  // number and does not pass for current.
  const int64_t generation = g_regrade_generation_b.load();
  const PlaylistItem item = TrackBThumbnailItem(CurrentTrackBClipIdentity());
  int32_t w = kThumbnailWidth, h = height;
  std::vector<uint8_t> out;
  // raw is not moved here, because the unprocessed floats are stored beside the finished pixels
  // below.
  if (!ProcessThumbnailPixels(raw, w, h, item, out)) return;
  auto d = std::make_shared<ThumbnailData>();
  d->frame = frame;
  d->width = w;
  d->height = height;
  d->pixels = std::move(out);
  d->raw_pixels = std::move(raw);
  d->raw_width = kThumbnailWidth;
  d->raw_height = height;
  d->pixel_type = 5121;
  d->row = -1;
  d->path = path;
  d->layer = 0;
  d->generation = generation;
  // A negative argument means the caller has no job of its own, so the current strip generation is
  // used.
  d->strip_generation = strip_generation >= 0 ? strip_generation : g_track_b_strip_generation.load();
  thumbnail_queue_b.push(std::move(d));
}

void RunTrackBMovieThumbnails(std::string path, int64_t strip_generation) {
  FFmpegDecoder dec;
  if (!dec.Open(path, 1, 0.125f, false)) return;
  const int64_t n = dec.frame_count;
  if (n >= 1) {
    // The count is capped before narrowing to 32 bits. With a step of 10, a movie of 25 frames
    // gives frames 0, 10 and 20.
    const int32_t step = PreGenPlan::EveryFrameStep(int32_t(std::min<int64_t>(n, INT32_MAX)));
    const std::string mine = Slashes(path);
    for (int64_t f = 0; f < n; f += step) {
      // Both paths have their slashes unified, so the same movie spelt with backslashes does not
      // end the job.
      if (!g_application_running.load() || g_track_b_strip_generation.load() != strip_generation ||
          Slashes(TrackBMoviePath()) != mine)
        break;
      dec.SeekToFrame(int(f), nullptr, false);
      std::vector<uint8_t> px;
      int w = 0, h = 0, number = -1;
      // A frame that cannot be read is left out and the loop goes on to the next step.
      if (dec.ReadNextFrame(px, w, h, number) && w > 0 && h > 0) {
        // No lower bound: a picture 160 times wider than tall makes none.
        const int H = int(float(h) / float(w) * 160.0f);
        // A 1920x1080 picture gives 1080 / 1920 * 160 = 90 rows.
        std::vector<uint8_t> scaled;
        if (H > 0 && ScalePictureToRgba(px.data(), w, h, dec.has_alpha ? 4 : 3, kThumbnailWidth, H, scaled))
          EnqueueTrackBVideoThumbnail(std::move(scaled), H, int32_t(f), path, strip_generation);
      }
      stripdetail::SleepWhileRunning(20);
    }
  }
  dec.Close();
}

void StartTrackBMovieStripJob(const std::string& path) {
  TrackBStripWorker& w = Worker();
  // Raised before the slot is filled, so a job still running ends at its next frame check and
  // frees the worker.
  const int64_t generation = NextTrackBStripGeneration();
  {
    std::lock_guard<std::mutex> lk(w.mut);
    if (!w.has_job) stripdetail::JobBegins();  // a waiting job is replaced, not added
    w.has_job = true;
    w.path = path;
    w.generation = generation;
    // Tested under the mutex, so two callers cannot both start a thread. It holds for the first
    // job and for the first after a Stop.
    if (!w.thread.joinable())
      w.thread = ThreadNames::StartNamedThread("vp-thumb-b", [&w] { w.Loop(); });
  }
  w.wake.notify_all();
}

void StopTrackBStripWorker() { Worker().Stop(); }
