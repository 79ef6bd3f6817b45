// What the player draws over the picture, seen as a user sees it: a notice
// about an unreadable file shows in the viewer and in "status" and goes on
// "Dismiss"; framing guides set over automation darken the bands outside the
// mask's frame and draw their lines where "get-guides" says.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Window {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

bool Read(e2e::Player& p, Window& win) { return p.ReadWindow(win.w, win.h, win.rgb) && win.w > 0 && win.h > 0; }

e2e::Rgb Pixel(e2e::Player& p, const Window& win, double x, double y) {
  return p.WindowPixel(win.rgb, win.w, int(x), int(y));
}

// Waits until `pred` holds for a fresh window read-back.
bool WaitWindow(e2e::Player& p, Window& win, const std::function<bool(const Window&)>& pred, double seconds) {
  const auto t0 = Clock::now();
  while (SecondsSince(t0) < seconds) {
    if (Read(p, win) && pred(win)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(ViewerOverlaysE2E, UnreadableFileNoticeAndFramingGuides) {
  const fs::path dir = Root("viewer_overlays");
  fs::create_directories(dir);
  const fs::path bad = dir / "not_a_picture.exr";
  {
    std::ofstream out(bad, std::ios::binary);
    for (int i = 0; i < 4096; ++i) out.put(char((i * 37 + 11) & 0xFF));
  }
  const std::string clip = e2e::FixtureClip();
  e2e::Player p(Root("viewer_overlays_run"), {});
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  // The notice: in "status" with its text, and on screen as a card window.
  p.Request({{"cmd", "open"}, {"path", bad.string()}});
  json n = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) {
        return s.contains("viewer_notices") && s["viewer_notices"]["notices"] == json({"media"}) &&
               !s["viewer_notices"]["cards"].empty();
      },
      20)["viewer_notices"];
  ASSERT_EQ(n["notices"], json({"media"})) << n.dump();
  const json card = n["cards"][0];
  EXPECT_EQ(card["text"], "This file is not a picture or a movie Vestrel Review can read: not_a_picture.exr");
  EXPECT_EQ(n["count_text"], "1 notice");
  ASSERT_EQ(card["buttons"].size(), 1u);
  EXPECT_EQ(card["buttons"][0]["label"], "Dismiss");
  const json box = card["box"];
  ASSERT_TRUE(box.is_object()) << n.dump();
  // A point of the card's fill, left of its text, unlike the viewer beside the card.
  const double px = box["x"].get<double>() + 4, py = box["y"].get<double>() + box["h"].get<double>() / 2;
  Window win;
  ASSERT_TRUE(WaitWindow(
      p, win, [&](const Window& w) { return !e2e::Near(Pixel(p, w, px, py), Pixel(p, w, px - 10, py), 4); }, 10))
      << "no notice card at " << px << "," << py << ": " << e2e::Text(Pixel(p, win, px, py));
  const e2e::Rgb under = Pixel(p, win, px, py);

  // "Dismiss" takes it away, from the status and from the screen.
  const json rect = card["buttons"][0]["rect"];
  ASSERT_TRUE(p.ClickWindow(int(rect["x"].get<double>() + rect["w"].get<double>() / 2),
                            int(rect["y"].get<double>() + rect["h"].get<double>() / 2), 1));
  n = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["viewer_notices"]["notices"].empty(); },
                     10)["viewer_notices"];
  EXPECT_EQ(n["notices"], json::array()) << n.dump();
  EXPECT_EQ(n["count_text"], "0 notices");
  EXPECT_TRUE(WaitWindow(
      p, win, [&](const Window& w) { return !e2e::Near(Pixel(p, w, px, py), under, 4); }, 10));

  // The guides over a 4:3 clip with the 2.39 mask: bands above and below.
  json r = p.Request({{"cmd", "open"}, {"path", clip}});
  ASSERT_EQ(r["status"], "ok") << r.dump();
  const e2e::HalfColours halves = e2e::DecodedHalves(clip, 0);

  // The headline names the picture's size and is drawn where it says.
  const json hud = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s["viewer_notices"]["hud"]["resolution"] == "320\xC3\x97" "240"; },
      20)["viewer_notices"]["hud"];
  EXPECT_EQ(hud["resolution"], "320\xC3\x97" "240") << hud.dump();
  EXPECT_EQ(hud["size"], "320\xC3\x97" "240");
  EXPECT_EQ(hud["aside"], "");
  ASSERT_TRUE(hud["rect"].is_object()) << hud.dump();
  {
    const double x0 = hud["rect"]["x"].get<double>(), y0 = hud["rect"]["y"].get<double>();
    const double w = hud["rect"]["w"].get<double>(), h = hud["rect"]["h"].get<double>();
    // The size ends the line: its right part holds light glyphs, even where
    // a folded panel bar dims them (the picture's green has little red or blue).
    auto light_pixels = [&](const Window& win) {
      int n = 0;
      for (int y = int(y0); y < int(y0 + h); ++y)
        for (int x = int(x0 + 0.6 * w); x < int(x0 + w); ++x) {
          const e2e::Rgb c = Pixel(p, win, x, y);
          if (c.r > 90 && c.b > 90) ++n;
        }
      return n;
    };
    EXPECT_TRUE(WaitWindow(p, win, [&](const Window& w) { return light_pixels(w) > 20; }, 10))
        << "no headline text in " << hud["rect"].dump();
  }
  r = p.Request({{"cmd", "get-guides"}});
  EXPECT_EQ(r["guides"], json({{"on", false}, {"mask", "none"}, {"safe_areas", false}, {"center_cross", false},
                              {"opacity", 60}}));
  r = p.Request({{"cmd", "set-guides"}, {"mask", "2.39"}, {"opacity", 100.4}});
  EXPECT_EQ(r, json({{"cmd", "set-guides"}, {"reason", "'opacity' must be a number from 0 to 100"},
                     {"status", "error"}}));
  r = p.Request({{"cmd", "set-guides"}, {"mask", "2.39"}, {"center_cross", true}, {"opacity", 60}});
  ASSERT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["guides"]["mask"], "2.39");
  ASSERT_TRUE(r.contains("rects")) << r.dump();
  const json pic = r["rects"]["picture"], frame = r["rects"]["frame"];
  EXPECT_NEAR(pic["w"].get<double>() / pic["h"].get<double>(), 4.0 / 3.0, 0.01);
  EXPECT_NEAR(frame["w"].get<double>() / frame["h"].get<double>(), 2.39, 0.01);
  ASSERT_EQ(r["rects"]["bands"].size(), 2u);
  EXPECT_EQ(r["rects"]["band_alpha"], 153);

  const double cx = pic["x"].get<double>() + pic["w"].get<double>() / 4;  // clear of the cross
  const double band_y = pic["y"].get<double>() + (frame["y"].get<double>() - pic["y"].get<double>()) / 2;
  const double inside_y = frame["y"].get<double>() + frame["h"].get<double>() / 4;
  const double line_y = std::floor(frame["y"].get<double>());
  const e2e::Rgb top = halves.top;
  const bool seen = WaitWindow(
      p, win,
      [&](const Window& w) {
        const e2e::Rgb b = Pixel(p, w, cx, band_y);
        const e2e::Rgb in = Pixel(p, w, cx, inside_y);
        const e2e::Rgb shaded{top.r * 102 / 255, top.g * 102 / 255, top.b * 102 / 255};
        return e2e::Near(in, top, 10) && e2e::Near(b, shaded, 10);
      },
      20);
  EXPECT_TRUE(seen) << "band " << e2e::Text(Pixel(p, win, cx, band_y)) << " inside "
                    << e2e::Text(Pixel(p, win, cx, inside_y)) << " top colour " << e2e::Text(top);
  // The frame's edge carries the light line.
  const e2e::Rgb line = Pixel(p, win, cx, line_y);
  EXPECT_GT(line.r + line.g + line.b, 3 * 200) << e2e::Text(line);
  // The cross at the frame's centre.
  const json cross = r["rects"]["cross"];
  const e2e::Rgb centre = Pixel(p, win, std::floor(cross["x"].get<double>()) + cross["arm"].get<double>() / 2,
                                std::floor(cross["y"].get<double>()));
  EXPECT_GT(centre.r + centre.g + centre.b, 3 * 200) << e2e::Text(centre);

  // "off" takes the bands away again.
  r = p.Request({{"cmd", "set-guides"}, {"off", true}});
  EXPECT_EQ(r["guides"]["on"], false);
  EXPECT_TRUE(WaitWindow(
      p, win, [&](const Window& w) { return e2e::Near(Pixel(p, w, cx, band_y), top, 10); }, 10))
      << e2e::Text(Pixel(p, win, cx, band_y));
}

}  // namespace
