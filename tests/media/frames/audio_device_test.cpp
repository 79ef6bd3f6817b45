// The audio device: the clock the callback follows, the rings and the
// whole-clip sound it reads, the long-wait mute, the hum, the null device
// with its keeper and its test capture, and the main loop's calls after its
// playback step.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "media/audio_device.h"
#include "media/audio_sources.h"
#include "media/audio_test_signals.h"
#include "media/movie_audio.h"
#include "media/play_clock.h"

namespace {

// A synthetic clip: frame i of the ring holds i / 1e6 on the left, -i / 1e6 on the right.
struct FakeClip {
  std::vector<float> ring = std::vector<float>(kAudioRingFloats, 0.0f);
  std::atomic<std::int64_t> decoded{0};
  std::atomic<double> media_fps{24.0};
  std::atomic<float> fps{24.0f};
  std::atomic<std::int32_t> playhead{0};
  std::atomic<double> acc{0.0};
  std::atomic<bool> playing{true};
  AudioSources src;
  void Fill(std::int64_t from, std::int64_t to) {
    std::vector<float> block;
    for (std::int64_t i = from; i < to; ++i) {
      block.push_back(float(i) / 1e6f);
      block.push_back(-float(i) / 1e6f);
    }
    WriteAudioRing(ring, block.data(), from, 0, std::int32_t(to - from));
    decoded.store(to, std::memory_order_release);
  }
  FakeClip() {
    src.ring_a = &ring;
    src.decoded_a = &decoded;
    src.media_fps_a = &media_fps;
    src.fps = &fps;
    src.playhead = &playhead;
    src.accumulator = &acc;
    src.playing = &playing;
  }
};

TEST(AudioTest, ClockRingsSpeedAndReverse) {
  FakeClip clip;
  clip.Fill(0, 200000);
  AudioSettings set;
  set.laser_enabled = false;
  AudioClockState st;
  std::vector<float> out(512);
  // Paused: silence, and the index follows the playhead.
  clip.playing = false;
  clip.playhead = 48;
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_EQ(g_audio_sample_index.load(), 96000);
  EXPECT_EQ(out[0], 0.0f);
  // Playing at speed 1 from frame 48 = sample 96000.
  clip.playing = true;
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 96000 / 1e6f);
  EXPECT_FLOAT_EQ(out[511], -(96255 / 1e6f));
  EXPECT_EQ(g_audio_sample_index.load(), 96256);
  // A drift below half a second is left alone; a seek snaps.
  clip.playhead = 49;  // 2,000 samples further: not corrected
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 96256 / 1e6f);
  clip.playhead = 70;  // 24,000+ away: snaps
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 140000 / 1e6f);
  // Double speed: interpolated reads every second sample.
  clip.fps = 48;
  clip.playhead = 30;  // f = 30 frames at the media rate of 24: sample 60000
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 60000 / 1e6f);
  EXPECT_NEAR(out[2], 60002 / 1e6f, 1e-6);
  clip.fps = 24;
  // Reverse reads downwards inside the written range, and silence outside it.
  set.reverse = true;
  clip.playhead = 50;
  g_audio_sample_index = 0;
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 100000 / 1e6f);
  EXPECT_FLOAT_EQ(out[2], 99999 / 1e6f);
  clip.playhead = 120;  // sample 240,000: beyond what the movie thread wrote
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_EQ(out[0], 0.0f);
  clip.Fill(2000000, 2100000);  // the ring moved on: old slots now hold other audio
  clip.playhead = 50;
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_EQ(out[0], 0.0f);  // overwritten: silence, not a stale part of the clip
  set.ping_pong = true;
  clip.playhead = 1024;
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(g_audio_out_rms.load(), 0.0f);
}

