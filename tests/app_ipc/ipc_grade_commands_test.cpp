/*
 * Drives the grading commands: exposure, gamma, white balance, offset, stages, curves, hue ranges
 * and channel. Fixture supplies two tracks of neutral state, and GradeTargets carries pointers to
 * them into the reply functions, which write the grade directly and return the answer. The tests
 * check both sides, the reply and the stored values. For refusals they also check that nothing was
 * written, usually with a fresh Fixture for each case so that one cannot hide another.
 */
#include "app/ipc/ipc_grade_commands.h"

#include <gtest/gtest.h>

#include <cstring>

using nlohmann::json;

namespace {

// The targets point at members of this same object, so a copied Fixture would still write into the
// original; the tests build it in place.
struct Fixture {
  GradingParams a, b;
  int ch_a = 0, ch_b = 0;
  std::atomic<bool> flag{false};
  GradeTargets t;
  Fixture() {
    t.grade[0] = &a;
    t.grade[1] = &b;
    t.channel[0] = &ch_a;
    t.channel[1] = &ch_b;
    t.set_externally = &flag;
  }
  // Compares both grades with a default-constructed one and checks the channels and the flag too,
  // so a partial write before a refusal is noticed.
  bool Untouched() const {
    GradingParams n;
    return GradesEqualBytes(a, n) && GradesEqualBytes(b, n) && ch_a == 0 && ch_b == 0 && !flag.load();
  }
};

TEST(GradeCommands, ExposureAndGammaSetTheTrackNamed) {
  Fixture f;
  EXPECT_EQ(ExposureGammaIpcReply("set-exposure", json{{"value", 1.5}}, f.t), "{\"status\":\"ok\",\"cmd\":\"set-exposure\"}");
  EXPECT_FLOAT_EQ(f.a.exposure, 1.5f);
  EXPECT_TRUE(f.flag.load());
  // Cleared by hand because track A's change has just set it; otherwise the check after track B's
  // change would prove nothing.
  f.flag = false;
  EXPECT_EQ(ExposureGammaIpcReply("set-gamma", json{{"value", 2.2}, {"track", "b"}}, f.t), "{\"status\":\"ok\",\"cmd\":\"set-gamma\"}");
  EXPECT_FLOAT_EQ(f.b.gamma, 2.2f);
  EXPECT_FLOAT_EQ(f.a.gamma, 1.0f);
  EXPECT_FALSE(f.flag.load());  // track B sets no flag
  // A boolean is accepted as a number here, and true is stored as 1.0. White balance and hue
  // ranges refuse the same value.
  ExposureGammaIpcReply("set-exposure", json{{"value", true}}, f.t);
  EXPECT_FLOAT_EQ(f.a.exposure, 1.0f);
  ExposureGammaIpcReply("set-exposure", json{{"value", 1000}}, f.t);
  EXPECT_FLOAT_EQ(f.a.exposure, 1000.0f);  // no clamp
}

TEST(GradeCommands, ExposureRefusalsChangeNothing) {
  Fixture f;
  // Without a value the answer is an empty string, not an error text; the caller has to tell this
  // apart from a reply that can be sent.
  EXPECT_EQ(ExposureGammaIpcReply("set-exposure", json::object(), f.t), "");
  EXPECT_EQ(ExposureGammaIpcReply("set-exposure", json::array(), f.t), "");
  // Only certain forms name a track. The integer 1 selects B in the offset test below, but 1.0, 2,
  // true and an explicit null are refused.
  for (const json& track : {json("C"), json(1.0), json(2), json(nullptr), json(true)})
    EXPECT_EQ(ExposureGammaIpcReply("set-gamma", json{{"value", 2}, {"track", track}}, f.t),
              "{\"status\":\"error\",\"cmd\":\"set-gamma\",\"reason\":\"unknown track (A or B)\"}")
        << track.dump();
  // A value of the wrong type is not answered but thrown, so the caller must turn the exception
  // into a reply.
  EXPECT_THROW(ExposureGammaIpcReply("set-exposure", json{{"value", "2"}}, f.t), json::exception);
  EXPECT_TRUE(f.Untouched());
}

// Temperature, tint and offset are clamped to -1 through 1 rather than refused: a temp of 3 is
// stored as 1.0, and an offset of -2 as -1.0. The reply gives the values after clamping, together
// with the ones the request did not touch.
TEST(GradeCommands, WhiteBalanceAndOffset) {
  Fixture f;
  json r = json::parse(WbOffsetIpcReply("set-white-balance", json{{"temp", 3}}, f.t));
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["temp"], 1.0);
  EXPECT_EQ(r["track"], "A");
  EXPECT_TRUE(f.flag.load());
  r = json::parse(WbOffsetIpcReply("set-white-balance", json{{"tint", -0.25}}, f.t));
  EXPECT_EQ(r["temp"], 1.0);  // kept
  EXPECT_EQ(r["tint"], -0.25);
  EXPECT_EQ(r["offset"], json::array({0.0, 0.0, 0.0}));
  r = json::parse(WbOffsetIpcReply("set-offset", json{{"value", {0.5, -2, 0.25}}, {"track", 1}}, f.t));
  EXPECT_EQ(r["offset"], json::array({0.5, -1.0, 0.25}));
  EXPECT_EQ(r["track"], "B");
  EXPECT_EQ(r["temp"], 0.0);  // track B's own balance
  EXPECT_FLOAT_EQ(f.b.offset[1], -1.0f);
}

