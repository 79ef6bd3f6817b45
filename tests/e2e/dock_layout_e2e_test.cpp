// The dock space in the real player: the factory arrangement's rectangles
// as "windows" reports them and as the window shows them, a splitter
// dragged with the mouse, a panel floated from its chip menu and docked
// elsewhere by its title bar, a panel copy; all of it back after a restart,
// and "reset-layout" returning to the factory arrangement. The default
// layout is saved as a picture in the build tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-dock" / leaf).string();
}

const json& Region(const json& windows, const char* name) { return windows["dock"]["regions"][name]; }

const json* Panel(const json& windows, const std::string& id) {
  for (const json& p : windows["dock"]["panels"])
    if (p.value("id", "") == id) return &p;
  return nullptr;
}

const json* View(const json& windows, const std::string& key) {
  for (const json& v : windows["views"])
    if (v.value("view", "") == key) return &v;
  return nullptr;
}

double Num(const json& rect, const char* k) { return rect.is_object() ? rect.value(k, -1.0) : -1.0; }

// The window read back written as a PNG (through ffmpeg) for people to look at.
bool SaveWindowPicture(e2e::Player& p, const std::string& png) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb)) return false;
  const std::string cmd = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb24 -s " + std::to_string(w) + "x" +
                          std::to_string(h) + " -i - '" + png + "'";
  FILE* f = popen(cmd.c_str(), "w");
  if (!f) return false;
  const bool wrote = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  return pclose(f) == 0 && wrote;
}

// A click at the middle of a reported rectangle.
bool ClickMiddle(e2e::Player& p, const json& rect) {
  return p.ClickWindow(int(Num(rect, "x") + Num(rect, "w") / 2), int(Num(rect, "y") + Num(rect, "h") / 2), 1);
}

