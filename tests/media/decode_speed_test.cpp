/*
 * Checks two pieces of playback logic without decoding anything: a sample window that turns decode
 * start and end times into a cost per frame, and a state machine that lowers or restores the
 * decode tier from that cost. Time is a plain argument in both, so a test moves the clock by
 * passing a larger number and nothing sleeps. The tier tests feed one state through a run of calls
 * with rising times, because each call continues from what the earlier ones left. The last test
 * covers the text of the readout line.
 */
#include "media/decode_speed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

DecodeSample S(uint64_t key, float scale, double start, double end) { return DecodeSample{key, scale, start, end}; }

// Read takes a key, the current time, a freshness limit in seconds and the wanted sample count.
// With nothing fresh there is no reading: at time 100 the sample from 60 is about 40 s old against
// a limit of 5.
TEST(DecodeSampleWindowTest, ReadingsFromTheWindow) {
  DecodeSampleWindow w;
  // Nothing recorded, or everything too old: empty, not valid.
  EXPECT_FALSE(w.Read(1, 100, 5, 4).valid);
  EXPECT_EQ(w.Read(1, 100, 5, 4).samples, 0);
  w.Add(S(1, 1.0f, 60, 60.02));
  const DecodeReading old = w.Read(1, 100, 5, 4);
  EXPECT_FALSE(old.valid);
  EXPECT_EQ(old.samples, 0);
  EXPECT_EQ(old.ms_per_frame, 0);

  // Three fresh and two older samples: the walk goes back until four.
  DecodeSampleWindow v;
  // At time 100 with a 5 s limit, 97, 98 and 99 are fresh; 85 fills the fourth place and 80 is
  // left out.
  for (double t : {80.0, 85.0, 97.0, 98.0, 99.0}) v.Add(S(7, 1.0f, t, t + 0.010));
  const DecodeReading r = v.Read(7, 100, 5, 4);
  EXPECT_TRUE(r.valid);
  EXPECT_EQ(r.samples, 4);
  EXPECT_NEAR(r.ms_per_frame, 10.0, 1e-6);
  // Age counts from the end of the newest decode, 99.01, not from its start at 99.
  EXPECT_NEAR(r.newest_age_s, 100 - 99.01, 1e-9);

  // Samples at another scale than the newest are ignored.
  v.Add(S(7, 0.5f, 99.5, 99.504));
  const DecodeReading h = v.Read(7, 100, 5, 1);
  EXPECT_FLOAT_EQ(h.scale, 0.5f);
  EXPECT_EQ(h.samples, 1);
  EXPECT_NEAR(h.ms_per_frame, 4.0, 1e-6);
}

// Each 50 ms span is recorded twice, as if two decoders ran side by side. Eight frames cover 4 x
// 50 = 200 ms, so a frame costs 25 ms although a single decode still takes 50 ms.
TEST(DecodeSampleWindowTest, OverlappingDecodersCostHalf) {
  DecodeSampleWindow w;
  for (int i = 0; i < 4; ++i) {
    w.Add(S(3, 1.0f, 10.0 + i * 0.1, 10.0 + i * 0.1 + 0.05));
    w.Add(S(3, 1.0f, 10.0 + i * 0.1, 10.0 + i * 0.1 + 0.05));
  }
  const DecodeReading r = w.Read(3, 10.5, 5, 4);
  ASSERT_TRUE(r.valid);
  EXPECT_NEAR(r.avg_decode_ms, 50.0, 1e-6);
  EXPECT_NEAR(r.ms_per_frame, 25.0, 1e-6);
}

TEST(DecodeSampleWindowTest, TrimsToCountAndHorizon) {
  DecodeSampleWindow w;
  w.max_samples = 3;
  for (int i = 0; i < 5; ++i) w.Add(S(1, 1, i, i + 0.1));
  EXPECT_EQ(w.samples.size(), 3u);
  // The count limit alone would keep three samples; here age decides, since 2, 3 and 4 all lie
  // more than 30 s before 100.
  w.Add(S(1, 1, 100, 100.1));
  EXPECT_EQ(w.samples.size(), 1u) << "samples older than 30 s before the newest are dropped";
}

// At 24 fps the budget is 1000 / 24 = 41.7 ms, so 60 ms is over it and 12 ms under. The callers
// pass the tier in force as reading_scale, so the reading belongs to the tier being judged.
SlowDecodeInput Playing(double now, double ms, bool losing, float reading_scale) {
  SlowDecodeInput in;
  in.now_s = now;
  in.playing = true;
  in.rule_active = true;
  in.base_scale = 1.0f;
  in.fps = 24;
  in.reading.valid = true;
  in.reading.scale = reading_scale;
  in.reading.ms_per_frame = ms;
  in.losing_frames = losing;
  return in;
}

