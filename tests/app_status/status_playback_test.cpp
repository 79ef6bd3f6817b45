// The playback-side blocks of the "status" reply, built from plain records:
// the playback members, redraw pacing, audio, viewport, A/B words, the seek
// trace and the colour block.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "app/status/status_playback.h"

using nlohmann::json;

namespace {

// The timecode counts from the display frame, first_number plus playhead, and not from the
// playhead alone. With 1001 + 10 = 1011, a rate of 24 gives 42 whole seconds (1008 frames) and 3
// left over; a rate of 25 gives 40 seconds (1000 frames) and 11.
TEST(PlaybackStatus, DisplayFrameTimecodeAndRate) {
  PlaybackStatusFacts f;
  f.playhead = 10;
  f.first_number = 1001;
  f.playlist_idx = -1;
  const json p = PlaybackStatusJson(f);
  EXPECT_EQ(p["displayFrame"], 1011);
  EXPECT_EQ(p["firstFrameNumber"], 1001);
  EXPECT_EQ(p["currentPlaylistIdx"], -1);
  EXPECT_EQ(p["state"], "paused");
  // Before the first pass the timecode counts 24 frames a second.
  EXPECT_EQ(p["timecode"], "00:00:42:03");
  EXPECT_EQ(p["dropFrame"], false);
  f.current_fps = 25.0f;
  EXPECT_EQ(PlaybackStatusJson(f)["timecode"], "00:00:40:11");
  // A drop-frame shot at 29.97: the label skips 00 and 01 past each minute.
  f.current_fps = 29.97f;
  // Frame 1800 is exactly one minute at a nominal 30 frames a second, so it is the first frame
  // whose two labels differ: the drop-frame one jumps to ;02, the plain one reads :00. A semicolon
  // before the frames marks drop-frame.
  f.first_number = 0;
  f.playhead = 1800;
  f.drop_frame = true;
  EXPECT_EQ(PlaybackStatusJson(f)["timecode"], "00:01:00;02");
  EXPECT_EQ(PlaybackStatusJson(f)["dropFrame"], true);
  f.drop_frame = false;
  EXPECT_EQ(PlaybackStatusJson(f)["timecode"], "00:01:00:00");
  f.first_number = 1001;
  f.playhead = 10;

  // The display frame stays inside the 32-bit range.
  f.first_number = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(PlaybackStatusJson(f)["displayFrame"], std::numeric_limits<std::int32_t>::max());
  // With the playhead at 2 the sum is the 32-bit minimum minus 3, so the limit is tested from
  // below too. The cast widens the minimum before 5 is taken off, because in 32 bits that would
  // overflow.
  f.first_number = std::int64_t(std::numeric_limits<std::int32_t>::min()) - 5;
  f.playhead = 2;
  EXPECT_EQ(PlaybackStatusJson(f)["displayFrame"], std::numeric_limits<std::int32_t>::min());

  // "fps" is the chosen rate, written as a number from single precision.
  const struct {
    int idx;
    float custom;
    double want;
  } rates[] = {{0, 0, double(23.976f)}, {1, 0, 24.0}, {2, 0, 25.0}, {3, 0, 30.0}, {4, 0, 50.0},
               {5, 0, 60.0},            {6, 0, 24.0}, {6, 29.97f, double(29.97f)}, {9, -3, 24.0}};
  // Index 6 selects custom_fps. A custom rate of 0 there falls back to 24, as does index 9, which
  // names no rate.
  for (const auto& r : rates) {
    PlaybackStatusFacts g;
    g.fps_idx = r.idx;
    g.custom_fps = r.custom;
    const json fps = PlaybackStatusJson(g)["fps"];
    EXPECT_TRUE(fps.is_number_float()) << r.idx;
    EXPECT_EQ(fps.get<double>(), r.want) << r.idx << " " << r.custom;
  }
  // nlohmann::json treats 24 and 24.0 as equal, so it takes the dumped text to show that the reply
  // carries the decimal point.
  EXPECT_EQ(json(PlaybackStatusJson(PlaybackStatusFacts{})["fps"]).dump(), "24.0");
}

TEST(PlaybackStatus, RedrawRateStateWakesAndBuildTimes) {
  RedrawRecord rec;
  const double times[] = {9.2, 9.6, 9.9, 10.0};
  for (double t : times) {
    rec.present_times[std::size_t(rec.present_index++)] = t;
    ++rec.present_count;
  }
  rec.frames = 1234;
  rec.last_wake = 3;
  rec.wake_counts[1] = 7;
  rec.wake_counts[10] = 2;
  rec.animation = "notice";
  FrameBuildClock clock;
  json r = RedrawStatusJson(rec, clock, 10.0);
  EXPECT_EQ(r["fps"], 4);
  EXPECT_EQ(r["frames"], 1234);
  // last_wake is a number that the reply turns into a word, here 3 into decode. The slots of
  // wake_counts likewise become named members, slot 1 ipc and slot 10 safety, and a reason with no
  // wakes is listed as 0, not left out.
  EXPECT_EQ(r["last_wake"], "decode");
  EXPECT_EQ(r["animation"], "notice");
  EXPECT_EQ(r["safety_s"].dump(), "1.0");
  EXPECT_EQ(r["ui_ms"], json::parse(R"({"count":0,"last":0.0,"recent_max":0.0,"total":0.0})"));
  EXPECT_EQ(r["wakes"], json::parse(R"({"cache":0,"decode":0,"input":0,"ipc":7,"other":0,"playback":0,
                                       "safety":2,"scheduled":0,"session":0,"thumbnail":0})"));
  // Nothing drawn in the last second; no input for long: the loop sleeps.
  rec.facts.last_input = -100;
  r = RedrawStatusJson(rec, clock, 30.0);
  EXPECT_EQ(r["fps"], 0);
  EXPECT_EQ(r["state"], "asleep");
  rec.facts.playing = true;
  EXPECT_EQ(RedrawStatusJson(rec, clock, 30.0)["state"], "playing");
  // A pending wake counted in the facts does not make the state busier.
  rec.facts.playing = false;
  rec.facts.frames_to_draw = 3;
  EXPECT_EQ(RedrawStatusJson(rec, clock, 30.0)["state"], "asleep");
  rec.last_wake = 11;
  EXPECT_EQ(RedrawStatusJson(rec, clock, 30.0)["last_wake"], "?");

  clock.ui_last_ms = 3.5;
  clock.ui_total_ms = 10.0;
  clock.ui_samples = 3;
  clock.ui_ms[0] = 2.0;
  clock.ui_ms[1] = 4.5;
  clock.ui_ms[2] = 3.5;
  clock.count = 3;
  EXPECT_EQ(RedrawStatusJson(rec, clock, 30.0)["ui_ms"],
            json::parse(R"({"count":3,"last":3.5,"recent_max":4.5,"total":10.0})"));
}

TEST(PlaybackStatus, AudioSpeedPositionAndSpeakers) {
  AudioStatusFacts f;
  f.rate = 24.0f;
  f.media_fps = 25.0;
  f.sample_index = 96000;  // two seconds
  json a = AudioStatusJson(f);
  // Samples run at 48000 a second: 96000 / 48000 = 2 s, and at the media rate of 25 that is frame
  // 50. Speed is the playback rate over the media rate, 24 / 25 = 0.96.
  EXPECT_DOUBLE_EQ(a["speed"].get<double>(), 0.96);
  EXPECT_DOUBLE_EQ(a["position_frames"].get<double>(), 50.0);
  EXPECT_FALSE(a["full_audio_ready"].get<bool>());
  EXPECT_FALSE(a.contains("full_audio_seconds"));
  // An unknown media rate measures in the playback rate.
  f.media_fps = 0;
  a = AudioStatusJson(f);
  // A media rate of 0 can't be divided by, so speed becomes 1.0 and the position is 2 s at 24,
  // frame 48, while media_fps itself still reports 0.0.
  EXPECT_EQ(a["speed"].dump(), "1.0");
  EXPECT_EQ(a["media_fps"].dump(), "0.0");
  EXPECT_DOUBLE_EQ(a["position_frames"].get<double>(), 48.0);
  f.full_audio_ready = true;
  // These are counted at 48000 a second as well: 72000 pairs last 1.5 s and 24000 decoded samples
  // 0.5 s. The member full_audio_seconds was absent above because full_audio_ready was not yet
  // set.
  f.full_audio_pairs = 72000;
  f.decoded_samples = 24000;
  a = AudioStatusJson(f);
  EXPECT_DOUBLE_EQ(a["full_audio_seconds"].get<double>(), 1.5);
  EXPECT_DOUBLE_EQ(a["decoded_seconds"].get<double>(), 0.5);

  const struct {
    bool enabled, a, b, ab;
    bool sound_on;
    bool lit_a, lit_b;
  } cases[] = {
      {true, true, true, false, true, true, true},    {true, false, true, false, false, false, true},
      {true, false, true, true, true, false, true},   {false, true, true, true, false, false, false},
      {true, false, false, true, false, false, false},
  };
  // A speaker is lit when sound is enabled and its track is switched on, whatever the mode. Track
  // B counts towards sound_on only in A/B mode, so the second row has B lit and yet no sound.
  for (const auto& k : cases) {
    AudioStatusFacts g;
    g.enabled = k.enabled;
    g.track_a = k.a;
    g.track_b = k.b;
    g.ab_mode = k.ab;
    const json s = AudioStatusJson(g);
    EXPECT_EQ(s["sound_on"], k.sound_on);
    EXPECT_EQ(s["muted"], !k.enabled);
    EXPECT_EQ(s["speakers_lit"], json::array({k.lit_a, k.lit_b}));
  }
}

TEST(PlaybackStatus, ViewportMembers) {
  ViewportStatusFacts f;
  f.decoded_width = 960;
  f.decoded_height = 540;
  f.native_width = 1920;
  f.native_height = 1080;
  f.frame_a = 12;
  f.proxy_idx = 1;
  f.proxy_scale = 0.5f;
  f.picture[0] = 10;
  f.picture[1] = 20;
  f.picture[2] = 640;
  f.picture[3] = 360;
  json v = ViewportStatusJson(f);
  EXPECT_EQ(v["native_width"], 0);  // not a movie
  EXPECT_EQ(v["frame_a"], 12);
  EXPECT_EQ(v["frame_b"], -1);
  EXPECT_EQ(v["proxy_idx_effective"], 1);
  EXPECT_EQ(v["picture_rect"], json::array({10.0, 20.0, 640.0, 360.0}));  // x, y, width, height
  f.is_movie = true;
  // Once this flag is set the effective tier becomes 4, while proxy_idx goes on reporting the
  // chosen 1.
  f.essential_decides_decoding = true;
  v = ViewportStatusJson(f);
  EXPECT_EQ(v["native_width"], 1920);
  EXPECT_EQ(v["native_height"], 1080);
  EXPECT_EQ(v["proxy_idx"], 1);
  EXPECT_EQ(v["proxy_idx_effective"], 4);
}

TEST(PlaybackStatus, AbViewWords) {
  const struct {
    bool ab;
    int view;
    bool diff, true_diff;
    const char* word;
  } cases[] = {{false, 0, true, true, "wipe"},     {true, 0, false, false, "a"},
               {true, 2, true, false, "b"},        {true, 1, false, true, "wipe"},
               {true, 1, true, false, "difference"}, {true, 1, true, true, "true_difference"}};
  // Outside A/B mode the word is wipe whatever the flags say. View 0 is a and view 2 is b, even
  // with difference on. In view 1 the flags count, and true_difference has an effect there only
  // when difference is set too.
  for (const auto& k : cases) {
    json p = json::object();
    AbViewFacts f;
    f.ab_mode = k.ab;
    f.ab_view = k.view;
    f.difference = k.diff;
    f.true_difference = k.true_diff;
    f.difference_gain = 4;
    AbViewStatusInto(p, f);
    EXPECT_EQ(p["ab_view"], k.word) << k.ab << k.view << k.diff << k.true_diff;
    EXPECT_EQ(p["ab_difference_gain"], 4);
  }
}

TEST(PlaybackStatus, SeekTrace) {
  SeekTrace::Trace t;
  EXPECT_TRUE(SeekTraceStatusJson(t).is_null());  // no seek yet
  t.count = 3;
  t.target = 40;
  t.was_in_ram = true;
  t.requested_ms = 12.34;
  t.decode_end_ms = 7.06;
  t.in_ram_ms = 0.05;
  t.turns = 2;
  t.drawn_scale = 0.5f;
  json s = SeekTraceStatusJson(t);
  EXPECT_DOUBLE_EQ(s["requested_ms"].get<double>(), 12.3);
  EXPECT_DOUBLE_EQ(s["decode_end_ms"].get<double>(), 7.1);
  EXPECT_DOUBLE_EQ(s["in_ram_ms"].get<double>(), 0.1);  // halves away from zero
  // Stages with no time recorded read null rather than 0, which would pass for a stage that took
  // no time.
  EXPECT_TRUE(s["decode_start_ms"].is_null());
  EXPECT_TRUE(s["drawn_ms"].is_null());
  EXPECT_TRUE(s["presented_ms"].is_null());
  EXPECT_EQ(s["count"], 3);
  EXPECT_EQ(s["target"], 40);
  EXPECT_EQ(s["turns"], 2);
  EXPECT_DOUBLE_EQ(s["drawn_scale"].get<double>(), 0.5);
  // A decode under way before the seek began starts at a negative time.
  t.decode_start_known = true;
  t.decode_start_ms = -3.26;
  EXPECT_DOUBLE_EQ(SeekTraceStatusJson(t)["decode_start_ms"].get<double>(), -3.3);
}

TEST(PlaybackStatus, RelatedClipsAndRowsTurn) {
  RelatedPaths::Memo memo;
  memo.paths = {"/a/v001.mov", "/a/v002.mov"};
  memo.computes = 3;
  const json r = RelatedClipsStatusJson(memo);
  EXPECT_EQ(r["count"], 2);
  EXPECT_EQ(r["computes"], 3);
  char want[24];
  // The reply shows the upper 32 bits of the 64-bit fingerprint as eight hex digits, padded with
  // zeros so that a small value keeps the same length.
  std::snprintf(want, sizeof want, "%08llx", static_cast<unsigned long long>(memo.last_fingerprint() >> 32));
  EXPECT_EQ(r["fingerprint"], want);
  EXPECT_EQ(r["fingerprint"].get<std::string>().size(), 8u);
  // Another list, another fingerprint.
  RelatedPaths::Memo other = memo;
  other.paths.pop_back();
  EXPECT_NE(RelatedClipsStatusJson(other)["fingerprint"], r["fingerprint"]);
  EXPECT_EQ(RowsTurnStatusJson(4, 2), json::parse(R"({"asked":2,"builds":4})"));
}

TEST(PlaybackStatus, ColorOfTrackA) {
  ColorStatusFacts f;
  f.exposure = 0.3f;
  f.input_space = 5;
  f.display_space = 2;
  f.grade = json{{"exposure", 0.3}};
  const json c = ColorStatusJson(f);
  EXPECT_EQ(c["exposure"].get<double>(), double(0.3f));  // widened from single precision
  EXPECT_EQ(c["input_space"], 5);
  EXPECT_EQ(c["display_space"], 2);
  EXPECT_FALSE(c["input_space_manual"].get<bool>());
  // The grade is passed on as it was given, so its 0.3 stays a double and differs from the widened
  // exposure above.
  EXPECT_EQ(c["grade"], f.grade);
}

}  // namespace
