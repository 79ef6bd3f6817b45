// The watermark's settings in the real player: the Watermark page of
// Preferences switches the overlay on, places it with the cell grid and fades
// it with the opacity slider, each seen in the window read-back and kept in
// "session_config.json"; the Watermark Settings window, opened from the
// viewport menu, saves a named look, refuses a second one of the same name in
// other letters, brings the look back when applied, and the list survives a
// restart. Every click is injected on rectangles the status reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Both tests keep their homes and run directories under this one path, so two tests must not pick
// the same leaf name: FreshHome deletes the leaf it is given.
fs::path Work() { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-watermark-prefs"; }

// Wipes the leaf first, so settings left by an earlier run can't decide the result. It must run
// before the player starts on that home. The preset test's second start skips it on purpose:
// calling it again would delete the list whose survival is being tested.
fs::path FreshHome(const std::string& leaf, const json& config) {
  const fs::path home = Work() / leaf;
  fs::remove_all(home);
  fs::create_directories(home / "config" / "vestrel-review");
  // The stream is a temporary, destroyed at the end of this statement, so the JSON is flushed and
  // the file closed before a player can be started on it.
  std::ofstream(home / "config" / "vestrel-review" / "session_config.json") << config.dump();
  return home;
}

// Reads the file from disk again on each call, so a wait can poll it. Parsing runs with exceptions
// off: an absent or half-written file gives a discarded value instead of a parse error thrown in
// the middle of a test.
json Saved(const fs::path& home) {
  std::ifstream in(home / "config" / "vestrel-review" / "session_config.json", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str(), nullptr, false);
}

// Returns a reference into `st`, so the status must outlive the result; don't pass a temporary and
// keep what comes back. A form that is not reported yields the static empty object, on which
// value("drawn", false) falls to its default, so the waits simply go on polling.
const json& Block(const json& st, const char* form) {
  static const json none = json::object();
  if (!st.contains("preferences") || !st["preferences"].contains(form)) return none;
  return st["preferences"][form];
}
const json& Page(const json& st) { return Block(st, "watermark_page"); }
const json& Dialog(const json& st) { return Block(st, "watermark_window"); }

// Null means "not drawn yet or no such row", and the waits test for it with is_null(). The drawn
// flag is tested first because indexing a const json with an absent key is not allowed, so a form
// that reports itself drawn must carry "rows".
json RowOf(const json& form, const std::string& label) {
  if (!form.value("drawn", false) || !form["rows"].contains(label)) return nullptr;
  return form["rows"][label];
}

// The rectangle's point at `fx` of its width, at its middle height.
std::pair<float, float> At(const json& rect, float fx) {
  // The rectangle is given as corners: left, top, right, bottom. For [100, 40, 300, 60] and fx
  // 0.995 the point is (299, 50), just inside the right edge.
  const float x0 = rect[0].get<float>(), x1 = rect[2].get<float>();
  return {x0 + fx * (x1 - x0), (rect[1].get<float>() + rect[3].get<float>()) / 2};
}

// Takes corners like At, but cuts to whole pixels for the pointer calls: [10, 20, 21, 31] gives
// (15, 25). A rectangle held as x, y, width, height must be converted first, as OpenSettingsWindow
// does.
std::pair<int, int> Centre(const json& r) {
  return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
}

// Counts the pixels in the corner rectangle `r` whose three channels are all above 200. The right
// and bottom edges are left out, and the rectangle is used directly as pixel positions in the
// read-back.
int WhitePixels(const std::vector<unsigned char>& rgb, int width, int height, const json& r) {
  int n = 0;
  // Both loops are clipped to the image, so a rectangle reaching past the window edge can't index
  // outside the buffer.
  for (int y = std::max(0, int(r[1].get<double>())); y < std::min(height, int(r[3].get<double>())); ++y)
    for (int x = std::max(0, int(r[0].get<double>())); x < std::min(width, int(r[2].get<double>())); ++x) {
      // Rows follow each other without padding, three bytes to a pixel: at width 640, pixel (2, 1)
      // starts at byte (640 + 2) * 3 = 1926.
      const unsigned char* px = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      if (px[0] > 200 && px[1] > 200 && px[2] > 200) ++n;
    }
  return n;
}

// Opens the clip, pauses and waits for its first frame.
void OpenClip(e2e::Player& p, const std::string& clip) {
  // ASSERT macros need a function that returns void, and a failure here leaves OpenClip alone; the
  // calling test carries on with its next line.
  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", clip}})["status"], "ok");
  // The width 480 is tied to the 480 x 270 clip that both tests make. A clip of another width
  // would run out the 30 seconds and fail below.
  const json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["viewport"].value("decoded_width", 0) == 480;
  }, 30);
  ASSERT_EQ(st["viewport"]["decoded_width"], 480) << st["viewport"].dump();
  ASSERT_EQ(p.Request({{"cmd", "pause"}})["status"], "ok");
}

