// The rules and texts of the loop's small commands and its frame events.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_commands.h"
#include "app/loop_state.h"

using nlohmann::json;

namespace {

// Several names may share a tool number, and matching is case-sensitive: "pen" is tool 0 while
// "Pen" is unknown. "select" and "move" also carry -1 but keep the selection, so -1 alone does not
// mean that a name was not recognised.
TEST(IpcCommandRules, ToolNames) {
  const struct {
    const char* name;
    int tool;
    bool keep;
  } cases[] = {{"pen", 0, false},   {"brush", 0, false},    {"text", 1, false},   {"arrow", 2, false},
               {"rect", 3, false},  {"rectangle", 3, false}, {"shape", 3, false}, {"laser", 4, false},
               {"eraser", 5, false}, {"pipette", 6, false},  {"eyedropper", 6, false}, {"select", -1, true},
               {"move", -1, true},  {"Pen", -1, false},      {"", -1, false}};
  for (const auto& k : cases) {
    const IpcTool t = IpcToolFromName(k.name);
    EXPECT_EQ(t.tool, k.tool) << k.name;
    EXPECT_EQ(t.keep_selection, k.keep) << k.name;
    // A name counts as known if it has a tool number or keeps the selection: "select" (-1, true)
    // is known, while "" (-1, false) is not.
    EXPECT_EQ(t.known, k.tool >= 0 || k.keep) << k.name;
  }
  EXPECT_NE(IpcToolNames().find("eraser"), std::string::npos);
}

// Zoom is held to 0.01 through 100 and volume to 0 through 1. The replies are compared as exact
// text, so member order and the six decimals of the volume are part of what clients get.
TEST(IpcCommandRules, ClampsAndFixedReplies) {
  EXPECT_FLOAT_EQ(IpcClampZoom(0), 0.01f);
  EXPECT_FLOAT_EQ(IpcClampZoom(1000), 100.0f);
  EXPECT_FLOAT_EQ(IpcClampZoom(2.5), 2.5f);
  EXPECT_EQ(IpcVolumeReply(IpcClampVolume(2)), "{\"status\":\"ok\",\"cmd\":\"set-volume\",\"value\":1.000000}");
  EXPECT_EQ(IpcVolumeReply(IpcClampVolume(-0.2)), "{\"status\":\"ok\",\"cmd\":\"set-volume\",\"value\":0.000000}");
  EXPECT_EQ(IpcVolumeReply(IpcClampVolume(0.5)), "{\"status\":\"ok\",\"cmd\":\"set-volume\",\"value\":0.500000}");
  EXPECT_EQ(IpcOkReply("play"), "{\"status\":\"ok\",\"cmd\":\"play\"}");
  // The value is passed as JSON text and inserted as it is: "true" comes out as a boolean, not as
  // a quoted string.
  EXPECT_EQ(IpcOkReplyWith("toggle-loop", "value", "true"), "{\"status\":\"ok\",\"cmd\":\"toggle-loop\",\"value\":true}");
  EXPECT_EQ(IpcSeekReply(999999), "{\"status\":\"ok\",\"cmd\":\"seek\",\"frame\":999999}");
  const float scales[] = {1.0f, 0.5f, 0.25f, 0.125f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(ProxyScaleForIndex(i), scales[i]);
  // An index outside 0 to 3 yields -1 rather than the nearest scale, so a caller must check for it
  // before using the result as a factor.
  EXPECT_FLOAT_EQ(ProxyScaleForIndex(4), -1.0f);
  EXPECT_FLOAT_EQ(ProxyScaleForIndex(-1), -1.0f);
}

// Playhead plus delta is held to 0 through count - 1: 2 - 5 gives 0, and 5 + 1000 in 100 frames
// gives 99. A count of 0 has no last frame, and the result is 0 rather than -1.
TEST(IpcCommandRules, StepFrameStaysInTheShot) {
  const struct {
    std::int64_t playhead, delta, count;
    std::int32_t frame;
  } cases[] = {{2, -5, 100, 0}, {5, 1000, 100, 99}, {5, 1, 0, 0}, {10, 1, 100, 11}, {0, INT64_MAX, 50, 49}};
  for (const auto& k : cases) EXPECT_EQ(IpcStepFrame(k.playhead, k.delta, k.count), k.frame);
  EXPECT_EQ(IpcLastFrame(0), 0);
  EXPECT_EQ(IpcLastFrame(100), 99);
}

// A ruler number becomes a frame by subtracting the number of the first frame: 1010 - 1001 = 9. It
// is accepted only if the result lies in 0 through count - 1, so 1200 (frame 199 of 100) and 1000
// (frame -1) are refused, and with a count of 0 no number fits. A fraction or a string gets a
// different reason from an integer out of range.
TEST(IpcCommandRules, SeekByDisplayFrame) {
  const struct {
    json value;
    std::int64_t first, count;
    bool ok;
    std::string reply;
  } cases[] = {
      {1010, 1001, 100, true, "{\"cmd\":\"seek\",\"display_frame\":1010,\"frame\":9,\"status\":\"ok\"}"},
      {1001, 1001, 100, true, "{\"cmd\":\"seek\",\"display_frame\":1001,\"frame\":0,\"status\":\"ok\"}"},
      {1200, 1001, 100, false,
       "{\"cmd\":\"seek\",\"reason\":\"display_frame 1200 is not a frame of the shot on screen\",\"status\":\"error\"}"},
      {1000, 1001, 100, false,
       "{\"cmd\":\"seek\",\"reason\":\"display_frame 1000 is not a frame of the shot on screen\",\"status\":\"error\"}"},
      {5, 0, 0, false,
       "{\"cmd\":\"seek\",\"reason\":\"display_frame 5 is not a frame of the shot on screen\",\"status\":\"error\"}"},
      {1010.5, 1001, 100, false,
       "{\"cmd\":\"seek\",\"reason\":\"display_frame: an integer, a number the ruler shows\",\"status\":\"error\"}"},
      {"1010", 1001, 100, false,
       "{\"cmd\":\"seek\",\"reason\":\"display_frame: an integer, a number the ruler shows\",\"status\":\"error\"}"},
      {json(UINT64_MAX), 0, 100, false,
       "{\"cmd\":\"seek\",\"reason\":\"display_frame 18446744073709551615 is not a frame of the shot on screen\","
       "\"status\":\"error\"}"},
  };
  // UINT64_MAX shows that a value too large for a signed 64-bit integer is still named in full in
  // the reason, not wrapped to -1.
  for (const auto& k : cases) {
    const IpcDisplaySeek s = IpcSeekByDisplayFrame(k.value, k.first, k.count);
    EXPECT_EQ(s.ok, k.ok) << k.value.dump();
    EXPECT_EQ(s.reply, k.reply) << k.value.dump();
  }
}

// The readers have three outcomes: true with the output set, false when the member is missing or
// the request is not an object, and an exception when the member has the wrong type. Callers can
// therefore keep a default for a missing member while a wrong one still ends in an error.
TEST(IpcCommandRules, MemberReaders) {
  const json r = {{"i", 7}, {"f", -2.9}, {"b", true}, {"s", "yes"}, {"n", nullptr}};
  std::int64_t i = 0;
  double d = 0;
  bool b = false;
  std::string s;
  EXPECT_TRUE(IpcReadInt(r, "i", i));
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(IpcReadInt(r, "f", i));
  EXPECT_EQ(i, -2);  // toward zero
  EXPECT_TRUE(IpcReadNumber(r, "i", d));
  EXPECT_DOUBLE_EQ(d, 7.0);
  EXPECT_TRUE(IpcReadBool(r, "b", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(IpcReadString(r, "s", s));
  EXPECT_FALSE(IpcReadInt(r, "missing", i));
  EXPECT_FALSE(IpcReadBool(json::array(), "b", b));
  // "set-mute" with "yes" fails rather than reading as true.
  EXPECT_THROW(IpcReadBool(r, "s", b), std::exception);
  // An integer member takes true and false as 1 and 0; a number member does not.
  EXPECT_TRUE(IpcReadInt(r, "b", i));
  EXPECT_EQ(i, 1);
  EXPECT_TRUE(IpcReadInt(json{{"b", false}}, "b", i));
  EXPECT_EQ(i, 0);
  EXPECT_THROW(IpcReadNumber(r, "b", d), std::exception);
  EXPECT_THROW(IpcReadInt(r, "s", i), std::exception);
  // A member that is present but null counts as a wrong type, not as missing.
  EXPECT_THROW(IpcReadNumber(r, "n", d), std::exception);
  EXPECT_THROW(IpcReadString(r, "i", s), std::exception);
}

// Spans include their start and exclude their end, so frame 10 belongs to the second clip, not the
// first. A playhead past the last span, such as 100, stays with the last clip, and an empty list
// gives -1.
TEST(IpcCommandRules, ClipRecordHoldingThePlayhead) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> spans = {{0, 10}, {10, 30}, {30, 40}};
  EXPECT_EQ(IpcClipRecordFor(spans, 0), 0);
  EXPECT_EQ(IpcClipRecordFor(spans, 10), 1);
  EXPECT_EQ(IpcClipRecordFor(spans, 39), 2);
  EXPECT_EQ(IpcClipRecordFor(spans, 100), 2);
  EXPECT_EQ(IpcClipRecordFor({}, 3), -1);
}

// Next compares its arguments with those of the previous call and returns only the differences, so
// the calls below depend on their order.
TEST(IpcFrameEvents, SentOnlyOnChange) {
  IpcFrameEvents events;
  // The first frame always announces itself; not playing at start sends nothing.
  EXPECT_EQ(events.Next(0, 1001, false),
            (std::vector<std::string>{"{\"event\":\"frame_changed\",\"frame\":0,\"display_frame\":1001}"}));
  EXPECT_TRUE(events.Next(0, 1001, false).empty());
  EXPECT_EQ(events.Next(0, 1001, true), (std::vector<std::string>{"{\"event\":\"play\"}"}));
  // When both change in one call, the frame event comes before the play or pause event. The
  // display number is the frame plus the first number: 5 + 1001 = 1006.
  EXPECT_EQ(events.Next(5, 1001, false),
            (std::vector<std::string>{"{\"event\":\"frame_changed\",\"frame\":5,\"display_frame\":1006}",
                                      "{\"event\":\"pause\"}"}));
  EXPECT_TRUE(events.Next(5, 1001, false).empty());
  // The sum is limited to the signed 32-bit range instead of wrapping: 10 + 2147483647 stays at
  // 2147483647, and -5000000000 becomes -2147483648.
  EXPECT_EQ(FrameChangedEvent(10, 2147483647LL), "{\"event\":\"frame_changed\",\"frame\":10,\"display_frame\":2147483647}");
  EXPECT_EQ(FrameChangedEvent(0, -5000000000LL), "{\"event\":\"frame_changed\",\"frame\":0,\"display_frame\":-2147483648}");
}

}  // namespace

namespace {

// Members keep the order they are given in, and their values are JSON text already, so "0" is
// written as the number 0.
TEST(IpcCommandRules, RepliesWithSeveralMembers) {
  EXPECT_EQ(IpcOkReplyWith("set-layer", {{"track_idx", "0"}, {"layer_idx", "2"}}),
            "{\"status\":\"ok\",\"cmd\":\"set-layer\",\"track_idx\":0,\"layer_idx\":2}");
  // A string value must be dumped to JSON by the caller; that supplies the surrounding quotes and
  // escapes the one inside the name.
  EXPECT_EQ(IpcOkReplyWith("set-tool", {{"tool", json("eye\"dropper").dump()}}),
            "{\"status\":\"ok\",\"cmd\":\"set-tool\",\"tool\":\"eye\\\"dropper\"}");
}

}  // namespace
