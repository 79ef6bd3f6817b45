// The media and window commands in the real player, one start for all of
// them: panel copies open, show on screen where "new-window" said, are listed
// by "windows" and close again; track B takes a movie and a still and lets
// go of them, as "status" and "ram-info" report; a shot's start frame moves
// the frame numbers; "screenshot" writes the frame asked for (compared with
// ffmpeg's decode of the same frame); "system-info" describes the running
// build; and a drop of a file the player cannot read is refused by name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-windows" / leaf).string();
}

// Makes one shell word for the commands run through system() and popen(). An inner quote closes
// the string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Polls until `pred` accepts the reply to `request` (bounded).
json WaitFor(e2e::Player& p, const json& request, const std::function<bool(const json&)>& pred, double seconds) { return p.RequestUntil(request, pred, seconds); }

// The window read back until `pred` accepts the pixel at (x, y) (bounded).
bool WaitForPixel(e2e::Player& p, int x, int y, const std::function<bool(const e2e::Rgb&)>& pred, double seconds,
                  e2e::Rgb& seen) {
  // `seen` keeps the last colour read, for the caller's failure message, and stays untouched if no
  // read succeeded. The point must not be negative, since just the upper bounds are tested.
  const auto t0 = Clock::now();
  while (SecondsSince(t0) < seconds) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    // A failed read or a window still too small for the point is not an error; it is tried again
    // after 50 ms until the time is up.
    if (p.ReadWindow(w, h, rgb) && x < w && y < h) {
      seen = p.WindowPixel(rgb, w, x, y);
      if (pred(seen)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The centre colours of the top and bottom halves of a 320 x 240 PNG, as ffmpeg decodes it.
e2e::HalfColours PngHalves(const std::string& png) {
  // The default colours are returned if ffmpeg can't be started or delivers fewer than 320 * 240 *
  // 3 = 230400 bytes, so a broken PNG shows up in the caller's colour comparison.
  e2e::HalfColours h;
  const std::string cmd = "ffmpeg -nostdin -v error -i " + Quote(png) + " -f rawvideo -pix_fmt rgb24 -";
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return h;
  std::vector<unsigned char> bytes(320 * 240 * 3);
  const size_t n = fread(bytes.data(), 1, bytes.size(), f);
  pclose(f);
  if (n != bytes.size()) return h;
  auto at = [&](int x, int y) {
    // Pixel (160, 60) starts at byte (60 * 320 + 160) * 3 = 58080.
    const unsigned char* q = &bytes[(size_t(y) * 320 + x) * 3];
    return e2e::Rgb{q[0], q[1], q[2]};
  };
  // Rows 60 and 180 are the middles of the halves 0 to 119 and 120 to 239, well away from the
  // border between them.
  h.top = at(160, 60);
  h.bottom = at(160, 180);
  return h;
}

bool Dark(const e2e::Rgb& c) { return c.r < 45 && c.g < 45 && c.b < 45; }

// One player runs through all the sections, so each has to leave things as the next expects: the
// copies closed, track B empty and unpinned, the start frame back at its default.
TEST(WindowCommandsE2E, CopiesTrackBStartScreenshotAndInfo) {
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  const std::string other = e2e::FrameCodedClip("coded_b_24f.mp4", 336, 240, "24", 24);
  ASSERT_FALSE(other.empty());
  const std::string root = Root("all");
  fs::remove_all(root);
  fs::create_directories(root);
  const std::string still = root + "/still_b.png";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x40a040:s=64x48 -frames:v 1 " +
                         Quote(still)).c_str()),
            0);

  e2e::Player p(root + "/player", {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  // Nothing else is asked until frame 0 is on show; later pixel checks need the picture there.
  const json shown = WaitFor(
      p, {{"cmd", "status"}}, [](const json& s) { return s["viewport"].value("frame_a", -1) == 0; }, 20);
  ASSERT_EQ(shown["viewport"].value("frame_a", -1), 0) << shown.dump();

  // --- Panel copies ---------------------------------------------------------
  json windows = p.Request({{"cmd", "windows"}});
  ASSERT_EQ(windows["status"], "ok") << windows.dump();
  ASSERT_EQ(windows["views"].size(), 9u);
  for (const json& v : windows["views"]) EXPECT_TRUE(v["rect"].is_null() || v["on_screen"] == true) << v.dump();
  EXPECT_TRUE(windows["copies"].empty());
  const json monitor = windows["monitor"];
  ASSERT_GT(monitor["w"].get<double>(), 800.0) << windows.dump();

  EXPECT_EQ(p.Request({{"cmd", "new-window"}, {"view", "viewport"}})["status"], "error");
  const json copy = p.Request({{"cmd", "new-window"}, {"view", "console"}});
  ASSERT_EQ(copy["status"], "ok") << copy.dump();
  EXPECT_EQ(copy["name"], "Console (Copy 1)");
  const json rect = copy["rect"];
  // The copy's middle, below its title bar, shows the window's dark background.
  const int cx = static_cast<int>(rect["x"].get<double>() + rect["w"].get<double>() / 2);
  const int cy = static_cast<int>(rect["y"].get<double>() + rect["h"].get<double>() / 2);
  e2e::Rgb seen;
  EXPECT_TRUE(WaitForPixel(p, cx, cy, Dark, 10, seen)) << "at " << cx << "," << cy << ": " << e2e::Text(seen);
  windows = WaitFor(
      p, {{"cmd", "windows"}}, [](const json& w) { return w["copies"].size() == 1 && w["copies"][0]["drawn"] == true; },
      10);
  ASSERT_EQ(windows["copies"].size(), 1u) << windows.dump();
  // The rectangle in the reply is a promise about a window not drawn yet, so it is compared once
  // the copy reports itself drawn.
  EXPECT_EQ(windows["copies"][0]["rect"], rect) << "drawn where the reply said";
  EXPECT_EQ(windows["copies"][0]["inside_monitor"], true);
  // The console is the one view copied so far, so this relies on its entry being at index 7 of the
  // list.
  EXPECT_EQ(windows["views"][7]["copies"], 1);
  EXPECT_GT(windows["frame"].get<std::int64_t>(), 0);

  for (int n = 2; n <= 4; ++n) EXPECT_EQ(p.Request({{"cmd", "new-window"}, {"view", "console"}})["number"], n);
  // Copies 1 to 4 are open at this point, so the fifth request meets the limit.
  EXPECT_EQ(p.Request({{"cmd", "new-window"}, {"view", "console"}})["reason"], "this view already has 4 copies open");
  EXPECT_EQ(p.Request({{"cmd", "close-window"}, {"name", "Console (Copy 2)"}})["status"], "ok");
  EXPECT_EQ(p.Request({{"cmd", "close-window"}, {"name", "Console (Copy 2)"}})["reason"],
            "no copy open by that name (windows lists them)");
  // The number freed by closing copy 2 is given out again, not 5. That makes four open copies, the
  // count the next line expects.
  EXPECT_EQ(p.Request({{"cmd", "new-window"}, {"view", "console"}})["number"], 2);
  EXPECT_EQ(p.Request({{"cmd", "close-window"}, {"all", true}})["closed"], 4);
  // Probes the point that was dark under the first copy. It can tell the difference only because
  // the picture there is not dark itself.
  EXPECT_TRUE(WaitForPixel(p, cx, cy, [](const e2e::Rgb& c) { return !Dark(c); }, 10, seen))
      << "the picture shows again where the copies were: " << e2e::Text(seen);
  EXPECT_TRUE(p.Request({{"cmd", "windows"}})["copies"].empty());

  // --- Track B --------------------------------------------------------------
  EXPECT_EQ(p.Request({{"cmd", "clear-track-b"}})["cleared"], false);
  // An empty track can't be pinned, though unpinning one is accepted at the end of this section.
  EXPECT_EQ(p.Request({{"cmd", "pin-track-b"}, {"value", true}})["reason"], "track B is empty");
  // The whole reply is compared, so a field added to it would fail here. It does not say that the
  // movie is open; the wait below does that through the duration.
  EXPECT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", other}}), json::parse(R"({"status":"ok","cmd":"set-track-b"})"));
  const json b_movie = WaitFor(
      p, {{"cmd", "ram-info"}},
      [](const json& r) { return r["track_b"].value("present", false) && r["track_b"].value("duration", 0) == 24; },
      20);
  EXPECT_EQ(b_movie["track_b"]["kind"], "video") << b_movie["track_b"].dump();
  EXPECT_EQ(b_movie["track_b"]["path"], other);
  EXPECT_EQ(b_movie["track_b"]["duration"], 24) << "track B's own decoder opened the movie";
  EXPECT_EQ(p.Request({{"cmd", "status"}})["playback"]["ab_mode"], true);
  EXPECT_EQ(p.Request({{"cmd", "pin-track-b"}, {"value", true}})["value"], true);
  // The pin set just before does not stop an explicit set-track-b from replacing the movie.
  EXPECT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", still}})["status"], "ok");
  // Asked once, without a wait: the still's kind and its length of 1 must already be in the first
  // reply.
  const json b_still = p.Request({{"cmd", "ram-info"}});
  EXPECT_EQ(b_still["track_b"]["kind"], "sequence") << b_still["track_b"].dump();
  EXPECT_EQ(b_still["track_b"]["duration"], 1);
  EXPECT_EQ(p.Request({{"cmd", "clear-track-b"}})["cleared"], true);
  EXPECT_EQ(p.Request({{"cmd", "ram-info"}})["track_b"]["present"], false);
  EXPECT_EQ(p.Request({{"cmd", "status"}})["playback"]["ab_mode"], false);
  EXPECT_EQ(p.Request({{"cmd", "pin-track-b"}, {"value", false}})["status"], "ok");

  // --- Start frame ----------------------------------------------------------
  EXPECT_EQ(p.Request({{"cmd", "set-start"}, {"value", 2000}})["start_frame"], 2000);
  EXPECT_EQ(p.Request({{"cmd", "status"}})["playback"]["firstFrameNumber"], 2000);
  // A display number counts from the start frame: 2005 - 2000 gives frame 5.
  EXPECT_EQ(p.Request({{"cmd", "seek"}, {"display_frame", 2005}})["frame"], 5);
  EXPECT_EQ(p.Request({{"cmd", "set-start"}, {"value", 12.5}})["status"], "error");
  // A negative start is stored as -1, whatever its size, and then the default number 1001 applies.
  EXPECT_EQ(p.Request({{"cmd", "set-start"}, {"value", -7}})["start_frame"], -1);
  EXPECT_EQ(p.Request({{"cmd", "status"}})["playback"]["firstFrameNumber"], 1001) << "the default start again";

  // --- Screenshot -----------------------------------------------------------
  const std::string shot = root + "/shots/deeper/frame20.png";
  // The test doesn't create the folders "shots/deeper", so the player has to make them before it
  // can write the file.
  const json s = p.Request({{"cmd", "screenshot"}, {"output", shot}, {"frame", 20}});
  ASSERT_EQ(s["status"], "ok") << s.dump();
  EXPECT_EQ(s["width"], 320);
  EXPECT_EQ(s["height"], 240);
  EXPECT_FALSE(s.contains("annotations"));
  const e2e::HalfColours got = PngHalves(shot);
  const e2e::HalfColours want = e2e::DecodedHalves(clip, 20);
  EXPECT_TRUE(e2e::Near(got.top, want.top, 12)) << e2e::Text(got.top) << " vs " << e2e::Text(want.top);
  EXPECT_TRUE(e2e::Near(got.bottom, want.bottom, 12)) << e2e::Text(got.bottom) << " vs " << e2e::Text(want.bottom);
  // The control for the match above: frame 12 must differ by more than the same tolerance of 12,
  // or a shot of the wrong frame could pass too.
  const e2e::HalfColours neighbour = e2e::DecodedHalves(clip, 12);
  EXPECT_FALSE(e2e::Near(got.top, neighbour.top, 12)) << "frame 20, not an earlier one";
  EXPECT_EQ(p.Request({{"cmd", "screenshot"}, {"output", root + "/x.png"}, {"frame", 99}})["reason"],
            "failed to decode frame");
  EXPECT_EQ(p.Request({{"cmd", "screenshot"}, {"output", root + "/x.png"}, {"track", 1}})["reason"],
            "track B is not yet supported");
  // /dev/full is a device and not a folder, so no file can be made beneath it, whatever rights the
  // test runs with.
  EXPECT_EQ(p.Request({{"cmd", "screenshot"}, {"output", "/dev/full/x.png"}})["reason"], "failed to write PNG file");
  // Neither of the two refused requests for this path may leave a file behind.
  EXPECT_FALSE(fs::exists(root + "/x.png"));

  // --- System facts and a refused drop --------------------------------------
  const json info = p.Request({{"cmd", "system-info"}});
  EXPECT_EQ(info["status"], "ok");
  EXPECT_EQ(info["cmd"], "system-info");
  EXPECT_EQ(info["product"], "Vestrel Review");
  EXPECT_FALSE(info.value("gpu_renderer", std::string()).empty()) << info.dump();
  EXPECT_FALSE(info.value("ffmpeg", std::string()).empty());

  const std::string text = root + "/notes.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // drop is sent.
  std::ofstream(text) << "not a picture";
  const json drop = p.Request({{"cmd", "drop"}, {"paths", {text}}});
  EXPECT_EQ(drop["status"], "error") << drop.dump();
  EXPECT_EQ(drop["reason"], "This format is not supported in this build.");
  EXPECT_EQ(drop["refused"], json::array({text}));
  EXPECT_EQ(drop["path"], text);
  // The one entry is the clip given at the start; the files set on track B did not join the
  // playlist either.
  EXPECT_EQ(p.Request({{"cmd", "status"}})["playlist"].size(), 1u) << "nothing was added";

  EXPECT_TRUE(p.Request({{"cmd", "quit"}}).is_object());
  EXPECT_EQ(p.WaitExit(20), 0) << p.Output();
}

}  // namespace
