// The colour panel in the real player: its controls are found through the
// "color_panel" block of the status reply, driven with injected pointer
// input, and the picture on screen is compared with the processor grade of
// the grade the player reports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "color/cpu_grade.h"
#include "color/grading_json.h"
#include "color/tone_curves.h"
#include "menu_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A flat grey whose value half floats hold exactly.
const CPUVec3 kGrey{0.1875f, 0.1875f, 0.1875f};

fs::path Dir() {
  const fs::path d = fs::path(VP_BINARY_DIR) / "test_fixtures" / "e2e" / "color_panel";
  fs::create_directories(d);
  return d;
}

std::string FlatExr(const std::string& name, CPUVec3 c) {
  const fs::path out = Dir() / name;
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const fs::path tmp = Dir() / (name + ".tmp" + std::to_string(::getpid()) + ".exr");
  char cmd[512];
  std::snprintf(cmd, sizeof cmd, "oiiotool --create 320x240 3 --fill:color=%g,%g,%g 320x240+0+0 -d half -o '%s'", c.x,
                c.y, c.z, tmp.string().c_str());
  if (std::system(cmd) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

// A player on a 1920x1080 window at the complete level with a short
// timeline, so the right-hand panel has room for the colour stack.
std::unique_ptr<e2e::Player> Start(const std::string& name, const std::string& clip, bool fresh = true) {
  const fs::path root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / name;
  if (fresh) fs::remove_all(root);
  const fs::path profile = root / "home" / "config" / "vestrel-review";
  fs::create_directories(profile);
  std::ofstream(profile / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false,)"
      << R"( "window": {"x": 0, "y": 0, "w": 1920, "h": 1080, "max_x": 0, "max_y": 0,)"
      << R"( "maximized": false}})" << "\n";
  std::ofstream(profile / "imgui.ini") << "[VestrelDock][Layout]\nSplit=bottom,200\n\n";
  std::ofstream(profile / "layout_migrated_v9.txt") << "migrated_v9";
  return std::make_unique<e2e::Player>((root / "run").string(), (root / "home").string(), std::vector<std::string>{},
                                       std::vector<std::string>{clip}, true);
}

// A one-second movie of one flat colour: track B's clip.
std::string FlatMovie(const std::string& name) {
  const fs::path out = Dir() / name;
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const fs::path tmp = Dir() / ("tmp" + std::to_string(::getpid()) + name);
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=0x804020:s=320x240:d=1:r=24 "
                          "-c:v png '" + tmp.string() + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

bool HueRangesNeutralInJson(const json& grade) {
  return GradingFromJson(grade.is_object() ? grade : json::object()).hue_ranges.lightness == 0.0f;
}

int Code(float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

e2e::Rgb Expected(CPUVec3 linear, const GradingParams& g) {
  const CurveLut lut = BakeCurveLut(g.curves, kCurveLutEntries);
  const CPUVec3 e = ApplyGradeStages(linear, g, 0, 9, &lut, nullptr, false);
  return {Code(e.x), Code(e.y), Code(e.z)};
}

struct Panel {
  e2e::Player& p;
  json last;

  json Drawn() { return last["color_panel"]["drawn"]; }

  // Waits for a status whose panel block `pred` accepts.
  bool Until(const std::function<bool(const json&)>& pred, double seconds = 20) {
    last = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
      return s.contains("color_panel") && s["color_panel"]["drawn"].is_object() && pred(s);
    }, seconds);
    return last.contains("color_panel") && last["color_panel"]["drawn"].is_object() && pred(last);
  }

  // Rests the injected pointer on a rectangle until a later frame was drawn
  // (moving it by a pixel again when the idle player drew nothing new).
  void Hover(const json& r) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      const long frames = last["redraw"].value("frames", 0L);
      p.DebugMouse({{"x", 0.5 * (r[0].get<double>() + r[2].get<double>()) + (attempt % 2)},
                    {"y", 0.5 * (r[1].get<double>() + r[3].get<double>())}});
      last = p.RequestUntil({{"cmd", "status"}},
                            [&](const json& s) { return s["redraw"].value("frames", 0L) > frames + 2; }, 4);
      if (last["redraw"].value("frames", 0L) > frames + 2) return;
    }
  }

  // Rests the pointer on a control until the panel shows its tooltip and
  // the pointer has rested there long enough for the wheel to edit it.
  bool HoverUntilTip(const json& r) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      Hover(r);
      if (Until([](const json& s) { return !s["color_panel"]["drawn"].value("tip", "").empty(); }, 5) &&
          e2e::WheelReady(p))
        return true;
    }
    return false;
  }

  bool Click(const json& r) {
    if (!r.is_array()) return false;
    Hover(r);
    return p.InjectClickRect(r);
  }

  // Clicks again (up to three times) while the state the click asks for
  // does not come: a loaded machine may draw the press before the hover.
  bool ClickUntil(const std::function<json()>& rect, const std::function<bool(const json&)>& pred) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      // The rectangle is read again once the pointer rests: hovering may
      // move the stack under it.
      const json before = rect();
      if (!before.is_array()) return false;
      Hover(before);
      if (!p.InjectClickRect(rect().is_array() ? rect() : before)) return false;
      if (Until(pred, 8)) return true;
    }
    return false;
  }

  GradingParams GradeA() {
    const json c = last["color"];
    return GradingFromJson(c["grade"].is_object() ? c["grade"] : json::object());
  }
};

// The left and right thirds of the picture (A and B in the wipe view).
::testing::AssertionResult Shows(e2e::Player& p, const std::function<bool(const json&, e2e::Rgb, e2e::Rgb)>& ok,
                                 double seconds = 15) {
  const auto t0 = Clock::now();
  std::string detail;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    const json s = p.Request({{"cmd", "status"}});
    const json rect = s["viewport"]["picture_rect"];
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (rect.is_array() && rect.size() == 4 && rect[2].get<double>() > 0 && p.ReadWindow(w, h, rgb)) {
      const int y = int(rect[1].get<double>() + rect[3].get<double>() * 0.6);
      const e2e::Rgb left = p.WindowPixel(rgb, w, int(rect[0].get<double>() + rect[2].get<double>() * 0.2), y);
      const e2e::Rgb right = p.WindowPixel(rgb, w, int(rect[0].get<double>() + rect[2].get<double>() * 0.8), y);
      if (ok(s, left, right)) return ::testing::AssertionSuccess();
      detail = "left " + e2e::Text(left) + " right " + e2e::Text(right) + " grade " + s["color"]["grade"].dump();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string shot = (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "color_panel_failed.ppm").string();
  e2e::SaveWindowPpm(p, shot);
  return ::testing::AssertionFailure() << detail << " (window: " << shot << ")";
}

TEST(ColorPanelE2E, ExposureWheelAndStageSwitchChangeThePicture) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  ASSERT_FALSE(grey.empty());
  auto player = Start("color_panel_exposure", grey);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) {
    return s["color_panel"]["drawn"]["fields"]["exposure"].is_array() && s["viewport"]["picture_rect"].is_array();
  })) << panel.last["color_panel"].dump();
  EXPECT_EQ(panel.last["color_panel"].value("target", ""), "A");
  EXPECT_TRUE(panel.Drawn()["stages"]["exposure"].value("open", false));
  // A first click on the panel's title gives the panel the pointer.
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));

  // Twenty wheel notches of 0.05 over the exposure field: +1 stop.
  ASSERT_TRUE(panel.HoverUntilTip(panel.Drawn()["fields"]["exposure"])) << panel.Drawn().dump();
  ASSERT_EQ(p.DebugMouse({{"wheel", 20}}).value("status", ""), "ok");
  ASSERT_TRUE(panel.Until([](const json& s) { return std::abs(s["color"]["grade"].value("exposure", 0.0) - 1.0) < 1e-4; }))
      << panel.last["color"].dump();
  const GradingParams g = panel.GradeA();
  // +1 stop is the same as twice the linear light the input space gives.
  GradingParams ungraded = g;
  ungraded.exposure = 0.0f;
  const CPUVec3 lin = ApplyGradeStages(kGrey, g, 0, 0, nullptr, nullptr, false);
  const CPUVec3 twice = ApplyGradeStages({lin.x * 2, lin.y * 2, lin.z * 2}, ungraded, 1, 9, nullptr, nullptr, false);
  const e2e::Rgb doubled{Code(twice.x), Code(twice.y), Code(twice.z)};
  EXPECT_TRUE(e2e::Near(Expected(kGrey, g), doubled, 1));
  EXPECT_FALSE(e2e::Near(Expected(kGrey, ungraded), doubled, 4)) << "the edit must show";
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, doubled, 2); }));

  // The eye turns the exposure stage off: the picture goes back to the grey.
  ASSERT_TRUE(panel.ClickUntil([&] { return panel.Drawn()["stages"]["exposure"]["eye"]; },
                               [](const json& s) { return s["color"]["grade"].contains("stages_off"); }))
      << panel.last["color"].dump();
  const GradingParams off = panel.GradeA();
  EXPECT_EQ(off.exposure, 1.0f) << "the values are kept";
  const e2e::Rgb plain = Expected(kGrey, ungraded);
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, plain, 2); }));

  // Reset Grade brings every stage back to new.
  ASSERT_TRUE(panel.Click(panel.Drawn()["reset_all"]));
  ASSERT_TRUE(panel.Until([](const json& s) {
    return !s["color"]["grade"].contains("stages_off") && s["color"]["grade"].value("exposure", 1.0) == 0.0;
  })) << panel.last["color"].dump();

  // Before / After cuts the grade on screen and keeps it.
  ASSERT_EQ(p.Request({{"cmd", "set-exposure"}, {"value", 1}}).value("status", ""), "ok");
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color"]["grade"].value("exposure", 0.0) == 1.0; }));
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, doubled, 2); }));
  ASSERT_TRUE(panel.Click(panel.Drawn()["before_after"]));
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"].value("before_after_applies", false); }))
      << panel.last["color_panel"].dump();
  EXPECT_EQ(panel.last["color_panel"].value("auto_why", ""),
            "Turn Before / after off first: Auto reads the picture as graded");
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, Expected(kGrey, ungraded), 2); }));
  EXPECT_EQ(panel.GradeA().exposure, 1.0f);
  ASSERT_TRUE(panel.Click(panel.Drawn()["before_after"]));
  ASSERT_TRUE(panel.Until([](const json& s) { return !s["color_panel"].value("before_after", true); }));
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, doubled, 2); }));

  EXPECT_TRUE(p.Running());
}

