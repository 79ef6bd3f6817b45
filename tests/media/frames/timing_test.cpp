#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "media/audio_device.h"
#include "media/play_clock.h"
#include "media/presentation.h"
#include "media/ram_cache.h"

namespace {

TEST(PlayClockTest, StartHoldKeepsTheClockNearThePicture) {
  PlayClockDetail::ResetForTests();
  PlayRange range;
  double acc = 0, now = 10.0;
  int ui = 100;
  // 25 fps, the picture stays on frame 0: the clock may run 25 frames ahead.
  acc = StartOfPlayClock(acc, 0.0, now, 25, 0, 0, 1000, true, ui, range);
  double total = 0;
  for (int i = 0; i < 200; ++i) {
    now += 0.01;
    ++ui;
    const int p = int(total * 25);
    acc = StartOfPlayClock(acc, 0.01, now, 25, p, 0, 1000, true, ui, range);
    while (acc >= 1.0 / 25) {
      acc -= 1.0 / 25;
      total += 1.0 / 25;
    }
  }
  EXPECT_LE(int(total * 25 + 0.5), 25);
  EXPECT_TRUE(g_is_waiting_for_cache.load());
  // A new picture lets it go.
  const double before = acc;
  acc = StartOfPlayClock(acc, 0.5, now + 0.5, 25, 25, 25, 1000, true, ++ui, range);
  EXPECT_DOUBLE_EQ(acc, before + 0.5);
  // After 3 s the clock runs free whatever is shown.
  PlayClockDetail::ResetForTests();
  acc = StartOfPlayClock(0, 0, 0.0, 25, 0, 0, 1000, true, 10, range);
  acc = StartOfPlayClock(0, 5.0, 5.0, 25, 0, 0, 1000, true, 11, range);  // started_at 0, now - dt = 0 < 3
  EXPECT_LE(acc, 1.0 + 1e-9);
  acc = StartOfPlayClock(0, 0.1, 3.2, 25, 0, 0, 1000, true, 12, range);
  EXPECT_DOUBLE_EQ(acc, 0.1);
  // Reverse: shown 12, playhead 10, in/out 0..99: E = 2, budget 25 - 2 frames.
  PlayClockDetail::ResetForTests();
  range.reverse = true;
  range.in_frame = 0;
  range.out_frame = 99;
  acc = StartOfPlayClock(10.0, 0.0, 1.0, 25, 10, 12, 100, true, 50, range);
  EXPECT_NEAR(acc, 23.0 / 25, 1e-12);
  EXPECT_EQ(FramesInOneSecond(23.976), 24);
  EXPECT_EQ(FramesInOneSecond(25), 25);
  // A rate of 0 gives no cap.
  PlayClockDetail::ResetForTests();
  EXPECT_DOUBLE_EQ(StartOfPlayClock(7.0, 1.0, 1.0, 0, 0, 0, 100, true, 1, PlayRange{}), 8.0);
}

TEST(PlayClockTest, ColdStartPrerollWaitsForTheNextFrames) {
  PlayClockDetail::ResetForTests();
  RAMCache cache(1 << 30, nullptr);
  ColdPlayInputs in;
  in.playing = true;
  in.clip = "/m/intra.mov";
  in.is_movie = true;
  in.frame_count = 100;
  in.preload_all_to_ram = true;
  in.film_intra = 1;
  in.film_intra_key = ClipKeyHash(ClipKeyOf(in.clip));
  in.fill_lead = 5;
  in.now = 1.0;
  auto put = [&](int f) {
    SharedFrame fr = MakeFrame();
    fr->state = 2;
    fr->byte_count = 4;
    fr->pixels = std::make_shared<PixelBuffer>(4);
    cache.put(FrameID(in.clip, f), fr);
  };
  for (int f = 0; f < 9; ++f) put(f);
  EXPECT_FALSE(ColdPlayHolds(in, &cache));  // 9 frames (lead 5 + 4) ready: starts at once
  EXPECT_FALSE(g_intra_preroll_holds.load());

  PlayClockDetail::ResetForTests();
  in.clip = "/m/other.mov";
  in.film_intra_key = ClipKeyHash(ClipKeyOf(in.clip));
  for (int f = 0; f < 8; ++f) cache.put(FrameID(in.clip, f), [] {
      SharedFrame fr = MakeFrame();
      fr->state = 2;
      return fr;
    }());
  in.now = 1.0;
  EXPECT_TRUE(ColdPlayHolds(in, &cache));  // frame 8 missing
  EXPECT_TRUE(g_is_waiting_for_cache.load());
  in.now = 1.4;
  EXPECT_TRUE(ColdPlayHolds(in, &cache));
  in.now = 1.51;
  EXPECT_FALSE(ColdPlayHolds(in, &cache));  // 0.5 s after the check began
  in.now = 1.6;
  EXPECT_FALSE(ColdPlayHolds(in, &cache));  // done for this run
  in.playing = false;
  EXPECT_FALSE(ColdPlayHolds(in, &cache));
  // Not known yet (intra -1): blind hold for at most 1 s.
  in.playing = true;
  in.film_intra = -1;
  in.now = 5.0;
  EXPECT_TRUE(ColdPlayHolds(in, &cache));
  in.now = 5.9;
  EXPECT_TRUE(ColdPlayHolds(in, &cache));
  in.now = 6.0;
  EXPECT_FALSE(ColdPlayHolds(in, &cache));
  // Stills never hold.
  PlayClockDetail::ResetForTests();
  in.is_movie = false;
  EXPECT_FALSE(ColdPlayHolds(in, &cache));
}

TEST(PlayClockTest, EndHoldsStepsAndScrub) {
  FollowerEndHold f;
  EXPECT_TRUE(f.Holds(10.0, 24));
  EXPECT_TRUE(f.Holds(10.2, 24));
  EXPECT_TRUE(f.Holds(10.4, 24));
  EXPECT_FALSE(f.Holds(10.55, 24));
  EXPECT_TRUE(f.Holds(11.0, 24));  // a gap over 0.25 s restarts the half second

  StillEndInputs still{true, true, true, 3, 3};
  EXPECT_TRUE(StillHoldsAtEnd(0.0, 24, still));
  double t = 0;
  for (; t < 2.9; t += 0.1) EXPECT_TRUE(StillHoldsAtEnd(t, 24, still));
  EXPECT_FALSE(StillHoldsAtEnd(3.05, 24, still));
  still.continuous = false;
  EXPECT_FALSE(StillHoldsAtEnd(10.0, 24, still));

  struct Case {
    int next, prev, n;
    bool reverse, want;
  } cases[] = {{0, 99, 100, false, true}, {61, 0, 100, false, false}, {60, 0, 100, false, true},
               {5, 5, 100, false, false}, {98, 99, 100, true, true},  {99, 0, 100, true, true}};
  for (const Case& c : cases) EXPECT_EQ(IsSequentialPlayheadStep(c.next, c.prev, c.n, c.reverse), c.want);
  EXPECT_EQ(HoverScrubFrame(200, 200, 50), 49);
  EXPECT_EQ(HoverScrubFrame(-5, 200, 50), 0);
  EXPECT_EQ(HoverScrubFrame(100, 200, 50), 25);
  EXPECT_EQ(HoverScrubFrame(0, 0, 50), 49);  // not a number counts as the end
  g_current_playback_fps = 0;
  EXPECT_EQ(GetCurrentFPS(), 24.0);
  g_current_playback_fps = 30;
  EXPECT_EQ(GetCurrentFPS(), 30.0);
  g_current_playback_fps = 0;
  SeekTrace::Trace tr;
  tr.requested_at = 1.0;
  SeekTrace::OnRequested(tr, 1.25);
  SeekTrace::OnRequested(tr, 2.0);
  EXPECT_DOUBLE_EQ(tr.requested_ms, 250.0);
}

TEST(PresentationTest, SlowTurnLineAndTolerance) {
  SlowTurnRecord rec;
  rec.turn_start = 10.0;
  rec.phase_start = {10.0, 10.0, 10.05, 10.1, -1, -1, 10.22};
  rec.last_entered = 6;
  rec.drained_frames = 3;
  EXPECT_EQ(SlowTurnLine(rec, 11.0, 0.9, true, 5), "");  // blocked 900 ms, worked 100 ms
  const std::string line = SlowTurnLine(rec, 10.3, 0.0, false, 7);
  EXPECT_EQ(line,
            "[SlowTurn] 300 ms, paused at frame 7: swap 0 ms, loop top (DwmFlush, events, IPC) 50 ms, drain (RAM, "
            "VRAM ring) 50 ms, transport + viewport upload 120 ms, render + present 80 ms; slowest: transport + "
            "viewport upload; last entered: render + present; drained 3 frames; ring textures created 0 (0 MB)");

  ResetPlaybackCounters();
  JudgeInputs in;
  in.now = 100;
  in.rate = 24;
  in.refresh_hz = [] { return 60; };
  g_presentation_metrics.hz_checked_at = -100;
  JudgeTrackAPresent(PresentedA{}, in);
  EXPECT_NEAR(g_presentation_metrics.late_tolerance, 0.025, 1e-12);
  in.now = 103;
  in.rate = 120;
  in.refresh_hz = [] { return 144; };
  JudgeTrackAPresent(PresentedA{}, in);
  EXPECT_NEAR(g_presentation_metrics.late_tolerance, 1.0 / 120, 1e-12);
}

TEST(PresentationTest, DueOnTimeLateAndLost) {
  ResetPlaybackCounters();
  g_presentation_metrics.lost_times.clear();
  JudgeInputs in;
  in.now = 200;
  in.rate = 24;
  in.judging = true;
  in.in_frame = 10;
  in.current = 18;
  // Frame 18 presented.
  JudgeTrackAPresent(PresentedA{true, 18, true}, in);
  // Three frames in one turn, the third drawn in time.
  in.now += 0.125;
  in.advanced = 3;
  in.current = 21;
  in.in_frame = 0;
  const auto due = g_presentation_metrics.frames_due, on = g_presentation_metrics.frames_on_time,
             late = g_presentation_metrics.late_frames, lost = g_presentation_metrics.lost_events;
  JudgeTrackAPresent(PresentedA{true, 21, true}, in);
  EXPECT_EQ(g_presentation_metrics.frames_due - due, 3u);
  EXPECT_EQ(g_presentation_metrics.frames_on_time - on, 1u);
  EXPECT_EQ(g_presentation_metrics.late_frames - late, 2u);
  EXPECT_EQ(g_presentation_metrics.lost_events - lost, 2u);
  EXPECT_EQ(g_presentation_metrics.lost_frames, 2u);  // 19 and 20 never reached the screen
  // A seek while paused changes the due frame without counting anything.
  in.judging = true;
  in.advanced = 0;
  in.current = 50;
  const auto late2 = g_presentation_metrics.late_frames;
  JudgeTrackAPresent(PresentedA{true, 21, true}, in);
  EXPECT_EQ(g_presentation_metrics.late_frames, late2);
  EXPECT_EQ(g_presentation_metrics.due_frame, 50);
}

TEST(PresentationTest, WrapsCountOnlyTheSkippedFrames) {
  struct Case {
    int landing;
    std::uint64_t lost;
    int wraps;
  } cases[] = {{10, 2, 1}, {11, 0, 0}};
  for (const Case& c : cases) {
    ResetPlaybackCounters();
    JudgeInputs in;
    in.now = 300;
    in.rate = 24;
    in.judging = true;
    in.in_frame = 10;
    in.current = 18;
    JudgeTrackAPresent(PresentedA{true, 18, true}, in);
    in.now += 0.2;
    in.advanced = c.landing == 10 ? 3 : 4;
    in.current = c.landing;
    JudgeTrackAPresent(PresentedA{true, c.landing, true}, in);
    EXPECT_EQ(g_presentation_metrics.lost_frames, c.lost) << c.landing;
    EXPECT_EQ(g_presentation_metrics.wraps, c.wraps) << c.landing;
  }
  ResetPlaybackCounters();
  JudgeInputs pp;
  pp.now = 400;
  pp.judging = true;
  pp.ping_pong = true;
  pp.current = 15;
  JudgeTrackAPresent(PresentedA{true, 15, true}, pp);
  pp.current = 17;
  pp.advanced = 2;
  JudgeTrackAPresent(PresentedA{true, 17, true}, pp);
  pp.advanced = 0;
  JudgeTrackAPresent(PresentedA{true, 17, true}, pp);
  EXPECT_EQ(g_presentation_metrics.lost_frames, 1u);

  FrameBuildBegins(1.0);
  FrameBuildEnds(1.004);
  EXPECT_NEAR(g_frame_build_clock.ui_last_ms, 4.0, 1e-6);
  EXPECT_EQ(g_frame_build_clock.ui_samples, 1u);
  FrameBuildEnds(2.0);  // no build running: ignored
  EXPECT_EQ(g_frame_build_clock.ui_samples, 1u);
}

// A synthetic clip: frame i of the ring holds i / 1e6 on the left, -i / 1e6 on the right.
struct FakeClip {
  std::vector<float> ring = std::vector<float>(std::size_t(kAudioRingFramesCount) * 2, 0.0f);
  std::atomic<std::int64_t> decoded{0};
  std::atomic<double> media_fps{24.0};
  std::atomic<float> fps{24.0f};
  std::atomic<std::int32_t> playhead{0};
  std::atomic<double> acc{0.0};
  std::atomic<bool> playing{true};
  AudioSources src;
  void Fill(std::int64_t from, std::int64_t to) {
    for (std::int64_t i = from; i < to; ++i) {
      const std::size_t s = std::size_t(i % kAudioRingFramesCount) * 2;
      ring[s] = float(i) / 1e6f;
      ring[s + 1] = -float(i) / 1e6f;
    }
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
  ASSERT_TRUE(OpenAudioDevice(true));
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

}  // namespace

#include "media/audio_sources.h"
#include "media/movie_audio.h"

namespace {

TEST(AudioTest, WholeClipAudioIsReadAndForgotten) {
  {
    std::lock_guard<std::mutex> lock(g_full_audio_mut);
    g_full_audio_a.path = "/a/clip.mov";
    g_full_audio_a.samples = std::make_shared<const std::vector<float>>(std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f});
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

}  // namespace
