// The cache inspector in the real player: in the "Cache & Performance" tab
// of the Inspector & Tools panel, folded under its header at first, it opens
// with a click and shows its rows.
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
  // Nothing of it is drawn until its tab is brought to the front.
  nlohmann::json st = p.Request({{"cmd", "status"}});
  EXPECT_TRUE(st["inspector_cache_ui"]["views"].empty()) << st["inspector_cache_ui"].dump();
  EXPECT_EQ(st["inspector_cache_ui"].value("health", ""), "idle");
  auto tab_rect = [](const nlohmann::json& s) {
    for (const auto& panel : s["density_ui"]["panels"])
      if (panel.value("view", "") == "inspector" && panel.contains("tab_bar"))
        for (const auto& t : panel["tab_bar"]["tabs"])
          if (t.value("label", "") == "Cache & Performance") return t["rect"];
    return nlohmann::json();
  };
  st = p.RequestUntil({{"cmd", "status"}}, [&](const nlohmann::json& s) { return tab_rect(s).is_array(); }, 20);
  ASSERT_TRUE(tab_rect(st).is_array()) << st["density_ui"].dump();
  for (int attempt = 0; attempt < 4 && st["inspector_cache_ui"]["views"].empty(); ++attempt) {
    // Rest the pointer on the tab first: the panel settles under it.
    const nlohmann::json r = tab_rect(st);
    p.DebugMouse({{"x", 0.5 * (r[0].get<double>() + r[2].get<double>())},
                  {"y", 0.5 * (r[1].get<double>() + r[3].get<double>())}});
    const long frames = st["redraw"].value("frames", 0L);
    st = p.RequestUntil({{"cmd", "status"}}, [&](const nlohmann::json& s) {
      return s["redraw"].value("frames", 0L) > frames + 2 && tab_rect(s).is_array();
    }, 10);
    ASSERT_TRUE(p.InjectClickRect(tab_rect(st)));
    st = p.RequestUntil({{"cmd", "status"}}, [](const nlohmann::json& s) {
      return !s["inspector_cache_ui"]["views"].empty();
    }, 10);
  }
  ASSERT_FALSE(st["inspector_cache_ui"]["views"].empty()) << st["inspector_cache_ui"].dump();
  const nlohmann::json& view = st["inspector_cache_ui"]["views"][0];
  EXPECT_EQ(view.value("window", ""), "Inspector & Tools");
  EXPECT_EQ(view["tiers"].size(), 5u);
  EXPECT_EQ(view["rects"].size(), 23u);
  // The header is the tab body's first line, under the tab bar.
  double bar_bottom = 0;
  for (const auto& panel : st["density_ui"]["panels"])
    if (panel.value("view", "") == "inspector" && panel.contains("tab_bar"))
      bar_bottom = panel["tab_bar"]["rect"][3].get<double>();
  ASSERT_GT(bar_bottom, rect.value("y", 0.0));
  const int first_dy = int(bar_bottom - rect.value("y", 0.0)) + 6;
  // The pointer goes back to the real one for the clicks below.
  p.DebugMouse({{"release", true}});
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  // Folded: only the tab row and the header line carry text.
  const int folded = TextPixels(rgb, w, h, rect);
  // Its height follows the skin's font: try downwards until it opens.
  int text = 0;
  for (int dy = first_dy; dy <= first_dy + 60 && text <= folded + 1000; dy += 8) {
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
