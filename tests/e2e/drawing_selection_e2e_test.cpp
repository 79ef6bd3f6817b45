// Selecting drawings on the real player: a marquee, Delete and Ctrl+Z, a drag that
// moves the picked stroke, select all and the nudge keys, copy on one frame
// and paste on another (authorless strokes signed with the profile's name),
// clearing a frame, the lasso by its outline, and a paint tool letting the
// selection go. Each gesture is checked in the saved playlist.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-selection" / leaf).string();
}

fs::path ProfileOf(const std::string& home) { return fs::path(home) / "config" / "vestrel-review"; }

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }

json Stroke(int type, double x0, double y0, double x1, double y1, const std::string& author) {
  json s = {{"color", {1.0, 0.0, 0.0, 1.0}}, {"size", 5.0}, {"type", type}, {"shape_type", 0},
            {"track", "A"}, {"points", {{{"x", x0}, {"y", y0}}, {{"x", x1}, {"y", y1}}}}};
  if (!author.empty()) s["author"] = {{"name", author}};
  return s;
}

// Two lines on the left (y 0.25 and 0.5) and a rectangle on the right, on frame 10.
json Playlist(const std::string& clip) {
  return {{"playlist",
           {{{"path", clip},
             {"is_video", true},
             {"annotations",
              {{"10",
                {{"strokes",
                  {Stroke(0, 0.1, 0.25, 0.3, 0.25, "Ann"), Stroke(0, 0.1, 0.5, 0.3, 0.5, ""),
                   Stroke(3, 0.6, 0.6, 0.8, 0.8, "Ann")}}}}}}}}}};
}

struct Session {
  std::unique_ptr<e2e::Player> p;
  fs::path vpl, out;
  double x = 0, y = 0, w = 0, h = 0;  // the picture on screen

  json StatusWhen(const std::function<bool(const json&)>& ok) { return p->RequestUntil({{"cmd", "status"}}, ok, 20); }
  json Selection() { return p->Request({{"cmd", "status"}})["paint_over"]["selection"]; }
  // The picture point (u, v) in window pixels.
  float X(double u) const { return float(x + u * w); }
  float Y(double v) const { return float(y + v * h); }

  bool Seek(int frame) {
    p->Request({{"cmd", "pause"}});
    p->Request({{"cmd", "seek"}, {"frame", frame}});
    const json st = StatusWhen([frame](const json& s) {
      return s["playback"].value("currentFrame", -1) == frame && s["annotations"]["a"].value("frame", -1) == frame;
    });
    return st["playback"].value("currentFrame", -1) == frame;
  }
  bool Load() {
    if (!Ok(p->Request({{"cmd", "load-playlist"}, {"path", vpl.string()}}, 30))) return false;
    if (!Seek(10)) return false;
    const json st = StatusWhen([](const json& s) {
      const json& r = s["viewport"]["picture_rect"];
      return r.is_array() && r.size() == 4 && r[2].get<double>() > 10;
    });
    const json& r = st["viewport"]["picture_rect"];
    x = r[0].get<double>(), y = r[1].get<double>(), w = r[2].get<double>(), h = r[3].get<double>();
    return true;
  }
  // The frames of the playlist as saved now.
  json Saved() {
    if (!Ok(p->Request({{"cmd", "save-playlist"}, {"path", out.string()}}))) return json();
    const json doc = json::parse(ReadText(out), nullptr, false);
    return doc.is_object() ? doc["playlist"][0]["annotations"] : json();
  }
  json Indices(size_t n) {
    return StatusWhen([n](const json& s) { return s["paint_over"]["selection"]["indices"].size() == n; })["paint_over"]
                 ["selection"]["indices"];
  }
};

double Px(const json& stroke, int point, const char* axis) { return stroke["points"][point][axis].get<double>(); }

