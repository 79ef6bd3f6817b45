/*
 * Defines the globals through which track A's movie thread and the rest of the program exchange
 * requests and results, plus small helpers around them. The thread body is a thin wrapper: it
 * builds a reader for track 0 on the calling thread and runs it until the reader's loop ends.
 * Flags and counters are separate atomics, so two of them read one after the other may come from
 * different moments.
 */
#include "media/movie_thread_a.h"

#include <chrono>

#include "app/core/log.h"
#include "app/core/text.h"
#include "media/decode_speed.h"
#include "media/movie_track_reader.h"
#include "media/ram_cache.h"
#include "media/source_signature.h"

std::mutex g_video_path_mut;
std::string g_video_path;
std::atomic<bool> g_is_video{false};
std::atomic<int32_t> g_current_playhead_atomic{0};
std::atomic<bool> g_is_playing_state{false};
std::atomic<bool> g_is_playing_reverse{false};
std::atomic<bool> g_streaming_seek_requested{false};
std::atomic<int32_t> g_streaming_target_frame{0};
std::atomic<bool> g_hardware_decode_enabled{false};
std::atomic<bool> g_preload_all_to_ram{false};
std::atomic<int32_t> g_video_lookahead_frames{30};
std::atomic<int32_t> g_in_point{0};

std::atomic<bool> g_dropping_after_seek{false};
std::atomic<int64_t> g_decoded_audio_samples{0};
std::mutex g_audio_mut;
std::vector<float> g_audio_ring_buffer(kAudioRingFloats, 0.0f);
std::atomic<int64_t> g_video_total_frames{0};
std::atomic<double> g_audio_media_fps_a{24.0};
std::atomic<int32_t> g_video_native_width{0}, g_video_native_height{0};
std::atomic<int32_t> g_source_native_width{0}, g_source_native_height{0};
std::atomic<uint64_t> g_video_decodes_a{0};
std::atomic<int32_t> g_film_a_intra{0};
std::atomic<uint64_t> g_film_a_intra_key{0};
std::atomic<int32_t> g_intra_fill_lead_a{0};

std::mutex g_movie_gate_mut;
std::string g_movie_gate_clip;

std::atomic<int32_t> g_intra_fill_extras_running{0};
std::atomic<uint64_t> g_speculative_share_bytes{0};
std::atomic<uint64_t> g_shown_frame_bytes{0};

std::atomic<int32_t> g_seek_trace_frame{-1};
std::atomic<uint64_t> g_seek_trace_clip{0};
std::atomic<double> g_seek_trace_decode_start{0};
std::atomic<double> g_seek_trace_decode_end{0};

bool ClipForcedFull(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_forced_full_mut);
  return g_forced_full_keys.count(path) > 0;
}

std::function<bool(int32_t)> LongGopHeadRefusalCheck(const std::string& clip_path, float scale) {
  // Path and scale are captured by value, so the check can outlive the caller's strings. The cache
  // pointer is loaded at each call, and without a cache nothing counts as refused.
  return [clip_path, scale](int32_t n) {
    RAMCache* cache = g_ram_cache_ptr.load();
    return cache && cache->stands_refused(FrameID(clip_path, n, 0), scale);
  };
}

bool SeekTraceWatchesPath(const std::string& path, int32_t frame) {
  // The cheap comparison comes first: the path is normalised and hashed only for the traced frame
  // number.
  if (frame != g_seek_trace_frame.load()) return false;
  const uint64_t clip = g_seek_trace_clip.load();
  return clip != 0 && clip == source_signature_detail::ClipKeyHash(NormalizePath(path));
}

void SayMemoryWhilePlaying() {
  static std::mutex m;
  // Negative means nothing was logged yet, so the first call that passes the checks logs at once.
  static double last = -1;
  if (!g_is_playing_state.load() || !g_ram_cache_ptr.load()) return;
  const double now = SteadyNowSeconds();
  {
    std::lock_guard<std::mutex> lock(m);
    if (last >= 0 && now - last < 30.0) return;
    last = now;
  }
  // The lock is released by now, so a slow hook does not hold up another caller.
  const MovieThreadHooks hooks = GetMovieThreadHooks();
  if (hooks.memory_line) LogMsg(hooks.memory_line());
}

void VideoThreadWrapper(MemoryPool* pool) {
  movie_reader_detail::Reader reader(0, pool);
  reader.Run();
}