TEST(DockLayoutE2E, RegionsSplittersMovesCopiesRestartAndReset) {
  const std::string root = Root("all");
  fs::remove_all(root);
  const std::string home = root + "/home";
  fs::create_directories(home);

  double left_after_drag = 0;
  {
    e2e::Player p(root + "/first", home, {}, {}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    json w = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
      const json* m = Panel(r, "Media & Session");
      return m && (*m)["on_screen"] == true;
    }, 20);
    ASSERT_TRUE(w.contains("dock")) << w.dump();

    // --- Factory arrangement: sides of 20 % of the width, viewer between ---
    const json& space = w["dock"]["space"];
    const double W = Num(space, "w");
    ASSERT_GT(W, 0);
    const json& left = Region(w, "left");
    const json& right = Region(w, "right");
    const json& bottom = Region(w, "bottom");
    const json& centre = Region(w, "centre");
    EXPECT_NEAR(Num(left, "w"), std::round(0.2 * W), 1.0) << w["dock"].dump();
    EXPECT_NEAR(Num(right, "w"), std::round(0.2 * W), 1.0);
    EXPECT_NEAR(Num(right, "x") + Num(right, "w"), W, 1.0);
    EXPECT_GT(Num(bottom, "h"), 50.0);
    EXPECT_NEAR(Num(bottom, "y") + Num(bottom, "h"), Num(space, "y") + Num(space, "h"), 1.0);
    EXPECT_GT(Num(centre, "x"), Num(left, "x") + Num(left, "w"));
    EXPECT_LT(Num(centre, "x") + Num(centre, "w"), Num(right, "x"));
    // The panels and the viewer stand where the regions are.
    const json* viewport = View(w, "viewport");
    ASSERT_NE(viewport, nullptr);
    EXPECT_NEAR(Num((*viewport)["rect"], "x"), Num(centre, "x"), 1.0);
    EXPECT_NEAR(Num((*viewport)["rect"], "w"), Num(centre, "w"), 1.0);
    const json* inspector = View(w, "inspector");
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE((*inspector)["on_screen"].get<bool>());
    EXPECT_NEAR(Num((*inspector)["rect"], "x"), Num(right, "x"), 1.0);
    const json* timeline = View(w, "timeline");
    EXPECT_NEAR(Num((*timeline)["rect"], "y"), Num(bottom, "y"), 1.0);
    // The window shows it: the viewer's dark background differs from a panel's.
    int ww = 0, wh = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(p.ReadWindow(ww, wh, rgb));
    const int mid_y = int(Num(centre, "y") + Num(centre, "h") / 2);
    const e2e::Rgb in_panel = p.WindowPixel(rgb, ww, int(Num(left, "x") + Num(left, "w") / 2), mid_y + 40);
    const e2e::Rgb in_view = p.WindowPixel(rgb, ww, int(Num(centre, "x") + 4), mid_y);
    EXPECT_FALSE(e2e::Near(in_panel, in_view, 2)) << e2e::Text(in_panel) << " " << e2e::Text(in_view);
    EXPECT_TRUE(SaveWindowPicture(p, (fs::path(VP_BINARY_DIR) / "tests" / "dock_default_layout.png").string()));
    // The "window" block of "status" agrees: the dock space is the window's content.
    const json win = p.Request({{"cmd", "status"}})["window"];
    ASSERT_TRUE(win.is_object());
    EXPECT_EQ(win["size"][0].get<double>(), W) << win.dump();
    EXPECT_FALSE(win["fullscreen"].get<bool>());
    EXPECT_TRUE(win["fullscreen_monitor"].is_null());
    EXPECT_EQ(win["ui_scale_percent"], 100);

    // --- The left splitter dragged to x = 400 ---
    const int grip_x = int((Num(left, "x") + Num(left, "w") + Num(centre, "x")) / 2);
    ASSERT_TRUE(p.DragWindow(grip_x, mid_y, 400, mid_y));
    w = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
      return std::abs(Num(Region(r, "left"), "w") - 398) <= 3;
    }, 10);
    left_after_drag = Num(Region(w, "left"), "w");
    EXPECT_NEAR(left_after_drag, 398, 3) << w["dock"].dump();

    // --- The inspector floated from its chip, then docked at the bottom ---
    ASSERT_TRUE(ClickMiddle(p, Region(w, "right")));  // the pointer over the panel shows its chip
    w = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
      return r["dock"]["chip"].is_object() && r["dock"]["chip"].value("panel", "") == "Inspector & Tools";
    }, 10);
    ASSERT_TRUE(w["dock"]["chip"].is_object()) << w["dock"].dump();
    ASSERT_TRUE(ClickMiddle(p, w["dock"]["chip"]["rect"]));
    w = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
      return r["dock"]["chip"].is_object() && r["dock"]["chip"].value("menu_open", false);
    }, 10);
    ASSERT_TRUE(w["dock"]["chip"].is_object() && w["dock"]["chip"].value("menu_open", false))
        << w["dock"].dump() << " hovered " << w["hovered"].dump() << " popups " << w["popups"].dump();
    json move = nullptr;
    for (const json& item : w["dock"]["chip"]["items"])
      if (item.value("label", "") == "Move") move = item["rect"];
    ASSERT_TRUE(move.is_object()) << w["dock"].dump();
    ASSERT_TRUE(ClickMiddle(p, move));
    w = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
      const json* i = Panel(r, "Inspector & Tools");
      return i && (*i)["floating"] == true && (*i)["on_screen"] == true;
    }, 10);
    const json* floating = Panel(w, "Inspector & Tools");
    ASSERT_TRUE(floating && (*floating)["floating"] == true) << w["dock"].dump();
    EXPECT_TRUE(Region(w, "right").is_null()) << "the right side folds into the viewer";
    const json frect = (*floating)["rect"];
    const json bottom_now = Region(w, "bottom");
    ASSERT_TRUE(p.DragWindow(int(Num(frect, "x") + 60), int(Num(frect, "y") + 8), int(Num(bottom_now, "x") + 300),
                             int(Num(bottom_now, "y") + Num(bottom_now, "h") / 2)));
    w = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
      const json* i = Panel(r, "Inspector & Tools");
      return i && (*i)["floating"] == false && (*i).value("region", "") == "bottom";
    }, 10);
    const json* docked = Panel(w, "Inspector & Tools");
    ASSERT_TRUE(docked && (*docked).value("region", "") == "bottom") << w["dock"].dump();
    EXPECT_TRUE((*docked)["on_screen"].get<bool>());
    EXPECT_FALSE((*Panel(w, "Timeline & Version Board"))["on_screen"].get<bool>()) << "behind the new front tab";

    // --- A panel copy ---
    EXPECT_EQ(p.Request({{"cmd", "new-window"}, {"view", "chat"}}).value("status", ""), "ok");
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(20), 0) << p.Output();
  }

  // --- After a restart: the same layout and the copy ---
  e2e::Player p(root + "/second", home, {}, {}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json w = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
    const json* i = Panel(r, "Inspector & Tools");
    return i && (*i)["on_screen"] == true && !r["copies"].empty() && r["copies"][0]["drawn"] == true;
  }, 20);
  EXPECT_NEAR(Num(Region(w, "left"), "w"), left_after_drag, 1.0) << w["dock"].dump();
  const json* ins = Panel(w, "Inspector & Tools");
  ASSERT_NE(ins, nullptr);
  EXPECT_EQ((*ins).value("region", ""), "bottom");
  EXPECT_TRUE(Region(w, "right").is_null());
  ASSERT_EQ(w["copies"].size(), 1u) << w.dump();
  EXPECT_EQ(w["copies"][0].value("name", ""), "Chat & Comms (Copy 1)");

  // --- reset-layout: the factory arrangement, no copies ---
  EXPECT_EQ(p.Request({{"cmd", "reset-layout"}}).value("status", ""), "ok");
  w = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
    const json* i = Panel(r, "Inspector & Tools");
    return i && (*i).value("region", "") == "right" && (*i)["on_screen"] == true;
  }, 10);
  const double W = Num(w["dock"]["space"], "w");
  EXPECT_NEAR(Num(Region(w, "left"), "w"), std::round(0.2 * W), 1.0) << w["dock"].dump();
  EXPECT_NEAR(Num(Region(w, "right"), "w"), std::round(0.2 * W), 1.0);
  EXPECT_TRUE(w["copies"].empty()) << w.dump();
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0);
}

}  // namespace
