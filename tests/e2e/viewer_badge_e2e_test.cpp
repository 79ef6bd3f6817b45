// What the real player draws at the picture's edges in the "Viewport" window:
// the viewer badge at the picture's bottom-right (its status record, its
// pixels and its click that toggles full quality), and the panel edge
// indicators while the panels are hidden in full screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-viewer-badge" / leaf).string();
}

// A flat still (one colour, so anything drawn over it shows) at `size`.
std::string FlatStill(const std::string& name, const std::string& size, const std::string& colour) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "fixtures-e2e";
  fs::create_directories(dir);
  const fs::path out = dir / (name + ".png");
  const e2e::FixtureLock fixture_lock(dir.string());
  if (fs::exists(out)) return out.string();
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + colour + ":s=" + size +
                          " -frames:v 1 '" + out.string() + "'";
  if (std::system(cmd.c_str()) != 0) return std::string();
  return out.string();
}

bool BadgeDrawn(const nlohmann::json& s) {
  if (!s.contains("memory") || !s["memory"].contains("smart")) return false;
  const nlohmann::json& smart = s["memory"]["smart"];
  return smart.contains("badge_rect") && smart["badge_rect"].is_array() &&
         smart["badge_rect"][2].get<double>() > 0 && smart.value("badge_shown_frames", 0) > 0;
}

// Pixels of the window inside [x0, x1) x [y0, y1) that differ from `c` by
// more than `tolerance` in any channel.
int PixelsOff(e2e::Player& p, const std::vector<unsigned char>& rgb, int width, int x0, int y0, int x1,
              int y1, const e2e::Rgb& c, int tolerance) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (!e2e::Near(p.WindowPixel(rgb, width, x, y), c, tolerance)) ++n;
  return n;
}

// A picture larger than the screen is shown reduced: the badge says so at the
// picture's bottom-right, is seen there in the window, and a click on it
// forces full quality for the clip (without playing it); a double click
// toggles once.
TEST(ViewerBadgeOverlayE2E, ReducedBadgeIsDrawnAndItsClickTogglesFullQuality) {
  const std::string still = FlatStill("overlay_uhd_flat", "3840x2160", "0x305878");
  ASSERT_FALSE(still.empty());
  e2e::Player p(Root("badge"), {still});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const nlohmann::json st = p.RequestUntil({{"cmd", "status"}}, BadgeDrawn, 40);
  ASSERT_TRUE(BadgeDrawn(st)) << st.dump();
  const nlohmann::json& smart = st["memory"]["smart"];
  const std::string text = smart["badge"].value("text", "");
  ASSERT_EQ(text.rfind("Reduced 1/", 0), 0u) << text;
  EXPECT_EQ(smart.value("forced_full_clips", -1), 0);

  const double s0 = st["window"].value("ui_scale", 1.0);
  const auto& r = smart["badge_rect"];
  const double x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
  const auto& pic = st["viewport"]["picture_rect"];
  const double pic_x1 = pic[0].get<double>() + pic[2].get<double>();
  const double pic_y1 = pic[1].get<double>() + pic[3].get<double>();
  // The fitted picture lies inside the window, so it gives the corner.
  EXPECT_NEAR(x1, pic_x1 - 8 * s0, 1.0);
  EXPECT_NEAR(y1, pic_y1 - 8 * s0, 1.0);
  EXPECT_GT(x1 - x0, 8 * s0);
  EXPECT_GT(y1 - y0, 8 * s0);

  // On screen: the badge's box differs from the flat picture around it.
  int ww = 0, wh = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(ww, wh, rgb));
  const int bx0 = int(std::ceil(x0)) + 1, by0 = int(std::ceil(y0)) + 1;
  const int bx1 = int(std::floor(x1)) - 1, by1 = int(std::floor(y1)) - 1;
  ASSERT_LT(bx1, ww);
  ASSERT_LT(by1, wh);
  const e2e::Rgb picture = p.WindowPixel(rgb, ww, int(x0) - 20, int(0.5 * (y0 + y1)));
  EXPECT_TRUE(e2e::Near(picture, {0x30, 0x58, 0x78}, 12)) << e2e::Text(picture);
  const int area = (bx1 - bx0) * (by1 - by0);
  EXPECT_GT(PixelsOff(p, rgb, ww, bx0, by0, bx1, by1, picture, 8), area * 9 / 10)
      << "the badge's box is not seen over the picture";
  EXPECT_EQ(PixelsOff(p, rgb, ww, int(x0) - 30, by0, int(x0) - 4, by1, picture, 8), 0);

  const auto forced = [&](int n) {
    return p.RequestUntil(
        {{"cmd", "status"}},
        [n](const nlohmann::json& s) {
          return s.contains("memory") && s["memory"]["smart"].value("forced_full_clips", -1) == n;
        },
        10);
  };
  // Clicks more than the double-click distance apart, so neither is the
  // second click of a double click.
  const float cy = float(0.5 * (y0 + y1));
  ASSERT_TRUE(p.InjectClick(float(x0 + 4 * s0), cy));
  nlohmann::json after = forced(1);
  ASSERT_EQ(after["memory"]["smart"].value("forced_full_clips", -1), 1) << after["memory"]["smart"].dump();
  EXPECT_EQ(after["playback"].value("state", ""), "paused") << "the badge's click reached the picture";
  ASSERT_TRUE(p.InjectClick(float(x1 - 4 * s0), cy));
  after = forced(0);
  ASSERT_EQ(after["memory"]["smart"].value("forced_full_clips", -1), 0);

  // A double click: two presses in quick succession toggle once.
  const float cx = float(0.5 * (x0 + x1));
  ASSERT_EQ(p.DebugMouse({{"x", cx}, {"y", cy}}).value("status", ""), "ok");
  for (const bool down : {true, false, true, false})
    ASSERT_EQ(p.DebugMouse({{"down", down}}).value("status", ""), "ok");
  ASSERT_EQ(p.DebugMouse({{"release", true}}).value("status", ""), "ok");
  // Let the queued presses play out (one button change a frame) before
  // judging: two toggles would pass through 1 on their way back to 0.
  const auto drawn = [](const nlohmann::json& s) {
    return s["memory"]["smart"].value("badge_shown_frames", 0ull);
  };
  const auto start = drawn(p.Request({{"cmd", "status"}}));
  after = p.RequestUntil(
      {{"cmd", "status"}}, [&](const nlohmann::json& s) { return drawn(s) >= start + 12; }, 10);
  ASSERT_GE(drawn(after), start + 12);
  EXPECT_EQ(after["memory"]["smart"].value("forced_full_clips", -1), 1) << "a double click toggled twice";
}

