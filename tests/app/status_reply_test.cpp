// The frame of the "status" reply: envelope, sorted keys, the loop's own
// values, the theme names, rectangles, builder seams and failure.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "app/ipc_dispatch.h"
#include "app/status_reply.h"
#include "app/theme_mode.h"

using nlohmann::json;

namespace {

// The set drops duplicates, so equal sizes prove that the 69 names are distinct. A key added to
// the table changes both counts, and one inserted before index 42 also shifts the position checked
// below.
TEST(StatusReply, KeysInBuildingOrder) {
  const auto& keys = StatusReplyKeys();
  EXPECT_EQ(keys.size(), 69u);
  EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), 69u);
  EXPECT_EQ(keys.front(), "status");
  EXPECT_EQ(keys[42], "theme_button_rect");
  EXPECT_EQ(keys.back(), "playlist");
}

TEST(StatusReply, FrameValuesAndEnvelope) {
  StatusFrameValues v;
  v.redraw_fps = 58;
  v.redraw_frames = 1234;
  v.theme = 4;
  v.theme_requested = 3;
  v.theme_rebuilds = 2;
  v.ui_level = 0;
  v.playlist_playback.passes = 3;
  const json r = BuildStatusReply(v, {});
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["cmd"], "status");
  EXPECT_EQ(r["version"], "1.0.0630");
  EXPECT_EQ(r["public_version"], "1.0");
  EXPECT_EQ(r["redraw"], (json{{"fps", 58}, {"frames", 1234}}));
  EXPECT_EQ(r["theme"], "neon");
  EXPECT_EQ(r["theme_requested"], "systeme");
  // The desktop's answer was left unset in the values, which gives null. An answer of 0 is
  // different: it is written as "unknown".
  EXPECT_TRUE(r["theme_system"].is_null());
  EXPECT_EQ(r["theme_rebuilds"], 2);
  EXPECT_EQ(r["theme_font_builds"], 0);
  EXPECT_EQ(r["ui_level"], "essential");
  EXPECT_TRUE(r["theme_button_rect"].is_null());
  EXPECT_EQ(r["playlist_playback"],
            json::parse(R"({"ab_per_shot":{"last_restore":"none","shots":0},
                            "old_tier":{"dropped_frames":0,"kept_frames":0},
                            "shot_wait":{"advances_incomplete":0,"dont_wait_incomplete_shots":false,"last_end":"none",
                                         "loops_waiting":0,"missed_last_pass":-1,"missed_this_pass":0,"passes":3,
                                         "stalled_passes":0}})"));
  // Blocks without a builder are not there; the frame's own keys are.
  EXPECT_FALSE(r.contains("memory"));
  // The 13 members are exactly the ones checked above, so a new key written by the frame itself
  // must be counted here too.
  EXPECT_EQ(r.size(), 13u);
  // Sorted in the written line, whatever the building order.
  const std::string line = r.dump();
  EXPECT_LT(line.find("\"cmd\""), line.find("\"playlist_playback\""));
  EXPECT_LT(line.find("\"playlist_playback\""), line.find("\"redraw\""));
  // The search includes the value because "status" alone would first match the value of "cmd" at
  // the start of the line, and the order check would then fail.
  EXPECT_LT(line.find("\"redraw\""), line.find("\"status\":\"ok\""));
}

// Numbers outside the table, here 5 and -1, fall back to the classic theme instead of failing.
// Each number is also sent through a whole reply, so the reply can't drift to a numbering of its
// own.
TEST(StatusReply, OneThemeNumberingAndNameTable) {
  const struct {
    int mode;
    const char* key;
    const char* display;
  } cases[] = {{0, "classique", "Classic"}, {1, "sombre", "Dark"}, {2, "clair", "Light"}, {3, "systeme", "System"},
               {4, "neon", "Neon"},         {5, "classique", "Classic"}, {-1, "classique", "Classic"}};
  for (const auto& k : cases) {
    EXPECT_EQ(ThemeModeKey(k.mode), k.key) << k.mode;
    EXPECT_EQ(ThemeModeDisplayName(k.mode), k.display) << k.mode;
    StatusFrameValues v;
    v.theme = k.mode;
    EXPECT_EQ(BuildStatusReply(v, {})["theme"], k.key) << k.mode;
  }
  EXPECT_EQ(ThemeModeKey(ThemeMode::Neon), "neon");
  const struct {
    int answer;
    const char* text;
  } desk[] = {{1, "dark"}, {2, "light"}, {0, "unknown"}, {7, "unknown"}};
  for (const auto& k : desk) {
    StatusFrameValues v;
    v.theme_system = k.answer;
    EXPECT_EQ(BuildStatusReply(v, {})["theme_system"], k.text);
  }
}

