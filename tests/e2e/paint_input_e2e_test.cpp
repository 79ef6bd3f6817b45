// Drawing with the pointer in the real player: the brush, the arrow under
// Shift and the eraser driven by "debug-mouse" drags over the generated
// clip, pen pressure giving the stroke's widths, the tool keys, and Ctrl+Z
// and Ctrl+Y typed as X key events; the "annotations" status shows the
// frame's drawings.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <X11/X.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "paint_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using painte2e::AwaitFrames;
using painte2e::Frames;
using painte2e::Strokes;
using painte2e::ToolOf;

// Each test passes a leaf of its own, such as "draw" or "keys", so no two of them share a working
// directory.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "paint_input" / leaf).string();
}

// Turns fractions of the picture into window coordinates. With x = 100 and w = 800, At(0.2) gives
// 100 + 0.2 * 800 = 260. The status gives stroke points as the same fractions, so a drag from
// At(0.2) can be checked against 0.2 directly, whatever the window size.
struct Picture {
  double x = 0, y = 0, w = 0, h = 0;
  float At(double u) const { return static_cast<float>(x + u * w); }
  float Down(double v) const { return static_cast<float>(y + v * h); }
};

Picture PictureOf(const json& st);
// The rectangle is read as left, top, width, height. It must already be in the status, because the
// const lookups here do not create missing keys; SettledPicture therefore waits for it first.
Picture PictureOf(const json& st) {
  const json& r = st["viewport"]["picture_rect"];
  return {r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()};
}

// Waits for exactly `n` strokes, not at least `n`, so it serves for a count that falls after an
// undo or an erase as well as for one that grows. Callers check the size again in the status they
// get back.
json WaitStrokes(e2e::Player& p, std::size_t n) {
  return p.RequestUntil({{"cmd", "status"}}, [n](const json& s) { return Strokes(s).size() == n; }, 20);
}

// A drag sampled frame by frame, the pen (when given) set once the pointer
// is active.
bool Drag(e2e::Player& p, float x0, float y0, float x1, float y1, int steps, const json& pen = nullptr) {
  auto ok = [](const json& r) { return r.value("status", "") == "ok"; };
  // The pointer is put on the start point while the button is still up, so the later press lands
  // there and not where an earlier drag ended.
  if (!ok(p.DebugMouse({{"x", x0}, {"y", y0}}))) return false;
  if (!pen.is_null() && !ok(p.DebugMouse({{"pen", pen}}))) return false;
  AwaitFrames(p, 2);
  if (!ok(p.DebugMouse({{"down", true}}))) return false;
  AwaitFrames(p, 2);
  // Counting from 1 makes t end at exactly 1, so the last move is on (x1, y1). Going from 0.2 to
  // 0.8 in 12 steps, the first move is at 0.25 and the twelfth at 0.8.
  for (int i = 1; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    if (!ok(p.DebugMouse({{"x", x0 + (x1 - x0) * t}, {"y", y0 + (y1 - y0) * t}}))) return false;
    // Without drawn frames between them, several moves could fall into one frame and the stroke
    // would lose samples.
    AwaitFrames(p, 2);
  }
  // The button goes up in frames of its own before the injected pointer is let go, so the end of
  // the stroke is seen first.
  if (!ok(p.DebugMouse({{"down", false}}))) return false;
  AwaitFrames(p, 2);
  // The result is kept rather than returned at once, so that two more frames are drawn before the
  // caller goes on.
  const bool released = ok(p.DebugMouse({{"release", true}}));
  AwaitFrames(p, 2);
  return released;
}

// The picture's place once two reads agree.
Picture SettledPicture(e2e::Player& p) {
  // Only the rectangle is picked out for comparison, since other parts of the status, such as the
  // frame counter, keep changing between reads.
  const json st = p.StatusSettled([](const json& s) -> json {
    if (!s.contains("viewport") || !s["viewport"].contains("picture_rect")) return nullptr;
    return s["viewport"]["picture_rect"];
  });
  return PictureOf(st);
}

// In these tests -1 means no tool, 0 the brush, 2 the arrow and 5 the eraser. ToolOf answers -9
// when the field is absent, so a missing value can't pass for "no tool".
json WaitTool(e2e::Player& p, int tool) {
  return p.RequestUntil({{"cmd", "status"}}, [tool](const json& s) { return ToolOf(s) == tool; }, 20);
}

}  // namespace

