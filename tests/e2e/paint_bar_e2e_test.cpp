// The paint bar in the real player: it appears over the picture with a
// drawing tool, near the picture's bottom and right above the picture in
// the window order; its undo, redo and clear act on the frame; the grip
// moves it and the place holds; its close button and the laser put it away.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <string>

#include <X11/X.h>
#include <X11/keysym.h>

#include "paint_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test passes its own leaf ("bar", "laser", "controls" and so on), so the players get
// separate directories under the build tree. A new test needs a leaf of its own.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "paint_bar" / leaf).string();
}

using painte2e::Ok;

// A status without "annotations" counts as zero strokes, so a wait for zero also accepts one. When
// "annotations" is there it must hold an object under "a", because the strokes are read from that.
std::size_t StrokeCount(const json& st) {
  if (!st.is_object() || !st.contains("annotations")) return 0;
  return st["annotations"]["a"].value("strokes", json::array()).size();
}

// Drawn, and listed in the window order (a new window is hidden its first frame).
bool BarDrawn(const json& s) {
  // The contains() test has to come first: operator[] on a const json needs the key to exist. The
  // first "drawn" comes from the bar's own report, the second from its entry among the windows
  // over the picture, and both must agree.
  return s.contains("paint_bar") && s["paint_bar"].value("drawn", false) && s["paint_over"]["bar"].value("drawn", false);
}

// A name that is not listed gives a null json instead of an error, so callers test is_array() to
// learn whether the item is there at the moment.
json Item(const json& st, const char* name) { return st["paint_over"]["items"].value(name, json()); }

// Middle of a left, top, right, bottom rectangle: i = 0 gives x and i = 1 gives y. For {10, 20,
// 31, 40} that is lround(20.5) = 21 and 30. It does not fit picture_rect, which holds a width and
// height in its last two places.
int Mid(const json& r, int i) { return static_cast<int>(std::lround((r[i].get<double>() + r[i + 2].get<double>()) / 2)); }

}  // namespace

