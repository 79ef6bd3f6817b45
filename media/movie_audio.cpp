/*
 * Decodes a clip's whole sound once, keeps it for later use and publishes its waveform.
 * StartWholeClipAudioExtraction launches a detached thread that opens the clip, decides from its
 * length whether the samples fit the budget, extracts them along with the peaks, and hands them to
 * CacheTrack and the playlist hooks. The cache map, its usage queue, its byte total and the
 * current track-A record change together under g_full_audio_mut. Paths are normalised before they
 * serve as keys, so lookups must go through the same step.
 */
#include "media/movie_audio.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/log.h"
#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "media/ffmpeg_decoder.h"
#include "media/movie_thread_a.h"

std::mutex g_full_audio_mut;
FullClipAudio g_full_audio_a;
std::map<std::string, SharedAudioSamples> g_full_audio_cache;
std::deque<std::string> g_full_audio_lru;
uint64_t g_full_audio_cache_bytes = 0;

std::mutex g_waveform_mut;
std::vector<float> g_waveform_data;
std::string g_waveform_b_path;
std::vector<float> g_waveform_data_b;

ClipAudioProbeStore g_audio_probe_store;

namespace {

std::mutex& HooksMutex() {
  static std::mutex m;
  return m;
}
WholeClipAudioHooks& Hooks() {
  static WholeClipAudioHooks h;
  return h;
}

// Counts samples in use, not vector capacity, and a null track as 0, so adding and removing a
// track change the total by the same amount.
uint64_t BytesOf(const SharedAudioSamples& s) { return s ? s->size() * sizeof(float) : 0; }

// Keeps each path in the queue at most once; the caller must hold g_full_audio_mut.
void DropFromQueue(const std::string& path) {
  g_full_audio_lru.erase(std::remove(g_full_audio_lru.begin(), g_full_audio_lru.end(), path), g_full_audio_lru.end());
}

}  // namespace

void ClipAudioProbeStore::Record(const std::string& path, bool has_audio) {
  if (path.empty()) return;
  const std::string key = NormalizePath(path);
  std::lock_guard<std::mutex> lock(mutex_);
  has_audio_[key] = has_audio;
}

std::optional<bool> ClipAudioProbeStore::Lookup(const std::string& path) const {
  if (path.empty()) return std::nullopt;
  const std::string key = NormalizePath(path);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = has_audio_.find(key);
  if (it == has_audio_.end()) return std::nullopt;
  return it->second;
}

void SetWholeClipAudioHooks(WholeClipAudioHooks hooks) {
  std::lock_guard<std::mutex> lock(HooksMutex());
  Hooks() = std::move(hooks);
}

namespace movie_audio_detail {

// Each 48 kHz step takes 8 bytes, two channels of 4. 240 frames at 24 fps are 10 s, or 3,840,000
// bytes; the 1 GiB budget is reached at about 2796 s, near 46 minutes. An fps of 0 gives 0 bytes,
// so the track is not kept.
KeepDecision DecideKeep(int64_t frame_count, double fps, uint64_t budget) {
  KeepDecision d;
  d.seconds = fps > 0 ? static_cast<double>(frame_count) / fps : 0.0;
  d.bytes = static_cast<uint64_t>(std::trunc(48000.0 * d.seconds)) * 8;
  d.keep = d.bytes >= 1 && d.bytes <= budget;
  return d;
}

void CacheTrack(const std::string& path, SharedAudioSamples samples, const std::string& current_a_path,
                uint64_t budget) {
  const std::string key = NormalizePath(path);
  const std::string current = NormalizePath(current_a_path);
  std::lock_guard<std::mutex> lock(g_full_audio_mut);
  auto it = g_full_audio_cache.find(key);
  if (it != g_full_audio_cache.end()) {
    // A replaced track's bytes come off before the new ones are added, or the total would grow
    // with each repeat extraction.
    g_full_audio_cache_bytes -= BytesOf(it->second);
    DropFromQueue(key);
  }
  g_full_audio_cache[key] = samples;
  g_full_audio_lru.push_back(key);
  g_full_audio_cache_bytes += BytesOf(samples);
  // With a budget of 1000 and tracks of 400, 500 and a new 300, the total of 1200 drops the 400
  // and ends at 800. Stopping at one entry keeps a single track that is over budget by itself.
  while (g_full_audio_cache_bytes > budget && g_full_audio_lru.size() >= 2) {
    const std::string oldest = g_full_audio_lru.front();
    g_full_audio_lru.pop_front();
    auto old = g_full_audio_cache.find(oldest);
    if (old != g_full_audio_cache.end()) {
      g_full_audio_cache_bytes -= BytesOf(old->second);
      g_full_audio_cache.erase(old);
    }
  }
  // The record shares ownership of the samples, so the current track stays playable even after a
  // later eviction removes it from the cache.
  if (key == current) g_full_audio_a = FullClipAudio{key, samples};
}

void ClearForTests() {
  std::lock_guard<std::mutex> lock(g_full_audio_mut);
  g_full_audio_cache.clear();
  g_full_audio_lru.clear();
  g_full_audio_cache_bytes = 0;
  g_full_audio_a = FullClipAudio{};
}

}  // namespace movie_audio_detail