TEST(DrawingSelectionE2E, GesturesAndKeysEditTheSavedDrawings) {
  const std::string clip = e2e::FrameCodedClip("selection_640x360_48f.mp4", 640, 360, "24", 48);
  ASSERT_FALSE(clip.empty());
  const std::string home = Root("home");
  fs::remove_all(home);
  fs::create_directories(ProfileOf(home));
  std::ofstream(ProfileOf(home) / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false, "user_name": "Reviewer Ray"})" << "\n";
  // The selecting modes have no default chord: F7 lasso, F8 rectangle.
  std::ofstream(ProfileOf(home) / "keymap.json") << R"({"version": 5, "108": {"key": 578}, "107": {"key": 579}})";
  Session s;
  s.vpl = fs::path(Root("files")) / "three.vpl";
  s.out = fs::path(Root("files")) / "saved.vpl";
  fs::remove_all(Root("files"));
  fs::create_directories(Root("files"));
  std::ofstream(s.vpl) << Playlist(clip).dump(2);
  s.p = std::make_unique<e2e::Player>(Root("run"), home, std::vector<std::string>{}, std::vector<std::string>{clip},
                                      true);
  ASSERT_TRUE(s.p->Connect(30)) << s.p->Output();
  ASSERT_TRUE(s.Load());
  e2e::Player& p = *s.p;

  // Select: the toolbar's cursor, Shift+Q or "set-tool select" all keep it.
  ASSERT_TRUE(p.PressKey(XK_q, ShiftMask));
  json st = s.StatusWhen([](const json& r) { return r["paint_over"].value("select_kept", false); });
  ASSERT_TRUE(st["paint_over"].value("select_kept", false)) << "Shift+Q chose Select";
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "select"}})));

  // A drag on the first line picks and moves it by the drag over the picture's size.
  ASSERT_TRUE(p.InjectDrag(s.X(0.2), s.Y(0.25), s.X(0.2) + 40, s.Y(0.25) + 30, 6));
  EXPECT_EQ(s.Indices(1), json({0}));
  json saved = s.Saved();
  ASSERT_EQ(saved["10"]["strokes"].size(), 3u) << saved.dump();
  EXPECT_NEAR(Px(saved["10"]["strokes"][0], 0, "x"), 0.1 + 40 / s.w, 1e-3);
  EXPECT_NEAR(Px(saved["10"]["strokes"][0], 0, "y"), 0.25 + 30 / s.h, 1e-3);
  EXPECT_NEAR(Px(saved["10"]["strokes"][1], 0, "x"), 0.1, 1e-6) << "the other line stayed";

  // The pointer's shape follows the handle under it.
  const json sel = s.StatusWhen([](const json& r) { return r["paint_over"]["selection"]["handles"].size() == 9; })
                       ["paint_over"]["selection"];
  ASSERT_EQ(sel["handles"].size(), 9u) << sel.dump();
  const struct {
    const char* handle;
    const char* cursor;
  } shapes[] = {{"top_left", "nwse"}, {"top_right", "nesw"}, {"right", "ew"}, {"bottom", "ns"}, {"pivot", "all"}};
  for (const auto& c : shapes) {
    const json& h = sel["handles"][c.handle];
    ASSERT_TRUE(Ok(p.DebugMouse({{"x", h[0]}, {"y", h[1]}})));
    const json at = s.StatusWhen([&](const json& r) { return r["paint_over"]["selection"]["cursor"] == c.cursor; });
    EXPECT_EQ(at["paint_over"]["selection"]["cursor"], c.cursor) << "handle " << c.handle;
  }
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));

  // Ctrl+A takes all three; Alt+Right three times and Shift+Alt+Down move them 3 and 10 pixels.
  ASSERT_TRUE(p.PressKey(XK_a, ControlMask));
  EXPECT_EQ(s.Indices(3), json({0, 1, 2}));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(p.PressKey(XK_Right, Mod1Mask));
  ASSERT_TRUE(p.PressKey(XK_Down, ShiftMask | Mod1Mask));
  st = s.StatusWhen([](const json& r) {
    const json& a = r["annotations"]["a"]["strokes"];
    return a.size() == 3 && a[1]["first"][1].get<double>() > 0.5 + 5.0 / 360;
  });
  saved = s.Saved();
  EXPECT_NEAR(Px(saved["10"]["strokes"][1], 0, "x"), 0.1 + 3 / s.w, 1e-3);
  EXPECT_NEAR(Px(saved["10"]["strokes"][1], 0, "y"), 0.5 + 10 / s.h, 1e-3);
  EXPECT_NEAR(Px(saved["10"]["strokes"][2], 1, "x"), 0.8 + 3 / s.w, 1e-3);

  // Ctrl+C on frame 10, Ctrl+V on frame 20: the same points, the authorless line signed.
  ASSERT_TRUE(p.PressKey(XK_c, ControlMask));
  s.StatusWhen([](const json& r) { return r["paint_bar"]["clipboard"].value("strokes", 0) == 3; });
  ASSERT_TRUE(s.Seek(20));
  ASSERT_TRUE(p.PressKey(XK_v, ControlMask));
  st = s.StatusWhen([](const json& r) { return r["annotations"]["a"]["strokes"].size() == 3; });
  ASSERT_EQ(st["annotations"]["a"]["strokes"].size(), 3u);
  saved = s.Saved();
  ASSERT_EQ(saved["20"]["strokes"].size(), 3u) << saved.dump();
  EXPECT_EQ(saved["20"]["strokes"][0]["points"], saved["10"]["strokes"][0]["points"]);
  EXPECT_EQ(saved["20"]["strokes"][0]["author"]["name"], "Ann");
  EXPECT_EQ(saved["20"]["strokes"][1]["author"]["name"], "Reviewer Ray");
  EXPECT_FALSE(saved["10"]["strokes"][1].contains("author")) << "the original stays authorless";

  // Ctrl+Shift+X clears frame 10 in one undo step.
  ASSERT_TRUE(s.Seek(10));
  ASSERT_TRUE(p.PressKey(XK_x, ControlMask | ShiftMask));
  st = s.StatusWhen([](const json& r) { return r["annotations"]["a"]["strokes"].empty(); });
  EXPECT_TRUE(st["annotations"]["a"]["strokes"].empty());
  const int undo_before = st["annotations"]["a"].value("undo", -1);
  saved = s.Saved();
  EXPECT_TRUE(!saved.contains("10") || saved["10"]["strokes"].empty()) << saved.dump();
  EXPECT_EQ(saved["20"]["strokes"].size(), 3u);
  EXPECT_GE(undo_before, 1);

  // Afresh: a lasso round the second line alone takes it by its outline.
  ASSERT_TRUE(s.Load());
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "select"}})));
  ASSERT_TRUE(p.PressKey(XK_F7));
  s.StatusWhen([](const json& r) { return r["paint_over"]["selection"].value("mode", "") == "lasso"; });
  const float lasso[][2] = {{0.05f, 0.40f}, {0.35f, 0.40f}, {0.35f, 0.60f}, {0.05f, 0.60f}, {0.05f, 0.41f}};
  ASSERT_TRUE(Ok(p.DebugMouse({{"x", s.X(lasso[0][0])}, {"y", s.Y(lasso[0][1])}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"down", true}})));
  // Each corner is seen by a drawn frame of its own before the next one.
  size_t drawn = 1;  // the press point
  for (size_t k = 1; k < sizeof lasso / sizeof lasso[0]; ++k) {
    const float* pt = lasso[k];
    ASSERT_TRUE(Ok(p.DebugMouse({{"x", s.X(pt[0])}, {"y", s.Y(pt[1])}})));
    ++drawn;
    const json at = s.StatusWhen([drawn](const json& r) {
      return r["paint_over"]["selection"].value("lasso_points", size_t(0)) >= drawn;
    });
    ASSERT_GE(at["paint_over"]["selection"].value("lasso_points", size_t(0)), drawn) << "corner " << drawn;
  }
  ASSERT_TRUE(Ok(p.DebugMouse({{"down", false}})));
  ASSERT_TRUE(Ok(p.DebugMouse({{"release", true}})));
  EXPECT_EQ(s.Indices(1), json({1})) << "the lasso holds only the second line";

  // Back to the rectangle: a marquee round both lines and Delete leave the rectangle.
  ASSERT_TRUE(p.PressKey(XK_F8));
  s.StatusWhen([](const json& r) { return r["paint_over"]["selection"].value("mode", "") == "rectangle"; });
  ASSERT_TRUE(p.InjectDrag(s.X(0.05), s.Y(0.15), s.X(0.4), s.Y(0.6), 6));
  EXPECT_EQ(s.Indices(2), json({0, 1}));
  ASSERT_TRUE(p.PressKey(XK_Delete));
  st = s.StatusWhen([](const json& r) { return r["annotations"]["a"]["strokes"].size() == 1; });
  ASSERT_EQ(st["annotations"]["a"]["strokes"].size(), 1u);
  EXPECT_EQ(st["annotations"]["a"]["strokes"][0]["type"], 3);
  EXPECT_EQ(st["annotations"]["a"].value("undo", 0), 1) << "one undo step brings both back";
  EXPECT_EQ(st["paint_over"]["selection"]["let_go"].value("why", ""), "deleted");
  saved = s.Saved();
  ASSERT_EQ(saved["10"]["strokes"].size(), 1u);
  // Ctrl+Z brings both back.
  ASSERT_TRUE(p.PressKey(XK_z, ControlMask));
  st = s.StatusWhen([](const json& r) { return r["annotations"]["a"]["strokes"].size() == 3; });
  ASSERT_EQ(st["annotations"]["a"]["strokes"].size(), 3u);
  saved = s.Saved();
  ASSERT_EQ(saved["10"]["strokes"].size(), 3u);
  EXPECT_NEAR(Px(saved["10"]["strokes"][1], 0, "y"), 0.5, 1e-6);

  // Any paint tool lets the selection go.
  ASSERT_TRUE(p.PressKey(XK_a, ControlMask));
  s.Indices(3);
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));
  st = s.StatusWhen([](const json& r) { return r["paint_over"]["selection"]["indices"].empty(); });
  EXPECT_TRUE(st["paint_over"]["selection"]["indices"].empty());
  EXPECT_EQ(st["paint_over"]["selection"]["let_go"].value("why", ""), "no longer on screen");
}