// A wheel turn that scrolls the panel and carries a field under the pointer
// leaves the grade alone; once the pointer has rested on a field, the wheel
// edits it.
TEST(ColorPanelE2E, TheWheelScrollsThePanelUntilThePointerRestsOnAField) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  ASSERT_FALSE(grey.empty());
  auto player = Start("color_panel_wheel_rest", grey);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) {
    return s["color_panel"]["drawn"]["fields"]["exposure"].is_array() && s["color_panel"]["drawn"]["pipeline"].is_array();
  })) << panel.last["color_panel"].dump();
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
  const json grade = panel.last["color"]["grade"];
  const auto y_of = [](const json& r) { return r.is_array() ? r[1].get<double>() : -1e9; };

  // A notch over the pipeline's heading scrolls the stack by one step (a
  // notch may reach the player before the pointer has: tried again).
  const auto scroll_over_heading = [&] {
    const double was = y_of(panel.Drawn()["fields"]["exposure"]);
    for (int attempt = 0; attempt < 6; ++attempt) {
      const json pipeline = panel.Drawn()["pipeline"];
      panel.Hover(json::array({pipeline[0].get<double>() + 20, pipeline[1], pipeline[0].get<double>() + 60,
                               pipeline[1].get<double>() + 12}));
      if (p.DebugMouse({{"wheel", -1}}).value("status", "") != "ok") return 0.0;
      if (panel.Until([&](const json& s) { return y_of(s["color_panel"]["drawn"]["fields"]["exposure"]) < was - 1; }, 5))
        return was - y_of(panel.Drawn()["fields"]["exposure"]);
    }
    return 0.0;
  };
  const double step = scroll_over_heading();
  ASSERT_GT(step, 0.0) << "the stack does not scroll: " << panel.Drawn().dump();

  // The next notch lands with the pointer where a field will be once the
  // stack has moved one more step: the scroll carries it under the pointer.
  std::string carried;
  bool moved = false;
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    const json stack = panel.Drawn()["stack"];
    const json fields = panel.Drawn()["fields"];
    carried.clear();
    json at;
    for (const auto& [key, r] : fields.items()) {
      if (!r.is_array() || key == "input_space") continue;
      const double cy = 0.5 * (r[1].get<double>() + r[3].get<double>()) - step;
      if (cy > stack[1].get<double>() + 4 && cy < stack[3].get<double>() - 4) {
        carried = key;
        at = json::array({0.5 * (r[0].get<double>() + r[2].get<double>()), cy});
        break;
      }
    }
    ASSERT_FALSE(carried.empty()) << "no field to carry: step " << step << " stack " << stack.dump() << " "
                                  << fields.dump();
    const double carried_y = y_of(fields[carried]);
    ASSERT_EQ(p.DebugMouse({{"x", at[0]}, {"y", at[1]}, {"wheel", -1}}).value("status", ""), "ok");
    moved = panel.Until([&](const json& s) { return y_of(s["color_panel"]["drawn"]["fields"][carried]) < carried_y - 1; },
                        5);
    ASSERT_EQ(panel.last["color"]["grade"], grade) << "the scroll edited " << carried;
    if (!moved) {
      ASSERT_GT(scroll_over_heading(), 0.0);
    }
  }
  ASSERT_TRUE(moved) << "the stack did not scroll: " << panel.Drawn()["fields"].dump();
  const long frames = panel.last["redraw"].value("frames", 0L);
  panel.Until([&](const json& s) { return s["redraw"].value("frames", 0L) > frames + 3; });
  EXPECT_EQ(panel.last["color"]["grade"], grade) << "the scroll edited " << carried;

  // Rested on the field, two notches up edit it.
  ASSERT_TRUE(panel.HoverUntilTip(panel.Drawn()["fields"]["exposure"])) << panel.Drawn().dump();
  EXPECT_EQ(panel.last["color"]["grade"], grade);
  ASSERT_EQ(p.DebugMouse({{"wheel", 2}}).value("status", ""), "ok");
  ASSERT_TRUE(panel.Until([](const json& s) {
    return std::abs(s["color"]["grade"].value("exposure", 0.0) - 0.1) < 1e-4;
  })) << panel.last["color"].dump();
  EXPECT_TRUE(p.Running());
}

// The inspector's content stays where it is when the pointer comes into a
// dock panel and after a drag on the curve graph: the next click lands on
// the control the user aimed at.

// Opens the Curves stage and wheels the panel until its graph stands whole
// inside the stack.
void OpenCurvesInView(e2e::Player& p, Panel& panel) {
  auto scroll = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 12 && !done(); ++i) {
      const json sr = panel.Drawn()["stack"];
      panel.Hover(json::array({sr[0].get<double>() + 4, sr[1].get<double>() + 4, sr[0].get<double>() + 6,
                               sr[1].get<double>() + 6}));
      p.DebugMouse({{"wheel", -3}});
      const long frames = panel.last["redraw"].value("frames", 0L);
      panel.Until([frames](const json& s) { return s["redraw"].value("frames", 0L) > frames + 2; });
    }
    return done();
  };
  ASSERT_TRUE(scroll([&] { return panel.Drawn()["stages"]["curves"]["row"].is_array(); })) << panel.Drawn().dump();
  const json row = panel.Drawn()["stages"]["curves"]["row"];
  ASSERT_TRUE(panel.Click(json::array({row[0].get<double>() + 60, row[1], row[0].get<double>() + 120, row[3]})));
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"]["drawn"]["stages"]["curves"].value("open", false); }));
  ASSERT_TRUE(scroll([&] {
    const json g = panel.last["color_panel"]["curves"]["drawn"];
    return g.is_object() && g["graph"].is_array() && g["graph"][3].get<double>() < panel.Drawn()["stack"][3].get<double>();
  })) << panel.last["color_panel"]["curves"].dump();
}