// One player runs through the whole test, so each block starts from what the one before left
// behind: the stroke count, the moved place and the current tool. Reordering blocks changes the
// values they must expect.
TEST(PaintBarE2E, BarOverThePictureWithHistoryGripAndClose) {
  e2e::Player p(Root("bar"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  // Index 2 of picture_rect is a width, not a right edge. Waiting for more than 100 makes sure
  // that a picture is laid out before positions are worked out from it.
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  // Playback is paused so that the strokes, the undo steps and the counts below concern one frame.
  p.Request({{"cmd", "pause"}});
  st = p.Request({{"cmd", "status"}});
  EXPECT_FALSE(BarDrawn(st)) << "no tool yet";

  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));
  st = p.RequestUntil({{"cmd", "status"}}, BarDrawn, 20);
  ASSERT_TRUE(BarDrawn(st)) << st["paint_bar"].dump();
  const json windows = p.Request({{"cmd", "windows"}});
  json view;
  // The viewer's rectangle comes as an object with x, y, w and h, unlike the four-number arrays of
  // the bar and its items. If no viewport is on screen, view stays null and the assertion after
  // the loop stops the test.
  for (const auto& v : windows["views"])
    if (v.value("view", "") == "viewport" && v.value("on_screen", false)) view = v["rect"];
  ASSERT_TRUE(view.is_object()) << windows.dump();
  const double vx = view["x"], vy = view["y"], vw = view["w"], vh = view["h"];
  json bar = st["paint_bar"]["rect"];
  ASSERT_EQ(bar.size(), 4u);
  // Centred near the viewer's bottom, inside it, and right above the picture.
  EXPECT_NEAR((bar[0].get<double>() + bar[2].get<double>()) / 2, vx + vw / 2, 2.0) << bar.dump() << view.dump();
  // Together with the next check this puts the bar's bottom edge between 14 and 80 px above the
  // viewer's bottom. For a viewer from 0 to 600 the edge must be over 520 and at most 586.
  EXPECT_GT(bar[3].get<double>(), vy + vh - 80) << bar.dump() << view.dump();
  EXPECT_LE(bar[3].get<double>(), vy + vh - 14) << bar.dump() << view.dump();
  EXPECT_TRUE(st["paint_over"]["bar"]["order_holds"].get<bool>()) << st["paint_over"]["display_order"].dump();
  EXPECT_FALSE(st["paint_bar"]["place"]["moved"].get<bool>());
  EXPECT_EQ(st["paint_bar"]["history"]["undo"], st["paint_bar"]["history"]["redo"]) << "both unavailable";

  // A stroke, then the bar's undo, redo and clear on the frame.
  const json pic = st["viewport"]["picture_rect"];
  // The drag is given in fractions of the picture, so it stays inside the picture whatever size
  // the window gets.
  const float px = pic[0], py = pic[1], pw = pic[2], ph = pic[3];
  ASSERT_TRUE(p.InjectDrag(px + 0.2f * pw, py + 0.2f * ph, px + 0.5f * pw, py + 0.4f * ph, 6));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 1; }, 20);
  ASSERT_EQ(StrokeCount(st), 1u);
  // strokes is the count expected after the click, starting from the one stroke just drawn: undo
  // 0, redo 1, clear 0, undo 1. The last step shows that clearing the frame is itself something
  // undo can take back.
  const struct {
    const char* item;
    std::size_t strokes;
  } steps[] = {{"##Undo", 0}, {"##Redo", 1}, {"##PaintClearFrame", 0}, {"##Undo", 1}};
  for (const auto& step : steps) {
    // The item's rectangle is read again for each step, so the click goes to where the control is
    // now and not to where it was before the last change.
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return Item(s, step.item).is_array(); }, 20);
    const json r = Item(st, step.item);
    ASSERT_TRUE(r.is_array()) << step.item << " " << st["paint_over"]["items"].dump();
    ASSERT_TRUE(p.ClickWindow(Mid(r, 0), Mid(r, 1), 1)) << step.item;
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return StrokeCount(s) == step.strokes; }, 20);
    // The condition is checked again after the wait, because the wait has a limit and may end
    // without it being met.
    EXPECT_EQ(StrokeCount(st), step.strokes) << step.item;
  }

  // The grip moves the bar; the place holds afterwards.
  const json grip = st["paint_bar"]["grip"]["rect"];
  ASSERT_TRUE(grip.is_array()) << st["paint_bar"]["grip"].dump();
  // Taken before the drag, as the base from which the movement is measured.
  bar = st["paint_bar"]["rect"];
  const int gx = Mid(grip, 0), gy = Mid(grip, 1);
  // The pull is 120 px left and 150 px up. The viewer's left edge stops the bar before the full
  // 120, so the checks below expect the whole distance vertically and a stop near the edge
  // horizontally.
  ASSERT_TRUE(p.DragWindow(gx, gy, gx - 120, gy - 150));
  st = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& s) { return BarDrawn(s) && s["paint_bar"]["place"]["moved"].get<bool>(); },
      20);
  ASSERT_TRUE(st["paint_bar"]["place"]["moved"].get<bool>()) << st["paint_bar"].dump();
  // The "moved" flag can turn true while the drag is still being followed, so the rectangle is
  // read once it has stopped changing.
  st = p.StatusSettled([](const json& s) { return s["paint_bar"]["rect"]; });
  const json moved = st["paint_bar"]["rect"];
  // Leftwards it stops 10 px inside the viewer.
  EXPECT_LT(moved[0].get<double>(), bar[0].get<double>()) << moved.dump() << bar.dump();
  // With the line below this accepts a left edge 9 to 14 px inside the viewer: the 10 px stop with
  // some room for rounding.
  EXPECT_GE(moved[0].get<double>(), vx + 9) << moved.dump() << view.dump();
  EXPECT_LE(moved[0].get<double>(), vx + 14) << moved.dump() << view.dump();
  EXPECT_NEAR(moved[1].get<double>() - bar[1].get<double>(), -150, 3) << moved.dump() << bar.dump();
  EXPECT_TRUE(st["paint_over"]["bar"]["order_holds"].get<bool>());

  // The laser puts the bar away and another tool brings it back where it was.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "laser"}})));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !BarDrawn(s); }, 20);
  EXPECT_FALSE(BarDrawn(st));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "arrow"}})));
  st = p.RequestUntil({{"cmd", "status"}}, BarDrawn, 20);
  // Compared without a tolerance: after the laser the bar must take exactly the left and top it
  // had, not a place worked out afresh.
  EXPECT_EQ(st["paint_bar"]["rect"][0], moved[0]);
  EXPECT_EQ(st["paint_bar"]["rect"][1], moved[1]);

  // Close: the bar is switched off.
  const json close = st["paint_bar"]["close"];
  ASSERT_TRUE(close.is_array()) << st["paint_bar"].dump();
  ASSERT_TRUE(p.ClickWindow(Mid(close, 0), Mid(close, 1), 1));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !s["paint_bar"]["shown"].get<bool>(); }, 20);
  EXPECT_FALSE(st["paint_bar"]["shown"].get<bool>());
  // "shown" is the switch and "drawn" is what reached the screen. They are reported apart, so the
  // bar may still be drawn in the status where the switch first reads false.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !BarDrawn(s); }, 20);
  EXPECT_FALSE(BarDrawn(st));

  // View > Paint Bar brings it back.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    // The titles are looked up only after "drawn" holds, and the click needs the rectangle of the
    // View title from that same report.
    return s["main_menu"].value("drawn", false) && s["main_menu"]["titles"].contains("View");
  }, 20);
  const json title = st["main_menu"]["titles"]["View"];
  ASSERT_TRUE(p.ClickWindow(Mid(title, 0), Mid(title, 1), 1)) << st["main_menu"].dump();
  // The menu's items have rectangles to click once the menu is open, so the test waits for both
  // the open menu's name and the entry.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["main_menu"].value("open", "") == "View" && s["main_menu"]["items"].contains("Paint Bar");
  }, 10);
  ASSERT_TRUE(st["main_menu"]["items"].contains("Paint Bar")) << st["main_menu"].dump();
  const json item = st["main_menu"]["items"]["Paint Bar"];
  ASSERT_TRUE(p.ClickWindow(Mid(item, 0), Mid(item, 1), 1));
  st = p.RequestUntil({{"cmd", "status"}}, BarDrawn, 20);
  EXPECT_TRUE(st["paint_bar"]["shown"].get<bool>());
  EXPECT_TRUE(BarDrawn(st));
}

