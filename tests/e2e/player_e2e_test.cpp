// The real player under the display: status, seeks, play and pause with
// their events, the picture read back from its window against ffmpeg's own
// decode of the frame, automation errors that leave it running, and the
// close by quit and by the window's close button.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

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
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

// The frame count of track A's movie as the decode health reports it.
int FramesOfTrackA(const nlohmann::json& s) {
  if (!s.is_object() || !s.contains("decode") || !s["decode"].contains("read_a")) return 0;
  return s["decode"]["read_a"].value("frames", 0);
}

// Polls "status" until the clip's frames are known.
nlohmann::json StatusWithFrames(e2e::Player& p, double seconds) {
  const auto t0 = Clock::now();
  nlohmann::json s;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    s = p.Request({{"cmd", "status"}});
    if (FramesOfTrackA(s) > 0) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return s;
}

// Waits until the window shows the halves of `frame` in the middle of the
// top and bottom of the picture (fit: it fills the window's height).
::testing::AssertionResult ShowsFrame(e2e::Player& p, const std::string& clip, int frame, double seconds) {
  const e2e::HalfColours want = e2e::DecodedHalves(clip, frame);
  const auto t0 = Clock::now();
  e2e::Rgb top, bottom;
  int w = 0, h = 0;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    std::vector<unsigned char> rgb;
    if (p.ReadViewer(w, h, rgb) && w > 0 && h > 0) {
      top = p.WindowPixel(rgb, w, w / 2, h / 4);
      bottom = p.WindowPixel(rgb, w, w / 2, 3 * h / 4);
      if (e2e::Near(top, want.top, 8) && e2e::Near(bottom, want.bottom, 8)) return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ::testing::AssertionFailure() << "frame " << frame << ": window " << w << "x" << h << " shows top "
                                       << e2e::Text(top) << " bottom " << e2e::Text(bottom) << ", decoded top "
                                       << e2e::Text(want.top) << " bottom " << e2e::Text(want.bottom);
}

// The "[Close] ..." lines of a log, in order, without their times.
std::vector<std::string> CloseSteps(const std::string& log) {
  std::vector<std::string> steps;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[Close] ", 0) != 0) continue;
    const size_t colon = line.find(": ");
    if (colon != std::string::npos && line.size() > 3 && line.compare(line.size() - 3, 3, " ms") == 0)
      steps.push_back(line.substr(8, colon - 8));
    else if (line == "[Close] the process ends")
      steps.push_back("end");
  }
  return steps;
}

TEST(PlayerE2E, StatusSeekPlayPauseAndThePictureOnScreen) {
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("transport"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  const nlohmann::json s = StatusWithFrames(p, 20);
  ASSERT_TRUE(s.is_object()) << p.Log();
  EXPECT_EQ(s.value("cmd", ""), "status");
  EXPECT_EQ(FramesOfTrackA(s), 48) << s.dump();
  EXPECT_EQ(s["playback"].value("state", ""), "paused");
  // A movie without a start frame of its own is numbered from the default.
  EXPECT_EQ(s["playback"].value("firstFrameNumber", -1), 1001);
  EXPECT_EQ(s["playback"].value("displayFrame", -1), 1001);
  EXPECT_TRUE(ShowsFrame(p, clip, 0, 20)) << p.Log();
  EXPECT_EQ(p.Request({{"cmd", "status"}})["viewport"].value("frame_a", -1), 0);

  // Seeks: one reply, one frame_changed event each, and the picture follows.
  int previous = 0;
  for (int frame : {20, 41, 9}) {
    // Each seek lands on a picture unlike the one before, so the read-back tells them apart.
    EXPECT_FALSE(e2e::Near(e2e::DecodedHalves(clip, frame).top, e2e::DecodedHalves(clip, previous).top, 8));
    previous = frame;
    const nlohmann::json r = p.Request({{"cmd", "seek"}, {"frame", frame}});
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r.dump(), "{\"cmd\":\"seek\",\"frame\":" + std::to_string(frame) + ",\"status\":\"ok\"}");
    const nlohmann::json e = p.WaitEvent(
        [&](const nlohmann::json& j) { return j.value("event", "") == "frame_changed" && j.value("frame", -1) == frame; },
        10);
    ASSERT_TRUE(e.is_object()) << "no frame_changed for " << frame;
    EXPECT_EQ(e.value("display_frame", -1), 1001 + frame);
    EXPECT_TRUE(ShowsFrame(p, clip, frame, 20));
    // The frame on screen is the one the viewport reports.
    EXPECT_EQ(p.Request({{"cmd", "status"}})["viewport"].value("frame_a", -1), frame);
  }
  p.events().clear();

  // Play: a play event, then the playhead moves on in order.
  ASSERT_TRUE(p.Request({{"cmd", "play"}}).is_object());
  ASSERT_TRUE(p.WaitEvent([](const nlohmann::json& j) { return j.value("event", "") == "play"; }, 10).is_object());
  ASSERT_TRUE(p.WaitEvent(
                   [](const nlohmann::json& j) {
                     return j.value("event", "") == "frame_changed" && j.value("frame", 0) >= 15;
                   },
                   10)
                  .is_object());
  int last = 9;
  for (const nlohmann::json& e : p.events()) {
    if (e.value("event", "") != "frame_changed") continue;
    EXPECT_GT(e.value("frame", -1), last);
    last = e.value("frame", -1);
  }
  ASSERT_TRUE(p.Request({{"cmd", "pause"}}).is_object());
  ASSERT_TRUE(p.WaitEvent([](const nlohmann::json& j) { return j.value("event", "") == "pause"; }, 10).is_object());
  const nlohmann::json paused = p.Request({{"cmd", "status"}});
  ASSERT_TRUE(paused.is_object());
  EXPECT_EQ(paused["playback"].value("state", ""), "paused");
  const int at = paused["playback"].value("currentFrame", -1);
  EXPECT_GE(at, 15);
  EXPECT_TRUE(ShowsFrame(p, clip, at, 20));

  // Quit: the reply, then the normal close and exit code 0.
  const nlohmann::json q = p.Request({{"cmd", "quit"}});
  ASSERT_TRUE(q.is_object());
  EXPECT_EQ(q.value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0) << p.Log();
  const std::string log = p.Log();
  EXPECT_NE(log.find("[IPC] quit: closing through the normal shutdown path"), std::string::npos);
  EXPECT_NE(log.find("[Close] the process ends"), std::string::npos) << log;
}