TEST(AudioTest, LongWaitsMuteAndTheHumFades) {
  FakeClip clip;
  clip.Fill(0, 100000);
  AudioSettings set;
  set.laser_enabled = false;
  AudioClockState st;
  std::vector<float> out(512);
  clip.playhead = 10;
  g_is_waiting_for_cache = true;
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 1000);
  EXPECT_NE(out[2], 0.0f);  // a short wait keeps the sound
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 1000 + 102000000);
  EXPECT_EQ(out[2], 0.0f);
  g_is_waiting_for_cache = false;

  set.laser_enabled = true;
  set.laser_active = true;
  set.laser_speed = 1.0f;
  clip.playing = false;
  std::vector<float> hum(48000 * 2);
  RenderAudio(st, clip.src, set, hum.data(), 48000, 0, 48000, 0);
  float peak = 0;
  for (float v : hum) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.1f);
  EXPECT_NEAR(st.hum.speed, 1.0f, 1e-3);
  set.laser_active = false;
  RenderAudio(st, clip.src, set, hum.data(), 24000, 0, 48000, 0);
  EXPECT_GT(st.hum.envelope, 0.001f);  // still fading half a second later
  RenderAudio(st, clip.src, set, hum.data(), 48000, 0, 48000, 0);
  EXPECT_LT(st.hum.envelope, 0.0001f);
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_EQ(st.hum.envelope, 0.0f);
}

TEST(AudioTest, NullDeviceRunsTheCallbackAndTheKeeperStopsIt) {
  static FakeClip clip;
  clip.Fill(0, 100000);
  g_audio_sources = clip.src;
  AudioDeviceOptions null_device;
  null_device.null_backend = true;
  ASSERT_TRUE(OpenAudioDevice(null_device));
  EXPECT_TRUE(AudioDeviceOpen());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (AudioFramesRendered() < 2048 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_GE(AudioFramesRendered(), 2048u);
  clip.playing = true;
  AudioDeviceKeeper(100.0);
  EXPECT_TRUE(AudioDeviceRunning());
  clip.playing = false;
  AudioDeviceKeeper(102.0);
  EXPECT_TRUE(AudioDeviceRunning());
  AudioDeviceKeeper(103.5);
  EXPECT_FALSE(AudioDeviceRunning());
  clip.playing = true;
  AudioDeviceKeeper(104.0);
  EXPECT_TRUE(AudioDeviceRunning());
  CloseAudioDevice();
  EXPECT_FALSE(AudioDeviceOpen());
  g_audio_sources = AudioSources{};
}

TEST(AudioTest, WholeClipAudioIsReadAndForgotten) {
  {
    std::lock_guard<std::mutex> lock(g_full_audio_mut);
    g_full_audio_a.path = "/a/clip.mov";
    g_full_audio_a.samples =
        std::make_shared<const std::vector<float>>(std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f});
  }
  ConnectAudioToMovieThreads();
  auto full = g_audio_sources.full_audio();
  ASSERT_TRUE(full);
  EXPECT_EQ(full->size(), 4u);
  // The callback reads frame 1 of the whole clip when one is there.
  std::atomic<float> fps{24.0f};
  std::atomic<std::int32_t> playhead{0};
  std::atomic<double> acc{0.0};
  std::atomic<bool> playing{true};
  AudioSources src = g_audio_sources;
  src.fps = &fps;
  src.playhead = &playhead;
  src.accumulator = &acc;
  src.playing = &playing;
  AudioSettings set;
  set.laser_enabled = false;
  AudioClockState st;
  std::vector<float> out(8);
  g_audio_sample_index = 0;
  RenderAudio(st, src, set, out.data(), 4, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[3], -0.25f);
  EXPECT_EQ(out[4], 0.0f);  // past the end of the clip
  ClearCurrentFullAudio();
  EXPECT_FALSE(FullAudioOfTrackA());
  EXPECT_EQ(full.use_count(), 1);  // the callback's copy outlives the clear
  g_audio_sources = AudioSources{};
}

