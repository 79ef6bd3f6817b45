// The painting blocks of "status" on the real player: "paint_over" and
// "paint_bar" as they stand right after start, the selection of a .vpl's
// strokes with its box and handles followed through a scale, a turn in
// 15-degree steps, a moved pivot and Escape (each checked in the saved
// playlist), a nudge, the copy and paste counts, the mask and live-stroke counters
// while a brush stroke is drawn, and the pen of "debug-mouse" mirrored.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-paint-status" / leaf).string();
}

// Start writes session_config.json here, below the home it then hands to the player.
fs::path ProfileOf(const std::string& home) { return fs::path(home) / "config" / "vestrel-review"; }

// The object check comes first because value() throws on json that is not an object.
bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }

// Builds a stroke of two points given as shares of the picture: the ends of a line, or opposite
// corners for type 3. Type 3 gets size 7 and the others 5, so a list of sizes shows which strokes
// were picked.
json Line(double x0, double y0, double x1, double y1, int type) {
  return {{"color", {1.0, 0.0, 0.0, 1.0}}, {"size", type == 3 ? 7.0 : 5.0}, {"type", type}, {"shape_type", 0},
          {"track", "A"}, {"points", {{{"x", x0}, {"y", y0}}, {{"x", x1}, {"y", y1}}}}};
}

struct Pt {
  double x = 0, y = 0;
};

Pt At(const json& a) { return {a[0].get<double>(), a[1].get<double>()}; }

// Owns one player with its playlist and the picture's rectangle. Start must return true before
// anything else is used: until then p may be null and the rectangle is zero. The rectangle is read
// once and not refreshed, so a test that changes the layout would have to read it again.
struct Session {
  std::unique_ptr<e2e::Player> p;
  fs::path vpl, out;
  double x = 0, y = 0, w = 0, h = 0;  // the picture on screen

  json StatusWhen(const std::function<bool(const json&)>& ok) { return p->RequestUntil({{"cmd", "status"}}, ok, 20); }
  json Read() { return p->Request({{"cmd", "status"}}); }
  Pt Screen(double u, double v) const { return {x + u * w, y + v * h}; }

  // Prepares profile and playlist on disk, starts the player on the clip, loads the playlist and
  // rests on frame 10. It returns false at the first step that fails. If the clip can't be made
  // that is before p exists, which is why the tests check s.p before printing its output.
  bool Start(const std::string& name, const json& frames) {
    // 16:9 shows the picture at a fractional size on screen.
    const std::string clip = e2e::FrameCodedClip("paint_status_640x360_30f.mp4", 640, 360, "24", 30);
    if (clip.empty()) return false;
    const std::string home = Root(name + "-home");
    // Whatever an earlier run left in this home would otherwise be read as settings, so it is
    // emptied before the profile is written.
    fs::remove_all(home);
    fs::create_directories(ProfileOf(home));
    std::ofstream(ProfileOf(home) / "session_config.json")
        << R"({"ui_level": "complete", "start_playback_on_open": false})" << "\n";
    fs::remove_all(Root(name + "-files"));
    fs::create_directories(Root(name + "-files"));
    vpl = fs::path(Root(name + "-files")) / "three.vpl";
    out = fs::path(Root(name + "-files")) / "saved.vpl";
    // The strokes reach the player through this playlist, as one item whose annotations are keyed
    // by frame number. An empty object gives a clip with nothing drawn on it.
    std::ofstream(vpl) << json({{"playlist", {{{"path", clip}, {"is_video", true}, {"annotations", frames}}}}}).dump(2);
    p = std::make_unique<e2e::Player>(Root(name + "-run"), home, std::vector<std::string>{},
                                      std::vector<std::string>{clip}, true);
    if (!p->Connect(30)) return false;
    if (!Ok(p->Request({{"cmd", "load-playlist"}, {"path", vpl.string()}}, 30))) return false;
    // Paused before the seek, since a playing clip would run on from frame 10, the frame Saved
    // reads.
    p->Request({{"cmd", "pause"}});
    p->Request({{"cmd", "seek"}, {"frame", 10}});
    // Both conditions are needed: the annotations must be those of frame 10, and the picture must
    // have a real width. The array and its size are tested before r[2] is read.
    const json st = StatusWhen([](const json& s) {
      const json& r = s["viewport"]["picture_rect"];
      return s["annotations"]["a"].value("frame", -1) == 10 && r.is_array() && r.size() == 4 &&
             r[2].get<double>() > 10;
    });
    const json& r = st["viewport"]["picture_rect"];
    if (!r.is_array()) return false;
    x = r[0].get<double>(), y = r[1].get<double>(), w = r[2].get<double>(), h = r[3].get<double>();
    return true;
  }
  // Frame 10's strokes as saved now, their points on screen.
  std::vector<std::vector<Pt>> Saved() {
    std::vector<std::vector<Pt>> strokes;
    // Writes over the same file at each call and returns an empty list when the save or the parse
    // fails, so callers assert the number of strokes before indexing.
    if (!Ok(p->Request({{"cmd", "save-playlist"}, {"path", out.string()}}))) return strokes;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    const json doc = json::parse(text.str(), nullptr, false);
    if (!doc.is_object()) return strokes;
    // The key is fixed, so this reads frame 10 wherever the player stands. It also works in the
    // middle of a drag, which the Escape test uses to see the line move.
    for (const json& s : doc["playlist"][0]["annotations"]["10"]["strokes"]) {
      std::vector<Pt> pts;
      // Shares of the picture become pixels here, so the tolerances in the tests are pixels and a
      // turn isn't skewed by the 16:9 shape.
      for (const json& q : s["points"]) pts.push_back(Screen(q["x"].get<double>(), q["y"].get<double>()));
      strokes.push_back(pts);
    }
    return strokes;
  }
  // Frames drawn so far.
  long Frames() { return Read()["redraw"].value("frames", -1L); }
  void AwaitFrames(int n) {
    // The count is taken at the call, so n means frames drawn from now on. The wait reports
    // nothing when it runs out; MoveTo and Button return only whether the request was accepted.
    const long start = Frames();
    p->RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", -1L) >= start + n; },
                    10);
  }
  // Leaves the button as it is, so the same call hovers or drags. The two frames afterwards let
  // the player act on this position before another is sent.
  bool MoveTo(Pt q) {
    const bool ok = Ok(p->DebugMouse({{"x", q.x}, {"y", q.y}}));
    AwaitFrames(2);
    return ok;
  }
  // Carries no position: the press or release happens where the last MoveTo left the pointer, so
  // MoveTo has to come first.
  bool Button(bool down) {
    const bool ok = Ok(p->DebugMouse({{"down", down}}));
    AwaitFrames(2);
    return ok;
  }
};

