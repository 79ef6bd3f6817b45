// The skin in the real player: "set-theme" changes the colours the window
// shows (each palette's surfaces read back from the window), a refused
// name keeps the theme, "set-ui-scale" answers with the fonts' scale, both
// choices come back after a restart, and the window icon is set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-skin" / leaf).string();
}

struct Surfaces {
  e2e::Rgb panel;  // panel_bg: panels and collapsed title bars
  e2e::Rgb raised;  // raised_bg
};

// The palettes' own surface colours.
const Surfaces kDark{{0x0E, 0x10, 0x13}, {0x16, 0x19, 0x1D}};
const Surfaces kLight{{0xB4, 0xB8, 0xBD}, {0xC6, 0xC9, 0xCD}};
const Surfaces kNeon{{0x0A, 0x0C, 0x12}, {0x11, 0x14, 0x1D}};

// Pixels of the window that show exactly one of the palette's surfaces.
long SurfacePixels(const std::vector<unsigned char>& rgb, const Surfaces& s) {
  long n = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    for (const e2e::Rgb& c : {s.panel, s.raised}) {
      if (rgb[i] == c.r && rgb[i + 1] == c.g && rgb[i + 2] == c.b) {
        ++n;
        break;
      }
    }
  }
  return n;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path SessionConfigUnder(const fs::path& home) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() == "session_config.json") return it->path();
  }
  return fs::path();
}

// Sets the theme, waits for the status to show it applied, then for the
// window to show the palette's surfaces.
long ShowTheme(e2e::Player& p, const std::string& value, const std::string& key, const Surfaces& s,
               std::vector<unsigned char>& rgb) {
  const json r = p.Request({{"cmd", "set-theme"}, {"value", value}});
  EXPECT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_EQ(r.value("value", ""), key) << r.dump();
  const json st = p.RequestUntil({{"cmd", "status"}}, [&](const json& j) { return j.value("theme", "") == key; }, 10);
  EXPECT_EQ(st.value("theme", ""), key);
  EXPECT_EQ(st.value("theme_requested", ""), key);
  long n = 0;
  int w = 0, h = 0;
  for (int i = 0; i < 100 && n < 1000; ++i) {
    if (p.ReadWindow(w, h, rgb)) n = SurfacePixels(rgb, s);
    if (n < 1000) p.Request({{"cmd", "status"}});  // a request wakes the loop for another frame
  }
  return n;
}

TEST(SkinE2E, ThemesChangeTheWindowAndSurviveARestart) {
  const std::string home = Root("home");
  fs::remove_all(home);
  std::vector<unsigned char> rgb;
  {
    e2e::Player p(Root("first"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    const json st = p.Request({{"cmd", "status"}});
    EXPECT_EQ(st.value("theme", ""), "sombre");
    EXPECT_TRUE(st["theme_system"].is_null());
    const int rebuilds = st.value("theme_rebuilds", -1);

    // Dark first (asking for the mode in force changes nothing).
    EXPECT_GE(ShowTheme(p, "dark", "sombre", kDark, rgb), 1000);
    EXPECT_LT(SurfacePixels(rgb, kLight), 100);

    EXPECT_GE(ShowTheme(p, "light", "clair", kLight, rgb), 1000);
    EXPECT_LT(SurfacePixels(rgb, kDark), 100) << "the dark surfaces are still on screen";

    EXPECT_GE(ShowTheme(p, "Neon", "neon", kNeon, rgb), 1000);
    EXPECT_LT(SurfacePixels(rgb, kDark), 100);
    EXPECT_LT(SurfacePixels(rgb, kLight), 100);

    const json after = p.Request({{"cmd", "status"}});
    EXPECT_EQ(after.value("theme_rebuilds", -1), rebuilds + 2);
    EXPECT_EQ(after.value("theme_font_builds", -1), 0) << "a theme change reloaded the fonts";

    const json bad = p.Request({{"cmd", "set-theme"}, {"value", "classique"}});
    EXPECT_EQ(bad.value("status", ""), "error");
    EXPECT_EQ(bad.value("reason", ""),
              "the Classic display mode no longer exists (removed on 2026-10-06): dark, light, neon or system");
    EXPECT_EQ(p.Request({{"cmd", "set-theme"}}).value("value", ""), "neon");

    const json scale = p.Request({{"cmd", "set-ui-scale"}, {"percent", 150}});
    EXPECT_EQ(scale.value("status", ""), "ok") << scale.dump();
    EXPECT_EQ(scale.value("previous_percent", 0), 100);
    EXPECT_EQ(scale.value("percent", 0), 150);
    EXPECT_EQ(scale.value("font_scale_percent", 0), 100);
    EXPECT_EQ(scale.value("restart_for_fonts", false), true);
    EXPECT_EQ(p.Request({{"cmd", "set-ui-scale"}, {"percent", 175}}).value("reason", ""),
              "percent 175 is not a step of the interface: 100, 125, 150 or 200");

    const fs::path config = SessionConfigUnder(home);
    ASSERT_FALSE(config.empty());
    const json saved = json::parse(Slurp(config), nullptr, false);
    EXPECT_EQ(saved.value("appearance", ""), "neon") << saved.dump();
    EXPECT_DOUBLE_EQ(saved.value("dpi_scale", 0.0), 1.5) << saved.dump();
    p.Request({{"cmd", "quit"}});
    EXPECT_EQ(p.WaitExit(20), 0);
  }
  {
    e2e::Player p(Root("second"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    const json st = p.Request({{"cmd", "status"}});
    EXPECT_EQ(st.value("theme", ""), "neon");
    const json scale = p.Request({{"cmd", "set-ui-scale"}});
    EXPECT_EQ(scale.value("percent", 0), 150);
    EXPECT_EQ(scale.value("font_scale_percent", 0), 150);
    EXPECT_EQ(scale.value("restart_for_fonts", true), false);
    EXPECT_NE(p.Log().find("[Brand] lockup fonts at 55 px: 600 = "), std::string::npos) << p.Log();
    EXPECT_NE(p.Log().find("Geist-SemiBold.ttf"), std::string::npos);
    // The window icon comes from the shipped logo in every size.
    EXPECT_NE(p.Log().find("[Brand] window icon: 16 px (logo.png), 32 px (logo.png), 48 px (logo.png), 256 px "
                           "(logo.png)"),
              std::string::npos)
        << p.Log();
  }
}

}  // namespace

// A first launch takes its scale from the desktop (here GDK_SCALE), and the
// fonts made while the window is made are at that scale.
TEST(SkinE2E, AFirstLaunchBuildsItsFontsAtTheDesktopsScale) {
  const std::string home = Root("desktop-scale");
  fs::remove_all(home);
  e2e::Player p(Root("desktop-scale-run"), home, {"GDK_SCALE=2"}, {}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json scale = p.Request({{"cmd", "set-ui-scale"}});
  EXPECT_EQ(scale.value("percent", 0), 200) << scale.dump();
  EXPECT_EQ(scale.value("font_scale_percent", 0), 200) << scale.dump();
  const std::string log = p.Log();
  EXPECT_NE(log.find("[UI] interface scale 2.00, theme sombre (wanted sombre), 29 font faces"), std::string::npos)
      << log;
  EXPECT_NE(log.find("[Brand] lockup fonts at 73 px: 600 = "), std::string::npos) << log;
  // The fonts were loaded once, at start-up.
  EXPECT_EQ(p.Request({{"cmd", "status"}}).value("theme_font_builds", -1), 0);
  p.Request({{"cmd", "quit"}});
  EXPECT_EQ(p.WaitExit(20), 0);
}
