// An idle player does not draw the same picture again on its once-a-second
// wake-ups: the picture on screen must stay the right one through them, come
// back whole when another window has covered it, and change at once when a
// seek asks for another frame.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

// After the test framework: Xlib's macros (None, Bool, ...) would break it.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Halves {
  e2e::Rgb top, bottom;
  bool read = false;
};

Halves WindowHalves(e2e::Player& p) {
  Halves h;
  int w = 0, hh = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadViewer(w, hh, rgb) || w <= 0 || hh <= 0) return h;
  h.top = p.WindowPixel(rgb, w, w / 2, hh / 4);
  h.bottom = p.WindowPixel(rgb, w, w / 2, 3 * hh / 4);
  h.read = true;
  return h;
}

bool Matches(const Halves& h, const e2e::HalfColours& want) {
  return h.read && e2e::Near(h.top, want.top, 8) && e2e::Near(h.bottom, want.bottom, 8);
}

::testing::AssertionResult ShowsFrame(e2e::Player& p, const std::string& clip, int frame, double seconds) {
  const e2e::HalfColours want = e2e::DecodedHalves(clip, frame);
  const auto t0 = Clock::now();
  Halves h;
  while (SecondsSince(t0) < seconds) {
    h = WindowHalves(p);
    if (Matches(h, want)) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ::testing::AssertionFailure() << "frame " << frame << ": window shows top " << e2e::Text(h.top)
                                       << " bottom " << e2e::Text(h.bottom) << ", decoded top " << e2e::Text(want.top)
                                       << " bottom " << e2e::Text(want.bottom);
}

// Lays a plain window over the whole screen for a moment and takes it away.
void CoverTheScreen() {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const int s = DefaultScreen(d);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = WhitePixel(d, s);
  const Window w = XCreateWindow(d, RootWindow(d, s), 0, 0, unsigned(DisplayWidth(d, s)), unsigned(DisplayHeight(d, s)),
                                 0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(d, w);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  XDestroyWindow(d, w);
  XSync(d, False);
  XCloseDisplay(d);
}

TEST(PlayerE2E, AnIdlePictureStaysRightThroughWakeUpsCoveringAndSeeks) {
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("idle_picture"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(p.Request({{"cmd", "seek"}, {"frame", 20}}).is_object());
  ASSERT_TRUE(ShowsFrame(p, clip, 20, 20)) << p.Log();

  // No request for three seconds: the loop wakes only by its time-out, and
  // every read-back in that time shows frame 20.
  const e2e::HalfColours twenty = e2e::DecodedHalves(clip, 20);
  const auto t0 = Clock::now();
  int reads = 0;
  while (SecondsSince(t0) < 3.0) {
    const Halves h = WindowHalves(p);
    EXPECT_TRUE(Matches(h, twenty)) << "at " << SecondsSince(t0) << " s: top " << e2e::Text(h.top);
    ++reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GT(reads, 10);

  // A covered window comes back with its picture, though nothing else
  // happened: the window system's request to redraw it is a reason to draw.
  CoverTheScreen();
  EXPECT_TRUE(ShowsFrame(p, clip, 20, 5)) << p.Log();

  // After the idle time a seek is drawn at once, and so is the next.
  for (int frame : {41, 9}) {
    ASSERT_TRUE(p.Request({{"cmd", "seek"}, {"frame", frame}}).is_object());
    EXPECT_TRUE(ShowsFrame(p, clip, frame, 20)) << p.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(ShowsFrame(p, clip, frame, 0.5));
  }
  ASSERT_TRUE(p.Request({{"cmd", "quit"}}).is_object());
  EXPECT_EQ(p.WaitExit(20), 0);
}

}  // namespace
