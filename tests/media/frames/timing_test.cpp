#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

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

TEST(PlayClockTest, TheClockWaitsForTheFirstPictureOfTheClip) {
  PlayClockDetail::ResetForTests();
  PlayRange range;
  double acc = 0, now = 10.0;
  int ui = 100;
  // Two seconds of turns with nothing of the movie on screen: the playhead
  // stays on its first frame.
  acc = StartOfPlayClock(acc, 0.0, now, 25, 0, -1, 1000, true, ui, range, true);
  for (int i = 0; i < 100; ++i) {
    now += 0.02;
    acc = StartOfPlayClock(acc, 0.02, now, 25, 0, -1, 1000, true, ++ui, range, true);
    ASSERT_DOUBLE_EQ(acc, 0.0) << "turn " << i;
  }
  EXPECT_TRUE(g_is_waiting_for_cache.load());
  // The first picture is on screen: the clock runs from there.
  now += 0.02;
  acc = StartOfPlayClock(acc, 0.02, now, 25, 0, 0, 1000, true, ++ui, range, true);
  EXPECT_DOUBLE_EQ(acc, 0.02);
  // A picture that never comes lets the clock go after the wait.
  PlayClockDetail::ResetForTests();
  acc = StartOfPlayClock(0, 0, 0.0, 25, 0, -1, 1000, true, 10, range, true);
  acc = StartOfPlayClock(0, 0.1, kFirstPictureWait + 0.2, 25, 0, -1, 1000, true, 11, range, true);
  EXPECT_DOUBLE_EQ(acc, 0.1);
  // A sequence keeps the plain start hold: its clock runs ahead of a
  // missing first frame.
  PlayClockDetail::ResetForTests();
  acc = StartOfPlayClock(0, 0, 0.0, 25, 0, -1, 1000, true, 20, range, false);
  acc = StartOfPlayClock(acc, 0.1, 0.1, 25, 0, -1, 1000, true, 21, range, false);
  EXPECT_DOUBLE_EQ(acc, 0.1);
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

TEST(PlayClockTest, RateChoice) {
  EXPECT_FLOAT_EQ(PlaybackRateFor(0, 0), 23.976f);
  EXPECT_FLOAT_EQ(PlaybackRateFor(3, 0), 30.0f);
  EXPECT_FLOAT_EQ(PlaybackRateFor(5, 0), 60.0f);
  EXPECT_FLOAT_EQ(PlaybackRateFor(6, 0.0f), 24.0f);  // custom 0: 24
  EXPECT_FLOAT_EQ(PlaybackRateFor(6, 12.5f), 12.5f);
  EXPECT_FLOAT_EQ(PlaybackRateFor(9, -3.0f), 24.0f);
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

TEST(PresentationTest, CountsTheDueFramesTheScreenNeverShowed) {
  ResetPlaybackCounters();
  PresentationMetrics& m = g_presentation_metrics;
  JudgeInputs in;
  in.now = 500;
  in.rate = 24;
  in.judging = true;
  in.refresh_hz = [] { return 60; };
  m.hz_checked_at = -100;
  in.current = 0;
  JudgeTrackAPresent(PresentedA{true, 0, true}, in);
  // Frame 1 falls due while frame 0 stays up; frame 2 is presented in time.
  in.now += 1.0 / 24;
  in.advanced = 1;
  in.current = 1;
  JudgeTrackAPresent(PresentedA{true, 0, true}, in);
  in.now += 1.0 / 24;
  in.current = 2;
  JudgeTrackAPresent(PresentedA{true, 2, true}, in);
  EXPECT_EQ(m.frames_due, 2u);
  EXPECT_EQ(m.frames_not_shown(), 1u);  // frame 1
  // Three frames in one turn: 3 and 4 are jumped over.
  in.now += 3.0 / 24;
  in.advanced = 3;
  in.current = 5;
  JudgeTrackAPresent(PresentedA{true, 5, true}, in);
  EXPECT_EQ(m.frames_not_shown(), 3u);
  // Frame 6 arrives a turn late: late, but the screen showed it.
  in.now += 1.0 / 24;
  in.advanced = 1;
  in.current = 6;
  JudgeTrackAPresent(PresentedA{true, 5, true}, in);
  EXPECT_EQ(m.frames_not_shown(), 4u);  // 6 not yet
  in.now += 0.02;
  in.advanced = 0;
  JudgeTrackAPresent(PresentedA{true, 6, true}, in);
  EXPECT_EQ(m.frames_not_shown(), 3u);
  EXPECT_EQ(m.shown_briefly, 0u);
  // Frame 7 replaces 6 after 5 ms, before a 60 Hz refresh could hold 6.
  in.now += 0.005;
  in.advanced = 1;
  in.current = 7;
  JudgeTrackAPresent(PresentedA{true, 7, true}, in);
  EXPECT_EQ(m.shown_briefly, 1u);
  EXPECT_EQ(m.frames_not_shown(), 3u);
  // "lost_frames" keeps its own meaning: the gaps in the presented order.
  EXPECT_EQ(m.lost_frames, 3u);
  // A new row starts the counts again.
  ResetPlaybackCounters();
  EXPECT_EQ(m.frames_not_shown(), 0u);
  EXPECT_EQ(m.shown_briefly, 0u);
  EXPECT_TRUE(m.due_window.empty());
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

}  // namespace
