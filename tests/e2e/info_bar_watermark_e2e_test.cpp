// The info bar under the image and the viewport watermark in the real player:
// View > "Info Bar Under the Image" shows the band below the picture with the
// kept templates expanded for the frame on screen, and keeps the choice; a kept
// watermark with frame and time tokens is drawn in its cell in opaque white and
// ticks with the clock on its own, and the
// viewport menu's "Watermark > Show Watermark" switches it off and keeps that;
// a floating mark stays put while paused, and the same menu tiles it over the
// picture and fixes it in the centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path Work() { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-info-marks"; }

json ReadJson(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str(), nullptr, false);
}

std::pair<int, int> Centre(const json& r) {
  return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
}

// Pixels of the window inside [x0, x1) x [y0, y1) that are near white.
int WhitePixels(const std::vector<unsigned char>& rgb, int width, int height, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
      const unsigned char* px = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      if (px[0] > 200 && px[1] > 200 && px[2] > 200) ++n;
    }
  }
  return n;
}

// Pixels whose colour differs from the one at (bx, by) by more than a little.
int DifferentPixels(const std::vector<unsigned char>& rgb, int width, int x0, int y0, int x1, int y1, int bx, int by) {
  const unsigned char* b = &rgb[(size_t(by) * size_t(width) + size_t(bx)) * 3];
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const unsigned char* px = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      if (std::abs(px[0] - b[0]) + std::abs(px[1] - b[1]) + std::abs(px[2] - b[2]) > 60) ++n;
    }
  }
  return n;
}


// Right-clicks the picture, opens "Watermark" in the viewport menu and
// clicks `item` in it.
::testing::AssertionResult ClickWatermarkItem(e2e::Player& p, int cx, int cy, const std::string& item) {
  if (!p.ClickWindow(cx, cy, 3)) return ::testing::AssertionFailure() << "right click failed";
  // The menu may move on the frames after it first shows (kept inside the
  // window): its Watermark row counts once two reads agree.
  json last_rect;
  json st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    if (!s["main_menu"]["context"].value("open", false) || !s["main_menu"]["context"]["items"].contains("Watermark"))
      return false;
    const json rect = s["main_menu"]["context"]["items"]["Watermark"];
    const bool settled = rect == last_rect;
    last_rect = rect;
    return settled;
  }, 10);
  if (!st["main_menu"]["context"]["items"].contains("Watermark"))
    return ::testing::AssertionFailure() << "no viewport menu: " << st["main_menu"]["context"].dump();
  const auto [mx, my] = Centre(st["main_menu"]["context"]["items"]["Watermark"]);
  st = e2e::OpenContextSubmenu(p, mx, my, item, 15);
  if (!st["main_menu"]["context"]["items"].contains(item))
    return ::testing::AssertionFailure() << "no item " << item << ": " << st["main_menu"]["context"].dump();
  const auto [sx, sy] = Centre(st["main_menu"]["context"]["items"][item]);
  // Along the submenu's row first, so the pointer does not leave it on the way.
  p.MovePointer(sx, my);
  p.MovePointer(sx, sy);
  if (!p.ClickWindow(sx, sy, 1)) return ::testing::AssertionFailure() << "click on " << item << " failed";
  return ::testing::AssertionSuccess();
}

