// The drawings of a playlist show over the picture in the viewer: frame 10's
// strokes at their places inside the picture rectangle of "status", a text
// with its outline, a stroke held for 3 frames on frames 10 to 12 only, the
// mirror after "flip", each track's drawings on its own side of a wipe at
// 0.5, and, while the clip plays, the drawings of the frame on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-viewport-drawings" / leaf).string();
}

std::string FlatClip(const std::string& name, const std::string& colour) {
  return e2e::FlatColourClip(name, colour, 640, 360, 30);
}

json Stroke(int type, std::vector<std::pair<double, double>> points, std::vector<double> colour) {
  json pts = json::array();
  for (auto [x, y] : points) pts.push_back({{"x", x}, {"y", y}});
  return {{"points", pts}, {"color", colour}, {"size", 5.0}, {"feather", 0.0}, {"type", type}};
}

const std::vector<double> kRed{1, 0, 0, 1}, kCyan{0, 1, 1, 1}, kMagenta{1, 0, 1, 1}, kGreen{0, 1, 0, 1},
    kYellow{1, 1, 0, 1}, kWhite{1, 1, 1, 1};

// Row 0 (track A): on frame 10 a red line across the left half at v 0.3,
// a magenta line across the whole picture at v 0.45 signed by "Ada
// Reviewer" in blue, a yellow text at
// (0.3, 0.62) and a cyan line held for 3 frames at v 0.85; on every frame
// f of 20 to 29 a white dot at u (f - 19.5) / 11. Row 1 (the clip put on
// B): a green line across the whole picture at v 0.55 on frame 10.
std::string WritePlaylist(const std::string& dir, const std::string& a, const std::string& b) {
  json text = Stroke(1, {{0.3, 0.62}}, kYellow);
  text["text"] = "NOTE";
  text["size"] = 12.0;  // about 40 pixels a line: drawn from the large bake
  json held = Stroke(0, {{0.6, 0.85}, {0.9, 0.85}}, kCyan);
  json signed_line = Stroke(0, {{0.0, 0.45}, {1.0, 0.45}}, kMagenta);
  signed_line["author"] = {{"name", "Ada Reviewer"}, {"rgb", "#2040ff"}};
  held["hold"] = 3;
  json frames = {{"10", {{"strokes", json::array({Stroke(0, {{0.1, 0.3}, {0.45, 0.3}}, kRed),
                                                   signed_line, text, held})}}}};
  for (int f = 20; f < 30; ++f) {
    const double u = (f - 19.5) / 11.0;
    frames[std::to_string(f)] = {{"strokes", json::array({Stroke(0, {{u, 0.1}, {u + 0.001, 0.1}}, kWhite)})}};
  }
  const json b_frames = {{"10", {{"strokes", json::array({Stroke(0, {{0.0, 0.55}, {1.0, 0.55}}, kGreen)})}}}};
  const json doc = {{"playlist", json::array({{{"path", a}, {"annotations", frames}},
                                              {{"path", b}, {"annotations", b_frames}}})},
                    {"current_idx", 0}};
  const std::string path = dir + "/drawn.vpl";
  std::ofstream(path) << doc.dump(2);
  return path;
}

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  double px = 0, py = 0, pw = 0, ph = 0;  // the picture rectangle
  e2e::Rgb At(double u, double v) const {
    const int x = std::clamp(int(px + u * pw), 0, w - 1), y = std::clamp(int(py + v * ph), 0, h - 1);
    const unsigned char* q = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    return {q[0], q[1], q[2]};
  }
  // Pixels within a few pixels of (u, v) that pass `pred`.
  int Near(double u, double v, bool (*pred)(const e2e::Rgb&), int reach = 3) const {
    int n = 0;
    const int cx = int(px + u * pw), cy = int(py + v * ph);
    for (int y = std::max(0, cy - reach); y <= std::min(h - 1, cy + reach); ++y)
      for (int x = std::max(0, cx - reach); x <= std::min(w - 1, cx + reach); ++x) {
        const unsigned char* q = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        n += pred({q[0], q[1], q[2]}) ? 1 : 0;
      }
    return n;
  }
  int Count(double u0, double v0, double u1, double v1, bool (*pred)(const e2e::Rgb&)) const {
    int n = 0;
    for (int y = std::max(0, int(py + v0 * ph)); y < std::min(h, int(py + v1 * ph)); ++y)
      for (int x = std::max(0, int(px + u0 * pw)); x < std::min(w, int(px + u1 * pw)); ++x) {
        const unsigned char* q = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        n += pred({q[0], q[1], q[2]}) ? 1 : 0;
      }
    return n;
  }
};