TEST(ColorPanelE2E, InspectorContentStaysPutUnderThePointer) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  ASSERT_FALSE(grey.empty());
  auto player = Start("color_panel_steady", grey);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) {
    return s["color_panel"]["drawn"]["fields"]["exposure"].is_array() && s["viewport"]["picture_rect"].is_array();
  })) << panel.last["color_panel"].dump();
  const auto places = [&](const json& s) {
    const json d = s["color_panel"]["drawn"];
    return json{{"title", d["title"]}, {"stack", d["stack"]}, {"pipeline", d["pipeline"]},
                {"exposure", d["fields"]["exposure"]}};
  };
  // The pointer over the picture, away from every panel.
  const json pic = panel.last["viewport"]["picture_rect"];
  const double px = pic[0].get<double>() + pic[2].get<double>() / 2, py = pic[1].get<double>() + pic[3].get<double>() / 2;
  panel.Hover(json::array({px - 1, py - 1, px + 1, py + 1}));
  const json outside = places(p.StatusSettled([&](const json& s) { return places(s); }));
  ASSERT_TRUE(outside["exposure"].is_array()) << outside.dump();

  // Into the inspector, over the left margin of the colour stack.
  const json st = outside["stack"];
  panel.Hover(json::array({st[0].get<double>() + 2, st[1].get<double>() + 40, st[0].get<double>() + 4,
                           st[1].get<double>() + 42}));
  const json inside = places(p.StatusSettled([&](const json& s) { return places(s); }));
  EXPECT_EQ(inside, outside) << "the content moved when the pointer came in";
  panel.Hover(json::array({px - 1, py - 1, px + 1, py + 1}));
  EXPECT_EQ(places(p.StatusSettled([&](const json& s) { return places(s); })), outside);

  // The Curves stage opened and its graph brought into view.
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
  ASSERT_NO_FATAL_FAILURE(OpenCurvesInView(p, panel));
  const auto curve_places = [&](const json& s) {
    const json c = s["color_panel"]["curves"]["drawn"];
    if (!c.is_object()) return json();
    return json{{"graph", c["graph"]}, {"reset", c["reset"]}, {"stack", s["color_panel"]["drawn"]["stack"]},
                {"title", s["color_panel"]["drawn"]["title"]}};
  };
  const json g = panel.last["color_panel"]["curves"]["drawn"]["graph"];
  const double gx = g[0].get<double>() + 0.5 * (g[2].get<double>() - g[0].get<double>());
  const double gy0 = g[1].get<double>() + 0.5 * (g[3].get<double>() - g[1].get<double>());
  const double gy1 = g[1].get<double>() + 0.3 * (g[3].get<double>() - g[1].get<double>());
  panel.Hover(json::array({gx - 1, gy0 - 1, gx + 1, gy0 + 1}));
  const json before_drag = curve_places(p.StatusSettled([&](const json& s) { return curve_places(s); }));
  ASSERT_TRUE(before_drag["graph"].is_array()) << before_drag.dump();
  // A point added in the middle and dragged up, the pointer left where it let go.
  ASSERT_TRUE(p.InjectDrag(float(gx), float(gy0), float(gx), float(gy1), 6));
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color"]["grade"].contains("curve_master"); }))
      << panel.last["color"].dump();
  const json after_drag = curve_places(p.StatusSettled([&](const json& s) { return curve_places(s); }));
  EXPECT_EQ(after_drag, before_drag) << "the content moved after the curve drag";
  EXPECT_TRUE(p.Running());
}

// In the light theme the master curve stands out from its graph: the line
// through the graph's middle reads far from the canvas around it.
TEST(ColorPanelE2E, TheMasterCurveIsReadableInTheLightTheme) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  ASSERT_FALSE(grey.empty());
  auto player = Start("color_panel_light_curve", grey);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "set-theme"}, {"value", "light"}}).value("status", ""), "ok");
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"]["drawn"]["stack"].is_array(); }));
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
  ASSERT_NO_FATAL_FAILURE(OpenCurvesInView(p, panel));
  // The pointer away from the graph, so no tooltip covers it.
  const json pic = panel.last["viewport"]["picture_rect"];
  panel.Hover(json::array({pic[0].get<double>() + 10, pic[1].get<double>() + 10, pic[0].get<double>() + 12,
                           pic[1].get<double>() + 12}));
  const json g = panel.last["color_panel"]["curves"]["drawn"]["graph"];
  const double x0 = g[0], y0 = g[1], x1 = g[2], y1 = g[3];
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  const auto luma = [](const e2e::Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
  // The identity line runs from the bottom-left to the top-right corner: at
  // three points of it the darkest or lightest pixel of a small cross section
  // against the canvas beside the line.
  double worst = 1e9;
  for (double t : {0.3, 0.5, 0.7}) {
    const int cx = int(x0 + t * (x1 - x0)), cy = int(y1 - t * (y1 - y0));
    const double canvas = luma(p.WindowPixel(rgb, w, cx + 12, cy + 12));
    double far = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) far = std::max(far, std::abs(luma(p.WindowPixel(rgb, w, cx + dx, cy + dy)) - canvas));
    worst = std::min(worst, far);
  }
  EXPECT_GE(worst, 80.0) << "the curve line barely differs from its canvas";
  EXPECT_TRUE(p.Running());
}

TEST(ColorPanelE2E, BothTracksTakeTheEditAndCopyPasteCarriesAGrade) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  const std::string movie = FlatMovie("b_colour.mov");
  ASSERT_FALSE(grey.empty());
  ASSERT_FALSE(movie.empty());
  auto player = Start("color_panel_tracks", grey);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"]["drawn"]["targets"][0].is_array(); }))
      << panel.last["color_panel"].dump();
  // Without a clip on B, B and A+B cannot be chosen.
  ASSERT_TRUE(panel.Click(panel.Drawn()["targets"][2]));
  panel.Until([](const json&) { return true; });
  EXPECT_EQ(panel.last["color_panel"].value("target", ""), "A");

  ASSERT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", movie}}).value("status", ""), "ok");
  ASSERT_TRUE(panel.Until([](const json& s) { return s["playback"].value("ab_mode", false); }))
      << panel.last["playback"].dump();
  // A+B: one wheel edit reaches both halves of the wipe.
  ASSERT_TRUE(panel.Click(panel.Drawn()["targets"][2]));
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"].value("target", "") == "A+B"; }))
      << panel.last["color_panel"].dump();
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"]["drawn"]["fields"]["exposure"].is_array(); }));
  ASSERT_TRUE(panel.HoverUntilTip(panel.Drawn()["fields"]["exposure"])) << panel.Drawn().dump();
  ASSERT_EQ(p.DebugMouse({{"wheel", 20}}).value("status", ""), "ok");
  ASSERT_TRUE(panel.Until([](const json& s) { return std::abs(s["color"]["grade"].value("exposure", 0.0) - 1.0) < 1e-4; }));
  // A+B: one wheel edit reaches both tracks; A's picture shows it.
  const GradingParams g = panel.GradeA();
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, Expected(kGrey, g), 2); }));
  auto tone = [](const json& s) { return s["color_panel"]["drawn"]["groups"]["tone"].value("summary", ""); };
  EXPECT_TRUE(panel.Until([&](const json& s) { return tone(s).find("+1.00") != std::string::npos; })) << tone(panel.last);

  // B alone: the panel shows B's grade, which took the edit too; a further
  // +1 stop reaches B only.
  ASSERT_TRUE(panel.Click(panel.Drawn()["targets"][1]));
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"].value("target", "") == "B"; }));
  EXPECT_TRUE(panel.Until([&](const json& s) { return tone(s).find("+1.00") != std::string::npos; })) << tone(panel.last);
  ASSERT_TRUE(panel.HoverUntilTip(panel.Drawn()["fields"]["exposure"])) << panel.Drawn().dump();
  ASSERT_EQ(p.DebugMouse({{"wheel", 20}}).value("status", ""), "ok");
  ASSERT_TRUE(panel.Until([&](const json& s) { return tone(s).find("+2.00") != std::string::npos; })) << tone(panel.last);
  EXPECT_EQ(panel.GradeA().exposure, 1.0f) << "track A keeps its grade";
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, Expected(kGrey, g), 2); }));

  // Copy B's grade (+2), go back to A and paste it there.
  p.DebugMouse({{"release", true}});
  panel.Until([](const json&) { return true; });
  ASSERT_TRUE(panel.Click(panel.Drawn()["menu"]));
  ASSERT_TRUE(panel.Until([](const json& s) { return s.value(json::json_pointer("/color_panel/drawn/menu_items/copy_grade"), json()).is_array(); }))
      << panel.Drawn().dump();
  ASSERT_TRUE(panel.Click(panel.Drawn()["menu_items"]["copy_grade"]));
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"].value("has_copied_grade", false); }));
  panel.Until([](const json& s) { return !s["color_panel"]["drawn"].value("menu_open", true); });
  ASSERT_TRUE(panel.Click(panel.Drawn()["targets"][0]));
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"].value("target", "") == "A"; }));
  const int input_a = panel.GradeA().input_space;
  ASSERT_TRUE(panel.Click(panel.Drawn()["menu"]));
  ASSERT_TRUE(panel.Until([](const json& s) { return s.value(json::json_pointer("/color_panel/drawn/menu_items/paste_grade"), json()).is_array(); }));
  ASSERT_TRUE(panel.Click(panel.Drawn()["menu_items"]["paste_grade"]));
  ASSERT_TRUE(panel.Until([](const json& s) { return std::abs(s["color"]["grade"].value("exposure", 0.0) - 2.0) < 1e-4; }))
      << panel.last["color"].dump();
  EXPECT_EQ(panel.GradeA().input_space, input_a) << "a paste keeps the track's input space";
  GradingParams pasted = g;
  pasted.exposure = 2.0f;
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, Expected(kGrey, pasted), 2); }));
  EXPECT_TRUE(p.Running());
}