// Edit > Preferences..., then the Watermark page.
json OpenWatermarkPage(e2e::Player& p) {
  // Each step waits until the status lists the rectangle that the next click needs, so the order
  // can't be changed. The function returns json, which rules out ASSERT macros; callers check the
  // returned status themselves.
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains("Edit");
  }, 20);
  EXPECT_TRUE(p.InjectClickRect(s["main_menu"]["titles"]["Edit"]));
  // The open menu's name is tested together with the item, so the click isn't aimed by the entries
  // of another menu.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("open", "") == "Edit" && st["main_menu"]["items"].contains("Preferences...");
  }, 15);
  EXPECT_TRUE(p.InjectClickRect(s["main_menu"]["items"]["Preferences..."])) << s["main_menu"].dump();
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["preferences"].value("drawn", false) && st["preferences"]["nav"].contains("watermark");
  }, 15);
  // The window may already stand on this page when it opens, and then no click is needed.
  if (s["preferences"].value("page", "") != "watermark") {
    EXPECT_TRUE(p.InjectClickRect(s["preferences"]["nav"]["watermark"])) << s["preferences"].dump();
  }
  // The page name alone is not enough. The Presets row is null until the page's form has been
  // drawn, and callers read rows straight from this status.
  return p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["preferences"].value("page", "") == "watermark" && !RowOf(Page(st), "Presets").is_null();
  }, 15);
}

// Whether the page's row `label` lies wholly inside the scrolled body.
bool Visible(const json& st, const std::string& label) {
  // Reads the "rows" array of the preferences window, a list of entries with a label and a visible
  // flag, not the rows keyed by label that RowOf reads. A label that is not listed counts as not
  // visible.
  if (!st["preferences"].value("drawn", false)) return false;
  for (const json& row : st["preferences"]["rows"])
    if (row.value("label", "") == label) return row.value("visible", false);
  return false;
}

// Scrolls the page body with the wheel until the row is wholly shown.
json Reveal(e2e::Player& p, json s, const std::string& label) {
  // Takes one wheel step per turn, 30 at most, and decides the direction afresh from the newest
  // status. Nothing is scrolled if the row is already in view. Use the returned status afterwards:
  // scrolling moves the rectangles held in the old one.
  for (int i = 0; i < 30 && !Visible(s, label); ++i) {
    const json w = s["preferences"]["window"];
    const json row = RowOf(Page(s), label);
    // The pointer goes to the middle of what lies right of the window's first 272 units. For a
    // window from x 100 to 1000 that is (100 + 1000 + 272) / 2 = 686, halfway between 372 and
    // 1000.
    const float x = (w[0].get<float>() + w[2].get<float>() + 272.0f) / 2;
    const float y = (w[1].get<float>() + w[3].get<float>()) / 2;
    // A row whose top is below the window's middle needs a step down, which is -1. A row that is
    // missing altogether counts as not below, so the wheel turns up.
    const bool below = !row.is_null() && row["rect"][1].get<float>() > y;
    p.DebugMouse({{"x", x}, {"y", y}, {"wheel", below ? -1.0 : 1.0}});
    const int frame = s["preferences"].value("frame", 0);
    // Waits until the frame counter has grown by two or more, from 40 to at least 42, so the next
    // turn judges a layout drawn after the wheel step and not the one before it.
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
      return st["preferences"].value("drawn", false) && st["preferences"].value("frame", 0) > frame + 1;
    }, 10);
  }
  p.DebugMouse({{"release", true}});
  EXPECT_TRUE(Visible(s, label)) << label;
  return s;
}

// Needs a status in which the window is drawn, since the button's rectangle is taken from it. It
// also waits for the mark to be drawn, so call it with the overlay on; otherwise the wait runs its
// full 15 seconds. An absent "open" field counts as still open.
json ClosePreferences(e2e::Player& p, const json& s) {
  EXPECT_TRUE(p.InjectClickRect(s["preferences"]["buttons"]["Close"])) << s["preferences"].dump();
  return p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return !st["preferences"].value("open", true) && st["watermark"].value("drawn", false);
  }, 15);
}