namespace {

// A flat 320 x 240 clip of 24 frames, made once.
std::string FlatGreyClip() {
  // This directory is shared by test runs, unlike the per-test directories from Root(), so the
  // clip made once is found again later.
  const fs::path dir = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e";
  fs::create_directories(dir);
  const fs::path out = dir / "flat_dark_320x240_24f.mp4";
  // The lock is taken before looking for the file. A second process that wants the clip at the
  // same time waits here and then finds it finished, instead of encoding it again.
  const e2e::FixtureLock lock(dir.string());
  std::error_code ec;
  // The size is checked too, so that an empty file left under this name is not taken for the clip.
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  // ffmpeg writes under a name with the process id, and the rename in the same directory then puts
  // the finished clip in place. A run that stops half way leaves no partial clip under the final
  // name.
  const fs::path tmp = dir / ("flat_dark.tmp" + std::to_string(getpid()) + ".mp4");
  // 0x404040 is 64 in each channel, well under the limit of 110 in Grey(). 24 frames at 24 per
  // second make one second of video.
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x404040:s=320x240:r=24 -frames:v 24 "
                          "-c:v libx264 -pix_fmt yuv420p '" + tmp.string() + "'";
  // An empty string reports failure, here and when the rename fails; the test asserts on it before
  // starting a player.
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

bool Reddish(const e2e::Rgb& c) { return c.r > 180 && c.g < 140 && c.b < 140; }
// Channels less than 12 apart allow for small shifts from video conversion: (64, 66, 63) passes.
// Red must be under 110 here and over 180 in Reddish(), so no pixel can satisfy both.
bool Grey(const e2e::Rgb& c) { return std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 12 && c.r < 110; }

}  // namespace

// The clip is one flat grey, so a red pixel in the picture comes from the laser, and a pixel back
// at grey means that the mark there is gone.
TEST(PaintBarE2E, LaserDrawsADotAndATrailThatFades) {
  const std::string clip = FlatGreyClip();
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("laser"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  // The pixel positions below are computed once and then used for many reads, so the picture's
  // place must have stopped changing first.
  st = p.StatusSettled([](const json& s) -> json { return s["viewport"]["picture_rect"]; });
  const json pic = st["viewport"]["picture_rect"];
  const int x0 = static_cast<int>(pic[0].get<double>() + 0.3 * pic[2].get<double>());
  const int y0 = static_cast<int>(pic[1].get<double>() + 0.4 * pic[3].get<double>());
  // x0 lies at 30% and x1 at 70% of the picture's width, on the same row. With a picture 1000 wide
  // starting at 0 they are 300 and 700, and the trail's middle, tested later, is 500.
  const int x1 = x0 + static_cast<int>(0.4 * pic[2].get<double>());
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "laser"}})));
  // A status without the tool number yields -9, which cannot be mistaken for the laser's 4.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_over"].value("tool", -9) == 4; }, 20);
  EXPECT_FALSE(BarDrawn(st)) << "no bar with the laser";

  // The dot follows the pointer.
  ASSERT_TRUE(p.MovePointer(x0, y0));
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool dot = false;
  // The dot shows up some frames after the pointer moves, so the window is read up to 100 times.
  // The status request with a condition that is always true merely spaces the reads by a round
  // trip to the player.
  for (int i = 0; i < 100 && !dot; ++i) {
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    dot = Reddish(p.WindowPixel(rgb, w, x0, y0));
    if (!dot) p.RequestUntil({{"cmd", "status"}}, [](const json&) { return true; }, 1);
  }
  ASSERT_TRUE(dot) << "no laser dot at the pointer";
  // Uses the same capture that showed the dot. It proves that the target was plain grey
  // beforehand, so red found there later is due to the pointer's move.
  ASSERT_TRUE(Grey(p.WindowPixel(rgb, w, x1, y0))) << "nothing yet where the pointer goes";

  // Moved on and stopped: the dot is there and the old place fades back to the picture.
  ASSERT_TRUE(p.MovePointer(x1, y0));
  bool faded = false;
  for (int i = 0; i < 100 && !faded; ++i) {
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    // The three pixels come from one capture: red at the new place, grey at the old one and grey
    // half way between. The middle pixel keeps a trail that still hangs between the two ends from
    // passing.
    faded = Reddish(p.WindowPixel(rgb, w, x1, y0)) && Grey(p.WindowPixel(rgb, w, x0, y0)) &&
            Grey(p.WindowPixel(rgb, w, (x0 + x1) / 2, y0));
    if (!faded) p.RequestUntil({{"cmd", "status"}}, [](const json&) { return true; }, 1);
  }
  EXPECT_TRUE(faded) << "the trail did not fade or the dot did not follow";
}