TEST(PaintInputE2E, BrushArrowEraserUndoAndRedoOnThePicture) {
  e2e::Player p(Root("draw"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) {
        // The contains checks must stay in front of the lookups they guard. A width over 100 shows
        // that the picture has been laid out.
        return s.contains("viewport") && s["viewport"].contains("picture_rect") &&
               s["viewport"]["picture_rect"][2].get<double>() > 100 && s.contains("annotations");
      },
      20);
  // Strokes are reported for the frame under the playhead, so a running clip would move away from
  // the drawing.
  p.Request({{"cmd", "pause"}});
  const Picture pic = SettledPicture(p);
  ASSERT_GT(pic.w, 100) << st["viewport"].dump();

  // A brush stroke across the middle: smoothed points from end to end.
  ASSERT_EQ(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}}).value("status", ""), "ok");
  // Taken after the tool is set and before the drag, so that any change in the current frame or in
  // the live counters comes from the drag.
  const json before = p.Request({{"cmd", "status"}});
  ASSERT_TRUE(Drag(p, pic.At(0.2), pic.Down(0.5), pic.At(0.8), pic.Down(0.6), 12));
  st = WaitStrokes(p, 1);
  ASSERT_EQ(Strokes(st).size(), 1u) << st["annotations"].dump();
  json s = Strokes(st)[0];
  EXPECT_EQ(s["type"], 0);
  // Smoothing decides how many points remain, so only a lower bound is checked and not the number
  // of samples.
  EXPECT_GE(s["points"].get<int>(), 4) << s.dump();
  EXPECT_NEAR(s["first"][0].get<double>(), 0.2, 0.02) << s.dump();
  EXPECT_NEAR(s["first"][1].get<double>(), 0.5, 0.02);
  EXPECT_NEAR(s["last"][0].get<double>(), 0.8, 0.02);
  EXPECT_NEAR(s["last"][1].get<double>(), 0.6, 0.02);
  EXPECT_EQ(s["w_min"], 1.0) << "no pen, no widths";
  EXPECT_EQ(st["playback"]["currentFrame"], before["playback"]["currentFrame"]) << "a drag with the brush does not scrub";
  EXPECT_EQ(st["playback"]["state"], "paused") << "nor does its press play";
  // While it was drawn it grew through the live texture, piece by piece.
  const json& live_before = before["paint_over"]["masks"]["live"];
  const json& live_after = st["paint_over"]["masks"]["live"];
  // `live_after` refers into `st`, so it has to be used before `st` is assigned again below.
  EXPECT_GT(live_after["starts"].get<double>(), live_before["starts"].get<double>()) << live_after.dump();
  EXPECT_GT(live_after["uploaded_px_total"].get<double>(), live_before["uploaded_px_total"].get<double>());

  // Ctrl+Z takes it away, Ctrl+Y brings it back.
  ASSERT_TRUE(p.PressKey(XK_z, ControlMask));
  st = WaitStrokes(p, 0);
  EXPECT_EQ(Strokes(st).size(), 0u);
  EXPECT_EQ(st["annotations"]["a"]["redo"], 1) << st["annotations"].dump();
  ASSERT_TRUE(p.PressKey(XK_y, ControlMask));
  st = WaitStrokes(p, 1);
  EXPECT_EQ(Strokes(st).size(), 1u);

  // An arrow under Shift snaps to the horizontal.
  ASSERT_EQ(p.Request({{"cmd", "set-tool"}, {"tool", "arrow"}}).value("status", ""), "ok");
  // Shift is held from before the press until after the release, so the final point is snapped
  // too.
  p.DebugMouse({{"shift", true}});
  // The end point is given in window pixels, 100 to the right and 20 up, a slant small enough to
  // snap to the horizontal.
  ASSERT_TRUE(Drag(p, pic.At(0.3), pic.Down(0.2), pic.At(0.3) + 100, pic.Down(0.2) - 20, 6));
  p.DebugMouse({{"shift", false}});
  st = WaitStrokes(p, 2);
  ASSERT_EQ(Strokes(st).size(), 2u);
  // New strokes are added at the end, so the arrow is at index 1, after the brush stroke.
  s = Strokes(st)[1];
  EXPECT_EQ(s["type"], 2);
  EXPECT_EQ(s["points"], 2);
  EXPECT_NEAR(s["last"][1].get<double>(), s["first"][1].get<double>(), 1e-4) << "snapped flat: " << s.dump();
  // The fractions times the picture's width give pixels. The arrow keeps the length of the slanted
  // drag, sqrt(100 * 100 + 20 * 20) = 101.98.
  EXPECT_NEAR((s["last"][0].get<double>() - s["first"][0].get<double>()) * pic.w, std::hypot(100.0, 20.0), 2.0);

  // The eraser crosses the brush stroke only.
  ASSERT_EQ(p.Request({{"cmd", "set-tool"}, {"tool", "eraser"}}).value("status", ""), "ok");
  // At x = 0.5 the brush stroke is halfway from 0.5 to 0.6, at height 0.55, inside this path from
  // 0.4 to 0.7. The arrow lies at height 0.2, above it.
  ASSERT_TRUE(Drag(p, pic.At(0.5), pic.Down(0.4), pic.At(0.5), pic.Down(0.7), 10));
  st = WaitStrokes(p, 1);
  ASSERT_EQ(Strokes(st).size(), 1u) << st["annotations"].dump();
  EXPECT_EQ(Strokes(st)[0]["type"], 2) << "the arrow stays";
  ASSERT_TRUE(p.PressKey(XK_z, ControlMask));
  st = WaitStrokes(p, 2);
  EXPECT_EQ(Strokes(st).size(), 2u) << "one undo step brings back what the eraser took";
}

