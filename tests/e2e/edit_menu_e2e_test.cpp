// The Edit menu of the main menu bar: between File and View, with Undo and
// Redo (keyboard only) shown disabled: drawn dimmer than the menu's title,
// and a click on one leaves the menu open. Preferences... and Keyboard
// Mapping... are enabled and open their windows (PreferencesE2E,
// KeymapWindowE2E).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-edit-menu" / leaf).string();
}

double Mid(const json& r, int axis) { return (r[axis].get<double>() + r[axis + 2].get<double>()) / 2; }

// The brightest channel sum inside [x0, y0, x1, y1] of the window read-back.
int Brightest(const std::vector<unsigned char>& rgb, int w, int h, const json& r) {
  int best = 0;
  for (int y = std::max(0, int(r[1].get<double>())); y < std::min(h, int(r[3].get<double>())); ++y)
    for (int x = std::max(0, int(r[0].get<double>())); x < std::min(w, int(r[2].get<double>())); ++x) {
      const size_t i = (size_t(y) * w + x) * 3;
      best = std::max(best, rgb[i] + rgb[i + 1] + rgb[i + 2]);
    }
  return best;
}

TEST(EditMenuE2E, DisabledItemsBetweenFileAndView) {
  e2e::Player p(Root("player"), {});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains("Edit");
  }, 20);
  const json titles = s["main_menu"]["titles"];
  ASSERT_TRUE(titles.contains("Edit")) << s["main_menu"].dump();
  EXPECT_LE(titles["File"][2].get<double>(), titles["Edit"][0].get<double>()) << titles.dump();
  EXPECT_LE(titles["Edit"][2].get<double>(), titles["View"][0].get<double>()) << titles.dump();

  ASSERT_TRUE(p.ClickWindow(int(Mid(titles["Edit"], 0)), int(Mid(titles["Edit"], 1)), 1));
  const std::vector<std::string> order = {"Undo", "Redo", "Preferences...", "Keyboard Mapping..."};
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    if (st["main_menu"].value("open", "") != "Edit") return false;
    for (const std::string& item : order)
      if (!st["main_menu"]["items"].contains(item)) return false;
    return true;
  }, 10);
  ASSERT_EQ(s["main_menu"].value("open", ""), "Edit") << s["main_menu"].dump();
  const json items = s["main_menu"]["items"];
  for (size_t i = 0; i + 1 < order.size(); ++i)
    EXPECT_LT(Mid(items[order[i]], 1), Mid(items[order[i + 1]], 1)) << order[i] << " above " << order[i + 1];

  // Disabled: their labels are dimmer than the menu title's; the enabled
  // items are as bright as the title.
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  const int title = Brightest(rgb, w, h, titles["Edit"]);
  for (const char* item : {"Undo", "Redo"})
    EXPECT_LT(Brightest(rgb, w, h, items[item]), title) << item;
  for (const char* item : {"Preferences...", "Keyboard Mapping..."})
    EXPECT_GE(Brightest(rgb, w, h, items[item]), title) << item;

  // A click on a disabled item neither acts nor closes the menu.
  const std::int64_t before = s["main_menu"].value("frame", std::int64_t(0));
  ASSERT_TRUE(p.ClickWindow(int(Mid(items["Undo"], 0)), int(Mid(items["Undo"], 1)), 1));
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return st["main_menu"].value("frame", std::int64_t(0)) >= before + 5;
  }, 10);
  EXPECT_EQ(s["main_menu"].value("open", ""), "Edit") << s["main_menu"].dump();

  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0) << p.Output();
}

}  // namespace
