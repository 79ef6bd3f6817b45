// Decode speed and the slow-decode tier: every decoding thread records how
// long each frame took; the UI thread reads the recent cost of a clip and
// steps its decode tier (proxy scale) down one rung when it cannot keep up,
// checks that the step helped, and climbs back when there is room again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct DecodeSample {
  uint64_t clip_key = 0;
  float scale = 1.0f;
  double start_s = 0;
  double end_s = 0;
};

struct DecodeReading {
  bool valid = false;
  float scale = 0.0f;
  int32_t samples = 0;
  double ms_per_frame = 0;  // wall-clock cost: union of the decode intervals / samples
  double avg_decode_ms = 0;
  double newest_age_s = 0;
};

struct DecodeSampleWindow {
  double horizon_s = 30.0;
  uint64_t max_samples = 2048;
  std::deque<DecodeSample> samples;

  void Add(const DecodeSample& s);
  // The caller holds g_decode_samples_mut.
  DecodeReading Read(uint64_t clip_key, double now_s, double window_s, int32_t min_samples) const;
};

extern std::mutex g_decode_samples_mut;
extern DecodeSampleWindow g_decode_samples;

// Key of a clip in the window: the standard string hash of its FrameID path.
uint64_t DecodeClipKey(const std::string& frame_id_path);
// Seconds of the steady clock, the time base of the window.
double SteadySeconds(std::chrono::steady_clock::time_point t);
double SteadyNowSeconds();

// Called by a decoding thread after each frame it finished.
void RecordLiveDecode(const std::string& path, float scale, std::chrono::steady_clock::time_point start,
                      std::chrono::steady_clock::time_point end);

struct SlowDecodeStep {
  float from = 1.0f;
  float to = 0.5f;
  double ms_before = 0;
  double ms_after = 0;
};

struct SlowDecodeState {
  float tier_cap = 1.0f;
  uint32_t phase = 0;  // 0 steady, 1 a step down settling, 2 a step up settling
  double slow_since_s = -1;
  double fast_since_s = -1;
  std::vector<SlowDecodeStep> steps;
  SlowDecodeStep pending_up;
  bool no_more_down = false;
  bool no_more_up = false;
  double last_change_s = -1;
  bool has_signature = false;
  uint64_t setup_signature = 0;
};

struct SlowDecodeInput {
  double now_s = 0;
  bool playing = false;
  bool rule_active = false;
  float base_scale = 1.0f;
  double fps = 0;
  DecodeReading reading;
  bool losing_frames = false;
  uint64_t setup_signature = 0;
  bool filling = false;
};

struct SlowDecodeConfig {
  double slow_hold_s = 2.0;
  double gain_fraction = 0.25;
  double up_headroom = 0.8;
  double fast_hold_s = 10.0;
  double settle_s = 3.0;
  float min_tier = 0.125f;
};

enum SlowDecodeEvent : uint32_t {
  kSlowNone = 0,
  kSlowDown = 1,
  kSlowBackNoGain = 2,
  kSlowUp = 3,
  kSlowUpFailed = 4,
  kSlowReleased = 5,
  kSlowSetupChanged = 6,
};

struct SlowDecodeResult {
  uint32_t event = kSlowNone;
  float from = 1.0f;
  float to = 1.0f;
  double ms_per_frame = 0;
};

// "none", "down", "back_no_gain", "up", "up_failed", "released", "setup_changed".
const char* SlowDecodeEventName(uint32_t event);

SlowDecodeResult StepSlowDecodeTier(SlowDecodeState& state, const SlowDecodeInput& in, const SlowDecodeConfig& cfg);
std::string SlowDecodeNotice(const SlowDecodeResult& r, double fps);

// One clip's slow-decode state: the stepping rule's record, a second key
// under which the clip is also listed, and the once-per-clip too-slow
// notice's stretch (the rule itself never touches the last two).
struct SlowDecodeClipState {
  SlowDecodeState state;
  std::string alias_key;
  double too_slow_since = -1;
  bool too_slow_notified = false;
};

// The slow-decode block of the playback metrics, written by the per-frame
// driver and read by the readout, the cache inspector and the status (all on
// the UI thread).
struct PlaybackMetricsState {
  DecodeReading reading_a;
  DecodeReading reading_b;  // only in compare mode
  double last_update = -100.0;
  bool too_slow = false;
  double worst_ms_per_frame = 0;
  bool losing_frames = false;
  bool warning = false;
  double target_fps = 24.0;
  float base_scale = 1.0f;
  float tier_cap = 1.0f;
  bool rule_active = false;
  bool filling = false;
  std::string clip_key;
  uint32_t last_event = kSlowNone;
  float last_from = 1.0f;
  float last_to = 1.0f;
  double last_ms_per_frame = 0;
  double last_change_at = -1.0;  // below 0: no change yet
  std::string last_notice;
  std::string seen_key;
  std::unordered_map<std::string, SlowDecodeClipState> clip_states;
};
extern PlaybackMetricsState g_playback_metrics;

// The slow-decode tier setting: 0 auto, 1 off (the start value).
enum SlowDecodeTier : int32_t { kSlowDecodeTierAuto = 0, kSlowDecodeTierOff = 1 };
extern std::atomic<int32_t> g_slow_decode_tier;
// Switches the setting; a change clears every cap.
void SetSlowDecodeTier(int32_t tier);
// Empties the caps and forgets every clip's state but the one on screen.
void ResetSlowDecodeCaps();

// The one-line decode-speed readout; `warn` says whether to show it as a warning.
std::string DecodeSpeedLine(bool& warn);
std::string DecodeSpeedLineOf(const PlaybackMetricsState& m, bool& warn);