// Clicks the combo `combo` of a form, then its item `item`.
json Choose(e2e::Player& p, const char* form, const std::string& combo, const std::string& item) {
  // Asks for a new status, because the caller's may show an older layout. Unlike SetOpacity it
  // does not scroll, so the combo must already be in view.
  json s = p.Request({{"cmd", "status"}});
  EXPECT_TRUE(p.InjectClickRect(RowOf(Block(s, form), combo)["rect"])) << Block(s, form).dump();
  // List entries are keyed by combo and item together, for example "Position Mode/Fixed Position".
  const std::string key = combo + "/" + item;
  // The list places itself over its first frames: the item is clicked
  // where two drawn frames agree it is.
  s = p.StatusSettled([&](const json& st) {
    return Block(st, form).value("drawn", false) && Block(st, form)["combo_items"].contains(key)
               ? Block(st, form)["combo_items"][key]
               : json();
  }, 15);
  EXPECT_TRUE(p.InjectClickRect(Block(s, form)["combo_items"][key])) << Block(s, form).dump();
  // The list has closed once its entry is gone. Returning earlier would let the caller's next
  // click land on the open list.
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return Block(st, form).value("drawn", false) && !Block(st, form)["combo_items"].contains(key);
  }, 15);
}

// Clicks the opacity slider of a form at `fx` of its width.
json SetOpacity(e2e::Player& p, const char* form, float fx, const std::function<bool(double)>& holds) {
  // Clicks once and then waits on the opacity the overlay itself reports, not on the slider's row.
  // The exact value depends on the slider's geometry, so callers pass a range test in `holds` and
  // not a number.
  json s = p.Request({{"cmd", "status"}});
  // Made into a string because comparing two char pointers would compare addresses. Only the page
  // is scrolled here; in the settings window the row is clicked where it stands.
  if (std::string(form) == "watermark_page") s = Reveal(p, s, "Opacity");
  const json row = RowOf(Block(s, form), "Opacity");
  EXPECT_FALSE(row.is_null()) << Block(s, form).dump();
  // The EXPECT above doesn't leave the function, so this return keeps the missing row's "rect"
  // from being read.
  if (row.is_null()) return s;
  const auto [x, y] = At(row["rect"], fx);
  EXPECT_TRUE(p.InjectClick(x, y));
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return holds(st["watermark"].value("opacity", -1.0));
  }, 15);
}

// The overlay starts off, and position mode 1 is not the fixed one, which is saved as 0, so the
// values found later must come from the clicks. No opacity is given: the player starts with its
// own, which the preset test expects to be 0.25.
const json kStartConfig = {{"show_watermark", false},     {"watermark_source", 1},
                           {"watermark_custom_text", "WM"}, {"watermark_scale", 3.0},
                           {"watermark_legibility", "off"}, {"watermark_pos_mode", 1}};

