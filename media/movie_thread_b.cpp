/*
 * Defines track B's globals, runs its movie thread as the same reader track A uses, with track
 * number 1, and reads a clip's audio peaks with a decoder of its own.
 */
#include "media/movie_thread_b.h"

#include "media/ffmpeg_decoder.h"
#include "media/movie_audio.h"
#include "media/movie_thread_a.h"
#include "media/movie_track_reader.h"

std::string g_video_path_b;
std::atomic<bool> g_is_video_b{false};
std::atomic<int32_t> g_current_playhead_atomic_b{0};
std::atomic<bool> g_streaming_seek_requested_b{false};
std::atomic<int32_t> g_streaming_target_frame_b{0};
std::atomic<bool> g_dropping_after_seek_b{false};
std::atomic<int64_t> g_decoded_audio_samples_b{0};
std::mutex g_audio_mut_b;
std::vector<float> g_audio_ring_buffer_b(kAudioRingFloats, 0.0f);
std::atomic<int64_t> g_video_total_frames_b{0};
std::atomic<int32_t> g_video_native_width_b{0}, g_video_native_height_b{0};
std::atomic<uint64_t> g_video_decodes_b{0};
std::atomic<uint64_t> g_video_b_codec_frames{0};
std::atomic<uint64_t> g_video_b_held_skips{0};

void ReadTrackBWaveform(const std::string& path) {
  std::vector<float> peaks;
  {
    // Scoped so that the decoder and the full sample buffer are gone before the waveform lock is
    // taken.
    FFmpegDecoder decoder;
    if (!decoder.Open(path, 1, 1.0f, false) || decoder.audio_stream < 0) return;
    std::vector<float> samples;
    if (!decoder.ExtractAllAudio(samples, peaks, false)) return;
  }
  std::lock_guard<std::mutex> lock(g_waveform_mut);
  // Reading may take long: the peaks are kept only if track B still shows this clip.
  if (g_waveform_b_path == path) g_waveform_data_b = std::move(peaks);
}

void VideoThreadWrapperB(MemoryPool* pool) {
  movie_reader_detail::Reader reader(1, pool);
  reader.Run();
}
