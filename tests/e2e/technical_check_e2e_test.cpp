// The technical check as a reviewer meets it: a numbered EXR sequence with
// one number missing, one black frame and one frame with NaN pixels is read
// into the RAM cache, and the banner over the viewer lists the three faults
// (in "status" and on screen); a click on a line goes to that frame, the
// cross closes the banner. The still decoder writes NaN samples as 0 for the
// screen; the count it keeps of them still names the frame's fault.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

fs::path Dir() {
  const fs::path d = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e" / "technical_check";
  fs::create_directories(d);
  return d;
}

// Frame `n` as a grey picture with its number drawn as twelve white or black
// boxes (bit 0 on the left); `extra` goes before the output (e.g. NaN rows).
bool WriteFrame(int n, bool black, const std::string& extra) {
  const fs::path out = Dir() / ("shot." + std::to_string(n) + ".exr");
  const e2e::FixtureLock fixture_lock(Dir().string());
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return true;
  std::string cmd = "oiiotool --create 256x240 3";
  if (!black) {
    cmd += " --fill:color=0.4,0.4,0.4 256x240+0+0";
    for (int b = 0; b < 12; ++b) {
      const char* c = ((n >> b) & 1) ? "1,1,1" : "0,0,0";
      cmd += std::string(" --fill:color=") + c + " 16x40+" + std::to_string(8 + 20 * b) + "+100";
    }
  }
  cmd += extra;
  const fs::path part = Dir() / (".part." + std::to_string(::getpid()) + "." + std::to_string(n) + ".exr");
  cmd += " -d half -o '" + part.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  fs::rename(part, out, ec);
  return !ec;
}

// 1001 to 1008 without 1005; 1003 black; the top quarter of 1007 NaN
// (the square root of -1), the rest the square roots of its values.
std::string Fixture() {
  for (int n : {1001, 1002, 1004, 1006, 1008})
    if (!WriteFrame(n, false, "")) return {};
  if (!WriteFrame(1003, true, "")) return {};
  if (!WriteFrame(1007, false, " --fill:color=-1,-1,-1 256x60+0+0 --powc 0.5")) return {};
  return (Dir() / "shot.1001.exr").string();
}

json Check(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 30) {
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return pred(s.value("technical_check", json())); },
                        seconds)
      .value("technical_check", json());
}

e2e::Rgb Pixel(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, double x, double y) {
  return p.WindowPixel(rgb, w, int(x), int(y));
}

bool Same(const e2e::Rgb& a, const e2e::Rgb& b) { return e2e::Near(a, b, 2); }

