// The scopes of the real player measure the picture on screen: with a still of
// flat bars of known colours, the "scopes" command's histogram and clip counts
// agree with the window read-back of the picture, a click on the histogram
// freezes a reading that reports that bin's share of the pixels, and the pixel
// under the pointer is sampled for the scope marker.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player_harness.h"

// After the test framework: Xlib's macros would break it.
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-scopes" / leaf).string();
}

// Five bars of 100 x 200 pixels: red, green, a blue with some green, black,
// mid grey (no two channels alike, so a channel mix-up shows).
const std::array<e2e::Rgb, 5> kBars = {{{255, 0, 0}, {0, 255, 0}, {0, 96, 192}, {0, 0, 0}, {128, 128, 128}}};

std::string BarsStill() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "fixtures-e2e";
  fs::create_directories(dir);
  const fs::path out = dir / "scope_bars_v2.png";
  const e2e::FixtureLock fixture_lock(dir.string());
  if (fs::exists(out)) return out.string();
  std::string inputs, names;
  char hex[16];
  for (std::size_t i = 0; i < kBars.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%02X%02X%02X", kBars[i].r, kBars[i].g, kBars[i].b);
    inputs += "color=c=" + std::string(hex) + ":s=100x200[c" + std::to_string(i) + "];";
    names += "[c" + std::to_string(i) + "]";
  }
  const std::string filter = inputs + names + "hstack=inputs=" + std::to_string(kBars.size());
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i '" + filter + "' -frames:v 1 '" + out.string() + "'";
  if (std::system(cmd.c_str()) != 0) return std::string();
  return out.string();
}

int HistogramBin(double v) {
  if (v <= 0.0) return 0;
  if (v * 256.0 >= 255.0) return 255;
  return int(std::floor(v * 256.0));
}

// Shares (0 to 1) of the picture's pixels per bin for R, G, B and luma, and
// the black and white shares, from the window read-back.
struct Shares {
  std::array<std::array<double, 256>, 4> bins{};
  double black = 0, white = 0;
};

Shares SharesOfWindow(const std::vector<unsigned char>& rgb, int width, int x0, int y0, int w, int h) {
  Shares s;
  const double n = double(w) * double(h);
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      const unsigned char* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      const double c[3] = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
      const double luma = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
      for (int k = 0; k < 3; ++k) s.bins[k][std::size_t(HistogramBin(c[k]))] += 1.0 / n;
      s.bins[3][std::size_t(HistogramBin(luma))] += 1.0 / n;
      const int mx = std::max<int>(p[0], std::max<int>(p[1], p[2]));
      if (mx == 0) s.black += 1.0 / n;
      if (mx == 255) s.white += 1.0 / n;
    }
  }
  return s;
}

// The colour panel's scope block measures too while it is unfolded: these
// tests start with it folded, so that the Scopes window alone decides what
// is measured.
void FoldPanelScopesAtStart(const std::string& home) {
  fs::remove_all(home);
  const fs::path profile = fs::path(home) / "config" / "vestrel-review";
  fs::create_directories(profile);
  std::ofstream(profile / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false, "color_panel_scopes": {"collapsed": true}})" << "\n";
}

