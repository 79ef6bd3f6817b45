#include <algorithm>
#include <chrono>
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

}  // namespace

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
  if (known) item.grading = grade;
  return item;
}

void EnqueueTrackBVideoThumbnail(std::vector<uint8_t> pixels, int32_t height, int32_t frame, const std::string& path) {
  if (pixels.empty() || height <= 0) return;
  std::vector<float> raw(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) raw[i] = float(pixels[i]) / 255.0f;
  const int64_t generation = g_regrade_generation_b.load();
  const PlaylistItem item = TrackBThumbnailItem(CurrentTrackBClipIdentity());
  int32_t w = kThumbnailWidth, h = height;
  std::vector<uint8_t> out;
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
  thumbnail_queue_b.push(std::move(d));
}

void RunTrackBMovieThumbnails(std::string path) {
  FFmpegDecoder dec;
  if (!dec.Open(path, 1, 0.125f, false)) return;
  const int64_t n = dec.frame_count;
  if (n >= 1) {
    const int32_t step = PreGenPlan::EveryFrameStep(int32_t(std::min<int64_t>(n, INT32_MAX)));
    const std::string mine = Slashes(path);
    for (int64_t f = 0; f < n; f += step) {
      if (!g_application_running.load() || Slashes(TrackBMoviePath()) != mine) break;
      dec.SeekToFrame(int(f), nullptr, false);
      std::vector<uint8_t> px;
      int w = 0, h = 0, number = -1;
      if (dec.ReadNextFrame(px, w, h, number) && w > 0 && h > 0) {
        // No lower bound: a picture 160 times wider than tall makes none.
        const int H = int(float(h) / float(w) * 160.0f);
        std::vector<uint8_t> scaled;
        if (H > 0 && ScalePictureToRgba(px.data(), w, h, dec.has_alpha ? 4 : 3, kThumbnailWidth, H, scaled))
          EnqueueTrackBVideoThumbnail(std::move(scaled), H, int32_t(f), path);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  dec.Close();
}

void StartTrackBMovieStripJob(const std::string& path) {
  stripdetail::JobBegins();
  ThreadNames::StartNamedThread("vp-thumb-b", [path]() {
    RunTrackBMovieThumbnails(path);
    stripdetail::JobEnds();
  }).detach();
}