bool Red(const e2e::Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool Cyan(const e2e::Rgb& c) { return c.r < 60 && c.g > 200 && c.b > 200; }
bool Magenta(const e2e::Rgb& c) { return c.r > 200 && c.g < 60 && c.b > 200; }
bool Green(const e2e::Rgb& c) { return c.r < 60 && c.g > 200 && c.b < 60; }
bool Yellow(const e2e::Rgb& c) { return c.r > 200 && c.g > 200 && c.b < 60; }
bool Black(const e2e::Rgb& c) { return c.r < 40 && c.g < 40 && c.b < 40; }
bool White(const e2e::Rgb& c) { return c.r > 230 && c.g > 230 && c.b > 230; }
bool Blue(const e2e::Rgb& c) { return c.r < 90 && c.g < 110 && c.b > 200; }

// Window pixels of [x0, x1) x [y0, y1) that pass `pred`.
int WindowCount(const Shot& s, int x0, int y0, int x1, int y1, bool (*pred)(const e2e::Rgb&)) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(s.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(s.w, x1); ++x) {
      const unsigned char* q = &s.rgb[(static_cast<std::size_t>(y) * s.w + x) * 3];
      n += pred({q[0], q[1], q[2]}) ? 1 : 0;
    }
  return n;
}

// The window with the picture rectangle of the status read just before,
// once the frame on screen is `frame` (any frame for -1).
Shot Read(e2e::Player& p, int frame) {
  Shot s;
  const json st = p.RequestUntil(
      {{"cmd", "status"}},
      [frame](const json& j) {
        return j["viewport"]["picture_rect"].is_array() && j["viewport"]["picture_rect"][2].get<double>() > 10 &&
               (frame < 0 || j["viewport"].value("frame_a", -1) == frame);
      },
      20);
  if (frame >= 0 && st["viewport"].value("frame_a", -1) != frame) return s;
  const json& r = st["viewport"]["picture_rect"];
  s.px = r[0].get<double>();
  s.py = r[1].get<double>();
  s.pw = r[2].get<double>();
  s.ph = r[3].get<double>();
  // The frame drawn after the status was read is the one read back.
  p.RequestUntil({{"cmd", "status"}}, [](const json&) { return true; }, 2);
  if (!p.ReadWindow(s.w, s.h, s.rgb)) s.w = 0;
  return s;
}

// The clip is on screen at its first frame (a seek before that is undone
// by the load).
void WaitLoaded(e2e::Player& p) {
  const json st = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& j) { return j["viewport"].value("frame_a", -1) == 0; }, 30);
  ASSERT_EQ(st["viewport"].value("frame_a", -1), 0) << st["viewport"].dump();
}

bool Seek(e2e::Player& p, int frame) { return p.Request({{"cmd", "seek"}, {"frame", frame}})["status"] == "ok"; }

class ViewportDrawingsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = FlatClip("flat_grey_640x360_30f", "0x808080");
    b_ = FlatClip("flat_dark_640x360_30f", "0x404040");
    ASSERT_FALSE(a_.empty());
    ASSERT_FALSE(b_.empty());
  }
  std::string a_, b_;
};

}  // namespace