// The tolerance holds for x and y separately, so a point may be off by up to 1.4 times as much
// along the diagonal.
void ExpectNear(Pt got, Pt want, double tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
}

TEST(PaintStatusE2E, FreshValuesRightAfterStart) {
  e2e::Player p(Root("fresh"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) {
        // Waits until the picture's window is listed, because the order is checked window by
        // window below and an early status may not have it yet.
        for (const json& w : s["paint_over"]["display_order"])
          if (w.value("name", "") == "Viewport") return true;
        return false;
      },
      20);
  const json& po = st["paint_over"];
  ASSERT_TRUE(po.is_object()) << st.dump();
  // -1 is the Select tool and also the state with no paint tool chosen. What tells the two apart
  // is select_kept, false here and true once "set-tool" has asked for select.
  EXPECT_EQ(po["tool"], -1);
  EXPECT_EQ(po["tool_name"], "Select");
  EXPECT_FALSE(po["select_kept"].get<bool>());
  EXPECT_EQ(po["hold"]["value"], 1);
  EXPECT_FALSE(po["tool_box"]["drawn"].get<bool>());
  EXPECT_TRUE(po["tool_box"]["rect"].is_null());
  EXPECT_TRUE(po["tool_box"]["tooltip"].is_null());
  // An empty reason and frame -1 mean that Escape hasn't been taken for anything yet, while "now"
  // is already counting.
  EXPECT_EQ(po["escape"]["taken_for"], "");
  EXPECT_EQ(po["escape"]["frame"], -1);
  EXPECT_GT(po["escape"]["now"].get<int>(), 0);
  const json& sel = po["selection"];
  EXPECT_EQ(sel["track"], -1);
  EXPECT_EQ(sel["frame"], -1);
  EXPECT_EQ(sel["index"], -1);
  EXPECT_EQ(sel["indices"], json::array());
  EXPECT_EQ(sel["count"], 0);
  EXPECT_EQ(sel["sizes"], json::array());
  EXPECT_EQ(sel["undo_steps"], 0);
  EXPECT_TRUE(sel["handles"].is_null());
  EXPECT_TRUE(sel["box"].is_null());
  EXPECT_TRUE(sel["last_press"].is_null());
  EXPECT_TRUE(sel["let_go"].is_null());
  EXPECT_EQ(sel["gesture"]["kind"], "none");
  EXPECT_EQ(po["eraser"]["before"], 0);
  EXPECT_FALSE(po["pen"]["pen"].get<bool>());
  // With no pen the pressure reads as full, 1.0, and the eraser factor likewise.
  EXPECT_EQ(po["pen"]["pressure"], 1.0);
  EXPECT_EQ(po["pen"]["eraser_factor"], 1.0);
  EXPECT_FALSE(po["pen"]["ipc"].get<bool>());
  EXPECT_FALSE(po["pen"]["quick_menu"]["open"].get<bool>());
  EXPECT_EQ(po["pen"]["quick_menu"]["opened"], 0);
  EXPECT_EQ(po["items"], json::object());
  EXPECT_FALSE(po["want_text_input"].get<bool>());
  EXPECT_TRUE(po.contains("overlay_controls") && po.contains("proposals"));
  EXPECT_EQ(po["colour"]["start"].size(), 4u);
  EXPECT_FALSE(po["colour"]["session"].get<bool>());

  // The picture's window is listed as such, back to front; no bar, so the order holds.
  int viewports = 0;
  for (const json& w : po["display_order"]) {
    ASSERT_EQ(w["rect"].size(), 4u) << w.dump();
    const bool is_viewport = w["name"] == "Viewport";
    // Adds 1 for the picture's window and 0 for others, so the check after the loop catches a
    // window listed twice as well as one not listed.
    viewports += is_viewport;
    EXPECT_EQ(w["picture"].get<bool>(), is_viewport) << w.dump();
    if (is_viewport) {
      EXPECT_EQ(w["layer"], 0);
    }
  }
  EXPECT_EQ(viewports, 1) << po["display_order"].dump();
  EXPECT_FALSE(po["bar"]["drawn"].get<bool>());
  // With no bar drawn its place in the order is -1, and order_holds is still true as there is
  // nothing to be out of order.
  EXPECT_EQ(po["bar"]["z"], -1);
  EXPECT_TRUE(po["bar"]["rect"].is_null());
  EXPECT_TRUE(po["bar"]["order_holds"].get<bool>());

  const json& bar = st["paint_bar"];
  ASSERT_TRUE(bar.is_object()) << st.dump();
  EXPECT_FALSE(bar["drawn"].get<bool>());
  EXPECT_TRUE(bar["rect"].is_null());
  EXPECT_EQ(bar["items"], json::array());
  EXPECT_EQ(bar["popovers"], json::array());
  EXPECT_EQ(bar["list_swatches"], json::array());
  EXPECT_FALSE(bar["tool_box"]["inside_bar"].get<bool>());
  EXPECT_TRUE(bar["essential_row"].is_null());
  EXPECT_TRUE(bar["presets_popover"].is_null());
  // "shown" is true although "drawn" is false above: the bar isn't switched off, it just isn't on
  // screen with no tool chosen.
  EXPECT_TRUE(bar["shown"].get<bool>());
  EXPECT_TRUE(bar["drawings_shown"].get<bool>());
  EXPECT_EQ(bar["tool"], "Select");
  EXPECT_EQ(bar["clipboard"], json({{"strokes", 0}, {"copied_frame", -1}, {"pasted_frame", -1}}));
  EXPECT_EQ(bar["values"]["opacity_text"], "100 %");
  EXPECT_EQ(bar["values"]["softness_text"], "0.00");
  for (const char* t : {"draw", "text", "arrow", "shape"}) EXPECT_TRUE(bar["tools"].contains(t)) << t;

  EXPECT_EQ(st["annotations"]["a"]["strokes"], json::array());
  // No second clip is loaded, so track B reports the values for an empty side: home "none", row -1
  // and no clip name.
  EXPECT_EQ(st["annotations"]["b"]["home"], "none");
  EXPECT_EQ(st["annotations"]["b"]["row"], -1);
  EXPECT_EQ(st["annotations"]["b"]["clip"], "");
}