TEST(PlayerE2E, AutomationErrorsLeaveThePlayerRunning) {
  const std::string clip = e2e::FixtureClip();
  e2e::Player p(Root("errors"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const nlohmann::json u = p.Request({{"cmd", "no-such-command"}});
  ASSERT_TRUE(u.is_object());
  EXPECT_EQ(u.value("status", ""), "error");
  EXPECT_EQ(u.value("cmd", ""), "no-such-command");
  EXPECT_EQ(u.value("reason", ""), "unknown command: no-such-command");
  // A seek without its frame names the missing field.
  const nlohmann::json m = p.Request({{"cmd", "seek"}});
  ASSERT_TRUE(m.is_object());
  EXPECT_EQ(m.value("status", ""), "error");
  EXPECT_NE(m.value("reason", "").find("a required field is missing"), std::string::npos) << m.dump();
  // A line that is not JSON is answered and the connection closes.
  ASSERT_TRUE(p.SendLine("hello player"));
  const std::string reply = p.ReadLine(10);
  EXPECT_NE(reply.find("\"status\":\"error\""), std::string::npos) << reply;
  EXPECT_EQ(p.ReadLine(5), "");  // closed
  // The player still answers a new connection.
  ASSERT_TRUE(p.Connect(10));
  const nlohmann::json s = p.Request({{"cmd", "status"}});
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s.value("cmd", ""), "status");
  EXPECT_TRUE(p.Running());
  ASSERT_TRUE(p.Request({{"cmd", "quit"}}).is_object());
  EXPECT_EQ(p.WaitExit(20), 0);
}

TEST(PlayerE2E, ClosingTheWindowRunsTheTimedClosePlanLikeQuit) {
  const std::string clip = e2e::FixtureClip();
  std::vector<std::string> by_window, by_quit;
  {
    e2e::Player p(Root("close_window"), {clip});
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    ASSERT_TRUE(StatusWithFrames(p, 20).is_object());
    ASSERT_TRUE(ShowsFrame(p, clip, 0, 20));
    ASSERT_TRUE(p.AskWindowToClose());
    EXPECT_EQ(p.WaitExit(20), 0) << p.Log();
    const std::string log = p.Log();
    EXPECT_NE(log.find("[MainLoop] the window was asked to close"), std::string::npos) << log;
    EXPECT_NE(log.find("[IPC] server stopped in "), std::string::npos) << log;
    // The close saves the session configuration and says so only once it
    // reached the disk, then names the layout it wrote.
    EXPECT_NE(log.find("[Close] profile and session saved"), std::string::npos) << log;
    EXPECT_EQ(log.find("[Close] the session configuration is not saved"), std::string::npos) << log;
    EXPECT_EQ(log.find("[Close] the session configuration was not saved"), std::string::npos) << log;
    // The interface settings are written by the close, whole: no temporary left.
    const fs::path profile = fs::path(Root("close_window")) / "config" / "vestrel-review";
    EXPECT_TRUE(fs::is_regular_file(profile / "imgui.ini"));
    std::ifstream config_in(profile / "session_config.json");
    const nlohmann::json config = nlohmann::json::parse(config_in, nullptr, false);
    ASSERT_TRUE(config.is_object()) << "session_config.json";
    EXPECT_TRUE(config.contains("last_session")) << config.dump();
    EXPECT_NE(log.find("[Close] the window layout was saved to " + (profile / "imgui.ini").string()),
              std::string::npos)
        << log;
    for (const auto& e : fs::directory_iterator(profile)) {
      EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
    by_window = CloseSteps(log);
  }
  {
    e2e::Player p(Root("close_quit"), {clip});
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    ASSERT_TRUE(StatusWithFrames(p, 20).is_object());
    ASSERT_TRUE(p.Request({{"cmd", "quit"}}).is_object());
    EXPECT_EQ(p.WaitExit(20), 0) << p.Log();
    by_quit = CloseSteps(p.Log());
  }
  // Every step timed, in the plan's order, the same for both roads.
  const std::vector<std::string> want = {"SaveProfile", "HandOffInstance", "StopAutomation", "StopServices",
                                         "StopExport", "end"};
  std::vector<std::string> plan;
  for (const std::string& s : by_window)
    if (std::find(want.begin(), want.end(), s) != want.end()) plan.push_back(s);
  EXPECT_EQ(plan, want);
  EXPECT_EQ(by_window, by_quit);
}

}  // namespace

namespace {

std::vector<std::string> ThreadNamesOf(int pid) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(e.path() / "comm");
    std::string n;
    std::getline(in, n);
    names.push_back(n);
  }
  return names;
}

