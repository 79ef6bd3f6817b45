/*
 * Renders the player's sound from its picture clock and manages the miniaudio device that plays
 * it. The device callback calls RenderAudio, which turns playhead and rate into a sample position,
 * mixes the tracks and adds the laser hum. g_audio_sample_index carries the position from block to
 * block and is set anew when the clock has jumped or drifted. Opening, starting, stopping and
 * closing happen under g_device_mutex. PrepareAudioDeviceAhead may do the slow initialisation
 * early; OpenAudioDevice then takes its result, or DiscardAudioDeviceAhead frees it.
 */
#include "media/audio_device.h"

#include <miniaudio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "media/play_clock.h"

AudioSources g_audio_sources;
AudioSettings g_audio_settings;
// The next clip sample to render. The callback advances it during play; the keeper and
// AudioAfterPlaybackStep place it around a device start.
std::atomic<std::int64_t> g_audio_sample_index{0};
// Level of the last block without the laser hum.
std::atomic<float> g_audio_out_rms{0.0f};

namespace {

constexpr double kTwoPi = 6.283185307179586;

// From 2^52 upwards a double has no fraction left, so the value is returned as it is.
double Floor52(double v) { return std::fabs(v) < 4503599627370496.0 ? std::floor(v) : v; }

// The clip's own frame rate, or the playback rate r when the clip gives none.
double MediaRate(const AudioSources& src, double r) {
  const double m = src.media_fps_a ? src.media_fps_a->load() : 0.0;
  return m > 0 ? m : r;
}

// One ring frame when it was written and not yet overwritten, else silence.
// The same test holds in both directions: a reverse read outside the written
// range would play another part of the clip.
inline void RingFrame(const std::vector<float>* ring, const std::atomic<std::int64_t>* decoded, std::int64_t i,
                      float& l, float& r) {
  if (!ring || !decoded || ring->size() != kAudioRingFloats) return;
  // The acquire load keeps the sample reads below from being moved ahead of the count they are
  // checked against.
  if (!AudioRingHolds(decoded->load(std::memory_order_acquire), i)) return;
  const std::size_t slot = AudioRingSlot(i);
  l += LoadAudioRingFloat(*ring, slot);
  r += LoadAudioRingFloat(*ring, slot + 1);
}

// Sums the audible tracks at clip sample i. Once track A's full audio is there it replaces the
// ring entirely, so an index outside it is silent rather than looked up in the ring. Track B comes
// from its ring and sounds only in compare mode.
inline void FrameAt(const AudioSources& src, const AudioSettings& set, const std::vector<float>* full,
                    std::int64_t i, float& l, float& r) {
  l = r = 0;
  if (set.track_a.load()) {
    if (full && !full->empty()) {
      const std::int64_t p = std::int64_t(full->size() / 2);
      if (i >= 0 && i < p) {
        l += (*full)[std::size_t(i) * 2];
        r += (*full)[std::size_t(i) * 2 + 1];
      }
    } else {
      RingFrame(src.ring_a, src.decoded_a, i, l, r);
    }
  }
  if (set.compare.load() && set.track_b.load()) RingFrame(src.ring_b, src.decoded_b, i, l, r);
}

// Adds the laser hum on top of what `out` holds. Its level and speed glide towards their targets,
// and the phases live in the state so that the wave continues across blocks.
void AddHum(LaserHumState& h, const AudioSettings& set, float* out, std::uint32_t n, std::uint32_t rate) {
  const double R = rate > 0 ? double(rate) : 48000.0;
  const bool active = set.laser_enabled.load() && set.laser_active.load();
  const float target_env = active ? 1.0f : 0.0f;
  const float sp = set.laser_speed.load();
  const float target_speed = sp > 0 ? std::min(sp, 1.0f) : 0.0f;
  // A laser switched off still fades out; the work stops only once the envelope has dropped below
  // this level.
  if (!active && h.envelope < 0.0001f) {
    h.envelope = 0;
    return;
  }
  const float vol = set.volume.load();
  // Share of the remaining distance covered per sample: at 48000 Hz 1/2880 while rising and 1/7200
  // while falling, time constants of 60 and 150 ms.
  const double c = active ? 1.0 / (0.06 * R) : 1.0 / (0.15 * R);
  for (std::uint32_t j = 0; j < n; ++j) {
    h.envelope += float((target_env - h.envelope) * c);
    h.speed += float((target_speed - h.speed) / (0.05 * R));
    // 84 Hz at rest, 126 Hz at full speed.
    const double F = 84.0 * (1.0 + 0.5 * h.speed);
    // Phases are wrapped at a full turn so that they keep their precision however long the hum
    // runs.
    h.base = std::fmod(h.base + kTwoPi * F / R, kTwoPi);
    h.detuned = std::fmod(h.detuned + 1.012 * kTwoPi * F / R, kTwoPi);
    h.octave = std::fmod(h.octave + 2.0 * kTwoPi * F / R, kTwoPi);
    // The constant is 0.7 turns in radians, a tremolo of 0.7 Hz.
    h.tremolo = std::fmod(h.tremolo + 4.39822971502571 / R, kTwoPi);
    // tanh bounds the sum of the three sines to within -1 and 1.
    const double tone = std::tanh(1.3 * (0.55 * std::sin(h.base) + 0.45 * std::sin(h.detuned) + 0.18 * std::sin(h.octave)));
    const float v = float(h.speed * 0.85 * h.envelope * vol * 0.35 * (1.0 + 0.08 * std::sin(h.tremolo)) * tone);
    out[j * 2] += v;
    out[j * 2 + 1] += v;
  }
}

}  // namespace

