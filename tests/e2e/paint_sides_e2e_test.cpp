// Who and where a stroke drawn with the pointer belongs to, in the real
// player: with a second clip on track B and a wipe at 0.5 a stroke drawn
// right of the divider is B's and one drawn left of it A's, Ctrl+Z undoing
// on the track last drawn on; a circle chosen by its key; and new strokes
// signed with the profile's name, or with nobody when that name is the
// system login.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>
#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "paint_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using painte2e::Ok;
using painte2e::Strokes;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "paint_sides" / leaf).string();
}

std::string FlatClip(const std::string& name, const std::string& colour) {
  return e2e::FlatColourClip(name, colour, 320, 240, 24);
}


// Holds the picture's rectangle on screen. X and Y turn a share of the picture, 0 to 1, into a
// screen position: with x at 100 and w at 640, X(0.6) is 100 + 0.6 * 640 = 484. The tests aim the
// pointer with them and so don't depend on the window's size.
struct Picture {
  float x = 0, y = 0, w = 0, h = 0;
  float X(float u) const { return x + u * w; }
  float Y(float v) const { return y + v * h; }
};

Picture Settled(e2e::Player& p) {
  // The rectangle's third entry is its width, and a width over 100 is taken as a picture that is
  // really laid out. The contains check comes first because indexing a const json by an absent key
  // is undefined.
  p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  // Paused before the rectangle is read, so that the strokes drawn next all fall on one frame.
  p.Request({{"cmd", "pause"}});
  const json st = p.StatusSettled([](const json& s) -> json { return s["viewport"]["picture_rect"]; });
  const json r = st["viewport"]["picture_rect"];
  return {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
}

// Waits for exact counts on both tracks, so a stroke that lands on the wrong side never satisfies
// it. It asserts nothing itself; callers check the counts on the status they get back.
json WaitCounts(e2e::Player& p, std::size_t a, std::size_t b) {
  return p.RequestUntil(
      {{"cmd", "status"}}, [&](const json& s) { return Strokes(s, "a").size() == a && Strokes(s, "b").size() == b; },
      20);
}

}  // namespace

TEST(PaintSidesE2E, AStrokeBelongsToTheSideOfTheWipeItWasDrawnOn) {
  const std::string b = FlatClip("flat_dark_320x240_24f", "0x404040");
  ASSERT_FALSE(b.empty());
  e2e::Player p(Root("wipe"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  Settled(p);
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-track-b"}, {"path", b}})));
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-wipe"}, {"position", 0.5}, {"angle", 0.0}})));
  // The wipe has two sides to tell apart once A/B mode is on, so the test waits for it before it
  // measures or draws anything.
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& j) { return j["playback"].value("ab_mode", false); }, 20);
  ASSERT_TRUE(st["playback"].value("ab_mode", false)) << st["playback"].dump();
  // Measured after B and the wipe are in place, since the drags below need the rectangle as it
  // stands now and not the one from the start.
  const Picture pic = Settled(p);
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));

  // The whole drag, 0.6 to 0.9, stays right of the divider at 0.5, so which side owns it doesn't
  // depend on whether the first or the last point decides.
  ASSERT_TRUE(p.InjectDrag(pic.X(0.6f), pic.Y(0.5f), pic.X(0.9f), pic.Y(0.6f), 8));
  st = WaitCounts(p, 0, 1);
  ASSERT_EQ(Strokes(st, "b").size(), 1u) << st["annotations"].dump();
  EXPECT_TRUE(Strokes(st, "a").empty());
  EXPECT_EQ(Strokes(st, "b")[0]["track"], "B");
  // Stroke points are shares of the picture, so the first one should read 0.6, the place of the
  // press, give or take 0.02.
  EXPECT_NEAR(Strokes(st, "b")[0]["first"][0].get<double>(), 0.6, 0.02);

  ASSERT_TRUE(p.InjectDrag(pic.X(0.1f), pic.Y(0.5f), pic.X(0.4f), pic.Y(0.6f), 8));
  st = WaitCounts(p, 1, 1);
  ASSERT_EQ(Strokes(st, "a").size(), 1u) << st["annotations"].dump();
  EXPECT_EQ(Strokes(st, "a")[0]["track"], "A");

  // Ctrl+Z acts on the track last drawn on: A, then B after a press there.
  ASSERT_TRUE(p.PressKey(XK_z, ControlMask));
  // A falls from one stroke to none while B keeps its own. An undo on the wrong track would give 1
  // and 0 and run the wait out.
  st = WaitCounts(p, 0, 1);
  EXPECT_EQ(Strokes(st, "a").size(), 0u) << st["annotations"].dump();
  ASSERT_TRUE(p.InjectDrag(pic.X(0.7f), pic.Y(0.2f), pic.X(0.8f), pic.Y(0.3f), 4));
  // B has to reach two strokes before the next undo. Otherwise the wait for (0, 1) below would be
  // met by the state from before this drag.
  st = WaitCounts(p, 0, 2);
  ASSERT_TRUE(p.PressKey(XK_z, ControlMask));
  st = WaitCounts(p, 0, 1);
  EXPECT_EQ(Strokes(st, "b").size(), 1u) << st["annotations"].dump();
}