namespace {

json Status(e2e::Player& p) { return p.Request({{"cmd", "status"}}); }

// Waits for the bar's item `name` and clicks its middle; the status before the click.
json ClickItem(e2e::Player& p, const char* name) {
  // A popover places itself over its first frames: where two frames agree.
  json st = p.StatusSettled([&](const json& s) { return Item(s, name); });
  const json r = Item(st, name);
  // An EXPECT and not an ASSERT, since gtest's ASSERT macros return without a value and this
  // function returns json. The check below therefore keeps Mid() away from a null rectangle.
  EXPECT_TRUE(r.is_array()) << name << " " << st["paint_over"]["items"].dump();
  if (r.is_array()) {
    EXPECT_TRUE(p.ClickWindow(Mid(r, 0), Mid(r, 1), 1)) << name;
  }
  return st;
}

// The bar lists its open popovers by name. A status without the list counts as none open.
bool PopoverOpen(const json& s, const char* name) {
  for (const auto& n : s["paint_bar"].value("popovers", json::array()))
    if (n == name) return true;
  return false;
}

// A click on the grip lets any popover of the bar go.
void ClosePopovers(e2e::Player& p) {
  json st = Status(p);
  // With nothing open there is no click at all, so the helper can be called whatever the state. A
  // failed ASSERT in it ends the helper itself, not the test that called it.
  if (st["paint_bar"].value("popovers", json::array()).empty()) return;
  const json g = st["paint_bar"]["grip"]["rect"];
  ASSERT_TRUE(g.is_array());
  ASSERT_TRUE(p.ClickWindow(Mid(g, 0), Mid(g, 1), 1));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["popovers"].empty(); }, 10);
  ASSERT_TRUE(st["paint_bar"]["popovers"].empty()) << st["paint_bar"]["popovers"].dump();
}

// A missing value reads as -1, which none of the exact values expected in these tests can match.
double Value(const json& s, const char* key) { return s["paint_bar"]["values"].value(key, -1.0); }

// Double-clicks a setting, types `text` and presses Enter.
void TypeInto(e2e::Player& p, const char* name, const std::string& text) {
  // Opens the setting's text field by double-click, waits until the player names that field as the
  // active one, and then sends the keys. Text sent earlier could go to the player's shortcuts
  // instead.
  json st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return Item(s, name).is_array(); }, 20);
  const json r = Item(st, name);
  ASSERT_TRUE(r.is_array()) << name;
  // A loaded machine may draw both clicks in one frame: a few tries.
  for (int i = 0; i < 4 && st["paint_over"].value("field", "") != name; ++i) {
    ASSERT_TRUE(p.DoubleClickWindow(Mid(r, 0), Mid(r, 1)));
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["paint_over"].value("field", "") == name; }, 3);
  }
  ASSERT_EQ(st["paint_over"].value("field", ""), name) << "typing did not start";
  // The field takes the keyboard the frame after it appears.
  painte2e::AwaitFrames(p, 3);
  ASSERT_TRUE(p.TypeText(text));
  // Returns without waiting for the result. Callers wait themselves, because Enter does not always
  // close the field: a value over the limit is changed and the field stays open.
  ASSERT_TRUE(p.PressKey(XK_Return));
}

}  // namespace