// Fills n stereo frames. Without a usable clock, or while the sound is to be silent, only the hum
// is produced. Otherwise the block continues at g_audio_sample_index unless that has strayed from
// the position the clock asks for.
void RenderAudio(AudioClockState& st, const AudioSources& src, const AudioSettings& set, float* out, std::uint32_t n,
                 std::uint32_t latency, std::uint32_t sample_rate, std::int64_t now_ns) {
  // The early returns rely on this silence, and AddHum adds to it.
  std::fill(out, out + std::size_t(n) * 2, 0.0f);
  const double r = src.fps ? double(src.fps->load()) : 0.0;
  if (!src.fps || r <= 0 || !src.playhead) {
    g_audio_out_rms.store(0);
    if (set.enabled.load()) AddHum(st.hum, set, out, n, sample_rate);
    return;
  }
  const bool reverse = set.reverse.load();
  // The accumulator is the time already spent on the current frame: in
  // reverse the clock has moved below the playhead by that much.
  const double a = src.accumulator ? src.accumulator->load() : 0.0;
  // Seconds times frames per second: at 24 fps with 0.02 s spent, playhead 100 becomes 100.48
  // forward and 99.52 in reverse.
  const double f = std::max(0.0, double(src.playhead->load()) + (reverse ? -r * a : r * a));
  const double m = MediaRate(src, r);
  std::int64_t K = AudioSampleOfFrame(f, m);
  const std::uint64_t jumps = set.playhead_jumps.load();
  // A turn of the play direction while playing is a jump too: the sound ran
  // a device latency ahead the other way, a drift the 0.5 s rule never meets.
  const bool jumped = jumps != st.jumps_seen || reverse != st.reverse_seen;
  st.jumps_seen = jumps;
  st.reverse_seen = reverse;
  if (g_is_waiting_for_cache.load()) {
    if (!st.was_waiting) {
      st.was_waiting = true;
      st.wait_start_ns = now_ns;
    }
  } else {
    st.was_waiting = false;
  }
  // Sound goes on through the first 101 ms or so of a cache wait, so a short wait makes no gap.
  const bool long_wait = st.was_waiting && now_ns - st.wait_start_ns > 100999999;
  const bool playing = src.playing && src.playing->load();
  if (!set.enabled.load() || !playing || long_wait || (set.ping_pong.load() && reverse)) {
    g_audio_out_rms.store(0);
    // While silent the position follows the clock, so that the sound resumes where the picture is.
    g_audio_sample_index.exchange(K);
    st.frac = 0;
    if (set.enabled.load()) AddHum(st.hum, set, out, n, sample_rate);
    return;
  }
  // Clip samples used per output sample: a 24 fps clip played at 48 fps gives 2.
  const double s = r / m;
  // What is rendered now is heard a device latency later, when the clock
  // has moved on in the play direction.
  const std::int64_t ahead = std::int64_t(std::floor(double(latency) * s));
  K = reverse ? std::max<std::int64_t>(K - ahead, 0) : K + ahead;
  std::int64_t index = g_audio_sample_index.load();
  // 24000 samples are half a second at 48 kHz. Smaller drift is left alone, since repositioning
  // breaks the waveform.
  if (jumped || std::llabs(index - K) > 24000) {
    index = K;
    st.frac = 0;
  }
  // Holding the pointer for the whole block keeps the buffer alive while it is read.
  std::shared_ptr<const std::vector<float>> full = src.full_audio ? src.full_audio() : nullptr;
  const float vol = set.volume.load();
  double q = double(index) + st.frac;
  double sum = 0;
  // At normal speed the samples are copied one to one, without interpolation.
  if (s == 1.0) {
    for (std::uint32_t j = 0; j < n; ++j) {
      // Reverse play stops at the clip's start and repeats sample 0.
      std::int64_t i = reverse ? std::max<std::int64_t>(index - std::int64_t(j), 0) : index + std::int64_t(j);
      float l, rr;
      FrameAt(src, set, full.get(), i, l, rr);
      out[j * 2] = l * vol;
      out[j * 2 + 1] = rr * vol;
    }
    index = reverse ? (std::int64_t(n) >= index ? 0 : index - std::int64_t(n)) : index + std::int64_t(n);
    g_audio_sample_index.exchange(index);
  } else {
    for (std::uint32_t j = 0; j < n; ++j) {
      // Computed from the start of the block rather than summed up, so rounding errors do not
      // accumulate within it.
      double x = reverse ? q - double(j) * s : q + double(j) * s;
      x = std::max(x, 0.0);
      const std::int64_t i = std::int64_t(Floor52(x));
      // Linear interpolation: x = 10.25 takes three quarters of sample 10 and one quarter of
      // sample 11, in either direction.
      const float t = float(x - double(i));
      float l0, r0, l1, r1;
      FrameAt(src, set, full.get(), i, l0, r0);
      FrameAt(src, set, full.get(), i + 1, l1, r1);
      out[j * 2] = (l0 + (l1 - l0) * t) * vol;
      out[j * 2 + 1] = (r0 + (r1 - r0) * t) * vol;
    }
    q = reverse ? q - double(n) * s : q + double(n) * s;
    q = std::max(q, 0.0);
    const double fl = Floor52(q);
    g_audio_sample_index.exchange(std::int64_t(fl));
    // The fraction is kept for the next block; dropping it would lose up to one sample per block
    // and let the sound slip.
    st.frac = q - fl;
  }
  // Measured before the hum is added, so the level reflects the clip alone.
  for (std::uint32_t k = 0; k < n * 2; ++k) sum += double(out[k]) * double(out[k]);
  g_audio_out_rms.store(n ? float(std::sqrt(sum / double(n * 2))) : 0.0f);
  AddHum(st.hum, set, out, n, sample_rate);
}

