// Fullscreen and presentation in the real player, asked over automation:
// without a window manager (the shared display) and with openbox on a
// private display, where leaving fullscreen maximises the window again and
// the menu bar's own window buttons maximise and close it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

// Drives a player process over its automation connection and compares what it reports with what
// the X server shows. Commands and injected clicks go in, and StatusWhen then polls the player's
// status until a predicate holds; click positions come from rectangles in that same status.
// WindowSizeBecomes reads the window itself, so a fullscreen flag alone does not pass.
// DisplayWithManager changes DISPLAY for the whole test process, so it has to be started before
// the player and before any Xlib call meant for the private display.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Each leaf gets a directory of its own below the build tree, so runs with different leaves do not
// share files.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-window-modes" / leaf).string();
}

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Starts a program found through PATH and returns its pid, or -1 when it could not be started. The
// strings are copied first because the argument array needs writable pointers, and the copy stays
// alive until the spawn call has returned.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  // The argument array must end with a null pointer, which is how the new program finds its end.
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The call returns an error number instead of setting errno, so anything but 0 is a failure.
  // Passing environ hands over the environment as it is now, including a DISPLAY set just before.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Asks the child to end, then blocks until it has gone, so no zombie is left. The pid is reset to
// -1, which makes a second call do nothing.
void Stop(pid_t& pid) {
  // The guard matters because kill() with 0 or -1 signals a whole process group or every process
  // it may reach.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

// Opens a connection of its own on each call, so it follows the current DISPLAY. Window managers
// that keep to the EWMH convention set this property on the root window once they manage the
// display; a display that cannot be opened counts as having none.
bool WindowManagerRunning() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* prop = nullptr;
  bool running = false;
  // A missing property still gives Success, with no items, so the item count has to be looked at
  // as well. At most one value of type WINDOW is asked for.
  if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                         &prop) == Success &&
      prop) {
    running = items == 1;
    XFree(prop);
  }
  XCloseDisplay(d);
  return running;
}

// Both sizes stay 0 when the display cannot be opened, and the caller's check that the screen is
// wider than the window then fails.
void ScreenSize(int& w, int& h) {
  w = h = 0;
  if (Display* d = XOpenDisplay(nullptr)) {
    w = DisplayWidth(d, DefaultScreen(d));
    h = DisplayHeight(d, DefaultScreen(d));
    XCloseDisplay(d);
  }
}

// A display of this test's own (Xvfb picks a free number) with openbox on
// it; DISPLAY points at it while it lives.
class DisplayWithManager {
 public:
  // Works in a fixed order: start Xvfb, read the display number it chose, point DISPLAY at it,
  // start openbox, then wait until openbox manages the display. On a failure part way, the
  // children already started are left for the destructor to stop.
  bool Start(std::string* why) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    // Xvfb inherits the write end of the pipe under the same descriptor number and writes its
    // display number there, followed by a newline.
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                   "+extension", "GLX"});
    ::close(fds[1]);
    // The parent has closed its own write end by now. If Xvfb exits early, read() therefore
    // returns 0 and the loop below ends instead of using up its 20 seconds.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto t0 = Clock::now();
    // The number may arrive in pieces, so reading goes on until the newline shows that it is
    // complete. The poll of 200 ms lets the time limit be checked even when nothing arrives.
    while (SecondsSince(t0) < 20 && number.find('\n') == std::string::npos) {
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[32];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, size_t(n));
    }
    ::close(fds[0]);
    if (xvfb_ < 0 || number.find('\n') == std::string::npos) {
      *why = "Xvfb did not start";
      return false;
    }
    // Drops the newline: "7\n" becomes "7", and DISPLAY becomes ":7".
    number.pop_back();
    // The old value is copied into a string because a later setenv() may invalidate the pointer
    // that getenv() returned.
    const char* old = std::getenv("DISPLAY");
    old_display_ = old ? old : "";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    // Started only after DISPLAY has changed, since the child takes over the environment of this
    // moment.
    wm_ = Spawn({"openbox", "--sm-disable"});
    if (wm_ < 0) {
      *why = "openbox could not start (scripts/setup-deps.sh installs it)";
      return false;
    }
    const auto t1 = Clock::now();
    while (SecondsSince(t1) < 20 && !WindowManagerRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The wait above ends on success or on the time limit, so the state is asked once more to tell
    // which it was.
    if (!WindowManagerRunning()) {
      *why = "openbox did not take the display";
      return false;
    }
    return true;
  }
  // The window manager goes first, while its X server is still there. old_display_ is filled only
  // once a display number was read, so a start that failed before that leaves DISPLAY as it was.
  ~DisplayWithManager() {
    Stop(wm_);
    Stop(xvfb_);
    if (!old_display_.empty()) ::setenv("DISPLAY", old_display_.c_str(), 1);
  }

 private:
  // -1 stands for "not running", which Stop skips.
  pid_t xvfb_ = -1, wm_ = -1;
  std::string old_display_;
};