// Two lines on the left (y 0.25 and 0.5) and a rectangle on the right, on frame 10.
json ThreeStrokes() {
  // The order of the list gives the indices the tests rely on: 0 and 1 are the lines, 2 the
  // rectangle. The rectangle begins at x 0.6, well clear of the marquees, which end at 0.4.
  return {{"10",
           {{"strokes",
             {Line(0.1, 0.25, 0.3, 0.25, 0), Line(0.1, 0.5, 0.3, 0.5, 0), Line(0.6, 0.6, 0.8, 0.8, 3)}}}}};
}

TEST(PaintStatusE2E, SelectionHandlesScaleTurnPivotAndEscape) {
  // The steps build on one another: the turn starts from the scaled strokes, and the undo count
  // goes from 0 to 1 to 2. A step put in between shifts the numbers after it.
  Session s;
  ASSERT_TRUE(s.Start("select", ThreeStrokes())) << (s.p ? s.p->Output() : "");
  e2e::Player& p = *s.p;
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "select"}})));
  json st = s.StatusWhen([](const json& r) { return r["paint_over"].value("select_kept", false); });
  EXPECT_TRUE(st["paint_over"]["selection"]["select_tool"].get<bool>());

  // A marquee round the two lines.
  const Pt m0 = s.Screen(0.05, 0.15), m1 = s.Screen(0.4, 0.6);
  // The press at (0.05, 0.15) is on no stroke, so it starts a marquee instead of moving something.
  // By (0.4, 0.6) it has gone round both lines.
  ASSERT_TRUE(p.InjectDrag(float(m0.x), float(m0.y), float(m1.x), float(m1.y), 6));
  st = s.StatusWhen([](const json& r) {
    const json& sel = r["paint_over"]["selection"];
    return sel["count"] == 2 && sel["handles"].is_object() && sel["rotate_cue"].is_array();
  });
  json sel = st["paint_over"]["selection"];
  ASSERT_EQ(sel["indices"], json({0, 1})) << sel.dump();
  EXPECT_EQ(sel["index"], 0);
  EXPECT_EQ(sel["track"], 0);
  EXPECT_EQ(sel["frame"], 10);
  EXPECT_EQ(sel["sizes"], json({5.0, 5.0}));
  EXPECT_EQ(sel["gesture"]["kind"], "marquee") << "the last gesture made";
  EXPECT_EQ(sel["last_press"]["press"], "marquee");
  // This counts the strokes on the frame at the press, all three, and not the two selected.
  EXPECT_EQ(sel["last_press"]["strokes"], 3);
  // Four corners, four edges and the pivot make nine. The rotate cue is no handle in this list and
  // comes separately, as a rectangle.
  ASSERT_EQ(sel["handles"].size(), 9u) << sel.dump();
  ASSERT_TRUE(sel["box"].is_array()) << sel.dump();
  // The box is left, top, right, bottom, not a width and height like picture_rect.
  const json box = sel["box"];
  // The box holds both lines; its handles sit on its corners, edges and centre.
  const Pt l0 = s.Screen(0.1, 0.25), l1 = s.Screen(0.3, 0.5);
  // The comparisons are strict: the box stands a little outside the end points of the lines.
  EXPECT_LT(box[0].get<double>(), l0.x);
  EXPECT_LT(box[1].get<double>(), l0.y);
  EXPECT_GT(box[2].get<double>(), l1.x);
  EXPECT_GT(box[3].get<double>(), l1.y);
  EXPECT_LT(box[2].get<double>(), s.Screen(0.6, 0).x) << "the rectangle is not in it";
  ExpectNear(At(sel["handles"]["top_left"]), {box[0].get<double>(), box[1].get<double>()}, 0.01, "top_left");
  ExpectNear(At(sel["handles"]["bottom_right"]), {box[2].get<double>(), box[3].get<double>()}, 0.01, "bottom_right");
  ExpectNear(At(sel["handles"]["top"]), {(box[0].get<double>() + box[2].get<double>()) / 2, box[1].get<double>()},
             0.01, "top");
  ExpectNear(At(sel["handles"]["pivot"]),
             {(box[0].get<double>() + box[2].get<double>()) / 2, (box[1].get<double>() + box[3].get<double>()) / 2},
             0.01, "pivot");
  EXPECT_EQ(st["paint_over"]["bar"]["order_holds"], true);

  // The bottom-right handle dragged half the box further: everything scales 1.5 times about the top-left corner.
  const std::vector<std::vector<Pt>> before = s.Saved();
  ASSERT_EQ(before.size(), 3u);
  const Pt a = At(sel["handles"]["top_left"]), br = At(sel["handles"]["bottom_right"]);
  // Half the box's own width and height is added, which keeps its proportions. With a at (100,
  // 100) and br at (300, 200) the target is (400, 250): 300 by 150 in place of 200 by 100, so 1.5
  // times both ways.
  const Pt to{br.x + (br.x - a.x) * 0.5, br.y + (br.y - a.y) * 0.5};
  ASSERT_TRUE(p.InjectDrag(float(br.x), float(br.y), float(to.x), float(to.y), 6));
  // A handle that has moved isn't enough, as it moves during the drag too. The wait also asks that
  // the drag be over, so that the undo step and the saved points are final.
  st = s.StatusWhen([&](const json& r) {
    const json& h = r["paint_over"]["selection"]["handles"];
    return h.is_object() && std::fabs(At(h["bottom_right"]).x - br.x) > 10 && !r["paint_over"]["selection"]["dragging"];
  });
  sel = st["paint_over"]["selection"];
  EXPECT_EQ(sel["last_press"]["handle"], "bottom_right") << sel.dump();
  EXPECT_EQ(sel["last_press"]["press"], "scale");
  EXPECT_EQ(sel["undo_steps"], 1) << "the scale is one undo step";
  std::vector<std::vector<Pt>> after = s.Saved();
  ASSERT_EQ(after.size(), 3u);
  // The expected point is the corner plus 1.5 times the old distance from it: with the corner at
  // 100, a point at 120 goes to 130. The loop takes strokes 0 and 1, the selected ones.
  for (int k = 0; k < 2; ++k)
    for (std::size_t i = 0; i < 2; ++i)
      ExpectNear(after[k][i], {a.x + 1.5 * (before[k][i].x - a.x), a.y + 1.5 * (before[k][i].y - a.y)}, 1.5,
                 "scaled stroke " + std::to_string(k));
  ExpectNear(after[2][0], before[2][0], 0.01, "the rectangle stays");

  // The rotate cue dragged with Shift: the angle moves in 15-degree steps.
  ASSERT_TRUE(sel["rotate_cue"].is_array()) << sel.dump();
  const json cue = sel["rotate_cue"];
  // The cue is given as left, top, right, bottom, and the press aims at its centre.
  const Pt c{(cue[0].get<double>() + cue[2].get<double>()) / 2, (cue[1].get<double>() + cue[3].get<double>()) / 2};
  const Pt pv = At(sel["handles"]["pivot"]);
  const double r0 = std::hypot(c.x - pv.x, c.y - pv.y), a0 = std::atan2(c.y - pv.y, c.x - pv.x);
  // Gives the pointer's place after a turn of deg about the pivot, at the cue's own distance.
  // Screen y grows downwards, so positive degrees go clockwise: a cue straight above the pivot has
  // a0 at -90 degrees, and 90 more puts it to the right.
  auto around = [&](double deg) {
    const double t = a0 + deg * M_PI / 180.0;
    return Pt{pv.x + r0 * std::cos(t), pv.y + r0 * std::sin(t)};
  };
  // The turn is measured against the points as they were after the scale, so they are kept before
  // "after" is read anew.
  const std::vector<std::vector<Pt>> unturned = after;
  ASSERT_TRUE(Ok(p.DebugMouse({{"shift", true}})));
  // Driven by hand and not by InjectDrag, because the angle has to be read between moves with the
  // button still down.
  ASSERT_TRUE(s.MoveTo(c));
  ASSERT_TRUE(s.Button(true));
  st = s.StatusWhen([](const json& r) { return r["paint_over"]["selection"]["gesture"]["kind"] == "rotate"; });
  ASSERT_EQ(st["paint_over"]["selection"]["last_press"]["handle"], "rotate") << st["paint_over"]["selection"].dump();
  // The snapped angle is the nearest multiple of 15: 20 / 15 is 1.33 and gives 15, 25 / 15 is 1.67
  // and gives 30. Having 10 and 20 both at 15 shows rounding to the nearest, not up or down.
  const struct {
    double pointer_deg, snapped_deg;
  } steps[] = {{10, 15}, {20, 15}, {25, 30}, {40, 45}, {55, 60}};
  for (const auto& step : steps) {
    ASSERT_TRUE(s.MoveTo(around(step.pointer_deg)));
    // Compared within 1e-3 because the angle is a computed number. The default 0.0 matches none of
    // the expected angles, so an absent value can't end the wait.
    st = s.StatusWhen([&](const json& r) {
      return std::fabs(r["paint_over"]["selection"]["gesture"].value("angle_deg", 0.0) - step.snapped_deg) < 1e-3;
    });
    const json& g = st["paint_over"]["selection"]["gesture"];
    EXPECT_NEAR(g.value("angle_deg", 0.0), step.snapped_deg, 1e-3) << "pointer at " << step.pointer_deg << " " << g;
    EXPECT_EQ(g["handle"], "rotate");
  }
  EXPECT_TRUE(st["paint_over"]["selection"]["dragging"].get<bool>());
  ASSERT_TRUE(s.Button(false));
  // Shift goes up after the button, so the gesture ends with the steps still in force: at 60,
  // although the pointer itself stands at 55.
  ASSERT_TRUE(Ok(p.DebugMouse({{"shift", false}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));
  st = s.StatusWhen([](const json& r) { return !r["paint_over"]["selection"]["dragging"]; });
  after = s.Saved();
  ASSERT_EQ(after.size(), 3u);
  const double t = 60.0 * M_PI / 180.0;
  for (int k = 0; k < 2; ++k)
    for (std::size_t i = 0; i < 2; ++i) {
      const Pt q = unturned[k][i];
      // Turns the point about the pivot by 60 degrees in screen pixels: 100 pixels to the right of
      // the pivot goes to 50 right and 87 down.
      const Pt want{pv.x + std::cos(t) * (q.x - pv.x) - std::sin(t) * (q.y - pv.y),
                    pv.y + std::sin(t) * (q.x - pv.x) + std::cos(t) * (q.y - pv.y)};
      ExpectNear(after[k][i], want, 1.5, "turned stroke " + std::to_string(k));
    }
  // One step for the scale and one for the whole turn; its five moves didn't each add one.
  EXPECT_EQ(st["paint_over"]["selection"]["undo_steps"], 2);
  EXPECT_EQ(st["paint_over"]["selection"]["gesture"]["kind"], "rotate");
  EXPECT_NEAR(st["paint_over"]["selection"]["gesture"].value("angle_deg", 0.0), 60.0, 1e-3) << "kept once let go";

  // The pivot moved: it is the user's now.
  sel = s.StatusWhen([](const json& r) { return r["paint_over"]["selection"]["handles"].is_object(); })["paint_over"]
                    ["selection"];
  EXPECT_FALSE(sel["pivot_custom"].get<bool>());
  const Pt pivot = At(sel["handles"]["pivot"]);
  ASSERT_TRUE(p.InjectDrag(float(pivot.x), float(pivot.y), float(pivot.x + 30), float(pivot.y + 20), 5));
  st = s.StatusWhen([](const json& r) { return r["paint_over"]["selection"].value("pivot_custom", false); });
  sel = st["paint_over"]["selection"];
  ASSERT_TRUE(sel["pivot_custom"].get<bool>()) << sel.dump();
  EXPECT_EQ(sel["last_press"]["press"], "pivot");
  EXPECT_EQ(sel["gesture"]["kind"], "pivot");
  EXPECT_EQ(sel["gesture"]["handle"], "pivot");
  // A second wait, since pivot_custom may turn true at the start of the drag, before the pivot has
  // covered its 30 pixels.
  st = s.StatusWhen([&](const json& r) {
    const json& h = r["paint_over"]["selection"]["handles"];
    return h.is_object() && std::fabs(At(h["pivot"]).x - (pivot.x + 30)) < 1.5;
  });
  ExpectNear(At(st["paint_over"]["selection"]["handles"]["pivot"]), {pivot.x + 30, pivot.y + 20}, 1.5, "pivot");
  EXPECT_EQ(st["paint_over"]["selection"]["count"], 2) << "moving the pivot keeps the selection";

  // Escape lets the selection go.
  ASSERT_TRUE(p.PressKey(XK_Escape));
  st = s.StatusWhen([](const json& r) { return r["paint_over"]["escape"]["taken_for"] == "selection"; });
  const json& po = st["paint_over"];
  EXPECT_EQ(po["escape"]["taken_for"], "selection") << po["escape"];
  // Starts at -1 when Escape was never taken, so 0 or more shows that it has been, and it can't
  // lie beyond the current count.
  EXPECT_GE(po["escape"]["frame"].get<int>(), 0);
  EXPECT_LE(po["escape"]["frame"].get<int>(), po["escape"]["now"].get<int>());
  EXPECT_EQ(po["selection"]["let_go"]["why"], "Escape");
  EXPECT_EQ(po["selection"]["indices"], json::array());
  EXPECT_TRUE(po["selection"]["handles"].is_null());
  EXPECT_TRUE(po["selection"]["box"].is_null());

  // Ctrl+C counts the copied drawings and its frame; Ctrl+V on frame 20 its own.
  ASSERT_TRUE(p.PressKey(XK_a, ControlMask));
  st = s.StatusWhen([](const json& r) { return r["paint_over"]["selection"]["count"] == 3; });
  EXPECT_TRUE(st["paint_over"]["selection"]["keys_answer"].get<bool>()) << "Select kept, the picture hovered";
  // The count is read first and compared as a difference, so the check doesn't depend on nudges
  // made earlier.
  const int nudges = st["paint_over"]["selection"]["nudges"].get<int>();
  ASSERT_TRUE(p.PressKey(XK_Right, Mod1Mask));
  st = s.StatusWhen([&](const json& r) { return r["paint_over"]["selection"]["nudges"] == nudges + 1; });
  EXPECT_EQ(st["paint_over"]["selection"]["nudges"], nudges + 1);
  ASSERT_TRUE(p.PressKey(XK_c, ControlMask));
  st = s.StatusWhen([](const json& r) { return r["paint_bar"]["clipboard"]["strokes"] == 3; });
  // A copy and not a reference, because st is assigned again below and the values are still needed
  // after the paste.
  const json copied = st["paint_bar"]["clipboard"];
  ASSERT_EQ(copied["strokes"], 3) << copied;
  EXPECT_GE(copied["copied_frame"].get<int>(), 0);
  EXPECT_EQ(copied["pasted_frame"], -1);
  p.Request({{"cmd", "seek"}, {"frame", 20}});
  // Frame 20 has to be in the status before the paste. Frame 10 holds three strokes as well, so
  // without this the wait for three after Ctrl+V could be met by the old frame.
  s.StatusWhen([](const json& r) { return r["annotations"]["a"].value("frame", -1) == 20; });
  ASSERT_TRUE(p.PressKey(XK_v, ControlMask));
  st = s.StatusWhen([](const json& r) { return r["annotations"]["a"]["strokes"].size() == 3; });
  EXPECT_EQ(st["annotations"]["a"]["strokes"].size(), 3u);
  EXPECT_GT(st["paint_bar"]["clipboard"]["pasted_frame"].get<int>(), copied["copied_frame"].get<int>());
  EXPECT_EQ(st["paint_bar"]["clipboard"]["strokes"], 3) << "pasting keeps the clipboard";
}

// Escape while the selection is being dragged: the drag stops, the drawings
// go back where the press found them, and the selection and the tool stay.
TEST(PaintStatusE2E, EscapeDuringAMoveCancelsItAndKeepsTheSelection) {
  Session s;
  ASSERT_TRUE(s.Start("escape-move", ThreeStrokes())) << (s.p ? s.p->Output() : "");
  e2e::Player& p = *s.p;
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "select"}})));
  s.StatusWhen([](const json& r) { return r["paint_over"].value("select_kept", false); });
  const Pt m0 = s.Screen(0.05, 0.15), m1 = s.Screen(0.4, 0.6);
  ASSERT_TRUE(p.InjectDrag(float(m0.x), float(m0.y), float(m1.x), float(m1.y), 6));
  json st = s.StatusWhen([](const json& r) { return r["paint_over"]["selection"]["count"] == 2; });
  ASSERT_EQ(st["paint_over"]["selection"]["indices"], json({0, 1})) << st["paint_over"]["selection"].dump();
  const std::vector<std::vector<Pt>> before = s.Saved();
  ASSERT_EQ(before.size(), 3u);

  // Press on the first line, drag it away and hold the button.
  const Pt on = s.Screen(0.2, 0.25);
  ASSERT_TRUE(s.MoveTo(on));
  ASSERT_TRUE(s.Button(true));
  // The last move stands 48 pixels right and 36 down from the press, well past the 20 pixels
  // looked for below.
  for (int k = 1; k <= 4; ++k) ASSERT_TRUE(s.MoveTo({on.x + 12 * k, on.y + 9 * k}));
  st = s.StatusWhen([](const json& r) { return r["paint_over"]["selection"].value("dragging", false); });
  ASSERT_TRUE(st["paint_over"]["selection"].value("dragging", false)) << st["paint_over"]["selection"].dump();
  // The drag is under way once the status says so; the pointer's later
  // moves may still be on their way to a busy player.
  std::vector<std::vector<Pt>> moved;
  // Tries up to 100 times with 100 ms between, so about ten seconds and the time the saves take.
  // The size is tested before moved[0][0] is read, as Saved gives an empty list on failure.
  for (int tries = 0; tries < 100; ++tries) {
    moved = s.Saved();
    if (moved.size() == 3u && std::fabs(moved[0][0].x - before[0][0].x) > 20.0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The loop can also end without the break, so both conditions are asserted again.
  ASSERT_EQ(moved.size(), 3u);
  ASSERT_GT(std::fabs(moved[0][0].x - before[0][0].x), 20.0) << "the drag moved the line";

  ASSERT_TRUE(p.PressKey(XK_Escape));
  // Escape is taken for the gesture here and for the selection when nothing is being dragged, as
  // the test before this one shows.
  st = s.StatusWhen([](const json& r) { return r["paint_over"]["escape"]["taken_for"] == "gesture"; });
  EXPECT_EQ(st["paint_over"]["escape"]["taken_for"], "gesture") << st["paint_over"]["escape"];
  EXPECT_FALSE(st["paint_over"]["selection"].value("dragging", true));
  // The rest of the drag, and the release, move nothing.
  ASSERT_TRUE(s.MoveTo({on.x + 80, on.y + 60}));
  // The button goes up only now, after the cancel, so a release that still committed the move
  // would show in the saved points.
  ASSERT_TRUE(s.Button(false));
  const std::vector<std::vector<Pt>> after = s.Saved();
  ASSERT_EQ(after.size(), 3u);
  // All three strokes are compared, the rectangle too. The tolerance of 0.01 pixel asks for the
  // old points themselves, not for a move back to nearly the same place.
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t i = 0; i < before[k].size() && i < after[k].size(); ++i)
      ExpectNear(after[k][i], before[k][i], 0.01, "stroke " + std::to_string(k) + " back where it was");
  st = s.Read();
  EXPECT_EQ(st["paint_over"]["selection"]["count"], 2) << "the selection stays";
  EXPECT_EQ(st["timeline_ui"].value("active_tool", -9), -1) << "and so does the select tool";
}