// Where the first sample of a buffer comes from: the clock (playhead plus
// the time spent on its frame, in the play direction) and the device latency
// ahead of it in the play direction.
TEST(AudioTest, TheClockAndTheLatencyFollowThePlayDirection) {
  struct Row {
    bool reverse;
    std::int32_t playhead;
    double accumulator;  // seconds on the current frame
    std::uint32_t latency;
    std::int64_t first;  // sample index of the first frame rendered
  };
  const std::vector<Row> rows = {
      {false, 50, 0.0, 0, 100000},
      {false, 50, 0.01, 256, 100000 + 480 + 256},
      {true, 50, 0.01, 256, 100000 - 480 - 256},
      {true, 0, 0.01, 256, 0},  // the clock stops at the first sample
  };
  FakeClip clip;
  clip.Fill(0, 200000);
  for (const Row& r : rows) {
    AudioSettings set;
    set.laser_enabled = false;
    set.reverse = r.reverse;
    AudioClockState st;
    clip.playhead = r.playhead;
    clip.acc = r.accumulator;
    g_audio_sample_index = 150000;  // far from every clock above: it snaps
    std::vector<float> out(512);
    RenderAudio(st, clip.src, set, out.data(), 256, r.latency, 48000, 0);
    EXPECT_FLOAT_EQ(out[0], float(r.first) / 1e6f) << r.reverse << " " << r.playhead;
    EXPECT_EQ(g_audio_sample_index.load(),
              r.reverse ? std::max<std::int64_t>(r.first - 256, 0) : r.first + 256);
  }
  clip.acc = 0.0;
}

TEST(AudioTest, AJumpOfThePlayheadIsFollowedAtOnceHoweverSmall) {
  FakeClip clip;
  clip.Fill(0, 200000);
  AudioSettings set;
  set.laser_enabled = false;
  AudioClockState st;
  std::vector<float> out(512);
  clip.playhead = 48;
  g_audio_sample_index = 0;
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 96000 / 1e6f);
  // Six frames on (a quarter second): a drift, not corrected ...
  clip.playhead = 54;
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 96256 / 1e6f);
  // ... unless the main loop says the playhead jumped there.
  set.playhead_jumps.fetch_add(1);
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 108000 / 1e6f);
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 108256 / 1e6f);  // once: then it runs on
  // Turning to reverse play is followed at once too, from the playhead.
  set.reverse = true;
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 108000 / 1e6f);
  set.reverse = false;
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 108000 / 1e6f);
  // A jump met while paused is used up there (the index follows the clock).
  clip.playing = false;
  clip.playhead = 10;
  set.playhead_jumps.fetch_add(1);
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_EQ(g_audio_sample_index.load(), 20000);
  clip.playing = true;
  clip.playhead = 11;
  RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
  EXPECT_FLOAT_EQ(out[0], 20000 / 1e6f);
}

// A frame's sound starts at the sample holding the frame's time, also at
// rates a double cannot hold, where a product of doubles falls a hair short.
TEST(AudioTest, AFramesSoundStartsAtTheSampleHoldingItsTime) {
  struct Row {
    std::int64_t num, den;  // the clip's frame rate
    std::int32_t playhead;
  };
  const std::vector<Row> rows = {
      {24000, 1001, 3}, {24000, 1001, 49}, {30000, 1001, 1}, {30000, 1001, 5}, {60000, 1001, 77}, {25, 1, 29},
  };
  FakeClip clip;
  clip.Fill(0, 200000);
  for (const Row& r : rows) {
    const std::int64_t first = r.playhead * 48000 * r.den / r.num;
    SCOPED_TRACE(std::to_string(r.num) + "/" + std::to_string(r.den) + " frame " +
                 std::to_string(r.playhead));
    clip.media_fps = double(r.num) / double(r.den);
    clip.fps = float(clip.media_fps.load());
    clip.playhead = r.playhead;
    AudioSettings set;
    set.laser_enabled = false;
    AudioClockState st;
    std::vector<float> out(512);
    clip.playing = false;
    RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
    EXPECT_EQ(g_audio_sample_index.load(), first) << "paused";
    clip.playing = true;
    set.playhead_jumps.fetch_add(1);
    RenderAudio(st, clip.src, set, out.data(), 256, 0, 48000, 0);
    EXPECT_FLOAT_EQ(out[0], float(first) / 1e6f) << "playing";
  }
  clip.media_fps = 24.0;
  clip.fps = 24.0f;
}

