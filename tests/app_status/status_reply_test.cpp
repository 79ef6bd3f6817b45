// The frame of the "status" reply: envelope, sorted keys, the playlist
// playback counters, the theme names, rectangles, builder seams and failure.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "app/ipc/ipc_status_command.h"
#include "app/core/rect_json.h"
#include "app/ipc/ipc_dispatch.h"
#include "app/status/status_reply.h"
#include "app/shell/theme_mode.h"

using nlohmann::json;

namespace {

TEST(StatusReply, KeysInBuildingOrder) {
  // A set as large as the list proves that no key is there twice. The indexes pin places in the
  // order, so a key added or moved ahead of one of them shifts it and fails the test.
  const auto& keys = StatusReplyKeys();
  EXPECT_EQ(keys.size(), 81u);
  EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), 81u);
  EXPECT_EQ(keys.front(), "status");
  EXPECT_EQ(keys[42], "theme_button_rect");
  EXPECT_EQ(keys[68], "playlist");
  EXPECT_EQ(keys[70], "top_bar");
  EXPECT_EQ(keys[71], "dialogs");
  EXPECT_EQ(keys[72], "session_config");
  EXPECT_EQ(keys[73], "keyboard");
  EXPECT_EQ(keys[74], "preferences");
  EXPECT_EQ(keys[75], "keymap_window");
  EXPECT_EQ(keys[76], "compression_cache");
  EXPECT_EQ(keys[77], "wipe_menu");
  EXPECT_EQ(keys[78], "unsaved_review");
  EXPECT_EQ(keys[79], "dictation");
  EXPECT_EQ(keys.back(), "notes_file_export");
}

TEST(StatusReply, EnvelopeAndOnlyRegisteredBlocks) {
  // Without builders the reply is the envelope alone: no block is invented.
  const json bare = BuildStatusReply({});
  EXPECT_EQ(bare, json::parse(R"({"cmd":"status","public_version":"1.0","status":"ok","version":"1.0.0630"})"));
  StatusBlockBuilders b;
  // Set answers false for a name the envelope owns, and the refused builder has no effect: status
  // and version below still hold the envelope's values.
  EXPECT_FALSE(b.Set("status", [] { return json("mine"); }));  // the envelope is the frame's
  EXPECT_FALSE(b.Set("version", [] { return json("2"); }));
  EXPECT_TRUE(b.Set("theme", [] { return json("neon"); }));
  const json r = BuildStatusReply(b);
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["version"], "1.0.0630");
  EXPECT_EQ(r["theme"], "neon");
  EXPECT_EQ(r.size(), 5u);
}

TEST(StatusReply, PlaylistPlaybackWritesTheRecordsItHas) {
  PlaylistPlaybackCounters c;
  c.passes = 3;
  c.last_end = "advance-stalled";
  const json shot_wait = json::parse(R"({"advances_incomplete":0,"dont_wait_incomplete_shots":false,
      "last_end":"advance-stalled","loops_waiting":0,"missed_last_pass":-1,"missed_this_pass":0,"passes":3,
      "stalled_passes":0})");
  // shot_wait is written without a flag. The other two blocks appear only once has_old_tier or
  // has_ab_per_shot is set, so a record that doesn't exist isn't reported as zeros.
  EXPECT_EQ(PlaylistPlaybackStatusJson(c), (json{{"shot_wait", shot_wait}}));
  c.has_old_tier = true;
  c.old_tier_kept_frames = 12;
  c.has_ab_per_shot = true;
  c.ab_shots = 2;
  c.ab_last_restore = "restored";
  const json full = PlaylistPlaybackStatusJson(c);
  EXPECT_EQ(full["old_tier"], json::parse(R"({"dropped_frames":0,"kept_frames":12})"));
  EXPECT_EQ(full["ab_per_shot"], json::parse(R"({"last_restore":"restored","shots":2})"));
  EXPECT_EQ(full["shot_wait"], shot_wait);
}

TEST(StatusReply, ThemeNamesShareOneTable) {
  const struct {
    int mode;
    const char* key;
    const char* display;
  } cases[] = {{0, "classique", "Classic"}, {1, "sombre", "Dark"}, {2, "clair", "Light"}, {3, "systeme", "System"},
               {4, "neon", "Neon"},         {5, "classique", "Classic"}, {-1, "classique", "Classic"}};
  // Modes 5 and -1 lie just outside the table on either side. Both read as Classic, in the key as
  // in the display name, so an invalid mode still gives a usable name.
  for (const auto& k : cases) {
    EXPECT_EQ(ThemeModeKey(k.mode), k.key) << k.mode;
    EXPECT_EQ(ThemeModeDisplayName(k.mode), k.display) << k.mode;
  }
  EXPECT_EQ(ThemeModeKey(ThemeMode::Neon), "neon");
  EXPECT_EQ(SystemThemeText(1), "dark");
  EXPECT_EQ(SystemThemeText(2), "light");
  EXPECT_EQ(SystemThemeText(0), "unknown");
  EXPECT_EQ(SystemThemeText(7), "unknown");
}

TEST(StatusReply, Rectangles) {
  // Absence is reported in two ways: a plain rectangle becomes null, while the drop row keeps its
  // rectangle and says offered false.
  EXPECT_TRUE(SessionUiRectJson(false, 1, 2, 3, 4).is_null());
  EXPECT_EQ(SessionUiRectJson(true, 1, 2, 3.5f, 4), json::array({1.0, 2.0, 3.5, 4.0}));
  EXPECT_EQ(DropRowRectJson(false, 0, 0, 10, 5), json::parse(R"({"offered":false,"rect":[0.0,0.0,10.0,5.0]})"));
}

