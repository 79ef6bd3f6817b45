/*
 * Makes the strip thumbnails of a movie on a background thread. StartVideoThumbnailPreGeneration
 * checks the row and starts the thread; the job then takes each planned frame from the RAM cache,
 * the disk cache or its own decoder, scales it to 160 pixels wide, applies the row's grade and
 * pushes the result to the thumbnail queue. The playlist lock is held only to copy the row's
 * settings at the start and to mark the layer at the end, so the row may change in between and is
 * checked again.
 */
#include <chrono>
#include <memory>
#include <thread>

#include "app/core/app_state.h"
#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "media/disk_cache.h"
#include "media/ffmpeg_decoder.h"
#include "media/movie_thread_a.h"
#include "media/ram_cache.h"
#include "media/redraw.h"
#include "media/source_signature.h"
#include "media/strip_scale.h"
#include "playlist/playlist_manager.h"
#include "playlist/pregen_plan.h"
#include "playlist/strip_job_threads.h"
#include "playlist/strip_jobs_detail.h"
#include "playlist/strip_pregen.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"
#include "playlist/thumbnail_regrade.h"

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct MoviePreGenJob {
  std::string path;
  int32_t row = -1;
  int32_t layer = 0;
};

// An 8-bit picture of the frame from the RAM cache; GPU forms and float tiers
// are not pictures this job can scale. The shared reference keeps the
// cache's buffer alive, so the job reads the full-size picture where it is
// instead of copying it first.
bool FromRam(const FrameID& id, SharedPixels& held, size_t& bytes, int& w, int& h) {
  RAMCache* cache = g_ram_cache_ptr.load();
  if (!cache) return false;
  // The caller's reference is set only on success. RunMovieJob uses a null one to tell that the
  // picture is in its own buffer.
  SharedPixels buf;
  {
    // The lock covers only the lookup and the copying of the reference, so scaling does not hold
    // up other users of the cache.
    std::lock_guard<std::mutex> lk(cache->mutex());
    const RAMCache::CacheEntry* e = cache->find_locked(id);
    if (!e || !e->frame) return false;
    const FrameData& f = *e->frame;
    if (f.state != FrameData::kComplete || !f.pixels || f.gpu_tag == GpuTag::kYuvPlanes ||
        f.gpu_tag == GpuTag::kProResPacket || f.gl_type != GlType::kUnsignedByte || f.width <= 0 || f.height <= 0)
      return false;
    // A 1920 by 1080 picture without alpha needs 6,220,800 bytes. A shorter buffer is refused,
    // since scaling would read past its end.
    bytes = size_t(f.width) * size_t(f.height) * (f.has_alpha ? 4 : 3);
    if (f.pixels->size() < bytes) return false;
    buf = f.pixels;
    w = f.width;
    h = f.height;
  }
  held = std::move(buf);
  return true;
}

bool FromDiskCache(const FrameID& id, const std::string& path, std::vector<uint8_t>& px, int& w, int& h) {
  DiskCache* disk = g_disk_cache.load();
  if (!disk || !disk->has_frame(id)) return false;
  SharedFrame frame = MakeFrame();
  frame->id = id;
  if (!disk->read_frame(id, frame, -1.0f, SourceSignature(path), nullptr) || !frame->pixels) return false;
  // Takes the smaller of the stated count and the real size, so the copy cannot run past the
  // buffer.
  const size_t n = std::min<size_t>(frame->byte_count, frame->pixels->size());
  px.assign(frame->pixels->begin(), frame->pixels->begin() + std::ptrdiff_t(n));
  w = frame->width;
  h = frame->height;
  return w > 0 && h > 0;
}