TEST(ScopesE2E, ScopesMeasureThePictureOnScreen) {
  const std::string still = BarsStill();
  ASSERT_FALSE(still.empty());
  FoldPanelScopesAtStart(Root("bars_home"));
  e2e::Player p(Root("bars"), Root("bars_home"), {}, {still}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();

  // The picture on screen first, then the Scopes window with the histogram.
  const nlohmann::json shown = p.RequestUntil(
      {{"cmd", "status"}},
      [](const nlohmann::json& s) {
        return s.contains("viewport") && s["viewport"].value("decoded_width", 0) == 500 &&
               s["viewport"]["picture_rect"][2].get<double>() > 100;
      },
      20);
  ASSERT_EQ(shown["viewport"].value("decoded_width", 0), 500) << shown.dump();
  const nlohmann::json& pr = shown["viewport"]["picture_rect"];
  const int px = int(std::lround(pr[0].get<double>())), py = int(std::lround(pr[1].get<double>()));
  const int pw = int(std::lround(pr[2].get<double>())), ph = int(std::lround(pr[3].get<double>()));

  const nlohmann::json opened = p.Request({{"cmd", "scopes"}, {"open", true}, {"kind", "histogram"}});
  ASSERT_EQ(opened.value("status", ""), "ok") << opened.dump();
  EXPECT_TRUE(opened.value("open", false));
  const nlohmann::json r = p.RequestUntil(
      {{"cmd", "scopes"}}, [](const nlohmann::json& j) { return j.value("samples", 0) > 0; }, 20);
  ASSERT_GT(r.value("samples", 0), 0) << r.dump();
  EXPECT_TRUE(r.value("visible", false));
  EXPECT_TRUE(r.value("worker", false));
  EXPECT_TRUE(r.value("gl_resources", false));
  EXPECT_GE(r.value("captures", 0), 1);
  EXPECT_GE(r.value("computes", 0), 1);
  // The picture as shown, brought down to 512 pixels on its longer side at most.
  const int rw = r.value("width", 0), rh = r.value("height", 0);
  EXPECT_EQ(r["source"][0].get<int>(), pw);
  EXPECT_EQ(r["source"][1].get<int>(), ph);
  EXPECT_EQ(std::max(rw, rh), std::min(512, std::max(pw, ph)));
  EXPECT_NEAR(double(rw) / double(rh), double(pw) / double(ph), 0.02);
  EXPECT_EQ(r.value("samples", 0), std::int64_t(rw) * rh);
  const double samples = r.value("samples", 0.0);

  // The status block agrees and shows the plot, not the placeholder.
  const nlohmann::json st = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& s) { return s["scopes"]["plot"].is_array(); }, 10);
  const nlohmann::json& sb = st["scopes"];
  ASSERT_TRUE(sb["plot"].is_array()) << sb.dump();
  EXPECT_FALSE(sb.value("placeholder", true));
  EXPECT_EQ(sb.value("kind", ""), "histogram");
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(sb["tabs"][k].is_array()) << k;
  char want_black[48];
  std::snprintf(want_black, sizeof want_black, "Black clip %.1f%%", r["clip"]["black_pct"].get<double>());
  EXPECT_EQ(sb.value("black_label", ""), want_black);

  // A click on the histogram plot freezes the reading of the bin under it:
  // the middle of the plot is level 0.5, bin 128, the grey bar's bin.
  const nlohmann::json& plot = sb["plot"];
  const double x0 = plot[0].get<double>() + 1, x1 = plot[2].get<double>() - 1;
  const double mid_y = 0.5 * (plot[1].get<double>() + plot[3].get<double>());
  const double click_x = x0 + (128.5 / 256.0) * (x1 - x0);
  ASSERT_TRUE(p.ClickWindow(int(std::lround(click_x)), int(std::lround(mid_y)), 1));
  const nlohmann::json frozen = p.RequestUntil(
      {{"cmd", "scopes"}}, [](const nlohmann::json& j) { return j["probe"].is_object(); }, 10);
  ASSERT_TRUE(frozen["probe"].is_object()) << frozen.dump();
  EXPECT_EQ(frozen.value("probe_host", ""), "window");
  const nlohmann::json& probe = frozen["probe"];
  EXPECT_EQ(probe.value("scope", ""), "histogram");
  const int bin = probe.value("bin", -1);
  EXPECT_NEAR(bin, 128, 1);
  ASSERT_TRUE(probe["pixels_pct"].is_object()) << probe.dump();
  const nlohmann::json& hist = frozen["histogram"];
  EXPECT_NEAR(probe["pixels_pct"]["g"].get<double>(), 100.0 * hist["g"][bin].get<double>() / samples, 0.01);
  EXPECT_NE(probe.value("label", "").find("level "), std::string::npos);
  // With the pointer still on the plot the readout draws the frozen marker and its label.
  const nlohmann::json over = p.RequestUntil(
      {{"cmd", "status"}},
      [](const nlohmann::json& s) { return s["scopes"]["readout"]["window"].value("marker", false); }, 10);
  const nlohmann::json& win = over["scopes"]["readout"]["window"];
  EXPECT_TRUE(win.value("hovered", false)) << win.dump();
  EXPECT_TRUE(win.value("frozen", false));
  EXPECT_TRUE(win["label_rect"].is_array());
  // The frozen reading's label (on two lines when one does not fit the plot).
  std::string one_line = win.value("label", "");
  const std::size_t nl = one_line.find('\n');
  if (nl != std::string::npos) one_line.replace(nl, 1, " \xC2\xB7 ");
  EXPECT_EQ(one_line, probe.value("label", ""));
  // Escape in the focused Scopes window lets the probe go.
  ASSERT_TRUE(p.PressKey(XK_Escape));
  const nlohmann::json freed = p.RequestUntil(
      {{"cmd", "scopes"}}, [](const nlohmann::json& j) { return j["probe"].is_null(); }, 10);
  EXPECT_TRUE(freed["probe"].is_null()) << freed["probe"].dump();
  EXPECT_TRUE(freed["probe_host"].is_null());

  // The pixel under the pointer on the red bar is sampled as shown.
  const int red_x = px + pw / 10, red_y = py + ph / 2;
  ASSERT_TRUE(p.MovePointer(red_x, red_y));
  const nlohmann::json hovered = p.RequestUntil(
      {{"cmd", "status"}},
      [](const nlohmann::json& s) { return s["scopes"]["readout"]["image_pixel"].value("valid", false); }, 10);
  const nlohmann::json& pixel = hovered["scopes"]["readout"]["image_pixel"];
  ASSERT_TRUE(pixel.value("valid", false)) << hovered["scopes"].dump();
  EXPECT_NEAR(pixel["column"].get<int>(), 50, 2);
  EXPECT_EQ(hovered["scopes"]["readout"]["columns"].value("image_width", 0), 500);

  // Close the window (the last results stay) and measure the picture itself.
  const nlohmann::json closed = p.Request({{"cmd", "scopes"}, {"open", false}});
  EXPECT_FALSE(closed.value("open", true));
  EXPECT_EQ(closed.value("samples", 0), r.value("samples", 0));
  ASSERT_TRUE(p.MovePointer(px + pw + 40, py + ph + 40));
  const nlohmann::json gone = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& s) { return !s["scopes"].value("visible", true); }, 10);
  ASSERT_FALSE(gone["scopes"].value("visible", true));
  int ww = 0, wh = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(ww, wh, rgb));
  ASSERT_LE(px + pw, ww);
  ASSERT_LE(py + ph, wh);
  const e2e::Rgb on_red = p.WindowPixel(rgb, ww, red_x, red_y);
  EXPECT_NEAR(pixel["rgb"][0].get<double>(), on_red.r / 255.0, 0.01);
  EXPECT_NEAR(pixel["rgb"][1].get<double>(), on_red.g / 255.0, 0.01);
  EXPECT_NEAR(pixel["rgb"][2].get<double>(), on_red.b / 255.0, 0.01);
  // The bars show their own colours.
  for (std::size_t i = 0; i < kBars.size(); ++i) {
    const e2e::Rgb c = p.WindowPixel(rgb, ww, px + int((i * 2 + 1) * pw / 10), py + ph / 2);
    EXPECT_TRUE(e2e::Near(c, kBars[i], 2)) << "bar " << i << ": " << e2e::Text(c);
  }

  // Every bin holding at least 5 % of the picture holds the same share in the
  // scopes' histogram (a bin either side for the shrunk picture's edges).
  const Shares want = SharesOfWindow(rgb, ww, px, py, pw, ph);
  const char* names[4] = {"r", "g", "b", "luma"};
  int checked = 0;
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(hist[names[k]].size(), 256u);
    for (int b = 0; b < 256; ++b) {
      if (want.bins[std::size_t(k)][std::size_t(b)] < 0.05) continue;
      double got = 0, near = 0;
      for (int d = -1; d <= 1; ++d) {
        if (b + d < 0 || b + d > 255) continue;
        got += hist[names[k]][b + d].get<double>() / samples;
        near += want.bins[std::size_t(k)][std::size_t(b + d)];
      }
      EXPECT_NEAR(got, near, 0.03) << names[k] << " bin " << b;
      ++checked;
    }
  }
  EXPECT_GE(checked, 10);
  EXPECT_NEAR(r["clip"]["black_pct"].get<double>(), 100.0 * want.black, 3.0);
  EXPECT_NEAR(r["clip"]["white_pct"].get<double>(), 100.0 * want.white, 3.0);
  // The black bar is a fifth of the picture.
  EXPECT_NEAR(r["clip"]["black_pct"].get<double>(), 20.0, 3.0);
}

