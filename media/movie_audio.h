// Whole-clip movie audio: the current track-A clip's sound decoded at once on
// "vp-audio-xtract" into 48 kHz interleaved stereo float, kept in a
// least-recently-used cache of at most 1 GiB, and the record of which clips
// have an audio stream.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

using AudioSamples = std::vector<float>;
using SharedAudioSamples = std::shared_ptr<const AudioSamples>;

// The clip whose whole sound is current for track A.
struct FullClipAudio {
  std::string path;  // backslashes turned into slashes
  SharedAudioSamples samples;
};

constexpr uint64_t kFullAudioBudgetBytes = 1073741824ull;

// Guards the four below.
extern std::mutex g_full_audio_mut;
extern FullClipAudio g_full_audio_a;
extern std::map<std::string, SharedAudioSamples> g_full_audio_cache;
extern std::deque<std::string> g_full_audio_lru;  // most recent at the back
extern uint64_t g_full_audio_cache_bytes;

// Guards the waveforms (peak pairs) of the current rows of tracks A and B.
extern std::mutex g_waveform_mut;
extern std::vector<float> g_waveform_data;
extern std::string g_waveform_b_path;
extern std::vector<float> g_waveform_data_b;

class ClipAudioProbeStore {
 public:
  void Record(const std::string& path, bool has_audio);
  // Absent when the clip was never recorded (or the path is empty).
  std::optional<bool> Lookup(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, bool> has_audio_;
};
extern ClipAudioProbeStore g_audio_probe_store;

// What the extraction needs of the playlist: the current row, and where a
// row's waveform is kept. Set by the main loop; empty hooks do nothing.
struct WholeClipAudioHooks {
  std::function<int()> current_row;
  std::function<void(int row, const std::vector<float>& peaks)> set_row_waveform;
};
void SetWholeClipAudioHooks(WholeClipAudioHooks hooks);

// Starts the detached "vp-audio-xtract" thread for the clip.
void StartWholeClipAudioExtraction(const std::string& path, int row, bool publish_waveform);
// The thread's body, run on the calling thread.
void RunWholeClipAudioExtraction(const std::string& path, int row, bool publish_waveform);

// Makes a cached whole track current for track A; false when not cached.
bool TryUseCachedFullAudio(const std::string& path);
// True when track A's whole sound is that of `path`.
bool FullAudioReadyFor(const std::string& path);

namespace movie_audio_detail {

// Whether a clip of this length is kept whole: its byte count at 48 kHz
// stereo float and the decision (1 byte .. the budget).
struct KeepDecision {
  double seconds = 0;
  uint64_t bytes = 0;
  bool keep = false;
};
KeepDecision DecideKeep(int64_t frame_count, double fps, uint64_t budget = kFullAudioBudgetBytes);

// Stores samples for a path in the cache (under g_full_audio_mut), evicting
// the least recently used tracks while over `budget` (the newest one always
// stays), and makes it current when `current_a_path` names it.
void CacheTrack(const std::string& path, SharedAudioSamples samples, const std::string& current_a_path,
                uint64_t budget = kFullAudioBudgetBytes);

// Empties the cache and the current record (tests).
void ClearForTests();

}  // namespace movie_audio_detail
