/*
 * Hands the movie threads' audio buffers to the playback device and drops or replaces track A's
 * whole-clip samples when its movie changes.
 */
#include "media/audio_sources.h"

#include <mutex>

#include "media/audio_device.h"
#include "media/movie_audio.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"

std::shared_ptr<const std::vector<float>> FullAudioOfTrackA() {
  std::lock_guard<std::mutex> lock(g_full_audio_mut);
  return g_full_audio_a.samples;
}

void ClearCurrentFullAudio() {
  SharedAudioSamples drop;  // freed outside the lock when this was the last holder
  // Declared after drop, so the mutex is unlocked before drop's destructor runs.
  std::lock_guard<std::mutex> lock(g_full_audio_mut);
  g_full_audio_a.path.clear();
  drop.swap(g_full_audio_a.samples);
}

void ConnectAudioToMovieThreads() {
  g_audio_sources.ring_a = &g_audio_ring_buffer;
  g_audio_sources.decoded_a = &g_decoded_audio_samples;
  g_audio_sources.ring_b = &g_audio_ring_buffer_b;
  g_audio_sources.decoded_b = &g_decoded_audio_samples_b;
  g_audio_sources.media_fps_a = &g_audio_media_fps_a;
  g_audio_sources.full_audio = &FullAudioOfTrackA;
}

void OnTrackAMovieChanged(const std::string& path, int row, bool row_has_waveform) {
  ClearCurrentFullAudio();
  if (path.empty()) return;
  const bool cached = TryUseCachedFullAudio(path);
  // A cached clip is still read again when its row lacks a waveform; the last argument asks for
  // one.
  if (!cached || !row_has_waveform) StartWholeClipAudioExtraction(path, row, !row_has_waveform);
}
