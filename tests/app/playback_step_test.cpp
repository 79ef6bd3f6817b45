// The playback step: elapsed time, in/out and loop modes, the
// wait-for-cache gate, playlist playback with the shot wait, missed frames
// and stand-in frames.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "app/playback_step.h"

namespace {

// Drives the step like the loop: one pass every `dt` seconds.
struct Driver {
  PlaybackStepState st;
  PlaybackStepInputs in;
  double now = 100.0;
  Driver() {
    in.frame_count = 100;
    in.playing = true;
  }
  PlaybackStepOut Pass(double dt) {
    now += dt;
    in.now = now;
    PlaybackStepOut o = RunPlaybackStep(st, in);
    in.playhead = o.playhead;
    in.playing = o.playing;
    in.reverse = o.reverse;
    return o;
  }
};

// A late pass skips to the due frame in real time; otherwise it shows the
// next frame and loses the rest of the time.
TEST(PlaybackStep, RealTimeSkipsLateFramesOtherwiseOneFrameAPass) {
  struct Case {
    bool realtime;
    double late;
    std::int32_t playhead;
  };
  const Case cases[] = {{true, 0.51, 12}, {false, 0.51, 1}, {true, 0.03, 0}, {false, 0.05, 1}};
  for (const Case& c : cases) {
    Driver d;
    d.in.fps_idx = 1;  // 24
    d.in.realtime = c.realtime;
    d.Pass(1.0);
    const PlaybackStepOut o = d.Pass(c.late);
    EXPECT_EQ(o.playhead, c.playhead) << c.realtime << " " << c.late;
    EXPECT_TRUE(o.playing);
  }
  // Not real time, a run of late passes still shows every frame in turn.
  Driver d;
  d.in.fps_idx = 1;
  d.in.realtime = false;
  d.Pass(1.0);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(d.Pass(0.2).playhead, i);
}

TEST(PlaybackStep, FirstPlayingPassHasNoDeltaThenStepsAtTheRate) {
  Driver d;
  d.in.fps_idx = 1;  // 24
  PlaybackStepOut o = d.Pass(5.0);  // the pause before play does not count
  EXPECT_TRUE(o.audio_start);
  EXPECT_EQ(o.playhead, 0);
  EXPECT_EQ(o.steps, 0);
  o = d.Pass(0.51);  // 12 frames of play time and a little
  EXPECT_EQ(o.playhead, 12);
  EXPECT_EQ(o.steps, 12);
  EXPECT_FALSE(o.audio_start);
  EXPECT_GT(o.next_due, d.now);
  EXPECT_LE(o.next_due, d.now + 1.0 / 24.0 + 1e-9);
  // Paused: nothing is due, the accumulator is dropped.
  d.in.playing = false;
  o = d.Pass(0.5);
  EXPECT_EQ(o.playhead, 12);
  EXPECT_EQ(o.next_due, -1.0);
  EXPECT_EQ(d.st.accumulator, 0.0);
}

TEST(PlaybackStep, StopsAtTheOutPointWithoutLoop) {
  Driver d;
  d.in.in_point = 10;
  d.in.out_point = 20;
  d.in.playhead = 18;
  d.Pass(0.0);
  PlaybackStepOut o = d.Pass(1.0);
  EXPECT_EQ(o.playhead, 20);
  EXPECT_FALSE(o.playing);
  // An out point at or past the end counts as the last frame.
  Driver e;
  e.in.out_point = 500;
  e.in.playhead = 97;
  e.Pass(0.0);
  o = e.Pass(1.0);
  EXPECT_EQ(o.playhead, 99);
  EXPECT_FALSE(o.playing);
}

TEST(PlaybackStep, LoopModesAtTheEnd) {
  // Single video: jumps to the in point, seeks movies, ends the pass.
  Driver d;
  d.in.loop_mode = 1;
  d.in.movie_a = true;
  d.in.in_point = 5;
  d.in.out_point = 9;
  d.in.playhead = 9;
  d.Pass(0.0);
  PlaybackStepOut o = d.Pass(1.0);
  EXPECT_EQ(o.playhead, 5);
  EXPECT_TRUE(o.playing);
  EXPECT_TRUE(o.seek_a);
  EXPECT_FALSE(o.seek_b);
  // Going forward with everything preloaded there is nothing to seek.
  Driver p;
  p.in.loop_mode = 1;
  p.in.movie_a = true;
  p.in.preload_all_to_ram = true;
  p.in.playhead = 99;
  p.Pass(0.0);
  o = p.Pass(0.1);
  EXPECT_EQ(o.playhead, 0);
  EXPECT_FALSE(o.seek_a);
  // The plain loop switch loops too, backwards to the out point.
  Driver b;
  b.in.loop_playback = true;
  b.in.reverse = true;
  b.in.playhead = 0;
  b.Pass(0.0);
  o = b.Pass(0.1);
  EXPECT_EQ(o.playhead, 99);
  EXPECT_TRUE(o.playing);
}

TEST(PlaybackStep, PingPongStaysInsideItsRange) {
  Driver d;
  d.in.loop_mode = 3;
  d.in.in_point = 10;
  d.in.out_point = 20;
  d.in.playhead = 10;
  d.Pass(0.0);
  std::vector<int> seen;
  for (int i = 0; i < 60; ++i) seen.push_back(d.Pass(1.0 / 24.0 + 1e-6).playhead);
  const std::vector<int> head(seen.begin(), seen.begin() + 22);
  const std::vector<int> want = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 11, 12};
  EXPECT_EQ(head, want);
  for (int f : seen) {
    EXPECT_GE(f, 10);
    EXPECT_LE(f, 20);
  }
  // in == out: the frame stays.
  Driver s;
  s.in.loop_mode = 3;
  s.in.in_point = 7;
  s.in.out_point = 7;
  s.in.playhead = 7;
  s.Pass(0.0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.Pass(0.1).playhead, 7);
}