TEST(PlayerE2E, NamedWorkersAndTheLaunchFrame) {
  const std::string clip = e2e::FixtureClip();
  e2e::Player p(Root("workers"), {"--frame", "30", clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const nlohmann::json s = StatusWithFrames(p, 20);
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["playback"].value("currentFrame", -1), 30);
  EXPECT_TRUE(ShowsFrame(p, clip, 30, 20));

  const std::vector<std::string> names = ThreadNamesOf(p.pid());
  auto count = [&](const std::string& n) { return std::count(names.begin(), names.end(), n); };
  // Threads that libraries start from these inherit their names: at least one each.
  EXPECT_GE(count("vp-main"), 1);
  EXPECT_GE(count("vp-video-a"), 1);
  EXPECT_GE(count("vp-video-b"), 1);
  EXPECT_EQ(count("vp-decode-view"), 1);
  // hardware threads - 2, kept within 4 .. 24, numbered from 0.
  const int hw = static_cast<int>(std::thread::hardware_concurrency());
  const int n = std::clamp(hw - 2, 4, 24);
  for (int i = 0; i < n; ++i) EXPECT_EQ(count("vp-decode-" + std::to_string(i)), 1) << i;
  EXPECT_EQ(count("vp-decode-" + std::to_string(n)), 0);
  ASSERT_TRUE(p.Request({{"cmd", "quit"}}).is_object());
  EXPECT_EQ(p.WaitExit(20), 0);
}

// A port held by another program for about a second is taken by a retry.
TEST(PlayerE2E, TakenAutomationPortIsRetried) {
  const std::string clip = e2e::FixtureClip();
  const int port = e2e::FreePort();
  // Close-on-exec, or the player would inherit the port it waits for.
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  const int one = 1;
  setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  e2e::Player player(Root("port_retry"), std::string(VP_BINARY_DIR) + "/vestrelplayer",
                     {"--ipc-port", std::to_string(port), clip});
  // Wait for the player to find the port taken, then give it up.
  const auto t0 = Clock::now();
  while (player.Log().find("is taken") == std::string::npos &&
         std::chrono::duration<double>(Clock::now() - t0).count() < 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string before = player.Log();
  ASSERT_NE(before.find("[IPC] port " + std::to_string(port) + " is taken"), std::string::npos) << before;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  close(holder);
  // A later retry takes it and says which try.
  std::string log;
  const auto t1 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t1).count() < 10) {
    log = player.Log();
    if (log.find("[IPC] listening on 127.0.0.1:" + std::to_string(port) + " (try ") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(log.find("[IPC] listening on 127.0.0.1:" + std::to_string(port) + " (try "), std::string::npos) << log;
  player.Kill();
}

}  // namespace

namespace {

// A click on the picture plays, the next one pauses.
TEST(PlayerE2E, ClickOnThePicturePlaysAndPauses) {
  const std::string clip = e2e::FixtureClip();
  e2e::Player p(Root("click"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(StatusWithFrames(p, 20).is_object());
  ASSERT_TRUE(ShowsFrame(p, clip, 0, 20));
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  int vx = 0, vy = 0;
  ASSERT_TRUE(p.ReadViewer(w, h, rgb, &vx, &vy));
  ASSERT_TRUE(p.ClickWindow(vx + w / 2, vy + h / 2, 1));
  EXPECT_TRUE(p.WaitEvent([](const nlohmann::json& j) { return j.value("event", "") == "play"; }, 10).is_object());
  ASSERT_TRUE(p.ClickWindow(vx + w / 2, vy + h / 2, 1));
  EXPECT_TRUE(p.WaitEvent([](const nlohmann::json& j) { return j.value("event", "") == "pause"; }, 10).is_object());
  // A click beside the picture (the viewer's edge, outside the fitted picture) does nothing.
  p.events().clear();
  ASSERT_TRUE(p.ClickWindow(vx + 5, vy + h / 2, 1));
  const nlohmann::json s = p.Request({{"cmd", "status"}});
  ASSERT_TRUE(s.is_object());
  EXPECT_EQ(s["playback"].value("state", ""), "paused");
  ASSERT_TRUE(p.Request({{"cmd", "quit"}}).is_object());
  EXPECT_EQ(p.WaitExit(20), 0);
}

}  // namespace

namespace {

// The wheel zooms about the pointer; "fit" brings the fitted picture back.
TEST(PlayerE2E, WheelZoomsThePictureAndFitRestoresIt) {
  const std::string clip = e2e::FixtureClip();
  e2e::Player p(Root("zoom"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(StatusWithFrames(p, 20).is_object());
  ASSERT_TRUE(ShowsFrame(p, clip, 0, 20));
  const e2e::HalfColours want = e2e::DecodedHalves(clip, 0);
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  // Fitted, the 4:3 picture fills the viewer's height and leaves bands at
  // the sides: a point a little outside its left edge is background.
  const nlohmann::json pic = p.Request({{"cmd", "status"}})["viewport"]["picture_rect"];
  ASSERT_TRUE(pic.is_array() && pic.size() == 4) << pic.dump();
  const int pic_left = int(pic[0].get<double>()), pic_top = int(pic[1].get<double>());
  // The rectangle is x, y, width, height.
  const int pic_right = pic_left + int(pic[2].get<double>()), pic_bottom = pic_top + int(pic[3].get<double>());
  const int probe_x = pic_left - (pic_bottom - pic_top) / 20;
  const int probe_y = pic_top + (pic_bottom - pic_top) / 4;
  ASSERT_GT(probe_x, 0);
  EXPECT_FALSE(e2e::Near(p.WindowPixel(rgb, w, probe_x, probe_y), want.top, 8));
  // Three wheel steps at the picture's centre: 1.1^3 = 1.331 times wider, about it.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(p.ClickWindow((pic_left + pic_right) / 2, (pic_top + pic_bottom) / 2, 4));
  bool zoomed = false;
  const auto t0 = Clock::now();
  while (!zoomed && std::chrono::duration<double>(Clock::now() - t0).count() < 10) {
    if (p.ReadWindow(w, h, rgb)) zoomed = e2e::Near(p.WindowPixel(rgb, w, probe_x, probe_y), want.top, 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(zoomed) << "the picture did not grow past " << probe_x;
  const nlohmann::json f = p.Request({{"cmd", "fit"}});
  ASSERT_TRUE(f.is_object());
  bool fitted = false;
  const auto t1 = Clock::now();
  while (!fitted && std::chrono::duration<double>(Clock::now() - t1).count() < 10) {
    if (p.ReadWindow(w, h, rgb)) fitted = !e2e::Near(p.WindowPixel(rgb, w, probe_x, probe_y), want.top, 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(fitted) << f.dump();
  ASSERT_TRUE(p.Request({{"cmd", "quit"}}).is_object());
  EXPECT_EQ(p.WaitExit(20), 0);
}

}  // namespace
