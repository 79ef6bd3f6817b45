// The cache inspector in the real player: folded to its title bar in the
// top-right corner at start, it opens with a click on its arrow and shows
// its rows over the viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Bright text pixels inside the inspector's column below its title bar.
int TextPixels(const std::vector<unsigned char>& rgb, int w, int h) {
  const int right = w - 8;
  const int left = right - static_cast<int>(std::min(440.0, 0.45 * w));
  int n = 0;
  for (int y = 40; y < std::min(h, 400); ++y)
    for (int x = std::max(0, left); x < right; ++x) {
      const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++n;
    }
  return n;
}

TEST(CacheInspectorE2E, OpensFromItsFoldedTitleBarAndShowsItsRows) {
  const fs::path root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "cache_inspector";
  e2e::Player p(root.string(), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  p.Request({{"cmd", "status"}});
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  // Folded at start: only the text of the bars and panels around it.
  const int folded = TextPixels(rgb, w, h);

  const int left = (w - 8) - static_cast<int>(std::min(440.0, 0.45 * w));
  // Its title bar sits 8 pixels below the top of the work area (the menu bar's bottom).
  const int top = e2e::MenuBarBottom(p.Request({{"cmd", "status"}})) + 8;
  ASSERT_TRUE(p.ClickWindow(left + 11, top + 10, 1));
  const auto t0 = Clock::now();
  int text = 0;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 10) {
    rgb.clear();
    if (p.ReadWindow(w, h, rgb) && (text = TextPixels(rgb, w, h) - folded) > 500) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GT(text, 500) << "the inspector did not open";
  EXPECT_TRUE(p.Running());
}

}  // namespace