TEST(ColorPanelE2E, WhitePickerOnAKnownPatchSetsInputWhite) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  ASSERT_FALSE(grey.empty());
  auto player = Start("color_panel_picker", grey);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) {
    return s["color_panel"]["drawn"]["groups"]["tone"]["heading"].is_array() && s["viewport"]["picture_rect"].is_array();
  })) << panel.last["color_panel"].dump();
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
  // The pickers sit under the levels fields: scroll the stack until they show.
  for (int i = 0; i < 6 && !panel.Drawn()["pickers"][2].is_array(); ++i) {
    panel.Hover(panel.Drawn()["groups"]["tone"]["heading"].is_array() ? panel.Drawn()["groups"]["tone"]["heading"]
                                                                       : panel.Drawn()["stack"]);
    ASSERT_EQ(p.DebugMouse({{"wheel", -3}}).value("status", ""), "ok");
    // The stack scrolls on a frame after the wheel reached the player.
    const long frames = panel.last["redraw"].value("frames", 0L);
    panel.Until([frames](const json& s) { return s["redraw"].value("frames", 0L) > frames + 2; });
  }
  ASSERT_TRUE(panel.Drawn()["pickers"][2].is_array()) << panel.Drawn().dump();
  EXPECT_EQ(panel.last["color_panel"].value("pick_why", "x"), "");
  ASSERT_TRUE(panel.Click(panel.Drawn()["pickers"][2]));
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"].value("picker", json()) == "white"; }))
      << panel.last["color_panel"].dump();

  // One click on the picture: its luminance after the input space becomes Input White.
  const json pic = panel.last["viewport"]["picture_rect"];
  const float cx = float(pic[0].get<double>() + pic[2].get<double>() / 2);
  const float cy = float(pic[1].get<double>() + pic[3].get<double>() / 2);
  const long frames = panel.last["redraw"].value("frames", 0L);
  p.DebugMouse({{"x", cx}, {"y", cy}});
  panel.Until([&](const json& s) { return s["redraw"].value("frames", 0L) > frames + 2; });
  ASSERT_TRUE(p.InjectClick(cx, cy));
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"]["picker"].is_null(); }))
      << panel.last["color_panel"].dump();
  GradingParams before;
  before.input_space = panel.GradeA().input_space;
  const CPUVec3 lin = ApplyGradeStages(kGrey, before, 0, 3, nullptr, nullptr, false);
  const float luma = 0.2126f * lin.x + 0.7152f * lin.y + 0.0722f * lin.z;
  ASSERT_TRUE(panel.Until([&](const json& s) {
    return std::abs(s["color"]["grade"].value("in_white", 1.0) - luma) < 1e-3;
  })) << panel.last["color"].dump() << panel.last["color_panel"].dump();
  char notice[64];
  std::snprintf(notice, sizeof notice, "White picker: Input White %.3f", panel.GradeA().in_white);
  EXPECT_EQ(panel.last["color_panel"].value("notice", ""), notice);
  // The patch is now white on screen, as the processor grade says.
  const GradingParams g = panel.GradeA();
  EXPECT_EQ(Expected(kGrey, g).r, 255);
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, Expected(kGrey, g), 2); }));
  EXPECT_TRUE(p.Running());
}

TEST(ColorPanelE2E, ACurvePointAddedOnTheGraphBrightensThePicture) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  ASSERT_FALSE(grey.empty());
  auto player = Start("color_panel_curves", grey);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) {
    return s["color_panel"]["drawn"]["stack"].is_array() && s["viewport"]["picture_rect"].is_array();
  })) << panel.last["color_panel"].dump();
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
  const GradingParams before = panel.GradeA();
  auto scroll = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 12 && !done(); ++i) {
      const json st = panel.Drawn()["stack"];
      panel.Hover(json::array({st[0].get<double>() + 4, st[1].get<double>() + 4, st[0].get<double>() + 6,
                               st[1].get<double>() + 6}));
      p.DebugMouse({{"wheel", -3}});
      const long frames = panel.last["redraw"].value("frames", 0L);
      panel.Until([frames](const json& s) { return s["redraw"].value("frames", 0L) > frames + 2; });
    }
    return done();
  };
  // Open the Curves stage by its row, then bring its graph into view.
  ASSERT_TRUE(scroll([&] { return panel.Drawn()["stages"]["curves"]["row"].is_array(); })) << panel.Drawn().dump();
  const json row = panel.Drawn()["stages"]["curves"]["row"];
  ASSERT_TRUE(panel.Click(json::array({row[0].get<double>() + 60, row[1], row[0].get<double>() + 120, row[3]})));
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"]["drawn"]["stages"]["curves"].value("open", false); }))
      << panel.Drawn()["stages"]["curves"].dump();
  ASSERT_TRUE(scroll([&] {
    const json g = panel.last["color_panel"]["curves"]["drawn"];
    return g.is_object() && g["graph"].is_array() && g["graph"][3].get<double>() < panel.Drawn()["stack"][3].get<double>();
  })) << panel.last["color_panel"]["curves"].dump();
  EXPECT_EQ(panel.last["color_panel"]["curves"]["drawn"].value("hint", ""),
            "Click: add a point · Right-click or Delete: remove it");
  // A point at (0.5, 0.8) of the master curve.
  const json g = panel.last["color_panel"]["curves"]["drawn"]["graph"];
  // Reset stands whole within the graph's width (on the fields' line or
  // under it), not cut at the panel's edge.
  const json reset = panel.last["color_panel"]["curves"]["drawn"]["reset"];
  ASSERT_TRUE(reset.is_array()) << panel.last["color_panel"]["curves"].dump();
  EXPECT_LE(reset[2].get<double>(), g[2].get<double>() + 0.5) << reset.dump() << " graph " << g.dump();
  EXPECT_GE(reset[0].get<double>(), g[0].get<double>() - 0.5);
  const double gx = g[0].get<double>() + 0.5 * (g[2].get<double>() - g[0].get<double>());
  const double gy = g[1].get<double>() + 0.2 * (g[3].get<double>() - g[1].get<double>());
  ASSERT_TRUE(panel.Click(json::array({gx - 1, gy - 1, gx + 1, gy + 1})));
  ASSERT_TRUE(panel.Until([](const json& s) {
    const json c = s["color_panel"]["curves"]["drawn"];
    return c.is_object() && c["points"].size() == 3;
  })) << panel.last["color_panel"]["curves"].dump();
  p.DebugMouse({{"release", true}});
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color"]["grade"].contains("curve_master"); })) << panel.last["color"].dump();
  const GradingParams graded = panel.GradeA();
  ASSERT_EQ(graded.curves.curves[0].count, 3);
  EXPECT_NEAR(graded.curves.curves[0].points[1].x, 0.5f, 0.02f);
  EXPECT_NEAR(graded.curves.curves[0].points[1].y, 0.8f, 0.02f);
  EXPECT_GT(Expected(kGrey, graded).r, Expected(kGrey, before).r + 10);
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, Expected(kGrey, graded), 2); }));
  EXPECT_TRUE(p.Running());
}

TEST(ColorPanelE2E, TheGlobalLightnessOfTheHueRangesLightensAColour) {
  const CPUVec3 colour{0.5f, 0.25f, 0.125f};
  const std::string clip = FlatExr("colour.exr", colour);
  ASSERT_FALSE(clip.empty());
  auto player = Start("color_panel_hue", clip);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) {
    return s["color_panel"]["drawn"]["stack"].is_array() && s["viewport"]["picture_rect"].is_array();
  })) << panel.last["color_panel"].dump();
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
  const GradingParams before = panel.GradeA();
  auto scroll = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 12 && !done(); ++i) {
      const json st = panel.Drawn()["stack"];
      panel.Hover(json::array({st[0].get<double>() + 4, st[1].get<double>() + 4, st[0].get<double>() + 6,
                               st[1].get<double>() + 6}));
      p.DebugMouse({{"wheel", -3}});
      const long frames = panel.last["redraw"].value("frames", 0L);
      panel.Until([frames](const json& s) { return s["redraw"].value("frames", 0L) > frames + 2; });
    }
    return done();
  };
  ASSERT_TRUE(scroll([&] { return panel.Drawn()["stages"]["hue_saturation"]["row"].is_array(); })) << panel.Drawn().dump();
  ASSERT_TRUE(panel.ClickUntil(
      [&] {
        const json row = panel.Drawn()["stages"]["hue_saturation"]["row"];
        return json::array({row[0].get<double>() + 60, row[1], row[0].get<double>() + 120, row[3]});
      },
      [](const json& s) { return s["color_panel"]["drawn"]["stages"]["hue_saturation"].value("open", false); }));
  ASSERT_TRUE(scroll([&] {
    const json h = panel.last["color_panel"]["hue_ranges"]["drawn"];
    return h.is_object() && h["sliders"][2].is_array();
  })) << panel.last["color_panel"]["hue_ranges"].dump();
  EXPECT_EQ(panel.last["color_panel"]["hue_ranges"].value("selected_panel", ""), "global");
  // Global shows the lightness alone in the panel.
  EXPECT_TRUE(panel.last["color_panel"]["hue_ranges"]["drawn"]["sliders"][0].is_null());
  const json sl = panel.last["color_panel"]["hue_ranges"]["drawn"]["sliders"][2];
  const float y = float(0.5 * (sl[1].get<double>() + sl[3].get<double>()));
  const float x0 = float(0.5 * (sl[0].get<double>() + sl[2].get<double>()));
  const float x1 = float(sl[0].get<double>() + 0.8 * (sl[2].get<double>() - sl[0].get<double>()));
  auto lightened = [](const json& s) { return !HueRangesNeutralInJson(s["color"]["grade"]); };
  bool moved = false;
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
    panel.Hover(sl);
    ASSERT_TRUE(p.InjectDrag(x0, y, x1, y, 6));
    moved = panel.Until(lightened, 8);
  }
  ASSERT_TRUE(moved) << panel.last["color"].dump();
  const GradingParams graded = panel.GradeA();
  EXPECT_GT(graded.hue_ranges.lightness, 0.2f);
  EXPECT_GT(Expected(colour, graded).g, Expected(colour, before).g + 5);
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, Expected(colour, graded), 2); }));
  EXPECT_TRUE(p.Running());
}

