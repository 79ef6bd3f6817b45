// The "density_ui", "wipe" and "paint_over" blocks of "status" in the real
// player, checked against the window: the docked panels' windows and tab
// rows where "windows" and the read-back put them, the timeline panel's tab
// bar drawn where the block says; the wipe line over the picture once A/B
// compare is on. Then the timeline window's pin and, in full screen, its
// overlay height dragged by the splitter, both kept across a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-density" / leaf).string();
}

const json* DockPanel(const json& windows, const std::string& id) {
  for (const json& p : windows["dock"]["panels"])
    if (p.value("id", "") == id) return &p;
  return nullptr;
}

std::string Hovered(const json& w) { return w.contains("hovered") ? w["hovered"].dump() : std::string("-"); }

double Num(const json& rect, const char* k) { return rect.is_object() ? rect.value(k, -1.0) : -1.0; }

json ReadConfig(const std::string& home) {
  for (const auto& e : fs::recursive_directory_iterator(home)) {
    if (e.path().filename() != "session_config.json") continue;
    std::ifstream in(e.path());
    std::stringstream s;
    s << in.rdbuf();
    return json::parse(s.str(), nullptr, false);
  }
  return nullptr;
}

TEST(DensityWipeE2E, BlocksAgreeWithTheWindowAndTheTimelineWindowKeepsItsHeight) {
  const std::string root = Root("all");
  fs::remove_all(root);
  const std::string home = root + "/home";
  fs::create_directories(home);
  const std::string clip = e2e::FixtureClip();
  double kept_height = 0;
  {
    e2e::Player p(root + "/first", home, {}, {clip}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    json s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) {
      const json& d = r["density_ui"];
      return d.is_object() && d["panels"].size() == 3 && d["panels"][2].value("drawn", false) &&
             d["panels"][2].contains("tab_bar") && r["viewport"]["picture_rect"].is_array() &&
             r["viewport"]["picture_rect"][2].get<double>() > 1;
    }, 20);
    ASSERT_TRUE(s["density_ui"].is_object()) << s.dump();
    // Once the layout has settled: the block and "windows" from the same frames.
    json w;
    for (int i = 0; i < 50; ++i) {
      w = p.Request({{"cmd", "windows"}});
      s = p.Request({{"cmd", "status"}});
      if (p.Request({{"cmd", "windows"}})["dock"] == w["dock"]) break;
    }
    const json d = s["density_ui"];

    // --- Skin metrics: the skinned look at 100 % ---
    EXPECT_TRUE(d["skinned"].get<bool>());
    EXPECT_EQ(d["tab_bar"]["pad_x"], 6.0);
    EXPECT_EQ(d["tab_bar"]["gap_x"], 2.0);
    EXPECT_EQ(d["tab_bar"]["under"], 6.0);
    EXPECT_GE(d["tab_bar"]["h"].get<double>(), 24.0);
    EXPECT_EQ(d["section_header"]["h"], d["tab_bar"]["h"]);
    EXPECT_GT(d["timeline_content_px"].get<double>(), 200.0);
    EXPECT_GT(d["factory_bottom_split"].get<double>(), 0.0);
    EXPECT_LT(d["factory_bottom_split"].get<double>(), 0.5);
    EXPECT_TRUE(d["enlarged"].is_null());
    EXPECT_EQ(d["enlarges"], 0);
    EXPECT_FALSE(d["notice_open"].get<bool>());

    // --- The three panels where "windows" puts them ---
    const char* ids[3] = {"Media & Session", "Inspector & Tools", "Timeline & Version Board"};
    const char* keys[3] = {"media-session", "inspector", "timeline"};
    for (int i = 0; i < 3; ++i) {
      const json& panel = d["panels"][i];
      SCOPED_TRACE(ids[i]);
      EXPECT_EQ(panel["view"], keys[i]);
      EXPECT_EQ(panel["window"], ids[i]);
      ASSERT_TRUE(panel["drawn"].get<bool>()) << panel.dump();
      EXPECT_TRUE(panel["docked"].get<bool>());
      EXPECT_EQ(panel["windows_in_node"], 1);
      // Alone in its place: its own tabs take the title row.
      EXPECT_TRUE(panel["title_row_hidden"].get<bool>());
      EXPECT_FALSE(panel.contains("copy"));
      const json* f = DockPanel(w, ids[i]);
      ASSERT_NE(f, nullptr);
      const json& r = (*f)["rect"];
      EXPECT_EQ(panel["window_rect"],
                (json{Num(r, "x"), Num(r, "y"), Num(r, "x") + Num(r, "w"), Num(r, "y") + Num(r, "h")}));
      EXPECT_GT(panel["title_row_h"].get<double>(), 10.0);
    }
    EXPECT_EQ(d["panels"][0]["title"], "Media & Session");
    EXPECT_EQ(d["panels"][2]["title"], "Timeline");
    // The media panel's own tabs: Playlist, Review Notes, Chat.
    EXPECT_TRUE(d["panels"][0].contains("tab_bar")) << d["panels"][0].dump();

    // --- The timeline's own tab bar, in its title row, read back in the window ---
    const json bar = d["panels"][2]["tab_bar"];
    ASSERT_EQ(bar["tabs"].size(), 4u) << bar.dump();
    const json tab = bar["tabs"][0];
    EXPECT_EQ(tab["label"], "Timeline");
    EXPECT_EQ(tab["id"], "Timeline");
    const json& wr = d["panels"][2]["window_rect"];
    const json& br = bar["rect"];
    EXPECT_EQ(br[1], d["panels"][2]["title_row"][1]);
    EXPECT_GE(br[1].get<double>(), wr[1].get<double>());
    EXPECT_LE(br[3].get<double>(), wr[3].get<double>());
    int ww = 0, wh = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(p.ReadWindow(ww, wh, rgb));
    // The tab's label is drawn inside its rectangle; the bar beyond the last
    // tab is bare.
    json shown_bar = bar;
    int tx0 = 0, tx1 = 0, ty0 = 0, ty1 = 0, last_x1 = 0, bar_x1 = 0;
    auto take = [&](const json& b) {
      const json& t = b["tabs"][0]["rect"];
      tx0 = int(t[0].get<double>()), tx1 = int(t[2].get<double>());
      ty0 = int(t[1].get<double>()), ty1 = int(t[3].get<double>());
      last_x1 = int(b["tabs"].back()["rect"][2].get<double>());
      bar_x1 = int(b["rect"][2].get<double>());
    };
    take(shown_bar);
    ASSERT_GT(tx1 - tx0, 10);
    auto marks = [&](int x0, int x1) {
      const e2e::Rgb bg = p.WindowPixel(rgb, ww, bar_x1 - 3, (ty0 + ty1) / 2);
      int n = 0;
      for (int y = ty0 + 1; y < ty1 - 1; ++y)
        for (int x = x0; x < x1; ++x)
          if (!e2e::Near(p.WindowPixel(rgb, ww, x, y), bg, 24)) ++n;
      return n;
    };
    // A status and a read-back taken together, again until the window shows
    // the frame the status describes: on a busy machine the read-back trails.
    for (int i = 0; i < 50 && (marks(tx0, tx1) <= 20 || marks(last_x1 + 30, last_x1 + 30 + (tx1 - tx0)) != 0); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const json now = p.Request({{"cmd", "status"}})["density_ui"];
      if (now.is_object() && now["panels"].size() == 3 && now["panels"][2].contains("tab_bar") &&
          now["panels"][2]["tab_bar"]["tabs"].size() == 4u) {
        shown_bar = now["panels"][2]["tab_bar"];
        take(shown_bar);
      }
      ASSERT_TRUE(p.ReadWindow(ww, wh, rgb));
    }
    EXPECT_GT(marks(tx0, tx1), 20) << "the label inside the tab";
    EXPECT_EQ(marks(last_x1 + 30, last_x1 + 30 + (tx1 - tx0)), 0) << "nothing past the last tab " << shown_bar.dump();

    // --- The chip of the panel under the pointer ---
    const json& mr = d["panels"][0]["window_rect"];
    ASSERT_TRUE(p.MovePointer(int((mr[0].get<double>() + mr[2].get<double>()) / 2),
                              int((mr[1].get<double>() + mr[3].get<double>()) / 2)));
    // The chip of the panel left before may still show until a frame sees the pointer here.
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) {
      const json& c = r["density_ui"]["chip"];
      return c.is_object() && c.value("window", "") == "Media & Session";
    }, 10);
    const json chip = s["density_ui"]["chip"];
    ASSERT_TRUE(chip.is_object()) << s["density_ui"].dump();
    EXPECT_EQ(chip["window"], "Media & Session");
    EXPECT_EQ(chip["name"], "Media & Session");
    EXPECT_FALSE(chip["menu_open"].get<bool>());
    EXPECT_TRUE(chip["move"].get<bool>());
    EXPECT_TRUE(chip["enlarge"].get<bool>());
    EXPECT_TRUE(chip["close"].get<bool>());
    EXPECT_FALSE(chip["enlarged"].get<bool>());
    ASSERT_TRUE(chip["rect"].is_array());
    EXPECT_GE(chip["rect"][0].get<double>(), mr[0].get<double>());
    EXPECT_LE(chip["rect"][2].get<double>(), mr[2].get<double>());

    // --- The wipe: none while compare is off, then the line down the middle ---
    EXPECT_TRUE(s["wipe"].is_null()) << s["wipe"].dump();
    const json controls = s["paint_over"]["overlay_controls"];
    EXPECT_EQ(controls["items"], json::array());
    EXPECT_EQ(controls["pointer_kind"], "");
    EXPECT_FALSE(controls["press_held"].get<bool>());
    ASSERT_EQ(p.Request({{"cmd", "set-ab-mode"}, {"value", true}}).value("status", ""), "ok");
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& r) { return r["wipe"].is_object(); }, 10);
    const json wipe = s["wipe"];
    ASSERT_TRUE(wipe.is_object()) << s.dump();
    const json pic = s["viewport"]["picture_rect"];
    EXPECT_EQ(wipe["picture"], pic);
    const double x = pic[0].get<double>(), y = pic[1].get<double>(), pw = pic[2].get<double>(),
                 ph = pic[3].get<double>();
    EXPECT_NEAR(wipe["line"][0].get<double>(), x + pw / 2, 0.01) << wipe.dump();
    EXPECT_NEAR(wipe["line"][1].get<double>(), y, 0.01);
    EXPECT_NEAR(wipe["line"][2].get<double>(), x + pw / 2, 0.01);
    EXPECT_NEAR(wipe["line"][3].get<double>(), y + ph, 0.01);
    EXPECT_NEAR(wipe["handle"][1].get<double>(), y + ph / 2, 0.01);
    EXPECT_EQ(wipe["handle_to_line_px"], 0.0);
    EXPECT_FALSE(wipe["dragging"].get<bool>());
    EXPECT_FALSE(wipe["rotating"].get<bool>());
    // The line is on the picture the window shows (A's side of it: with no
    // clip on B, B's side is black).
    ASSERT_TRUE(p.ReadWindow(ww, wh, rgb));
    const e2e::Rgb on_picture = p.WindowPixel(rgb, ww, int(x + pw / 2) - 3, int(y + ph / 4));
    const e2e::Rgb beside = p.WindowPixel(rgb, ww, int(x) - 3, int(y + ph / 4));
    EXPECT_FALSE(e2e::Near(on_picture, beside, 3)) << e2e::Text(on_picture) << " " << e2e::Text(beside);
    ASSERT_EQ(p.Request({{"cmd", "set-ab-mode"}, {"value", false}}).value("status", ""), "ok");

    // --- The timeline pinned from its tab row, kept in the session configuration ---
    json win = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
      return r["dock"]["timeline"]["pin_button"].is_object();
    }, 10);
    const json tl = win["dock"]["timeline"];
    ASSERT_TRUE(tl["pin_button"].is_object()) << win["dock"].dump();
    EXPECT_FALSE(tl["pinned"].get<bool>());
    EXPECT_EQ(tl["bottom_panel_height"], 280.0);
    EXPECT_TRUE(tl["splitter"].is_null()) << "no overlay splitter while docked";
    ASSERT_TRUE(p.ClickWindow(int(Num(tl["pin_button"], "x") + Num(tl["pin_button"], "w") / 2),
                              int(Num(tl["pin_button"], "y") + Num(tl["pin_button"], "h") / 2), 1));
    win = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) { return r["dock"]["timeline"]["pinned"] == true; }, 10);
    ASSERT_TRUE(win["dock"]["timeline"]["pinned"].get<bool>()) << win["dock"]["timeline"].dump();
    const json config = ReadConfig(home);
    ASSERT_TRUE(config.is_object());
    EXPECT_EQ(config.value("timeline_pinned", false), true) << config.dump();

    // --- Full screen: the timeline is an overlay whose top edge drags its height ---
    ASSERT_EQ(p.Request({{"cmd", "set-fullscreen"}, {"value", true}}).value("status", ""), "ok");
    // Once the window has its full-screen size and the overlay has slid in.
    json before;
    win = p.RequestUntil({{"cmd", "windows"}}, [&](const json& r) {
      const json& sp = r["dock"]["space"];
      const json& b = r["dock"]["timeline"]["splitter"];
      const bool settled = b.is_object() && std::abs(Num(b, "y") + 5 - (Num(sp, "y") + Num(sp, "h") - 280)) < 1 &&
                           before.is_object() && before["dock"] == r["dock"];
      before = r;
      return settled;
    }, 20);
    json band = win["dock"]["timeline"]["splitter"];
    ASSERT_TRUE(band.is_object()) << win["dock"].dump();
    const json space = win["dock"]["space"];
    const double bottom = Num(space, "y") + Num(space, "h");
    EXPECT_NEAR(Num(band, "y") + 5, bottom - 280, 1.0) << band.dump();
    // Below the full timeline's least height the overlay folds into one
    // line (the height follows the drag down to that least height, and is
    // not checked); well above one line it unfolds.
    struct Drag {
      double to_y, height;
      bool one_line;
    } drags[] = {
        {bottom - 400, 400, false},                   // a plain drag
        {bottom - 30, -1, true},                      // folds into one line
        {Num(space, "y") + 2, 0.9 * Num(space, "h"), false},  // unfolds; never above 90 % of the screen
        {bottom - 333, 333, false},
    };
    const auto folded = [&p]() {
      const json o = p.Request({{"cmd", "status"}})["timeline_ui"]["one_line"]["levels"];
      return o.value("complete", false) || o.value("essential", false);
    };
    for (const Drag& dr : drags) {
      band = win["dock"]["timeline"]["splitter"];
      const int gx = int(Num(band, "x") + Num(band, "w") / 2), gy = int(Num(band, "y") + Num(band, "h") / 2);
      // The pointer rests on the edge first: the band takes it.
      ASSERT_TRUE(p.MovePointer(gx, gy));
      const json hw = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
        return r["hovered"].value("window", "") == "##TimelineOverlaySplit";
      }, 10);
      ASSERT_EQ(hw["hovered"].value("window", ""), "##TimelineOverlaySplit") << Hovered(hw) << " at " << gx << "," << gy;
      ASSERT_TRUE(p.DragWindow(gx, gy, gx, int(dr.to_y)));
      win = p.RequestUntil({{"cmd", "windows"}}, [&](const json& r) {
        const json& t = r["dock"]["timeline"];
        return (dr.height < 0 || std::abs(t.value("bottom_panel_height", 0.0) - dr.height) <= 2) &&
               t["splitter"].is_object() && !t.value("splitter_dragging", true) && folded() == dr.one_line;
      }, 10);
      const json& t = win["dock"]["timeline"];
      if (dr.height >= 0) {
        ASSERT_NEAR(t.value("bottom_panel_height", 0.0), dr.height, 2) << t.dump() << " hovered " << Hovered(win);
      }
      ASSERT_EQ(folded(), dr.one_line) << "to y " << dr.to_y;
      // The overlay stands at its new height: one line is far lower than 100.
      const json* tp = DockPanel(win, "Timeline & Version Board");
      ASSERT_NE(tp, nullptr);
      if (dr.one_line) {
        // The one-line form fills an overlay lower than the kept full height.
        EXPECT_TRUE(p.Request({{"cmd", "status"}})["timeline_ui"]["one_line"].value("drawn", false));
        EXPECT_LT(Num((*tp)["rect"], "h"), t.value("bottom_panel_height", 0.0) - 20) << (*tp).dump();
        EXPECT_NEAR(Num((*tp)["rect"], "y") + Num((*tp)["rect"], "h"), bottom, 2);
        continue;
      }
      EXPECT_NEAR(Num((*tp)["rect"], "h"), dr.height, 2) << (*tp).dump();
      EXPECT_NEAR(Num((*tp)["rect"], "y"), bottom - dr.height, 2);
    }
    // The window shows the overlay's top edge there.
    ASSERT_TRUE(p.ReadWindow(ww, wh, rgb));
    const int edge = int(bottom - 333);
    const e2e::Rgb inside = p.WindowPixel(rgb, ww, ww / 2, edge + 60);
    const e2e::Rgb above = p.WindowPixel(rgb, ww, 12, edge - 30);
    EXPECT_FALSE(e2e::Near(inside, above, 2)) << e2e::Text(inside) << " " << e2e::Text(above);
    kept_height = win["dock"]["timeline"].value("bottom_panel_height", 0.0);
    const json after = ReadConfig(home);
    EXPECT_NEAR(after.value("bottom_panel_height", 0.0), kept_height, 0.01) << after.dump();
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(20), 0) << p.Output();
  }

  // --- After a restart: pinned, and the overlay at its kept height ---
  e2e::Player p(root + "/second", home, {}, {}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json win = p.RequestUntil({{"cmd", "windows"}}, [](const json& r) {
    return r["dock"]["timeline"].is_object();
  }, 20);
  const json& t = win["dock"]["timeline"];
  EXPECT_TRUE(t["pinned"].get<bool>()) << t.dump();
  EXPECT_NEAR(t.value("bottom_panel_height", 0.0), kept_height, 0.01);

  // --- Closing the window from its chip drops both of its tabs ---
  const json* tp = DockPanel(win, "Timeline & Version Board");
  ASSERT_TRUE(tp && (*tp)["rect"].is_object()) << win["dock"].dump();
  EXPECT_EQ((*tp).value("title", ""), "Timeline###Timeline & Version Board");
  const json& r = (*tp)["rect"];
  ASSERT_TRUE(p.MovePointer(int(Num(r, "x") + Num(r, "w") / 2), int(Num(r, "y") + Num(r, "h") / 2)));
  json w = p.RequestUntil({{"cmd", "windows"}}, [](const json& x) {
    return x["dock"]["chip"].is_object() && x["dock"]["chip"].value("panel", "") == "Timeline & Version Board";
  }, 10);
  ASSERT_TRUE(w["dock"]["chip"].is_object()) << w["dock"].dump();
  const json chip = w["dock"]["chip"]["rect"];
  ASSERT_TRUE(p.ClickWindow(int(Num(chip, "x") + Num(chip, "w") / 2), int(Num(chip, "y") + Num(chip, "h") / 2), 1));
  w = p.RequestUntil({{"cmd", "windows"}}, [](const json& x) { return x["dock"]["chip"].value("menu_open", false); }, 10);
  json close = nullptr;
  for (const json& item : w["dock"]["chip"]["items"])
    if (item.value("label", "") == "Close") close = item["rect"];
  ASSERT_TRUE(close.is_object()) << w["dock"].dump();
  ASSERT_TRUE(p.ClickWindow(int(Num(close, "x") + Num(close, "w") / 2), int(Num(close, "y") + Num(close, "h") / 2), 1));
  w = p.RequestUntil({{"cmd", "windows"}}, [](const json& x) {
    return x["dock"]["timeline"].value("show_timeline", true) == false;
  }, 10);
  EXPECT_FALSE(w["dock"]["timeline"]["show_timeline"].get<bool>()) << w["dock"]["timeline"].dump();
  EXPECT_FALSE(w["dock"]["timeline"]["show_version_board"].get<bool>());
  EXPECT_FALSE((*DockPanel(w, "Timeline & Version Board"))["open"].get<bool>());
  const json s = p.RequestUntil({{"cmd", "status"}}, [](const json& x) {
    return x["density_ui"]["panels"][2].value("drawn", true) == false;
  }, 10);
  EXPECT_FALSE(s["density_ui"]["panels"][2]["drawn"].get<bool>()) << s["density_ui"]["panels"][2].dump();
  EXPECT_EQ(s["density_ui"]["panels"][2].size(), 4u) << "view, window, title and drawn only";
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(20), 0);
}

}  // namespace
