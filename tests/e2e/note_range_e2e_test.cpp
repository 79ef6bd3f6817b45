// A note that covers frames 10 to 20 in the real player: its band on the
// timeline ruler over those frames, a click on it loops that passage, and the
// next and previous annotated-frame keys (Ctrl with the frame-step keys) jump
// between the frames that carry drawings.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-note-range" / leaf).string();
}

bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }
int Frame(const json& st) { return st["playback"].value("currentFrame", -1); }

json Brush() {
  return json::parse(R"({"color":[1.0,0.25,0.0,1.0],"points":[{"x":0.1,"y":0.1},{"x":0.2,"y":0.2}],
      "size":4.0,"track":"A","type":0})");
}

json Band(const json& s) {
  if (!s.contains("timeline_ui") || !s["timeline_ui"].contains("note_bands")) return nullptr;
  return s["timeline_ui"]["note_bands"]["ruler"];
}

class NoteRangeE2E : public ::testing::Test {
 protected:
  std::unique_ptr<e2e::Player> Open(const std::string& leaf) {
    const std::string clip = e2e::FrameCodedClip("drawings_640x360_48f.mp4", 640, 360, "24", 48);
    if (clip.empty()) return nullptr;
    const std::string root = Root(leaf);
    fs::remove_all(root);
    fs::create_directories(root);
    const json doc = {{"playlist",
                       {{{"path", clip},
                         {"is_video", true},
                         {"notes", "Edge flickers here"},
                         {"note_in", 10},
                         {"note_out", 20},
                         {"annotations", {{"5", {{"strokes", {Brush()}}}}, {"30", {{"strokes", {Brush()}}}}}}}}}};
    std::ofstream(root + "/review.vpl") << doc.dump(2);
    auto p = e2e::StartWithTallTimeline(root, clip);
    if (!p->Connect(30)) return nullptr;
    if (!Ok(p->Request({{"cmd", "load-playlist"}, {"path", root + "/review.vpl"}}, 30))) return nullptr;
    p->Request({{"cmd", "pause"}});
    return p;
  }
};

TEST_F(NoteRangeE2E, BandOverTheRangeLoopsItsPassageOnAClick) {
  auto p = Open("band");
  ASSERT_TRUE(p);
  // The band and the ruler stay put over two statuses.
  json last;
  json st = p->RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    const json b = Band(s);
    if (!b.is_object() || !b.value("drawn", false)) return false;
    const bool same = b == last;
    last = b;
    return same;
  }, 30);
  const json band = Band(st);
  ASSERT_TRUE(band.is_object() && band.value("drawn", false)) << st["timeline_ui"].dump();
  const json& r = band["rect"];
  const double x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
  // Over frames 10 to 20 of the 48: 11 frames' width, starting 10 frames in.
  const json geom = st["timeline_ui"]["ruler"];
  ASSERT_TRUE(geom.is_object()) << st["timeline_ui"].dump();
  const json& strip = geom["band"];
  const double sx0 = strip[0], sx1 = strip[2];
  const double w = sx1 - sx0;
  EXPECT_NEAR(x0, sx0 + 10.0 * w / 48.0, 1.5) << band.dump() << " strip " << strip.dump();
  EXPECT_NEAR(x1, sx0 + 21.0 * w / 48.0, 1.5) << band.dump() << " strip " << strip.dump();

  // Its colour differs from the ruler beside it, at the same height.
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p->ReadWindow(width, height, rgb));
  auto at = [&](double x, double y) {
    const size_t i = (static_cast<size_t>(std::lround(y)) * width + static_cast<size_t>(std::lround(x))) * 3;
    return std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]};
  };
  const double ym = 0.5 * (y0 + y1);
  const std::vector<int> inside = at(0.5 * (x0 + x1), ym), outside = at(sx0 + 35.0 * w / 48.0, ym);
  EXPECT_NE(inside, outside) << "the band is drawn in its own colour";

  // A click on it: in 10, out 20, looping, playing inside the passage.
  ASSERT_TRUE(p->InjectClickRect(r));
  st = p->RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["playback"].value("in_point", -1) == 10 && s["playback"].value("out_point", -1) == 20 &&
           s["playback"].value("state", "") == "playing";
  }, 20);
  EXPECT_EQ(st["playback"].value("in_point", -1), 10) << st["playback"].dump();
  EXPECT_EQ(st["playback"].value("out_point", -1), 20);
  EXPECT_EQ(st["timeline_ui"].value("loop", ""), "Shot");
  EXPECT_NE(p->Log().find("[Notes] row 0: its note's passage plays in a loop (10-20)"), std::string::npos);
  // Playback goes round the passage: every code read back lies in 10..20,
  // and it comes back to the start after reaching the end.
  bool seen_end = false, wrapped = false;
  for (int n = 0; n < 400 && !wrapped; ++n) {
    int fw = 0, fh = 0;
    std::vector<unsigned char> pix;
    if (!p->ReadWindow(fw, fh, pix)) continue;
    const int code = e2e::FrameCodeOnScreen(pix, fw, fh);
    if (code < 0) continue;
    EXPECT_GE(code, 10);
    EXPECT_LE(code, 20);
    if (code >= 19) seen_end = true;
    if (seen_end && code <= 12) wrapped = true;
  }
  EXPECT_TRUE(wrapped) << "the passage loops";
}