TEST(StatusReply, Rectangles) {
  EXPECT_TRUE(SessionUiRectJson(false, 1, 2, 3, 4).is_null());
  EXPECT_EQ(SessionUiRectJson(true, 1, 2, 3.5f, 4), json::array({1.0, 2.0, 3.5, 4.0}));
  // Unlike the rectangle above, which becomes null when its flag is false, this one keeps its
  // coordinates and reports the flag beside them.
  EXPECT_EQ(DropRowRectJson(false, 0, 0, 10, 5), json::parse(R"({"offered":false,"rect":[0.0,0.0,10.0,5.0]})"));
  StatusFrameValues v;
  v.theme_button_drawn = true;
  v.theme_button_rect[0] = 900;
  v.theme_button_rect[2] = 930;
  v.theme_button_rect[3] = 22;
  EXPECT_EQ(BuildStatusReply(v, {})["theme_button_rect"], json::array({900.0, 0.0, 930.0, 22.0}));
}

// The arguments after the ring are its capacity, the next write position, the number of valid
// entries and the current time. Entries later than the current time are left out, as are those a
// second old or more.
TEST(StatusReply, RedrawRateOfTheLastSecond) {
  double ring[8] = {};
  // Written at positions 0..5; the next write goes to 6.
  const double times[] = {8.5, 9.05, 9.2, 9.6, 9.9, 10.0};
  for (int i = 0; i < 6; ++i) ring[i] = times[i];
  // The window reaches back to 9.0, so 8.5 drops out and the other five entries count.
  EXPECT_EQ(RedrawFramesInLastSecond(ring, 8, 6, 6, 10.0), 5);  // 9.05 .. 10.0
  EXPECT_EQ(RedrawFramesInLastSecond(ring, 8, 6, 6, 9.95), 4);  // 10.0 is later than now
  EXPECT_EQ(RedrawFramesInLastSecond(ring, 8, 6, 6, 20.0), 0);
  EXPECT_EQ(RedrawFramesInLastSecond(ring, 8, 0, 0, 10.0), 0);
  // A full ring wraps around.
  for (int i = 0; i < 8; ++i) ring[i] = 9.0 + 0.1 * ((i + 5) % 8);  // newest 9.7 at 2, oldest 9.0 at 3
  // The next write position 3 holds the oldest entry, so reading the newest ones has to step back
  // from index 0 to index 7. At 9.75 even the oldest, 9.0, is only 0.75 seconds old, so all eight
  // count.
  EXPECT_EQ(RedrawFramesInLastSecond(ring, 8, 3, 8, 9.75), 8);
  EXPECT_EQ(RedrawFramesInLastSecond(ring, 8, 3, 8, 10.15), 6);  // 9.1 and older are a second old
}