TEST(PaintSidesE2E, NewStrokesAreSignedWithTheProfilesNameButNotTheLogin) {
  const passwd* pw = getpwuid(getuid());
  // getpwuid may return null, which leaves the login empty. The assertion then stops the test,
  // because an empty user_name would no longer try the login case.
  const std::string login = pw && pw->pw_name ? pw->pw_name : "";
  ASSERT_FALSE(login.empty());
  const struct {
    std::string name;
    std::string author;  // "" no author
  } cases[] = {{"Reviewer Ray", "Reviewer Ray"}, {login, ""}};
  for (const auto& c : cases) {
    // The directories are told apart by the length of the expected author, 12 for "Reviewer Ray"
    // and 0 for none. A new case needs an author of another length, or it shares a home with an
    // earlier one.
    const std::string home = e2e::FreshDir(Root("home-" + std::to_string(c.author.size())));
    fs::create_directories(e2e::ConfigOf(home).parent_path());
    // The unnamed stream closes at the end of the statement, so the settings are complete on disk
    // before the player below starts with this home.
    std::ofstream(e2e::ConfigOf(home)) << json{{"start_playback_on_open", false}, {"user_name", c.name}}.dump()
                                       << "\n";
    // "Tool: Circle" has no chord of its own: F7 here.
    std::ofstream(e2e::ConfigOf(home).parent_path() / "keymap.json") << R"({"version": 5, "106": {"key": 578}})";
    const fs::path out = fs::path(home) / "saved.vpl";
    e2e::Player p(Root("run-" + std::to_string(c.author.size())), home, {}, {e2e::FixtureClip()}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    const Picture pic = Settled(p);
    ASSERT_TRUE(p.PressKey(XK_F7));
    // The default -9 stands for an absent key and can't be taken for a real answer: 3 is the tool
    // awaited here, and -1 is what the laser test reads once its tool is left.
    const json tool = p.RequestUntil(
        {{"cmd", "status"}}, [](const json& s) { return s["timeline_ui"].value("active_tool", -9) == 3; }, 20);
    ASSERT_EQ(tool["timeline_ui"].value("active_tool", -9), 3) << c.name;
    ASSERT_TRUE(p.InjectDrag(pic.X(0.3f), pic.Y(0.3f), pic.X(0.6f), pic.Y(0.7f), 6));
    const json st = WaitCounts(p, 1, 0);
    ASSERT_EQ(Strokes(st, "a").size(), 1u) << c.name;
    ASSERT_TRUE(Ok(p.Request({{"cmd", "save-playlist"}, {"path", out.string()}})));
    // With exceptions turned off, text that doesn't parse gives a discarded value, which is not an
    // object, so the next line fails the test instead of a throw ending it.
    const json saved = json::parse(e2e::Slurp(out), nullptr, false);
    ASSERT_TRUE(saved.is_object());
    const json& drawn = saved["playlist"][0]["annotations"];
    ASSERT_EQ(drawn.size(), 1u) << drawn.dump();
    // The annotations are an object keyed by frame. The size check above leaves one entry, so it
    // is taken without knowing which frame the player paused on.
    const json& s = drawn.begin().value()["strokes"][0];
    EXPECT_EQ(s.value("type", -1), 3) << s.dump();
    EXPECT_EQ(s.value("shape_type", -1), 1) << "a circle: " << s.dump();
    // The two saved points span the drag: 0.6 - 0.3 = 0.3 of the width.
    EXPECT_NEAR(s["points"][1]["x"].get<double>() - s["points"][0]["x"].get<double>(), 0.3, 0.02) << s.dump();
    if (c.author.empty())
      EXPECT_FALSE(s.contains("author")) << "the login name signs nothing: " << s.dump();
    else
      EXPECT_EQ(s["author"].value("name", ""), c.author) << s.dump();
  }
}

TEST(PaintSidesE2E, ShiftMakesTheShapeASquareOnScreen) {
  e2e::Player p(Root("square"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const Picture pic = Settled(p);
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "rect"}})));
  // Shift goes down before the drag and up after it, so it is held at the press and at the release
  // alike.
  ASSERT_TRUE(Ok(p.DebugMouse({{"shift", true}})));
  // The pointer covers 0.5 of the width and 0.2 of the height. On a picture of 640 by 360 that is
  // 320 by 72 pixels, far from a square unless Shift evens the sides.
  ASSERT_TRUE(p.InjectDrag(pic.X(0.2f), pic.Y(0.2f), pic.X(0.7f), pic.Y(0.4f), 6));
  p.DebugMouse({{"shift", false}});
  const json st = WaitCounts(p, 1, 0);
  ASSERT_EQ(Strokes(st, "a").size(), 1u);
  const json s = Strokes(st, "a")[0];
  EXPECT_EQ(s["type"], 3);
  // Shares of width and of height aren't comparable on a picture that isn't square, so both are
  // turned into pixels first.
  const double w = (s["last"][0].get<double>() - s["first"][0].get<double>()) * pic.w;
  const double h = (s["last"][1].get<double>() - s["first"][1].get<double>()) * pic.h;
  // Without this lower bound a shape collapsed to a point would pass as a square, 0 being near 0.
  EXPECT_GT(w, 20.0) << s.dump();
  EXPECT_NEAR(std::abs(w), std::abs(h), 1.5) << "equal sides in screen pixels: " << s.dump();
}

