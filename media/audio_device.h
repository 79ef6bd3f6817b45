// The clip's sound: one playback device (miniaudio) whose callback works out
// where the play clock stands and reads the samples for that position from
// the movie threads' rings or the whole-clip audio, resampling for speed and
// playing backwards in reverse, plus the laser pointer's hum.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_ring.h"

// Where the callback reads from; filled by the main loop at start-up. Rings
// hold interleaved stereo float, laid out as media/audio_ring.h says.
struct AudioSources {
  const std::vector<float>* ring_a = nullptr;
  const std::atomic<std::int64_t>* decoded_a = nullptr;
  const std::vector<float>* ring_b = nullptr;
  const std::atomic<std::int64_t>* decoded_b = nullptr;
  const std::atomic<double>* media_fps_a = nullptr;
  // The whole-clip samples of track A (none when not extracted).
  std::shared_ptr<const std::vector<float>> (*full_audio)() = nullptr;
  // The play clock, published by the main loop.
  const std::atomic<float>* fps = nullptr;
  const std::atomic<std::int32_t>* playhead = nullptr;
  const std::atomic<double>* accumulator = nullptr;
  const std::atomic<bool>* playing = nullptr;
};

struct AudioSettings {
  std::atomic<bool> enabled{true};
  std::atomic<float> volume{1.0f};
  std::atomic<bool> track_a{true};
  std::atomic<bool> track_b{true};
  std::atomic<bool> compare{false};
  std::atomic<bool> reverse{false};
  std::atomic<bool> ping_pong{false};
  std::atomic<bool> laser_enabled{true};
  std::atomic<bool> laser_active{false};
  std::atomic<float> laser_speed{0.0f};
  // Raised each time the playhead jumps instead of stepping; the callback
  // then plays from the clock at once, however small the jump.
  std::atomic<std::uint64_t> playhead_jumps{0};
};

struct LaserHumState {
  double base = 0, detuned = 0, octave = 0, tremolo = 0;
  float envelope = 0, speed = 0;
};

// The callback's own state.
struct AudioClockState {
  double frac = 0;
  bool was_waiting = false;
  std::int64_t wait_start_ns = 0;
  std::uint64_t jumps_seen = 0;
  bool reverse_seen = false;
  LaserHumState hum;
};

extern AudioSources g_audio_sources;
extern AudioSettings g_audio_settings;
extern std::atomic<std::int64_t> g_audio_sample_index;
extern std::atomic<float> g_audio_out_rms;

// Fills `out` (n stereo frames). `latency_frames` is the device's period x
// periods; `now_ns` a steady clock for the long-wait rule.
void RenderAudio(AudioClockState& st, const AudioSources& src, const AudioSettings& set, float* out,
                 std::uint32_t n, std::uint32_t latency_frames, std::uint32_t sample_rate, std::int64_t now_ns);

struct AudioDeviceOptions {
  // miniaudio's null back end: it plays nothing but runs the callback in
  // real time (tests; machines without sound fall back to it by themselves).
  bool null_backend = false;
  // When set, the null back end is used and every buffer the callback
  // renders is appended to this file (see below).
  std::string capture_path;
};

// VP_TEST_AUDIO_CAPTURE, when set and not empty, names the capture file.
AudioDeviceOptions AudioDeviceOptionsFromEnvironment();

// The test capture file, in the machine's byte order:
//   header: the 8 bytes "VPACAP01", then u32 sample rate, u32 channels (2),
//           u32 device latency in frames (period x periods), u32 0;
//   then one block per callback: i64 steady-clock nanoseconds when the
//           callback began, u32 frames, u32 0, frames x channels floats,
//           exactly what the callback rendered.
constexpr char kAudioCaptureMagic[9] = "VPACAP01";

// The device. Open returns false (and logs) when no device can be opened.
bool OpenAudioDevice(const AudioDeviceOptions& options);
// Finds a back end and initialises the device on a worker while start-up goes
// on; nothing is started or logged until OpenAudioDevice with the same
// options takes the result in its own place.
void PrepareAudioDeviceAhead(const AudioDeviceOptions& options);
// Frees a prepared device that no OpenAudioDevice will take (a start that
// ends before the audio step).
void DiscardAudioDeviceAhead();
void CloseAudioDevice();
bool AudioDeviceOpen();
bool AudioDeviceRunning();
// Frames the callback has been asked for so far.
std::uint64_t AudioFramesRendered();

// Every turn before the wait: starts the device when it is needed and stops
// it after 3 s without need.
void AudioDeviceKeeper(double now);

// What the main loop's playback step did this pass, for the sound.
struct AudioStepFacts {
  std::int32_t playhead_before = 0;  // when the step began (seeks of the pass included)
  std::int32_t playhead_after = 0;
  bool play_began = false;   // playing now, not in the previous pass
  bool step_jumped = false;  // the step itself jumped (back to the in point of a loop)
};
// Called once per pass after the step (the clock already published): play
// that begins starts the device at the playhead; a playhead that moved other
// than by the step's own frames makes the sound follow it at once.
void AudioAfterPlaybackStep(const AudioStepFacts& facts);