// A thick white line across the picture at height v.
json Band(double v) {
  json b = Stroke(0, 0.1, v, 0.9, v, "");
  b["color"] = {1.0, 1.0, 1.0, 1.0};
  b["size"] = 30.0;
  return b;
}

struct Pixel {
  int r = 0, g = 0, b = 0;
};

TEST(DrawingSelectionE2E, TheOnionKeyGhostsTheNeighboursAndTheShowKeyHidesEverything) {
  const std::string clip = e2e::FrameCodedClip("selection_640x360_48f.mp4", 640, 360, "24", 48);
  ASSERT_FALSE(clip.empty());
  const std::string home = Root("onion-home");
  fs::remove_all(home);
  fs::create_directories(ProfileOf(home));
  std::ofstream(ProfileOf(home) / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false})" << "\n";
  // Onion skin on F9, show / hide on F10.
  std::ofstream(ProfileOf(home) / "keymap.json") << R"({"version": 5, "109": {"key": 580}, "110": {"key": 581}})";
  // Frames 8, 9, 11 and 12 each draw a band of their own; frame 10 its own band.
  const double at[] = {0.15, 0.3, 0.45, 0.6, 0.75};  // frames 8, 9, 10, 11, 12
  json frames = json::object();
  for (int k = 0; k < 5; ++k) frames[std::to_string(8 + k)] = {{"strokes", {Band(at[k])}}};
  Session s;
  s.vpl = fs::path(Root("onion-files")) / "bands.vpl";
  s.out = fs::path(Root("onion-files")) / "saved.vpl";
  fs::remove_all(Root("onion-files"));
  fs::create_directories(Root("onion-files"));
  std::ofstream(s.vpl) << json({{"playlist", {{{"path", clip}, {"is_video", true}, {"annotations", frames}}}}}).dump();
  s.p = std::make_unique<e2e::Player>(Root("onion-run"), home, std::vector<std::string>{},
                                      std::vector<std::string>{clip}, true);
  ASSERT_TRUE(s.p->Connect(30)) << s.p->Output();
  ASSERT_TRUE(s.Load());
  e2e::Player& p = *s.p;
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 10, 20));

  // The viewer's pixel at the picture point (0.5, v), read back.
  auto read = [&](std::vector<Pixel>& out) {
    int w = 0, h = 0, x0 = 0, y0 = 0;
    std::vector<unsigned char> rgb;
    if (!p.ReadViewer(w, h, rgb, &x0, &y0)) return false;
    out.clear();
    for (double v : at) {
      const int x = int(s.X(0.5)) - x0, y = int(s.Y(v)) - y0;
      if (x < 0 || y < 0 || x >= w || y >= h) return false;
      const unsigned char* q = &rgb[size_t((y * w + x) * 3)];
      out.push_back({q[0], q[1], q[2]});
    }
    return true;
  };
  std::vector<Pixel> before, ghosts, hidden;
  // The status can show frame 10 a few frames before a busy machine's
  // read-back does.
  for (int tries = 0; tries < 100; ++tries) {
    ASSERT_TRUE(read(before));
    if (before[2].r + before[2].g + before[2].b > 3 * 230) break;
  }
  EXPECT_GT(before[2].r + before[2].g + before[2].b, 3 * 230) << "frame 10's own band is white";

  ASSERT_TRUE(p.PressKey(XK_F9));
  // Wait for the nearest ghost (frame 9, the earlier side) to turn red.
  for (int tries = 0; tries < 100; ++tries) {
    ASSERT_TRUE(read(ghosts));
    if (ghosts[1].r > ghosts[1].g + 40) break;
  }
  EXPECT_GT(ghosts[1].r, ghosts[1].g + 40) << "frame 9 is ghosted in red";
  EXPECT_GT(ghosts[0].r - ghosts[0].g, before[0].r - before[0].g + 15) << "frame 8, fainter, in red";
  EXPECT_GT(ghosts[3].g, ghosts[3].r + 40) << "frame 11 is ghosted in green";
  EXPECT_GT(ghosts[4].g - ghosts[4].r, before[4].g - before[4].r + 15) << "frame 12, fainter, in green";

  ASSERT_TRUE(p.PressKey(XK_F10));
  for (int tries = 0; tries < 100; ++tries) {
    ASSERT_TRUE(read(hidden));
    if (hidden[2].r + hidden[2].g + hidden[2].b < 3 * 200) break;
  }
  EXPECT_LT(hidden[2].r + hidden[2].g + hidden[2].b, 3 * 200) << "frame 10's band is hidden";
  for (int k : {0, 1, 3, 4}) {
    EXPECT_NEAR(hidden[size_t(k)].r, before[size_t(k)].r, 12) << "no ghost at band " << k;
    EXPECT_NEAR(hidden[size_t(k)].g, before[size_t(k)].g, 12) << "no ghost at band " << k;
  }
}

}  // namespace
