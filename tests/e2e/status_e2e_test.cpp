// The real player's "status" blocks and memory commands: the frames a clip
// leaves in the RAM cache as "ram-info" and "cache-clip-frames" see them, a
// lower RAM limit reaching the cache's ceiling, the memory block agreeing
// between the two replies of one frame, and a simulated machine size.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-status" / leaf).string();
}

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Sends the requests in one write, so the player answers them in the same
// frame, and returns their replies in order (events are skipped).
std::vector<nlohmann::json> Together(e2e::Player& p, const std::vector<nlohmann::json>& requests) {
  std::string lines;
  for (const nlohmann::json& r : requests) lines += (lines.empty() ? "" : "\n") + r.dump();
  std::vector<nlohmann::json> replies;
  if (!p.SendLine(lines)) return replies;
  const auto t0 = Clock::now();
  while (replies.size() < requests.size() && SecondsSince(t0) < 10) {
    const std::string line = p.ReadLine(10);
    if (line.empty()) break;
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && !j.contains("event")) replies.push_back(j);
  }
  return replies;
}

// Polls until `pred` accepts the reply to `request`.
nlohmann::json WaitFor(e2e::Player& p, const nlohmann::json& request,
                       const std::function<bool(const nlohmann::json&)>& pred, double seconds) { return p.RequestUntil(request, pred, seconds); }