TEST(ColorPanelE2E, APresetSavedOutlivesARestartAndAppliesByName) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  ASSERT_FALSE(grey.empty());
  GradingParams saved;
  {
    auto player = Start("color_panel_presets", grey);
    e2e::Player& p = *player;
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    ASSERT_EQ(p.Request({{"cmd", "set-exposure"}, {"value", 1.5}}).value("status", ""), "ok");
    const json none = p.Request({{"cmd", "color-panel"}, {"preset_apply", "Nope"}});
    EXPECT_EQ(none.value("status", ""), "error");
    EXPECT_EQ(none.value("reason", ""), "no preset named 'Nope'");
    const json bad = p.Request({{"cmd", "color-panel"}, {"preset_save", "   "}});
    EXPECT_EQ(bad.value("reason", ""), "Preset not saved: a preset needs a name");
    const json r = p.Request({{"cmd", "color-panel"}, {"preset_save", "Bright"}});
    ASSERT_EQ(r.value("status", ""), "ok") << r.dump();
    EXPECT_EQ(r.value("notice", ""), "Preset saved: Bright");
    EXPECT_EQ(r["presets"], json::array({"Bright"}));
    p.Request({{"cmd", "quit"}});
    EXPECT_EQ(p.WaitExit(20), 0);
  }
  auto player = Start("color_panel_presets", grey, false);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) {
    return s["color_panel"]["presets"] == json::array({"Bright"}) && s["color_panel"]["drawn"]["menu"].is_array() &&
           s["viewport"]["picture_rect"].is_array();
  })) << panel.last["color_panel"].dump();
  // The row keeps its own grade; reset it so the preset's change shows.
  ASSERT_EQ(p.Request({{"cmd", "set-exposure"}, {"value", 0}}).value("status", ""), "ok");
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color"]["grade"].value("exposure", 1.0) == 0.0; }));
  const int input = panel.GradeA().input_space;
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
  ASSERT_EQ(p.Request({{"cmd", "color-panel"}, {"preset_apply", "Bright"}}).value("notice", ""), "Preset applied: Bright");
  ASSERT_TRUE(panel.Until([](const json& s) { return std::abs(s["color"]["grade"].value("exposure", 0.0) - 1.5) < 1e-4; }))
      << panel.last["color"].dump();
  EXPECT_EQ(panel.GradeA().input_space, input);
  const GradingParams g = panel.GradeA();
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, Expected(kGrey, g), 2); }));
  EXPECT_TRUE(p.Running());
}

// A folded group is kept in the session configuration and comes back
// folded at the next start.
TEST(ColorPanelE2E, AFoldedGroupStaysFoldedAfterARestart) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  ASSERT_FALSE(grey.empty());
  const fs::path root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "color_panel_fold";
  {
    auto player = Start("color_panel_fold", grey);
    e2e::Player& p = *player;
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    Panel panel{p, {}};
    ASSERT_TRUE(panel.Until([](const json& s) {
      return s["color_panel"]["drawn"]["groups"]["tone"]["heading"].is_array() &&
             s["color_panel"]["groups_folded"] == json::array();
    })) << panel.last["color_panel"].dump();
    ASSERT_TRUE(panel.ClickUntil([&] { return panel.Drawn()["groups"]["tone"]["heading"]; },
                                 [](const json& s) { return s["color_panel"]["groups_folded"] == json::array({"tone"}); }))
        << panel.last["color_panel"].dump();
    EXPECT_TRUE(panel.Until([](const json& s) { return s["color_panel"]["drawn"]["groups"]["tone"].value("folded", false); }));
    p.Request({{"cmd", "quit"}});
    EXPECT_EQ(p.WaitExit(20), 0);
  }
  std::ifstream in(root / "home" / "config" / "vestrel-review" / "session_config.json");
  const json kept = json::parse(in, nullptr, false);
  ASSERT_TRUE(kept.is_object());
  EXPECT_EQ(kept["color_panel"], json({{"folded", {"tone"}}})) << kept.dump();

  e2e::Player p((root / "run").string(), (root / "home").string(), std::vector<std::string>{},
                std::vector<std::string>{grey}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  EXPECT_TRUE(panel.Until([](const json& s) {
    return s["color_panel"]["groups_folded"] == json::array({"tone"}) &&
           s["color_panel"]["drawn"]["groups"]["tone"].value("folded", false) &&
           !s["color_panel"]["drawn"]["groups"]["balance"].value("folded", true);
  })) << panel.last["color_panel"].dump();
}

}  // namespace

namespace {

// A picture of two flat grey patches, left and right.
std::string TwoPatchExr(const std::string& name, float left, float right) {
  const fs::path out = Dir() / name;
  std::error_code ec;
  if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out.string();
  const fs::path tmp = Dir() / (name + ".tmp" + std::to_string(::getpid()) + ".exr");
  char cmd[640];
  std::snprintf(cmd, sizeof cmd,
                "oiiotool --create 320x240 3 --fill:color=%g,%g,%g 160x240+0+0 --fill:color=%g,%g,%g 160x240+160+0 "
                "-d half -o '%s'",
                left, left, left, right, right, right, tmp.string().c_str());
  if (std::system(cmd) != 0) return {};
  fs::rename(tmp, out, ec);
  return ec ? std::string() : out.string();
}

// The columns of a row of the window, as fractions across [x0, x1), whose
// pixel stands out from the box's own ground.
std::vector<double> BarColumns(e2e::Player& p, const json& box, double row_frac, int min_diff) {
  std::vector<double> cols;
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!box.is_array() || !p.ReadWindow(w, h, rgb)) return cols;
  const double x0 = box[0].get<double>(), y0 = box[1].get<double>(), x1 = box[2].get<double>(),
               y1 = box[3].get<double>();
  const int y = int(y0 + (y1 - y0) * row_frac);
  // The ground: the darkest pixel of the row (bars only add light).
  int ground = 255 * 3;
  for (int x = int(x0) + 3; x < int(x1) - 3; ++x) {
    const e2e::Rgb c = p.WindowPixel(rgb, w, x, y);
    ground = std::min(ground, c.r + c.g + c.b);
  }
  for (int x = int(x0) + 3; x < int(x1) - 3; ++x) {
    const e2e::Rgb c = p.WindowPixel(rgb, w, x, y);
    if (c.r + c.g + c.b - ground >= min_diff) cols.push_back((x + 0.5 - x0) / (x1 - x0));
  }
  return cols;
}

bool HasBarNear(const std::vector<double>& cols, double at, double tol) {
  for (double c : cols)
    if (std::abs(c - at) <= tol) return true;
  return false;
}

bool OnlyBarsNear(const std::vector<double>& cols, std::initializer_list<double> at, double tol) {
  for (double c : cols) {
    bool near = false;
    for (double a : at) near = near || std::abs(c - a) <= tol;
    if (!near) return false;
  }
  return !cols.empty();
}

std::string Cols(const std::vector<double>& cols) {
  std::string s;
  for (double c : cols) s += std::to_string(c).substr(0, 5) + " ";
  return s;
}

float Luma(CPUVec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

}  // namespace