// Works in two rounds: an opaque mark at the bottom right, then a nearly transparent one at the
// top left. The first round's rectangle and white count are the yardstick for the second, so the
// rounds can't be swapped or run apart.
TEST(WatermarkPrefsE2E, PageSwitchesPlacesAndFadesTheOverlayAndKeepsTheValues) {
  const std::string clip = e2e::FrameCodedClip("wm_prefs_480x270_24f.mp4", 480, 270, "24", 24);
  const fs::path home = FreshHome("page-home", kStartConfig);
  e2e::Player p((Work() / "page-run").string(), home.string(), {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  OpenClip(p, clip);

  json s = OpenWatermarkPage(p);
  ASSERT_EQ(s["preferences"].value("page", ""), "watermark") << s["preferences"].dump();
  EXPECT_NE(std::find(s["preferences"]["listed"].begin(), s["preferences"]["listed"].end(), "watermark"),
            s["preferences"]["listed"].end());
  // Off: the page shows every control, greyed, beside the live switch.
  EXPECT_EQ(RowOf(Page(s), "Enable Watermark Overlay").value("enabled", false), true);
  // The defaults passed to value() here are the opposite of what is expected, so a field missing
  // from the row fails the check instead of passing it.
  EXPECT_EQ(RowOf(Page(s), "Enable Watermark Overlay").value("value", true), false);
  EXPECT_EQ(RowOf(Page(s), "Opacity").value("enabled", true), false) << Page(s).dump();
  EXPECT_EQ(RowOf(Page(s), "Presets").value("value", ""), "(none saved)");

  ASSERT_TRUE(p.InjectClickRect(RowOf(Page(s), "Enable Watermark Overlay")["rect"]));
  // Waits for the overlay and for the page's own rows: the switch takes effect in both, and the
  // next steps need the controls enabled.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["watermark"].value("enabled", false) && RowOf(Page(st), "Opacity").value("enabled", false);
  }, 15);
  ASSERT_TRUE(s["watermark"].value("enabled", false)) << Page(s).dump();

  // Fixed placement brings the cell grid; the bottom-right cell places it.
  s = Choose(p, "watermark_page", "Position Mode", "Fixed Position");
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["watermark"].value("pos_mode", "") == "fixed" && Page(st)["cells"].size() == 9;
  }, 15);
  // The cells are read from the status that Reveal returns, since their rectangles move with the
  // scrolled body.
  s = Reveal(p, s, "Fixed Position");
  ASSERT_EQ(Page(s)["cells"].size(), 9u) << Page(s).dump();
  ASSERT_TRUE(p.InjectClickRect(Page(s)["cells"][8]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["watermark"].value("cell", -1) == 8; }, 15);
  ASSERT_EQ(s["watermark"]["cell"], 8);
  // The place is also reported in a second numbering: cell 8 goes with fixed_pos 3, and cell 0
  // with fixed_pos 0 in the second round.
  EXPECT_EQ(s["watermark"]["fixed_pos"], 3);

  s = SetOpacity(p, "watermark_page", 0.995f, [](double o) { return o > 0.95; });
  ASSERT_GT(s["watermark"].value("opacity", 0.0), 0.95) << s["watermark"].dump();

  s = ClosePreferences(p, s);
  // This rectangle is x, y, width, height, while the mark's is corners, hence the sums below. With
  // [0, 30, 960, 540] the picture ends at (960, 570), and the mark must end within 1 of (945,
  // 555).
  const json pic = s["viewport"]["picture_rect"];
  json bright = s["watermark"]["rect"];
  ASSERT_TRUE(bright.is_array()) << s["watermark"].dump();
  const double pic_right = pic[0].get<double>() + pic[2].get<double>();
  const double pic_bottom = pic[1].get<double>() + pic[3].get<double>();
  EXPECT_NEAR(bright[2].get<double>(), pic_right - 15, 1.0);
  EXPECT_NEAR(bright[3].get<double>(), pic_bottom - 15, 1.0);
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  // Read after Preferences has closed, so the window can't cover the mark. The count is kept as
  // the measure for the faded mark.
  const int opaque = WhitePixels(rgb, w, h, bright);
  EXPECT_GT(opaque, 30) << "the opaque mark is not on screen";

  // The file is read once, without a wait: the values must be on disk by the time the window has
  // closed.
  json cfg = Saved(home);
  EXPECT_EQ(cfg.value("show_watermark", false), true) << cfg.dump();
  EXPECT_EQ(cfg.value("watermark_pos_mode", -1), 0);
  EXPECT_EQ(cfg.value("watermark_cell", -1), 8);
  EXPECT_EQ(cfg.value("watermark_fixed_pos", -1), 3);
  EXPECT_GT(cfg.value("watermark_opacity", 0.0), 0.95);

  // Top left and nearly transparent: it leaves the corner and fades.
  s = OpenWatermarkPage(p);
  s = Reveal(p, s, "Fixed Position");
  ASSERT_EQ(Page(s)["cells"].size(), 9u) << Page(s).dump();
  ASSERT_TRUE(p.InjectClickRect(Page(s)["cells"][0]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["watermark"].value("cell", -1) == 0; }, 15);
  ASSERT_EQ(s["watermark"]["cell"], 0);
  s = SetOpacity(p, "watermark_page", 0.005f, [](double o) { return o < 0.1; });
  ASSERT_LT(s["watermark"].value("opacity", 1.0), 0.1) << s["watermark"].dump();
  s = ClosePreferences(p, s);
  // The nearly transparent mark must still report a rectangle; it counts as drawn at this opacity.
  const json faint = s["watermark"]["rect"];
  ASSERT_TRUE(faint.is_array());
  // Compared with the picture rectangle of the first round, so the viewport must not have moved in
  // between.
  EXPECT_NEAR(faint[0].get<double>(), pic[0].get<double>() + 15, 1.0);
  EXPECT_NEAR(faint[1].get<double>(), pic[1].get<double>() + 15, 1.0);
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  // Two separate proofs: few white pixels at the new place show the fade, few at the old place
  // show the move. If the opaque mark had 400, each must now have fewer than 100.
  EXPECT_LT(WhitePixels(rgb, w, h, faint), opaque / 4) << "the faded mark still shows white";
  EXPECT_LT(WhitePixels(rgb, w, h, bright), opaque / 4) << "the mark is still in the bottom-right corner";

  cfg = Saved(home);
  EXPECT_EQ(cfg.value("watermark_cell", -1), 0);
  EXPECT_EQ(cfg.value("watermark_fixed_pos", -1), 0);
  EXPECT_LT(cfg.value("watermark_opacity", 1.0), 0.1);
}