TEST(GradeCommands, WhiteBalanceAndOffsetRefusals) {
  const struct {
    const char* command;
    json request;
    const char* reason;
  } cases[] = {
      {"set-white-balance", json{{"temp", true}}, "temp must be a number"},
      {"set-white-balance", json{{"temp", 0.1}, {"tint", "x"}}, "tint must be a number"},
      {"set-white-balance", json::object(), "give temp, tint or both (numbers, -1 to 1)"},
      {"set-white-balance", json{{"temp", 0.1}, {"track", "C"}}, "unknown track (A or B)"},
      {"set-offset", json{{"value", {0.1, 0.2}}}, "value must be [r, g, b], three numbers"},
      {"set-offset", json{{"value", {0.1, 0.2, "x"}}}, "value must be [r, g, b], three numbers"},
      {"set-offset", json::object(), "value must be [r, g, b], three numbers"},
  };
  for (const auto& c : cases) {
    // The case with a valid temp and a bad tint matters most: temp must not be stored before tint
    // has been checked, or the refusal would leave half a change behind.
    Fixture f;
    const json r = json::parse(WbOffsetIpcReply(c.command, c.request, f.t));
    EXPECT_EQ(r["status"], "error") << c.request.dump();
    EXPECT_EQ(r["cmd"], c.command);
    EXPECT_EQ(r["reason"], c.reason) << c.request.dump();
    EXPECT_TRUE(f.Untouched()) << c.request.dump();
  }
}

// stages_off is a bit mask in which a set bit means the stage is off. The bit is the position in
// the list of names, counted from 0: curves is 7, giving 128, and display_lut is 9, giving 512.
TEST(GradeCommands, StageOnAndOff) {
  Fixture f;
  json r = SetStageIpcReply(json(), "curves", false, f.t);
  EXPECT_EQ(r["stages_off"], json::array({"curves"}));
  EXPECT_EQ(f.a.stages_off, 1u << 7);
  SetStageIpcReply(json(), "exposure", false, f.t);
  r = SetStageIpcReply(json(), "curves", true, f.t);
  EXPECT_EQ(r, (json{{"cmd", "set-stage"}, {"stages_off", {"exposure"}}, {"status", "ok"}, {"track", "A"}}));
  r = SetStageIpcReply("B", "display_lut", false, f.t);
  EXPECT_EQ(f.b.stages_off, 1u << 9);
  // Only the exposure bit (1 << 3 = 8) is left on track A: curves was switched back on, and the
  // change to display_lut went to track B.
  EXPECT_EQ(f.a.stages_off, 1u << 3);

  // A second fixture, because f already carries stage bits and would fail the Untouched check.
  Fixture g;
  EXPECT_EQ(SetStageIpcReply(json(), "Exposure", true, g.t)["reason"],
            "'stage' must be one of input_space, white_balance, rgb_gain, exposure, levels, brightness_contrast, "
            "hue_saturation, curves, gamma, display_lut");
  EXPECT_EQ(SetStageIpcReply(json(), "curves", json(), g.t)["reason"], "'on' must be true or false");
  EXPECT_EQ(SetStageIpcReply("C", "curves", true, g.t)["reason"], "unknown track (A or B)");
  EXPECT_TRUE(g.Untouched());
}