// Two grey patches: the levels histogram shows two bars at the levels the
// patches enter the levels stage with, measured from the screen and moved
// back through the display; Auto stretches between them; the curves graph
// shows them at their ACEScct levels.
TEST(ColorPanelE2E, HistogramsAndAutoShowTheTwoPatches) {
  const float dark = 0.25f, bright = 0.75f;
  const std::string clip = TwoPatchExr("two_patches_25_75.exr", dark, bright);
  ASSERT_FALSE(clip.empty());
  auto player = Start("color_panel_histograms", clip);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) {
    return s["color_panel"]["drawn"]["stack"].is_array() && s["color_panel"].value("auto_why", "x").empty();
  })) << panel.last["color_panel"].dump();
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
  auto scroll = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 12 && !done(); ++i) {
      const json st = panel.Drawn()["stack"];
      panel.Hover(json::array({st[0].get<double>() + 4, st[1].get<double>() + 4, st[0].get<double>() + 6,
                               st[1].get<double>() + 6}));
      p.DebugMouse({{"wheel", -2}});
      const long frames = panel.last["redraw"].value("frames", 0L);
      panel.Until([frames](const json& s) { return s["redraw"].value("frames", 0L) > frames + 2; });
    }
    return done();
  };
  auto inside_stack = [&](const json& r) {
    const json st = panel.Drawn()["stack"];
    return r.is_array() && st.is_array() && r[1].get<double>() >= st[1].get<double>() &&
           r[3].get<double>() <= st[3].get<double>();
  };
  ASSERT_TRUE(scroll([&] { return inside_stack(panel.Drawn()["levels_histogram"]) && panel.Drawn()["levels_auto"].is_array(); }))
      << panel.Drawn().dump();
  const GradingParams g = panel.GradeA();
  const float v_dark = Luma(ApplyGradeStages({dark, dark, dark}, g, 0, 3, nullptr, nullptr, false));
  const float v_bright = Luma(ApplyGradeStages({bright, bright, bright}, g, 0, 3, nullptr, nullptr, false));
  ASSERT_GT(v_bright - v_dark, 0.15f);

  const double tol = 0.025;
  std::vector<double> bars;
  auto levels_bars = [&] {
    const auto t0 = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
      panel.Until([](const json& s) { return s["color_panel"]["drawn"]["levels_histogram"].is_array(); });
      bars = BarColumns(p, panel.Drawn()["levels_histogram"], 0.6, 60);
      if (HasBarNear(bars, v_dark, tol) && HasBarNear(bars, v_bright, tol)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  ASSERT_TRUE(levels_bars()) << "bars at " << Cols(bars) << " want " << v_dark << " and " << v_bright;
  EXPECT_TRUE(OnlyBarsNear(bars, {v_dark, v_bright}, tol)) << Cols(bars);

  // Auto through the panel: the levels close in on the two patches.
  ASSERT_TRUE(panel.ClickUntil([&] { return panel.Drawn()["levels_auto"]; }, [](const json& s) {
    return s["color_panel"].value("notice", "").rfind("Auto: Input Black", 0) == 0;
  })) << panel.last["color_panel"].dump();
  const GradingParams a = panel.GradeA();
  EXPECT_NEAR(a.in_black, v_dark, 0.02f);
  EXPECT_LE(a.in_black, v_dark + 0.002f);
  EXPECT_NEAR(a.in_white, v_bright, 0.02f);
  EXPECT_GE(a.in_white, v_bright - 0.002f);
  // The picture now spans black to white on screen (the EXR is scene-linear:
  // the display curve is steepest near black, so a few codes are left there).
  const CurveLut lut = BakeCurveLut(a.curves, kCurveLutEntries);
  EXPECT_LE(Code(ApplyGradeStages({dark, dark, dark}, a, 0, 9, &lut, nullptr, false).x), 16);
  EXPECT_GE(Code(ApplyGradeStages({bright, bright, bright}, a, 0, 9, &lut, nullptr, false).x), 243);
  // Measured again through the new levels, the bars stay at the patches'
  // input levels: the histogram is of the levels' input, not of the screen.
  ASSERT_TRUE(levels_bars()) << "after Auto, bars at " << Cols(bars);

  // The curves graph: the patches' ACEScct levels before the curves.
  ASSERT_TRUE(scroll([&] { return panel.Drawn()["stages"]["curves"]["row"].is_array(); })) << panel.Drawn().dump();
  const json row = panel.Drawn()["stages"]["curves"]["row"];
  ASSERT_TRUE(panel.Click(json::array({row[0].get<double>() + 60, row[1], row[0].get<double>() + 120, row[3]})));
  ASSERT_TRUE(scroll([&] {
    const json c = panel.last["color_panel"]["curves"]["drawn"];
    return c.is_object() && c["graph"].is_array() &&
           c["graph"][3].get<double>() < panel.Drawn()["stack"][3].get<double>();
  })) << panel.last["color_panel"]["curves"].dump();
  // 320 x 240 is sampled every third pixel: 107 columns by 80 rows.
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"]["curves"].value("histogram_samples", 0) > 0; }));
  EXPECT_EQ(panel.last["color_panel"]["curves"].value("histogram_samples", 0), 107 * 80);
  const GradingParams c = panel.GradeA();
  const float cct_dark = LinToAcesCct(ApplyGradeStages({dark, dark, dark}, c, 0, 6, nullptr, nullptr, false).x);
  const float cct_bright =
      LinToAcesCct(ApplyGradeStages({bright, bright, bright}, c, 0, 6, nullptr, nullptr, false).x);
  const auto t0 = Clock::now();
  std::vector<double> curve_bars;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
    panel.Until([](const json& s) { return s["color_panel"]["curves"]["drawn"].is_object(); });
    // Near the bottom, where the curve and the diagonal are far to the left.
    curve_bars = BarColumns(p, panel.last["color_panel"]["curves"]["drawn"]["graph"], 0.97, 24);
    if (HasBarNear(curve_bars, cct_dark, 0.02) && HasBarNear(curve_bars, cct_bright, 0.02)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(HasBarNear(curve_bars, cct_dark, 0.02) && HasBarNear(curve_bars, cct_bright, 0.02))
      << "curve bars at " << Cols(curve_bars) << " want " << cct_dark << " and " << cct_bright;
  EXPECT_FALSE(HasBarNear(curve_bars, 0.5 * (cct_dark + cct_bright), 0.02)) << "nothing between the patches";
  EXPECT_TRUE(p.Running());
}

// The panel's scope block: its histogram shows the two patches at their
// screen codes; a tab, the size handle and the fold change it, and the
// fold, the height and the scope kind come back at the next start.
TEST(ColorPanelE2E, ScopeBlockShowsThePictureAndKeepsItsFoldAndHeight) {
  const std::string clip = TwoPatchExr("two_patches_40_90.exr", 0.4f, 0.9f);
  ASSERT_FALSE(clip.empty());
  const fs::path root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "color_panel_scope_block";
  double kept_height = 0;
  {
    auto player = Start("color_panel_scope_block", clip);
    e2e::Player& p = *player;
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    Panel panel{p, {}};
    ASSERT_TRUE(panel.Until([](const json& s) {
      return s["color_panel"]["drawn"]["scope"].is_array() && s["scopes"]["block"].value("drawn", false) &&
             s["viewport"]["picture_rect"].is_array();
    })) << panel.last["scopes"].dump();
    EXPECT_FALSE(panel.Drawn().value("scope_folded", true));
    EXPECT_EQ(panel.last["scopes"].value("kind", ""), "histogram");
    // The codes on screen of the two patches.
    e2e::Rgb left{}, right{};
    ASSERT_TRUE(Shows(p, [&](const json&, e2e::Rgb l, e2e::Rgb r) {
      left = l;
      right = r;
      return r.r > l.r + 40;
    }));
    const double scale = 1.0, margin = 8 * scale;
    auto plot_bars = [&](double row) {
      const json box = panel.Drawn()["scope"];
      const json plot = json::array({box[0].get<double>() + margin, box[1].get<double>() + margin,
                                     box[2].get<double>() - margin, box[3].get<double>() - margin});
      return BarColumns(p, plot, row, 60);
    };
    const double at_left = left.r / 255.0, at_right = right.r / 255.0, between = 0.5 * (at_left + at_right);
    std::vector<double> bars;
    const auto t0 = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
      panel.Until([](const json& s) { return s["color_panel"]["drawn"]["scope"].is_array(); });
      bars = plot_bars(0.8);
      if (HasBarNear(bars, at_left, 0.02) && HasBarNear(bars, at_right, 0.02)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(HasBarNear(bars, at_left, 0.02) && HasBarNear(bars, at_right, 0.02))
        << "bars at " << Cols(bars) << " want " << at_left << " and " << at_right;
    EXPECT_FALSE(HasBarNear(bars, between, 0.03)) << Cols(bars);

    // The Waveform tab.
    ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
    ASSERT_TRUE(panel.ClickUntil([&] { return panel.Drawn()["scope_tabs"][2]; },
                                 [](const json& s) { return s["scopes"].value("kind", "") == "waveform"; }))
        << panel.last["scopes"].dump();

    // The size handle dragged 40 pixels down.
    const json box = panel.Drawn()["scope"];
    const double h0 = box[3].get<double>() - box[1].get<double>();
    // Read again once the pointer rests on the panel: the panel's chip row
    // moves its body when the pointer enters it.
    panel.Hover(panel.Drawn()["scope_handle"]);
    const json handle = panel.Drawn()["scope_handle"];
    ASSERT_TRUE(handle.is_array());
    const float hx = float(0.5 * (handle[0].get<double>() + handle[2].get<double>()));
    const float hy = float(0.5 * (handle[1].get<double>() + handle[3].get<double>()));
    panel.Hover(handle);
    // One pointer step per drawn frame, so the press lands on the handle.
    auto step = [&](const json& members) {
      const long frames = panel.last["redraw"].value("frames", 0L);
      if (p.DebugMouse(members).value("status", "") != "ok") return false;
      panel.last = p.RequestUntil({{"cmd", "status"}},
                                  [&](const json& s) { return s["redraw"].value("frames", 0L) > frames + 1; }, 5);
      return true;
    };
    ASSERT_TRUE(step({{"down", true}}));
    for (int i = 1; i <= 8; ++i) ASSERT_TRUE(step({{"x", hx}, {"y", hy + 5.0f * i}}));
    ASSERT_TRUE(step({{"down", false}}));
    p.DebugMouse({{"release", true}});
    ASSERT_TRUE(panel.Until([&](const json& s) {
      const json b = s["color_panel"]["drawn"]["scope"];
      return b.is_array() && std::abs(b[3].get<double>() - b[1].get<double>() - (h0 + 40)) <= 2 &&
             s["scopes"]["block"]["height"].is_number();
    })) << panel.last["scopes"]["block"].dump() << " was " << h0;
    kept_height = panel.last["scopes"]["block"]["height"].get<double>();
    EXPECT_NEAR(kept_height, h0 + 40, 2);

    // Folded: no box, and it says so.
    ASSERT_TRUE(panel.ClickUntil([&] { return panel.Drawn()["scope_fold"]; }, [](const json& s) {
      return s["color_panel"]["drawn"].value("scope_folded", false) && s["color_panel"]["drawn"]["scope"].is_null();
    })) << panel.Drawn().dump();
    EXPECT_TRUE(panel.last["scopes"]["block"].value("collapsed", false));
    EXPECT_EQ(panel.last["scopes"]["block"].value("plot_h", -1.0), 0.0);
    p.Request({{"cmd", "quit"}});
    EXPECT_EQ(p.WaitExit(20), 0);
  }
  std::ifstream in(root / "home" / "config" / "vestrel-review" / "session_config.json");
  const json kept = json::parse(in, nullptr, false);
  ASSERT_TRUE(kept.is_object());
  EXPECT_EQ(kept["color_panel_scopes"].value("collapsed", false), true) << kept.dump();
  EXPECT_NEAR(kept["color_panel_scopes"].value("height", 0.0), kept_height, 0.01);

  e2e::Player p((root / "run").string(), (root / "home").string(), std::vector<std::string>{},
                std::vector<std::string>{clip}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) {
    return s["color_panel"]["drawn"].value("scope_folded", false) && s["scopes"].value("kind", "") == "waveform";
  })) << panel.last["scopes"].dump();
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
  ASSERT_TRUE(panel.ClickUntil([&] { return panel.Drawn()["scope_fold"]; },
                               [](const json& s) { return s["color_panel"]["drawn"]["scope"].is_array(); }))
      << panel.Drawn().dump();
  const json b = panel.Drawn()["scope"];
  EXPECT_NEAR(b[3].get<double>() - b[1].get<double>(), kept_height, 1.0);
  EXPECT_FALSE(panel.last["scopes"]["block"].value("collapsed", true));
}

// The pixel-aspect combo of the channel strip takes the wheel: the picture
// on screen widens by the chosen ratio, and a custom ratio follows its field.
TEST(ColorPanelE2E, PixelAspectComboWidensThePicture) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  ASSERT_FALSE(grey.empty());
  auto player = Start("color_panel_pixel_aspect", grey);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  auto ratio = [](const json& s) {
    const json r = s["viewport"]["picture_rect"];
    return r.is_array() && r[3].get<double>() > 0 ? r[2].get<double>() / r[3].get<double>() : 0.0;
  };
  ASSERT_TRUE(panel.Until([&](const json& s) {
    return s["color_panel"]["drawn"]["pixel_aspect"].is_array() && ratio(s) > 0;
  })) << panel.last["color_panel"]["drawn"].dump();
  ASSERT_TRUE(panel.Until([&](const json& s) { return std::abs(ratio(s) - 320.0 / 240.0) < 0.02; }))
      << panel.last["viewport"].dump();
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
  // Four notches down from "Auto": "2.0".
  ASSERT_TRUE(panel.HoverUntilTip(panel.Drawn()["pixel_aspect"]));
  EXPECT_EQ(panel.Drawn().value("tip", ""), "Pixel Aspect Ratio");
  ASSERT_EQ(p.DebugMouse({{"wheel", -4}}).value("status", ""), "ok");
  ASSERT_TRUE(panel.Until([&](const json& s) { return std::abs(ratio(s) - 2.0 * 320.0 / 240.0) < 0.03; }))
      << ratio(panel.last);
  // One more: "Custom", which shows the row's custom ratio.
  ASSERT_TRUE(panel.HoverUntilTip(panel.Drawn()["pixel_aspect"]));
  ASSERT_EQ(p.DebugMouse({{"wheel", -1}}).value("status", ""), "ok");
  ASSERT_TRUE(panel.Until([&](const json& s) { return std::abs(ratio(s) - 2.0 * 320.0 / 240.0) > 0.03; }))
      << ratio(panel.last);
  const double custom = ratio(panel.last) / (320.0 / 240.0);
  ASSERT_GE(custom, 0.1);
  ASSERT_LE(custom, 9.4);
  // Fifty notches up on the field: 0.5 more.
  const auto custom_rect = [&] {
    const json d = panel.Drawn();
    const json combo = d["pixel_aspect"];
    // The field sits 6 units left of the combo and is 64 units wide.
    return json::array({combo[0].get<double>() - 70, combo[1], combo[0].get<double>() - 6, combo[3]});
  };
  ASSERT_TRUE(panel.HoverUntilTip(custom_rect()));
  EXPECT_EQ(panel.Drawn().value("tip", ""), "Custom pixel aspect (0.1 to 10)");
  ASSERT_EQ(p.DebugMouse({{"wheel", 50}}).value("status", ""), "ok");
  ASSERT_TRUE(panel.Until([&](const json& s) { return std::abs(ratio(s) - (custom + 0.5) * 320.0 / 240.0) < 0.03; }))
      << ratio(panel.last) << " from " << custom;
}

