// The viewer layout in the real player: "view" asks for a layout and is
// refused with the reason on an empty playlist; the View control in the
// viewer's top-right corner names the layout, opens its menu on a click and
// switches from it; the View menu switches too; entering the edit plays the
// playlist through and leaving it gives the loop mode back; each switch is
// announced with a "view-changed" event and a log line, and "status" says
// where the control and its rows were drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-viewer-layout" / leaf).string();
}

json ViewBlock(e2e::Player& p) { return p.Request({{"cmd", "status"}})["view"]; }

json WaitControl(e2e::Player& p, bool menu_open) {
  // An open menu places itself over its first frames: its rows count once
  // two drawn frames agree on them.
  json last_rows;
  long last_frame = -1;
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    const json& c = s["view"]["control"];
    if (!c.value("drawn", false) || c.value("menu_open", false) != menu_open) return false;
    if (!menu_open) return true;
    if (c["menu_rows"].size() != 4) return false;
    const long frame = s["redraw"].value("frames", -1L);
    const bool settled = last_frame >= 0 && frame > last_frame && c["menu_rows"] == last_rows;
    last_rows = c["menu_rows"];
    last_frame = frame;
    return settled;
  }, 20)["view"];
}

// The "view" block once the control has stayed in one place for two
// status reads (the headline and the top bar can still move it after a
// change) and `pred` holds.
json SettledView(e2e::Player& p, const std::function<bool(const json&)>& pred = {}) {
  json last;
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    const json& c = s["view"]["control"];
    const bool same = c.value("drawn", false) && c["rect"] == last;
    last = c["rect"];
    return same && (!pred || pred(s["view"]));
  }, 20)["view"];
}

bool LayoutEvent(const json& e, const std::string& layout) {
  return e.is_object() && e.value("event", "") == "view-changed" && e.value("layout", "") == layout;
}

int LayoutEvents(e2e::Player& p) {
  int n = 0;
  for (const json& e : p.events()) n += e.is_object() && e.value("event", "") == "view-changed";
  return n;
}

std::pair<int, int> Centre(const json& r) {
  return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
}

// Clicks the menu row of `layout` in the open View control menu.
::testing::AssertionResult ClickRow(e2e::Player& p, const json& view, const std::string& layout) {
  for (const json& row : view["control"]["menu_rows"]) {
    if (row.value("layout", "") != layout) continue;
    const auto [x, y] = Centre(row["rect"]);
    for (const json& step : {json{{"x", x}, {"y", y}}, json{{"down", true}}, json{{"down", false}}, json{{"release", true}}}) {
      const json r = p.DebugMouse(step);
      if (r.value("status", "") != "ok") return ::testing::AssertionFailure() << step.dump() << " -> " << r.dump();
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no row " << layout << " in " << view.dump();
}

// Pixels inside `rect` of the window read-back that differ from the colour
// at the viewer point (bx, by): the control's face and its text.
int PixelsUnlike(e2e::Player& p, const json& rect, int bx, int by) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb)) return -1;
  const e2e::Rgb bg = p.WindowPixel(rgb, w, bx, by);
  int n = 0;
  for (int y = int(rect[1].get<double>()); y < int(rect[3].get<double>()); ++y)
    for (int x = int(rect[0].get<double>()); x < int(rect[2].get<double>()); ++x)
      if (x >= 0 && y >= 0 && x < w && y < h && !e2e::Near(p.WindowPixel(rgb, w, x, y), bg, 12)) ++n;
  return n;
}