TEST(GradeCommands, Curves) {
  Fixture f;
  json r = SetCurveIpcReply(json{{"channel", "g"}, {"points", {{0, 0}, {0.5, 0.6}, {1, 1}}}}, f.t);
  ASSERT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["channel"], "g");
  // Index 2 holds the green curve, following the order master, r, g, b.
  EXPECT_EQ(f.a.curves.curves[2].count, 3);
  EXPECT_FLOAT_EQ(f.a.curves.curves[2].points[1].y, 0.6f);
  EXPECT_EQ(r["curves"]["g"].size(), 3u);
  // The reply lists the other curves too; an untouched one is the straight line from (0, 0) to (1,
  // 1).
  EXPECT_EQ(r["curves"]["master"], json::parse("[[0.0,0.0],[1.0,1.0]]"));
  // The channel name is matched without regard to case, unlike stage and range names, and the
  // reply gives it in lower case.
  r = SetCurveIpcReply(json{{"channel", "G"}, {"reset", true}}, f.t);
  EXPECT_EQ(r["curves"]["g"], json::parse("[[0.0,0.0],[1.0,1.0]]"));
  EXPECT_TRUE(ToneCurveIsIdentity(f.a.curves.curves[2]));
  // "rgb" is another name for master, and null points count as not given, so they do not clash
  // with reset.
  r = SetCurveIpcReply(json{{"channel", "rgb"}, {"reset", true}, {"points", nullptr}}, f.t);
  EXPECT_EQ(r["channel"], "master");

  const struct {
    json request;
    const char* reason;
  } refusals[] = {
      {json{{"channel", "x"}, {"reset", true}}, "'channel' must be master, r, g or b"},
      {json{{"reset", true}}, "'channel' must be master, r, g or b"},
      {json{{"channel", "r"}, {"reset", 1}}, "'reset' must be true or false"},
      {json{{"channel", "r"}, {"reset", true}, {"points", {{0, 0}, {1, 1}}}}, "give 'points' or 'reset', not both"},
      {json{{"channel", "r"}}, "'points' ([[x, y], ...], ACEScct 0..1) or 'reset': true is needed"},
      {json{{"channel", "r"}, {"points", {{0.1, 0}, {1, 1}}}},
       "'points' must be 2 to 16 [x, y] pairs in 0..1, from x = 0 to x = 1"},
      {json{{"channel", "r"}, {"points", {{0, 0}}}}, "'points' must be 2 to 16 [x, y] pairs in 0..1, from x = 0 to x = 1"},
      {json{{"channel", "r"}, {"track", "C"}, {"reset", true}}, "unknown track (A or B)"},
  };
  for (const auto& c : refusals) {
    Fixture g;
    const json e = SetCurveIpcReply(c.request, g.t);
    EXPECT_EQ(e, (json{{"cmd", "set-curve"}, {"reason", c.reason}, {"status", "error"}})) << c.request.dump();
    EXPECT_TRUE(g.Untouched());
  }
}