// Right-clicks the picture and chooses Watermark > "Watermark Settings...".
json OpenSettingsWindow(e2e::Player& p) {
  json st = p.Request({{"cmd", "status"}});
  // The picture rectangle is x, y, width, height, and Centre wants corners, so the far corner is
  // added up here: [0, 30, 960, 540] becomes [0, 30, 960, 570], with its centre at (480, 300).
  const auto [cx, cy] = Centre(json::array({st["viewport"]["picture_rect"][0].get<double>(),
                                            st["viewport"]["picture_rect"][1].get<double>(),
                                            st["viewport"]["picture_rect"][0].get<double>() +
                                                st["viewport"]["picture_rect"][2].get<double>(),
                                            st["viewport"]["picture_rect"][1].get<double>() +
                                                st["viewport"]["picture_rect"][3].get<double>()}));
  EXPECT_TRUE(p.ClickWindow(cx, cy, 3));
  // The menu places itself over its first frames: its item is pointed at
  // where two drawn frames agree it is.
  st = p.StatusSettled([](const json& s) {
    return s["main_menu"]["context"].value("open", false) && s["main_menu"]["context"]["items"].contains("Watermark")
               ? s["main_menu"]["context"]["items"]["Watermark"]
               : json();
  }, 15);
  const auto [mx, my] = Centre(st["main_menu"]["context"]["items"]["Watermark"]);
  st = e2e::OpenContextSubmenu(p, mx, my, "Watermark Settings...", 15);
  EXPECT_TRUE(st["main_menu"]["context"]["items"].contains("Watermark Settings...")) << st["main_menu"].dump();
  const auto [sx, sy] = Centre(st["main_menu"]["context"]["items"]["Watermark Settings..."]);
  // The pointer first goes sideways at the height of the parent entry and only then up or down to
  // the item. A diagonal path could cross other entries of the parent menu and lose the submenu.
  p.MovePointer(sx, my);
  p.MovePointer(sx, sy);
  EXPECT_TRUE(p.ClickWindow(sx, sy, 1));
  return p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Dialog(s).value("drawn", false); }, 15);
}