TEST(ViewerLayoutE2E, SwitchedOverAutomationTheControlAndTheViewMenu) {
  const std::string root = Root("switch");
  e2e::Player p(root, {});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "complete"}})["status"], "ok");

  // Empty playlist: the picture, with the edit and steps refused.
  json view = SettledView(p);
  ASSERT_TRUE(view["control"].value("drawn", false)) << view.dump();
  EXPECT_EQ(view["layout"], "picture");
  EXPECT_EQ(view["layouts"][2], (json{{"layout", "edit"}, {"offered", true}, {"refusal", "the playlist is empty"}}));
  EXPECT_EQ(view["layouts"][3]["refusal"], "the playlist is empty");
  const json windows = p.Request({{"cmd", "windows"}});
  json viewport;
  for (const json& v : windows["views"])
    if (v.value("view", "") == "viewport") viewport = v["rect"];
  ASSERT_TRUE(viewport.is_object()) << windows.dump();
  const json rect = view["control"]["rect"];
  const double vx1 = viewport["x"].get<double>() + viewport["w"].get<double>();
  EXPECT_NEAR(rect[2].get<double>(), vx1 - 10, 1.0) << rect.dump() << viewport.dump();
  EXPECT_GE(rect[1].get<double>(), viewport["y"].get<double>() + 10) << rect.dump();
  // The face is drawn where the status says.
  const int bx = int(rect[0].get<double>()) - 40, by = int(rect[3].get<double>()) + 40;
  EXPECT_GT(PixelsUnlike(p, rect, bx, by), 40);

  p.events().clear();
  json r = p.Request({{"cmd", "view"}, {"layout", "steps"}});
  EXPECT_EQ(r, (json{{"cmd", "view"}, {"status", "error"}, {"reason", "steps: the playlist is empty"}, {"layout", "picture"}}));
  EXPECT_EQ(LayoutEvents(p), 0);
  EXPECT_NE(p.Log().find("[View] steps refused: the playlist is empty"), std::string::npos);

  // Automation: the contact sheet, announced once; asked again, nothing.
  r = p.Request({{"cmd", "view"}, {"layout", "contact-sheet"}});
  EXPECT_EQ(r.value("status", ""), "ok") << r.dump();
  EXPECT_EQ(r.value("layout", ""), "contact-sheet");
  EXPECT_TRUE(LayoutEvent(p.WaitEvent([](const json& e) { return LayoutEvent(e, "contact-sheet"); }, 10),
                          "contact-sheet"));
  EXPECT_EQ(p.Request({{"cmd", "view"}, {"layout", "contact-sheet"}})["layout"], "contact-sheet");
  EXPECT_EQ(LayoutEvents(p), 1);
  EXPECT_NE(p.Log().find("[View] picture -> contact-sheet"), std::string::npos);
  // The longer name widens the control, its right edge staying put.
  view = SettledView(p, [&](const json& v) { return v["control"]["rect"][0].get<double>() < rect[0].get<double>(); });
  EXPECT_LT(view["control"]["rect"][0].get<double>(), rect[0].get<double>()) << view.dump();
  EXPECT_NEAR(view["control"]["rect"][2].get<double>(), rect[2].get<double>(), 0.5);

  // The control: a click opens its menu, the picture row switches back.
  ASSERT_TRUE(p.InjectClickRect(view["control"]["rect"]));
  view = WaitControl(p, true);
  ASSERT_EQ(view["control"]["menu_rows"].size(), 4u) << view.dump();
  e2e::SaveWindowPpm(p, Root("view_control_menu.ppm"));
  std::vector<std::string> rows;
  for (const json& row : view["control"]["menu_rows"]) rows.push_back(row.value("layout", ""));
  EXPECT_EQ(rows, (std::vector<std::string>{"picture", "contact-sheet", "edit", "steps"}));
  // A disabled row does nothing.
  p.events().clear();
  ASSERT_TRUE(ClickRow(p, view, "edit"));
  EXPECT_EQ(ViewBlock(p)["layout"], "contact-sheet");
  view = WaitControl(p, true);
  ASSERT_TRUE(ClickRow(p, view, "picture"));
  EXPECT_TRUE(LayoutEvent(p.WaitEvent([](const json& e) { return LayoutEvent(e, "picture"); }, 10), "picture"));
  EXPECT_EQ(LayoutEvents(p), 1);
  view = WaitControl(p, false);
  EXPECT_EQ(view["layout"], "picture");

  // With a clip, the edit plays the playlist through; leaving gives the
  // loop mode back.
  const std::string clip = e2e::FrameCodedClip("viewer_layout_320x180.mp4", 320, 180, "24", 12);
  ASSERT_EQ(p.Request({{"cmd", "playlist-add"}, {"path", clip}}).value("status", ""), "ok");
  ASSERT_EQ(p.Request({{"cmd", "set-playlist-playback"}, {"loop_mode", 1}, {"continuous", false}})["status"], "ok");
  // Click once the clip's picture is up, as a user would: while the row
  // switch holds the old picture, the viewer is covered.
  const json shown = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["viewport"].value("frame_a", -1) >= 0;
  }, 20);
  ASSERT_GE(shown["viewport"].value("frame_a", -1), 0) << shown["viewport"].dump();
  view = SettledView(p, [](const json& v) { return v["layouts"][2]["refusal"].is_null(); });
  ASSERT_TRUE(view["layouts"][2]["refusal"].is_null()) << view.dump();
  ASSERT_TRUE(p.InjectClickRect(view["control"]["rect"]));
  view = WaitControl(p, true);
  p.events().clear();
  ASSERT_TRUE(ClickRow(p, view, "edit"));
  EXPECT_TRUE(LayoutEvent(p.WaitEvent([](const json& e) { return LayoutEvent(e, "edit"); }, 10), "edit"));
  json playback = p.Request({{"cmd", "set-playlist-playback"}});
  EXPECT_EQ(playback["loop_mode"], 2) << playback.dump();
  EXPECT_EQ(playback["continuous"], true);
  EXPECT_NE(p.Log().find("[View] picture -> edit"), std::string::npos);

  // The View menu: its Contact Sheet Layout entry, clicked with the pointer,
  // leaves the edit.
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains("View");
  }, 20);
  ASSERT_TRUE(s["main_menu"]["titles"].contains("View")) << s["main_menu"].dump();
  {
    const auto [tx, ty] = Centre(s["main_menu"]["titles"]["View"]);
    ASSERT_TRUE(p.ClickWindow(tx, ty, 1));
  }
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("open", "") == "View" && st["main_menu"]["items"].contains("Contact Sheet Layout") &&
           st["main_menu"]["items"].contains("Steps (beta)");
  }, 10);
  ASSERT_TRUE(s["main_menu"]["items"].contains("Contact Sheet Layout")) << s["main_menu"].dump();
  EXPECT_TRUE(s["main_menu"]["items"].contains("Edit"));
  {
    const auto [ix, iy] = Centre(s["main_menu"]["items"]["Contact Sheet Layout"]);
    ASSERT_TRUE(p.ClickWindow(ix, iy, 1));
  }
  EXPECT_TRUE(LayoutEvent(p.WaitEvent([](const json& e) { return LayoutEvent(e, "contact-sheet"); }, 10),
                          "contact-sheet"));
  EXPECT_EQ(ViewBlock(p)["layout"], "contact-sheet");
  playback = p.Request({{"cmd", "set-playlist-playback"}});
  EXPECT_EQ(playback["loop_mode"], 1) << playback.dump();
  EXPECT_EQ(playback["continuous"], false);
  EXPECT_NE(p.Log().find("[View] edit -> contact-sheet"), std::string::npos);

  // The essential level: the edit is refused and the control goes away.
  ASSERT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "essential"}})["status"], "ok");
  r = p.Request({{"cmd", "view"}, {"layout", "edit"}});
  EXPECT_EQ(r.value("reason", ""), "edit: a Complete layout: not in Essential");
  EXPECT_EQ(r.value("layout", ""), "contact-sheet");
  view = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return !st["view"]["control"].value("drawn", true);
  }, 10)["view"];
  EXPECT_FALSE(view["control"].value("drawn", true)) << view.dump();
  EXPECT_TRUE(view["control"]["rect"].is_null());
  EXPECT_EQ(view["layouts"][2]["offered"], false);
}

}  // namespace
