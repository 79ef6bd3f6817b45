// The movie thread of track A ("vp-video-a"): it follows the main loop's
// wishes (which file, which frame, playing or paused, forward or reverse),
// owns one FFmpegDecoder for the current movie, reads ahead of the playhead
// within a window sized from the RAM cache, feeds the movie's audio into the
// audio ring and hands every picture to the UI thread through upload_queue.
//
// The UI thread writes the request globals below; the thread publishes the
// movie's facts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "media/audio_ring.h"
#include "media/clip_scale.h"

class MemoryPool;

// ---- requests (written by the main loop) ----
extern std::mutex g_video_path_mut;  // guards g_video_path and g_video_path_b
extern std::string g_video_path;     // the movie track A shows; empty = none
extern std::atomic<bool> g_is_video;
extern std::atomic<int32_t> g_current_playhead_atomic;
extern std::atomic<bool> g_is_playing_state;
extern std::atomic<bool> g_is_playing_reverse;
extern std::atomic<bool> g_streaming_seek_requested;
extern std::atomic<int32_t> g_streaming_target_frame;
extern std::atomic<bool> g_hardware_decode_enabled;
extern std::atomic<bool> g_preload_all_to_ram;
extern std::atomic<int32_t> g_video_lookahead_frames;
extern std::atomic<int32_t> g_in_point;

// ---- published by the thread ----
extern std::atomic<bool> g_dropping_after_seek;
// 48 kHz sample position up to which audio has been decoded; kNoMovieAudio
// when the movie has no sound (never holds playback back).
constexpr int64_t kNoMovieAudio = 999999999999LL;
extern std::atomic<int64_t> g_decoded_audio_samples;
extern std::mutex g_audio_mut;                 // guards g_audio_ring_buffer
extern std::vector<float> g_audio_ring_buffer;  // kAudioRingFloats (media/audio_ring.h)
extern std::atomic<int64_t> g_video_total_frames;
extern std::atomic<double> g_audio_media_fps_a;
extern std::atomic<int32_t> g_video_native_width, g_video_native_height;
extern std::atomic<int32_t> g_source_native_width, g_source_native_height;
extern std::atomic<uint64_t> g_video_decodes_a;
extern std::atomic<int32_t> g_film_a_intra;       // -1 opening, 0 long GOP, 1 intra-only
extern std::atomic<uint64_t> g_film_a_intra_key;  // string hash of the clip's FrameID path
extern std::atomic<int32_t> g_intra_fill_lead_a;

// The clip whose first frame the main loop waits for (FrameID form).
extern std::mutex g_movie_gate_mut;
extern std::string g_movie_gate_clip;

// ---- read by the thread, owned by the memory and fill code ----
extern std::atomic<int32_t> g_intra_fill_extras_running;
extern std::atomic<uint64_t> g_speculative_share_bytes;
extern std::atomic<uint64_t> g_shown_frame_bytes;

// Seek trace: set when a traced seek starts; the thread stamps the decode.
extern std::atomic<int32_t> g_seek_trace_frame;
extern std::atomic<uint64_t> g_seek_trace_clip;  // clip key, 0 = none
extern std::atomic<double> g_seek_trace_decode_start;
extern std::atomic<double> g_seek_trace_decode_end;

// The thread body; returns when g_application_running turns false.
void VideoThreadWrapper(MemoryPool* pool);

// True when `frame` is the traced frame of the traced clip.
bool SeekTraceWatchesPath(const std::string& path, int32_t frame);

// Logs the memory line while playing, at most once every 30 s.
void SayMemoryWhilePlaying();

// Clips the user forced to full resolution (g_forced_full_keys, media/clip_scale.h).
bool ClipForcedFull(const std::string& path);

// The long-GOP head fill's check of a head frame n: true when the RAM cache
// stands by its refusal of (clip, n, 0) at that scale.
std::function<bool(int32_t)> LongGopHeadRefusalCheck(const std::string& clip_path, float scale);