TEST(InfoBarWatermarkE2E, InfoBarFromViewMenuAndKeptWatermark) {
  const std::string clip = e2e::FrameCodedClip("info_marks_480x120_48f.mp4", 480, 120, "24", 48);
  const fs::path home = Work() / "home";
  fs::remove_all(home);
  const fs::path config_dir = home / "config" / "vestrel-review";
  fs::create_directories(config_dir);
  {
    json cfg;
    cfg["info_bar_enabled"] = false;
    cfg["info_bar"] = {{"top_left", "{clip}"},   {"top_center", ""}, {"top_right", "{resolution}"},
                       {"bottom_left", "{frame}  {timecode}"}, {"bottom_center", "{Status}"},
                       {"bottom_right", "{fps} fps {nope}"}, {"scale", 1.0}, {"background", true}};
    cfg["show_watermark"] = true;
    cfg["watermark_source"] = 1;
    cfg["watermark_custom_text"] = "WM {frame} {time}";
    cfg["watermark_pos_mode"] = 0;
    cfg["watermark_cell"] = 0;
    cfg["watermark_opacity"] = 1.0;
    cfg["watermark_scale"] = 2.0;
    cfg["watermark_legibility"] = "off";
    std::ofstream(config_dir / "session_config.json") << cfg.dump();
  }
  e2e::Player p((Work() / "run").string(), home.string(), {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", clip}})["status"], "ok");
  json shown = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["viewport"].value("decoded_width", 0) == 480;
  }, 30);
  ASSERT_EQ(shown["viewport"]["decoded_width"], 480) << shown["viewport"].dump();
  ASSERT_EQ(p.Request({{"cmd", "pause"}})["status"], "ok");
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 10}})["status"], "ok");

  // The kept watermark is drawn for the frame on screen, 15 px into the
  // picture's top-left corner.
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["watermark"].value("drawn", false) && s["watermark"].value("text", "").rfind("WM 1011 ", 0) == 0;
  }, 30);
  const std::string text = st["watermark"]["text"];
  ASSERT_EQ(text.rfind("WM 1011 ", 0), 0u) << st["watermark"].dump();
  ASSERT_EQ(text.size(), std::string("WM 1011 hh:mm:ss").size()) << text;
  EXPECT_EQ(text[10], ':');
  EXPECT_EQ(st["watermark"]["pos_mode"], "fixed");
  EXPECT_EQ(st["watermark"]["cell_label"], "Top Left");
  EXPECT_EQ(st["watermark"]["source"], "custom_text");
  EXPECT_EQ(st["watermark"]["tiles"], 0);
  const json pic = st["viewport"]["picture_rect"];
  const json wm = st["watermark"]["rect"];
  ASSERT_TRUE(wm.is_array()) << st["watermark"].dump();
  EXPECT_NEAR(wm[0].get<double>(), pic[0].get<double>() + 15, 0.01);
  EXPECT_NEAR(wm[1].get<double>(), pic[1].get<double>() + 15, 0.01);

  // Nothing is drawn under the picture yet.
  EXPECT_EQ(st["viewport"]["info_bar"]["enabled"], false) << st["viewport"].dump();
  EXPECT_EQ(st["viewport"]["info_bar"]["drawn"], false);
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  const int px0 = int(pic[0].get<double>()), py0 = int(pic[1].get<double>());
  const int px1 = px0 + int(pic[2].get<double>()), py1 = py0 + int(pic[3].get<double>());
  // The opaque white text shows in its box; the flat blue picture has no white.
  EXPECT_GT(WhitePixels(rgb, w, h, int(wm[0].get<double>()), int(wm[1].get<double>()), int(wm[2].get<double>()),
                        int(wm[3].get<double>())),
            20);
  EXPECT_EQ(WhitePixels(rgb, w, h, px0 + 4, (py0 + py1) / 2 + 40, px1 - 4, py1 - 4), 0);
  const int below = DifferentPixels(rgb, w, px0, py1 + 2, px1, std::min(h, py1 + 60), px0, py1 + 30);

  // The clock in the mark ticks on screen while nothing asks for a frame:
  // only the window is read meanwhile, no request reaches the player.
  {
    const int x0 = int(wm[0].get<double>()), y0 = int(wm[1].get<double>());
    const int x1 = int(wm[2].get<double>()), y1 = int(wm[3].get<double>());
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    // Two changes, so the clock is seen to go on rather than catch up once.
    std::vector<unsigned char> base = rgb;
    int changes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (changes < 2 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
      std::vector<unsigned char> now;
      int nw = 0, nh = 0;
      if (p.ReadWindow(nw, nh, now) && nw == w && nh == h) {
        bool changed = false;
        for (int y = y0; y < y1 && !changed; ++y)
          for (int x = x0; x < x1 && !changed; ++x) {
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
            changed = std::abs(int(now[i]) - int(base[i])) > 60;
          }
        if (changed) {
          ++changes;
          base = std::move(now);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool ticked = changes == 2;
    EXPECT_TRUE(ticked) << "the time in the watermark did not change on screen";
  }

  // View > "Info Bar Under the Image".
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["main_menu"].value("drawn", false) && s["main_menu"]["titles"].contains("View");
  }, 20);
  auto [tx, ty] = Centre(st["main_menu"]["titles"]["View"]);
  ASSERT_TRUE(p.ClickWindow(tx, ty, 1));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["main_menu"].value("open", "") == "View" && s["main_menu"]["items"].contains("Info Bar Under the Image");
  }, 10);
  ASSERT_TRUE(st["main_menu"]["items"].contains("Info Bar Under the Image")) << st["main_menu"].dump();
  auto [ix, iy] = Centre(st["main_menu"]["items"]["Info Bar Under the Image"]);
  ASSERT_TRUE(p.ClickWindow(ix, iy, 1));

  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["viewport"]["info_bar"].value("drawn", false);
  }, 20);
  const json bar = st["viewport"]["info_bar"];
  ASSERT_EQ(bar["drawn"], true) << st["viewport"].dump();
  EXPECT_EQ(bar["enabled"], true);
  ASSERT_EQ(bar["texts"].size(), 6u);
  EXPECT_EQ(bar["texts"][0], "info_marks_480x120_48f");
  EXPECT_EQ(bar["texts"][1], "");
  EXPECT_EQ(bar["texts"][2], "480x120");
  EXPECT_EQ(bar["texts"][3], "1011  00:00:42:03");
  EXPECT_EQ(bar["texts"][4], "Pending");
  EXPECT_EQ(bar["texts"][5], "24 fps {nope}");
  const json band = bar["band"];
  ASSERT_TRUE(band.is_array());
  EXPECT_GT(band[1].get<double>(), pic[1].get<double>() + pic[3].get<double>());
  EXPECT_LE(band[3].get<double>(), double(h));
  EXPECT_GE(band[0].get<double>(), pic[0].get<double>() - 0.5);

  // The band (background and texts) is on screen below the picture.
  ASSERT_TRUE(p.RequestUntil({{"cmd", "status"}}, [&](const json&) {
    return p.ReadWindow(w, h, rgb) &&
           DifferentPixels(rgb, w, px0, py1 + 2, px1, std::min(h, py1 + 60), px0, py1 + 30) > below + 200;
  }, 10).is_object());
  const int bx0 = int(band[0].get<double>()) + 2, by0 = int(band[1].get<double>()) + 2;
  const int bx1 = int(band[2].get<double>()) - 2, by1 = int(band[3].get<double>()) - 2;
  EXPECT_GT(DifferentPixels(rgb, w, bx0, by0, bx1, by1, bx0, by0), 100) << "no text in the band";
  {
    std::ofstream ppm(Work() / "info_bar.ppm", std::ios::binary);
    ppm << "P6\n" << w << " " << h << "\n255\n";
    ppm.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
  }

  // Both choices are kept.
  json kept = ReadJson(config_dir / "session_config.json");
  EXPECT_EQ(kept["info_bar_enabled"], true) << kept.dump();
  EXPECT_EQ(kept["info_bar"]["bottom_left"], "{frame}  {timecode}");

  // The viewport menu: Watermark > Show Watermark switches it off.
  ASSERT_TRUE(ClickWatermarkItem(p, (px0 + px1) / 2, (py0 + py1) / 2, "Show Watermark"));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["watermark"]["enabled"] == false; }, 10);
  EXPECT_EQ(st["watermark"]["enabled"], false) << st["watermark"].dump();
  EXPECT_EQ(st["watermark"]["drawn"], false);
  EXPECT_TRUE(st["watermark"]["rect"].is_null());
  kept = ReadJson(config_dir / "session_config.json");
  EXPECT_EQ(kept["show_watermark"], false);
  EXPECT_EQ(kept["info_bar_enabled"], true);
  ASSERT_TRUE(p.RequestUntil({{"cmd", "status"}}, [&](const json&) {
    return p.ReadWindow(w, h, rgb) && WhitePixels(rgb, w, h, int(wm[0].get<double>()), int(wm[1].get<double>()),
                                                  int(wm[2].get<double>()), int(wm[3].get<double>())) == 0;
  }, 10).is_object());
  EXPECT_EQ(WhitePixels(rgb, w, h, int(wm[0].get<double>()), int(wm[1].get<double>()), int(wm[2].get<double>()),
                        int(wm[3].get<double>())),
            0);
}

