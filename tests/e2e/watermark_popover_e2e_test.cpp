// The watermark popover in the real player: a right click (a real X click)
// on the playback toolbar's watermark button opens it above the button; its
// switch, the tiled placement, the opacity slider and a typed custom text
// with "{frame}" change the "watermark" block and the picture read back, the
// choices outlive a killed player, a click on a cell while floating fixes the
// mark there, and the link opens Preferences on the watermark page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Homes and run folders both live under this one directory in the build tree, so nothing reaches
// the user's real settings.
fs::path Work() { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-watermark-popover"; }

// Any home left by an earlier run is removed first, since settings saved then would replace the
// start state a test relies on. The stream is a temporary, so the config is flushed and closed
// before the path is returned and a player can be started on it.
fs::path FreshHome(const std::string& leaf, const json& config) {
  const fs::path home = Work() / leaf;
  fs::remove_all(home);
  fs::create_directories(home / "config" / "vestrel-review");
  std::ofstream(home / "config" / "vestrel-review" / "session_config.json") << config.dump();
  return home;
}

// Reads the settings from disk while a player may still be running. Parsing is done with
// exceptions off, so a missing or half-written file gives a discarded value instead of a parse
// exception.
json Saved(const fs::path& home) {
  std::ifstream in(home / "config" / "vestrel-review" / "session_config.json", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return json::parse(ss.str(), nullptr, false);
}

// Takes a box given by its edges, [left, top, right, bottom]: [100, 40, 131, 60] gives (115, 50).
// The picture rectangle is [x, y, width, height] and would give a wrong point here.
std::pair<int, int> Centre(const json& r) {
  return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
}

// Returns a reference, either into `st`, which must outlive it, or to the static closed state,
// which is static so that the reference stays valid. Callers that keep a box across a new status
// copy it into a json of their own.
const json& Popover(const json& st) {
  static const json closed = {{"open", false}};
  return st.contains("watermark") && st["watermark"].contains("popover") ? st["watermark"]["popover"] : closed;
}
bool Open(const json& st) { return Popover(st).value("open", false); }

// The right and bottom edges lie outside the box, so boxes that touch share no pixel. A null box
// contains nothing.
bool Inside(const json& r, int x, int y) {
  return r.is_array() && x >= r[0].get<double>() && x < r[2].get<double>() && y >= r[1].get<double>() &&
         y < r[3].get<double>();
}

// Near-white pixels of the picture, leaving out the popover's box.
int WhiteInPicture(const std::vector<unsigned char>& rgb, int width, int height, const json& pic, const json& skip) {
  // `pic` holds a position and a size, while `skip` holds four edges, so the far sides are added
  // up here only for the picture.
  const int x0 = int(pic[0].get<double>()), y0 = int(pic[1].get<double>());
  const int x1 = x0 + int(pic[2].get<double>()), y1 = y0 + int(pic[3].get<double>());
  int n = 0;
  // The loops are clamped to the window, because a picture rectangle reaching past it would index
  // outside `rgb`.
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
      if (Inside(skip, x, y)) continue;
      const unsigned char* px = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      // All three channels must pass 200, so a bright but coloured pixel is not counted.
      if (px[0] > 200 && px[1] > 200 && px[2] > 200) ++n;
    }
  return n;
}

// Returns void because gtest's ASSERT macros need that. It leaves the clip paused, so the frame
// changes only when a test seeks and two read-backs can be compared.
void OpenClip(e2e::Player& p, const std::string& clip) {
  ASSERT_EQ(p.Request({{"cmd", "open"}, {"path", clip}})["status"], "ok");
  const json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    // 480 is the width of the clip both tests make; a clip of another width would wait here until
    // the time runs out.
    return s["viewport"].value("decoded_width", 0) == 480;
  }, 30);
  ASSERT_EQ(st["viewport"]["decoded_width"], 480) << st["viewport"].dump();
  ASSERT_EQ(p.Request({{"cmd", "pause"}})["status"], "ok");
}

