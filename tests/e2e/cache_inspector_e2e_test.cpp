// The cache inspector in the real player: folded under its header in the
// Inspector & Tools panel at start, it opens with a click and shows its rows.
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

// Text pixels inside a rectangle of the window: far lighter than the
// panel's dark ground in every channel.
int TextPixels(const std::vector<unsigned char>& rgb, int w, int h, const nlohmann::json& r) {
  int n = 0;
  const int x0 = std::max(0, int(r.value("x", 0.0))), y0 = std::max(0, int(r.value("y", 0.0)));
  const int x1 = std::min(w, int(r.value("x", 0.0) + r.value("w", 0.0)));
  const int y1 = std::min(h, int(r.value("y", 0.0) + r.value("h", 0.0)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
      if (p[0] > 140 && p[1] > 140 && p[2] > 140) ++n;
    }
  return n;
}

TEST(CacheInspectorE2E, OpensUnderItsHeaderInTheInspectorPanel) {
  const fs::path root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "cache_inspector";
  e2e::Player p(root.string(), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  // The panels settle below the top bar once it is drawn.
  p.RequestUntil({{"cmd", "status"}}, [](const nlohmann::json& r) { return r["top_bar"].value("shown", false); }, 20);
  nlohmann::json rect;
  const nlohmann::json windows = p.RequestUntil({{"cmd", "windows"}}, [&](const nlohmann::json& r) {
    for (const auto& v : r["views"])
      if (v.value("view", "") == "inspector" && v.value("on_screen", false)) rect = v["rect"];
    return rect.is_object();
  }, 20);
  ASSERT_TRUE(rect.is_object()) << windows.dump();
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  // Folded: only the tab row and the header line carry text.
  const int folded = TextPixels(rgb, w, h, rect);
  // The header is the first line of the panel's body, below its tab row,
  // whose height follows the skin's font: try downwards until it opens.
  int text = 0;
  for (int dy = 40; dy <= 130 && text <= folded + 1000; dy += 10) {
    ASSERT_TRUE(p.ClickWindow(int(rect.value("x", 0.0)) + 40, int(rect.value("y", 0.0)) + dy, 1));
    const auto t0 = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - t0).count() < 1.5) {
      rgb.clear();
      if (p.ReadWindow(w, h, rgb) && (text = TextPixels(rgb, w, h, rect)) > folded + 1000) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  EXPECT_GT(text, folded + 1000) << "no inspector rows in " << rect.dump() << " (folded: " << folded << ")";
  EXPECT_TRUE(p.Running());
}

}  // namespace
