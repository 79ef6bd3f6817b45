// The classic theme's paint bar in the real player: with a drawing tool it
// sits near the picture's bottom, right above the picture in the window
// order, its controls on one row; each control, clicked where "paint_bar"
// reports it, changes the tool, the colour of the next stroke (read back),
// the size, the hold and the frame's history; the window is dragged by its
// edge and held inside the main window. And the timeline toolbar's legacy
// tool buttons choose the brush, text, arrow and shape.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <X11/keysym.h>

#include "paint_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using painte2e::Ok;
using painte2e::ToolOf;

fs::path Base(const std::string& leaf) { return fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "paint_bar_classic" / leaf; }

// A player whose kept settings bring the classic look back.
std::unique_ptr<e2e::Player> StartClassic(const std::string& leaf, const std::string& clip) {
  const fs::path base = Base(leaf);
  fs::remove_all(base);
  const fs::path profile = base / "home" / "config" / "vestrel-review";
  fs::create_directories(profile);
  std::ofstream(profile / "session_config.json") << R"({"ui_level": "complete", "appearance": "classique"})";
  return std::make_unique<e2e::Player>((base / "run").string(), (base / "home").string(), std::vector<std::string>{},
                                       std::vector<std::string>{clip}, true);
}

json Status(e2e::Player& p) { return p.Request({{"cmd", "status"}}); }

bool ClassicDrawn(const json& s) {
  return s.contains("paint_bar") && s["paint_bar"].value("drawn", false) && !s["paint_bar"].value("skinned", true) &&
         s["paint_over"]["bar"].value("drawn", false);
}

// The rectangle "paint_bar" reports for the control named `name`, or null.
json Item(const json& s, const std::string& name) {
  if (!s.contains("paint_bar")) return nullptr;
  for (const json& it : s["paint_bar"].value("items", json::array()))
    if (it.value("name", "") == name) return it["rect"];
  return nullptr;
}

int Mid(const json& r, int i) { return static_cast<int>(std::lround((r[i].get<double>() + r[i + 2].get<double>()) / 2)); }

json ClickItem(e2e::Player& p, const std::string& name, int button = 1) {
  json st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return Item(s, name).is_array(); }, 20);
  const json r = Item(st, name);
  EXPECT_TRUE(r.is_array()) << name << " " << st["paint_bar"]["items"].dump();
  if (r.is_array()) EXPECT_TRUE(p.ClickWindow(Mid(r, 0), Mid(r, 1), button)) << name;
  return st;
}

std::size_t StrokeCount(const json& st) { return painte2e::Strokes(st).size(); }

bool PopoverOpen(const json& s, const char* name) {
  for (const auto& n : s["paint_bar"].value("popovers", json::array()))
    if (n == name) return true;
  return false;
}

double Value(const json& s, const char* key) { return s["paint_bar"]["values"].value(key, -1.0); }

// The window's pixel at (x, y), read back until `want` holds (the picture
// is drawn a frame or two after the status changed).
bool PixelBecomes(e2e::Player& p, int x, int y, const std::function<bool(const e2e::Rgb&)>& want, e2e::Rgb* seen) {
  for (int i = 0; i < 60; ++i) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (p.ReadWindow(w, h, rgb)) {
      *seen = p.WindowPixel(rgb, w, x, y);
      if (want(*seen)) return true;
    }
    painte2e::AwaitFrames(p, 1);
  }
  return false;
}

bool Red(const e2e::Rgb& c) { return c.r > 180 && c.g < 110 && c.b < 110; }
bool Cyan(const e2e::Rgb& c) { return c.r < 110 && c.g > 160 && c.b > 160; }

}  // namespace

