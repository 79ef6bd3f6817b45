/*
 * Drives the rule that lowers a clip's decode scale when decoding is too slow for the playback
 * rate, on a clock that only the tests move. A test puts decode samples and lost frames into the
 * shared globals, moves the clock, calls UpdateDecodeSpeedAndSlowDecodeTier, and reads the result
 * from g_playback_metrics, the caps, the log lines and the notices. Samples carry times relative
 * to the clock, so they are added at the time of the update that is to see them. The state of each
 * clip lasts from one update to the next, which is why SetUp resets all of it.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "media/clip_scale.h"
#include "media/decode_speed.h"
#include "media/frame_data.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/presentation.h"
#include "media/sequence_store.h"
#include "playlist/slow_decode_tier.h"
#include "playlist/tier_loop_hooks.h"
#include "playlist_test_support.h"

namespace {

// Seconds, read both by the driver through Now and by the ui_seconds hook, so the two cannot drift
// apart.
double g_now = 1000.0;
double Now() { return g_now; }

std::mutex g_lines_mut;
std::vector<std::string> g_lines;
void Capture(std::string&& line, bool, const char*) {
  std::lock_guard<std::mutex> lock(g_lines_mut);
  g_lines.push_back(std::move(line));
}
// Other code may log through the same sink, so lines are picked by their prefix; otherwise the
// counts in the tests would depend on it.
std::vector<std::string> SlowLines() {
  std::lock_guard<std::mutex> lock(g_lines_mut);
  std::vector<std::string> out;
  for (const std::string& l : g_lines)
    if (l.rfind("[SlowDecode]", 0) == 0) out.push_back(l);
  return out;
}

const char* const kClip = "/m/a.mov";
const char* const kClipB = "/m/b.mov";

class SlowDecodeDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logdetail::SetConsoleSink(&Capture);
    {
      std::lock_guard<std::mutex> lock(g_lines_mut);
      g_lines.clear();
    }
    g_now = 1000.0;
    SlowDecodeDriverDetail::SetClockForTests(&Now);
    TierLoopHooks hooks;
    hooks.ui_seconds = [] { return g_now; };
    hooks.rate_choice = [this] { return rate_choice; };
    hooks.custom_rate = [this] { return custom_rate; };
    hooks.notify = [this](const std::string& text, std::int32_t role) { notices.emplace_back(text, role); };
    SetTierLoopHooks(hooks);
    ClipScaleDetail::ResetForTests();
    g_playback_metrics = PlaybackMetricsState{};
    g_presentation_metrics = PresentationMetrics{};
    // Assigned directly, since a change through SetSlowDecodeTier writes a log line that the tests
    // would then have to count.
    g_slow_decode_tier = kSlowDecodeTierAuto;
    {
      std::lock_guard<std::mutex> lock(g_decode_samples_mut);
      g_decode_samples = DecodeSampleWindow{};
    }
    {
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      g_video_path = kClip;
      g_video_path_b = kClipB;
    }
    g_is_video = true;
    g_is_video_b = true;
    g_playlist.clear();
    g_playlist.push_back(pltest::Row(kClip));
    g_playlist.push_back(pltest::Row(kClipB));
    g_current_playlist_idx = 0;
    std::lock_guard<std::mutex> lock(g_clip_scale_mut);
    g_clip_scale_cache[kClip] = 1.0f;  // smart, fitted at full size
  }
  void TearDown() override {
    logdetail::SetConsoleSink(nullptr);
    SlowDecodeDriverDetail::SetClockForTests(nullptr);
    // The hooks capture this fixture, so they are removed before it is destroyed.
    SetTierLoopHooks({});
    SequenceLogic::SetTrackPlaceReader(nullptr);
    g_is_video = false;
    g_is_video_b = false;
    {
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      g_video_path.clear();
      g_video_path_b.clear();
    }
    g_playlist.clear();
    g_current_playlist_idx = -1;
    g_slow_decode_tier = kSlowDecodeTierOff;
    g_playback_metrics = PlaybackMetricsState{};
    ClipScaleDetail::ResetForTests();
  }
  // Four frames of `path` decoded one after the other just before now, each
  // taking `ms`, and a lost frame just now.
  void Decoded(const std::string& path, float scale, double ms, bool lost = true) {
    std::lock_guard<std::mutex> lock(g_decode_samples_mut);
    // The oldest frame comes first. At 80 ms the four run back to back from 320 ms ago up to now,
    // so the last one ends exactly at g_now.
    for (int i = 3; i >= 0; --i) {
      const double end = g_now - i * ms / 1000.0;
      g_decode_samples.Add({DecodeClipKey(path), scale, end - ms / 1000.0, end});
    }
    if (lost) g_presentation_metrics.lost_times.push_back(g_now);
  }
  void Step(double seconds, bool playing = true, const std::string& clip = kClip) {
    g_now += seconds;
    UpdateDecodeSpeedAndSlowDecodeTier(playing, clip);
  }
  // Half a second of playback in which `path` decoded its frames in `ms` each.
  void PlayWhileDecoding(const std::string& path, double ms, bool lost = true) {
    // The clock moves first, so the new samples end at the time of the update. Half a second is
    // also well over the tenth of a second below which an update does nothing.
    g_now += 0.5;
    Decoded(path, 1.0f, ms, lost);
    UpdateDecodeSpeedAndSlowDecodeTier(true, kClip);
  }
  float Cap(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_slow_decode_caps_mut);
    auto it = g_slow_decode_caps.find(key);
    // A clip without an entry has no cap, which reads as full size.
    return it == g_slow_decode_caps.end() ? 1.0f : it->second;
  }

  std::int32_t rate_choice = 1;  // 24 fps: a budget of 41.7 ms
  float custom_rate = 24.0f;
  std::vector<std::pair<std::string, std::int32_t>> notices;
};

TEST_F(SlowDecodeDriverTest, ADecodeTooSlowWhileLosingFramesStepsTheClipDown) {
  Decoded(kClip, 1.0f, 80);
  Step(0);  // the first call always runs
  const PlaybackMetricsState& m = g_playback_metrics;
  EXPECT_TRUE(m.reading_a.valid);
  // Four frames in 320 ms make 80 ms per frame, nearly twice the 41.7 ms available at 24 fps.
  EXPECT_NEAR(m.reading_a.ms_per_frame, 80.0, 0.01);
  EXPECT_TRUE(m.too_slow);
  EXPECT_TRUE(m.losing_frames);
  EXPECT_TRUE(m.warning);
  EXPECT_TRUE(m.rule_active);
  EXPECT_EQ(m.base_scale, 1.0f);
  EXPECT_EQ(m.target_fps, 24.0);
  EXPECT_EQ(m.clip_key, kClip);
  // Three rounds of half a second are not enough; the fourth brings the slow stretch to 2 seconds
  // and the clip steps from 1/1 to 1/2.
  for (int i = 0; i < 3; ++i) PlayWhileDecoding(kClip, 80);
  EXPECT_EQ(m.last_event, kSlowNone);  // 1.5 s too slow
  PlayWhileDecoding(kClip, 80);
  EXPECT_EQ(m.last_event, kSlowDown);
  EXPECT_EQ(m.last_to, 0.5f);
  EXPECT_EQ(m.tier_cap, 0.5f);
  EXPECT_EQ(Cap(kClip), 0.5f);
  EXPECT_EQ(ResolveClipScale(kClip, true, false), 0.5f);  // the decoders follow
  // The step is logged and told once, although every update before it also saw slow decoding.
  ASSERT_EQ(SlowLines().size(), 1u);
  EXPECT_EQ(SlowLines()[0], "[SlowDecode] down: 1/1 -> 1/2 at 80.0 ms per frame (41.7 ms at 24 fps)");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], std::make_pair(std::string("Decode too slow for 24 fps: switched to 1/2"), 59));
  EXPECT_EQ(m.last_notice, notices[0].first);

  // Paused: no lost frames, no warning.
  Step(0.2, false);
  EXPECT_FALSE(m.losing_frames);
  EXPECT_FALSE(m.warning);

  // Switching the rule off clears the caps at once; the clip is released.
  SetSlowDecodeTier(kSlowDecodeTierAuto);
  EXPECT_EQ(SlowLines().size(), 1u);  // same value: nothing
  EXPECT_EQ(Cap(kClip), 0.5f);
  SetSlowDecodeTier(kSlowDecodeTierOff);
  // The cap is gone as soon as the setting changes, but the release is recorded and logged only by
  // the next update, because the clip's state still stands at 1/2.
  EXPECT_EQ(Cap(kClip), 1.0f);
  EXPECT_EQ(SlowLines().back(), "[SlowDecode] setting: off");
  // Choice 6 takes the rate from custom_rate instead of a preset.
  rate_choice = 6;
  custom_rate = 0.5f;  // a rate of 1 or below gives a budget of 1000 ms in the line
  Step(0.2);
  EXPECT_EQ(m.last_event, kSlowReleased);
  EXPECT_FALSE(m.rule_active);
  EXPECT_EQ(SlowLines().back(), "[SlowDecode] released: 1/2 -> 1/1 at 0.0 ms per frame (1000.0 ms at 0.5 fps)");
  EXPECT_EQ(m.tier_cap, 1.0f);

  const double last = m.last_update;
  Step(0.05);  // within a tenth of a second: nothing
  EXPECT_EQ(m.last_update, last);
}

TEST_F(SlowDecodeDriverTest, TrackBCountsOnlyInCompareAndNeverStepsTheRule) {
  Decoded(kClip, 1.0f, 10, false);
  Decoded(kClipB, 1.0f, 90);
  Step(0);
  // The slow samples of track B are in the window, but without a comparison on screen they give no
  // reading and no warning.
  EXPECT_FALSE(g_playback_metrics.reading_b.valid);
  EXPECT_FALSE(g_playback_metrics.too_slow);
  SequenceLogic::SetTrackPlaceReader([] { return SequenceLogic::TrackPlace{true, true, true}; });
  // Six rounds make 3 seconds, longer than the 2 that step a slow clip on track A, so the missing
  // event is not just a matter of waiting. The clock is moved here, hence Step(0).
  for (int i = 0; i < 6; ++i) {
    g_now += 0.5;
    Decoded(kClip, 1.0f, 10, false);
    Decoded(kClipB, 1.0f, 90);
    Step(0);
  }
  EXPECT_TRUE(g_playback_metrics.reading_b.valid);
  EXPECT_TRUE(g_playback_metrics.too_slow);
  // The slower of the two tracks counts for the warning: 90 ms on B against 10 ms on A.
  EXPECT_NEAR(g_playback_metrics.worst_ms_per_frame, 90.0, 0.01);
  EXPECT_TRUE(g_playback_metrics.warning);
  EXPECT_EQ(g_playback_metrics.last_event, kSlowNone);  // A decodes in time
  EXPECT_EQ(Cap(kClip), 1.0f);
}

TEST_F(SlowDecodeDriverTest, AFixedClipIsToldOnceThatDecodingIsTooSlow) {
  // A proxy index chosen for the clip makes its tier fixed. The rule may not lower it, so a notice
  // is all that the user gets.
  SetClipProxyIdx(kClip, 0);
  g_proxy_scale = 1.0f;
  Decoded(kClip, 1.0f, 80);
  Step(0);
  EXPECT_FALSE(g_playback_metrics.rule_active);
  EXPECT_EQ(g_playback_metrics.base_scale, 1.0f);
  for (int i = 0; i < 3; ++i) PlayWhileDecoding(kClip, 80);
  EXPECT_TRUE(notices.empty());  // 1.5 s of warning
  // The notice falls between 1.5 and 4.5 seconds of warning, and the rounds after it add no second
  // one.
  for (int i = 0; i < 6; ++i) PlayWhileDecoding(kClip, 80);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], std::make_pair(std::string("Decode too slow for 24 fps (80 ms per frame)"), 59));
  // A pause ends the stretch; the warning that comes back is not told again.
  Step(0.2, false);
  for (int i = 0; i < 8; ++i) PlayWhileDecoding(kClip, 80);
  EXPECT_EQ(notices.size(), 1u);
}

TEST_F(SlowDecodeDriverTest, ClipsThatLeaveThePlaylistLoseTheirStateAndCap) {
  Decoded(kClip, 1.0f, 80);
  Step(0);
  for (int i = 0; i < 4; ++i) PlayWhileDecoding(kClip, 80);
  ASSERT_EQ(Cap(kClip), 0.5f);
  // Another clip comes on screen: the first keeps its lowered state while it is a row.
  Step(0.2, true, kClipB);
  EXPECT_EQ(g_playback_metrics.clip_states.count(kClip), 1u);
  EXPECT_EQ(Cap(kClip), 0.5f);
  // The reported cap belongs to the clip on screen, which has none, while the lowered cap of the
  // first clip stays in the table.
  EXPECT_EQ(g_playback_metrics.tier_cap, 1.0f);
  // The first row goes away and the clip on screen changes again.
  g_playlist.erase(0);
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    g_video_path = kClipB;
  }
  Step(0.2, true, "/m/c.mov");
  EXPECT_EQ(g_playback_metrics.clip_states.count(kClip), 0u);
  // The second clip is off screen too, but it is still a row, and that is enough to keep its
  // state.
  EXPECT_EQ(g_playback_metrics.clip_states.count(kClipB), 1u);
  EXPECT_EQ(Cap(kClip), 1.0f);
  // ResetSlowDecodeCaps keeps only the clip on screen.
  ResetSlowDecodeCaps();
  // This is stricter than the clean-up above: the second clip is still a row, yet it loses its
  // state. The clip on screen keeps its own although it is not in the playlist at all.
  EXPECT_EQ(g_playback_metrics.clip_states.size(), 1u);
  EXPECT_EQ(g_playback_metrics.clip_states.count("/m/c.mov"), 1u);
  // An empty clip skips the rule.
  Step(0.2, true, "");
  // With no clip there is nothing to cap, so the metrics show an empty key and full size instead
  // of the values of the last clip.
  EXPECT_EQ(g_playback_metrics.clip_key, "");
  EXPECT_EQ(g_playback_metrics.tier_cap, 1.0f);
  EXPECT_FALSE(g_playback_metrics.filling);
}

}  // namespace