TEST(PlaybackStep, GateHoldsLogsOnceAndGivesUpAfterThreeSeconds) {
  Driver d;
  d.in.latch_a = false;
  std::vector<std::string> lines;
  auto run = [&](double dt) {
    PlaybackStepOut o = d.Pass(dt);
    lines.insert(lines.end(), o.log_lines.begin(), o.log_lines.end());
    return o;
  };
  PlaybackStepOut o = run(0.0);
  EXPECT_EQ(o.gate, GateVerdict::Holding);
  EXPECT_FALSE(o.live);
  for (int i = 0; i < 10; ++i) o = run(0.1);  // 1 s held
  EXPECT_EQ(o.gate, GateVerdict::Holding);
  EXPECT_EQ(o.playhead, 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "[PlaybackLoop] Wait-for-cache gate has held Play for 500 ms: track A, latch A (g_metadata_loaded) "
            "down; the playhead stays put until the latch rises or the 3 s guard gives up.");
  for (int i = 0; i < 21; ++i) o = run(0.1);
  EXPECT_EQ(o.gate, GateVerdict::GaveUp);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("gave up after 3 s"), std::string::npos);
  o = run(0.5);
  EXPECT_EQ(o.gate, GateVerdict::Open);
  EXPECT_GT(o.playhead, 0);  // plays on
  EXPECT_EQ(lines.size(), 2u);
  // In A/B compare both latches count.
  Driver ab;
  ab.in.ab_mode = true;
  ab.in.latch_b = false;
  EXPECT_EQ(ab.Pass(0.0).gate, GateVerdict::Holding);
  ab.in.latch_b = true;
  EXPECT_EQ(ab.Pass(0.1).gate, GateVerdict::Open);
}

