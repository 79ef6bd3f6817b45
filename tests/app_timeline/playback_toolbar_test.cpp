// The playback toolbar's transport rules, its record of the transport
// buttons drawn, and the status object made from its last frame.
#include <gtest/gtest.h>

#include "app/playback_globals.h"
#include "app/timeline/playback_toolbar.h"
#include "app/status/status_timeline_toolbar.h"

namespace {

using namespace playback_toolbar_detail;
using nlohmann::json;

// Clip spans include both ends, so {10, 29} is followed by a clip at 30. Frame 12 is 2 past the
// start of its clip and goes back to 0; frame 13 is 3 past and goes to 10. Frame 55 lies after the
// last clip and is handled as if inside it: back to 30, forward to 39.
TEST(PlaybackToolbarRules, SkipMovesInsideTrackAsClips) {
  const std::vector<ClipSpan> clips = {{0, 9}, {10, 29}, {30, 39}};
  struct Case {
    std::int64_t frame;
    std::int64_t back;
    std::int64_t forward;
  };
  // Back: within 2 frames past a clip's start goes to the previous clip's
  // start (the in point before the first); 3 past it, to its own start.
  for (const Case& c : {Case{0, 4, 10}, Case{2, 4, 10}, Case{3, 0, 10}, Case{10, 0, 30}, Case{12, 0, 30},
                        Case{13, 10, 30}, Case{31, 10, 39}, Case{39, 30, 39}, Case{55, 30, 39}}) {
    EXPECT_EQ(SkipBackTarget(clips, c.frame, 4), c.back) << c.frame;
    // An out point of -1 means none is set, so with 40 frames a skip forward from the last clip
    // ends at frame 39.
    EXPECT_EQ(SkipForwardTarget(clips, c.frame, -1, 40), c.forward) << c.frame;
  }
  // An empty clip list: the in point and the out point (set, or the last frame).
  EXPECT_EQ(SkipBackTarget({}, 17, 5), 5);
  EXPECT_EQ(SkipForwardTarget({}, 17, 25, 40), 25);
  // An out point of 40 equals the frame count and is one past the last frame, so it gives 39 just
  // as an unset one does.
  EXPECT_EQ(SkipForwardTarget({}, 17, 40, 40), 39);
  EXPECT_EQ(SkipForwardTarget({}, 17, -1, 40), 39);
}

// Points outside the media are brought to its first or last frame, an unset out point becomes the
// last frame, and a reversed pair is swapped: 30 and 10 become 10 and 30. With no frames there is
// no valid point, and both read -1.
TEST(PlaybackToolbarRules, InOutPointsAreMadeConsistent) {
  struct Case {
    std::int64_t in, out, n, want_in, want_out;
  };
  for (const Case& c : {Case{0, -1, 48, 0, 47}, Case{-3, 10, 48, 0, 10}, Case{50, 60, 48, 47, 47},
                        Case{30, 10, 48, 10, 30}, Case{5, 48, 48, 5, 47}, Case{0, 0, 0, -1, -1}}) {
    // NormaliseInOut changes its arguments in place, so it gets copies and the messages can still
    // show the inputs.
    std::int64_t in = c.in, out = c.out;
    NormaliseInOut(in, out, c.n);
    EXPECT_EQ(in, c.want_in) << c.in << " " << c.out << " " << c.n;
    EXPECT_EQ(out, c.want_out) << c.in << " " << c.out << " " << c.n;
  }
}

// A press while playing stops, whichever button it is, and leaves the frame alone. A press while
// stopped starts, jumping to the opposite end of the range only when the frame stands at the end
// it would run into. In either case `reverse` takes the direction of the button pressed.
TEST(PlaybackToolbarRules, PlayButtonsToggleAndRestartAtTheEnds) {
  struct Case {
    PlayState before;
    bool reverse_button;
    std::int64_t in, out;
    PlayState after;
  };
  const std::int64_t total = 48;
  for (const Case& c : {
           Case{{10, false, false}, false, 0, 47, {10, true, false}},   // plays on from where it is
           Case{{10, true, false}, false, 0, 47, {10, false, false}},   // pauses
           Case{{10, true, true}, false, 0, 47, {10, false, false}},    // stops reverse play, clears reverse
           Case{{47, false, false}, false, 5, 47, {5, true, false}},    // from the out point: the in point
           Case{{47, false, false}, false, 60, -1, {0, true, false}},   // an in point past the end reads 0
           Case{{5, false, false}, true, 5, 30, {30, true, true}},      // reverse from the in point: the out point
           Case{{5, false, false}, true, 2, 30, {5, true, true}},
           Case{{5, true, false}, true, 0, 47, {5, false, true}},       // reverse pressed while playing stops
       }) {
    const PlayState got = PressPlay(c.before, c.reverse_button, c.in, c.out, total);
    EXPECT_EQ(got.frame, c.after.frame) << c.before.frame << (c.reverse_button ? " reverse" : " play");
    EXPECT_EQ(got.playing, c.after.playing) << c.before.frame;
    EXPECT_EQ(got.reverse, c.after.reverse) << c.before.frame;
  }
  int mode = 0;
  // The assignment inside the macro carries the mode from one step to the next, which is sound
  // because EXPECT_EQ evaluates its arguments once. The cycle is 0, 1, 2, 3 and back to 0.
  for (int want : {1, 2, 3, 0}) EXPECT_EQ(mode = NextLoopMode(mode), want);
  EXPECT_EQ(LoopTooltip(3, "", ""), "Loop Mode: Ping-Pong Loop\nRight-click for options");
  // Mode 7 is out of range and reads as Loop Off. The first shortcut follows the mode name and the
  // second gets a Ping-Pong line of its own; empty shortcuts leave both parts out, as above.
  EXPECT_EQ(LoopTooltip(7, "L", "Shift+L"), "Loop Mode: Loop Off [L]\nPing-Pong [Shift+L]\nRight-click for options");
}

TEST(PlaybackToolbarRecords, TransportIconsReuseTheirSlotAndStopWhenFull) {
  // The record is global, so it is emptied before and after to keep this test apart from others.
  g_transport_icons_seen = {};
  RememberTransportIcon("##Play", 7, 10);
  RememberTransportIcon("##Play", 102, 11);
  // The second call with the same id overwrote slot 0, and slot 1 was not used.
  EXPECT_EQ(g_transport_icons_seen[0].kind, 102);
  EXPECT_TRUE(g_transport_icons_seen[1].id.empty());
  // These 31 ids and "##Play" fill the 32 slots, so "##Extra" finds none free and is dropped
  // without pushing out an older entry.
  for (int i = 1; i < 32; ++i) RememberTransportIcon(("##B" + std::to_string(i)).c_str(), 4, 11);
  RememberTransportIcon("##Extra", 5, 11);
  for (const TransportIconSeen& s : g_transport_icons_seen) EXPECT_NE(s.id, "##Extra");
  // Only slots drawn in the last 3 frames are reported.
  json icons = TransportIconsStatusJson(14);
  EXPECT_EQ(icons.value("##Play", -1), 102);
  EXPECT_EQ(icons.size(), 32u);
  // The icons were last drawn in frame 11: frame 14 is 3 later and still reports them, frame 15 is
  // 4 later and does not.
  EXPECT_TRUE(TransportIconsStatusJson(15).empty());
  g_transport_icons_seen = {};
}

TEST(PlaybackToolbarRecords, StatusObjectFollowsTheLastFrame) {
  TimelineToolbarLast last;
  EXPECT_TRUE(TimelineToolbarStatusJson(true, 5, last).is_null()) << "never drawn";
  last.frame = 100;
  last.out.plan.fold = 4;
  last.out.plan.counter_two_lines = false;
  // The value 26 has no control name; it is reported as an empty string, so the list keeps its
  // length and order.
  last.out.plan.more_items = {TlControl::selection, static_cast<TlControl>(26)};
  last.out.row = {0, 500, 800, 542, true};
  last.out.items = {{TlControl::play, {10, 501, 50, 541, true}}, {TlControl::play, {20, 501, 60, 541, true}}};
  last.out.status_icons = {"clock", nullptr, "cross"};
  EXPECT_TRUE(TimelineToolbarStatusJson(false, 100, last).is_null()) << "classic theme";
  EXPECT_TRUE(TimelineToolbarStatusJson(true, 104, last).is_null()) << "4 frames old";
  const json j = TimelineToolbarStatusJson(true, 103, last);
  // This must be an ASSERT: the lines below index a const json, which needs an object with the key
  // present. Boxes that were never set, such as the counter's, are therefore expected as null
  // members and not as missing ones.
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["counter_lines"], 1);
  EXPECT_EQ(j["fold"], 4);
  EXPECT_EQ(j["more_items"], json::parse(R"(["selection",""])"));
  EXPECT_EQ(j["row"], json::parse("[0.0,500.0,800.0,542.0]"));
  EXPECT_EQ(j["items"]["play"], json::parse("[20.0,501.0,60.0,541.0]")) << "a later entry replaces an earlier one";
  EXPECT_TRUE(j["counter"].is_null());
  EXPECT_TRUE(j["groups"]["annotate"].is_null());
  EXPECT_EQ(j["status_icons"], json::parse(R"(["clock",null,"cross"])"));
  EXPECT_EQ(j["status_boxes"], json::parse("[null,null,null]"));
  EXPECT_EQ(j["status_lit"], -1);
}

// Only a JSON boolean changes a flag. Both start as false, so a 1 or a "yes" taken for true would
// show.
TEST(PlaybackToolbarRecords, SavedSettingsAreReadLeniently) {
  g_align_start_frames.store(false);
  g_dont_wait_incomplete_shots.store(false);
  ApplyPlaybackToolbarSettings(json::parse(R"({"align_start_frames":1,"dont_wait_incomplete_shots":"yes"})"));
  EXPECT_FALSE(g_align_start_frames.load()) << "a number is not a flag";
  EXPECT_FALSE(g_dont_wait_incomplete_shots.load());
  // A top-level array has no members to read; the call must get through it without throwing.
  ApplyPlaybackToolbarSettings(json::parse(R"([true])"));
  ApplyPlaybackToolbarSettings(json::parse(R"({"align_start_frames":true,"dont_wait_incomplete_shots":true})"));
  EXPECT_TRUE(g_align_start_frames.load());
  EXPECT_TRUE(g_dont_wait_incomplete_shots.load());
  g_align_start_frames.store(false);
  g_dont_wait_incomplete_shots.store(false);
}

}  // namespace