TEST(PaintBarClassicE2E, BarOverThePictureAndEveryControlActsFromItsRectangle) {
  const std::string clip = e2e::FlatColourClip("classic_bar_grey", "0x404040", 320, 240, 24);
  ASSERT_FALSE(clip.empty());
  auto player = StartClassic("controls", clip);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  st = p.StatusSettled([](const json& s) -> json { return s["viewport"]["picture_rect"]; });
  ASSERT_EQ(st.value("theme", ""), "classique");
  EXPECT_FALSE(ClassicDrawn(st)) << "no tool yet";

  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));
  st = p.RequestUntil({{"cmd", "status"}}, ClassicDrawn, 20);
  ASSERT_TRUE(ClassicDrawn(st)) << st["paint_bar"].dump();
  st = p.StatusSettled([](const json& s) -> json { return ClassicDrawn(s) ? s["paint_bar"]["rect"] : json(); });
  const json windows = p.Request({{"cmd", "windows"}});
  json view;
  for (const auto& v : windows["views"])
    if (v.value("view", "") == "viewport" && v.value("on_screen", false)) view = v["rect"];
  ASSERT_TRUE(view.is_object()) << windows.dump();
  const double vx = view["x"], vy = view["y"], vw = view["w"], vh = view["h"];
  const json bar = st["paint_bar"]["rect"];
  ASSERT_TRUE(bar.is_array()) << st["paint_bar"].dump();
  // Near the viewer's bottom, inside the window, and right above the picture.
  int ww = 0, wh = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(ww, wh, rgb));
  const double bar_w = bar[2].get<double>() - bar[0].get<double>();
  EXPECT_GE(bar[0].get<double>(), -0.5) << bar.dump();
  EXPECT_LE(bar[2].get<double>(), ww + 0.5) << bar.dump() << " in " << ww;
  if (vx + 10 + bar_w <= ww) EXPECT_GE(bar[0].get<double>(), vx + 9) << bar.dump() << view.dump();
  EXPECT_GT(bar[1].get<double>(), vy + vh - 80) << bar.dump() << view.dump();
  EXPECT_LE(bar[3].get<double>(), vy + vh) << bar.dump() << view.dump();
  EXPECT_TRUE(st["paint_over"]["bar"]["order_holds"].get<bool>()) << st["paint_over"]["display_order"].dump();
  EXPECT_FALSE(st["paint_bar"]["place"]["moved"].get<bool>());
  EXPECT_TRUE(st["paint_bar"]["close"].is_null()) << "the classic bar has no close button";
  EXPECT_FALSE(st["paint_bar"]["grip"]["drawn"].get<bool>());
  EXPECT_TRUE(st["paint_bar"]["history"]["clear"].is_null());
  EXPECT_EQ(st["paint_bar"]["history"]["undo"], "unavailable");

  // Every control on one row, left to right, centred on the row's middle.
  const std::vector<std::string> row = {"##Draw",  "##Text", "##Arrow", "##Shape", "OPACITY", "SIZE",
                                        "FEATHER", "##Color", "##C0",   "##C1",    "##C2",    "##C3",
                                        "##C4",    "##C5",    "##Pipette", "##Eraser", "##Undo", "##Redo",
                                        "Onion Skinning"};
  const json items = st["paint_bar"]["items"];
  ASSERT_EQ(items.size(), row.size()) << items.dump();
  const double middle = (Item(st, "##Undo")[1].get<double>() + Item(st, "##Undo")[3].get<double>()) / 2;
  for (std::size_t i = 0; i < row.size(); ++i) {
    EXPECT_EQ(items[i].value("name", ""), row[i]);
    const json r = items[i]["rect"];
    EXPECT_NEAR((r[1].get<double>() + r[3].get<double>()) / 2, middle, 2.0) << row[i] << " " << r.dump();
    if (i > 0) EXPECT_GE(r[0].get<double>(), items[i - 1]["rect"][2].get<double>()) << row[i];
  }
  EXPECT_TRUE(Item(st, "text:Font").is_null()) << "the text options come with the Text tool only";

  // The tool row: a tool, and the active tool's button again lets it go
  // (no bar for Select in this look); the picker and the eraser toggle back.
  ClickItem(p, "##Arrow");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return ToolOf(s) == 2; }, 10);
  EXPECT_EQ(ToolOf(st), 2);
  ClickItem(p, "##Arrow");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return ToolOf(s) == -1 && !ClassicDrawn(s); }, 10);
  EXPECT_EQ(ToolOf(st), -1);
  EXPECT_FALSE(ClassicDrawn(st));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));
  for (const auto& [name, tool] : {std::pair<const char*, int>{"##Pipette", 6}, {"##Eraser", 5}}) {
    ClickItem(p, name);
    st = p.RequestUntil({{"cmd", "status"}}, [t = tool](const json& s) { return ToolOf(s) == t; }, 10);
    EXPECT_EQ(ToolOf(st), tool) << name;
    ClickItem(p, name);
    st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return ToolOf(s) == 0 && ClassicDrawn(s); }, 10);
    EXPECT_EQ(ToolOf(st), 0) << name << " back to the brush";
  }

  // A red swatch, then a stroke in red on the picture.
  const json pic = st["viewport"]["picture_rect"];
  const float px = pic[0], py = pic[1], pw = pic[2], ph = pic[3];
  ClickItem(p, "##C0");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["color"] == json({1, 0, 0, 1}); }, 10);
  EXPECT_EQ(st["paint_bar"]["color"], json({1, 0, 0, 1}));
  ASSERT_TRUE(p.InjectDrag(px + 0.2f * pw, py + 0.3f * ph, px + 0.8f * pw, py + 0.3f * ph, 8));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 1; }, 20);
  ASSERT_EQ(StrokeCount(st), 1u);
  EXPECT_EQ(painte2e::Strokes(st)[0].value("hold", 0), 1);
  e2e::Rgb seen;
  const int sx = static_cast<int>(px + 0.5f * pw);
  EXPECT_TRUE(PixelBecomes(p, sx, static_cast<int>(py + 0.3f * ph), Red, &seen)) << e2e::Text(seen);

  // The hold: the onion button's right-click holds it; "+" twice gives the
  // next stroke a hold of 3. A click on the bar's edge lets the popover go.
  ClickItem(p, "Onion Skinning", 3);
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return PopoverOpen(s, "onion"); }, 10);
  ASSERT_TRUE(PopoverOpen(st, "onion")) << st["paint_bar"].dump();
  for (int want : {2, 3}) {
    // The popover opens at the pointer and then moves to fit the window.
    st = p.StatusSettled([](const json& s) -> json { return s["paint_over"]["items"].value("hold:+", json()); });
    const json plus = st["paint_over"]["items"].value("hold:+", json());
    ASSERT_TRUE(plus.is_array()) << st["paint_over"]["items"].dump();
    ASSERT_TRUE(p.ClickWindow(Mid(plus, 0), Mid(plus, 1), 1));
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["paint_over"]["hold"]["value"] == want; }, 10);
    EXPECT_EQ(st["paint_over"]["hold"]["value"], want);
  }
  EXPECT_FALSE(st["paint_over"]["onion"]["on"].get<bool>()) << "the right-click does not toggle onion skin";
  ASSERT_TRUE(p.ClickWindow(static_cast<int>(bar[0].get<double>()) + 2, static_cast<int>(bar[1].get<double>()) + 2, 1));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["popovers"].empty(); }, 10);
  ASSERT_TRUE(st["paint_bar"]["popovers"].empty()) << st["paint_bar"]["popovers"].dump();

  // A cyan swatch: the next stroke is cyan, held 3, and the red one stays.
  ClickItem(p, "##C2");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["color"] == json({0, 1, 1, 1}); }, 10);
  ASSERT_TRUE(p.InjectDrag(px + 0.2f * pw, py + 0.6f * ph, px + 0.8f * pw, py + 0.6f * ph, 8));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 2; }, 20);
  ASSERT_EQ(StrokeCount(st), 2u);
  EXPECT_EQ(painte2e::Strokes(st)[1].value("hold", 0), 3) << painte2e::Strokes(st)[1].dump();
  EXPECT_TRUE(PixelBecomes(p, sx, static_cast<int>(py + 0.6f * ph), Cyan, &seen)) << e2e::Text(seen);
  EXPECT_TRUE(PixelBecomes(p, sx, static_cast<int>(py + 0.3f * ph), Red, &seen)) << e2e::Text(seen);

  // Undo and redo act on the frame.
  EXPECT_EQ(st["paint_bar"]["history"]["undo"], "available");
  ClickItem(p, "##Undo");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 1; }, 10);
  EXPECT_EQ(StrokeCount(st), 1u);
  EXPECT_TRUE(PixelBecomes(p, sx, static_cast<int>(py + 0.6f * ph), [](const e2e::Rgb& c) { return !Cyan(c); }, &seen))
      << e2e::Text(seen);
  ClickItem(p, "##Redo");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return StrokeCount(s) == 2; }, 10);
  EXPECT_EQ(StrokeCount(st), 2u);

  // Size dragged to the right grows; Opacity typed in its plain box.
  const double size0 = Value(st, "size");
  const json size_box = Item(st, "SIZE");
  ASSERT_TRUE(size_box.is_array());
  ASSERT_TRUE(p.DragWindow(Mid(size_box, 0), Mid(size_box, 1), Mid(size_box, 0) + 40, Mid(size_box, 1)));
  st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return Value(s, "size") > size0 + 5; }, 10);
  EXPECT_GT(Value(st, "size"), size0 + 5) << st["paint_bar"]["values"].dump();
  const json opacity_box = Item(st, "OPACITY");
  ASSERT_TRUE(opacity_box.is_array());
  for (int i = 0; i < 4 && st["paint_over"].value("field", "") != "OPACITY"; ++i) {
    ASSERT_TRUE(p.DoubleClickWindow(Mid(opacity_box, 0), Mid(opacity_box, 1)));
    st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_over"].value("field", "") == "OPACITY"; }, 3);
  }
  ASSERT_EQ(st["paint_over"].value("field", ""), "OPACITY") << "typing did not start";
  painte2e::AwaitFrames(p, 3);
  ASSERT_TRUE(p.TypeText("0.5"));
  ASSERT_TRUE(p.PressKey(XK_Return));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_over"].value("field", "x").empty(); }, 10);
  EXPECT_EQ(st["paint_over"].value("field_closed", ""), "enter");
  EXPECT_NEAR(Value(st, "opacity"), 0.5, 1e-4);

  // Onion skin's checkbox.
  ClickItem(p, "Onion Skinning");
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_over"]["onion"]["on"] == true; }, 10);
  EXPECT_TRUE(st["paint_over"]["onion"]["on"].get<bool>());

  // The Text tool adds its options to the row.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "text"}})));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Item(s, "text:Justified").is_array(); }, 10);
  for (const char* name : {"text:Font", "text:Bold", "text:Italic", "text:Left", "text:Center", "text:Right"})
    EXPECT_TRUE(Item(st, name).is_array()) << name;
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));

  // Dragged by its edge the bar moves, and it stays inside the main window
  // however far it is dragged; the place holds for the next tool.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return ClassicDrawn(s) && Item(s, "text:Font").is_null(); }, 10);
  st = p.StatusSettled([](const json& s) -> json { return ClassicDrawn(s) ? s["paint_bar"]["rect"] : json(); });
  const json before = st["paint_bar"]["rect"];
  const int ex = static_cast<int>(before[0].get<double>()) + 2, ey = static_cast<int>(before[1].get<double>()) + 2;
  ASSERT_TRUE(p.DragWindow(ex, ey, ex - 60, ey - 150));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["place"]["moved"] == true; }, 10);
  st = p.StatusSettled([](const json& s) -> json { return s["paint_bar"]["rect"]; });
  const json moved = st["paint_bar"]["rect"];
  EXPECT_NEAR(moved[1].get<double>() - before[1].get<double>(), -150, 3) << moved.dump() << before.dump();
  const int mx = static_cast<int>(moved[0].get<double>()) + 2, my = static_cast<int>(moved[1].get<double>()) + 2;
  ASSERT_TRUE(p.DragWindow(mx, my, mx + ww, my - wh));
  st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    return s["paint_bar"]["rect"].is_array() && s["paint_bar"]["rect"][1].get<double>() < moved[1].get<double>() - 20;
  }, 10);
  st = p.StatusSettled([](const json& s) -> json { return s["paint_bar"]["rect"]; });
  const json held = st["paint_bar"]["rect"];
  EXPECT_GE(held[0].get<double>(), -0.5) << held.dump();
  EXPECT_GE(held[1].get<double>(), -0.5) << held.dump();
  EXPECT_LE(held[2].get<double>(), ww + 0.5) << held.dump() << " in " << ww;
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "laser"}})));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !ClassicDrawn(s); }, 10);
  EXPECT_FALSE(ClassicDrawn(st)) << "no bar with the laser";
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "arrow"}})));
  st = p.RequestUntil({{"cmd", "status"}}, ClassicDrawn, 10);
  st = p.StatusSettled([](const json& s) -> json { return s["paint_bar"]["rect"]; });
  EXPECT_EQ(st["paint_bar"]["rect"][0], held[0]);
  EXPECT_EQ(st["paint_bar"]["rect"][1], held[1]);
}

