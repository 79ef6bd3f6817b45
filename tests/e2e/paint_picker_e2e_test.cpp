// The colour picker and the brush cursor in the real player: "set-tool
// pipette" and a click on the clip's top half take its decoded colour, the
// tool goes back to the brush, and the next stroke is drawn in that colour,
// visible under the pointer while the button is still held; the eraser shows
// its cursor around the pointer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "paint_e2e_helpers.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using painte2e::AwaitFrames;
using painte2e::Frames;
using painte2e::Ok;
using painte2e::Strokes;
using painte2e::ToolOf;

// The saved playlist of the "pick" test goes into this directory too, beside the player's own run.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "paint_picker" / leaf).string();
}


// Pixels of the box (x0, y0)-(x1, y1) near `c`.
int NearCount(e2e::Player& p, const std::vector<unsigned char>& rgb, int w, int x0, int y0, int x1, int y1,
              const e2e::Rgb& c, int tolerance) {
  // Both ends of the box count, so a box of 3 pixels either way around a point covers 7 x 7 = 49
  // pixels.
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (e2e::Near(p.WindowPixel(rgb, w, x, y), c, tolerance)) ++n;
  return n;
}

// Compares two reads of the same window, both `w` pixels wide, and counts the pixels that differ
// clearly. Both ends of the box are included.
int ChangedCount(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int w, int x0, int y0,
                 int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // Three bytes per pixel, row after row: with w = 1000, the pixel (5, 2) starts at (2 * 1000
      // + 5) * 3 = 6015.
      const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
      // Pixels beyond the end of either buffer are passed over and so count as unchanged.
      if (i + 2 >= a.size() || i + 2 >= b.size()) continue;
      // The three channel differences are added up, so 20 + 20 + 20 = 60 is still unchanged and 61
      // is a change. This leaves out slight differences in shade.
      if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 60) ++n;
    }
  return n;
}

}  // namespace

TEST(PaintPickerE2E, ThePickedColourDrawsTheNextStrokeAndTheToolComesBack) {
  const std::string clip = e2e::FixtureClip();
  ASSERT_FALSE(clip.empty());
  const fs::path out = fs::path(Root("pick")) / "saved.vpl";
  // The directory must exist before the save at the end of the test writes into it.
  fs::create_directories(out.parent_path());
  e2e::Player p(Root("pick"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  st = p.StatusSettled([](const json& s) -> json { return s["viewport"]["picture_rect"]; });
  const json r = st["viewport"]["picture_rect"];
  const float px = r[0].get<float>(), py = r[1].get<float>(), pw = r[2].get<float>(), ph = r[3].get<float>();
  // This number chooses the frame whose colours are decoded and later the key of the saved
  // strokes, so the clip has to stay paused on it.
  const int frame = st["playback"].value("currentFrame", 0);
  const e2e::HalfColours halves = e2e::DecodedHalves(clip, frame);
  // The stroke is drawn in the top half's colour over the bottom half. If the two were alike, bare
  // picture would be counted as stroke.
  ASSERT_FALSE(e2e::Near(halves.top, halves.bottom, 60)) << "the halves must differ for the test to tell";

  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));
  // The brush must be active before the pipette, as it is the tool to be given back. Waiting for 0
  // and then for 6 also keeps the later wait for 0 from matching a status from before the switch.
  ASSERT_EQ(ToolOf(p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return ToolOf(s) == 0; }, 10)), 0);
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "pipette"}})));
  ASSERT_EQ(ToolOf(p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return ToolOf(s) == 6; }, 10)), 6);
  // A quarter of the way down is the middle of the top half, well away from the border between the
  // colours.
  ASSERT_TRUE(p.InjectClick(px + 0.5f * pw, py + 0.25f * ph));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return ToolOf(s) == 0; }, 10);
  EXPECT_EQ(ToolOf(st), 0) << "the picker gives the brush back on release";
  EXPECT_TRUE(Strokes(st).empty()) << "and draws nothing";

  // A brush stroke over the bottom half, read back before the release.
  const float y = py + 0.75f * ph;
  // This drag is written out in steps because the window has to be read while the button is still
  // down.
  ASSERT_TRUE(Ok(p.DebugMouse({{"x", px + 0.2f * pw}, {"y", y}})));
  AwaitFrames(p, 2);
  ASSERT_TRUE(Ok(p.DebugMouse({{"down", true}})));
  AwaitFrames(p, 2);
  for (int i = 1; i <= 10; ++i) {
    // The moves run from 0.26 to 0.8 of the width and pass the middle at i = 5, so the spot
    // checked at 0.5 is on the finished part of the path.
    ASSERT_TRUE(Ok(p.DebugMouse({{"x", px + (0.2f + 0.06f * static_cast<float>(i)) * pw}, {"y", y}})));
    AwaitFrames(p, 2);
  }
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  AwaitFrames(p, 3);
  ASSERT_TRUE(p.ReadWindow(w, h, rgb));
  const int mx = static_cast<int>(px + 0.5f * pw), my = static_cast<int>(y);
  EXPECT_GT(NearCount(p, rgb, w, mx - 3, my - 3, mx + 3, my + 3, halves.top, 24), 0)
      << "the stroke shows under the pointer while it is drawn";
  // The same columns 30 to 40 pixels higher must hold none of the colour, which shows that the
  // match comes from the stroke and not from the picture.
  EXPECT_EQ(NearCount(p, rgb, w, mx - 3, my - 40, mx + 3, my - 30, halves.top, 24), 0) << "and only along its path";
  ASSERT_TRUE(Ok(p.DebugMouse({{"down", false}})));
  AwaitFrames(p, 2);
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Strokes(s).size() == 1; }, 10);
  ASSERT_EQ(Strokes(st).size(), 1u);

  ASSERT_TRUE(Ok(p.Request({{"cmd", "save-playlist"}, {"path", out.string()}})));
  // With exceptions turned off, text that can't be parsed gives a discarded value, which the
  // is_object check then reports as a failure.
  const json saved = json::parse(e2e::Slurp(out), nullptr, false);
  ASSERT_TRUE(saved.is_object());
  // Saved annotations are keyed by the frame number written as text.
  const json& strokes = saved["playlist"][0]["annotations"][std::to_string(frame)]["strokes"];
  ASSERT_EQ(strokes.size(), 1u) << saved["playlist"][0]["annotations"].dump();
  const json& c = strokes[0]["color"];
  // The file keeps channels from 0 to 1, so 0.5 stands for 127.5. The margin of 6 leaves room for
  // small differences between the player's decoded colour and the test's.
  EXPECT_NEAR(c[0].get<double>() * 255.0, halves.top.r, 6) << c.dump() << " vs " << e2e::Text(halves.top);
  EXPECT_NEAR(c[1].get<double>() * 255.0, halves.top.g, 6) << c.dump();
  EXPECT_NEAR(c[2].get<double>() * 255.0, halves.top.b, 6) << c.dump();
  EXPECT_NEAR(c[3].get<double>(), 1.0, 1e-6) << "the alpha is the opacity";
}

