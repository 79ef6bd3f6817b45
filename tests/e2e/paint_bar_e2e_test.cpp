// The paint bar in the real player: it appears over the picture with a
// drawing tool, near the picture's bottom and right above the picture in
// the window order; its undo, redo and clear act on the frame; the grip
// moves it and the place holds; its close button and the laser put it away.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "paint_bar" / leaf).string();
}

bool Ok(const json& r) { return r.value("status", "") == "ok"; }

std::size_t StrokeCount(const json& st) {
  if (!st.is_object() || !st.contains("annotations")) return 0;
  return st["annotations"]["a"].value("strokes", json::array()).size();
}

// Drawn, and listed in the window order (a new window is hidden its first frame).
bool BarDrawn(const json& s) {
  return s.contains("paint_bar") && s["paint_bar"].value("drawn", false) && s["paint_over"]["bar"].value("drawn", false);
}

json Item(const json& st, const char* name) { return st["paint_over"]["items"].value(name, json()); }

int Mid(const json& r, int i) { return static_cast<int>(std::lround((r[i].get<double>() + r[i + 2].get<double>()) / 2)); }

}  // namespace

TEST(PaintBarE2E, BarOverThePictureWithHistoryGripAndClose) {
  e2e::Player p(Root("bar"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  st = p.Request({{"cmd", "status"}});
  EXPECT_FALSE(BarDrawn(st)) << "no tool yet";

  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));
  st = p.RequestUntil({{"cmd", "status"}}, BarDrawn, 20);
  ASSERT_TRUE(BarDrawn(st)) << st["paint_bar"].dump();
  const json windows = p.Request({{"cmd", "windows"}});
  json view;
  for (const auto& v : windows["views"])
    if (v.value("view", "") == "viewport" && v.value("on_screen", false)) view = v["rect"];
  ASSERT_TRUE(view.is_object()) << windows.dump();
  const double vx = view["x"], vy = view["y"], vw = view["w"], vh = view["h"];
  json bar = st["paint_bar"]["rect"];
  ASSERT_EQ(bar.size(), 4u);
  // Centred near the viewer's bottom, inside it, and right above the picture.
  EXPECT_NEAR((bar[0].get<double>() + bar[2].get<double>()) / 2, vx + vw / 2, 2.0) << bar.dump() << view.dump();
  EXPECT_GT(bar[3].get<double>(), vy + vh - 80) << bar.dump() << view.dump();
  EXPECT_LE(bar[3].get<double>(), vy + vh - 14) << bar.dump() << view.dump();
  EXPECT_TRUE(st["paint_over"]["bar"]["order_holds"].get<bool>()) << st["paint_over"]["display_order"].dump();
  EXPECT_FALSE(st["paint_bar"]["place"]["moved"].get<bool>());
  EXPECT_EQ(st["paint_bar"]["history"]["undo"], st["paint_bar"]["history"]["redo"]) << "both unavailable";

  // A stroke, then the bar's undo, redo and clear on the frame.
  const json pic = st["viewport"]["picture_rect"];
  const float px = pic[0], py = pic[1], pw = pic[2], ph = pic[3];
  ASSERT_TRUE(p.InjectDrag(px + 0.2f * pw, py + 0.2f * ph, px + 0.5f * pw, py + 0.4f * ph, 6));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 1; }, 20);
  ASSERT_EQ(StrokeCount(st), 1u);
  const struct {
    const char* item;
    std::size_t strokes;
  } steps[] = {{"##Undo", 0}, {"##Redo", 1}, {"##ClearFrame", 0}, {"##Undo", 1}};
  for (const auto& step : steps) {
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return Item(s, step.item).is_array(); }, 20);
    const json r = Item(st, step.item);
    ASSERT_TRUE(r.is_array()) << step.item << " " << st["paint_over"]["items"].dump();
    ASSERT_TRUE(p.ClickWindow(Mid(r, 0), Mid(r, 1), 1)) << step.item;
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return StrokeCount(s) == step.strokes; }, 20);
    EXPECT_EQ(StrokeCount(st), step.strokes) << step.item;
  }

  // The grip moves the bar; the place holds afterwards.
  const json grip = st["paint_bar"]["grip"]["rect"];
  ASSERT_TRUE(grip.is_array()) << st["paint_bar"]["grip"].dump();
  bar = st["paint_bar"]["rect"];
  const int gx = Mid(grip, 0), gy = Mid(grip, 1);
  ASSERT_TRUE(p.DragWindow(gx, gy, gx - 120, gy - 150));
  st = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& s) { return BarDrawn(s) && s["paint_bar"]["place"]["moved"].get<bool>(); },
      20);
  ASSERT_TRUE(st["paint_bar"]["place"]["moved"].get<bool>()) << st["paint_bar"].dump();
  st = p.StatusSettled([](const json& s) { return s["paint_bar"]["rect"]; });
  const json moved = st["paint_bar"]["rect"];
  // Leftwards it stops 10 px inside the viewer.
  EXPECT_LT(moved[0].get<double>(), bar[0].get<double>()) << moved.dump() << bar.dump();
  EXPECT_GE(moved[0].get<double>(), vx + 9) << moved.dump() << view.dump();
  EXPECT_LE(moved[0].get<double>(), vx + 14) << moved.dump() << view.dump();
  EXPECT_NEAR(moved[1].get<double>() - bar[1].get<double>(), -150, 3) << moved.dump() << bar.dump();
  EXPECT_TRUE(st["paint_over"]["bar"]["order_holds"].get<bool>());

  // The laser puts the bar away and another tool brings it back where it was.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "laser"}})));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !BarDrawn(s); }, 20);
  EXPECT_FALSE(BarDrawn(st));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "arrow"}})));
  st = p.RequestUntil({{"cmd", "status"}}, BarDrawn, 20);
  EXPECT_EQ(st["paint_bar"]["rect"][0], moved[0]);
  EXPECT_EQ(st["paint_bar"]["rect"][1], moved[1]);

  // Close: the bar is switched off.
  const json close = st["paint_bar"]["close"];
  ASSERT_TRUE(close.is_array()) << st["paint_bar"].dump();
  ASSERT_TRUE(p.ClickWindow(Mid(close, 0), Mid(close, 1), 1));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !s["paint_bar"]["shown"].get<bool>(); }, 20);
  EXPECT_FALSE(st["paint_bar"]["shown"].get<bool>());
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !BarDrawn(s); }, 20);
  EXPECT_FALSE(BarDrawn(st));

  // View > Paint Bar brings it back.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["main_menu"].value("drawn", false) && s["main_menu"]["titles"].contains("View");
  }, 20);
  const json title = st["main_menu"]["titles"]["View"];
  ASSERT_TRUE(p.ClickWindow(Mid(title, 0), Mid(title, 1), 1)) << st["main_menu"].dump();
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["main_menu"].value("open", "") == "View" && s["main_menu"]["items"].contains("Paint Bar");
  }, 10);
  ASSERT_TRUE(st["main_menu"]["items"].contains("Paint Bar")) << st["main_menu"].dump();
  const json item = st["main_menu"]["items"]["Paint Bar"];
  ASSERT_TRUE(p.ClickWindow(Mid(item, 0), Mid(item, 1), 1));
  st = p.RequestUntil({{"cmd", "status"}}, BarDrawn, 20);
  EXPECT_TRUE(st["paint_bar"]["shown"].get<bool>());
  EXPECT_TRUE(BarDrawn(st));
}