TEST(AudioTest, TheLoopTellsJumpsAndPlayStartsAtThePlayhead) {
  static FakeClip clip;
  clip.media_fps = 25.0;
  g_audio_sources = clip.src;
  struct Call {
    AudioStepFacts facts;
    bool jump;
  };
  AudioAfterPlaybackStep({0, 2, false, false});
  const std::vector<Call> calls = {
      {{2, 3, false, false}, false},                                  // the step's own frame
      {{40, 41, false, false}, true},                                 // moved between the steps: a seek
      {{41, 42, false, false}, false}, {{42, 0, false, true}, true},  // the step looped back to the in point
      {{7, 7, true, false}, true},                                    // a seek, then play begins
  };
  for (const Call& c : calls) {
    const std::uint64_t before = g_audio_settings.playhead_jumps.load();
    AudioAfterPlaybackStep(c.facts);
    EXPECT_EQ(g_audio_settings.playhead_jumps.load() - before, c.jump ? 1u : 0u)
        << c.facts.playhead_before << " -> " << c.facts.playhead_after;
  }
  // Play began at frame 7 of a 25 fps clip: the device starts there.
  EXPECT_EQ(g_audio_sample_index.load(), 7 * 48000 / 25);
  g_audio_sources = AudioSources{};
  clip.media_fps = 24.0;
}

TEST(AudioTest, TheCaptureSwitchChoosesTheNullDeviceAndAFile) {
  struct Row {
    const char* value;  // nullptr: unset
    bool null_backend;
    std::string path;
  };
  for (const Row& r :
       std::vector<Row>{{nullptr, false, ""}, {"", false, ""}, {"/tmp/vp.cap", true, "/tmp/vp.cap"}}) {
    if (r.value)
      setenv("VP_TEST_AUDIO_CAPTURE", r.value, 1);
    else
      unsetenv("VP_TEST_AUDIO_CAPTURE");
    const AudioDeviceOptions o = AudioDeviceOptionsFromEnvironment();
    EXPECT_EQ(o.null_backend, r.null_backend) << (r.value ? r.value : "unset");
    EXPECT_EQ(o.capture_path, r.path);
  }
  unsetenv("VP_TEST_AUDIO_CAPTURE");
}