TEST_F(ViewportDrawingsE2E, StrokesAtTheirPlacesHeldFramesTextAndFlip) {
  const std::string root = Root("places");
  fs::remove_all(root);
  fs::create_directories(root);
  e2e::Player p(root + "/player", {WritePlaylist(root, a_, b_)});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  WaitLoaded(p);
  ASSERT_TRUE(Seek(p, 10));
  Shot s = Read(p, 10);
  ASSERT_GT(s.w, 0) << "frame 10 never came on screen";

  // The red line lies along v 0.3 from u 0.1 to 0.45 and nowhere else.
  for (double u : {0.12, 0.2, 0.3, 0.43}) EXPECT_GT(s.Near(u, 0.3, Red), 0) << "red line at u " << u;
  EXPECT_EQ(s.Near(0.3, 0.36, Red), 0) << "below the line";
  EXPECT_EQ(s.Count(0.5, 0.2, 1.0, 0.4, Red), 0) << "right of its end";
  EXPECT_EQ(s.Count(0.0, 0.0, 0.08, 1.0, Red), 0) << "left of its start";
  EXPECT_EQ(s.Count(-0.2, -0.2, 1.2, 0.25, Red), 0) << "above it, inside or outside the picture";
  EXPECT_GT(s.Near(0.95, 0.45, Magenta), 0);
  // The text below and right of its anchor, yellow with a black outline.
  EXPECT_GT(s.Count(0.3, 0.62, 0.6, 0.8, Yellow), 20);
  EXPECT_GT(s.Count(0.29, 0.61, 0.6, 0.8, Black), 20) << "the text's outline";
  EXPECT_EQ(s.Count(0.0, 0.5, 0.28, 0.8, Yellow), 0) << "nothing left of its anchor";
  EXPECT_GT(s.Near(0.75, 0.85, Cyan), 0) << "the held stroke on its own frame";

  for (int frame : {11, 12, 13}) {
    ASSERT_TRUE(Seek(p, frame));
    const Shot f = Read(p, frame);
    ASSERT_GT(f.w, 0) << frame;
    EXPECT_EQ(f.Near(0.75, 0.85, Cyan) > 0, frame < 13) << "held for 3 frames, frame " << frame;
    EXPECT_EQ(f.Count(0.0, 0.0, 1.0, 1.0, Red), 0) << "frame 10's own strokes stay on frame 10";
    const json hold = p.Request({{"cmd", "status"}})["paint_over"]["hold"];
    EXPECT_EQ(hold["held_frames"], json::array({1, 0})) << hold.dump();
    EXPECT_EQ(hold["drawn"][0], frame < 13 ? 1 : 0) << hold.dump();
  }
  const json masks = p.Request({{"cmd", "status"}})["paint_over"]["masks"];
  EXPECT_GE(masks.value("built_total", 0), 3) << masks.dump();
  EXPECT_GE(masks.value("kept", 0), 3) << masks.dump();
  EXPECT_EQ(masks["live"].value("active", true), false) << masks.dump();

  // The pointer resting on the signed line shows its author in a tag of
  // the author's colour below and right of the pointer; off it, no tag.
  ASSERT_TRUE(Seek(p, 10));
  Shot before = Read(p, 10);
  ASSERT_GT(before.w, 0);
  const int mx = int(before.px + 0.7 * before.pw), my = int(before.py + 0.45 * before.ph);
  EXPECT_EQ(WindowCount(before, mx, my, mx + 200, my + 80, Blue), 0);
  ASSERT_TRUE(p.MovePointer(mx, my));
  Shot tagged;
  for (int i = 0; i < 50; ++i) {
    tagged = Read(p, 10);
    if (WindowCount(tagged, mx + 14, my + 18, mx + 200, my + 60, Blue) > 100) break;
  }
  EXPECT_GT(WindowCount(tagged, mx + 14, my + 18, mx + 200, my + 60, Blue), 100) << "the author's tag";
  EXPECT_EQ(WindowCount(tagged, mx - 200, my - 80, mx, my - 4, Blue), 0) << "nothing above or left of the pointer";
  ASSERT_TRUE(p.MovePointer(mx, int(before.py + 0.2 * before.ph)));
  Shot away;
  for (int i = 0; i < 50; ++i) {
    away = Read(p, 10);
    if (WindowCount(away, mx + 14, my + 18, mx + 200, my + 60, Blue) == 0) break;
  }
  EXPECT_EQ(WindowCount(away, 0, 0, away.w, away.h, Blue), 0) << "no tag off the strokes";

  ASSERT_EQ(p.Request({{"cmd", "flip"}})["status"], "ok");
  const json flipped = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& j) { return j["viewport"].value("flip_h", false); }, 10);
  ASSERT_TRUE(flipped["viewport"].value("flip_h", false)) << flipped["viewport"].dump();
  // The status can tell the flip before the flipped picture is presented.
  Shot m;
  for (int i = 0; i < 50; ++i) {
    m = Read(p, 10);
    ASSERT_GT(m.w, 0);
    if (m.Near(0.8, 0.3, Red) > 0) break;
  }
  for (double u : {0.12, 0.2, 0.3, 0.43}) EXPECT_GT(m.Near(1.0 - u, 0.3, Red), 0) << "mirrored at u " << 1.0 - u;
  EXPECT_EQ(m.Count(0.0, 0.2, 0.5, 0.4, Red), 0) << "nothing left where it was";
  EXPECT_GT(m.Count(0.7, 0.62, 1.0, 0.8, Yellow), 20) << "the text's anchor mirrors, the text reads on";
  EXPECT_EQ(m.Count(0.0, 0.5, 0.68, 0.8, Yellow), 0);
  EXPECT_GT(m.Near(0.25, 0.85, Cyan), 0);

  EXPECT_TRUE(p.Request({{"cmd", "quit"}}).is_object());
  EXPECT_EQ(p.WaitExit(20), 0) << p.Output();
}