TEST(PaintBarE2E, EveryControlActsFromItsRectangle) {
  e2e::Player p(Root("controls"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));
  st = p.RequestUntil({{"cmd", "status"}}, BarDrawn, 20);
  ASSERT_TRUE(BarDrawn(st));
  const json pic = st["viewport"]["picture_rect"];
  const float px = pic[0], py = pic[1], pw = pic[2], ph = pic[3];

  // The tool box's list chooses a tool, and the box names it.
  for (const char* tool : {"Arrow", "Brush"}) {
    // Arrow comes before Brush because the brush is already the tool: in this order both passes
    // have to change something.
    ClickItem(p, "##PaintToolBox");
    st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return PopoverOpen(s, "tools"); }, 10);
    ASSERT_TRUE(PopoverOpen(st, "tools")) << st["paint_bar"].dump();
    EXPECT_EQ(st["paint_bar"]["list_swatches"].size(), 5u) << "brush, text, arrow, square and circle";
    ClickItem(p, (std::string("list:") + tool).c_str());
    // The numbers by which the player reports its tools: 2 for the arrow and 0 for the brush.
    const int want = std::string(tool) == "Arrow" ? 2 : 0;
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return painte2e::ToolOf(s) == want; }, 10);
    EXPECT_EQ(painte2e::ToolOf(st), want) << tool;
  }

  // A swatch of the palette sets the colour of the next stroke.
  ClickItem(p, "##PaintColor");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return PopoverOpen(s, "color"); }, 10);
  ASSERT_TRUE(PopoverOpen(st, "color"));
  ClickItem(p, "color:##C2");
  // Red, green, blue and opacity from 0 to 1, here cyan. json compares whole numbers and fractions
  // by value, so 1 equals 1.0.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["color"] == json({0, 1, 1, 1}); }, 10);
  EXPECT_EQ(st["paint_bar"]["color"], json({0, 1, 1, 1}));
  ClosePopovers(p);

  // The hold popover: "+" twice gives new strokes a hold of 3.
  ClickItem(p, "##PaintHold");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return PopoverOpen(s, "hold"); }, 10);
  ASSERT_TRUE(PopoverOpen(st, "hold"));
  // New strokes start with a hold of 1, so the two clicks lead to 2 and then 3. Each pass waits
  // for its number before the next click.
  for (int want : {2, 3}) {
    ClickItem(p, "hold:+");
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["paint_over"]["hold"]["value"] == want; }, 10);
    EXPECT_EQ(st["paint_over"]["hold"]["value"], want);
  }
  ClosePopovers(p);

  // The line runs level through the picture's centre, which is the point where the eye check below
  // reads its pixel.
  ASSERT_TRUE(p.InjectDrag(px + 0.2f * pw, py + 0.5f * ph, px + 0.8f * pw, py + 0.5f * ph, 8));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 1; }, 20);
  ASSERT_EQ(StrokeCount(st), 1u);
  const json stroke = st["annotations"]["a"]["strokes"][0];
  // A stroke without a "hold" entry is read as 1, so it fails here instead of passing unnoticed.
  EXPECT_EQ(stroke.value("hold", 1), 3) << stroke.dump();
  ASSERT_TRUE(stroke.contains("color")) << stroke.dump();
  EXPECT_NEAR(stroke["color"][0].get<double>(), 0.0, 1e-3) << stroke.dump();
  EXPECT_NEAR(stroke["color"][1].get<double>(), 1.0, 1e-3) << stroke.dump();
  EXPECT_NEAR(stroke["color"][2].get<double>(), 1.0, 1e-3) << stroke.dump();

  // The eye hides the frame's drawings and shows them again (read back).
  const int sx = static_cast<int>(px + 0.5f * pw), sy = static_cast<int>(py + 0.5f * ph);
  // The stroke was drawn in cyan, so red must be low and green and blue high. The limits are loose
  // because the pixel comes from the window and not from the stroke's data.
  auto cyan_at_stroke = [&] {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (!p.ReadWindow(w, h, rgb)) return false;
    const e2e::Rgb c = p.WindowPixel(rgb, w, sx, sy);
    return c.r < 90 && c.g > 160 && c.b > 160;
  };
  for (bool shown : {false, true}) {
    ClickItem(p, "##PaintEye");
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["paint_bar"]["drawings_shown"] == shown; }, 10);
    EXPECT_EQ(st["paint_bar"]["drawings_shown"], shown);
    // Starts as the opposite of what is wanted, so at least one read of the window takes place. Up
    // to 50 follow, a frame apart, since the flag can change before the picture on screen does.
    bool seen = !shown;
    for (int i = 0; i < 50 && seen != shown; ++i) {
      seen = cyan_at_stroke();
      if (seen != shown) painte2e::AwaitFrames(p, 1);
    }
    EXPECT_EQ(seen, shown) << "the stroke's pixel with the drawings " << (shown ? "shown" : "hidden");
  }

  // Size dragged to the right grows; typed on this 4:3 clip 18 (1080-line
  // pixels) keeps 10; a typed 500 is held to 100 and asks for a second Enter.
  st = Status(p);
  // The size before the drag; the growth is measured against it, so the test does not depend on
  // the default size.
  const double size0 = Value(st, "size");
  const json size_box = Item(st, "Size");
  ASSERT_TRUE(size_box.is_array()) << st["paint_over"]["items"].dump();
  ASSERT_TRUE(p.DragWindow(Mid(size_box, 0), Mid(size_box, 1), Mid(size_box, 0) + 40, Mid(size_box, 1)));
  st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return Value(s, "size") > size0 + 5; }, 10);
  EXPECT_GT(Value(st, "size"), size0 + 5) << st["paint_bar"]["values"].dump();
  // Typed sizes are in pixels of a 1080-line picture, and on this clip they are divided by 1.8: 18
  // / 1.8 = 10. The same ratio gives 20 for 36, and 5 for 9 in the Essential test.
  TypeInto(p, "Size", "18");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_over"].value("field_closed", "") == "enter"; }, 10);
  EXPECT_EQ(st["paint_over"].value("field_closed", ""), "enter");
  EXPECT_NEAR(Value(st, "size"), 10.0, 0.01) << st["paint_bar"]["values"].dump();
  // The text keeps the typed unit while "size" holds the converted value: "18" beside 10.
  EXPECT_EQ(st["paint_bar"]["values"]["size_text"], "18");
  // 500 / 1.8 is about 278, over the limit of 100, so the kept size becomes 100 and the field
  // stays open to show the change.
  TypeInto(p, "Size", "500");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["values"]["size"] == 100.0; }, 10);
  EXPECT_NEAR(Value(st, "size"), 100.0, 0.01);
  EXPECT_EQ(st["paint_over"].value("field", ""), "Size") << "the clamped value waits for a second Enter";
  painte2e::AwaitFrames(p, 3);
  ASSERT_TRUE(p.PressKey(XK_Return));
  // The fallback "x" is not empty, so a status that lacks "field" cannot be taken for a closed
  // field.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_over"].value("field", "x").empty(); }, 10);
  EXPECT_EQ(st["paint_over"].value("field", "x"), "");
  EXPECT_EQ(st["paint_over"].value("field_closed", ""), "enter");
  // Opacity is typed in percent and kept as a fraction: 50 becomes 0.5.
  TypeInto(p, "Opacity", "50");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_over"].value("field", "x").empty(); }, 10);
  EXPECT_NEAR(Value(st, "opacity"), 0.5, 1e-4);

  // A preset saved and applied after the size changed brings the size back.
  ClickItem(p, "##PaintPresets");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return PopoverOpen(s, "presets"); }, 10);
  ASSERT_TRUE(PopoverOpen(st, "presets"));
  ClickItem(p, "presets:Save");
  // The count of 1 and the name "Preset 1" both need a player that starts without saved presets.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["presets"].size() == 1; }, 10);
  ASSERT_EQ(st["paint_bar"]["presets"], json({"Preset 1"}));
  // The preset was saved with size 100. 36 / 1.8 = 20 moves the size away from it, so the return
  // to 100 below can only come from applying the preset.
  TypeInto(p, "Size", "36");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return std::fabs(s["paint_bar"]["values"].value("size", 0.0) - 20) < 0.01; }, 10);
  EXPECT_NEAR(Value(st, "size"), 20.0, 0.01);
  ClickItem(p, "##PaintPresets");
  p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return PopoverOpen(s, "presets"); }, 10);
  ClickItem(p, "presets:apply:Preset 1");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["values"]["size"] == 100.0; }, 10);
  EXPECT_NEAR(Value(st, "size"), 100.0, 0.01) << "the preset kept the size of its save";
  // Opacity was not touched after the save, so this shows that applying the preset leaves it at
  // the saved 0.5.
  EXPECT_NEAR(Value(st, "opacity"), 0.5, 1e-4);

  // Onion skin: the toggle and one of its settings.
  ClickItem(p, "Onion Skinning");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_over"]["onion"]["on"] == true; }, 10);
  EXPECT_TRUE(st["paint_over"]["onion"]["on"].get<bool>());
  ClickItem(p, "##OnionSkinMore");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return PopoverOpen(s, "onion"); }, 10);
  ASSERT_TRUE(PopoverOpen(st, "onion"));
  ClickItem(p, "onion:Keep original colors");
  // The setting and the reported flag run opposite ways: keeping the original colours means that
  // the tint is off.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_over"]["onion"]["tint"] == false; }, 10);
  EXPECT_FALSE(st["paint_over"]["onion"]["tint"].get<bool>());
  ClosePopovers(p);

  // The eraser and back to the brush; the history on the frame.
  ClickItem(p, "##Eraser");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return painte2e::ToolOf(s) == 5; }, 10);
  EXPECT_EQ(painte2e::ToolOf(st), 5);
  // The same button works both ways: pressed while the eraser (5) is active, it returns to the
  // tool used before, here the brush (0).
  ClickItem(p, "##Eraser");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return painte2e::ToolOf(s) == 0; }, 10);
  EXPECT_EQ(painte2e::ToolOf(st), 0);
  // The frame still holds the one stroke drawn above; the tool, size and preset changes since then
  // added none. Clearing takes the count to 0 and undo back to 1.
  ClickItem(p, "##PaintClearFrame");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 0; }, 10);
  EXPECT_EQ(StrokeCount(st), 0u);
  ClickItem(p, "##Undo");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 1; }, 10);
  EXPECT_EQ(StrokeCount(st), 1u);

  // The "Toggle Paint Tools" key (P) puts the bar away and brings it back.
  for (bool shown : {false, true}) {
    ASSERT_TRUE(p.PressKey(XK_p));
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["paint_bar"]["shown"] == shown; }, 10);
    EXPECT_EQ(st["paint_bar"]["shown"], shown);
  }

  // Select kept as a tool: the ways of selecting.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "select"}})));
  // Lasso first and rectangle second, so the second click has to change the mode whichever was set
  // at the start.
  ClickItem(p, "##PaintSelectLasso");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["select_mode"] == "lasso"; }, 10);
  EXPECT_EQ(st["paint_bar"]["select_mode"], "lasso");
  ClickItem(p, "##PaintSelectRectangle");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["select_mode"] == "rectangle"; }, 10);
  EXPECT_EQ(st["paint_bar"]["select_mode"], "rectangle");
}