// --- the device ---------------------------------------------------------------

namespace {

std::mutex g_device_mutex;
ma_context g_context;
// Set only when this code opened its own context, which it does for the null back end.
bool g_context_open = false;
ma_device g_audio_device;
std::atomic<bool> g_audio_initialized{false};
std::atomic<bool> g_running{false};
double g_last_needed = 0;
// Used by the callback alone, hence plain fields without atomics.
AudioClockState g_clock_state;
std::atomic<std::uint64_t> g_frames_rendered{0};
// The test capture; written only by the callback while the device is open.
std::FILE* g_capture = nullptr;

// Writes 24 bytes: the 8-byte magic, then rate, channel count, latency and a zero as 32-bit
// values.
void WriteCaptureHeader(std::FILE* f, std::uint32_t rate, std::uint32_t latency) {
  const std::uint32_t fields[4] = {rate, 2, latency, 0};
  std::fwrite(kAudioCaptureMagic, 1, 8, f);
  std::fwrite(fields, sizeof fields, 1, f);
  std::fflush(f);
}

// Each block has 16 bytes of time, frame count and padding before its samples; 256 frames make
// 2064 bytes.
void WriteCaptureBlock(std::FILE* f, std::int64_t now_ns, const float* out, std::uint32_t frames) {
  const std::uint32_t fields[2] = {frames, 0};
  std::fwrite(&now_ns, sizeof now_ns, 1, f);
  std::fwrite(fields, sizeof fields, 1, f);
  std::fwrite(out, sizeof(float), std::size_t(frames) * 2, f);
  // A test reads the file while the player runs.
  std::fflush(f);
}

std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void audio_data_callback(ma_device* device, void* output, const void* /*input*/, ma_uint32 frames) {
  ThreadNames::NameThisThreadOnce("vp-audio");
  // The whole device buffer, period length times number of periods: three periods of 256 give 768
  // frames.
  const std::uint32_t latency = device->playback.internalPeriodSizeInFrames * device->playback.internalPeriods;
  // Read once, so that the render and the capture record the same time.
  const std::int64_t now_ns = SteadyNanoseconds();
  float* out = static_cast<float*>(output);
  RenderAudio(g_clock_state, g_audio_sources, g_audio_settings, out, frames, latency, device->sampleRate,
              now_ns);
  if (g_capture) WriteCaptureBlock(g_capture, now_ns, out, frames);
  g_frames_rendered.fetch_add(frames);
}

// The fallback of 24 keeps a zero rate out of the frame-to-sample conversion when neither rate is
// known.
double MediaRateOrDefault(const AudioSources& src, double r) {
  const double m = MediaRate(src, r);
  return m > 0 ? m : 24.0;
}

// Starts a stopped device (g_device_mutex held).
void StartStoppedDeviceLocked() {
  g_running.store(true);
  const auto t0 = std::chrono::steady_clock::now();
  const ma_result res = ma_device_start(&g_audio_device);
  if (res != MA_SUCCESS) {
    const char* text = ma_result_description(res);
    LogMsg(std::string("[Audio] device did not start again: ") + (text && *text ? text : "Unknown error"));
  } else {
    char b[64];
    std::snprintf(b, sizeof b, "%.6f",
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    LogMsg(std::string("[Audio] device started again (") + b + " ms)");
  }
}

// Where playback begins for the device: the playhead's first sample.
std::int64_t StartIndexAt(const AudioSources& src, double playhead) {
  const double r = src.fps ? double(src.fps->load()) : 0.0;
  return AudioSampleOfFrame(playhead, MediaRateOrDefault(src, r));
}

}  // namespace

AudioDeviceOptions AudioDeviceOptionsFromEnvironment() {
  AudioDeviceOptions o;
  const char* capture = std::getenv("VP_TEST_AUDIO_CAPTURE");
  // An empty variable counts as unset. Capturing also selects the null back end, so no sound
  // hardware is needed.
  if (capture && *capture) {
    o.capture_path = capture;
    o.null_backend = true;
  }
  return o;
}

namespace {

bool UsesNullBackend(const AudioDeviceOptions& options) {
  return options.null_backend || !options.capture_path.empty();
}

// The slow part of the open: the back end found and the device initialised,
// not started (g_device_mutex held).
bool InitDeviceLocked(bool null_backend) {
  ma_device_config config = ma_device_config_init(ma_device_type_playback);
  // The format must match what RenderAudio writes: interleaved stereo floats, with sample
  // positions counted at 48 kHz.
  config.playback.format = ma_format_f32;
  config.playback.channels = 2;
  config.sampleRate = 48000;
  config.periodSizeInFrames = 256;
  config.performanceProfile = ma_performance_profile_low_latency;
  config.dataCallback = audio_data_callback;
  config.pUserData = nullptr;
  ma_context* ctx = nullptr;
  if (null_backend) {
    const ma_backend backends[] = {ma_backend_null};
    if (ma_context_init(backends, 1, nullptr, &g_context) != MA_SUCCESS) return false;
    g_context_open = true;
    ctx = &g_context;
  }
  if (ma_device_init(ctx, &config, &g_audio_device) != MA_SUCCESS) {
    // The context is released again on failure, so that a later attempt can initialise it afresh.
    if (g_context_open) {
      ma_context_uninit(&g_context);
      g_context_open = false;
    }
    return false;
  }
  return true;
}

void UninitDeviceLocked() {
  // The device goes first because it still uses the context.
  ma_device_uninit(&g_audio_device);
  if (g_context_open) {
    ma_context_uninit(&g_context);
    g_context_open = false;
  }
}

// A device initialised ahead by PrepareAudioDeviceAhead.
struct DeviceAhead {
  std::thread worker;
  bool null_backend = false;
  bool ok = false;  // written by the worker, read after the join
};
// The worker handle has no lock of its own, so prepare, discard and open must be called from one
// thread.
DeviceAhead g_ahead;

// The prepared device, when there is one for these options: its result in
// `ok`. A device prepared for other options is freed.
bool TakeDeviceAhead(bool null_backend, bool* ok) {
  if (!g_ahead.worker.joinable()) return false;
  // Joined before the mutex is taken: the worker needs that mutex to finish, so the other order
  // would deadlock.
  g_ahead.worker.join();
  std::lock_guard<std::mutex> lock(g_device_mutex);
  if (g_ahead.null_backend == null_backend) {
    *ok = g_ahead.ok;
    return true;
  }
  if (g_ahead.ok) UninitDeviceLocked();
  return false;
}

}  // namespace

void PrepareAudioDeviceAhead(const AudioDeviceOptions& options) {
  if (g_ahead.worker.joinable() || g_audio_initialized.load()) return;
  // Set before the thread starts, which makes the value visible to the worker.
  g_ahead.null_backend = UsesNullBackend(options);
  g_ahead.ok = false;
  try {
    g_ahead.worker = ThreadNames::StartNamedThread("vp-audio-open", [] {
      std::lock_guard<std::mutex> lock(g_device_mutex);
      g_ahead.ok = InitDeviceLocked(g_ahead.null_backend);
    });
  } catch (const std::exception&) {
    // No worker: the device is opened in its own step as usual.
  }
}

void DiscardAudioDeviceAhead() {
  // Also the case after OpenAudioDevice, which has joined the worker and taken the device over.
  if (!g_ahead.worker.joinable()) return;
  g_ahead.worker.join();
  std::lock_guard<std::mutex> lock(g_device_mutex);
  if (g_ahead.ok && !g_audio_initialized.load()) UninitDeviceLocked();
  g_ahead.ok = false;
}

bool OpenAudioDevice(const AudioDeviceOptions& options) {
  const bool null_backend = UsesNullBackend(options);
  bool ahead_ok = false;
  // Must come before the lock below, since TakeDeviceAhead takes the same non-recursive mutex.
  const bool ahead = TakeDeviceAhead(null_backend, &ahead_ok);
  std::lock_guard<std::mutex> lock(g_device_mutex);
  if (g_audio_initialized.load()) return true;
  if (!(ahead ? ahead_ok : InitDeviceLocked(null_backend))) {
    LogMsg("[Audio] ma_device_init FAILED — no playback audio device could be opened.");
    return false;
  }
  if (!options.capture_path.empty()) {
    // Opened before the device starts, so the callback captures from its first block. A failure
    // here is logged and the device opens without a capture.
    g_capture = std::fopen(options.capture_path.c_str(), "wb");
    if (!g_capture) {
      LogMsg("[Audio] the test capture of the device output could not be written to \"" +
             options.capture_path + "\": " + std::strerror(errno) + "; the sound is not captured");
    } else {
      WriteCaptureHeader(
          g_capture, g_audio_device.sampleRate,
          g_audio_device.playback.internalPeriodSizeInFrames * g_audio_device.playback.internalPeriods);
      LogMsg("[Audio] test capture: the device output goes to \"" + options.capture_path +
             "\" (null back end)");
    }
  }
  g_audio_initialized.store(true);
  // A failed start still counts as open: g_running stays false and AudioDeviceKeeper tries again
  // when sound is needed.
  g_running.store(ma_device_start(&g_audio_device) == MA_SUCCESS);
  return true;
}

void CloseAudioDevice() {
  std::lock_guard<std::mutex> lock(g_device_mutex);
  if (!g_audio_initialized.load()) return;
  // Done before the capture is closed, because a running callback could still write to that file.
  UninitDeviceLocked();
  if (g_capture) {
    std::fclose(g_capture);
    g_capture = nullptr;
  }
  g_audio_initialized.store(false);
  g_running.store(false);
}

bool AudioDeviceOpen() { return g_audio_initialized.load(); }
bool AudioDeviceRunning() { return g_running.load(); }
std::uint64_t AudioFramesRendered() { return g_frames_rendered.load(); }

// Meant to be called repeatedly with a time in seconds. It starts the device when playback or the
// laser needs it and stops it after three idle seconds; in between, a short pause costs no
// restart.
void AudioDeviceKeeper(double now) {
  std::lock_guard<std::mutex> lock(g_device_mutex);
  if (!g_audio_initialized.load()) return;
  const AudioSources& src = g_audio_sources;
  const bool playing = src.playing && src.playing->load();
  const bool needed = playing || (g_audio_settings.laser_enabled.load() && g_audio_settings.laser_active.load());
  const double r = src.fps ? double(src.fps->load()) : 0.0;
  const double m = MediaRateOrDefault(src, r);
  const double p = src.playhead ? double(src.playhead->load()) : 0.0;
  if (needed) {
    g_last_needed = now;
    if (!g_running.load()) {
      // Placed before the start, so the first callback finds the position near the playhead.
      if (r > 0) g_audio_sample_index.exchange(StartIndexAt(src, p));
      StartStoppedDeviceLocked();
    }
    return;
  }
  if (!g_running.load()) {
    const double a = src.accumulator ? src.accumulator->load() : 0.0;
    // While the device is stopped no callback moves the position, so it is kept on the clock here.
    g_audio_sample_index.exchange(AudioSampleOfFrame(p + r * a, m));
    return;
  }
  if (now - g_last_needed >= 3.0) {
    g_running.store(false);
    ma_device_stop(&g_audio_device);
    LogMsg("[Audio] device stopped: not needed for 3 s");
  }
}

void AudioAfterPlaybackStep(const AudioStepFacts& facts) {
  static bool have_previous = false;
  static std::int32_t previous_after = 0;
  // A playhead that is not where the last step left it was moved from outside: left at 100 and
  // found at 250 counts as a jump. The callback sees the changed count and repositions.
  if ((have_previous && facts.playhead_before != previous_after) || facts.step_jumped)
    g_audio_settings.playhead_jumps.fetch_add(1);
  have_previous = true;
  previous_after = facts.playhead_after;
  if (!facts.play_began) return;
  // The start hook: the device starts at the playhead's first sample.
  std::lock_guard<std::mutex> lock(g_device_mutex);
  g_audio_sample_index.exchange(StartIndexAt(g_audio_sources, double(facts.playhead_after)));
  if (g_audio_initialized.load() && !g_running.load()) StartStoppedDeviceLocked();
}
