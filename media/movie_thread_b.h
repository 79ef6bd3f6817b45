// The movie thread of track B ("vp-video-b"), the compare track: a leaner
// copy of track A's thread with its own decoder, playhead and seek request,
// plus track B's audio waveform (read on "vp-wave-b"), refilling holes of
// the paused look-ahead and jumping over frames already in RAM.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class MemoryPool;

extern std::string g_video_path_b;  // guarded by g_video_path_mut
extern std::atomic<bool> g_is_video_b;
extern std::atomic<int32_t> g_current_playhead_atomic_b;
extern std::atomic<bool> g_streaming_seek_requested_b;
extern std::atomic<int32_t> g_streaming_target_frame_b;
extern std::atomic<bool> g_dropping_after_seek_b;
extern std::atomic<int64_t> g_decoded_audio_samples_b;
extern std::mutex g_audio_mut_b;
extern std::vector<float> g_audio_ring_buffer_b;
extern std::atomic<int64_t> g_video_total_frames_b;
extern std::atomic<int32_t> g_video_native_width_b, g_video_native_height_b;
extern std::atomic<uint64_t> g_video_decodes_b;
extern std::atomic<uint64_t> g_video_b_codec_frames;
extern std::atomic<uint64_t> g_video_b_held_skips;

void VideoThreadWrapperB(MemoryPool* pool);

// The waveform thread's body for one clip (run on "vp-wave-b").
void ReadTrackBWaveform(const std::string& path);