TEST(PaintStatusE2E, MasksGrowWhileDrawingAndThePenIsMirrored) {
  Session s;
  ASSERT_TRUE(s.Start("pen", json::object())) << (s.p ? s.p->Output() : "");
  e2e::Player& p = *s.p;
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));
  json st = s.StatusWhen([](const json& r) { return r["paint_over"]["tool_name"] == "Draw"; });
  // Kept as the starting point: the live counters are running totals, so the checks below ask for
  // growth and not for fixed numbers.
  const json live0 = st["paint_over"]["masks"]["live"];
  EXPECT_FALSE(live0["active"].get<bool>());

  // A stroke drawn with the pointer grows through the live texture, also on
  // this 16:9 picture that stands at a fractional size on screen.
  ASSERT_TRUE(s.MoveTo(s.Screen(0.2, 0.3)));
  ASSERT_TRUE(s.Button(true));
  for (int i = 1; i <= 6; ++i) ASSERT_TRUE(s.MoveTo(s.Screen(0.2 + 0.08 * i, 0.3 + 0.03 * i)));
  // Read while the button is still down, since the live mask is in use only as long as the stroke
  // is being drawn.
  st = s.StatusWhen([](const json& r) { return r["paint_over"]["masks"]["live"].value("active", false); });
  const json masks = st["paint_over"]["masks"];
  const json live = masks["live"];
  EXPECT_TRUE(live["active"].get<bool>()) << masks;
  EXPECT_GT(live["starts"].get<long>(), live0["starts"].get<long>());
  EXPECT_GT(live["updates"].get<long>(), live0["updates"].get<long>());
  EXPECT_GT(live["pieces_total"].get<long>(), live0["pieces_total"].get<long>());
  EXPECT_GT(live["uploaded_px_total"].get<long>(), live0["uploaded_px_total"].get<long>());
  EXPECT_GT(live["w"].get<int>(), 0);
  EXPECT_GT(live["h"].get<int>(), 0);
  EXPECT_FALSE(st["paint_over"]["pen"]["pen"].get<bool>()) << "no pen given";
  ASSERT_TRUE(s.Button(false));
  // Three things must hold together: the live mask is off, the stroke is in the annotations, and a
  // mask has been built since the copy taken during the drawing. They need not arrive in the same
  // status.
  st = s.StatusWhen([&](const json& r) {
    return !r["paint_over"]["masks"]["live"].value("active", true) && r["annotations"]["a"]["strokes"].size() == 1 &&
           r["paint_over"]["masks"].value("built_total", 0L) > masks.value("built_total", 0L);
  });
  EXPECT_FALSE(st["paint_over"]["masks"]["live"]["active"].get<bool>());
  EXPECT_GT(st["paint_over"]["masks"]["built_total"].get<long>(), masks["built_total"].get<long>())
      << "the finished stroke gets a mask of its own";
  EXPECT_GE(st["paint_over"]["masks"]["kept"].get<long>(), 1);

  // A pen at half pressure: the sample, its eraser factor and the width it gave.
  ASSERT_TRUE(s.MoveTo(s.Screen(0.2, 0.6)));
  // The pen is given before the button goes down, so the stroke has half pressure from its first
  // point.
  ASSERT_TRUE(Ok(p.DebugMouse({{"pen", {{"pressure", 0.5}}}})));
  ASSERT_TRUE(s.Button(true));
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(s.MoveTo(s.Screen(0.2 + 0.1 * i, 0.6)));
  st = s.StatusWhen([](const json& r) { return r["paint_over"]["pen"].value("in_contact", false); });
  const json pen = st["paint_over"]["pen"];
  EXPECT_TRUE(pen["pen"].get<bool>()) << pen;
  EXPECT_TRUE(pen["in_contact"].get<bool>());
  EXPECT_TRUE(pen["has_pressure"].get<bool>());
  EXPECT_EQ(pen["pressure"], 0.5);
  // 0.5^0.75 is 0.5946; times 0.9 plus 0.1 gives 0.6351, so 0.635. The f matters: json stores a
  // double, and 0.635f widened to double is not the same number as 0.635, which an exact
  // comparison would reject.
  EXPECT_EQ(pen["eraser_factor"], json(0.635f)) << "0.9 x 0.5^0.75 + 0.1 to three places";
  EXPECT_FALSE(pen["eraser"].get<bool>());
  EXPECT_FALSE(pen["barrel"].get<bool>());
  EXPECT_TRUE(pen["ipc"].get<bool>());
  EXPECT_LT(pen["width"].get<double>(), 1.0) << "half pressure draws thinner";
  EXPECT_GT(pen["width"].get<double>(), 0.0);
  ASSERT_TRUE(s.Button(false));
  // The second stroke must be finished before the pen changes, or the barrel and eraser samples
  // would fall into it.
  s.StatusWhen([](const json& r) { return r["annotations"]["a"]["strokes"].size() == 2; });

  // The barrel button and the eraser end, lifted from the surface.
  ASSERT_TRUE(Ok(p.DebugMouse({{"pen", {{"pressure", 0.2}, {"barrel", true}}}})));
  st = s.StatusWhen([](const json& r) { return r["paint_over"]["pen"].value("barrel", false); });
  EXPECT_FALSE(st["paint_over"]["pen"]["in_contact"].get<bool>());
  // The factor stays at 1.0 although the pressure is 0.2, because pressure counts only in contact.
  // The same 0.2 gives 0.369 once the button is down.
  EXPECT_EQ(st["paint_over"]["pen"]["eraser_factor"], 1.0) << "not touching";
  ASSERT_TRUE(Ok(p.DebugMouse({{"pen", {{"pressure", 0.2}, {"eraser", true}}}})));
  ASSERT_TRUE(s.Button(true));
  st = s.StatusWhen([](const json& r) { return r["paint_over"]["pen"]["eraser_end"].value("on", false); });
  const json& po = st["paint_over"];
  EXPECT_TRUE(po["pen"]["eraser"].get<bool>()) << po["pen"];
  // The tool to go back to is kept while the eraser end is in use. Here it is the brush, which the
  // last check finds again as "Draw".
  EXPECT_EQ(po["pen"]["eraser_end"]["back_to"], 0);
  EXPECT_EQ(po["tool_name"], "Eraser");
  // The same formula at pressure 0.2: 0.2^0.75 is 0.2991, times 0.9 plus 0.1 gives 0.3692, so
  // 0.369.
  EXPECT_EQ(po["pen"]["eraser_factor"], json(0.369f));
  EXPECT_EQ(po["eraser"]["before"], 0);
  ASSERT_TRUE(s.Button(false));
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));
  // The default true for "ipc" keeps the wait going if the key is absent. This assignment also
  // replaces what po above refers to, so po must not be read after it.
  st = s.StatusWhen([](const json& r) {
    return !r["paint_over"]["pen"].value("ipc", true) && r["paint_over"]["tool_name"] == "Draw";
  });
  EXPECT_FALSE(st["paint_over"]["pen"]["ipc"].get<bool>()) << "no pointer, no automation pen";
  EXPECT_FALSE(st["paint_over"]["pen"]["pen"].get<bool>());
  EXPECT_FALSE(st["paint_over"]["pen"]["eraser_end"]["on"].get<bool>());
  EXPECT_EQ(st["paint_over"]["tool_name"], "Draw") << "lifting the eraser end gives the brush back";
}

}  // namespace