TEST(PaintInputE2E, PenPressureGivesTheStrokesWidths) {
  e2e::Player p(Root("pen"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) {
        return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100;
      },
      20);
  p.Request({{"cmd", "pause"}});
  const Picture pic = SettledPicture(p);
  ASSERT_EQ(p.Request({{"cmd", "set-tool"}, {"tool", "pen"}}).value("status", ""), "ok");
  // Width does not follow pressure in proportion: 0.2 gives 0.369, while 0.9 gives 0.932. A change
  // to the pressure curve has to be carried into these numbers.
  const struct {
    double pressure, width;
  } cases[] = {{0.2, 0.369}, {0.5, 0.635}, {0.9, 0.932}};
  std::size_t n = 0;
  for (const auto& c : cases) {
    // The strokes start at heights 0.2, 0.4 and 0.6 and each falls by 0.05, so they don't meet.
    const double v = 0.2 + 0.2 * static_cast<double>(n);
    ASSERT_TRUE(Drag(p, pic.At(0.2), pic.Down(v), pic.At(0.7), pic.Down(v + 0.05), 8, {{"pressure", c.pressure}}));
    st = WaitStrokes(p, ++n);
    ASSERT_EQ(Strokes(st).size(), n);
    const json s = Strokes(st)[n - 1];
    // The pressure is constant during a drag, so the narrowest and the widest point must both have
    // the expected width.
    EXPECT_NEAR(s["w_min"].get<double>(), c.width, 1e-3) << c.pressure << ": " << s.dump();
    EXPECT_NEAR(s["w_max"].get<double>(), c.width, 1e-3) << c.pressure << ": " << s.dump();
  }
}

TEST(PaintInputE2E, ToolKeysTurnToolsOnAndOff) {
  e2e::Player p(Root("keys"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  // The keys toggle, so the test must start with no tool for the first press to turn one on.
  ASSERT_TRUE(WaitTool(p, -1).is_object());
  const struct {
    unsigned long key;
    int tool;
  } cases[] = {{XK_W, 0}, {XK_Y, 1}, {XK_R, 2}, {XK_T, 3}, {XK_E, 5}};
  for (const auto& c : cases) {
    ASSERT_TRUE(p.PressKey(c.key, ShiftMask));
    EXPECT_EQ(ToolOf(WaitTool(p, c.tool)), c.tool) << c.tool;
  }
  // The eraser's key goes back to the tool it came from; a tool's own key
  // turns it off.
  ASSERT_TRUE(p.PressKey(XK_E, ShiftMask));
  EXPECT_EQ(ToolOf(WaitTool(p, 3)), 3);
  ASSERT_TRUE(p.PressKey(XK_T, ShiftMask));
  EXPECT_EQ(ToolOf(WaitTool(p, -1)), -1);
}

TEST(PaintInputE2E, ThePensEraserEndErasesAndGivesTheToolBack) {
  e2e::Player p(Root("pen-eraser"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  const Picture pic = SettledPicture(p);
  ASSERT_EQ(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}}).value("status", ""), "ok");
  ASSERT_TRUE(Drag(p, pic.At(0.2), pic.Down(0.5), pic.At(0.8), pic.Down(0.5), 8));
  ASSERT_EQ(Strokes(WaitStrokes(p, 1)).size(), 1u);
  // The eraser end across the stroke, then the pen lifted.
  ASSERT_TRUE(Drag(p, pic.At(0.5), pic.Down(0.3), pic.At(0.5), pic.Down(0.7), 10, {{"eraser", true}}));
  const json st = WaitStrokes(p, 0);
  EXPECT_EQ(Strokes(st).size(), 0u) << st["annotations"].dump();
  EXPECT_EQ(ToolOf(WaitTool(p, 0)), 0) << "the brush comes back after the release";
}

TEST(PaintInputE2E, EscapeLeavesTheToolAndADragScrubsAgain) {
  e2e::Player p(Root("escape"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  const Picture pic = SettledPicture(p);
  ASSERT_EQ(p.Request({{"cmd", "set-tool"}, {"tool", "arrow"}}).value("status", ""), "ok");
  // Seeing the arrow active first makes the wait for -1 below prove that Escape left it, rather
  // than match a status from before the tool was set.
  ASSERT_EQ(ToolOf(WaitTool(p, 2)), 2);
  ASSERT_TRUE(p.PressKey(XK_Escape));
  EXPECT_EQ(ToolOf(WaitTool(p, -1)), -1);
  const int before = p.Request({{"cmd", "status"}})["playback"].value("currentFrame", -1);
  ASSERT_TRUE(Drag(p, pic.At(0.3), pic.Down(0.5), pic.At(0.6), pic.Down(0.5), 6));
  // Any other frame will do, since how far the drag scrubs depends on the clip and the picture's
  // width.
  const json st = p.RequestUntil(
      {{"cmd", "status"}}, [&](const json& s) { return s["playback"].value("currentFrame", -1) != before; }, 10);
  EXPECT_NE(st["playback"].value("currentFrame", -1), before) << "the drag scrubs";
  EXPECT_TRUE(Strokes(st).empty()) << "and draws nothing";
}