void RunMovieJob(MoviePreGenJob job) {
  {
    std::lock_guard<std::mutex> lk(g_pregen_mut);
    // Listed before the wait below, so the path shows as being generated during the delay as well.
    // It is removed at the end even if the movie does not open.
    g_generating_paths.insert(job.path);
  }
  stripdetail::SleepWhileRunning(1500);
  FFmpegDecoder dec;
  if (g_application_running.load() && dec.Open(job.path, 1, 0.125f, false)) {
    const std::vector<int32_t> frames = PreGenPlan::MovieFrames(dec.frame_count);
    PlaylistItem snapshot;
    {
      // The grade is copied once and used for all frames, which leaves the lock free while
      // decoding. If the row is gone by now, the default settings apply.
      std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
      if (job.row >= 0 && size_t(job.row) < g_playlist.size()) snapshot = g_playlist.GradingSnapshot(size_t(job.row));
    }
    ThumbnailSource source;
    source.color_space_resolved = snapshot.thumbnail_space_resolved || snapshot.color_space_user_set;
    source.apply_grade = true;
    source.grade = snapshot.grading;
    bool pushed = false;
    auto keep_going = [] { return g_application_running.load(); };
    // One picture buffer for the whole job: a frame from the disk cache is a
    // full-size picture, and a fresh buffer per frame cost more in page
    // faults than the copy and the scaling together.
    std::vector<uint8_t> px;
    std::vector<uint8_t> scaled;
    for (int32_t f : frames) {
      if (!g_application_running.load()) break;
      if (g_is_playing_state.load() || stripdetail::ScrubbingNow()) SleepMs(100);
      const FrameID id(job.path, f, 0);
      int w = 0, h = 0;
      SharedPixels cached;
      size_t cached_bytes = 0;
      // The sources are tried in order and the first success ends the chain, so the decoder is
      // used only when both caches miss.
      bool got = FromRam(id, cached, cached_bytes, w, h) || FromDiskCache(id, job.path, px, w, h);
      // The first try reads the frame directly. The next four wait 75, 150, 225 and 300 ms, seek
      // again and read the next picture, so a failing frame costs 750 ms of waiting before it is
      // skipped.
      for (int attempt = 1; !got && attempt <= 5 && g_application_running.load(); ++attempt) {
        int number = -1;
        if (attempt == 1) {
          got = dec.ReadFrameAt(f, px, w, h, number, keep_going);
        } else {
          SleepMs(75 * (attempt - 1));
          dec.SeekToFrame(f, nullptr, false);
          got = dec.ReadNextPicture(px, w, h, number);
        }
        got = got && w > 0 && h > 0;
      }
      if (!got) {
        SleepMs(30);
        continue;
      }
      // Keeps the aspect ratio: 1920 by 1080 gives 90. The lower bound of 1 prevents a zero height
      // for extremely wide pictures.
      const int H = std::max(1, int(float(h) / float(w) * 160.0f));
      const uint8_t* picture = cached ? cached->data() : px.data();
      const size_t picture_bytes = cached ? cached_bytes : px.size();
      // The pixel format is inferred from the size: anything below four bytes per pixel is read as
      // three.
      const int bpp = picture_bytes < size_t(w) * size_t(h) * 4 ? 3 : 4;
      const bool scaled_ok = ScalePictureToRgba(picture, w, h, bpp, 160, H, scaled);
      // Gives up the hold on the full-size cache buffer as soon as scaling is done. The picture
      // pointer may dangle from here on and must not be used.
      cached.reset();
      if (!scaled_ok) {
        SleepMs(30);
        continue;
      }
      std::vector<float> raw(scaled.size());
      for (size_t k = 0; k < scaled.size(); ++k) raw[k] = float(scaled[k]) / 255.0f;
      int32_t ow = 160, oh = H;
      std::vector<uint8_t> out;
      // A frame that cannot be processed is skipped and the rest of the strip goes on.
      if (!ProcessThumbnailPixels(raw, ow, oh, source, snapshot, out)) continue;
      auto d = std::make_shared<ThumbnailData>();
      d->frame = f;
      d->width = ow;
      d->height = H;
      d->pixels = std::move(out);
      d->raw_pixels = std::move(raw);
      d->raw_width = 160;
      d->raw_height = H;
      d->pixel_type = 5121;
      d->row = job.row;
      d->path = job.path;
      d->layer = job.layer;
      d->generation = 0;
      thumbnail_queue.push(std::move(d));
      pushed = true;
      // The pause keeps the job from competing with playback. Paused, it
      // only spread the strip over seconds of a machine the user left
      // idle: the strip is made at once and the player is quiet sooner.
      if (g_is_playing_state.load() || stripdetail::ScrubbingNow()) SleepMs(30);
    }
    bool regrade = false;
    {
      std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
      if (job.row >= 0 && size_t(job.row) < g_playlist.size()) {
        PlaylistItem& r = g_playlist[size_t(job.row)];
        // Rows can move while the job runs, so the index alone proves nothing. The layer is marked
        // only if the row still shows the same path.
        if (NormalizePath(job.path) == NormalizePath(r.path)) {
          r.pregenerated_layers[job.layer] = true;
          // The thumbnails carry the grade from the snapshot. If the row's grade has changed since
          // and at least one picture was pushed, they need grading again.
          regrade = pushed && ThumbnailGradeDiffers(snapshot.grading, r.grading);
        }
      }
    }
    // Requested after the block above has released the playlist lock.
    if (regrade) RequestRowRegrade(job.row);
  }
  {
    std::lock_guard<std::mutex> lk(g_pregen_mut);
    g_generating_paths.erase(job.path);
  }
  dec.Close();
}

}  // namespace

void StartVideoThumbnailPreGeneration(int32_t row, int32_t layer, const std::string& path) {
  {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    if (row < 0 || size_t(row) >= g_playlist.size()) return;
  }
  MoviePreGenJob job{path, row, layer};
  // Called before the thread exists, so the job is already registered however late the thread
  // starts. JobEnds is its counterpart on that thread.
  stripdetail::JobBegins();
  // The closure shares ownership of the job, which keeps it alive after this function has
  // returned.
  auto shared = std::make_shared<MoviePreGenJob>(std::move(job));
  stripdetail::StartJobThread("vp-pregen-video", [shared] {
    RunMovieJob(std::move(*shared));
    stripdetail::JobEnds();
  });
}