TEST_F(ViewportDrawingsE2E, EachTrackOnItsSideOfTheWipe) {
  const std::string root = Root("wipe");
  fs::remove_all(root);
  fs::create_directories(root);
  e2e::Player p(root + "/player", {WritePlaylist(root, a_, b_)});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  WaitLoaded(p);
  ASSERT_TRUE(Seek(p, 10));
  const Shot alone = Read(p, 10);
  ASSERT_GT(alone.w, 0);
  EXPECT_GT(alone.Near(0.25, 0.45, Magenta), 0);
  EXPECT_GT(alone.Near(0.75, 0.45, Magenta), 0) << "A alone: the whole line";
  EXPECT_EQ(alone.Count(0.0, 0.0, 1.0, 1.0, Green), 0) << "B's drawings are not shown without B";

  ASSERT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", b_}})["status"], "ok");
  ASSERT_EQ(p.Request({{"cmd", "set-wipe"}, {"position", 0.5}, {"angle", 0.0}})["status"], "ok");
  const json st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& j) { return j["playback"].value("ab_mode", false) && j["viewport"].value("frame_a", -1) == 10; },
      20);
  ASSERT_TRUE(st["playback"].value("ab_mode", false)) << st["playback"].dump();
  // B's picture on its side: the dark clip right of the divider.
  Shot w;
  for (int i = 0; i < 100; ++i) {
    w = Read(p, 10);
    ASSERT_GT(w.w, 0);
    const e2e::Rgb right = w.At(0.75, 0.7);
    if (right.r < 0x60 && w.Near(0.75, 0.55, Green) > 0) break;
  }
  EXPECT_GT(w.Near(0.25, 0.45, Magenta), 0) << "A's line left of the divider";
  EXPECT_EQ(w.Count(0.52, 0.4, 1.0, 0.5, Magenta), 0) << "and nowhere right of it";
  EXPECT_GT(w.Near(0.75, 0.55, Green), 0) << "B's line right of the divider";
  EXPECT_EQ(w.Count(0.0, 0.5, 0.48, 0.6, Green), 0) << "and nowhere left of it";

  EXPECT_TRUE(p.Request({{"cmd", "quit"}}).is_object());
  EXPECT_EQ(p.WaitExit(20), 0) << p.Output();
}

TEST_F(ViewportDrawingsE2E, WhilePlayingTheDrawingsFollowTheirFrames) {
  const std::string root = Root("play");
  fs::remove_all(root);
  fs::create_directories(root);
  e2e::Player p(root + "/player", {WritePlaylist(root, a_, b_)});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  WaitLoaded(p);
  ASSERT_TRUE(Seek(p, 20));
  ASSERT_GT(Read(p, 20).w, 0);
  ASSERT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
  // Each frame from 20 on shows one dot, at its own place; between 20 and
  // 29 the dots seen move on as the clip plays.
  std::set<int> seen;
  for (int i = 0; i < 60 && seen.size() < 3; ++i) {
    const Shot s = Read(p, -1);
    ASSERT_GT(s.w, 0);
    int dots = 0, at = -1;
    for (int f = 20; f < 30; ++f) {
      if (s.Near((f - 19.5) / 11.0, 0.1, White, 4) > 0) {
        ++dots;
        at = f;
      }
    }
    EXPECT_LE(dots, 1) << "one frame's dot at a time";
    if (dots == 1) seen.insert(at);
  }
  EXPECT_GE(seen.size(), 3u) << "the dots moved on with the frames";
  const json masks = p.Request({{"cmd", "status"}})["paint_over"]["masks"];
  EXPECT_GT(masks.value("warmed_total", 0), 0) << "masks of the frames ahead were made while playing: "
                                                << masks.dump();
  ASSERT_EQ(p.Request({{"cmd", "pause"}})["status"], "ok");
  ASSERT_TRUE(Seek(p, 24));
  const Shot still = Read(p, 24);
  ASSERT_GT(still.w, 0);
  for (int f = 20; f < 30; ++f)
    EXPECT_EQ(still.Near((f - 19.5) / 11.0, 0.1, White, 4) > 0, f == 24) << "frame 24 shows its own dot only, " << f;

  EXPECT_TRUE(p.Request({{"cmd", "quit"}}).is_object());
  EXPECT_EQ(p.WaitExit(20), 0) << p.Output();
}