// Returns the status the wait ended with. The tests check that status again, so a condition that
// was not reached shows up as a failed expectation with its text.
json StatusWhen(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 15) {
  return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
}

// A missing flag counts as false, but the "viewport" block itself must be there: the [] of a
// constant json object does not add a missing key.
bool Fullscreen(const json& s) { return s["viewport"].value("fullscreen", false); }
bool Presentation(const json& s) { return s["viewport"].value("presentation", false); }
bool BarDrawn(const json& s) { return s["main_menu"].value("drawn", false); }

// The window as read back, once its size is (w, h) (bounded).
bool WindowSizeBecomes(e2e::Player& p, int w, int h, int* seen_w, int* seen_h) {
  const auto t0 = Clock::now();
  while (SecondsSince(t0) < 10) {
    std::vector<unsigned char> rgb;
    if (p.ReadWindow(*seen_w, *seen_h, rgb) && *seen_w == w && *seen_h == h) return true;
    // A round trip to the player between two reads keeps the loop from only copying window pixels.
    // The last size read stays in seen_w and seen_h for the failure message.
    p.Request({{"cmd", "status"}});
  }
  return false;
}

// The middle of a menu item's corners (x0, y0, x1, y1).
std::pair<int, int> Centre(const json& r) {
  // Corners (10, 20, 50, 40) give (30, 30).
  return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
}

// The middle of the picture rectangle (x, y, width, height).
std::pair<int, int> PictureCentre(const json& r) {
  // Here the second pair is a size, so only that pair is halved: (10, 20, 200, 100) gives (110,
  // 70).
  return {int(r[0].get<double>() + r[2].get<double>() / 2), int(r[1].get<double>() + r[3].get<double>() / 2)};
}