TEST(StatusE2E, CachedFramesMemoryAndTheRamLimit) {
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("memory"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  // The first frame on screen, then play the clip through once.
  const nlohmann::json shown = WaitFor(
      p, {{"cmd", "status"}},
      [](const nlohmann::json& s) { return s.contains("viewport") && s["viewport"].value("frame_a", -1) == 0; }, 20);
  ASSERT_EQ(shown["viewport"].value("frame_a", -1), 0) << shown.dump();
  EXPECT_EQ(shown["viewport"].value("decoded_width", 0), 320);
  EXPECT_EQ(shown["viewport"].value("decoded_height", 0), 240);
  EXPECT_EQ(shown["viewport"].value("native_width", 0), 320);
  EXPECT_EQ(shown["decode"]["read_a"].value("frames", 0), 48);
  EXPECT_FALSE(shown["decode"]["read_a"].value("failing", true));
  ASSERT_TRUE(p.Request({{"cmd", "play"}}).is_object());
  const nlohmann::json played = WaitFor(
      p, {{"cmd", "status"}},
      [](const nlohmann::json& s) { return s["playback"].value("currentFrame", 0) >= 40; }, 20);
  ASSERT_GE(played["playback"].value("currentFrame", 0), 40) << played.dump();
  EXPECT_EQ(played["playback"].value("state", ""), "playing");
  EXPECT_GT(played["decode"]["counts"].value("video_a", 0.0), 40.0);
  EXPECT_GT(played["redraw"].value("frames", 0), shown["redraw"].value("frames", 0));
  ASSERT_TRUE(p.Request({{"cmd", "pause"}}).is_object());
  // The movie threads hear of the pause once the pass that took it is over.
  EXPECT_FALSE(WaitFor(
                   p, {{"cmd", "ram-info"}},
                   [](const nlohmann::json& j) { return !j.value("is_playing_state", true); }, 10)
                   .value("is_playing_state", true));

  // One frame's "ram-info", "cache-clip-frames" and "status" agree.
  std::vector<nlohmann::json> r =
      Together(p, {{{"cmd", "ram-info"}, {"frames", true}}, {{"cmd", "cache-clip-frames"}, {"clip_id", clip}},
                   {{"cmd", "status"}}});
  ASSERT_EQ(r.size(), 3u);
  const nlohmann::json info = r[0];
  const nlohmann::json clip_frames = r[1];
  const nlohmann::json status = r[2];
  ASSERT_EQ(info.value("status", ""), "ok") << info.dump();
  ASSERT_EQ(info["breakdown"].size(), 1u) << info.dump();
  const nlohmann::json row = info["breakdown"][0];
  EXPECT_EQ(row.value("clip_id", ""), clip);
  EXPECT_TRUE(row.value("from_video", false));
  EXPECT_EQ(row.value("pixel_type", ""), "u8");
  // The played frames are held, 320 x 240 RGBA each at least.
  EXPECT_GE(row.value("frames", 0), 41);
  EXPECT_EQ(clip_frames.value("frame_count", 0), row.value("frames", -1));
  EXPECT_GE(row.value("bytes", 0.0), 41.0 * 320 * 240 * 3);
  EXPECT_DOUBLE_EQ(info.value("cache_bytes", 0.0), row.value("bytes", -1.0));
  EXPECT_DOUBLE_EQ(info.value("cache_bytes_counted", 0.0), info.value("cache_bytes", -1.0));
  EXPECT_EQ(clip_frames.value("ram_current_bytes", 0.0), info.value("cache_bytes", -1.0));
  EXPECT_EQ(clip_frames.value("ram_max_bytes", 0.0), info.value("cache_max_bytes", -1.0));
  EXPECT_EQ(info["memory"], status["memory"]);
  // The launched movie is the playlist's row on screen, holding those frames.
  EXPECT_EQ(status["playback"].value("currentPlaylistIdx", -1), 0);
  ASSERT_EQ(info["items"].size(), 1u) << info.dump();
  const nlohmann::json item = info["items"][0];
  EXPECT_EQ(item.value("path", ""), clip);
  EXPECT_EQ(item.value("duration", 0), 48);
  EXPECT_EQ(item.value("cached_frames", 0), row.value("frames", -1));
  EXPECT_EQ(item["cached_frame_numbers"].size(), std::size_t(row.value("frames", 0)));
  EXPECT_EQ(item.value("cached_bytes", 0.0), row.value("bytes", -1.0));
  EXPECT_EQ(row.value("item_index", -1), 0);
  EXPECT_EQ(row.value("role", ""), "on_screen");
  EXPECT_EQ(info.value("unlisted_bytes", -1.0), 0.0);
  EXPECT_EQ(info["track_b"], nlohmann::json::parse(R"({"present":false})"));

  // A RAM limit of 1 GB: the ceiling is 1 GiB and the cache may hold less than before.
  const double max_before = info.value("cache_max_bytes", 0.0);
  EXPECT_EQ(p.Request({{"cmd", "set-ram-limit-gb"}, {"value", 0}}),
            nlohmann::json::parse(R"({"status":"ok","cmd":"set-ram-limit-gb","value":1})"));
  r = Together(p, {{{"cmd", "ram-info"}}, {{"cmd", "status"}}});
  ASSERT_EQ(r.size(), 2u);
  ASSERT_EQ(r[0].value("cmd", ""), "ram-info") << r[0].dump();
  ASSERT_EQ(r[1].value("cmd", ""), "status") << r[1].dump();
  EXPECT_EQ(r[0].value("ram_limit_gb", 0), 1);
  EXPECT_EQ(r[1]["memory"].value("ceiling_bytes", 0ull), 1ull << 30);
  const double max_after = r[0].value("cache_max_bytes", 0.0);
  EXPECT_LT(max_after, max_before);
  EXPECT_LE(max_after, double(1ull << 30));
  EXPECT_EQ(r[1]["memory"].value("cache_allowance_bytes", 0.0), max_after);
  EXPECT_EQ(r[0]["memory"], r[1]["memory"]);
  // The frames of the clip fit in the lower ceiling and stay.
  EXPECT_EQ(r[0]["breakdown"][0].value("frames", 0), row.value("frames", -1));

  // Full quality for the clip on screen, reported by the memory block, and released.
  EXPECT_EQ(p.Request({{"cmd", "full-quality"}}),
            nlohmann::json::parse(R"({"status":"ok","cmd":"full-quality","value":true})"));
  EXPECT_EQ(p.Request({{"cmd", "status"}})["memory"]["smart"].value("forced_full_clips", 0), 1);
  EXPECT_EQ(p.Request({{"cmd", "full-quality"}, {"value", true}}).value("value", false), true);
  EXPECT_EQ(p.Request({{"cmd", "full-quality"}, {"value", false}}).value("value", true), false);
  EXPECT_EQ(p.Request({{"cmd", "status"}})["memory"]["smart"].value("forced_full_clips", -1), 0);
  // The whole-playlist precache switch, and back.
  const bool precache = p.Request({{"cmd", "status"}})["preload_window"].value("precache_whole_playlist", true);
  EXPECT_EQ(p.Request({{"cmd", "precache-playlist"}}).value("value", precache), !precache);
  EXPECT_EQ(p.Request({{"cmd", "status"}})["preload_window"].value("precache_whole_playlist", precache), !precache);
  EXPECT_EQ(p.Request({{"cmd", "precache-playlist"}}).value("value", !precache), precache);

  // The ring limit, hardware decode and the commands this build leaves to others.
  const nlohmann::json ring = p.Request({{"cmd", "set-vram-ring-limit-gb"}, {"value", -5}});
  EXPECT_EQ(ring.value("value", -1), 0);
  EXPECT_EQ(p.Request({{"cmd", "ram-info"}}).value("vram_ring_budget_bytes", 0ull),
            ring.value("vram_ring_budget_bytes", 1ull));
  EXPECT_EQ(p.Request({{"cmd", "set-hardware-decode"}, {"value", false}}),
            nlohmann::json::parse(R"({"status":"ok","cmd":"set-hardware-decode","value":false})"));
  EXPECT_EQ(p.Request({{"cmd", "layer-info"}, {"track", 5}}).value("layer_count", -1), 0);
  const nlohmann::json missing = p.Request({{"cmd", "set-ram-limit-gb"}});
  EXPECT_EQ(missing.value("reason", ""),
            "set-ram-limit-gb: a required field is missing, nothing was done (see api/README.md)");
  // The compression cache answers from the profile's cache folder.
  EXPECT_EQ(p.Request({{"cmd", "cache-info"}}).value("status", ""), "ok");
  EXPECT_TRUE(p.Running());
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0);
}

