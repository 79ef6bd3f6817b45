/*
 * Decodes the opening frames of a movie that is on neither track and queues them for upload, so
 * they can be in RAM before the clip is shown. LongGopHeadFill runs a loop of turns on the calling
 * thread. Each turn rechecks the tracks, preload window, viewer activity and memory, then looks
 * for the first missing frame and reads a short batch from there. The decoder's open state and
 * position carry over between turns, which lets consecutive batches continue without a seek.
 */
#include "media/long_gop_fill.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "app/core/app_state.h"
#include "app/core/memory_relief.h"
#include "app/core/text.h"
#include "media/background_fill.h"
#include "media/clip_scale.h"
#include "media/ffmpeg_decoder.h"
#include "media/fill_environment.h"
#include "media/frame_queues.h"
#include "media/intra_fill_rules.h"
#include "media/memory_pool.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/play_clock.h"
#include "media/preload_window.h"
#include "media/ram_cache.h"
#include "media/source_signature.h"

namespace LongGopFillDetail {

// Takes the longer of two seconds and the preload window, cut to the clip when its length is
// known. At 25 fps a window of 100 gives 100 frames, or 80 for an 80-frame clip; a negative window
// leaves the two seconds, 50.
int HeadLength(double fps, int window_frames, long long frame_count) {
  const double rate = fps > 0 ? fps : 24.0;
  long long n = std::max<long long>(static_cast<long long>(std::ceil(2.0 * rate)), window_frames);
  if (frame_count > 0 && frame_count < n) n = frame_count;
  return int(std::min<long long>(n, 1 << 30));
}

}  // namespace LongGopFillDetail

namespace {

using BackgroundFillDetail::Pause;

bool SameScale(float a, float b) { return std::fabs(a - b) <= 0.01f; }
float FillScale(float resolved) { return resolved > 0.0f && resolved < 1.0f ? resolved : 1.0f; }

class HeadFill {
 public:
  HeadFill(FFmpegDecoder& dec, const std::string& path, float scale, MemoryPool* pool)
      : dec_(dec), path_(path), key_(NormalizePath(path)), pool_(pool), scale_(scale) {
    // These facts are copied before the decoder is closed below; the first turn that decodes opens
    // it again at the scale then in force.
    fps_ = dec.fps > 0 ? dec.fps : 24.0;
    count_ = dec.frame_count;
    signature_ = SourceSignature(path);
    CloseDecoder();
  }

  void Run() {
    while (g_application_running.load()) {
      if (!Turn()) break;
    }
    CloseDecoder();
  }

 private:
  void Status(const std::string& text) { SetBgFillStatus(key_, text); }

  void CloseDecoder() {
    dec_.Close();
    open_ = false;
    position_ = -1;
  }

  bool RanksBelow(RAMCache& cache, int frame) { return cache.stands_refused(FrameID(key_, frame, 0), scale_); }