// Hue ranges hold a hue, saturation and lightness per colour plus one global lightness. The
// requests build up state on one fixture until the reset of "all", which has to bring back a grade
// equal to a new one.
TEST(GradeCommands, HueRanges) {
  Fixture f;
  json r = SetHueRangeIpcReply(json{{"range", "reds"}, {"hue", 20}, {"saturation", 1.5}}, f.t);
  ASSERT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["hue_ranges"]["reds"]["hue"], 20.0);
  EXPECT_EQ(r["hue_ranges"]["reds"]["saturation"], 1.5);
  SetHueRangeIpcReply(json{{"range", "global"}, {"lightness", 0.5}}, f.t);
  // A negative zero must be stored as plain zero. The two compare equal as numbers but differ in
  // their sign bit, so a byte comparison with a neutral grade would report a change that nobody
  // can see.
  SetHueRangeIpcReply(json{{"range", "blues"}, {"lightness", -0.0}}, f.t);
  // Index 4 is blues, counting from reds at 0.
  EXPECT_FALSE(std::signbit(f.a.hue_ranges.ranges[4].lightness));
  EXPECT_FLOAT_EQ(f.a.hue_ranges.lightness, 0.5f);
  // "all" also clears the global lightness of 0.5 set above, not just the six colour ranges.
  r = SetHueRangeIpcReply(json{{"range", "all"}, {"reset", true}}, f.t);
  EXPECT_EQ(r["range"], "all");
  EXPECT_TRUE(GradesEqualBytes(f.a, GradingParams()));
  EXPECT_EQ(r["hue_ranges"]["lightness"], 0.0);
  EXPECT_EQ(r["hue_ranges"]["reds"]["hue"], 0.0);

  const struct {
    json request;
    const char* reason;
  } refusals[] = {
      {json{{"range", "Reds"}, {"hue", 1}}, "'range' must be reds, yellows, greens, cyans, blues, magentas, global or all"},
      {json{{"range", "reds"}, {"hue", 200}}, "'hue' must be a number from -180 to 180"},
      {json{{"range", "reds"}, {"saturation", true}}, "'saturation' must be a number from 0 to 2"},
      {json{{"range", "reds"}, {"reset", "yes"}}, "'reset' must be true or false"},
      {json{{"range", "reds"}, {"reset", true}, {"hue", 1}}, "give 'reset' or values, not both"},
      {json{{"range", "all"}, {"hue", 1}}, "'all' goes with 'reset' only"},
      {json{{"range", "global"}, {"hue", 10}},
       "'global' has the lightness only: the global hue and saturation are the grade's own"},
      {json{{"range", "reds"}, {"reset", true}, {"lightness", 0.1}}, "give 'reset' or values, not both"},
      {json{{"range", "reds"}}, "give 'hue', 'saturation' or 'lightness', or 'reset': true"},
      {json{{"range", "all"}, {"lightness", 0.2}}, "'all' goes with 'reset' only"},
  };
  // Values outside their range are refused here, not clamped as for white balance: a hue of 200
  // gives an error and is not stored as 180.
  for (const auto& c : refusals) {
    Fixture g;
    const json e = SetHueRangeIpcReply(c.request, g.t);
    EXPECT_EQ(e["reason"], c.reason) << c.request.dump();
    EXPECT_TRUE(g.Untouched());
  }
}

// Without a track, the request is linked and sets both tracks; with one, it changes that track
// only. The number goes into both the channel and the grade's mask: Luma is 5 and R is 1.
TEST(GradeCommands, ChannelLinkedAndPerTrack) {
  Fixture f;
  json r = SetChannelIpcReply(json{{"value", "Luma"}}, f.t);
  EXPECT_EQ(r, (json{{"cmd", "set-channel"}, {"linked", true}, {"status", "ok"}, {"value", "Luma"}}));
  EXPECT_EQ(f.ch_a, 5);
  EXPECT_EQ(f.ch_b, 5);
  EXPECT_EQ(f.a.mask, 5);
  r = SetChannelIpcReply(json{{"value", "R"}, {"track", "B"}}, f.t);
  EXPECT_EQ(r["linked"], false);
  EXPECT_EQ(r["track"], "B");
  EXPECT_EQ(f.ch_a, 5);
  EXPECT_EQ(f.b.mask, 1);
  // An unknown channel name is answered with "ok" and leaves the state alone, so a client cannot
  // learn from the status whether the name was recognised.
  r = SetChannelIpcReply(json{{"value", "Purple"}}, f.t);
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(f.ch_b, 1);  // no channel: nothing changes
  // An unknown track, by contrast, is refused, and the reply repeats the value that was asked for.
  r = SetChannelIpcReply(json{{"value", "G"}, {"track", "C"}}, f.t);
  EXPECT_EQ(r, (json{{"cmd", "set-channel"}, {"reason", "track must be \"A\" or \"B\""}, {"status", "error"}, {"value", "G"}}));
  EXPECT_EQ(f.ch_a, 5);
  // A missing value gives a null reply, while a value that is not a string throws; the caller
  // handles these as two different cases.
  EXPECT_TRUE(SetChannelIpcReply(json::object(), f.t).is_null());
  EXPECT_THROW(SetChannelIpcReply(json{{"value", 3}}, f.t), json::exception);
  EXPECT_FALSE(f.flag.load());  // the channel is not a grade change
}

}  // namespace