TEST(TechnicalCheckE2E, BannerListsMissingBlackAndNaNFramesAndGoesToThem) {
  const std::string first = Fixture();
  ASSERT_FALSE(first.empty()) << "oiiotool could not write the fixture";
  e2e::Player p((fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "technical_check").string(), {first});
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  // Seeking through the shot puts every frame into the RAM cache.
  const json shot = p.RequestUntil({{"cmd", "status"}},
                                   [](const json& s) { return s["playback"].value("out_point", 0) == 6; }, 30);
  ASSERT_EQ(shot["playback"].value("out_point", 0), 6) << shot["playback"].dump();
  for (int f = 0; f < 7; ++f) ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", f}})["status"], "ok");

  json tc = Check(p, [](const json& t) {
    return t.is_object() && t.value("analysed", 0) == 7 && t["lines"].size() == 3 && t["banner"].value("shown", false);
  });
  ASSERT_TRUE(tc.is_object()) << tc.dump();
  EXPECT_EQ(tc["frames"], 7) << tc.dump();
  EXPECT_EQ(tc["analysed"], 7) << tc.dump();
  EXPECT_FALSE(tc["dismissed"].get<bool>());
  ASSERT_EQ(tc["lines"].size(), 3u) << tc.dump();
  const json want = json::parse(R"J([
    {"first_number": 1005, "frame": 4, "kind": 0, "last_number": 1005, "text": "Frame 1005 missing"},
    {"first_number": 1003, "frame": 2, "kind": 1, "last_number": 1003, "text": "Frame 1003: black or empty"},
    {"first_number": 1007, "frame": 5, "kind": 2, "last_number": 1007,
     "text": "Frame 1007: NaN or infinite pixels"}
  ])J");
  EXPECT_EQ(tc["lines"], want) << tc.dump();
  EXPECT_TRUE(Check(p, [](const json& t) { return t.value("idle", false); }).value("idle", false));

  // On screen: a box with an outline, each line's text drawn inside it. The
  // status and the read-back are taken again together until they agree, as
  // a busy machine's window can trail the status by a few frames.
  json banner;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  e2e::Rgb fill;
  const auto t_read = std::chrono::steady_clock::now();
  do {
    banner = Check(p, [](const json& t) { return t.is_object() && t["banner"].value("shown", false); })["banner"];
    ASSERT_EQ(banner["line_rects"].size(), 3u) << banner.dump();
    x0 = banner["rect"][0], y0 = banner["rect"][1], x1 = banner["rect"][2], y1 = banner["rect"][3];
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    fill = Pixel(p, rgb, w, x1 - 3, y1 - 3);
  } while ((Same(Pixel(p, rgb, w, (x0 + x1) / 2, y1 - 0.5), fill) ||
            Same(Pixel(p, rgb, w, (x0 + x1) / 2, y0 + 0.5), fill)) &&
           std::chrono::steady_clock::now() - t_read < std::chrono::seconds(5));
  EXPECT_EQ(banner["more"], 0);
  ASSERT_GT(x1 - x0, 100) << banner.dump();
  EXPECT_FALSE(Same(Pixel(p, rgb, w, (x0 + x1) / 2, y1 - 0.5), fill)) << "no outline";
  EXPECT_FALSE(Same(Pixel(p, rgb, w, (x0 + x1) / 2, y0 + 0.5), fill)) << "no outline";
  for (const json& line : banner["line_rects"]) {
    int inked = 0;
    for (int y = int(line[1].get<double>()); y < int(line[3].get<double>()); ++y)
      for (int x = int(line[0].get<double>()); x < int(line[0].get<double>()) + 200; ++x)
        if (!Same(Pixel(p, rgb, w, x, y), fill)) ++inked;
    EXPECT_GT(inked, 30) << "line text missing: " << line.dump();
  }

  // The NaN line goes to its frame.
  ASSERT_TRUE(p.InjectClickRect(banner["line_rects"][2]));
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["playback"].value("currentFrame", -1) == 5; },
                           20);
  EXPECT_EQ(st["playback"].value("currentFrame", -1), 5);
  EXPECT_EQ(st["playback"].value("state", ""), "paused");

  // The cross closes the banner until another shot is watched.
  ASSERT_TRUE(p.InjectClickRect(banner["close_rect"]));
  tc = Check(p, [](const json& t) { return t.value("dismissed", false) && !t["banner"].value("shown", true); }, 20);
  EXPECT_TRUE(tc.value("dismissed", false)) << tc.dump();
  EXPECT_FALSE(tc["banner"].value("shown", true));
  EXPECT_EQ(tc["lines"].size(), 3u);
  const auto t0 = Clock::now();
  bool gone = false;
  while (!gone && std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
    if (p.ReadWindow(w, h, rgb)) gone = Same(Pixel(p, rgb, w, (x0 + x1) / 2, y1 - 0.5), Pixel(p, rgb, w, (x0 + x1) / 2, y1 + 3));
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone) << "the banner's outline is still drawn";
}


// Four frames of full-saturation colour bars with one white column, then two
// black frames: an 8-bit PNG sequence, 1001 to 1006.
std::string BarsFixture() {
  const fs::path dir = Dir() / "bars";
  fs::create_directories(dir);
  const e2e::FixtureLock fixture_lock(dir.string());
  for (int n = 1001; n <= 1006; ++n) {
    const fs::path out = dir / ("bars." + std::to_string(n) + ".png");
    std::error_code ec;
    if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) continue;
    std::string cmd = "oiiotool --create 336x240 3";
    if (n <= 1004) {
      const char* colours[7] = {"1,1,1", "1,1,0", "0,1,1", "0,1,0", "1,0,1", "1,0,0", "0,0,1"};
      for (int c = 0; c < 7; ++c)
        cmd += std::string(" --fill:color=") + colours[c] + " 48x240+" + std::to_string(48 * c) + "+0";
    }
    const fs::path part = dir / (".part." + std::to_string(::getpid()) + "." + std::to_string(n) + ".png");
    cmd += " -d uint8 -o '" + part.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    fs::rename(part, out, ec);
    if (ec) return {};
  }
  return (dir / "bars.1001.png").string();
}

