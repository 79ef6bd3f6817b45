// The loading spinner in the real player: while a clip that is slow to decode
// has no picture yet the viewer shows the spinner (read back in the window in
// its colours, and the redraw asks for it); once the picture is up it is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-loading-spinner" / leaf).string();
}

// A large grey-noise EXR: noise barely compresses, so its first decode takes
// long enough to see, and grey never looks like the spinner's blue.
std::string SlowExr() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "fixtures-e2e";
  fs::create_directories(dir);
  const fs::path out = dir / "spinner_slow_noise.0001.exr";
  const e2e::FixtureLock fixture_lock(dir.string());
  if (fs::exists(out)) return out.string();
  const std::string cmd = "oiiotool --pattern noise:type=uniform:min=0:max=0.8:mono=1 6144x4096 3 -d half "
                          "--compression zip -o '" + out.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return std::string();
  return out.string();
}

// The Dark skin's spinner (accent) colour.
const e2e::Rgb kSpinner{0x8F, 0xB0, 0xFF};

// Pixels near the spinner's colour in the box of half-size `half` around the
// middle of the viewer.
int SpinnerPixels(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, int h, int half) {
  int n = 0;
  for (int y = h / 2 - half; y < h / 2 + half; ++y)
    for (int x = w / 2 - half; x < w / 2 + half; ++x)
      if (x >= 0 && y >= 0 && x < w && y < h && e2e::Near(p.WindowPixel(rgb, w, x, y), kSpinner, 30)) ++n;
  return n;
}

int FrameA(const nlohmann::json& s) {
  if (!s.contains("viewport")) return -1;
  return s["viewport"].value("frame_a", -1);
}

std::string Animation(const nlohmann::json& s) {
  if (!s.contains("redraw")) return "";
  return s["redraw"].value("animation", "");
}

TEST(SpinnerE2E, ShownWhileTheFirstPictureDecodesAndGoneOnceItIsUp) {
  const std::string clip = SlowExr();
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("slow"), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  // The clip is opened once the window shows the empty viewer, so that the
  // whole decode happens on screen.
  bool on_screen = false;
  for (int i = 0; i < 200 && !on_screen; ++i) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (p.ReadViewer(w, h, rgb))
      on_screen = std::any_of(rgb.begin(), rgb.end(), [](unsigned char c) { return c > 60; });
    if (!on_screen) p.Request({{"cmd", "status"}});
  }
  ASSERT_TRUE(on_screen) << "the empty viewer never showed";
  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", clip}})["status"], "ok");

  // Until the picture is up, look for the spinner in the window.
  bool asked = false, drawn = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  nlohmann::json st;
  while (std::chrono::steady_clock::now() < until) {
    st = p.Request({{"cmd", "status"}});
    if (FrameA(st) >= 0) break;
    if (Animation(st) == "spinner") {
      asked = true;
      int w = 0, h = 0;
      std::vector<unsigned char> rgb;
      if (p.ReadViewer(w, h, rgb) && SpinnerPixels(p, rgb, w, h, 45) > 40) {
        drawn = true;
        break;
      }
    }
  }
  EXPECT_TRUE(asked) << st.dump();
  EXPECT_TRUE(drawn) << "the spinner's arc was not seen in the viewer";

  st = p.RequestUntil({{"cmd", "status"}},
                      [](const nlohmann::json& s) { return FrameA(s) >= 0 && Animation(s) != "spinner"; }, 60);
  ASSERT_GE(FrameA(st), 0) << st.dump();
  EXPECT_NE(Animation(st), "spinner");
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadViewer(w, h, rgb));
  EXPECT_EQ(SpinnerPixels(p, rgb, w, h, 45), 0) << "the spinner stays over the picture";
}

}  // namespace