// Floating while paused stays put; the viewport menu tiles the mark over the
// picture and then fixes it in the centre, and each choice is kept.
TEST(InfoBarWatermarkE2E, WatermarkPlacementsFromTheViewportMenu) {
  const std::string clip = e2e::FrameCodedClip("info_marks_480x120_48f.mp4", 480, 120, "24", 48);
  const fs::path home = Work() / "home_placements";
  fs::remove_all(home);
  const fs::path config_dir = home / "config" / "vestrel-review";
  fs::create_directories(config_dir);
  std::ofstream(config_dir / "session_config.json")
      << json{{"show_watermark", true},        {"watermark_show_name", false}, {"watermark_show_email", false},
              {"watermark_show_ip", false},    {"watermark_show_time", false}, {"watermark_opacity", 1.0},
              {"watermark_legibility", "off"}, {"watermark_pos_mode", 1}}
             .dump();
  e2e::Player p((Work() / "run_placements").string(), home.string(), {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", clip}})["status"], "ok");
  ASSERT_EQ(p.Request({{"cmd", "pause"}})["status"], "ok");
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["viewport"].value("decoded_width", 0) == 480 && s["watermark"].value("drawn", false);
  }, 30);
  ASSERT_EQ(st["watermark"]["drawn"], true) << st["watermark"].dump();
  // Nothing of the user's information is switched on.
  EXPECT_EQ(st["watermark"]["text"], "CONFIDENTIAL");
  EXPECT_EQ(st["watermark"]["source"], "user_info");
  EXPECT_EQ(st["watermark"]["pos_mode"], "floating");
  const json pic = st["viewport"]["picture_rect"];
  const double px = pic[0], py = pic[1], pw = pic[2], ph = pic[3];
  const json r = st["watermark"]["rect"];
  const double w = r[2].get<double>() - r[0].get<double>(), h = r[3].get<double>() - r[1].get<double>();
  EXPECT_NEAR(r[0].get<double>(), px + 0.10 * (pw - w), 0.5);
  EXPECT_NEAR(r[1].get<double>(), py + 0.80 * (ph - h), 0.5);
  // Paused, it neither moves nor blinks.
  for (int i = 0; i < 3; ++i) {
    const json again = p.Request({{"cmd", "status"}})["watermark"];
    EXPECT_EQ(again["rect"], r);
    EXPECT_EQ(again["drawn"], true);
  }

  const int cx = int(px + pw / 2), cy = int(py + ph / 2);
  ASSERT_TRUE(ClickWatermarkItem(p, cx, cy, "Tiled (diagonal)"));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["watermark"].value("tiles", 0) > 0; }, 10);
  const json wm = st["watermark"];
  EXPECT_EQ(wm["pos_mode"], "tiled") << wm.dump();
  EXPECT_GT(wm["tiles"].get<int>(), 4);
  EXPECT_EQ(wm["tiles_truncated"], false);
  EXPECT_TRUE(wm["rect"].is_null());
  ASSERT_TRUE(wm["tile_area"].is_array()) << wm.dump();
  EXPECT_NEAR(wm["tile_area"][0].get<double>(), px, 0.01);
  EXPECT_NEAR(wm["tile_area"][2].get<double>(), px + pw, 0.01);
  EXPECT_GE(wm["tile_layouts"].get<int>(), 1);
  // Tiles cover the picture: white text shows in its left and right thirds.
  int ww = 0, wh = 0;
  std::vector<unsigned char> rgb;
  const bool tiled_on_screen = p.RequestUntil({{"cmd", "status"}}, [&](const json&) {
    return p.ReadWindow(ww, wh, rgb) && WhitePixels(rgb, ww, wh, int(px), int(py), int(px + pw / 3), int(py + ph)) > 20 &&
           WhitePixels(rgb, ww, wh, int(px + 2 * pw / 3), int(py), int(px + pw), int(py + ph)) > 20;
  }, 10).is_object();
  EXPECT_TRUE(tiled_on_screen && WhitePixels(rgb, ww, wh, int(px + 2 * pw / 3), int(py), int(px + pw), int(py + ph)) > 20);
  // A still viewport keeps the layout: no new measure or layout per frame.
  const json later = p.Request({{"cmd", "status"}})["watermark"];
  EXPECT_EQ(later["tile_measures"], wm["tile_measures"]);
  EXPECT_EQ(later["tile_layouts"], wm["tile_layouts"]);

  ASSERT_TRUE(ClickWatermarkItem(p, cx, cy, "Center"));
  // The frame of the click composed the mark before the choice; wait for the next.
  st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    const json& r = s["watermark"]["rect"];
    return s["watermark"]["pos_mode"] == "fixed" && r.is_array() &&
           std::abs((r[0].get<double>() + r[2].get<double>()) / 2 - (px + pw / 2)) < 0.5;
  }, 10);
  EXPECT_EQ(st["watermark"]["cell"], 4);
  EXPECT_EQ(st["watermark"]["fixed_pos"], 4);
  const json c = st["watermark"]["rect"];
  ASSERT_TRUE(c.is_array()) << st["watermark"].dump();
  EXPECT_NEAR((c[0].get<double>() + c[2].get<double>()) / 2, px + pw / 2, 0.5);
  EXPECT_NEAR((c[1].get<double>() + c[3].get<double>()) / 2, py + ph / 2, 0.5);
  const json kept = ReadJson(config_dir / "session_config.json");
  EXPECT_EQ(kept["watermark_pos_mode"], 0) << kept.dump();
  EXPECT_EQ(kept["watermark_cell"], 4);
  EXPECT_EQ(kept["watermark_fixed_pos"], 4);
  EXPECT_EQ(kept["show_watermark"], true);
}

