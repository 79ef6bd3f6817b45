/*
 * Checks the commands that steer the A/B comparison, the spans of the difference band, and the
 * status block for track B. The command functions take the JSON request together with the caller's
 * state by reference, change that state and return the reply, so the cases compare both. View 0 is
 * A, 1 is the wipe and 2 is B; a difference is view 1 with its switches on. A refused view command
 * or flip must leave the state as it was. The wipe command also writes the global g_ab_direction,
 * which outlives a single call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/compare/ab_difference_band.h"
#include "app/ipc/ipc_compare_commands.h"
#include "compare/wipe_geometry.h"

using nlohmann::json;

namespace {

TEST(CompareCommands, SetWipeClampsThePositionAndWrapsTheAngle) {
  const double inf = std::numeric_limits<double>::infinity();
  // Positions are clamped to 0 to 1, while angles wrap into one turn: -90 + 360 = 270, 725 - 720 =
  // 5, and 360 becomes 0. A value that is missing or not a number keeps the starting 0.4 or 30,
  // and the reply is still "ok".
  struct Case {
    json request;
    float position, angle;
  } cases[] = {
      {{{"position", 1.4}}, 1.0f, 30.0f},
      {{{"position", -0.2}}, 0.0f, 30.0f},
      {{{"position", 0.25}, {"angle", -90}}, 0.25f, 270.0f},
      {{{"angle", 725}}, 0.4f, 5.0f},
      {{{"angle", 360}}, 0.4f, 0.0f},
      {{{"position", "0.9"}, {"angle", true}}, 0.4f, 30.0f},  // not numbers: unchanged
      {json::array(), 0.4f, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    float swipe = 0.4f, angle = 30.0f;
    const json r = SetWipeReply(c.request, swipe, angle);
    EXPECT_EQ(r["status"], "ok");
    EXPECT_EQ(r["cmd"], "set-wipe");
    EXPECT_FLOAT_EQ(swipe, c.position);
    EXPECT_FLOAT_EQ(angle, c.angle);
    EXPECT_FLOAT_EQ(r["position"].get<float>(), c.position);
    EXPECT_FLOAT_EQ(r["angle"].get<float>(), c.angle);
  }
  // A number that is not finite cannot come through JSON text, but the
  // reader still guards it.
  float swipe = 0.4f, angle = 30.0f;
  SetWipeReply(json{{"position", inf}, {"angle", -inf}}, swipe, angle);
  // Infinity does not clamp to 1 and does not keep the old 0.4: the position goes to the middle
  // and the angle to 0.
  EXPECT_EQ(swipe, 0.5f);
  EXPECT_EQ(angle, 0.0f);
  // 100 degrees lies within 45 of 90 and gives direction 1; 170 lies within 45 of 180 and gives 0.
  SetWipeReply(json{{"angle", 100}}, swipe, angle);
  EXPECT_EQ(g_ab_direction, 1);
  SetWipeReply(json{{"angle", 170}}, swipe, angle);
  EXPECT_EQ(g_ab_direction, 0);
}

TEST(CompareCommands, SetAbViewChecksValueAndGainBeforeTheModeAndSetsTheSwitchesTogether) {
  const char* kValue = "value must be \"a\", \"wipe\", \"b\", \"difference\" or \"true_difference\"";
  const char* kGain = "gain must be a whole number from 1 to 16";
  const char* kOff = "A/B mode is off (set-ab-mode first)";
  // Rows with a reason repeat the starting choice, because a refusal must not apply half of a
  // request. Names are matched in any case and answered in lower case. A gain of 1.0 passes as a
  // whole number while 4.5 and the text "4" do not, and a missing gain keeps the current 2.
  struct Case {
    json request;
    bool ab_mode;
    const char* reason;  // null: accepted
    const char* value;
    int view;
    bool diff, true_diff;
    int gain;
  } cases[] = {
      {{{"value", "Difference"}, {"gain", 4}}, true, nullptr, "difference", 1, true, false, 4},
      {{{"value", "TRUE_DIFFERENCE"}}, true, nullptr, "true_difference", 1, true, true, 2},
      {{{"value", "b"}}, true, nullptr, "b", 2, false, false, 2},
      {{{"value", "a"}, {"gain", 16}}, true, nullptr, "a", 0, false, false, 16},
      {{{"value", "wipe"}, {"gain", 1.0}}, true, nullptr, "wipe", 1, false, false, 1},
      {{{"value", "difference"}, {"gain", 4.5}}, true, kGain, nullptr, 1, true, false, 2},
      {{{"value", "difference"}, {"gain", 17}}, true, kGain, nullptr, 1, true, false, 2},
      {{{"value", "difference"}, {"gain", 0}}, true, kGain, nullptr, 1, true, false, 2},
      {{{"value", "difference"}, {"gain", "4"}}, true, kGain, nullptr, 1, true, false, 2},
      {{{"value", "side"}}, true, kValue, nullptr, 1, true, false, 2},
      {{{"value", 1}}, true, kValue, nullptr, 1, true, false, 2},
      {json::object(), true, kValue, nullptr, 1, true, false, 2},
      {{{"value", "b"}}, false, kOff, nullptr, 1, true, false, 2},
      {{{"value", "nope"}}, false, kValue, nullptr, 1, true, false, 2},  // the value is checked first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump() + (c.ab_mode ? " on" : " off"));
    // The start has the difference on, so the plain views also have to prove that they switch it
    // off.
    AbViewChoice choice{1, true, false, 2};  // a difference at gain 2
    const json r = SetAbViewReply(c.request, c.ab_mode, choice);
    EXPECT_EQ(r["cmd"], "set-ab-view");
    if (c.reason) {
      EXPECT_EQ(r["status"], "error");
      EXPECT_EQ(r["reason"], c.reason);
    } else {
      EXPECT_EQ(r["status"], "ok");
      EXPECT_EQ(r["value"], c.value);
      EXPECT_EQ(r["gain"], c.gain);
    }
    EXPECT_EQ(choice.view, c.view);
    EXPECT_EQ(choice.difference, c.diff);
    EXPECT_EQ(choice.true_difference, c.true_diff);
    EXPECT_EQ(choice.gain, c.gain);
  }
}

TEST(CompareCommands, AbFlipGoesToBFromAOrTheWipeAndBackToA) {
  // Views 0 and 1 both go to 2, and 2 goes to 0, so flipping away from the wipe does not lead back
  // to it.
  struct Case {
    AbViewChoice before;
    const char* value;
    int view;
  } cases[] = {
      {{1, false, false, 1}, "b", 2},
      {{1, true, true, 4}, "b", 2},  // the difference goes off
      {{2, false, false, 1}, "a", 0},
      {{0, false, false, 1}, "b", 2},
  };
  for (const Case& c : cases) {
    AbViewChoice choice = c.before;
    const json r = AbFlipReply(true, choice);
    EXPECT_EQ(r["status"], "ok");
    EXPECT_EQ(r["value"], c.value);
    EXPECT_EQ(choice.view, c.view);
    EXPECT_FALSE(choice.difference);
    EXPECT_FALSE(choice.true_difference);
  }
  AbViewChoice choice{1, true, false, 1};
  const json r = AbFlipReply(false, choice);
  EXPECT_EQ(r["status"], "error");
  EXPECT_EQ(r["reason"], "A/B mode is off (set-ab-mode first)");
  EXPECT_TRUE(choice.difference) << "a refusal changes nothing";
}

TEST(CompareCommands, BandRunsSpanTheirFramesAndKeepAMinimumWidthInsideTheBand) {
  // Runs include their last frame: 10 to 12 of 100 frames over 500 pixels is 5 pixels a frame, so
  // 50 to (12 + 1) * 5 = 65. One frame of 10000 over 400 is only 0.04 pixels and is widened to 1
  // times the scale. A run past the last frame is cut at the band's end, and no frames or no width
  // gives no spans.
  struct Case {
    AbDifference::Runs runs;
    std::int64_t frames;
    float x0, width, scale;
    std::vector<std::pair<float, float>> spans;
  } cases[] = {
      {{{10, 12}}, 100, 0, 500, 1, {{50, 65}}},
      {{{10, 12}}, 100, 20, 500, 1, {{70, 85}}},
      {{{5, 5}}, 10000, 0, 400, 1, {{0.2f, 1.2f}}},
      {{{9999, 9999}}, 10000, 0, 400, 2, {{398, 400}}},  // grows to the left at the end
      {{{0, 3}, {5, 200}}, 10, 0, 100, 1, {{0, 40}, {50, 100}}},
      {{{0, 3}}, 0, 0, 100, 1, {}},
      {{{0, 3}}, 10, 0, 0, 1, {}},
  };
  for (const Case& c : cases) {
    const std::vector<AbBandSpan> got = AbBandSpans(c.runs, c.frames, c.x0, c.width, c.scale);
    ASSERT_EQ(got.size(), c.spans.size()) << c.frames;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x1, c.spans[i].first, 1e-3) << c.frames << " " << i;
      EXPECT_NEAR(got[i].x2, c.spans[i].second, 1e-3) << c.frames << " " << i;
    }
  }
}

}  // namespace

#include "app/status/status_track_b.h"

namespace {

TEST(TrackBStatus, BlockReportsTheClipTheFrameAndThePinOnlyWithAClip) {
  TrackBStatusFacts f;
  f.path = "/shots/a_v002.mov";
  f.is_video = true;
  f.frames = 24;
  // The wanted and the shown frame differ on purpose, so that swapping them in the block would be
  // noticed.
  f.frame = 7;
  f.shown_frame = 6;
  f.decoded_width = 320;
  f.decoded_height = 240;
  f.edit_target = 2;  // A+B edits are not B's alone
  f.wipe_position = 0.25f;
  f.wipe_angle = 90.0f;
  f.grade.exposure = 1.5f;
  f.pinned_flag = true;
  json b = TrackBStatusJsonFor(f);
  EXPECT_EQ(b["path"], "/shots/a_v002.mov");
  EXPECT_TRUE(b["is_video"].get<bool>());
  EXPECT_EQ(b["frames"], 24);
  EXPECT_EQ(b["frame"], 7);
  EXPECT_EQ(b["shown_frame"], 6);
  EXPECT_EQ(b["decoded_width"], 320);
  EXPECT_EQ(b["edit_target"], 0);
  // 0.25, 90 and 1.5 are exact as floats, so they equal the doubles here; a value such as 0.1f
  // would not.
  EXPECT_EQ(b["wipe_position"], 0.25);
  EXPECT_EQ(b["wipe_angle"], 90.0);
  EXPECT_EQ(b["exposure"], 1.5);
  EXPECT_TRUE(b["grade"].is_object());
  EXPECT_FALSE(b["pinned"].get<bool>()) << "a pin on an empty track B is not reported";
  // The pin flag has been set all along, so holding a clip is the only thing that makes it show.
  f.holds_clip = true;
  f.edit_target = 1;
  b = TrackBStatusJsonFor(f);
  EXPECT_TRUE(b["pinned"].get<bool>());
  EXPECT_EQ(b["edit_target"], 1);
  f.path.clear();
  EXPECT_FALSE(TrackBStatusJsonFor(f)["is_video"].get<bool>()) << "a movie needs a path";
}

}  // namespace