// The first capture builds the driver's blit programs, a long turn under a
// software renderer: while the first picture of a sequence is still being
// decoded it must not run, and once the picture is on screen it does.
TEST(ScopesE2E, TheFirstCaptureWaitsForTheFirstPicture) {
  const fs::path dir = fs::path(Root("slow_sequence"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Large float frames with ZIP: the first one takes a few turns to decode.
  for (int i = 0; i < 3; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "plate.%04d.exr", i);
    const std::string cmd = "oiiotool --pattern fill:topleft=0.1,0.2,0.3:topright=0.9,0.5,0.1:bottomleft=0.2,0.8,0.4:"
                            "bottomright=0.6,0.1,0.9 4096x2160 3 -d float --compression zip -o '" +
                            (dir / name).string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // The default profile: the colour panel's scopes are unfolded and measure.
  const std::string home = Root("slow_sequence_home");
  fs::remove_all(home);
  e2e::Player p(Root("slow_sequence_run"), home, {}, {(dir / "plate.0000.exr").string()}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  int replies_before_picture = 0, replies_waiting = 0;
  bool visible_before_picture = false;
  nlohmann::json last;
  const auto t0 = std::chrono::steady_clock::now();
  for (;;) {
    last = p.Request({{"cmd", "status"}});
    ASSERT_TRUE(last.is_object()) << p.Output();
    if (last["viewport"].value("frame_a", -1) >= 0) break;
    ++replies_before_picture;
    visible_before_picture = visible_before_picture || last["scopes"].value("visible", false);
    // A busy machine can take longer than the wait's second to decode it.
    if (last["scopes"].value("waits_for_first_picture", false)) {
      ++replies_waiting;
      EXPECT_EQ(last["scopes"].value("captures", -1), 0)
          << "a capture ran before the first picture: " << last["scopes"].dump();
    }
    ASSERT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 60.0)
        << "no picture within a minute";
  }
  EXPECT_GE(replies_before_picture, 2);
  EXPECT_GE(replies_waiting, 1) << "no reply came while the scopes waited";
  EXPECT_TRUE(visible_before_picture) << "the scopes did not measure at start, so nothing was waited for";
  const nlohmann::json after = p.RequestUntil(
      {{"cmd", "status"}}, [](const nlohmann::json& s) { return s["scopes"].value("captures", 0) >= 1; }, 20);
  EXPECT_GE(after["scopes"].value("captures", 0), 1) << after["scopes"].dump();
}

TEST(ScopesE2E, BadArgumentsAreRefusedAndChangeNothing) {
  const std::string still = BarsStill();
  ASSERT_FALSE(still.empty());
  FoldPanelScopesAtStart(Root("refusals_home"));
  e2e::Player p(Root("refusals"), Root("refusals_home"), {}, {still}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  struct Case {
    nlohmann::json request;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {{{"cmd", "scopes"}, {"open", "yes"}, {"kind", "waveform"}}, "'open' must be true or false"},
      {{{"cmd", "scopes"}, {"kind", "Waveform"}}, "'kind' must be histogram, parade, waveform or vectorscope"},
      {{{"cmd", "scopes"}, {"kind", 2}, {"open", true}}, "'kind' must be histogram, parade, waveform or vectorscope"},
  };
  for (const Case& c : cases) {
    const nlohmann::json reply = p.Request(c.request);
    EXPECT_EQ(reply.value("status", ""), "error") << reply.dump();
    EXPECT_EQ(reply.value("reason", ""), c.reason) << c.request.dump();
  }
  const nlohmann::json now = p.Request({{"cmd", "scopes"}});
  EXPECT_EQ(now.value("status", ""), "ok");
  EXPECT_FALSE(now.value("open", true));
  EXPECT_EQ(now.value("kind", ""), "histogram");
  EXPECT_EQ(now.value("samples", -1), 0);

  // An accepted kind is kept in the session configuration for the next start.
  const nlohmann::json set = p.Request({{"cmd", "scopes"}, {"kind", "vectorscope"}});
  EXPECT_EQ(set.value("kind", ""), "vectorscope");
  const std::string text = [&] {
    std::string t;
    for (const auto& entry : fs::recursive_directory_iterator(Root("refusals_home"))) {
      if (entry.path().filename() == "session_config.json") {
        std::ifstream in(entry.path());
        t.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    }
    return t;
  }();
  const nlohmann::json config = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(config.is_object()) << text;
  EXPECT_EQ(config["scopes"].value("kind", ""), "vectorscope");
  EXPECT_FALSE(config["scopes"].value("open", true));
}

}  // namespace

namespace {

std::string UhdStill() {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "fixtures-e2e";
  fs::create_directories(dir);
  const fs::path out = dir / "badge_uhd.png";
  const e2e::FixtureLock fixture_lock(dir.string());
  if (fs::exists(out)) return out.string();
  const std::string cmd =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=3840x2160 -frames:v 1 '" + out.string() + "'";
  if (std::system(cmd.c_str()) != 0) return std::string();
  return out.string();
}

// A picture larger than the screen, decoded at a reduced tier, carries the
// badge that says so, at the tier it is shown at.
TEST(ViewerBadgeE2E, ReducedPictureCarriesTheBadge) {
  const std::string still = UhdStill();
  ASSERT_FALSE(still.empty());
  e2e::Player p(Root("badge"), {still});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const nlohmann::json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const nlohmann::json& s) {
        return s.contains("memory") && s["memory"]["smart"].contains("badge") &&
               s["memory"]["smart"]["badge"].value("visible", false);
      },
      20);
  const nlohmann::json& smart = st["memory"]["smart"];
  ASSERT_TRUE(smart["badge"].value("visible", false)) << smart.dump();
  const double scale = smart.value("shown_frame_scale", 1.0);
  ASSERT_LT(scale, 0.999999);
  const nlohmann::json& b = smart["badge"];
  const std::string tier = "1/" + std::to_string(int(1.0 / scale + 0.5));
  EXPECT_EQ(b.value("source", 0), 1);
  EXPECT_EQ(b.value("text", ""), "Reduced " + tier);
  EXPECT_NEAR(b.value("tier", 0.0), scale, 1e-6);
  EXPECT_EQ(b.value("tooltip", ""), "Shown at " + tier + " to fit the screen.\nClick for full quality.");
}

}  // namespace