TEST(AudioTest, TheCaptureHoldsExactlyWhatTheCallbackRendered) {
  static FakeClip clip;
  clip.Fill(0, 1400000);
  clip.playing = true;
  clip.playhead = 24;  // sample 48,000
  g_audio_sources = clip.src;
  g_audio_settings.laser_enabled = false;
  const std::filesystem::path dir = std::filesystem::path(VP_BINARY_DIR) / "tests" / "tmp" / "audio_capture";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "device.cap").string();
  AudioDeviceOptions o;
  o.capture_path = path;
  g_audio_sample_index = 0;
  const std::uint64_t before = AudioFramesRendered();
  ASSERT_TRUE(OpenAudioDevice(o));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (AudioFramesRendered() < before + 24000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  CloseAudioDevice();
  const std::uint64_t rendered = AudioFramesRendered() - before;
  ASSERT_GE(rendered, 24000u);
  const audiofix::Capture cap = audiofix::ReadCapture(path);
  ASSERT_TRUE(cap.ok);
  EXPECT_EQ(cap.rate, 48000u);
  EXPECT_EQ(cap.channels, 2u);
  EXPECT_GE(cap.latency, 256u);
  ASSERT_FALSE(cap.blocks.empty());
  EXPECT_EQ(cap.samples.size() / 2, rendered);  // every frame, nothing more
  // The clock stands still at sample 48,000 (+ latency): the index runs on
  // from there, frame after frame through every block, and goes back to the
  // clock only when it has run half a second away from it.
  const float clock = float(48000 + cap.latency) / 1e6f;
  EXPECT_FLOAT_EQ(cap.samples[0], clock);
  std::size_t breaks = 0, returns = 0;
  for (std::size_t i = 1; i < cap.samples.size() / 2; ++i) {
    const float l = cap.samples[2 * i];
    if (cap.samples[2 * i + 1] != -l) ++breaks;
    if (std::fabs(l - cap.samples[2 * i - 2] - 1e-6f) <= 1e-7f) continue;
    if (l == clock && cap.samples[2 * i - 2] - clock > 0.024f) {
      ++returns;
    } else {
      ++breaks;
    }
  }
  EXPECT_EQ(breaks, 0u);
  EXPECT_LE(returns, cap.samples.size() / 2 / 24000);
  for (std::size_t b = 1; b < cap.blocks.size(); ++b)
    EXPECT_GE(cap.blocks[b].steady_ns, cap.blocks[b - 1].steady_ns);
  g_audio_sources = AudioSources{};
  g_audio_settings.laser_enabled = true;
}

TEST(AudioTest, ACaptureThatCannotBeWrittenLeavesTheDeviceWorking) {
  AudioDeviceOptions o;
  o.capture_path = "/dev/null/device.cap";  // a file where a folder is expected
  ASSERT_TRUE(OpenAudioDevice(o));
  EXPECT_TRUE(AudioDeviceOpen());
  const std::uint64_t before = AudioFramesRendered();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (AudioFramesRendered() < before + 1024 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(AudioFramesRendered(), before + 1024);
  CloseAudioDevice();
}

TEST(AudioTest, ADevicePreparedAheadStartsOnlyInItsOwnStepAndOnlyForItsOptions) {
  const std::filesystem::path dir = std::filesystem::path(VP_BINARY_DIR) / "tests" / "tmp" / "audio_capture";
  std::filesystem::create_directories(dir);
  struct Case {
    const char* what;
    AudioDeviceOptions prepared, opened;
  };
  AudioDeviceOptions null_device;
  null_device.null_backend = true;
  AudioDeviceOptions captured;
  captured.capture_path = (dir / "prepared.cap").string();
  const std::vector<Case> cases = {
      {"same options", null_device, null_device},
      {"a capture asked for at the open", AudioDeviceOptions{}, captured},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(captured.capture_path);
    const std::uint64_t before = AudioFramesRendered();
    PrepareAudioDeviceAhead(c.prepared);
    // The device is the audio step's to open and start.
    EXPECT_FALSE(AudioDeviceOpen()) << c.what;
    ASSERT_TRUE(OpenAudioDevice(c.opened)) << c.what;
    EXPECT_TRUE(AudioDeviceRunning()) << c.what;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (AudioFramesRendered() < before + 1024 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(AudioFramesRendered(), before + 1024) << c.what;
    CloseAudioDevice();
    if (!c.opened.capture_path.empty()) {
      const audiofix::Capture cap = audiofix::ReadCapture(c.opened.capture_path);
      ASSERT_TRUE(cap.ok) << c.what;
      EXPECT_FALSE(cap.blocks.empty()) << c.what;
    }
  }
  // A start that ends before the audio step frees what was prepared.
  PrepareAudioDeviceAhead(null_device);
  DiscardAudioDeviceAhead();
  EXPECT_FALSE(AudioDeviceOpen());
  ASSERT_TRUE(OpenAudioDevice(null_device));
  CloseAudioDevice();
}

}  // namespace