bool Overlap(const json& a, const json& b) {
  if (!a.is_array() || !b.is_array() || a.size() != 4 || b.size() != 4) return false;
  return a[0].get<double>() < b[2].get<double>() && a[2].get<double>() > b[0].get<double>() &&
         a[1].get<double>() < b[3].get<double>() && a[3].get<double>() > b[1].get<double>();
}

// At the Essential level the banner sits below the floating viewer toolbar
// and its context line, not under them; the bars count only their white
// column as clipped, not the saturated colours.
TEST(TechnicalCheckE2E, BannerKeepsClearOfTheEssentialToolbarAndBarsAreNotClippedWhites) {
  const std::string first = BarsFixture();
  ASSERT_FALSE(first.empty()) << "oiiotool could not write the fixture";
  e2e::Player p((fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "technical_check_bars").string(), {first});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "essential"}}).value("value", ""), "essential");
  const json shot = p.RequestUntil({{"cmd", "status"}},
                                   [](const json& s) { return s["playback"].value("out_point", 0) == 5; }, 30);
  ASSERT_EQ(shot["playback"].value("out_point", 0), 5) << shot["playback"].dump();
  for (int f = 0; f < 6; ++f) ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", f}})["status"], "ok");

  json tc = Check(p, [](const json& t) {
    return t.is_object() && t.value("analysed", 0) == 6 && t["lines"].size() == 2 && t["banner"].value("shown", false);
  });
  ASSERT_EQ(tc["lines"].size(), 2u) << tc.dump();
  EXPECT_EQ(tc["lines"][0].value("text", ""), "Frames 1001-1004: clipped whites (14 %)");
  EXPECT_EQ(tc["lines"][1].value("text", ""), "Frames 1005-1006: black or empty");

  // Both rectangles from one status, once the toolbar and the banner agree
  // over two drawn frames.
  const json st = p.StatusSettled([&](const json& s) -> json {
    const json bar = s["ui_level_ui"]["essential"]["toolbar"].is_object() ? s["ui_level_ui"]["essential"]["toolbar"]["bar"]
                                                                             : json();
    const json banner = s["technical_check"]["banner"];
    if (!bar.is_array() || !banner.value("shown", false)) return nullptr;
    return json{{"bar", bar}, {"banner", banner["rect"]}};
  });
  const json bar = st["ui_level_ui"]["essential"]["toolbar"]["bar"];
  const json banner = st["technical_check"]["banner"]["rect"];
  ASSERT_TRUE(bar.is_array()) << st["ui_level_ui"].dump();
  ASSERT_TRUE(banner.is_array()) << st["technical_check"].dump();
  EXPECT_FALSE(Overlap(banner, bar)) << "banner " << banner.dump() << " under the toolbar " << bar.dump();
  EXPECT_GE(banner[1].get<double>(), bar[3].get<double>()) << "the banner is not below the toolbar";
  const json line = st["ui_level_ui"]["essential"]["context_line"].is_object()
                        ? st["ui_level_ui"]["essential"]["context_line"]["line"]
                        : json();
  if (line.is_array()) {
    EXPECT_FALSE(Overlap(banner, line)) << "banner " << banner.dump() << " over " << line.dump();
  }

  // On screen: the banner's outline is drawn where the status says, below the bar.
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  const double x0 = banner[0], y0 = banner[1], x1 = banner[2], y1 = banner[3];
  const e2e::Rgb fill = Pixel(p, rgb, w, x1 - 3, y1 - 3);
  EXPECT_FALSE(Same(Pixel(p, rgb, w, (x0 + x1) / 2, y0 + 0.5), fill)) << "no outline at the banner's top";
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
}

}  // namespace
