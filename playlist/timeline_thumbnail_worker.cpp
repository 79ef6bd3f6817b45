/*
 * Makes single thumbnails on one worker thread. A request goes to MovieRaw, which tries the RAM
 * cache before the decoder, or to PictureRaw for stills and sequences. Both return raw float
 * pixels of thumbnail width with the height in H, or nothing on failure. Answer then processes
 * them for the request's item and queues the result, failed or not. The open decoder and the last
 * sequence listing stay in WorkerState between requests, so a run of requests for one path reuses
 * them.
 */
#include "playlist/timeline_thumbnail_worker.h"

#include <chrono>
#include <string>
#include <thread>

#include "app/core/app_state.h"
#include "app/core/loop_turns.h"
#include "app/core/thread_names.h"
#include "color/cpu_grade.h"
#include "color/input_space_detect.h"
#include "media/ffmpeg_decoder.h"
#include "media/movie_thread_a.h"
#include "media/proxy_resample.h"
#include "media/ram_cache.h"
#include "media/sequence_detect.h"
#include "media/still_decode.h"
#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"

namespace TimelineThumbnails {

// Reading on pays only if no keyframe lies between the position and the target. With keyframes 0
// and 50 and p at 10, frame 40 is read on to (keyframe 0 is behind p), while frame 60 is sought
// because keyframe 50 is a nearer start.
bool ReadsOn(int32_t t, int32_t p, bool always_seek, bool intra_only, const std::vector<int32_t>& keyframes,
             int32_t last_index_frame) {
  if (always_seek || p < 0 || t < p) return false;
  if (intra_only) return t == p;
  int32_t k = -1;
  if (t <= last_index_frame)
    for (int32_t kf : keyframes) {
      if (kf > t) break;
      k = kf;
    }
  // No keyframe is known for this target, so distance decides: from 100, frame 148 is read on to
  // and frame 149 is sought.
  if (k == -1) return t - p <= 48;
  return p >= k;
}

}  // namespace TimelineThumbnails

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Used by the worker thread alone, so it needs no lock.
struct WorkerState {
  FFmpegDecoder decoder;
  std::string decoder_path;
  bool decoder_used = false;
  std::string listing_path;
  std::vector<std::string> listing;
};

// The decoder's next frame, as its own reads count it; -1 when unknown.
int32_t DecoderPosition(const FFmpegDecoder& d) {
  if (!d.IsOpen()) return -1;
  return d.frame_ready ? d.ready_frame : d.after_last_read;
}

bool ReadMovieFrame(WorkerState& s, int32_t t, std::vector<uint8_t>& px, int& w, int& h) {
  FFmpegDecoder& d = s.decoder;
  if (!d.IsOpen()) return false;
  d.BuildKeyframeList();
  // Once fail_frame is set, each request for this decoder seeks instead of reading on.
  const bool always_seek = d.fail_frame >= 0;
  auto keep_going = [] { return g_application_running.load(); };
  int number = -1;
  if (TimelineThumbnails::ReadsOn(t, DecoderPosition(d), always_seek, d.intra_only, d.keyframes, d.last_index_frame))
    return d.ReadFrameAt(t, px, w, h, number, keep_going);
  d.SeekToFrame(t, [] { return !g_application_running.load(); }, false);
  const bool ok = d.ReadNextPicture(px, w, h, number);
  // The next request judges its distance from here. After a failed read the position is unknown,
  // which makes ReadsOn choose a seek unless a ready frame is waiting.
  d.after_last_read = ok ? number + 1 : -1;
  return ok;
}

// The raw 160-wide picture of the request's frame; empty when none.
std::vector<float> MovieRaw(WorkerState& s, const TimelineThumbnailRequest& q, int32_t& H) {
  // A cached picture spares the decoding, but it is taken only as 8-bit data with a buffer large
  // enough for its size; otherwise the decoder does the work.
  if (RAMCache* cache = g_ram_cache_ptr.load()) {
    int w = 0, h = 0;
    bool alpha = false;
    std::uint32_t gl_type = 0;
    SharedPixels px = cache->pixels_snapshot(FrameID(q.path, q.frame, q.layer), w, h, alpha, gl_type);
    const int comps = alpha ? 4 : 3;
    if (px && w > 0 && h > 0 && gl_type == GlType::kUnsignedByte && px->size() >= size_t(w) * size_t(h) * comps) {
      std::vector<float> raw = SampleThumbnailInteger(px->data(), px->size(), w, h, gl_type, comps, H);
      if (!raw.empty()) return raw;
    }
  }
  if (!s.decoder_used || q.path != s.decoder_path) {
    s.decoder.Close();
    s.decoder.Open(q.path, 1, 0.25f, false);
    s.decoder_path = q.path;
    s.decoder_used = true;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A second try follows after a short pause, unless the program is closing.
    if (attempt == 1) {
      if (!g_application_running.load()) break;
      SleepMs(60);
    }
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!ReadMovieFrame(s, q.frame, px, w, h)) continue;
    const int comps = 3 + (s.decoder.has_alpha ? 1 : 0);
    if (w <= 0 || h <= 0 || px.size() < size_t(w) * size_t(h) * comps) continue;
    std::vector<float> raw = SampleThumbnailInteger(px.data(), px.size(), w, h, GlType::kUnsignedByte, comps, H);
    if (!raw.empty()) return raw;
  }
  return {};
}