// Right-clicks the toolbar's watermark button; the status once the popover
// has settled where it stays.
json OpenPopover(e2e::Player& p) {
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["watermark"]["button"].is_array(); }, 20);
  EXPECT_TRUE(st["watermark"]["button"].is_array()) << st["watermark"].dump();
  // ASSERT cannot be used in a function that returns json, so a missing button is reported by
  // EXPECT and the function leaves before Centre would index a value that is not a box.
  if (!st["watermark"]["button"].is_array()) return st;
  const auto [bx, by] = Centre(st["watermark"]["button"]);
  // Button 3 is the right button in X; the left clicks below pass 1.
  EXPECT_TRUE(p.ClickWindow(bx, by, 3));
  // The popover's box is the value watched for settling, and null stands for it while the popover
  // is closed. Callers still check Open on the result.
  return p.StatusSettled([](const json& s) { return Open(s) ? Popover(s)["window"] : json(); }, 15);
}

// The state before any edit: mark off, position mode 1, which the status calls "floating", and
// source 0, which has no text field. The opacity of 0.3 is far from the 0.9 the slider has to
// pass, so an edit that did nothing cannot look like a success.
const json kStart = {{"show_watermark", false},        {"watermark_source", 0},
                     {"watermark_custom_text", "WM"}, {"watermark_scale", 2.0},
                     {"watermark_opacity", 0.3},      {"watermark_legibility", "off"},
                     {"watermark_pos_mode", 1}};

}  // namespace