// Right-clicks the picture and clicks `item` of the viewport's menu until
// `took` holds. A menu that has just opened may not take a click yet (its
// first frame is laid out unseen); the pointer then tries again.
::testing::AssertionResult ViewportMenuItem(e2e::Player& p, const std::string& item,
                                            const std::function<bool(const json&)>& took) {
  std::string why;
  // A missing item or a click without effect leads to another attempt, and `why` keeps the latest
  // reason. Input that cannot be sent, or a missing picture, ends the call at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    json s = p.Request({{"cmd", "status"}});
    // A menu left open by an earlier attempt is closed first, so that each attempt starts from the
    // same state. The status is then read again so the picture rectangle is current.
    if (s["main_menu"]["context"].value("open", false)) {
      p.PressKey(XK_Escape);
      StatusWhen(p, [](const json& st) { return !st["main_menu"]["context"].value("open", false); }, 5);
      s = p.Request({{"cmd", "status"}});
    }
    const json pic = s["viewport"]["picture_rect"];
    if (!pic.is_array()) return ::testing::AssertionFailure() << "no picture: " << s["viewport"].dump();
    const auto [x, y] = PictureCentre(pic);
    if (!p.ClickWindow(x, y, 3)) return ::testing::AssertionFailure() << "right click failed";
    // Waiting for the item as well as for the open menu matters, since its rectangle is needed for
    // the click below.
    s = StatusWhen(p, [&](const json& st) {
      return st["main_menu"]["context"].value("open", false) && st["main_menu"]["context"]["items"].contains(item);
    });
    if (!s["main_menu"]["context"]["items"].contains(item)) {
      why = "the menu has no " + item + ": " + s["main_menu"]["context"].dump();
      continue;
    }
    const auto [ix, iy] = Centre(s["main_menu"]["context"]["items"][item]);
    // The item takes the click once drawn frames have seen the pointer over it.
    if (!p.MovePointer(ix, iy)) return ::testing::AssertionFailure() << "pointer move failed";
    // With the menu at frame 40 when the pointer has moved, the click waits for frame 43 or later.
    const long from = s["main_menu"]["context"].value("frame", 0L);
    StatusWhen(p, [&](const json& st) { return st["main_menu"]["context"].value("frame", 0L) >= from + 3; }, 5);
    if (!p.ClickWindow(ix, iy, 1)) return ::testing::AssertionFailure() << "click failed";
    s = StatusWhen(p, took, 5);
    // `took` is tested on the returned status too, because the wait can also end without it.
    if (took(s)) return ::testing::AssertionSuccess();
    why = "the click on " + item + " did not take";
  }
  return ::testing::AssertionFailure() << why;
}