TEST(StatusE2E, SimulatedMachineSizeAndPlaybackBlocks) {
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  const std::string root = Root("simulated");
  e2e::Player p(root, root, {"VP_SIMULATED_RAM_GB=2"}, {clip}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const nlohmann::json s = WaitFor(
      p, {{"cmd", "status"}},
      [](const nlohmann::json& j) { return j.contains("viewport") && j["viewport"].value("frame_a", -1) == 0; }, 20);
  ASSERT_TRUE(s.contains("memory")) << s.dump();
  const nlohmann::json& m = s["memory"];
  EXPECT_TRUE(m.value("ram_simulated", false));
  EXPECT_EQ(m.value("total_ram_bytes", 0ull), 2ull << 30);
  EXPECT_EQ(m.value("hard_ceiling_bytes", 0ull), std::uint64_t(0.8 * double(2ull << 30)));
  EXPECT_LE(m.value("ceiling_bytes", ~0ull), m.value("hard_ceiling_bytes", 0ull));
  // The usable RAM in whole GB follows the simulated size.
  EXPECT_EQ(p.Request({{"cmd", "set-ram-limit-gb"}, {"value", 64}}).value("value", 0), 1);

  // The clip is filled into RAM as the row on screen, and it fits.
  EXPECT_EQ(s["preload_window"]["entries"],
            nlohmann::json::parse(R"([{"frames":-1,"item":0,"why":"on screen"}])"));
  EXPECT_TRUE(s["ram_fit"].value("fits", false)) << s["ram_fit"].dump();
  ASSERT_EQ(s["playlist"].size(), 1u);
  EXPECT_EQ(s["playlist"][0].value("path", ""), clip);
  EXPECT_TRUE(s["playlist"][0].value("measured", false));
  EXPECT_GE(s["playlist"][0].value("estimated_bytes", 0.0), 48.0 * 320 * 240 * 3);
  EXPECT_EQ(s["ram_fit"]["track_b"], nlohmann::json::parse(R"({"present":false})"));

  // The playback blocks describe the paused clip as the loop left it.
  EXPECT_EQ(s["playback"].value("fps", 0.0), 24.0);
  EXPECT_EQ(s["playback"].value("timecode", ""), "00:00:41:17");  // frame 1001 at 24
  EXPECT_EQ(s["playback"].value("out_point", -1), 47);
  EXPECT_EQ(s["audio"].value("muted", true), false);
  EXPECT_EQ(s["viewport"].value("fit_mode", false), true);
  const nlohmann::json& rect = s["viewport"]["picture_rect"];
  ASSERT_TRUE(rect.is_array() && rect.size() == 4) << s.dump();
  EXPECT_GT(rect[2].get<double>(), 0.0);
  EXPECT_GT(rect[3].get<double>(), 0.0);
  EXPECT_NEAR(rect[2].get<double>() / rect[3].get<double>(), 320.0 / 240.0, 0.01);
  ASSERT_TRUE(p.Request({{"cmd", "seek"}, {"frame", 30}}).is_object());
  const nlohmann::json at = WaitFor(
      p, {{"cmd", "status"}},
      [](const nlohmann::json& j) { return j["viewport"].value("frame_a", -1) == 30; }, 20);
  EXPECT_EQ(at["playback"].value("currentFrame", -1), 30);
  EXPECT_EQ(at["playback"].value("displayFrame", -1), 1031);
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0);
}

int CodeOnScreen(e2e::Player& p) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadViewer(w, h, rgb)) return -1;
  return e2e::FrameCodeOnScreen(rgb, w, h);
}