  // false ends the loop.
  bool Turn() {
    const auto env = CurrentFillEnvironment();
    // 1.
    std::string path_a, path_b;
    {
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      path_a = g_video_path;
      path_b = g_video_path_b;
    }
    const VideoFillPlace place =
        PlaceOfVideoFill(path_a, path_b, key_, FillEnv::AbMode(*env) && FillEnv::AbView(*env) != 0);
    // 2.
    if (!FillEnv::PlaylistHoldsMovie(*env, path_)) {
      Pause(200);
      // The loop ends on the 25th absent turn in a row, about five seconds, so a brief removal
      // from the playlist does not end the fill.
      return ++absent_turns_ < 25;
    }
    absent_turns_ = 0;
    // 3.
    if (place.on_track_a || place.on_track_b) {
      // Being on a track is enough here, even on B while compare does not show it. Closing the
      // decoder keeps it from staying open beside the playback's own.
      CloseDecoder();
      Status("long-GOP: on screen, filled by its playback");
      Pause(200);
      return true;
    }
    // 4.
    std::int32_t window = -1;
    bool paused = false, plays_next = false;
    if (!PreloadWindowFor(key_, window, paused, plays_next)) {
      CloseDecoder();
      Status("long-GOP: waiting, outside the preload window");
      Pause(300);
      return true;
    }
    // 5.
    const bool playing = g_is_playing_state.load();
    const bool scrubbing = FillEnv::Scrubbing(*env);
    const bool switching = FillEnv::ClipSwitchInFlight(*env);
    // The clip that plays next is exempt during plain playback, since that is when its head has to
    // be prepared.
    const bool watching =
        !(plays_next && playing && !scrubbing) &&
        ViewerIsWatching(playing, scrubbing, g_streaming_seek_requested.load(), g_streaming_seek_requested_b.load());
    if (paused || switching || watching) {
      Status(paused      ? "long-GOP: waiting, the user scrubs or draws"
             : switching ? "long-GOP: waiting, a clip switch is in flight"
                         : "long-GOP: waiting, viewer is playing/scrubbing/seeking");
      Pause(250);
      return true;
    }
    // 6.
    if (!g_preload_all_to_ram.load()) {
      Status("long-GOP: waiting, preload to RAM is off");
      Pause(300);
      return true;
    }
    // 7.
    RAMCache* cache = g_ram_cache_ptr.load();
    if (!cache) return false;
    const std::uint64_t cache_max = cache->get_max_bytes();
    std::uint64_t set_max = 0;
    {
      // The configured maximum is read under the cache's mutex, which is released before any
      // waiting or decoding.
      std::lock_guard<std::mutex> lock(cache->mutex());
      set_max = cache->max_bytes_locked();
    }
    const std::uint64_t soft = std::min(cache->system_cap(), std::uint64_t(0.85 * double(set_max)));
    const std::uint64_t used = cache->used_bytes();
    // Speculative bytes are discounted up to a tenth of the cache, and by no more than is used, so
    // the unsigned subtraction cannot wrap. With a maximum of 10 GB, 9 GB used and 2 GB
    // speculative, 8 GB counts as held, below a soft limit of 8.5 GB.
    const std::uint64_t held =
        used - std::min({g_speculative_share_bytes.load(), used, std::uint64_t(0.10 * double(cache_max))});
    if (held >= soft) {
      Status("long-GOP: waiting, RAM soft limit reached");
      Pause(300);
      return true;
    }
    // 8.
    float memo = 0.0f;
    // The scale may change between turns, so it is refreshed before the cache is searched at that
    // scale.
    if (TryGetMemoizedClipScale(path_, memo)) scale_ = FillScale(memo);
    const int n = LongGopFillDetail::HeadLength(fps_, window, count_);
    // 9.
    int first = n;
    // The search restarts at frame 0 each turn, so a head frame that has left the cache is found
    // and decoded again.
    for (int f = 0; f < n; ++f) {
      if (!cache->contains_at_scale(FrameID(key_, f, 0), scale_)) {
        first = f;
        break;
      }
    }
    if (first >= n) {
      CloseDecoder();
      Status("long-GOP: first " + std::to_string(std::max(n, 0)) + " frames in memory");
      Pause(500);
      return true;
    }
    // 10.
    if (RanksBelow(*cache, first)) {
      Status("long-GOP: waiting, the frames left rank below what RAM holds");
      Pause(300);
      return true;
    }
    // 11.
    OffScreenFillSlot slot;
    if (!slot.Take()) {
      Status("long-GOP: waiting, no free off-screen fill slot");
      Pause(100);
      return true;
    }
    // 12.
    if (!open_ || !SameScale(open_scale_, scale_)) {
      // A scale change beyond the tolerance needs a reopen, because the scale is given to the
      // decoder when it opens.
      dec_.Close();
      open_ = dec_.Open(path_, 0, scale_, g_hardware_decode_enabled.load());
      if (!open_) {
        Status("long-GOP: open failed");
        Pause(1000);
        return true;
      }
      open_scale_ = scale_;
      position_ = 0;
      // The head length was computed before this, so refreshed values take effect on the next
      // turn.
      if (dec_.fps > 0) fps_ = dec_.fps;
      count_ = dec_.frame_count;
    }
    // 13.
    if (position_ != first) {
      // The callback lets a long seek stop when the application closes.
      if (!dec_.SeekToFrame(first, [] { return !g_application_running.load(); }, false)) {
        position_ = -1;
        Status("long-GOP: seek failed at frame " + std::to_string(first));
        Pause(500);
        return true;
      }
      position_ = first;
    }
    // 14.
    if (cache->refused_now(FrameID(key_, first, 0), scale_)) {
      // The slot is given back before the pause so it is not held while this turn merely waits.
      slot.Release();
      Pause(20);
      return true;
    }
    // 15.
    Status("long-GOP: decoding frame " + std::to_string(first) + " of the first " + std::to_string(n));
    // At most eight frames are read before the turn ends, so a scrub, clip switch or memory limit
    // is noticed soon.
    for (int k = 0; k < 8 && position_ >= 0 && position_ < n; ++k) {
      if (!g_application_running.load()) break;
      if (RanksBelow(*cache, first) || RanksBelow(*cache, position_)) break;
      if (!ReadOne(*cache)) break;
    }
    // 17.
    Pause(plays_next ? 2 : 20);
    return true;
  }