std::vector<float> PictureRaw(WorkerState& s, const TimelineThumbnailRequest& q, int32_t& H) {
  std::string file = q.path;
  if (q.path != s.listing_path) {
    s.listing = DetectSequence(q.path);
    s.listing_path = q.path;
  }
  // A frame outside the listing, or a path that is no sequence, decodes the requested path itself.
  if (!s.listing.empty() && q.frame >= 0 && size_t(q.frame) < s.listing.size()) file = s.listing[size_t(q.frame)];
  std::vector<uint8_t> buf;
  const int bits = IsSceneLinearSourcePath(file) ? 32 : 8;
  const DecodeResult d = DecodeImage(file, buf, q.layer, 0.15f, bits, false, false, nullptr);
  if (!d.ok || d.width <= 0 || d.height <= 0) return {};
  const int comps = std::max(1, d.channels);
  if (d.gl_type == int(GlType::kFloat) || d.gl_type == int(GlType::kHalfFloat)) {
    // The buffer must hold every component before it is read: 100x50 half-float RGB needs 100 * 50
    // * 3 * 2 = 30000 bytes. The pixels are then widened to four floats each for the resize.
    const long long n = (long long)d.width * d.height;
    if (buf.size() < size_t(n) * size_t(comps) * (d.gl_type == int(GlType::kFloat) ? 4 : 2)) return {};
    std::vector<float> full(size_t(n) * 4);
    for (long long i = 0; i < n; ++i) GetPixelRGBA(buf.data(), i, unsigned(d.gl_type), comps, &full[size_t(i) * 4]);
    H = ThumbnailHeightFor(d.width, d.height);
    return ResizeFloatNN(full, d.width, d.height, kThumbnailWidth, H);
  }
  return SampleThumbnailInteger(buf.data(), buf.size(), d.width, d.height, GlType::kUnsignedByte, comps, H);
}

void Answer(const TimelineThumbnailRequest& q, std::vector<float> raw, int32_t H) {
  TimelineThumbnailResult r;
  r.path = q.path;
  r.track = q.track;
  r.frame = q.frame;
  r.layer = q.layer;
  r.row = q.row;
  r.item_path = q.item.path;
  r.generation = q.generation;
  if (raw.empty() || H < 1) {
    r.failed = true;
  } else {
    int32_t w = kThumbnailWidth, h = H;
    std::vector<uint8_t> out;
    // Copied before raw is moved away, because the result also carries the unprocessed picture.
    std::vector<float> kept = raw;
    if (ProcessThumbnailPixels(std::move(raw), w, h, q.item, out)) {
      r.pixels = std::move(out);
      r.width = w;
      r.height = h;
      r.raw_pixels = std::move(kept);
      r.raw_width = kThumbnailWidth;
      r.raw_height = H;
      r.drop_if_late = !q.replace_existing && !q.is_video;
    } else {
      // held_back tells the receiver that a picture was read but its processing gave none, unlike
      // the plain failure above.
      r.failed = true;
      r.held_back = true;
    }
  }
  timeline_thumbnail_result_queue.push(std::move(r));
}

void WorkerBody() {
  WorkerState s;
  TimelineThumbnailRequest q;
  for (;;) {
    if (!g_application_running.load()) {
      s.decoder.Close();
      return;
    }
    // Requests stay queued during playback and are taken up once it stops.
    if (g_is_playing_state.load()) {
      SleepMs(50);
      continue;
    }
    // Taken before the queue is checked, so a loop turn falling between the empty check and the
    // nap still ends the nap.
    const std::uint64_t seen = LoopTurnNow();
    if (!timeline_thumbnail_request_queue.try_dequeue(q)) {
      NapUntilTurnAfter(seen, 100);
      continue;
    }
    // Track 0 requests for a row that is no longer current are dropped without a result; a
    // negative row is exempt.
    if (q.track == 0 && q.row >= 0 && q.row != g_current_playlist_idx.load()) continue;
    int32_t H = 0;
    std::vector<float> raw = q.is_video ? MovieRaw(s, q, H) : PictureRaw(s, q, H);
    Answer(q, std::move(raw), H);
    // q outlives the round, so it is emptied here to release its strings and item while the worker
    // waits.
    q = TimelineThumbnailRequest();
  }
}

}  // namespace

void TimelineThumbnailWorker() { RunWorkerGuarded("[TimelineThumbnails]", &WorkerBody); }
