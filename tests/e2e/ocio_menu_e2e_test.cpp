// The Color menu with an OCIO config in use: it offers the built-in ACES 2.0
// config only when this OCIO can open it, its greyed state text (config and
// view) wraps instead of stretching the menu, and the display and view in
// use are shown in the menu and in its "Color Space" submenu.
#include <gtest/gtest.h>

#include <OpenColorIO/OpenColorIO.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
namespace OCIO = OCIO_NAMESPACE;
using nlohmann::json;

const char* const kStudio = "studio-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio";
const char* const kAces2 = "ocio://studio-config-v4.0.0_aces-v2.0_ocio-v2.5";

fs::path Work() { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "ocio_menu"; }

std::string Picture() {
  const fs::path out = Work() / "grey.exr";
  const e2e::FixtureLock lock(Work().string());
  if (fs::exists(out)) return out.string();
  fs::create_directories(Work());
  const fs::path tmp = Work() / "tmp.grey.exr";
  const std::string cmd = "oiiotool --create 160x120 3 --fill:color=0.18,0.18,0.18 160x120+0+0 -d half -o '" +
                          tmp.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out);
  return out.string();
}

// What this machine's OCIO says itself of the built-in config.
bool OcioOpens(const char* name) {
  try {
    return OCIO::Config::CreateFromFile(name) != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

std::pair<int, int> Middle(const json& r) {
  return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
}
double Width(const json& r) { return r[2].get<double>() - r[0].get<double>(); }

// Rests the pointer for a few drawn frames, so the menus see it arrive.
void Rest(e2e::Player& p, int x, int y) {
  p.MovePointer(x, y);
  const long at = p.Request({{"cmd", "status"}})["main_menu"].value("frame", 0L);
  p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return st["main_menu"].value("frame", 0L) >= at + 3; }, 10);
}

TEST(OcioMenuE2E, ColorMenuOffersWhatLoadsStaysNarrowAndShowsTheView) {
  const std::string exr = Picture();
  ASSERT_FALSE(exr.empty()) << "oiiotool could not write the picture";
  const fs::path home = Work() / "home";
  fs::remove_all(home);
  fs::create_directories(home / "config" / "vestrel-review");
  {
    json cfg;
    cfg["start_playback_on_open"] = false;
    cfg["ocio_config"] = {{"source", "file"},
                          {"path", (fs::path(VP_SOURCE_DIR) / "tests" / "fixtures" / "ocio" / kStudio).string()}};
    cfg["ocio_view"] = {{"display", "sRGB - Display"}, {"view", "ACES 1.0 - SDR Video"}};
    std::ofstream(home / "config" / "vestrel-review" / "session_config.json") << cfg.dump();
  }
  e2e::Player p((Work() / "run").string(), home.string(), {}, {exr}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) {
        return s["ocio"].value("state", "") == "loaded" && s["main_menu"].value("drawn", false) &&
               s["main_menu"]["titles"].contains("Color");
      },
      30);
  ASSERT_EQ(st["ocio"].value("state", ""), "loaded") << st["ocio"].dump();
  ASSERT_EQ(st["ocio"].value("view", ""), "ACES 1.0 - SDR Video");

  const auto [tx, ty] = Middle(st["main_menu"]["titles"]["Color"]);
  Rest(p, tx, ty);
  ASSERT_TRUE(p.ClickWindow(tx, ty, 1));
  st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) {
        return s["main_menu"].value("open", "") == "Color" && s["main_menu"]["items"].contains("Load CDL...") &&
               s["main_menu"]["items"].contains("##ocio_view_line");
      },
      15);
  const json items = st["main_menu"]["items"];
  ASSERT_TRUE(items.contains("Load CDL...")) << st["main_menu"].dump();
  e2e::SaveWindowPpm(p, (Work() / "color_menu.ppm").string());

  // Offered exactly when the library can open it.
  EXPECT_EQ(items.contains("ACES 2.0 (OCIO Built-in)"), OcioOpens(kAces2)) << items.dump();
  EXPECT_TRUE(items.contains("Load OCIO Config..."));
  EXPECT_TRUE(items.contains("Use Built-in Colors"));
  EXPECT_TRUE(items.contains("OCIO Display / View"));

  // The config and the view each have a greyed row, and the menu keeps a
  // sane width: the long config name wraps instead of stretching it.
  ASSERT_TRUE(items.contains("##ocio_line")) << items.dump();
  const json config_line = items["##ocio_line"], view_line = items["##ocio_view_line"];
  EXPECT_LT(config_line[1].get<double>(), view_line[1].get<double>()) << "the view row follows the config row";
  const double menu_w = Width(items["Load CDL..."]);
  EXPECT_LE(menu_w, 480) << items.dump();
  EXPECT_LE(Width(config_line), menu_w + 1) << items.dump();
  EXPECT_LE(Width(view_line), menu_w + 1) << items.dump();
  // The config line is longer than the menu is wide: it takes two rows.
  EXPECT_GT(config_line[3].get<double>() - config_line[1].get<double>(),
            1.5 * (items["Load CDL..."][3].get<double>() - items["Load CDL..."][1].get<double>()) - 8)
      << items.dump();

  // The "Color Space" submenu names the display and view in use.
  ASSERT_TRUE(st["main_menu"]["titles"].contains("Color Space")) << st["main_menu"].dump();
  const auto [sx, sy] = Middle(st["main_menu"]["titles"]["Color Space"]);
  Rest(p, sx, sy);
  st = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& s) { return s["main_menu"]["items"].contains("##display_view"); }, 10);
  ASSERT_TRUE(st["main_menu"]["items"].contains("##display_view")) << st["main_menu"].dump();
  EXPECT_TRUE(st["main_menu"]["items"].contains("Input Color Space")) << "the config's spaces come first";
  EXPECT_FALSE(st["main_menu"]["items"].contains("Display Transform")) << "the OCIO view stands for the built-in list";
  e2e::SaveWindowPpm(p, (Work() / "color_space_menu.ppm").string());
}

}  // namespace