// With an OCIO configuration in use, the Input stage offers the
// configuration's colour spaces: the wheel over the combo picks the next one
// for the edited track, and the picture is read in that space.
TEST(ColorPanelE2E, OcioInputSpaceComboPicksAConfigSpace) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  ASSERT_FALSE(grey.empty());
  const fs::path root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "color_panel_ocio_input";
  fs::remove_all(root);
  const fs::path profile = root / "home" / "config" / "vestrel-review";
  fs::create_directories(profile);
  json cfg = json::parse(R"({"ui_level": "complete", "start_playback_on_open": false, "window": {"x": 0, "y": 0, "w": 1920, "h": 1080, "max_x": 0,
                             "max_y": 0, "maximized": false}})");
  cfg["ocio_config"] = {{"source", "file"},
                        {"path", (fs::path(VP_SOURCE_DIR) / "tests" / "fixtures" / "ocio" /
                                  "studio-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio").string()}};
  std::ofstream(profile / "session_config.json") << cfg.dump();
  std::ofstream(profile / "imgui.ini") << "[VestrelDock][Layout]\nSplit=bottom,200\n\n";
  std::ofstream(profile / "layout_migrated_v9.txt") << "migrated_v9";
  e2e::Player p((root / "run").string(), (root / "home").string(), std::vector<std::string>{},
                std::vector<std::string>{grey}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) {
    return s.contains("ocio") && s["ocio"]["state"] == "loaded" && s["color"]["input_space_name"].is_string() &&
           s["color_panel"]["drawn"]["stages"]["input_space"]["row"].is_array();
  }, 30)) << panel.last["ocio"].dump() << panel.last["color"].dump();
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
  const std::string before = panel.last["color"]["input_space_name"].get<std::string>();
  // Open the Input stage of the pipeline box.
  ASSERT_TRUE(panel.ClickUntil([&] {
    const json row = panel.Drawn()["stages"]["input_space"]["row"];
    return row.is_array() ? json::array({row[0].get<double>() + 60, row[1], row[0].get<double>() + 120, row[3]}) : row;
  }, [](const json& s) { return s["color_panel"]["drawn"]["fields"]["input_space"].is_array(); }))
      << panel.Drawn()["stages"]["input_space"].dump();
  ASSERT_TRUE(panel.HoverUntilTip(panel.Drawn()["fields"]["input_space"]));
  EXPECT_EQ(panel.Drawn().value("tip", ""), "The color spaces of the OCIO config in use");
  const e2e::Rgb shown_before = [&] {
    e2e::Rgb seen{};
    Shows(p, [&](const json&, e2e::Rgb l, e2e::Rgb) { seen = l; return true; });
    return seen;
  }();
  ASSERT_EQ(p.DebugMouse({{"wheel", -1}}).value("status", ""), "ok");
  ASSERT_TRUE(panel.Until([&](const json& s) {
    return s["color"]["input_space_name"].is_string() && s["color"]["input_space_name"].get<std::string>() != before;
  })) << panel.last["color"].dump();
  EXPECT_EQ(panel.last["color"].value("input_space_name_from", ""), "chosen") << panel.last["color"].dump();
  // The picture is read in another space: most spaces move a grey.
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb l, e2e::Rgb) { return !e2e::Near(l, shown_before, 1); }))
      << "from " << before << " to " << panel.last["color"]["input_space_name"];
}