TEST(WindowModesE2E, FullscreenAndPresentationWithoutAWindowManager) {
  e2e::Player p(Root("plain"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  // The window is measured only once the menu bar is drawn; w0 and h0 are the size it must return
  // to later.
  json s = StatusWhen(p, BarDrawn);
  ASSERT_TRUE(BarDrawn(s)) << s.dump();
  int w0 = 0, h0 = 0, sw = 0, sh = 0, w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w0, h0, rgb));
  ScreenSize(sw, sh);
  // If the window were already as wide as the screen, the size check after entering fullscreen
  // would prove little.
  ASSERT_GT(sw, w0);

  ASSERT_EQ(p.Request({{"cmd", "set-fullscreen"}, {"value", true}}).value("status", ""), "ok");
  // Waits for the flag and the hidden bar in one status, so the checks below do not catch a state
  // half way between.
  s = StatusWhen(p, [](const json& st) { return Fullscreen(st) && !BarDrawn(st); });
  EXPECT_TRUE(Fullscreen(s));
  EXPECT_FALSE(BarDrawn(s)) << "no menu bar in fullscreen";
  EXPECT_TRUE(WindowSizeBecomes(p, sw, sh, &w, &h)) << w << "x" << h;

  ASSERT_EQ(p.Request({{"cmd", "set-fullscreen"}, {"value", false}}).value("status", ""), "ok");
  s = StatusWhen(p, [](const json& st) { return !Fullscreen(st) && BarDrawn(st); });
  EXPECT_FALSE(Fullscreen(s));
  EXPECT_TRUE(BarDrawn(s));
  EXPECT_TRUE(WindowSizeBecomes(p, w0, h0, &w, &h)) << w << "x" << h;

  // Presentation from a window: fullscreen and playing, then back.
  ASSERT_EQ(p.Request({{"cmd", "set-presentation"}, {"value", true}}).value("status", ""), "ok");
  s = StatusWhen(p, [](const json& st) { return Presentation(st) && Fullscreen(st); });
  EXPECT_TRUE(Presentation(s));
  EXPECT_TRUE(Fullscreen(s));
  // It starts playing: the playhead leaves frame 0.
  s = StatusWhen(p, [](const json& st) { return st["playback"].value("currentFrame", 0) > 0; });
  EXPECT_GT(s["playback"].value("currentFrame", 0), 0) << s["viewport"].dump();
  ASSERT_EQ(p.Request({{"cmd", "set-presentation"}, {"value", false}}).value("status", ""), "ok");
  // Presentation was started from a window here, so ending it must leave fullscreen as well.
  s = StatusWhen(p, [](const json& st) { return !Presentation(st) && !Fullscreen(st); });
  EXPECT_FALSE(Presentation(s));
  EXPECT_FALSE(Fullscreen(s));

  // Presentation from fullscreen leaves the window fullscreen.
  p.Request({{"cmd", "set-fullscreen"}, {"value", true}});
  // Each step is waited for before the next command, so that presentation really starts from
  // fullscreen.
  StatusWhen(p, Fullscreen);
  p.Request({{"cmd", "set-presentation"}, {"value", true}});
  StatusWhen(p, Presentation);
  p.Request({{"cmd", "set-presentation"}, {"value", false}});
  // Waits for the end of presentation only; fullscreen is then checked in that same status and
  // must still be on.
  s = StatusWhen(p, [](const json& st) { return !Presentation(st); });
  EXPECT_FALSE(Presentation(s));
  EXPECT_TRUE(Fullscreen(s));
  // Leaving fullscreen by other means ends presentation too.
  p.Request({{"cmd", "set-presentation"}, {"value", true}});
  StatusWhen(p, Presentation);
  p.Request({{"cmd", "set-fullscreen"}, {"value", false}});
  s = StatusWhen(p, [](const json& st) { return !Fullscreen(st) && !Presentation(st); });
  EXPECT_FALSE(Presentation(s));
  EXPECT_FALSE(Fullscreen(s));

  // The viewport's right-click menu: framing, and in and out of fullscreen,
  // where it is the only menu.
  const auto actual = [](const json& st) { return !st["viewport"].value("fit_mode", true); };
  ASSERT_TRUE(ViewportMenuItem(p, "Actual Size (100%)", actual));
  s = StatusWhen(p, actual);
  EXPECT_FALSE(s["viewport"].value("fit_mode", true));
  EXPECT_EQ(s["viewport"].value("zoom", 0.0), 1.0);
  const auto fitted = [](const json& st) { return st["viewport"].value("fit_mode", false); };
  // Actual size was set just before, so this item has a real change to make.
  ASSERT_TRUE(ViewportMenuItem(p, "Fit to Window", fitted));
  s = StatusWhen(p, fitted);
  EXPECT_TRUE(s["viewport"].value("fit_mode", false));
  const auto full = [](const json& st) { return Fullscreen(st) && !BarDrawn(st); };
  ASSERT_TRUE(ViewportMenuItem(p, "Enter Fullscreen", full));
  s = StatusWhen(p, full);
  ASSERT_TRUE(Fullscreen(s));
  const auto windowed = [](const json& st) { return !Fullscreen(st) && BarDrawn(st); };
  // The menu bar is hidden at this point, so the right-click menu has to work without it.
  ASSERT_TRUE(ViewportMenuItem(p, "Exit Fullscreen", windowed));
  s = StatusWhen(p, windowed);
  EXPECT_FALSE(Fullscreen(s));
}