// The press that closes the colour palette over the picture is also the
// first press of a stroke: a reviewer picks a colour and draws at once.
TEST(PaintBarE2E, APressThatClosesThePaletteOnThePictureStartsAStroke) {
  e2e::Player p(Root("palette-press"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));
  st = p.RequestUntil({{"cmd", "status"}}, BarDrawn, 20);
  ASSERT_TRUE(BarDrawn(st));
  const json pic = st["viewport"]["picture_rect"];
  const float px = pic[0], py = pic[1], pw = pic[2], ph = pic[3];
  ClickItem(p, "##PaintColor");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return PopoverOpen(s, "color"); }, 10);
  ASSERT_TRUE(PopoverOpen(st, "color"));
  ClickItem(p, "color:##C2");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["color"] == json({0, 1, 1, 1}); }, 10);
  ASSERT_TRUE(PopoverOpen(st, "color")) << "a swatch leaves the palette open";
  // Nothing is drawn yet, so the single stroke counted at the end must come from the drag that
  // closes the palette.
  ASSERT_EQ(StrokeCount(st), 0u);

  // On the picture, clear of the bar and its palette (both lie lower).
  const json palette = Item(st, "##Color");
  ASSERT_TRUE(palette.is_array());
  const float y = py + 0.2f * ph;
  // The rectangle's second number is its top edge. The press must start above it, or it would land
  // in the palette and neither close it nor draw.
  ASSERT_LT(y, palette[1].get<float>());
  ASSERT_TRUE(p.InjectDrag(px + 0.2f * pw, y, px + 0.8f * pw, y, 8));
  // Both results are awaited in one status, since one and the same press has to close the palette
  // and begin the stroke.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 1 && !PopoverOpen(s, "color"); },
                      20);
  EXPECT_FALSE(PopoverOpen(st, "color")) << "the press closed the palette";
  ASSERT_EQ(StrokeCount(st), 1u) << st["annotations"].dump();
  const json stroke = st["annotations"]["a"]["strokes"][0];
  EXPECT_NEAR(stroke["color"][1].get<double>(), 1.0, 1e-3) << stroke.dump();
  // From the press to the end of the drag.
  EXPECT_NEAR(stroke["first"][0].get<double>(), 0.2, 0.01) << stroke.dump();
  // Stroke points are fractions of the picture, so they compare directly with the 0.2 and 0.8 of
  // the drag. Had the press only closed the palette, the first point would lie further right than
  // 0.2.
  EXPECT_NEAR(stroke["last"][0].get<double>(), 0.8, 0.01) << stroke.dump();
}