namespace {

bool HasPaintButtons(const json& s) {
  if (!s.contains("timeline_ui") || !s["timeline_ui"]["toolbar"].is_object()) return false;
  const json& items = s["timeline_ui"]["toolbar"]["items"];
  for (const char* c : {"draw", "text", "arrow", "shape"})
    if (!items.contains(c) || !items[c].is_array()) return false;
  return true;
}

}  // namespace

TEST(PaintBarClassicE2E, TimelineToolbarToolButtonsChooseTheTools) {
  e2e::Player p(Base("toolbar").string(), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil({{"cmd", "status"}}, HasPaintButtons, 20);
  ASSERT_TRUE(HasPaintButtons(st)) << st["timeline_ui"].dump();
  p.Request({{"cmd", "pause"}});
  const json tb = st["timeline_ui"]["toolbar"];
  EXPECT_TRUE(tb["annotate_enabled"].get<bool>());
  // The row starts at the brush's slot: its face is the brush button's.
  ASSERT_TRUE(tb["faces"]["draw"].is_array()) << tb["faces"].dump();
  EXPECT_NEAR(tb["faces"]["draw"][0].get<double>(), tb["items"]["draw"][0].get<double>(), 1.0) << tb["faces"].dump();
  EXPECT_NEAR(tb["faces"]["draw"][2].get<double>(), tb["items"]["draw"][2].get<double>(), 1.0) << tb["faces"].dump();
  EXPECT_EQ(ToolOf(st), -1);

  // Each button chooses its tool; the active tool's button lets it go.
  const struct {
    const char* control;
    int tool;
  } steps[] = {{"draw", 0}, {"text", 1}, {"arrow", 2}, {"shape", 3}, {"shape", -1}, {"arrow", 2}, {"draw", 0}};
  for (const auto& step : steps) {
    st = p.RequestUntil({{"cmd", "status"}}, HasPaintButtons, 10);
    ASSERT_TRUE(p.InjectClickRect(st["timeline_ui"]["toolbar"]["items"][step.control])) << step.control;
    st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return ToolOf(s) == step.tool; }, 10);
    EXPECT_EQ(ToolOf(st), step.tool) << step.control;
  }

  // Hovered, the brush names its key and its Shift line.
  const json draw = st["timeline_ui"]["toolbar"]["items"]["draw"];
  ASSERT_TRUE(p.MovePointer(Mid(draw, 0), Mid(draw, 1)));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["paint_over"]["tool_box"]["tooltip"].is_string();
  }, 10);
  const std::string tip = st["paint_over"]["tool_box"].value("tooltip", "");
  EXPECT_EQ(tip.rfind("Brush [", 0), 0u) << tip;
  EXPECT_NE(tip.find("]\nShift: straight line"), std::string::npos) << tip;

  // The shape button's right-click offers the circle.
  const json shape = st["timeline_ui"]["toolbar"]["items"]["shape"];
  ASSERT_TRUE(p.ClickWindow(Mid(shape, 0), Mid(shape, 1), 3));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["paint_over"]["items"].contains("shape:Circle");
  }, 10);
  const json circle = st["paint_over"]["items"].value("shape:Circle", json());
  ASSERT_TRUE(circle.is_array()) << st["paint_over"]["items"].dump();
  ASSERT_TRUE(p.ClickWindow(Mid(circle, 0), Mid(circle, 1), 1));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return ToolOf(s) == 3 && s["paint_over"]["shape"] == 1; }, 10);
  EXPECT_EQ(ToolOf(st), 3);
  EXPECT_EQ(st["paint_over"]["shape"], 1);
  EXPECT_EQ(st["paint_over"]["tool_name"], "Circle");
}