TEST(WindowModesE2E, WithOpenboxTheWindowIsMaximisedAgainAfterFullscreen) {
  // Declared before the players, so it is destroyed after them: they close while their display
  // still exists.
  DisplayWithManager display;
  std::string why;
  ASSERT_TRUE(display.Start(&why)) << why;
  // A kept normal placement: without one the first launch is maximised.
  const fs::path home = Root("openbox-home");
  // Removes what an earlier run saved, so the rectangle written below is the one the player finds.
  fs::remove_all(home);
  const fs::path config = home / "config" / "vestrel-review" / "session_config.json";
  fs::create_directories(config.parent_path());
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the player starts.
  std::ofstream(config) << json{{"start_playback_on_open", false},
                                {"window", {{"x", 100}, {"y", 100}, {"w", 900}, {"h", 600}, {"max_x", 0}, {"max_y", 0},
                                            {"maximized", false}}}}.dump();
  e2e::Player p(Root("openbox"), home.string(), {}, {e2e::FixtureClip()}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = StatusWhen(p, [](const json& st) { return BarDrawn(st) && st["main_menu"]["items"].contains("##MaxRestoreBtn"); });
  // The exact size shows that the written placement was used.
  EXPECT_EQ(s["window"]["size"], json::array({900, 600})) << s["window"].dump();
  ASSERT_TRUE(s["main_menu"]["items"].contains("##MaxRestoreBtn")) << s["main_menu"].dump();
  EXPECT_FALSE(s["viewport"].value("maximised", true));

  // A reference into s, so the click has to be made before s is assigned again.
  const json& r = s["main_menu"]["items"]["##MaxRestoreBtn"];
  ASSERT_TRUE(p.ClickWindow(int((r[0].get<double>() + r[2].get<double>()) / 2),
                            int((r[1].get<double>() + r[3].get<double>()) / 2), 1));
  s = StatusWhen(p, [](const json& st) { return st["viewport"].value("maximised", false); });
  ASSERT_TRUE(s["viewport"].value("maximised", false)) << s["viewport"].dump();

  p.Request({{"cmd", "set-fullscreen"}, {"value", true}});
  s = StatusWhen(p, Fullscreen);
  EXPECT_TRUE(Fullscreen(s));
  p.Request({{"cmd", "set-fullscreen"}, {"value", false}});
  // All three are awaited together because the window may leave fullscreen before it is maximised
  // again.
  s = StatusWhen(p, [](const json& st) {
    return !Fullscreen(st) && BarDrawn(st) && st["viewport"].value("maximised", false);
  });
  EXPECT_FALSE(Fullscreen(s));
  EXPECT_TRUE(s["viewport"].value("maximised", false)) << p.Log();

  // The bar's close button takes the normal close road.
  s = StatusWhen(p, [](const json& st) { return BarDrawn(st) && st["main_menu"]["items"].contains("##CloseBtn"); });
  const json& c = s["main_menu"]["items"]["##CloseBtn"];
  ASSERT_TRUE(p.ClickWindow(int((c[0].get<double>() + c[2].get<double>()) / 2),
                            int((c[1].get<double>() + c[3].get<double>()) / 2), 1));
  // Waiting for the exit comes before the configuration is read, so that the file holds what this
  // run saved at its close.
  EXPECT_EQ(p.WaitExit(20), 0) << p.Log();

  // Closed maximised: kept so, with the normal rectangle it restores to, and
  // the next run starts maximised.
  std::ifstream in(config);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, broken text gives a discarded value that is not an object, and the
  // next assertion prints the text.
  const json kept = json::parse(text.str(), nullptr, false);
  ASSERT_TRUE(kept.is_object() && kept.contains("window")) << text.str();
  EXPECT_TRUE(kept["window"].value("maximized", false)) << kept.dump();
  // The window closed maximised, yet 900 x 600 is kept, not the size of the screen.
  EXPECT_EQ(kept["window"].value("w", 0), 900) << kept.dump();
  EXPECT_EQ(kept["window"].value("h", 0), 600) << kept.dump();
  // Uses the same home as the first player but another root, so the saved placement is what
  // carries over.
  e2e::Player again(Root("openbox-again"), home.string(), {}, {}, true);
  ASSERT_TRUE(again.Connect(30)) << again.Output();
  s = StatusWhen(again, [](const json& st) { return st["window"].value("maximized", false); });
  EXPECT_TRUE(s["window"].value("maximized", false)) << s["window"].dump();
  EXPECT_EQ(again.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(again.WaitExit(20), 0);
}

}  // namespace