TEST(SlowDecodeTier, StepsDownOneRungAfterTwoSecondsOfSlowness) {
  struct Row {
    float cap, expect;
  };
  const std::vector<Row> rows = {{1.0f, 0.5f}, {0.6f, 0.5f}, {0.3f, 0.25f}, {0.13f, 0.125f}};
  const SlowDecodeConfig cfg;
  for (const Row& row : rows) {
    SlowDecodeState st;
    st.tier_cap = row.cap;
    // The first slow call only starts the clock: 1.9 s later is too soon, 2.0 s is enough.
    EXPECT_EQ(StepSlowDecodeTier(st, Playing(0.0, 60, true, row.cap), cfg).event, kSlowNone);
    EXPECT_EQ(StepSlowDecodeTier(st, Playing(1.9, 60, true, row.cap), cfg).event, kSlowNone);
    const SlowDecodeResult r = StepSlowDecodeTier(st, Playing(2.0, 60, true, row.cap), cfg);
    EXPECT_EQ(r.event, kSlowDown) << row.cap;
    EXPECT_FLOAT_EQ(r.to, row.expect);
    EXPECT_FLOAT_EQ(st.tier_cap, row.expect);
  }
  SlowDecodeState bottom;
  bottom.tier_cap = 0.125f;
  StepSlowDecodeTier(bottom, Playing(0, 60, true, 0.125f), cfg);
  // 1/8 is the lowest rung, so even five seconds of slowness gives no event.
  EXPECT_EQ(StepSlowDecodeTier(bottom, Playing(5, 60, true, 0.125f), cfg).event, kSlowNone);

  // Over budget without lost frames is not slow.
  SlowDecodeState calm;
  for (double t = 0; t < 10; t += 0.5) EXPECT_EQ(StepSlowDecodeTier(calm, Playing(t, 60, false, 1.0f), cfg).event, kSlowNone);
}

// The step down at 2 is judged at 5, three seconds later. Going from 60 to 50 ms saves only a
// sixth, which counts as no gain.
TEST(SlowDecodeTier, StepWithoutGainIsUndoneAndNotRetried) {
  const SlowDecodeConfig cfg;
  SlowDecodeState st;
  StepSlowDecodeTier(st, Playing(0, 60, true, 1.0f), cfg);
  ASSERT_EQ(StepSlowDecodeTier(st, Playing(2, 60, true, 1.0f), cfg).event, kSlowDown);
  EXPECT_EQ(StepSlowDecodeTier(st, Playing(4, 50, true, 0.5f), cfg).event, kSlowNone) << "still settling";
  const SlowDecodeResult r = StepSlowDecodeTier(st, Playing(5, 50, true, 0.5f), cfg);
  EXPECT_EQ(r.event, kSlowBackNoGain);
  EXPECT_FLOAT_EQ(r.to, 1.0f);
  EXPECT_TRUE(st.no_more_down);
  // The same load that caused the first step must not cause another, or the tier would swing back
  // and forth.
  for (double t = 6; t < 20; t += 1) EXPECT_EQ(StepSlowDecodeTier(st, Playing(t, 60, true, 1.0f), cfg).event, kSlowNone);
  EXPECT_EQ(SlowDecodeNotice(r, 24), "1/2 decoded no faster: back to 1/1");
}