  // One frame in order; false after a failed read.
  bool ReadOne(RAMCache& cache) {
    const auto t0 = std::chrono::steady_clock::now();
    int w = 0, h = 0, number = -1;
    bool ok = false;
    bool refused = false;
    try {
      ok = dec_.ReadNextFrame(picture_, w, h, number);
      // Fail code -12 takes the same path as bad_alloc: memory is relieved before another try.
      refused = !ok && dec_.fail_code == -12;
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    if (!ok) {
      // 16.
      if (refused) {
        RelieveMemory("[LongGopFill]", position_, path_, g_shown_frame_bytes.load());
        Pause(250);
      }
      Status("long-GOP: decode failed at frame " + std::to_string(position_));
      // An unknown position forces a seek on the next decoding turn instead of reading on from an
      // uncertain place.
      position_ = -1;
      return false;
    }
    g_video_fill_decodes.fetch_add(1);
    // Follows the number the decoder reported, which keeps the position right if it differs from
    // the frame expected.
    position_ = number + 1;
    // A frame already cached is decoded just to pass it; returning true lets the batch go on.
    if (cache.contains_at_scale(FrameID(key_, number, 0), scale_)) return true;
    const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - t0).count();
    SharedFrame fr = MakeFrame();
    fr->id = FrameID(key_, number, 0);
    fr->state = FrameData::kComplete;
    fr->gl_type = GlType::kUnsignedByte;
    fr->scale = scale_;
    fr->width = w;
    fr->height = h;
    // Widened to 64 bits before multiplying; 1920 x 1080 without alpha is 6,220,800 bytes.
    fr->byte_count = std::uint64_t(w) * std::uint64_t(h) * (dec_.has_alpha ? 4u : 3u);
    fr->from_movie = true;
    fr->intra_only = false;
    fr->has_alpha = dec_.has_alpha;
    fr->decode_ms = ms;
    fr->source_signature = signature_;
    fr->gpu_tag = GpuTag::kNone;
    fr->pixels = pool_->take_picture(picture_, true);
    // Pushed last, with its fields filled in, because the queue's reader may take the frame at
    // once.
    upload_queue.push(fr);
    return true;
  }

  FFmpegDecoder& dec_;
  const std::string path_;
  const std::string key_;
  MemoryPool* pool_;
  float scale_;
  float open_scale_ = 0.0f;
  double fps_ = 24.0;
  long long count_ = 0;
  std::uint64_t signature_ = 0;
  bool open_ = false;
  // The next frame the decoder will deliver, or -1 when that is unknown.
  int position_ = -1;
  int absent_turns_ = 0;
  PixelBuffer picture_;
};

}  // namespace

// Blocks until the application stops, the movie stays off the playlist or there is no RAM cache.
// The decoder and pool are borrowed and must outlive the call; the decoder is closed on return.
void LongGopHeadFill(FFmpegDecoder& decoder, const std::string& path, float scale, MemoryPool* pool) {
  HeadFill(decoder, path, scale, pool).Run();
}