namespace {

::testing::AssertionResult ClickColorMenuItem(e2e::Player& p, const std::string& item) {
  return e2e::ClickMenuItem(p, "Color", item);
}

}  // namespace

// The Color menu's grading entries: the Curves and Hue Ranges windows open
// from it and edit the grade, and Before / After cuts it.
TEST(ColorPanelE2E, ColorMenuOpensTheCurvesAndHueRangesWindows) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  ASSERT_FALSE(grey.empty());
  auto player = Start("color_panel_menu_windows", grey);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) {
    return !s["color_panel"]["curves"].value("window_open", true) && s["viewport"]["picture_rect"].is_array();
  })) << panel.last["color_panel"]["curves"].dump();
  EXPECT_TRUE(panel.last["color_panel"]["curves"]["drawn"].is_null()) << "the panel's Curves stage starts closed";
  const GradingParams before = panel.GradeA();

  ASSERT_TRUE(ClickColorMenuItem(p, "Curves..."));
  ASSERT_TRUE(panel.Until([](const json& s) {
    const json c = s["color_panel"]["curves"];
    return c.value("window_open", false) && c["drawn"].is_object() && c["drawn"]["graph"].is_array();
  })) << panel.last["color_panel"]["curves"].dump();
  // The window's graph is 394 x 260 units.
  const json g = panel.last["color_panel"]["curves"]["drawn"]["graph"];
  EXPECT_NEAR(g[2].get<double>() - g[0].get<double>(), 394, 1);
  EXPECT_NEAR(g[3].get<double>() - g[1].get<double>(), 260, 1);
  const double gx = g[0].get<double>() + 0.5 * 394, gy = g[1].get<double>() + 0.2 * 260;
  ASSERT_TRUE(panel.Click(json::array({gx - 1, gy - 1, gx + 1, gy + 1})));
  p.DebugMouse({{"release", true}});
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color"]["grade"].contains("curve_master"); }))
      << panel.last["color"].dump();
  const GradingParams graded = panel.GradeA();
  EXPECT_NEAR(graded.curves.curves[0].points[1].x, 0.5f, 0.02f);
  EXPECT_NEAR(graded.curves.curves[0].points[1].y, 0.8f, 0.02f);
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, Expected(kGrey, graded), 2); }));

  ASSERT_TRUE(ClickColorMenuItem(p, "Hue Ranges..."));
  ASSERT_TRUE(panel.Until([](const json& s) {
    const json h = s["color_panel"]["hue_ranges"];
    return h.value("window_open", false) && h["drawn"].is_object() && h.value("selected_window", "") == "global";
  })) << panel.last["color_panel"]["hue_ranges"].dump();

  ASSERT_TRUE(ClickColorMenuItem(p, "Before / After"));
  ASSERT_TRUE(panel.Until([](const json& s) { return s["color_panel"].value("before_after_applies", false); }));
  EXPECT_TRUE(Shows(p, [&](const json&, e2e::Rgb left, e2e::Rgb) { return e2e::Near(left, Expected(kGrey, before), 2); }));
}

// The colour panel in the factory-wide inspector: the scope tabs' names
// whole, each levels field's label in its column ("Midtones (Gamma)" wraps
// instead of running into "Input White") and every picker button inside.
TEST(ColorPanelE2E, LevelsLabelsStayInTheirColumnsAndThePickersInsideThePanel) {
  const std::string grey = FlatExr("grey.exr", kGrey);
  ASSERT_FALSE(grey.empty());
  auto player = Start("color_panel_levels_fit", grey);
  e2e::Player& p = *player;
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Panel panel{p, {}};
  ASSERT_TRUE(panel.Until([](const json& s) {
    return s["color_panel"]["drawn"]["groups"]["tone"]["heading"].is_array() && s["viewport"]["picture_rect"].is_array();
  })) << panel.last["color_panel"].dump();
  ASSERT_TRUE(panel.Click(panel.Drawn()["title"]));
  for (int i = 0; i < 6 && !panel.Drawn()["pickers"][2].is_array(); ++i) {
    panel.Hover(panel.Drawn()["groups"]["tone"]["heading"].is_array() ? panel.Drawn()["groups"]["tone"]["heading"]
                                                                       : panel.Drawn()["stack"]);
    ASSERT_EQ(p.DebugMouse({{"wheel", -3}}).value("status", ""), "ok");
    const long frames = panel.last["redraw"].value("frames", 0L);
    panel.Until([frames](const json& s) { return s["redraw"].value("frames", 0L) > frames + 2; });
  }
  // Rest the pointer away from the stack so no tooltip covers it.
  p.DebugMouse({{"x", 5}, {"y", 5}});
  panel.Until([](const json& s) { return s["color_panel"]["drawn"]["pickers"][2].is_array(); });
  const json d = panel.Drawn();
  ASSERT_TRUE(d["pickers"].is_array() && d["pickers"].size() == 3 && d["pickers"][2].is_array()) << d.dump();
  const json stack = d["stack"];
  ASSERT_TRUE(stack.is_array());
  double prev_x1 = -1, prev_y0 = -1;
  for (int i = 0; i < 3; ++i) {
    const json r = d["pickers"][i];
    EXPECT_LE(r[2].get<double>(), stack[2].get<double>() + 0.5) << "picker " << i << " " << r.dump() << " stack "
                                                                 << stack.dump();
    if (r[1].get<double>() == prev_y0) {
      EXPECT_GE(r[0].get<double>(), prev_x1) << "picker " << i;
    }
    prev_x1 = r[2].get<double>();
    prev_y0 = r[1].get<double>();
  }
  // The four scope names whole: "Vectorscope", the longest, is not cut
  // short of "Histogram", and all end before the block's buttons.
  const json tabs = d["scope_tabs"];
  ASSERT_TRUE(tabs.is_array() && tabs.size() == 4 && tabs[3].is_array()) << d.dump();
  auto width = [](const json& r) { return r[2].get<double>() - r[0].get<double>(); };
  EXPECT_GT(width(tabs[3]), width(tabs[0])) << tabs.dump();
  if (d["scope_open_in_window"].is_array()) {
    EXPECT_LE(tabs[3][2].get<double>(), d["scope_open_in_window"][0].get<double>());
  }
  // Back up until the labels above the fields are in view.
  auto labels_in_view = [](const json& s) {
    const json& dd = s["color_panel"]["drawn"];
    const json& f = dd["fields"]["in_gamma"];
    return f.is_array() && dd["stack"].is_array() && f[1].get<double>() - 30 > dd["stack"][1].get<double>();
  };
  for (int i = 0; i < 8 && !labels_in_view(panel.last); ++i) {
    // On the stack's left margin, over no field: the wheel scrolls.
    const json st = panel.Drawn()["stack"];
    panel.Hover(json{st[0].get<double>() + 2, st[1].get<double>() + 40, st[0].get<double>() + 4,
                     st[1].get<double>() + 42});
    ASSERT_EQ(p.DebugMouse({{"wheel", 1}}).value("status", ""), "ok");
    const long frames = panel.last["redraw"].value("frames", 0L);
    panel.Until([frames](const json& s) { return s["redraw"].value("frames", 0L) > frames + 2; });
  }
  p.DebugMouse({{"x", 5}, {"y", 5}});
  panel.Until(labels_in_view);
  ASSERT_TRUE(labels_in_view(panel.last)) << panel.Drawn().dump();
  const json dl = panel.Drawn();
  const json fb = dl["fields"]["in_black"], fg = dl["fields"]["in_gamma"], fw = dl["fields"]["in_white"];
  ASSERT_TRUE(fb.is_array() && fg.is_array() && fw.is_array()) << dl["fields"].dump();
  EXPECT_EQ(fb[1], fg[1]);
  EXPECT_EQ(fg[1], fw[1]);
  // The labels stand in the 28 pixels above the fields (below the handles'
  // track): ink over the columns, none in the gaps between them.
  const int bottom = int(fg[1].get<double>()) - 1;
  const int top = bottom - 27;
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  for (int i = 0; i < 3; ++i) p.Request({{"cmd", "status"}});
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  e2e::SaveWindowPpm(p, std::string(VP_BINARY_DIR) + "/tests/color_panel_levels_fit.ppm");
  const e2e::Rgb ground = p.WindowPixel(rgb, w, int(fg[2].get<double>()) + 2, bottom);
  auto ink = [&](int x0, int x1) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = x0; x <= x1; ++x) n += !e2e::Near(p.WindowPixel(rgb, w, x, y), ground, 40);
    return n;
  };
  auto ink_between = [&](const json& left, const json& right) {
    return ink(int(left[2].get<double>()) + 1, int(right[0].get<double>()) - 1);
  };
  EXPECT_GT(ink(int(fg[0].get<double>()), int(fg[2].get<double>()) - 1), 20) << "no label over the middle column";
  EXPECT_EQ(ink_between(fb, fg), 0) << "a label crosses from the first column into the second";
  EXPECT_EQ(ink_between(fg, fw), 0) << "\"Midtones (Gamma)\" runs into \"Input White\"";
}