TEST(PaintBarE2E, TheEssentialToolbarCarriesTheBarAsItsPaintRow) {
  e2e::Player p(Root("essential"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-ui-level"}, {"value", "essential"}})));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));
  // essential_row is an object while the toolbar carries the paint controls and null while it does
  // not; the rest of the test reads the row's state from that.
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["essential_row"].is_object(); }, 20);
  const json row = st["paint_bar"]["essential_row"];
  ASSERT_TRUE(row.is_object()) << st["paint_bar"].dump();
  EXPECT_FALSE(BarDrawn(st)) << "no floating bar at the Essential level";
  for (const char* k : {"tool", "color", "size", "opacity", "softness", "hold", "undo", "presets"})
    EXPECT_TRUE(row[k].is_array()) << k << " " << row.dump();
  EXPECT_FALSE(Item(st, "##PaintBarClose").is_array()) << "the row has no close button";
  // Its controls act: a swatch, and Size typed.
  ClickItem(p, "##PaintColor");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return PopoverOpen(s, "color"); }, 10);
  ASSERT_TRUE(PopoverOpen(st, "color")) << st["paint_bar"]["popovers"].dump();
  ClickItem(p, "color:##C1");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["color"] == json({1, 1, 0, 1}); }, 10);
  EXPECT_EQ(st["paint_bar"]["color"], json({1, 1, 0, 1}));
  ClickItem(p, "##PaintColor");  // the colour control again lets the popover go
  p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["popovers"].empty(); }, 10);
  TypeInto(p, "Size", "9");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_over"].value("field", "x").empty(); }, 10);
  EXPECT_NEAR(Value(st, "size"), 5.0, 0.01) << "9 pixels of a 1080-line picture on this 4:3 clip";
  // Escape in the middle of a stroke keeps the brush but folds the row
  // until the tool changes.
  const json pic = st["viewport"]["picture_rect"];
  const float cx = pic[0].get<float>() + pic[2].get<float>() / 2, cy = pic[1].get<float>() + pic[3].get<float>() / 2;
  // Press and movement are sent separately and without a release, which keeps the stroke
  // unfinished while Escape is pressed.
  p.DebugMouse({{"x", cx}, {"y", cy}, {"down", true}});
  p.DebugMouse({{"x", cx + 20}, {"y", cy + 10}});
  // The stroke is on the frame while the button is still down.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 1; }, 10);
  ASSERT_EQ(StrokeCount(st), 1u);
  ASSERT_TRUE(p.PressKey(XK_Escape));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["essential_row"].is_null(); }, 10);
  EXPECT_TRUE(st["paint_bar"]["essential_row"].is_null());
  // The button is let go after Escape. The count must still be 1: Escape neither drops the stroke
  // nor makes the release add another.
  p.DebugMouse({{"release", true}});
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 1; }, 10);
  EXPECT_EQ(StrokeCount(st), 1u);
  EXPECT_EQ(st["paint_bar"]["tool"], "Draw") << "Escape during a stroke keeps the brush";
  EXPECT_TRUE(st["paint_bar"]["essential_row"].is_null()) << "still folded for the same tool";
  // Choosing a different tool unfolds the row. The arrow is used because the brush is the tool for
  // which the row was folded.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "arrow"}})));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["essential_row"].is_object(); }, 10);
  EXPECT_TRUE(st["paint_bar"]["essential_row"].is_object());
  // The laser takes the row away.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "laser"}})));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["essential_row"].is_null(); }, 10);
  EXPECT_TRUE(st["paint_bar"]["essential_row"].is_null());
}