// Each edit is awaited in the status before the next click, because the next control's box is
// taken from that status and the popover shows other controls as the mode and source change. A
// second player on the same home then has to come up with the edited values.
TEST(WatermarkPopoverE2E, RightClickOpensItAndItsEditsShowAndAreKept) {
  const std::string clip = e2e::FrameCodedClip("wm_popover_480x270_24f.mp4", 480, 270, "24", 24);
  const fs::path home = FreshHome("edit-home", kStart);
  // Digits are required, so a "{frame}" left unexpanded does not match.
  const std::regex frame_text("WM [0-9]+");
  {
    e2e::Player p((Work() / "edit-run").string(), home.string(), {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    OpenClip(p, clip);
    ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 5}})["status"], "ok");

    json s = OpenPopover(p);
    ASSERT_TRUE(Open(s)) << s["watermark"].dump();
    const json button = s["watermark"]["button"];
    const json win = Popover(s)["window"];
    ASSERT_TRUE(button.is_array() && win.is_array()) << s["watermark"].dump();
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    // Above the button, its left edge on the button's unless that would
    // take it past the window's right edge (8 px kept free).
    EXPECT_LE(win[3].get<double>(), button[1].get<double>());
    // In a window 1280 wide the left edge may be at most 1280 - 320 - 8 = 952: a button at 900
    // gives 900, one at 1000 gives 952.
    EXPECT_NEAR(win[0].get<double>(), std::min(button[0].get<double>(), double(w - 320 - 8)), 1.0);
    EXPECT_NEAR(win[2].get<double>() - win[0].get<double>(), 320.0, 1.0);
    EXPECT_LE(win[2].get<double>(), double(w));
    // Switched off, the controls are drawn all the same; floating shows the cells.
    for (const char* key : {"enable", "scale", "opacity", "link"}) EXPECT_TRUE(Popover(s)[key].is_array()) << key;
    EXPECT_TRUE(Popover(s)["types"][1].is_array());
    EXPECT_TRUE(Popover(s)["modes"][2].is_array());
    EXPECT_TRUE(Popover(s)["cells"][8].is_array());
    EXPECT_TRUE(Popover(s)["text"].is_null()) << "user info has no text field";
    EXPECT_TRUE(Popover(s)["angle"].is_null());

    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    const json pic = s["viewport"]["picture_rect"];
    // The clip has white of its own, so the count with the mark off is the base for the comparison
    // after the edits.
    const int white_before = WhiteInPicture(rgb, w, h, pic, win);

    // On, tiled, nearly opaque, a custom text with the frame in it.
    ASSERT_TRUE(p.InjectClickRect(Popover(s)["enable"]));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["watermark"].value("enabled", false); }, 15);
    ASSERT_TRUE(s["watermark"].value("enabled", false));
    ASSERT_TRUE(p.InjectClickRect(Popover(s)["modes"][2]));
    // The angle's box is awaited along with the mode, so the checks below read the tiled set of
    // controls and not the floating one.
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return st["watermark"].value("pos_mode", "") == "tiled" && Popover(st)["angle"].is_array();
    }, 15);
    ASSERT_EQ(s["watermark"]["pos_mode"], "tiled") << s["watermark"].dump();
    EXPECT_TRUE(Popover(s)["spacing"].is_array());
    EXPECT_TRUE(Popover(s)["cells"][0].is_null()) << "tiled has no cells";
    const json op = Popover(s)["opacity"];
    ASSERT_TRUE(op.is_array());
    // Clicks at 97 percent of the slider's width: for edges 100 and 300 that is x = 294. The check
    // asks only for more than 0.9, which leaves room for how the slider maps its ends.
    ASSERT_TRUE(p.InjectClick(float(op[0].get<double>() + 0.97 * (op[2].get<double>() - op[0].get<double>())),
                              float((op[1].get<double>() + op[3].get<double>()) / 2)));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return st["watermark"].value("opacity", 0.0) > 0.9;
    }, 15);
    ASSERT_GT(s["watermark"].value("opacity", 0.0), 0.9) << s["watermark"].dump();
    ASSERT_TRUE(p.InjectClickRect(Popover(s)["sources"][1]));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return st["watermark"].value("source", "") == "custom_text" && Popover(st)["text"].is_array();
    }, 15);
    ASSERT_TRUE(Popover(s)["text"].is_array()) << s["watermark"].dump();
    // The caret goes to the end of "WM", then the rest is typed.
    const json field = Popover(s)["text"];
    // Eight pixels inside the field's right edge is well past the short "WM". A caret inside the
    // word would split it when the rest is typed.
    ASSERT_TRUE(p.ClickWindow(int(field[2].get<double>()) - 8, Centre(field).second, 1));
    ASSERT_TRUE(p.TypeText(" {frame}"));
    // "custom_text" keeps the placeholder as typed, while "text" is the expanded string, so both
    // are awaited, along with at least one tile.
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
      return st["watermark"].value("custom_text", "") == "WM {frame}" && st["watermark"].value("tiles", 0) > 0 &&
             std::regex_match(st["watermark"].value("text", ""), frame_text);
    }, 15);
    ASSERT_EQ(s["watermark"]["custom_text"], "WM {frame}") << s["watermark"].dump();
    EXPECT_GT(s["watermark"].value("tiles", 0), 0);
    EXPECT_TRUE(s["watermark"]["tile_area"].is_array());
    EXPECT_TRUE(s["watermark"]["rect"].is_null());
    const std::string shown = s["watermark"]["text"];
    EXPECT_TRUE(std::regex_match(shown, frame_text)) << shown;
    EXPECT_TRUE(Open(s)) << "typing keeps the popover open";

    // The tiles cover the picture in white (the clip has white only in its
    // frame boxes).
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    // The popover's box is read again because its controls have changed since `win` was taken.
    const int white_after = WhiteInPicture(rgb, w, h, s["viewport"]["picture_rect"], Popover(s)["window"]);
    EXPECT_GT(white_after, white_before + 300) << white_before << " -> " << white_after;

    // Another frame, another text.
    ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 12}})["status"], "ok");
    // The new text must still match the pattern, so an empty text on the way does not count as the
    // change.
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
      const std::string t = st["watermark"].value("text", "");
      return std::regex_match(t, frame_text) && t != shown;
    }, 15);
    EXPECT_NE(s["watermark"].value("text", ""), shown);

    // Read while the player still runs, so a save made only on exit would fail here. The fallback
    // values below all differ from what is expected, so a missing key fails too.
    const json cfg = Saved(home);
    EXPECT_EQ(cfg.value("show_watermark", false), true) << cfg.dump();
    EXPECT_EQ(cfg.value("watermark_pos_mode", -1), 2);
    EXPECT_EQ(cfg.value("watermark_source", -1), 1);
    EXPECT_EQ(cfg.value("watermark_custom_text", ""), "WM {frame}");
    EXPECT_GT(cfg.value("watermark_opacity", 0.0), 0.9);
  }  // killed, not closed: what the popover changed was saved at once

  // It has a run folder of its own but the same home, so the saved config is what carries the
  // edits over.
  e2e::Player again((Work() / "edit-again").string(), home.string(), {}, {}, true);
  ASSERT_TRUE(again.Connect(30)) << again.Output();
  OpenClip(again, clip);
  const json s = again.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["watermark"].value("tiles", 0) > 0;
  }, 20);
  EXPECT_EQ(s["watermark"]["enabled"], true) << s["watermark"].dump();
  EXPECT_EQ(s["watermark"]["pos_mode"], "tiled");
  EXPECT_EQ(s["watermark"]["source"], "custom_text");
  EXPECT_EQ(s["watermark"]["custom_text"], "WM {frame}");
  EXPECT_GT(s["watermark"].value("opacity", 0.0), 0.9);
  EXPECT_GT(s["watermark"].value("tiles", 0), 0);
  EXPECT_FALSE(Open(s)) << "the popover does not open by itself";
}