// Blocks are registered here in a different order from the one they run in: playback, memory,
// view, playlist. That is the building order of the key table, so a builder must not count on
// registration order.
TEST(StatusReply, BuildersRunInOrderAndIntoBuildersAddMembers) {
  StatusBlockBuilders b;
  std::vector<std::string> order;
  EXPECT_TRUE(b.Set("playlist", [&] { order.push_back("playlist"); return json::array(); }));
  EXPECT_TRUE(b.Set("memory", [&] { order.push_back("memory"); return json{{"ram", 1}}; }));
  EXPECT_TRUE(b.Set("playback", [&] { order.push_back("playback"); return json{{"frame", 3}}; }));
  // This adds to the object that the Set builder of the same key returns, so it has to run after
  // that builder. The merged block holds both "frame" and "fps_shown".
  EXPECT_TRUE(b.SetInto("playback", [&](json& r) { r["playback"]["fps_shown"] = 24; }));
  // A builder of this kind gets the whole reply and may write several keys, though it is
  // registered under just one of them.
  EXPECT_TRUE(b.SetInto("view", [&](json& r) {
    order.push_back("view");
    r["view"] = "picture";
    r["edit"] = nullptr;
    r["steps"] = json::object();
  }));
  EXPECT_FALSE(b.Set("theme", [] { return json(); }));  // the frame writes it
  EXPECT_FALSE(b.Set("no_such_block", [] { return json(); }));
  const json r = BuildStatusReply({}, b);
  EXPECT_EQ(order, (std::vector<std::string>{"playback", "memory", "view", "playlist"}));
  EXPECT_EQ(r["playback"], (json{{"fps_shown", 24}, {"frame", 3}}));
  EXPECT_EQ(r["view"], "picture");
  // The value is null, so only contains() can tell that the key was written and not left out.
  EXPECT_TRUE(r.contains("edit"));
  EXPECT_EQ(r["memory"]["ram"], 1);
}

// The builder captures both flags by reference and reads them when a request is served. Changing a
// flag therefore affects the handler already registered, but each request has to be served before
// the flags change again.
TEST(StatusReply, ThroughTheRequestPump) {
  IPCServer server;
  IpcCommandHandlers handlers;
  StatusBlockBuilders builders;
  bool fail = false;
  bool bad_text = false;
  builders.Set("memory", [&]() -> json {
    if (fail) throw std::runtime_error("memory ledger unreadable");
    // 0xC3 opens a two-byte UTF-8 sequence that never gets its second byte. The builder itself
    // succeeds; the JSON library throws later, when the reply is written out as text, so the
    // failure handling must cover that step as well.
    return json{{"text", bad_text ? "\xC3" : "ok"}};
  });
  StatusFrameValues values;
  values.theme = 2;
  ASSERT_TRUE(handlers.Set("status", MakeStatusHandler([&] { return values; }, &builders)));
  server.SubmitConsoleRequest("{\"cmd\":\"status\"}");
  server.SubmitConsoleRequest("{\"cmd\":\"status\",\"extra\":[1,2],\"z\":true}");
  ServeIpcRequests(server, handlers);
  // Taking the replies also empties the list: the second take below finds two replies again, not
  // four.
  auto replies = server.TakeConsoleReplies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], replies[1]);  // extra members change nothing
  const json r = json::parse(replies[0]);
  EXPECT_EQ(r["theme"], "clair");
  EXPECT_EQ(r["memory"]["text"], "ok");
  // Keys in sorted byte order on the wire.
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(replies[0].rfind("{\"cmd\":\"status\",\"memory\":", 0), 0u);

  // A builder that throws, or a text that is not UTF-8: the failure reply, no partial status.
  fail = true;
  server.SubmitConsoleRequest("{\"cmd\":\"status\"}");
  ServeIpcRequests(server, handlers);
  fail = false;
  bad_text = true;
  server.SubmitConsoleRequest("{\"cmd\":\"status\"}");
  ServeIpcRequests(server, handlers);
  replies = server.TakeConsoleReplies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0],
            "{\"cmd\":\"status\",\"reason\":\"status failed: memory ledger unreadable\",\"status\":\"error\"}");
  const json strict = json::parse(replies[1]);
  EXPECT_EQ(strict["status"], "error");
  // Only the prefix is compared, because the rest of the reason is the JSON library's own wording.
  // The reply above can be matched whole, since its exception text is set in this test.
  EXPECT_EQ(strict["reason"].get<std::string>().rfind("status failed: ", 0), 0u);
  EXPECT_FALSE(strict.contains("theme"));
}

}  // namespace