TEST_F(NoteRangeE2E, CtrlFrameStepKeysJumpBetweenDrawnFrames) {
  auto p = Open("keys");
  ASSERT_TRUE(p);
  // The playlist's clip takes the row's range when it has loaded: the points
  // are set once its picture is on screen.
  ASSERT_TRUE(Ok(p->Request({{"cmd", "seek"}, {"frame", 12}})));
  ASSERT_TRUE(e2e::ShowsFrameCode(*p, 12, 20));
  ASSERT_TRUE(Ok(p->Request({{"cmd", "set-in"}, {"frame", 2}})));
  ASSERT_TRUE(Ok(p->Request({{"cmd", "set-out"}, {"frame", 40}})));
  const json at = p->RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return Frame(s) == 12 && s["playback"].value("in_point", -1) == 2 && s["playback"].value("out_point", -1) == 40;
  }, 20);
  ASSERT_EQ(at["playback"].value("out_point", -1), 40) << at["playback"].dump();
  struct Step {
    unsigned long key;
    int want;
  };
  // Drawings on 5 and 30, the in and out points on 2 and 40; the ends stay.
  for (const Step& s : std::vector<Step>{{XK_Right, 30}, {XK_Right, 40}, {XK_Right, 40}, {XK_Left, 30},
                                         {XK_Left, 5}, {XK_Left, 2}, {XK_Left, 2}}) {
    ASSERT_TRUE(p->PressKey(s.key, ControlMask));
    const json st = p->RequestUntil({{"cmd", "status"}}, [&](const json& x) { return Frame(x) == s.want; }, 20);
    EXPECT_EQ(Frame(st), s.want) << "key " << s.key;
    EXPECT_TRUE(e2e::ShowsFrameCode(*p, s.want, 20)) << s.want;
  }
}

}  // namespace

namespace {

// At the essential level the transport strip carries the band too: over
// frames 10 to 20 of the strip, reported as "essential".
TEST_F(NoteRangeE2E, EssentialStripShowsTheBandOverTheRange) {
  auto p = Open("essential");
  ASSERT_TRUE(p);
  ASSERT_TRUE(Ok(p->Request({{"cmd", "set-ui-level"}, {"value", "essential"}})));
  json last;
  json st = p->RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    if (!s.contains("timeline_ui") || !s["timeline_ui"].contains("note_bands")) return false;
    const json b = s["timeline_ui"]["note_bands"]["essential"];
    const json& ess = s["ui_level_ui"]["essential"];
    if (!b.is_object() || !ess.is_object() || !ess["transport"].is_object()) return false;
    const json now = {b, ess["transport"]["bar"]};
    const bool same = now == last;
    last = now;
    return same;
  }, 30);
  const json band = st["timeline_ui"]["note_bands"]["essential"];
  ASSERT_TRUE(band.is_object() && band.value("drawn", false)) << st["timeline_ui"]["note_bands"].dump();
  const json bar = st["ui_level_ui"]["essential"]["transport"]["bar"];
  ASSERT_TRUE(bar.is_array()) << st["ui_level_ui"].dump();
  const double bx0 = bar[0], bx1 = bar[2], w = bx1 - bx0;
  const json& r = band["rect"];
  EXPECT_NEAR(r[0].get<double>(), bx0 + 10.0 * w / 48.0, 1.5) << band.dump() << " bar " << bar.dump();
  EXPECT_NEAR(r[2].get<double>(), bx0 + 21.0 * w / 48.0, 1.5) << band.dump() << " bar " << bar.dump();
  EXPECT_NEAR(r[1].get<double>(), bar[1].get<double>(), 0.5);
}

}  // namespace
