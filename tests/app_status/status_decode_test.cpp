// Playback metrics and decode health: the presentation counters under
// "playback", the decode object, the read-health records, and the memory
// block built from the memory records.
#include <gtest/gtest.h>

#include "app/status/status_decode.h"
#include "app/status/status_memory.h"

using nlohmann::json;

namespace {

TEST(DecodeStatus, CountersWindowsAndBudget) {
  PresentationMetrics m;
  m.frames_due = 10;
  m.frames_on_time = 7;
  m.late_frames = 3;
  m.lost_frames = 1;
  m.due_presented = 8;
  m.shown_briefly = 2;
  m.display_hz = 60;
  m.late_tolerance = 0.025;
  // Pairs of time and length in seconds. The old 200 ms turn stands first, so it would be reported
  // as the longest if it were not dropped by age.
  m.longest = {{1.0, 0.200}, {8.0, 0.050}};  // longest first
  m.presented = {9.9, 10.05, 10.5, 10.9, 11.05};
  PlaybackMetricsFacts f;
  // At 11.1 the 10 s window begins at 1.1 and the 1 s window at 10.1. That leaves the 50 ms turn,
  // and three presented frames, which give 3.0 frames per second.
  f.now = 11.1;
  f.loop_iterations_missed = 4;
  f.rate_setting = 24.0f;
  f.counts.sequence = 12;
  json reply = json::object();
  reply["playback"] = {{"state", "playing"}};
  AddPlaybackMetricsToStatus(reply, m, f);
  const json& p = reply["playback"];
  EXPECT_EQ(p["state"], "playing");  // members already there stay
  // Two names for one value: the older-looking key must keep following the count of missed loop
  // iterations, not the count of lost frames.
  EXPECT_EQ(p["dropped_frames"], p["loop_iterations_missed"]);
  EXPECT_EQ(p["loop_iterations_missed"], 4);
  EXPECT_EQ(p["frames_due"], 10);
  EXPECT_EQ(p["late_frames"], 3);
  EXPECT_EQ(p["lost_frames"], 1);
  EXPECT_EQ(p["frames_not_shown"], 2);  // 10 due, 8 of them presented
  EXPECT_EQ(p["frames_shown_briefly"], 2);
  // The 10 s window dropped the turn of t=1; the 1 s window keeps 10.5 and later.
  EXPECT_DOUBLE_EQ(p["longest_iteration_ms"].get<double>(), 50.0);
  EXPECT_DOUBLE_EQ(p["presented_fps"].get<double>(), 3.0);
  // The call trims the lists in the metrics it is given, so building a status also keeps them from
  // growing without end.
  EXPECT_EQ(m.longest.size(), 1u);
  EXPECT_EQ(m.presented.size(), 3u);
  EXPECT_DOUBLE_EQ(p["late_tolerance_ms"].get<double>(), 25.0);
  EXPECT_EQ(p["display_hz"], 60);
  const json& d = reply["decode"];
  // The time one frame may take, 1000 / 24 = 41.667 ms.
  EXPECT_NEAR(d["budget_ms"].get<double>(), 41.667, 0.001);
  // Compared as text, because the JSON library treats 12 and 12.0 as equal and would not notice a
  // change of number type.
  EXPECT_EQ(d["counts"]["sequence"].dump(), "12.0");  // counters print as numbers
  EXPECT_EQ(d["counts"]["video_a"].dump(), "0.0");
  EXPECT_FALSE(d["valid"].get<bool>());
  EXPECT_FALSE(d["too_slow"].get<bool>());

  // An empty turn window reads 0; a rate of 25 gives a 40 ms budget.
  PresentationMetrics idle;
  f.rate_setting = 25.0f;
  AddPlaybackMetricsToStatus(reply, idle, f);
  EXPECT_EQ(reply["playback"]["longest_iteration_ms"].dump(), "0.0");
  EXPECT_DOUBLE_EQ(reply["decode"]["budget_ms"].get<double>(), 40.0);
  // A rate of zero gives a budget of 0 and not a division by zero, whose infinity could not be
  // written as a JSON number.
  f.rate_setting = 0.0f;
  AddPlaybackMetricsToStatus(reply, idle, f);
  EXPECT_DOUBLE_EQ(reply["decode"]["budget_ms"].get<double>(), 0.0);
}

TEST(DecodeStatus, TooSlowLosingAndLowered) {
  // Too slow depends on a valid reading over the budget, whether or not playback runs. Losing
  // needs playback and a recent loss: at time 10.0 a frame lost at 9.5 counts and one lost at 7.0
  // no longer does. The warning needs both.
  const struct {
    bool valid;
    double ms;
    bool playing;
    double late_at;  // a late frame's time, -1 none
    bool too_slow, losing, warning;
  } cases[] = {
      {true, 50.0, true, 9.5, true, true, true},     {true, 50.0, true, -1, true, false, false},
      {true, 30.0, true, 9.5, false, true, false},   {false, 90.0, true, 9.5, false, true, false},
      {true, 50.0, false, 9.5, true, false, false},  {true, 50.0, true, 7.0, true, false, false},
  };
  for (const auto& k : cases) {
    PresentationMetrics m;
    if (k.late_at >= 0) m.lost_times.push_back(k.late_at);
    PlaybackMetricsFacts f;
    f.now = 10.0;
    f.playing = k.playing;
    // An invalid reading is ignored however bad its figure is; the 90 ms case must not come out as
    // too slow.
    f.reading_a.valid = k.valid;
    f.reading_a.ms_per_frame = k.ms;
    json reply = json::object();
    AddPlaybackMetricsToStatus(reply, m, f);
    EXPECT_EQ(reply["decode"]["too_slow"], k.too_slow) << k.ms << " " << k.late_at;
    EXPECT_EQ(reply["decode"]["losing_frames"], k.losing) << k.ms << " " << k.late_at;
    EXPECT_EQ(reply["decode"]["warning"], k.warning) << k.ms << " " << k.late_at;
  }
  // Lowered needs the rule to be active and the cap to be clearly below the base scale. A cap of
  // 0.999 against 1.0 is within the margin and does not count, while 0.5 does.
  const struct {
    bool rule;
    float base, cap;
    bool lowered;
  } tiers[] = {{true, 1.0f, 0.999f, false}, {true, 1.0f, 0.5f, true}, {false, 1.0f, 0.5f, false}};
  for (const auto& k : tiers) {
    PresentationMetrics m;
    PlaybackMetricsFacts f;
    f.rule_active = k.rule;
    f.base_scale = k.base;
    f.tier_cap = k.cap;
    json reply = json::object();
    AddPlaybackMetricsToStatus(reply, m, f);
    EXPECT_EQ(reply["decode"]["lowered"], k.lowered) << k.cap;
  }
}

TEST(DecodeStatus, SlowDecodeFactsAndTrackB) {
  PresentationMetrics m;
  PlaybackMetricsFacts f;
  // The age of the last change is measured on this clock and not on `now`: with a change at 96.5
  // it is 100.0 - 96.5 = 3.5 s. Until a change has been recorded the member is null.
  f.steady_now = 100.0;
  json reply = json::object();
  AddPlaybackMetricsToStatus(reply, m, f);
  EXPECT_TRUE(reply["decode"]["last_change"].is_null());
  EXPECT_EQ(reply["decode"]["track_b"], json::parse(R"({"avg_decode_ms":0.0,"ms_per_frame":0.0,"newest_age_s":0.0,
      "samples":0,"scale":0.0,"valid":false})"));
  // The word shown and the effective value are worked out separately. A setting outside the known
  // ones, 5 here, is shown as "auto" but takes effect as "off".
  const struct {
    std::int32_t setting;
    const char* word;
    const char* effective;
  } tiers[] = {{0, "auto", "auto"}, {1, "off", "off"}, {5, "auto", "off"}};
  for (const auto& k : tiers) {
    f.slow_decode_tier = k.setting;
    AddPlaybackMetricsToStatus(reply, m, f);
    EXPECT_EQ(reply["decode"]["slow_decode_tier"], k.word) << k.setting;
    EXPECT_EQ(reply["decode"]["slow_decode_tier_effective"], k.effective) << k.setting;
  }
  f.last_change_at = 96.5;
  f.last_event = kSlowDown;
  f.last_from = 1.0f;
  f.last_to = 0.5f;
  f.last_ms_per_frame = 61.0;
  f.last_notice = "Playing at 1/2 to keep up.";
  AddPlaybackMetricsToStatus(reply, m, f);
  EXPECT_EQ(reply["decode"]["last_change"], json::parse(R"({"event":"down","from":1.0,"ms_per_frame":61.0,
      "notice":"Playing at 1/2 to keep up.","seconds_ago":3.5,"to":0.5})"));
  // An event code without a name is reported as "none"; the rest of the change is still there.
  f.last_event = 9;
  AddPlaybackMetricsToStatus(reply, m, f);
  EXPECT_EQ(reply["decode"]["last_change"]["event"], "none");
  // Track B's valid reading alone can make the decode too slow.
  f.reading_b.valid = true;
  f.reading_b.ms_per_frame = 80.0;
  f.reading_a.valid = true;
  // Track A is well within any usual budget, so only track B can cause the result.
  f.reading_a.ms_per_frame = 10.0;
  AddPlaybackMetricsToStatus(reply, m, f);
  EXPECT_TRUE(reply["decode"]["too_slow"].get<bool>());
  EXPECT_DOUBLE_EQ(reply["decode"]["track_b"]["ms_per_frame"].get<double>(), 80.0);
}

TEST(DecodeStatus, ReadHealthOfATrack) {
  // A record without any failure: no last event, and its seconds are a plain 0.0 and not the time
  // since some unset start.
  VideoReadHealth h;
  json r = VideoReadHealthJson(h, 50.0);
  EXPECT_TRUE(r["last_event"].is_null());
  EXPECT_EQ(r["seconds"].dump(), "0.0");
  EXPECT_FALSE(r["failing"].get<bool>());
  h.failing = true;
  h.attempts = 4;
  h.frame = 67;
  // Failing since 42.0 and asked at 50.0 gives 8 seconds. The event at 47.0 has an age of its own,
  // 3 seconds.
  h.first_failure_s = 42.0;
  h.reason = "end of file";
  h.still_failing = true;
  h.state = "unreadable";
  h.event_frame = 67;
  // Reported as "length_before", next to "length_after"; equal values mean the event did not
  // shorten the clip.
  h.announced_frames = 75;
  h.length_after = 75;
  h.event_s = 47.0;
  h.last_notice = "Cannot read clip.mov at frame 67 (end of file).";
  r = VideoReadHealthJson(h, 50.0);
  EXPECT_DOUBLE_EQ(r["seconds"].get<double>(), 8.0);
  EXPECT_EQ(r["failures"], 4);
  EXPECT_EQ(r["error"], "end of file");
  EXPECT_TRUE(r["unreadable"].get<bool>());
  EXPECT_EQ(r["last_event"], json::parse(R"({"event":"unreadable","frame":67,"length_after":75,"length_before":75,
      "notice":"Cannot read clip.mov at frame 67 (end of file).","seconds_ago":3.0})"));
  // Failing with no first-failure time yet: no seconds.
  h.first_failure_s = -1;
  EXPECT_EQ(VideoReadHealthJson(h, 50.0)["seconds"].dump(), "0.0");
  // The frame counts ride along with the health objects.
  PresentationMetrics m;
  PlaybackMetricsFacts f;
  // The health objects are made beforehand, and the status call adds "frames" to each from the
  // facts. Track B's count was not set and reads 0.
  f.read_a = VideoReadHealthJson(h, 50.0);
  f.read_b = VideoReadHealthJson(VideoReadHealth{}, 50.0);
  f.frames_a = 75;
  json reply = json::object();
  AddPlaybackMetricsToStatus(reply, m, f);
  EXPECT_EQ(reply["decode"]["read_a"]["frames"], 75);
  EXPECT_EQ(reply["decode"]["read_b"]["frames"], 0);
  EXPECT_EQ(reply["decode"]["read_a"]["failures"], 4);
}

TEST(MemoryStatus, LedgerPressureAndSmart) {
  MemoryStatusFacts f;
  f.total_ram_bytes = 2000000000;
  f.ram_simulated = true;
  // The share left to the system is what lies above the ceiling: (2000000000 - 1600000000) /
  // 2000000000 = 0.2. The check compares text, so an unrounded 1 - 0.8 in doubles, which prints as
  // 0.19999999999999996, would fail it.
  f.hard_ceiling_bytes = 1600000000;
  // Each entry gets a different amount, so two names swapped in the output would show. The eight
  // posts add up to 100 * (1 + ... + 8) = 3600, and the last reserve is 8 * 1000.
  for (int i = 0; i < kLedgerEntries; ++i) {
    f.posts[std::size_t(i)] = std::uint64_t(i + 1) * 100;
    f.reserved[std::size_t(i)] = std::uint64_t(i + 1) * 1000;
  }
  f.shown_frame_scale = 0.5f;
  f.forced_full_clips = 2;
  json m = MemoryStatusJson(f);
  EXPECT_EQ(m["posts"], json::parse(R"({"cache":100,"pool_idle":200,"decode_in_flight":300,"disk_write_queue":400,
      "shared_vram_ring":500,"thumbnails":600,"contact_sheet":700,"other":800})"));
  EXPECT_EQ(m["reserved"]["other"], 8000);
  EXPECT_EQ(m["counted_total_bytes"], 3600);
  EXPECT_EQ(m["total_ram_bytes"], 2000000000);
  EXPECT_TRUE(m["ram_simulated"].get<bool>());
  EXPECT_EQ(m["system_share"].dump(), "0.2");
  // No readable pressure file: not valid and both averages 0, whatever was kept.
  f.psi.some_avg10 = 3.5;
  m = MemoryStatusJson(f);
  EXPECT_FALSE(m["pressure"]["psi_valid"].get<bool>());
  EXPECT_EQ(m["pressure"]["psi_some_avg10"].dump(), "0.0");
  EXPECT_EQ(m["pressure"]["level"], "none");
  EXPECT_TRUE(m["smart"]["shown_reduced"].get<bool>());
  EXPECT_EQ(m["smart"]["forced_full_clips"], 2);
  // From here the pressure file counts as readable, and the 3.5 that was held back above must
  // appear unchanged.
  f.psi.present = true;
  f.psi.full_avg10 = 1.25;
  // Only 1 and 2 have words of their own; a level outside the range, on either side, falls back to
  // "none".
  const struct {
    int level;
    const char* word;
  } levels[] = {{0, "none"}, {1, "moderate"}, {2, "severe"}, {3, "none"}, {-1, "none"}};
  for (const auto& k : levels) {
    f.pressure_level = k.level;
    m = MemoryStatusJson(f);
    EXPECT_EQ(m["pressure"]["level"], k.word);
  }
  EXPECT_DOUBLE_EQ(m["pressure"]["psi_some_avg10"].get<double>(), 3.5);
  EXPECT_DOUBLE_EQ(m["pressure"]["psi_full_avg10"].get<double>(), 1.25);
  // Full resolution, within the single-precision margin.
  f.shown_frame_scale = 0.9999995f;
  EXPECT_FALSE(MemoryStatusJson(f)["smart"]["shown_reduced"].get<bool>());
}

}  // namespace