TEST(WatermarkPopoverE2E, CellFixesAFloatingMarkAndTheLinkOpensPreferences) {
  const std::string clip = e2e::FrameCodedClip("wm_popover_480x270_24f.mp4", 480, 270, "24", 24);
  json start = kStart;
  start["show_watermark"] = true;
  // Starts at 0 so that the 3 expected after the click on cell 8 shows a real change.
  start["watermark_fixed_pos"] = 0;
  const fs::path home = FreshHome("link-home", start);
  e2e::Player p((Work() / "link-run").string(), home.string(), {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  OpenClip(p, clip);

  json s = OpenPopover(p);
  ASSERT_TRUE(Open(s)) << s["watermark"].dump();
  ASSERT_EQ(s["watermark"]["pos_mode"], "floating");
  ASSERT_TRUE(p.InjectClickRect(Popover(s)["cells"][8]));
  // One click has to change both the mode and the cell, so both are awaited in the same status.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["watermark"].value("pos_mode", "") == "fixed" && st["watermark"].value("cell", -1) == 8;
  }, 15);
  EXPECT_EQ(s["watermark"]["pos_mode"], "fixed") << s["watermark"].dump();
  EXPECT_EQ(s["watermark"]["cell"], 8);
  EXPECT_EQ(s["watermark"]["fixed_pos"], 3);
  // Fixed bottom right: the drawn box ends 15 px inside the picture's corner.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["watermark"]["rect"].is_array(); }, 15);
  const json pic = s["viewport"]["picture_rect"];
  ASSERT_TRUE(s["watermark"]["rect"].is_array()) << s["watermark"].dump();
  // The mark's box is given by edges and the picture by position and size: a picture [100, 50,
  // 960, 540] puts the mark's right edge at 1045 and its bottom at 575.
  EXPECT_NEAR(s["watermark"]["rect"][2].get<double>(), pic[0].get<double>() + pic[2].get<double>() - 15, 1.0);
  EXPECT_NEAR(s["watermark"]["rect"][3].get<double>(), pic[1].get<double>() + pic[3].get<double>() - 15, 1.0);

  ASSERT_TRUE(p.InjectClickRect(Popover(s)["link"]));
  // Waits for both halves of the handover: the popover closed and Preferences drawn, not merely
  // open.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return !Open(st) && st["preferences"].value("drawn", false);
  }, 15);
  EXPECT_FALSE(Open(s)) << s["watermark"].dump();
  EXPECT_TRUE(s["preferences"].value("open", false)) << s["preferences"].dump();
  EXPECT_EQ(s["preferences"].value("page", ""), "watermark");
  EXPECT_EQ(Saved(home).value("watermark_cell", -1), 8);
}