TEST(StatusE2E, PlaylistCommandsChangeWhatIsShown) {
  const std::string first = e2e::FixtureClip();
  const std::string coded = e2e::FrameCodedClip("coded_playlist_720p25.mp4", 1280, 720, "25", 60);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(coded.empty());
  e2e::Player p(Root("playlist"), {first});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(WaitFor(
                p, {{"cmd", "status"}},
                [](const nlohmann::json& s) { return s["viewport"].value("frame_a", -1) == 0; }, 20)["viewport"]
                .value("frame_a", -1),
            0);

  // A second row, then it goes on screen at its own rate.
  EXPECT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", coded}}),
            nlohmann::json::parse(R"({"cmd":"playlist-add","index":1,"status":"ok"})"));
  EXPECT_EQ(p.Request({{"cmd", "playlist-play"}, {"index", 1}}).value("status", ""), "ok");
  const nlohmann::json on = WaitFor(
      p, {{"cmd", "status"}},
      [](const nlohmann::json& s) {
        // The row change is carried out by the media switch on a later pass; then the new
        // row's reader and picture, not the first row's figures still in the reply.
        return s["playback"].value("currentPlaylistIdx", -1) == 1 && !s["playback"].value("transitioning", true) &&
               s["viewport"].value("frame_a", -1) == 0 && s["decode"]["read_a"].value("frames", 0) == 60 &&
               s["viewport"].value("decoded_height", 0) == 720;
      },
      20);
  EXPECT_EQ(on["playback"].value("currentPlaylistIdx", -1), 1) << on.dump();
  EXPECT_EQ(on["playback"].value("fps", 0.0), 25.0);
  EXPECT_EQ(on["decode"]["read_a"].value("frames", 0), 60);
  EXPECT_EQ(on["viewport"].value("decoded_height", 0), 720);
  ASSERT_TRUE(p.Request({{"cmd", "seek"}, {"frame", 17}}).is_object());
  const auto t0 = Clock::now();
  int code = -1;
  while (SecondsSince(t0) < 20 && (code = CodeOnScreen(p)) != 17)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(code, 17) << p.Request({{"cmd", "status"}})["viewport"].dump();
  // The preload window follows the row on screen: the first row comes before it.
  const nlohmann::json window = WaitFor(
      p, {{"cmd", "status"}},
      [](const nlohmann::json& st) { return st["preload_window"]["entries"].size() == 2; }, 10)["preload_window"];
  EXPECT_EQ(window["entries"], nlohmann::json::parse(R"([{"frames":-1,"item":1,"why":"on screen"},
                                                         {"frames":-1,"item":0,"why":"previous, start"}])"));
  const nlohmann::json info = p.Request({{"cmd", "ram-info"}});
  ASSERT_EQ(info["items"].size(), 2u);
  EXPECT_EQ(info["items"][1].value("path", ""), coded);
  EXPECT_GE(info["items"][1].value("cached_frames", 0), 1);

  // Moving the row on screen to the top keeps it on screen.
  EXPECT_EQ(p.Request({{"cmd", "playlist-move"}, {"from", 1}, {"to", 0}}).value("status", ""), "ok");
  EXPECT_EQ(p.Request({{"cmd", "status"}})["playback"].value("currentPlaylistIdx", -1), 0);
  EXPECT_EQ(p.Request({{"cmd", "ram-info"}})["items"][0].value("path", ""), coded);

  // The playback-through settings, then saving and clearing the playlist.
  const nlohmann::json pp = p.Request({{"cmd", "set-playlist-playback"}, {"loop_mode", 7}, {"continuous", true}});
  EXPECT_EQ(pp.value("status", ""), "error");
  EXPECT_EQ(pp.value("reason", ""), "loop_mode must be 0, 1, 2 or 3");
  EXPECT_TRUE(pp.value("continuous", false));
  const std::string saved = Root("playlist") + "/saved.vpl";
  EXPECT_EQ(p.Request({{"cmd", "save-playlist"}, {"path", saved}}).value("status", ""), "ok");
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(p.Request({{"cmd", "playlist-clear"}}).value("status", ""), "ok");
  const nlohmann::json empty = p.Request({{"cmd", "ram-info"}});
  EXPECT_TRUE(empty["items"].empty());
  EXPECT_TRUE(empty["breakdown"].empty()) << empty.dump();
  EXPECT_EQ(p.Request({{"cmd", "status"}})["playback"].value("currentPlaylistIdx", 0), -1);
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0);
}

}  // namespace