// A kept logo watermark is drawn 150 px wide at its aspect ratio; a logo that
// cannot be read draws nothing but is still recorded with an empty box.
TEST(InfoBarWatermarkE2E, LogoWatermark) {
  const std::string clip = e2e::FrameCodedClip("info_marks_480x120_48f.mp4", 480, 120, "24", 48);
  const fs::path home = Work() / "home_logo";
  fs::remove_all(home);
  const fs::path config_dir = home / "config" / "vestrel-review";
  fs::create_directories(config_dir);
  const fs::path logo = Work() / "logo_red_64x32.png";
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=0xff0000:s=64x32 -frames:v 1 '" +
                         logo.string() + "'").c_str()),
            0);
  std::ofstream(config_dir / "session_config.json")
      << json{{"show_watermark", true},  {"watermark_type", 1},     {"watermark_image_path", logo.string()},
              {"watermark_pos_mode", 0}, {"watermark_cell", 0},     {"watermark_opacity", 1.0}}
             .dump();
  e2e::Player p((Work() / "run_logo").string(), home.string(), {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", clip}})["status"], "ok");
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["viewport"].value("decoded_width", 0) == 480 && s["watermark"].value("has_logo", false) &&
           s["watermark"].value("drawn", false);
  }, 30);
  ASSERT_EQ(st["watermark"]["has_logo"], true) << st["watermark"].dump() << p.Log();
  EXPECT_EQ(st["watermark"]["type"], "logo");
  EXPECT_EQ(st["watermark"]["text"], "");
  const json pic = st["viewport"]["picture_rect"];
  const json r = st["watermark"]["rect"];
  ASSERT_TRUE(r.is_array());
  EXPECT_NEAR(r[0].get<double>(), pic[0].get<double>() + 15, 0.01);
  EXPECT_NEAR(r[2].get<double>() - r[0].get<double>(), 150.0, 0.01);
  EXPECT_NEAR(r[3].get<double>() - r[1].get<double>(), 75.0, 0.01);
  // Red over the blue picture inside the box.
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const int cx = int((r[0].get<double>() + r[2].get<double>()) / 2), cy = int((r[1].get<double>() + r[3].get<double>()) / 2);
  const bool red = p.RequestUntil({{"cmd", "status"}}, [&](const json&) {
    if (!p.ReadWindow(w, h, rgb)) return false;
    const unsigned char* px = &rgb[(size_t(cy) * size_t(w) + size_t(cx)) * 3];
    return px[0] > 200 && px[1] < 60 && px[2] < 60;
  }, 10).is_object();
  const unsigned char* px = &rgb[(size_t(cy) * size_t(w) + size_t(cx)) * 3];
  EXPECT_TRUE(red && px[0] > 200 && px[1] < 60 && px[2] < 60) << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
  p.Kill();

  // The logo file is gone: nothing is drawn, the box is empty.
  fs::remove(logo);
  e2e::Player q((Work() / "run_logo_gone").string(), home.string(), {}, {}, true);
  ASSERT_TRUE(q.Connect(30)) << q.Output();
  ASSERT_EQ(q.Request({{"cmd", "open"}, {"path", clip}})["status"], "ok");
  st = q.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["viewport"].value("decoded_width", 0) == 480 && s["watermark"]["rect"].is_array();
  }, 30);
  EXPECT_EQ(st["watermark"]["has_logo"], false);
  const json e = st["watermark"]["rect"];
  ASSERT_TRUE(e.is_array()) << st["watermark"].dump();
  EXPECT_EQ(e[0], e[2]);
  EXPECT_EQ(e[1], e[3]);
  EXPECT_NE(q.Log().find("[Watermark] the logo image could not be read"), std::string::npos) << q.Log();
}

}  // namespace