TEST(SlowDecodeTier, ClimbsBackWhenThePredictionFitsAndUndoesAFailedClimb) {
  const SlowDecodeConfig cfg;
  SlowDecodeState st;
  StepSlowDecodeTier(st, Playing(0, 20 * 3, true, 1.0f), cfg);
  // 20 ms at 1/1 is under the 41.7 ms budget, so use a losing 60 ms run down.
  ASSERT_EQ(StepSlowDecodeTier(st, Playing(2, 60, true, 1.0f), cfg).event, kSlowDown);
  // Replaces the recorded 60 ms, so that 1/1 costs 20 / 10 = 2 times as much as 1/2. The
  // prediction below uses this ratio: 12 x 2 = 24 ms.
  st.steps.back().ms_before = 20;  // measured cost at 1/1
  StepSlowDecodeTier(st, Playing(5, 10, false, 0.5f), cfg);  // settles: 10 ms at 1/2
  ASSERT_EQ(st.steps.back().ms_after, 10);
  // 12 ms now: predicted 24 ms at 1/1 against 0.8 x 41.7 = 33.3 ms.
  EXPECT_EQ(StepSlowDecodeTier(st, Playing(6, 12, false, 0.5f), cfg).event, kSlowNone);
  // The wait for a climb runs from the call at 6: 9.9 s is too short, and 16 completes ten.
  EXPECT_EQ(StepSlowDecodeTier(st, Playing(15.9, 12, false, 0.5f), cfg).event, kSlowNone);
  const SlowDecodeResult up = StepSlowDecodeTier(st, Playing(16, 12, false, 0.5f), cfg);
  EXPECT_EQ(up.event, kSlowUp);
  EXPECT_FLOAT_EQ(up.to, 1.0f);
  EXPECT_EQ(SlowDecodeNotice(up, 24), "Decode fast enough again: back to 1/1");
  const SlowDecodeResult failed = StepSlowDecodeTier(st, Playing(19, 60, true, 1.0f), cfg);
  EXPECT_EQ(failed.event, kSlowUpFailed);
  EXPECT_FLOAT_EQ(failed.to, 0.5f);
  EXPECT_EQ(SlowDecodeNotice(failed, 24), "Decode too slow for 24 fps at 1/1: back to 1/2");
  EXPECT_TRUE(st.no_more_up);
  // These readings are the ones that allowed the climb before; no_more_up is what holds it back
  // now.
  for (double t = 23; t < 60; t += 1) EXPECT_NE(StepSlowDecodeTier(st, Playing(t, 12, false, 0.5f), cfg).event, kSlowUp);
}

TEST(SlowDecodeTier, SetupChangeAndReleaseResetTheState) {
  const SlowDecodeConfig cfg;
  SlowDecodeState st;
  SlowDecodeInput in = Playing(0, 60, true, 1.0f);
  in.setup_signature = 1;
  StepSlowDecodeTier(st, in, cfg);
  in.now_s = 2;
  ASSERT_EQ(StepSlowDecodeTier(st, in, cfg).event, kSlowDown);
  in = Playing(3, 60, true, 0.5f);
  // A new signature voids the earlier measurements, so the reset comes at once, with no two second
  // wait.
  in.setup_signature = 2;
  const SlowDecodeResult r = StepSlowDecodeTier(st, in, cfg);
  EXPECT_EQ(r.event, kSlowSetupChanged);
  EXPECT_FLOAT_EQ(r.to, 1.0f);
  EXPECT_EQ(SlowDecodeNotice(r, 24), "Decode setup changed: back to 1/1, measuring again");
  in.setup_signature = 3;
  in.reading.scale = 1.0f;
  EXPECT_EQ(StepSlowDecodeTier(st, in, cfg).event, kSlowNone) << "nothing lowered: no event";

  SlowDecodeState low;
  low.tier_cap = 0.5f;
  SlowDecodeInput off = Playing(0, 0, false, 0.5f);
  // Once the rule is off, the cap returns to 1 in a single call, whatever the reading says.
  off.rule_active = false;
  const SlowDecodeResult rel = StepSlowDecodeTier(low, off, cfg);
  EXPECT_EQ(rel.event, kSlowReleased);
  EXPECT_EQ(SlowDecodeNotice(rel, 24), "Decode tier no longer lowered: back to 1/1");
  EXPECT_FLOAT_EQ(low.tier_cap, 1.0f);
  EXPECT_STREQ(SlowDecodeEventName(kSlowSetupChanged), "setup_changed");
  SlowDecodeResult down;
  down.event = kSlowDown;
  down.to = 0.5f;
  EXPECT_EQ(SlowDecodeNotice(down, 24000.0 / 1001.0), "Decode too slow for 23.976 fps: switched to 1/2");
}

TEST(DecodeSpeedLineTest, Readouts) {
  // Starts as true so that the false expected below proves the call writes it.
  bool warn = true;
  PlaybackMetricsState m;
  EXPECT_EQ(DecodeSpeedLineOf(m, warn), "");
  EXPECT_FALSE(warn);
  m.rule_active = true;
  m.tier_cap = 0.5f;
  EXPECT_EQ(DecodeSpeedLineOf(m, warn), "lowered to 1/2 (Auto)");
  EXPECT_TRUE(warn);
  m.reading_a.valid = true;
  m.reading_a.ms_per_frame = 12.4;
  EXPECT_EQ(DecodeSpeedLineOf(m, warn), "Decode 12 ms/frame - lowered to 1/2 (Auto)");
  PlaybackMetricsState s;
  s.too_slow = true;
  s.worst_ms_per_frame = 55;
  s.warning = true;
  s.target_fps = 24;
  EXPECT_EQ(DecodeSpeedLineOf(s, warn), "Decode 55 ms/frame, too slow for 24 fps");
  EXPECT_TRUE(warn);
}

}  // namespace