void RunWholeClipAudioExtraction(const std::string& path, int row, bool publish_waveform) {
  FFmpegDecoder decoder;
  if (!decoder.Open(path, 1, 1.0f, false) || decoder.audio_stream < 0) return;
  const auto decision = movie_audio_detail::DecideKeep(decoder.frame_count, decoder.fps);
  auto samples = std::make_shared<AudioSamples>();
  std::vector<float> peaks;
  // Runs even when the samples won't be kept, because the peaks are still needed for the waveform.
  if (!decoder.ExtractAllAudio(*samples, peaks, decision.keep)) return;
  decoder.Close();

  if (decision.keep && !samples->empty()) {
    std::string current;
    {
      // The current path is read after the extraction, as the user may have changed clips while it
      // ran. This lock is released before CacheTrack takes its own, so the two are never nested.
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      current = g_video_path;
    }
    movie_audio_detail::CacheTrack(path, std::move(samples), current);
  } else if (!decision.keep) {
    LogMsg("[Audio] whole track not kept (" + std::to_string(static_cast<long long>(decision.seconds)) +
           " s exceeds the budget); ring buffer serves it");
  }

  if (publish_waveform) {
    WholeClipAudioHooks hooks;
    {
      std::lock_guard<std::mutex> lock(HooksMutex());
      // The hooks are copied and then called without the mutex, so a slow callback can't block
      // SetWholeClipAudioHooks.
      hooks = Hooks();
    }
    const int current_row = hooks.current_row ? hooks.current_row() : -1;
    {
      std::lock_guard<std::mutex> lock(g_waveform_mut);
      // If another row became current during the extraction, the live waveform is left alone; the
      // row's own copy is still stored through the hook below.
      if (row == current_row) g_waveform_data = peaks;
    }
    if (hooks.set_row_waveform) hooks.set_row_waveform(row, peaks);
  }
}

void StartWholeClipAudioExtraction(const std::string& path, int row, bool publish_waveform) {
  try {
    // The path is captured by value because the detached thread can outlive the caller's string.
    // Failure to start a thread throws, and is logged so that playback goes on without the whole
    // track.
    ThreadNames::StartNamedThread("vp-audio-xtract", [path, row, publish_waveform]() {
      RunWholeClipAudioExtraction(path, row, publish_waveform);
    }).detach();
  } catch (const std::exception& e) {
    LogMsg(std::string("[Audio] the whole-track reader could not start: ") + e.what());
  }
}

bool TryUseCachedFullAudio(const std::string& path) {
  const std::string key = NormalizePath(path);
  std::lock_guard<std::mutex> lock(g_full_audio_mut);
  auto it = g_full_audio_cache.find(key);
  if (it == g_full_audio_cache.end()) return false;
  // A hit shares the samples without copying them and moves the path to the back of the queue,
  // making it the last to be evicted; the byte total doesn't change.
  g_full_audio_a = FullClipAudio{key, it->second};
  DropFromQueue(key);
  g_full_audio_lru.push_back(key);
  return true;
}

bool FullAudioReadyFor(const std::string& path) {
  const std::string key = NormalizePath(path);
  std::lock_guard<std::mutex> lock(g_full_audio_mut);
  return g_full_audio_a.samples && g_full_audio_a.path == key;
}