TEST(PaintPickerE2E, TheEraserShowsItsCursorAroundThePointer) {
  e2e::Player p(Root("cursor"), {e2e::FixtureClip()});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) { return s.contains("viewport") && s["viewport"]["picture_rect"][2].get<double>() > 100; }, 20);
  p.Request({{"cmd", "pause"}});
  st = p.StatusSettled([](const json& s) -> json { return s["viewport"]["picture_rect"]; });
  const json r = st["viewport"]["picture_rect"];
  const float px = r[0].get<float>(), py = r[1].get<float>(), pw = r[2].get<float>(), ph = r[3].get<float>();
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "eraser"}})));
  const int mx = static_cast<int>(px + 0.3f * pw), my = static_cast<int>(py + 0.3f * ph);
  // The pointer off the picture first: the plain picture.
  ASSERT_TRUE(Ok(p.DebugMouse({{"x", 2}, {"y", py + 0.3f * ph}})));
  // The frames let the cursor's new place reach the window before it is read; the same wait
  // follows the move onto the picture.
  AwaitFrames(p, 3);
  int w = 0, h = 0;
  std::vector<unsigned char> plain, hover;
  ASSERT_TRUE(p.ReadWindow(w, h, plain));
  // The pointer uses the same whole-number position as the boxes below, so they are centred on it
  // exactly.
  ASSERT_TRUE(Ok(p.DebugMouse({{"x", mx}, {"y", my}})));
  AwaitFrames(p, 3);
  ASSERT_TRUE(p.ReadWindow(w, h, hover));
  // The box holds 17 x 17 = 289 pixels. A thin outline changes few of them, hence the low limit.
  EXPECT_GT(ChangedCount(plain, hover, w, mx - 8, my - 8, mx + 8, my + 8), 4) << "circles around the pointer";
  // The box starts 30 pixels right of and below the pointer. Not one pixel may differ, which holds
  // only while the clip is paused, because both reads must show the same frame.
  EXPECT_EQ(ChangedCount(plain, hover, w, mx + 30, my + 30, mx + 60, my + 60), 0) << "nothing further away";
  p.DebugMouse({{"release", true}});
}