namespace {

// Both rectangles are left, top, right, bottom. The comparisons are strict, so touching edges do
// not count: {0, 0, 10, 10} and {10, 0, 20, 10} do not overlap, because 10 < 10 is false.
bool Overlap(const json& a, const json& b) {
  return a[0].get<double>() < b[2].get<double>() && b[0].get<double>() < a[2].get<double>() &&
         a[1].get<double>() < b[3].get<double>() && b[1].get<double>() < a[3].get<double>();
}

}  // namespace

TEST(PaintBarE2E, TheBarKeepsClearOfTheSelectionBox) {
  e2e::Player p(Root("selection"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));
  // While the bar is not drawn the watched value is null, so an early rectangle of a hidden bar is
  // not taken as its place.
  st = p.StatusSettled([](const json& s) { return BarDrawn(s) ? s["paint_bar"]["rect"] : json(); });
  const json home = st["paint_bar"]["rect"];
  ASSERT_TRUE(home.is_array()) << st["paint_bar"].dump();
  // A stroke right under the bar's place, drawn while the bar is put away.
  ASSERT_TRUE(p.PressKey(XK_p));
  // The bar must be gone before the drag starts, or the press would go to the bar and not to the
  // picture.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !BarDrawn(s); }, 10);
  const float y = (home[1].get<float>() + home[3].get<float>()) / 2;
  const float cx = (home[0].get<float>() + home[2].get<float>()) / 2;
  // A level stroke 120 px wide through the middle of the bar's place, so that its selection box is
  // sure to cover part of where the bar normally stands.
  ASSERT_TRUE(p.InjectDrag(cx - 60, y, cx + 60, y, 8));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 1; }, 20);
  ASSERT_EQ(StrokeCount(st), 1u);
  ASSERT_TRUE(p.PressKey(XK_p));
  // Select kept as a tool, and the frame's drawings selected from the keys
  // (Ctrl+A) with the pointer on the picture above the bar.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "select"}})));
  p.RequestUntil({{"cmd", "status"}}, BarDrawn, 10);
  // 120 px above the stroke, so the pointer is over the picture when Ctrl+A is pressed.
  ASSERT_TRUE(p.MovePointer(static_cast<int>(cx), static_cast<int>(y - 120)));
  painte2e::AwaitFrames(p, 3);
  ASSERT_TRUE(p.PressKey(XK_a, ControlMask));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["paint_over"]["selection"]["count"] == 1 && s["paint_over"]["selection"]["box"].is_array() && BarDrawn(s);
  }, 20);
  ASSERT_EQ(st["paint_over"]["selection"]["count"], 1) << st["paint_over"]["selection"].dump();
  // The selection may be reported while the bar is still on its way, so its place is read once it
  // has settled. The box is taken from the same status, so that the two belong together.
  st = p.StatusSettled([](const json& s) { return BarDrawn(s) ? s["paint_bar"]["rect"] : json(); });
  const json box = st["paint_over"]["selection"]["box"];
  const json bar = st["paint_bar"]["rect"];
  ASSERT_TRUE(box.is_array() && bar.is_array()) << st["paint_over"]["selection"].dump();
  EXPECT_FALSE(Overlap(box, bar)) << "box " << box.dump() << " bar " << bar.dump();
  // Guards the overlap check above: the bar has to leave its place, since a box that missed it
  // would pass that check too.
  EXPECT_NE(bar, home) << "the bar moved away from its place";
  EXPECT_FALSE(st["paint_bar"]["place"]["moved"].get<bool>()) << "still its default place, only kept clear";
}