// A drag sampled frame by frame, as a hand moves.
bool SlowDrag(e2e::Player& p, float x0, float y0, float x1, float y1, int steps) {
  auto frames = [&p] { return p.Request({{"cmd", "status"}})["redraw"].value("frames", 0L); };
  // Waits until n more frames are drawn than at the call. SlowDrag does this after each pointer
  // request, so that a position is seen by the player before the next one replaces it.
  auto await = [&](int n) {
    const long start = frames();
    p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s["redraw"].value("frames", 0L) >= start + n; }, 10);
  };
  // The pointer is put in place before the button goes down, so the press lands on the start of
  // the drag.
  if (!Ok(p.DebugMouse({{"x", x0}, {"y", y0}}))) return false;
  await(2);
  if (!Ok(p.DebugMouse({{"down", true}}))) return false;
  await(2);
  // Starts at 1 because the press already stands at the start, and ends with t at exactly 1. From
  // 0.2 to 0.8 in 6 steps the pointer moves 0.1 of the picture at a time.
  for (int i = 1; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    if (!Ok(p.DebugMouse({{"x", x0 + (x1 - x0) * t}, {"y", y0 + (y1 - y0) * t}}))) return false;
    await(2);
  }
  if (!Ok(p.DebugMouse({{"down", false}}))) return false;
  await(2);
  const bool ok = Ok(p.DebugMouse({{"release", true}}));
  await(2);
  return ok;
}

TEST(PaintSidesE2E, ADragWithTheLaserNeverScrubs) {
  e2e::Player p(Root("laser"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const Picture pic = Settled(p);
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "laser"}})));
  const json before = p.Request({{"cmd", "status"}});
  ASSERT_TRUE(SlowDrag(p, pic.X(0.2f), pic.Y(0.5f), pic.X(0.8f), pic.Y(0.5f), 6));
  json st = p.Request({{"cmd", "status"}});
  EXPECT_EQ(st["playback"]["currentFrame"], before["playback"]["currentFrame"]);
  EXPECT_EQ(st["playback"]["state"], "paused");
  EXPECT_TRUE(Strokes(st, "a").empty());
  // With the laser left, the same drag scrubs.
  ASSERT_TRUE(p.PressKey(XK_Escape));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["timeline_ui"].value("active_tool", -9) == -1; },
                      10);
  ASSERT_EQ(st["timeline_ui"].value("active_tool", -9), -1);
  ASSERT_TRUE(SlowDrag(p, pic.X(0.2f), pic.Y(0.5f), pic.X(0.8f), pic.Y(0.5f), 6));
  // This second half shows that the drag is able to scrub, without which an unchanged frame under
  // the laser would prove nothing.
  const json moved = p.RequestUntil(
      {{"cmd", "status"}},
      [&](const json& s) { return s["playback"]["currentFrame"] != before["playback"]["currentFrame"]; }, 10);
  EXPECT_NE(moved["playback"]["currentFrame"], before["playback"]["currentFrame"]);
}