// In presentation the badge is not drawn: its rectangle is zero and its count
// stands still, while its decision goes on.
TEST(ViewerBadgeOverlayE2E, PresentationDrawsNoBadge) {
  const std::string still = FlatStill("overlay_uhd_flat", "3840x2160", "0x305878");
  ASSERT_FALSE(still.empty());
  e2e::Player p(Root("badge-presentation"), {still});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(BadgeDrawn(p.RequestUntil({{"cmd", "status"}}, BadgeDrawn, 20)));
  ASSERT_EQ(p.Request({{"cmd", "set-presentation"}, {"value", true}}).value("status", ""), "ok");
  const nlohmann::json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const nlohmann::json& s) {
        return s.contains("viewport") && s["viewport"].value("presentation", false) && s.contains("memory") &&
               s["memory"]["smart"]["badge_rect"] == nlohmann::json::array({0, 0, 0, 0});
      },
      10);
  ASSERT_TRUE(st["viewport"].value("presentation", false)) << st["viewport"].dump();
  const nlohmann::json& smart = st["memory"]["smart"];
  EXPECT_EQ(smart["badge_rect"], nlohmann::json::array({0, 0, 0, 0}));
  EXPECT_TRUE(smart["badge"].value("visible", false));
  const auto frames = smart.value("badge_shown_frames", 0ull);
  const nlohmann::json later = p.Request({{"cmd", "status"}});
  EXPECT_EQ(later["memory"]["smart"].value("badge_shown_frames", 0ull), frames);
}

// Pixels of a viewer read-back in [x0, x1) x [y0, y1) brighter than the
// black viewer ground.
int LitPixels(e2e::Player& p, const std::vector<unsigned char>& rgb, int width, int x0, int y0, int x1,
              int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const e2e::Rgb c = p.WindowPixel(rgb, width, x, y);
      if (std::max({c.r, c.g, c.b}) > 8) ++n;
    }
  return n;
}

// Windowed with the panels docked, the viewer's edges are bare; in full
// screen, where the panels hide, the left and right edges carry the arrows
// that say a panel can be pulled in there.
TEST(PanelEdgeIndicatorsE2E, ArrowsShowOnlyWhilePanelsAreHidden) {
  e2e::Player p(Root("edges"), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // The triangles span 6 s0 across and 8 s0 along the edge, s0 >= 1.5.
  const auto left = [&] { return LitPixels(p, rgb, w, 0, h / 2 - 6, 9, h / 2 + 7); };
  const auto right = [&] { return LitPixels(p, rgb, w, w - 9, h / 2 - 6, w, h / 2 + 7); };
  ASSERT_TRUE(p.ReadViewer(w, h, rgb)) << "no viewer on screen";
  EXPECT_EQ(left(), 0);
  EXPECT_EQ(right(), 0);

  ASSERT_EQ(p.Request({{"cmd", "set-fullscreen"}, {"value", true}}).value("status", ""), "ok");
  // The window grows to the screen over a few frames: the read-back counts
  // once the arrows show and the ground past them is bare.
  bool seen = false;
  for (int i = 0; i < 100 && !seen; ++i) {
    p.Request({{"cmd", "status"}});  // a turn of the loop between read-backs
    seen = p.ReadViewer(w, h, rgb) && left() > 0 && right() > 0 &&
           LitPixels(p, rgb, w, 20, h / 2 - 6, 40, h / 2 + 7) == 0;
  }
  EXPECT_TRUE(seen) << "no edge arrows in full screen";
  // Just inside, past the tab, the ground is bare again.
  EXPECT_EQ(LitPixels(p, rgb, w, 20, h / 2 - 6, 40, h / 2 + 7), 0);
}

}  // namespace