TEST(StatusReply, RedrawRateOfTheLastSecond) {
  double ring[8] = {};
  // Written at positions 0..5; the next write goes to 6.
  const double times[] = {8.5, 9.05, 9.2, 9.6, 9.9, 10.0};
  for (int i = 0; i < 6; ++i) ring[i] = times[i];
  // The arguments are the ring, its capacity, the next write position, the number of times held
  // and the present time. 8.5 is 1.5 s old and falls out, which leaves five.
  EXPECT_EQ(RedrawFramesInLastSecond(ring, 8, 6, 6, 10.0), 5);  // 9.05 .. 10.0
  EXPECT_EQ(RedrawFramesInLastSecond(ring, 8, 6, 6, 9.95), 4);  // 10.0 is later than now
  EXPECT_EQ(RedrawFramesInLastSecond(ring, 8, 6, 6, 20.0), 0);
  // With a count of 0 the times still in the ring must be ignored, though five of them lie inside
  // the second.
  EXPECT_EQ(RedrawFramesInLastSecond(ring, 8, 0, 0, 10.0), 0);
  // A full ring wraps around.
  for (int i = 0; i < 8; ++i) ring[i] = 9.0 + 0.1 * ((i + 5) % 8);  // newest 9.7 at 2, oldest 9.0 at 3
  // Read from the next write position, 3, the ring runs from 9.0 to 9.7 across its end. At 9.75
  // the oldest is 0.75 s old and all 8 count; at 10.15 the times before 9.15 drop out, leaving 9.2
  // to 9.7.
  EXPECT_EQ(RedrawFramesInLastSecond(ring, 8, 3, 8, 9.75), 8);
  EXPECT_EQ(RedrawFramesInLastSecond(ring, 8, 3, 8, 10.15), 6);  // 9.1 and older are a second old
}

TEST(StatusReply, BuildersRunInOrderAndIntoBuildersAddMembers) {
  StatusBlockBuilders b;
  std::vector<std::string> order;
  // The builders are registered as playlist, memory, playback but run in the reply's own key
  // order, as the recorded list shows below. They hold that list by reference, so it has to
  // outlive the build.
  EXPECT_TRUE(b.Set("playlist", [&] { order.push_back("playlist"); return json::array(); }));
  EXPECT_TRUE(b.Set("memory", [&] { order.push_back("memory"); return json{{"ram", 1}}; }));
  EXPECT_TRUE(b.Set("playback", [&] { order.push_back("playback"); return json{{"frame", 3}}; }));
  // The Into builder runs after the one that made playback and adds to its object, so both frame
  // and fps_shown survive. Run first, its member would be overwritten.
  EXPECT_TRUE(b.SetInto("playback", [&](json& r) { r["playback"]["fps_shown"] = 24; }));
  EXPECT_TRUE(b.SetInto("view", [&](json& r) {
    order.push_back("view");
    r["view"] = "picture";
    r["edit"] = nullptr;
    r["steps"] = json::object();
  }));
  EXPECT_FALSE(b.Set("cmd", [] { return json(); }));  // the frame writes it
  EXPECT_FALSE(b.Set("no_such_block", [] { return json(); }));
  const json r = BuildStatusReply(b);
  EXPECT_EQ(order, (std::vector<std::string>{"playback", "memory", "view", "playlist"}));
  EXPECT_EQ(r["playback"], (json{{"fps_shown", 24}, {"frame", 3}}));
  EXPECT_EQ(r["view"], "picture");
  EXPECT_TRUE(r.contains("edit"));
  EXPECT_EQ(r["memory"]["ram"], 1);
}

TEST(StatusReply, ThroughTheRequestPump) {
  IPCServer server;
  IpcCommandHandlers handlers;
  StatusBlockBuilders builders;
  bool fail = false;
  bool bad_text = false;
  builders.Set("memory", [&]() -> json {
    if (fail) throw std::runtime_error("memory ledger unreadable");
    // The byte C3 opens a two-byte UTF-8 character whose second byte is absent. nlohmann::json
    // accepts it in a value and throws when the text is dumped, so this failure comes at a later
    // stage than the throw above.
    return json{{"text", bad_text ? "\xC3" : "ok"}};
  });
  builders.Set("ui_level", [] { return json("complete"); });
  ASSERT_TRUE(handlers.Set("status", MakeStatusHandler(&builders)));
  // Requests wait in the server until ServeIpcRequests runs, and one call then answers both.
  server.SubmitConsoleRequest("{\"cmd\":\"status\"}");
  server.SubmitConsoleRequest("{\"cmd\":\"status\",\"extra\":[1,2],\"z\":true}");
  ServeIpcRequests(server, handlers);
  auto replies = server.TakeConsoleReplies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], replies[1]);  // extra members change nothing
  const json r = json::parse(replies[0]);
  EXPECT_EQ(r["ui_level"], "complete");
  EXPECT_EQ(r["memory"]["text"], "ok");
  // Keys in sorted byte order on the wire.
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // This looks at the raw text, because a parsed nlohmann::json object holds its keys sorted
  // whatever order they came in.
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
  // Two and not four: the earlier take emptied the list of replies.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0],
            "{\"cmd\":\"status\",\"reason\":\"status failed: memory ledger unreadable\",\"status\":\"error\"}");
  const json strict = json::parse(replies[1]);
  EXPECT_EQ(strict["status"], "error");
  EXPECT_EQ(strict["reason"].get<std::string>().rfind("status failed: ", 0), 0u);
  EXPECT_FALSE(strict.contains("ui_level"));
}

}  // namespace
