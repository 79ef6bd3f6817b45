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

constexpr std::int64_t kAudioRate = 48000;
constexpr std::int64_t kAudioRingFramesCount = 1440000;  // 30 s

// Where the callback reads from; filled by the main loop at start-up. Rings
// hold interleaved stereo float, frame i at slot i mod 1,440,000.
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

// The device. Open returns false (and logs) when no device can be opened;
// `null_backend` uses miniaudio's null back end (tests, machines without
// sound).
bool OpenAudioDevice(bool null_backend);
void CloseAudioDevice();
bool AudioDeviceOpen();
bool AudioDeviceRunning();
// Frames the callback has been asked for so far.
std::uint64_t AudioFramesRendered();

// Every turn before the wait: starts the device when it is needed and stops
// it after 3 s without need.
void AudioDeviceKeeper(double now);