// The first player saves, refuses, changes, applies and quits; the second starts on the same home.
// The inner blocks end the first player's lifetime before the second is made.
TEST(WatermarkPrefsE2E, SettingsWindowSavesAPresetAndAppliesItBack) {
  const std::string clip = e2e::FrameCodedClip("wm_prefs_480x270_24f.mp4", 480, 270, "24", 24);
  const fs::path home = FreshHome("preset-home", kStartConfig);
  {
    e2e::Player p((Work() / "preset-run").string(), home.string(), {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    OpenClip(p, clip);
    json s = OpenSettingsWindow(p);
    ASSERT_TRUE(Dialog(s).value("drawn", false)) << s["preferences"].dump();
    EXPECT_TRUE(Dialog(s).value("open", false));
    EXPECT_FALSE(s["preferences"].value("open", true));
    // Off: the window holds the switch alone.
    ASSERT_EQ(Dialog(s)["rows"].size(), 1u) << Dialog(s).dump();
    ASSERT_TRUE(p.InjectClickRect(RowOf(Dialog(s), "Enable Watermark Overlay")["rect"]));
    // While the overlay is off this window leaves the other rows out, where the page greys them,
    // so the arrival of the Presets row is the sign that the switch worked.
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return !RowOf(Dialog(st), "Presets").is_null(); },
                       15);
    ASSERT_FALSE(RowOf(Dialog(s), "Presets").is_null()) << Dialog(s).dump();
    EXPECT_TRUE(s["watermark"].value("enabled", false));
    EXPECT_EQ(RowOf(Dialog(s), "Presets").value("value", ""), "(none saved)");
    EXPECT_EQ(RowOf(Dialog(s), "Apply Preset").value("enabled", true), false);

    // A named look of the current values.
    ASSERT_TRUE(p.InjectClickRect(RowOf(Dialog(s), "Preset Name")["rect"]));
    ASSERT_TRUE(p.TypeText("Client"));
    // The whole name must have arrived before the save button is clicked, or a part of it could be
    // saved.
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return RowOf(Dialog(st), "Preset Name").value("value", "") == "Client";
    }, 15);
    ASSERT_TRUE(p.InjectClickRect(RowOf(Dialog(s), "Save as New Preset")["rect"]));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return Dialog(st).value("preset_message", "") == "Saved.";
    }, 15);
    ASSERT_EQ(Dialog(s).value("preset_message", ""), "Saved.") << Dialog(s).dump();
    EXPECT_EQ(s["watermark"]["presets"], json::array({"Client"}));
    EXPECT_EQ(RowOf(Dialog(s), "Presets").value("value", ""), "Client");
    // The steps below rely on the emptied field: "CLIENT" is typed into it without clearing
    // anything first.
    EXPECT_EQ(RowOf(Dialog(s), "Preset Name").value("value", "?"), "");
    // The status reply is ignored; the request just paces the polling while the predicate reads
    // the file. The checks after it decide the result.
    p.RequestUntil({{"cmd", "status"}}, [&](const json&) {
      return Saved(home).value("watermark_presets", json::array()).size() == 1;
    }, 15);
    json cfg = Saved(home);
    ASSERT_EQ(cfg["watermark_presets"].size(), 1u) << cfg.dump();
    EXPECT_EQ(cfg["watermark_presets"][0]["name"], "Client");
    // The start settings name no opacity, so 0.25 is the player's own starting value, captured by
    // the preset.
    EXPECT_NEAR(cfg["watermark_presets"][0]["opacity"].get<double>(), 0.25, 1e-4);
    EXPECT_EQ(cfg["watermark_presets"][0]["custom_text"], "WM");

    // The same name in other letters is refused.
    ASSERT_TRUE(p.InjectClickRect(RowOf(Dialog(s), "Preset Name")["rect"]));
    ASSERT_TRUE(p.TypeText("CLIENT"));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return RowOf(Dialog(st), "Preset Name").value("value", "") == "CLIENT";
    }, 15);
    ASSERT_TRUE(p.InjectClickRect(RowOf(Dialog(s), "Save as New Preset")["rect"]));
    // The refusal has its own text, so the "Saved." left from the first save can't satisfy this
    // wait.
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return Dialog(st).value("preset_message", "") == "A preset already has that name.";
    }, 15);
    ASSERT_EQ(Dialog(s).value("preset_message", ""), "A preset already has that name.") << Dialog(s).dump();
    EXPECT_EQ(s["watermark"]["presets"], json::array({"Client"}));

    // A change, then the preset chosen and applied brings the value back.
    s = SetOpacity(p, "watermark_window", 0.995f, [](double o) { return o > 0.95; });
    // Makes sure the opacity has really left 0.25; without that, finding 0.25 after applying would
    // prove nothing.
    ASSERT_GT(s["watermark"].value("opacity", 0.0), 0.95) << s["watermark"].dump();
    s = Choose(p, "watermark_window", "Presets", "Client");
    EXPECT_EQ(Dialog(s).value("preset_index", -1), 0);
    ASSERT_TRUE(p.InjectClickRect(RowOf(Dialog(s), "Apply Preset")["rect"]));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return Dialog(st).value("preset_message", "") == "Applied.";
    }, 15);
    ASSERT_EQ(Dialog(s).value("preset_message", ""), "Applied.") << Dialog(s).dump();
    EXPECT_NEAR(s["watermark"].value("opacity", 0.0), 0.25, 1e-4);
    // A file without the key reads as 0.0, which is 0.25 away and keeps the wait going.
    p.RequestUntil({{"cmd", "status"}}, [&](const json&) {
      return std::abs(Saved(home).value("watermark_opacity", 0.0) - 0.25) < 1e-4;
    }, 15);
    EXPECT_NEAR(Saved(home).value("watermark_opacity", 0.0), 0.25, 1e-4);
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    // The first process must be gone before the second one opens the same home.
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
  {
    // The list comes back at the next start.
    e2e::Player p((Work() / "preset-second").string(), home.string(), {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    const json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return st["watermark"]["presets"] == json::array({"Client"});
    }, 20);
    EXPECT_EQ(s["watermark"]["presets"], json::array({"Client"})) << s["watermark"].dump();
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
    // Still one entry after a second start and quit: loading the list neither drops the preset nor
    // adds it again.
    EXPECT_EQ(Saved(home)["watermark_presets"].size(), 1u);
  }
}

}  // namespace
