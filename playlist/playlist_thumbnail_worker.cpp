/*
 * Makes small pictures for playlist rows and bare paths on a worker thread. A turn takes a request
 * from the queue, or else from the deferred list, finds raw pixels in the RAM cache or by
 * decoding, colours them and pushes the result. Decoding is put off while the player plays, so
 * such requests cycle through the deferred list, which is local to the worker and needs no lock.
 */
#include "playlist/playlist_thumbnail_worker.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "app/core/app_state.h"
#include "app/core/loop_turns.h"
#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "media/ffmpeg_decoder.h"
#include "media/media_kind.h"
#include "media/movie_thread_a.h"
#include "media/proxy_resample.h"
#include "media/ram_cache.h"
#include "media/sequence_detect.h"
#include "media/still_decode.h"
#include "color/cpu_grade.h"
#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_pixels.h"

namespace {

void Nap(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Keeps one entry per row and path, since the same request can come in again while it waits. A new
// one goes to the back, so the list is served in turn.
void Defer(std::deque<ThumbnailRequest>& deferred, const ThumbnailRequest& r) {
  for (const ThumbnailRequest& d : deferred)
    if (d.row == r.row && d.path == r.path) return;
  deferred.push_back(r);
}

void Colour(const PlaylistThumbnailEnv& env, PlaylistManager& store, const ThumbnailRequest& req,
            std::vector<float> raw, int32_t w, int32_t h) {
  PlaylistItem item;
  ThumbnailSource source;
  if (req.row >= 0 && size_t(req.row) < store.size()) {
    item = store.GradingSnapshot(size_t(req.row));
    source.color_space_resolved = item.thumbnail_space_resolved || item.color_space_user_set;
    source.apply_grade = true;
    source.grade = item.grading;
  } else {
    item.path = req.path;
    source = ThumbnailSourceForPathWithoutItem(req.path);
  }
  // The processing consumes `raw`, so the uncoloured pixels are copied first. They travel with w
  // and h, while out_w and out_h may be changed by the processing.
  std::vector<float> kept = raw;
  int32_t out_w = w, out_h = h;
  std::vector<uint8_t> pixels;
  if (!ProcessThumbnailPixels(std::move(raw), out_w, out_h, source, item, pixels)) return;
  ThumbnailResult r;
  r.path = req.path;
  r.row = req.row;
  r.width = out_w;
  r.height = out_h;
  r.pixels = std::move(pixels);
  r.raw_pixels = std::move(kept);
  r.raw_width = w;
  r.raw_height = h;
  if (env.push)
    env.push(std::move(r));
  else
    thumbnail_result_queue.push(std::move(r));
}

}  // namespace

bool ThumbnailFromRamCache(RAMCache* cache, const std::string& path, int32_t target, bool force_four,
                           std::vector<float>& raw, int32_t& width, int32_t& height) {
  if (!cache) return false;
  const FrameID id(path, target);
  SharedFrame f = cache->get(id);
  if (!f || f->gpu_tag != GpuTag::kNone) return false;
  int w = 0, h = 0;
  bool alpha = false;
  std::uint32_t gl_type = GlType::kUnsignedByte;
  SharedPixels px = cache->pixels_snapshot(id, w, h, alpha, gl_type);
  if (!px || px->empty() || w < 1 || h < 1) return false;
  const int32_t components = force_four ? 4 : 3 + (alpha ? 1 : 0);
  int32_t H = 0;
  raw = SampleThumbnailInteger(px->data(), px->size(), w, h, gl_type, components, H);
  if (raw.empty()) return false;
  width = kThumbnailWidth;
  height = H;
  return true;
}

bool ThumbnailFromMovie(const std::string& path, int32_t target, int32_t duration, std::vector<float>& raw,
                        int32_t& width, int32_t& height, const std::function<bool()>& stop) {
  FFmpegDecoder dec;
  if (!dec.Open(path, 1, 0.125f, false)) return false;
  // Without a known duration the caller can't name the middle, so the decoder's own count gives
  // it: 100 frames make the target 50.
  if (duration < 1) target = static_cast<int32_t>(dec.frame_count / 2);
  std::vector<uint8_t> out;
  int w = 0, h = 0, number = 0;
  const bool ok = dec.SeekToFrame(target, stop, false) && dec.ReadNextFrame(out, w, h, number);
  const int32_t components = 3 + (dec.has_alpha ? 1 : 0);
  dec.Close();
  // At 240 by 135 without alpha the buffer must hold 240 * 135 * 3 = 97200 bytes; a shorter one is
  // refused before the sampler reads it.
  if (!ok || w < 1 || h < 1 || out.size() < size_t(w) * size_t(h) * size_t(components)) return false;
  int32_t H = 0;
  raw = SampleThumbnailInteger(out.data(), out.size(), w, h, GlType::kUnsignedByte, components, H);
  if (raw.empty()) return false;
  width = kThumbnailWidth;
  height = H;
  return true;
}

bool ThumbnailFromPicture(const std::string& path, std::vector<float>& raw, int32_t& width, int32_t& height) {
  const std::vector<std::string> files = DetectSequence(path);
  // Five files give index 2, the exact middle; four also give index 2, the third file.
  const std::string file = files.empty() ? path : files[files.size() / 2];
  std::vector<uint8_t> bytes;
  const DecodeResult d = DecodeImage(file, bytes, 0, 0.15f, 32, true, false, nullptr);
  if (!d.ok || d.width < 1 || d.height < 1) return false;
  const size_t n = size_t(d.width) * size_t(d.height);
  std::vector<float> src(n * 4);
  if (d.gl_type == GlType::kFloat && d.channels == 4 && bytes.size() >= n * 16) {
    std::memcpy(src.data(), bytes.data(), n * 16);
  } else {
    // Any other layout the decoder chose: read it sample by sample.
    const int ch = d.channels < 1 ? 4 : d.channels;
    // RgbaPixelBytes covers four samples, so a quarter of it is one sample. With 4 bytes per RGBA
    // pixel, 100 pixels of 3 channels need 100 * 3 * 4 / 4 = 300 bytes. More than four channels
    // would not fit p below.
    const size_t need = n * size_t(ch) * RgbaPixelBytes(d.gl_type) / 4;
    if (ch > 4 || bytes.size() < need) return false;
    for (size_t i = 0; i < n; ++i) {
      float p[4];
      GetPixelRGBA(bytes.data(), (long long)i, d.gl_type, ch, p);
      if (ch < 4) p[3] = 1.0f;
      std::memcpy(&src[i * 4], p, sizeof(p));
    }
  }
  const int32_t H = ThumbnailHeightFor(d.width, d.height);
  raw = ResizeFloatNN(src, d.width, d.height, kThumbnailWidth, H);
  if (raw.empty()) return false;
  width = kThumbnailWidth;
  height = H;
  return true;
}

bool PlaylistThumbnailTurn(const PlaylistThumbnailEnv& env, std::deque<ThumbnailRequest>& deferred) {
  PlaylistManager& store = env.store ? *env.store : g_playlist;
  const bool playing = env.playing ? env.playing() : g_is_playing_state.load();
  ThumbnailRequest req;
  // Fresh requests come first; deferred ones are taken up only when the queue is empty.
  if (!thumbnail_request_queue.try_dequeue(req)) {
    if (deferred.empty()) return false;
    req = deferred.front();
    deferred.pop_front();
  }
  if (req.path.empty()) {
    Nap(50);
    return true;
  }
  RAMCache* cache = env.cache ? env.cache() : g_ram_cache_ptr.load();
  const bool movie = IsVideoExtension(LowerExtensionOf(req.path));
  // A decode begun while paused gives way as soon as playback starts (or the
  // player closes): the request waits in the deferred list like one that
  // came during playback.
  bool gave_way = false;
  const std::function<bool()> give_way = [&] {
    // Once true it stays true, so the check after the decode can tell one that gave way from one
    // that failed, even if playback has stopped again by then.
    if (!gave_way) gave_way = !g_application_running.load() || (env.playing ? env.playing() : g_is_playing_state.load());
    return gave_way;
  };
  std::vector<float> raw;
  int32_t w = 0, h = 0;
  bool made = false;
  if (movie && req.row >= 0) {
    // The cache is asked only when the duration is known, as d / 2 names the frame: 101 gives 50.
    // A removed row reports 0 and, when paused, gets the decoder's middle frame.
    const int32_t d = store.GetItemDuration(size_t(req.row));
    if (d >= 1 && ThumbnailFromRamCache(cache, req.path, d / 2, false, raw, w, h))
      made = true;
    else if (playing)
      Defer(deferred, req);
    else
      made = ThumbnailFromMovie(req.path, d >= 1 ? d / 2 : 0, d, raw, w, h, give_way);
  } else if (movie) {
    if (playing)
      Defer(deferred, req);
    else
      made = ThumbnailFromMovie(req.path, 0, 0, raw, w, h, give_way);
  } else {
    const int32_t d = req.row >= 0 ? store.GetItemDuration(size_t(req.row)) : 0;
    if (d > 0 && ThumbnailFromRamCache(cache, req.path, d / 2, true, raw, w, h))
      made = true;
    else if (playing)
      Defer(deferred, req);
    else
      made = ThumbnailFromPicture(req.path, raw, w, h);
  }
  // An abandoned decode is tried again later, a failed one is not. When the player is closing the
  // request is dropped.
  if (gave_way && !made) {
    if (g_application_running.load()) Defer(deferred, req);
    return true;
  }
  if (made && w > 0 && h > 0) Colour(env, store, req, std::move(raw), w, h);
  // During playback a deferred request that the cache can't serve goes straight back to the list,
  // and the turn still returns true. Without this pause the worker would spin through the list.
  if (playing) Nap(50);
  return true;
}

void PlaylistThumbnailWorker() {
  RunWorkerGuarded("[Thumbnails]", [] {
    std::deque<ThumbnailRequest> deferred;
    const PlaylistThumbnailEnv env;
    while (g_application_running.load()) {
      // Read before the turn, so a loop turn that comes while the queue is being checked already
      // counts as later than `seen` and the nap need not wait for another.
      const std::uint64_t seen = LoopTurnNow();
      if (!PlaylistThumbnailTurn(env, deferred)) NapUntilTurnAfter(seen, 100);
    }
  });
}