namespace {

// A flat 320 x 240 clip of 24 frames, made once.
std::string FlatGreyClip() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e";
  fs::create_directories(dir);
  const fs::path out = dir / "flat_dark_320x240_24f.mp4";
  const e2e::FixtureLock lock(dir.string());
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const fs::path tmp = dir / ("flat_dark.tmp" + std::to_string(getpid()) + ".mp4");
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x404040:s=320x240:r=24 -frames:v 24 "
                          "-c:v libx264 -pix_fmt yuv420p '" + tmp.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

bool Reddish(const e2e::Rgb& c) { return c.r > 180 && c.g < 140 && c.b < 140; }
bool Grey(const e2e::Rgb& c) { return std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 12 && c.r < 110; }

}  // namespace

TEST(PaintBarE2E, LaserDrawsADotAndATrailThatFades) {
  const std::string clip = FlatGreyClip();
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("laser"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  st = p.StatusSettled([](const json& s) -> json { return s["viewport"]["picture_rect"]; });
  const json pic = st["viewport"]["picture_rect"];
  const int x0 = static_cast<int>(pic[0].get<double>() + 0.3 * pic[2].get<double>());
  const int y0 = static_cast<int>(pic[1].get<double>() + 0.4 * pic[3].get<double>());
  const int x1 = x0 + static_cast<int>(0.4 * pic[2].get<double>());
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "laser"}})));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_over"].value("tool", -9) == 4; }, 20);
  EXPECT_FALSE(BarDrawn(st)) << "no bar with the laser";

  // The dot follows the pointer.
  ASSERT_TRUE(p.MovePointer(x0, y0));
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool dot = false;
  for (int i = 0; i < 100 && !dot; ++i) {
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    dot = Reddish(p.WindowPixel(rgb, w, x0, y0));
    if (!dot) p.RequestUntil({{"cmd", "status"}}, [](const json&) { return true; }, 1);
  }
  ASSERT_TRUE(dot) << "no laser dot at the pointer";
  ASSERT_TRUE(Grey(p.WindowPixel(rgb, w, x1, y0))) << "nothing yet where the pointer goes";

  // Moved on and stopped: the dot is there and the old place fades back to the picture.
  ASSERT_TRUE(p.MovePointer(x1, y0));
  bool faded = false;
  for (int i = 0; i < 100 && !faded; ++i) {
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    faded = Reddish(p.WindowPixel(rgb, w, x1, y0)) && Grey(p.WindowPixel(rgb, w, x0, y0)) &&
            Grey(p.WindowPixel(rgb, w, (x0 + x1) / 2, y0));
    if (!faded) p.RequestUntil({{"cmd", "status"}}, [](const json&) { return true; }, 1);
  }
  EXPECT_TRUE(faded) << "the trail did not fade or the dot did not follow";
}