TEST(PlaybackStep, ShotWaitReplaysThenAdvancesStalled) {
  Driver d;
  d.in.continuous = true;
  d.in.rows = 3;
  d.in.current_row = 0;
  d.in.frame_count = 10;
  d.in.next_row_with_media = [](int dir, bool) { return dir > 0 ? 1 : -1; };
  d.Pass(0.0);
  const std::int64_t misses[] = {5, 5, 6, 7};
  std::vector<std::string> ends;
  std::int32_t load = -1;
  std::vector<std::string> lines;
  for (std::int64_t m : misses) {
    d.st.shot.missed_this_pass = m;
    d.in.playhead = 9;
    PlaybackStepOut o = d.Pass(0.1);
    ends.push_back(d.st.last_end);
    lines.insert(lines.end(), o.log_lines.begin(), o.log_lines.end());
    if (o.load_row >= 0) {
      load = o.load_row;
      break;
    }
    EXPECT_EQ(o.playhead, 0);
  }
  EXPECT_EQ(ends, (std::vector<std::string>{"loop", "loop", "loop", "advance-stalled"}));
  EXPECT_EQ(load, 1);
  EXPECT_EQ(d.st.loops_waiting, 3);
  EXPECT_EQ(d.st.advances_incomplete, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[ShotWait] shot left incomplete (advance-stalled): 7 frames missed in its last pass");

  // Not waiting for incomplete shots: left after the first pass.
  Driver n;
  n.in.continuous = true;
  n.in.rows = 2;
  n.in.current_row = 0;
  n.in.frame_count = 10;
  n.in.dont_wait_incomplete = true;
  n.in.next_row_with_media = [](int, bool) { return 1; };
  n.Pass(0.0);
  n.st.shot.missed_this_pass = 4;
  n.in.playhead = 9;
  PlaybackStepOut o = n.Pass(0.1);
  EXPECT_EQ(o.load_row, 1);
  EXPECT_EQ(n.st.last_end, "advance");

  // Backwards: counted, not logged.
  Driver r;
  r.in.continuous = true;
  r.in.rows = 2;
  r.in.current_row = 1;
  r.in.reverse = true;
  r.in.dont_wait_incomplete = true;
  r.in.next_row_with_media = [](int, bool) { return 0; };
  r.Pass(0.0);
  r.st.shot.missed_this_pass = 2;
  o = r.Pass(0.1);
  EXPECT_EQ(o.load_row, 0);
  EXPECT_TRUE(o.log_lines.empty());
  EXPECT_EQ(r.st.advances_incomplete, 1);

  // The last row with loop off stops; a wrapping loop mode that finds no row loops the shot.
  Driver last;
  last.in.continuous = true;
  last.in.rows = 2;
  last.in.current_row = 1;
  last.in.playhead = 99;
  last.in.next_row_with_media = [](int, bool) { return -1; };
  last.Pass(0.0);
  o = last.Pass(0.1);
  EXPECT_FALSE(o.playing);
  EXPECT_EQ(o.playhead, 99);
  last.in.playing = true;
  last.in.loop_mode = 2;
  o = last.Pass(0.1);
  EXPECT_TRUE(o.playing);
  EXPECT_EQ(o.playhead, 0);
}

TEST(PlaybackStep, MissedFramesCountOncePerFrame) {
  ShotPass s;
  CountMissedFrame(s, 4, false, false, false);
  CountMissedFrame(s, 4, false, false, false);  // still due: once
  CountMissedFrame(s, 5, true, false, false);   // present
  CountMissedFrame(s, 6, false, false, true);   // frame-locked
  CountMissedFrame(s, 7, false, true, false);   // held: remembered, not counted
  CountMissedFrame(s, 7, false, false, false);  // the held frame never counts
  CountMissedFrame(s, 8, false, false, false);
  EXPECT_EQ(s.missed_this_pass, 2);
  EXPECT_EQ(s.held_frame, 7);
  EXPECT_EQ(s.last_counted_frame, 8);
}

TEST(PlaybackStep, StandInFrames) {
  std::map<int, CachedLook> cache;
  auto look = [&](std::int32_t f) {
    auto it = cache.find(f);
    return it == cache.end() ? CachedLook::Absent : it->second;
  };
  // Playing forward, 42 due and missing, 41 complete.
  cache[41] = CachedLook::Usable;
  EXPECT_EQ(StandInFrame(42, 30, true, false, -1, -1, look, {}), 41);
  // 39 to 41 missing: the last shown frame while the cache holds it.
  cache.clear();
  cache[30] = CachedLook::Usable;
  cache[41] = CachedLook::Unusable;
  EXPECT_EQ(StandInFrame(42, 30, true, false, -1, -1, look, {}), 30);
  cache.erase(30);
  EXPECT_EQ(StandInFrame(42, 30, true, false, -1, -1, look, {}), -1);
  // The search stops at the last shown frame and never leaves the in point.
  cache[40] = CachedLook::Usable;
  EXPECT_EQ(StandInFrame(42, 41, true, false, -1, -1, look, {}), -1);
  EXPECT_EQ(StandInFrame(42, 30, true, false, 41, -1, look, {}), -1);
  // Backwards it looks ahead.
  cache[44] = CachedLook::Usable;
  EXPECT_EQ(StandInFrame(42, 50, true, true, -1, -1, look, {}), 44);
  EXPECT_EQ(StandInFrame(42, 50, true, true, -1, 43, look, {}), -1);
  EXPECT_EQ(StandInFrame(42, 42, true, false, -1, -1, look, {}), -1);  // due is on screen
  // Paused: the nearest cached frame below, else the first listed.
  EXPECT_EQ(StandInFrame(42, -1, false, false, -1, -1, look, {3, 40, 17, 50}), 40);
  EXPECT_EQ(StandInFrame(2, -1, false, false, -1, -1, look, {50, 60}), 50);
  EXPECT_EQ(StandInFrame(2, -1, false, false, -1, -1, look, {}), -1);
  EXPECT_EQ(FrameShownForPlayhead(120, 100), 99);
  EXPECT_EQ(FrameShownForPlayhead(-3, 100), 0);
  EXPECT_EQ(FrameShownForPlayhead(5, 0), 0);
}

}  // namespace
