// The Steps view in the real player, on a shot filed as
// seq010/sh020/<department>/<version>/: a red Anim movie, a green Lighting
// EXR sequence and blue Comp movies, each frame with a white bar whose place
// gives its number. "steps-of" lists the shot's steps from the Version
// Board the pipeline pushed,
// "find-by-name" stacks them beside the playlist, and the grid shows each
// step's own picture at the playhead's frame; the commands edit the stack
// and refuse with their reasons.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Q(const std::string& s) { return "'" + s + "'"; }

// A movie of `frames` frames in `colour`, 320x180, the white bar at x = 10·n (its time times 240).
bool MakeMovie(const fs::path& file, const std::string& colour, int frames) {
  fs::create_directories(file.parent_path());
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " + Q("color=c=" + colour + ":s=320x180:r=24") +
                          " -f lavfi -i " + Q("color=c=white:s=20x180:r=24") + " -filter_complex " +
                          Q("[0][1]overlay=x='t*240':y=0") + " -frames:v " + std::to_string(frames) +
                          " -c:v mjpeg -q:v 2 " + Q(file.string());
  return std::system(cmd.c_str()) == 0;
}

// An EXR sequence from 1001 in linear (0, 0.5, 0), 160x90, the bar at x = 5·n.
bool MakeSequence(const fs::path& folder, const std::string& stem, int frames) {
  fs::create_directories(folder);
  for (int n = 0; n < frames; ++n) {
    const std::string file = (folder / (stem + "." + std::to_string(1001 + n) + ".exr")).string();
    const std::string box = std::to_string(5 * n) + ",0," + std::to_string(5 * n + 9) + ",89";
    const std::string cmd = "oiiotool --pattern constant:color=0,0.5,0 160x90 3 --box:color=1,1,1:fill=1 " + box +
                            " -d half -o " + Q(file) + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
  }
  return true;
}

struct ShotTree {
  fs::path shot;
  std::string anim, lighting, comp1, comp2;
};

ShotTree MakeTree(const std::string& leaf) {
  const fs::path root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-steps" / leaf;
  fs::remove_all(root);
  ShotTree t;
  t.shot = root / "show" / "seq010" / "sh020";
  t.anim = (t.shot / "anim" / "v003" / "sh020_anim_v003.mov").string();
  t.lighting = (t.shot / "lighting" / "v001" / "sh020_lgt_v001.1001.exr").string();
  t.comp1 = (t.shot / "comp" / "v001" / "sh020_comp_v001.mov").string();
  t.comp2 = (t.shot / "comp" / "v002" / "sh020_comp_v002.mov").string();
  if (!MakeMovie(t.anim, "red", 24) || !MakeSequence(t.shot / "lighting" / "v001", "sh020_lgt_v001", 16) ||
      !MakeMovie(t.comp1, "0x000080", 24) || !MakeMovie(t.comp2, "blue", 24))
    t.shot.clear();
  return t;
}

// The pipeline's board of the shot: every department with its versions.
bool PushBoard(e2e::Player& p, const ShotTree& t) {
  auto v = [](const char* name, const std::string& path) {
    return json{{"version", name}, {"path", path}, {"playlist", false}};
  };
  const json shot = {{"name", "sh020"},
                     {"departments",
                      {{"anim", json::array({v("v003", t.anim)})},
                       {"lighting", json::array({v("v001", t.lighting)})},
                       {"comp", json::array({v("v001", t.comp1), v("v002", t.comp2)})}}}};
  const json r = p.Request({{"cmd", "build-matrix"}, {"sequence", "seq010"}, {"shots", json::array({shot})}});
  return r.value("status", "") == "ok";
}

json Steps(e2e::Player& p, const json& members = json::object()) {
  json r = {{"cmd", "steps"}};
  for (auto it = members.begin(); it != members.end(); ++it) r[it.key()] = it.value();
  return p.Request(r);
}

json StepsBlockUntil(e2e::Player& p, const std::function<bool(const json&)>& pred) {
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s.contains("steps") && pred(s["steps"]); },
                        30)["steps"];
}

std::vector<std::string> StepNames(const json& block) {
  std::vector<std::string> out;
  for (const json& s : block["steps"]) out.push_back(s.value("name", ""));
  return out;
}

bool PanesAll(const json& block, int wanted, const char* state) {
  if (!block["panes"].is_array() || block["panes"].size() != 3) return false;
  for (const json& p : block["panes"])
    if (p.value("wanted", -2) != wanted || p.value("drawn", -2) != wanted || p.value("state", "") != state)
      return false;
  return true;
}

// Every pane shows the frame it wants, or has none to show.
bool PanesSettled(const json& block) {
  if (!block["panes"].is_array() || block["panes"].size() != 3) return false;
  for (const json& p : block["panes"]) {
    const int wanted = p.value("wanted", -2);
    const bool exact = wanted >= 0 && p.value("drawn", -2) == wanted && p.value("state", "") == "exact";
    if (!exact && !(wanted == -1 && p.value("state", "") == "none")) return false;
  }
  return true;
}

// The window's colour at a fraction of a pane's picture (the picture is
// 16:9, fitted and centred in the pane's box).
e2e::Rgb PanePixel(e2e::Player& p, const std::vector<unsigned char>& rgb, int width, const json& box, float fx,
                   float fy) {
  const float x0 = box[0].get<float>(), y0 = box[1].get<float>(), x1 = box[2].get<float>(), y1 = box[3].get<float>();
  float w = x1 - x0, h = y1 - y0, px = x0, py = y0;
  if (w / h > 16.0f / 9.0f) {
    px += (w - h * 16.0f / 9.0f) / 2;
    w = h * 16.0f / 9.0f;
  } else {
    py += (h - w * 9.0f / 16.0f) / 2;
    h = w * 9.0f / 16.0f;
  }
  return p.WindowPixel(rgb, width, int(px + fx * w), int(py + fy * h));
}

}  // namespace

TEST(StepsViewE2E, GridShowsEveryStepOfTheShotWithItsOwnFrame) {
  const ShotTree t = MakeTree("grid");
  ASSERT_FALSE(t.shot.empty()) << "fixtures could not be written";
  e2e::Player p(t.shot.parent_path().parent_path().parent_path().string() + "/player", {t.comp2});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "set-ui-level"}, {"value", "complete"}})["status"], "ok");
  ASSERT_EQ(p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["playback"].value("out_point", 0) == 23;
  }, 30)["playback"].value("out_point", 0), 23);

  // Opening the view makes the playlist on screen the first step.
  ASSERT_EQ(p.Request({{"cmd", "view"}, {"layout", "steps"}})["status"], "ok");
  json block = StepsBlockUntil(p, [](const json& b) { return b.value("active", false); });
  ASSERT_EQ(block["steps"].size(), 1u) << block.dump();
  EXPECT_EQ(block["steps"][0]["source"], "current");
  EXPECT_EQ(block["clock"], 0);

  // The shot's steps, from the board.
  ASSERT_TRUE(PushBoard(p, t));
  const json of = p.RequestUntil({{"cmd", "steps-of"}}, [](const json& r) { return r.value("found", 0) == 3; }, 30);
  ASSERT_EQ(of.value("found", 0), 3) << of.dump();
  EXPECT_EQ(of["shot"], "sh020");
  EXPECT_EQ(of["sequence"], "seq010");
  ASSERT_EQ(of["steps"].size(), 3u);
  EXPECT_EQ(of["steps"][0]["name"], "Anim");
  EXPECT_EQ(of["steps"][1]["name"], "Lighting");  // "lighting" folder, Lighting step
  EXPECT_EQ(of["steps"][2]["name"], "Comp");
  EXPECT_EQ(of["current_step"], 2);
  const json& comp = of["steps"][2];
  ASSERT_EQ(comp["versions"].size(), 2u);
  EXPECT_EQ(comp["versions"][0]["name"], "v001");
  EXPECT_EQ(comp["versions"][1]["playlist_row"], 0);
  EXPECT_EQ(comp["default_version"], 1);  // the row on screen

  // Found by name: the other steps line up with the playlist.
  json r = Steps(p, {{"action", "find-by-name"}});
  ASSERT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(StepNames(r), (std::vector<std::string>{"Anim", "Lighting", "Comp"}));
  EXPECT_EQ(r["steps"][0]["source"], "found by name");
  EXPECT_EQ(r["clock"], 2);
  EXPECT_EQ(r["current"], 2);
  EXPECT_EQ(r["steps"][2]["track"], 0);
  EXPECT_EQ(r["steps"][0]["track"], 1);
  // One step at a time: track B is to show the neighbour step's version.
  EXPECT_EQ(r["b"]["path"], t.lighting);

  ASSERT_EQ(Steps(p, {{"action", "display"}, {"value", "layout"}})["display"], "layout");
  block = StepsBlockUntil(p, [](const json& b) { return PanesAll(b, 0, "exact"); });
  ASSERT_TRUE(PanesAll(block, 0, "exact")) << block.dump();
  ASSERT_FALSE(block["bar"].is_null());
  EXPECT_EQ(block["bar"]["buttons"].size(), 3u);

  struct Expect {
    e2e::Rgb colour;
  } colours[] = {{{254, 0, 0}}, {{0, 128, 0}}, {{0, 0, 254}}};
  auto check_frame = [&](int frame) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(p.ReadWindow(w, h, rgb));
    for (int i = 0; i < 3; ++i) {
      const json& box = block["panes"][i]["box"];
      const e2e::Rgb away = PanePixel(p, rgb, w, box, 0.8f, 0.35f);
      EXPECT_TRUE(e2e::Near(away, colours[i].colour, 45)) << "pane " << i << " " << e2e::Text(away);
      // The white bar stands where this frame's number puts it.
      const float bar = (10.0f * frame + 10.0f) / 320.0f;
      const e2e::Rgb on_bar = PanePixel(p, rgb, w, box, bar, 0.35f);
      EXPECT_TRUE(e2e::Near(on_bar, {255, 255, 255}, 45)) << "pane " << i << " frame " << frame << " " << e2e::Text(on_bar);
      const float off = frame == 0 ? 0.5f : 0.03f;
      const e2e::Rgb off_bar = PanePixel(p, rgb, w, box, off, 0.35f);
      EXPECT_TRUE(e2e::Near(off_bar, colours[i].colour, 45)) << "pane " << i << " frame " << frame << " " << e2e::Text(off_bar);
    }
  };
  check_frame(0);

  // The panes follow the playhead in lockstep.
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 10}})["status"], "ok");
  block = StepsBlockUntil(p, [](const json& b) { return PanesAll(b, 10, "exact"); });
  ASSERT_TRUE(PanesAll(block, 10, "exact")) << block.dump();
  check_frame(10);

  // Playing, the gate holds the playhead until every pane's next frame is
  // there: the first step forward waits, and at a pause every pane shows
  // the frame the playhead rests on.
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 0}})["status"], "ok");
  StepsBlockUntil(p, [](const json& b) { return PanesAll(b, 0, "exact"); });
  ASSERT_EQ(p.Request({{"cmd", "play"}})["status"], "ok");
  block = StepsBlockUntil(p, [](const json& b) { return b["gate"].value("waits", 0) >= 1 && b["panes"][0].value("wanted", 0) >= 4; });
  EXPECT_GE(block["gate"]["waits"].get<int>(), 1) << block.dump();
  ASSERT_EQ(p.Request({{"cmd", "pause"}})["status"], "ok");
  const json paused = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["playback"].value("state", "") == "paused" && PanesSettled(s["steps"]) &&
           s["steps"]["panes"][0].value("wanted", -9) == s["playback"].value("currentFrame", -8);
  }, 30);
  EXPECT_FALSE(paused["steps"]["gate"]["waiting"]);
  EXPECT_EQ(paused["steps"]["panes"][0]["wanted"], paused["playback"]["currentFrame"]);

  // Beyond the sequence's 16 frames its pane has no frame and says so.
  ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", 20}})["status"], "ok");
  block = StepsBlockUntil(p, [](const json& b) {
    return b["panes"].size() == 3 && b["panes"][0].value("wanted", -2) == 20 && b["panes"][1].value("wanted", -2) == -1;
  });
  ASSERT_EQ(block["panes"][1]["wanted"], -1) << block.dump();
  EXPECT_EQ(block["panes"][1]["state"], "none");

  // A click on a pane shows its step; the Grid button goes back to one step.
  ASSERT_TRUE(p.InjectClickRect(block["panes"][0]["box"]));
  block = StepsBlockUntil(p, [](const json& b) { return b.value("current", -1) == 0; });
  EXPECT_EQ(block["current"], 0);
  EXPECT_TRUE(block["steps"][0]["on_screen"]);
  ASSERT_TRUE(p.InjectClickRect(block["bar"]["grid"]));
  block = StepsBlockUntil(p, [](const json& b) { return b.value("display", "") == "stack"; });
  EXPECT_EQ(block["display"], "stack");
  EXPECT_TRUE(StepsBlockUntil(p, [](const json& b) { return b["panes"].empty(); })["panes"].empty());

  // Leaving the layout ends the view; the stack stays for the next time.
  ASSERT_EQ(p.Request({{"cmd", "view"}, {"layout", "picture"}})["status"], "ok");
  block = StepsBlockUntil(p, [](const json& b) { return !b.value("active", true); });
  EXPECT_FALSE(block["active"]);
  EXPECT_EQ(block["steps"].size(), 3u);
  EXPECT_NE(p.Log().find("[Steps] off"), std::string::npos);
}

// The colour in the middle of the viewer, between the bar's places.
e2e::Rgb ViewerColour(e2e::Player& p, float fx) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadViewer(w, h, rgb)) return {-1, -1, -1};
  return p.WindowPixel(rgb, w, int(fx * w), h / 2);
}

bool ViewerShows(e2e::Player& p, const e2e::Rgb& colour) {
  for (int i = 0; i < 200; ++i) {
    if (e2e::Near(ViewerColour(p, 0.8f), colour, 45)) return true;
    p.Request({{"cmd", "status"}});
  }
  return false;
}

TEST(StepsViewE2E, OneStepAtATimeShowsTheStepOnTrackBAndGivesCompareBack) {
  const ShotTree t = MakeTree("one-step");
  ASSERT_FALSE(t.shot.empty()) << "fixtures could not be written";
  e2e::Player p(t.shot.parent_path().parent_path().parent_path().string() + "/player", {t.comp2});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["playback"].value("out_point", 0) == 23;
  }, 30)["playback"].value("out_point", 0), 23);
  ASSERT_TRUE(ViewerShows(p, {0, 0, 254}));
  ASSERT_EQ(p.Request({{"cmd", "view"}, {"layout", "steps"}})["status"], "ok");
  ASSERT_TRUE(PushBoard(p, t));
  p.RequestUntil({{"cmd", "steps-of"}}, [](const json& r) { return r.value("found", 0) == 3; }, 30);
  ASSERT_EQ(Steps(p, {{"action", "find-by-name"}})["status"], "ok");

  // The playlist on screen shown, plain look: A alone, the neighbour loaded on B.
  json block = StepsBlockUntil(p, [&](const json& b) { return b["b"].value("asked", "") == t.lighting; });
  EXPECT_EQ(block["b"]["step"], 1);
  EXPECT_TRUE(block["sound"]["a"]);
  EXPECT_FALSE(block["sound"]["b"]);
  EXPECT_TRUE(ViewerShows(p, {0, 0, 254}));

  // Another step on screen: its version fills the viewer, with its sound.
  ASSERT_EQ(Steps(p, {{"action", "set-current"}, {"step", 0}})["status"], "ok");
  block = StepsBlockUntil(p, [&](const json& b) { return b["b"].value("asked", "") == t.anim && b["b"].value("ready", false); });
  EXPECT_EQ(block["b"]["path"], t.anim);
  EXPECT_FALSE(block["sound"]["a"]);
  EXPECT_TRUE(block["sound"]["b"]);
  // Track B holds the step's clip and the compare shows B alone (the viewer
  // draws track B by these switches).
  json status = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["playback"].value("ab_mode", false) && s["playback"].value("ab_view", "") == "b";
  }, 20);
  EXPECT_TRUE(status["playback"]["ab_mode"]);
  EXPECT_EQ(status["playback"]["ab_view"], "b");

  // The difference look compares the step with the playlist.
  ASSERT_EQ(Steps(p, {{"action", "look"}, {"value", "difference"}})["look"], "difference");
  status = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s["playback"].value("ab_view", "") == "difference";
  }, 20);
  EXPECT_EQ(status["playback"]["ab_view"], "difference");

  // Up and Down step through the steps, round the stack; the compare key
  // switches the look between plain and wipe.
  ASSERT_EQ(Steps(p, {{"action", "look"}, {"value", "stack"}})["look"], "stack");
  ASSERT_TRUE(p.PressKey(XK_Up));
  EXPECT_EQ(StepsBlockUntil(p, [](const json& b) { return b.value("current", -1) == 1; })["current"], 1);
  ASSERT_TRUE(p.PressKey(XK_Down));
  EXPECT_EQ(StepsBlockUntil(p, [](const json& b) { return b.value("current", -1) == 0; })["current"], 0);
  ASSERT_TRUE(p.PressKey(XK_Down));
  EXPECT_EQ(StepsBlockUntil(p, [](const json& b) { return b.value("current", -1) == 2; })["current"], 2);
  ASSERT_TRUE(p.PressKey(XK_w));
  EXPECT_EQ(StepsBlockUntil(p, [](const json& b) { return b.value("look", "") == "wipe"; })["look"], "wipe");

  // Leaving gives the compare state back: compare off, B emptied.
  ASSERT_EQ(p.Request({{"cmd", "view"}, {"layout", "picture"}})["status"], "ok");
  status = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !s["steps"].value("active", true); }, 20);
  EXPECT_FALSE(status["playback"]["ab_mode"]);
  EXPECT_TRUE(ViewerShows(p, {0, 0, 254}));
}

TEST(StepsViewE2E, CommandsEditTheStackAndRefuseWithTheirReasons) {
  const ShotTree t = MakeTree("commands");
  ASSERT_FALSE(t.shot.empty()) << "fixtures could not be written";
  e2e::Player p(t.shot.parent_path().parent_path().parent_path().string() + "/player", {t.comp2, t.comp1});
  ASSERT_TRUE(p.Connect(30)) << p.Output();

  json r = Steps(p);
  ASSERT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["current"], -1);
  EXPECT_EQ(r["steps"], json::array());
  EXPECT_EQ(r["marks"], (json{{"lines", 0}, {"differing", 0}, {"missing", 0}, {"listed", json::array()}}));
  EXPECT_TRUE(r["bar"].is_null());

  // Sending before the view was opened is refused.
  r = Steps(p, {{"action", "send"}, {"lines", {0}}, {"value", "new"}});
  EXPECT_EQ(r["reason"], "open View > Steps first: the playlist on screen becomes the first step");

  struct Refusal {
    json request;
    std::string reason;
  } refusals[] = {
      {{{"action", "Build"}},
       "unknown action \"Build\" (status, build, add, find-by-name, set-current, look, rename, remove, move, clear, "
       "display, send, undo)"},
      {{{"action", "build"}, {"steps", json::array()}}, "steps must be an array of 1 to 6 steps"},
      {{{"action", "set-current"}, {"step", 9}}, "step 9 is not in 0..5"},
  };
  for (const Refusal& c : refusals) {
    r = Steps(p, c.request);
    EXPECT_EQ(r["status"], "error") << c.request.dump();
    EXPECT_EQ(r["reason"], c.reason) << c.request.dump();
  }

  // A whole stack from media paths and the playlist on screen.
  r = Steps(p, {{"action", "build"},
                {"steps", {{{"rows", {t.anim, t.anim}}}, {{"current", true}}, {{"rows", {t.lighting}}, {"name", "Lighting"}}}}});
  ASSERT_EQ(r["status"], "ok") << r.dump();
  // The playlist's step is named by the word its rows share.
  EXPECT_EQ(StepNames(r), (std::vector<std::string>{"Anim", "Comp", "Lighting"}));
  EXPECT_EQ(r["current"], 1);  // the playlist on screen
  EXPECT_EQ(r["clock"], 1);
  EXPECT_EQ(r["marks"]["lines"], 2);
  EXPECT_EQ(r["marks"]["missing"], 1);
  EXPECT_EQ(r["line_mark"], "");
  EXPECT_EQ(r["marks"]["listed"][0]["line"], 1);

  r = Steps(p, {{"action", "set-current"}, {"step", 5}});
  EXPECT_EQ(r["reason"], "no step 5");
  r = Steps(p, {{"action", "rename"}, {"step", 1}, {"name", "anim"}});
  ASSERT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["steps"][1]["name"], "anim 2");
  r = Steps(p, {{"action", "move"}, {"step", 2}, {"by", 1}});
  EXPECT_EQ(r["reason"], "step 2 cannot move there");
  r = Steps(p, {{"action", "move"}, {"step", 0}, {"by", 1}});
  ASSERT_EQ(r["status"], "ok");
  EXPECT_EQ(StepNames(r), (std::vector<std::string>{"anim 2", "Anim", "Lighting"}));
  EXPECT_EQ(r["clock"], 0);
  EXPECT_EQ(r["current"], 0);

  ASSERT_EQ(p.Request({{"cmd", "view"}, {"layout", "steps"}})["status"], "ok");
  StepsBlockUntil(p, [](const json& b) { return b.value("active", false); });
  // Sends: not into the playlist on screen; into a new step, then taken back.
  r = Steps(p, {{"action", "send"}, {"lines", {1}}, {"step", 0}});
  EXPECT_EQ(r["reason"], "\"anim 2\" is the playlist on screen");
  r = Steps(p, {{"action", "send"}, {"lines", {7}}, {"step", 1}});
  EXPECT_EQ(r["reason"], "line 8 is not a row of the playlist on screen");
  r = Steps(p, {{"action", "send"}, {"lines", {1}}, {"value", "new"}, {"name", "Older comp"}});
  ASSERT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(StepNames(r).back(), "Older comp");
  EXPECT_EQ(r["steps"][3]["rows"], 2u);
  EXPECT_EQ(r["send"]["last"]["filled"], 1);
  EXPECT_TRUE(r["send"]["undo_armed"]);
  EXPECT_EQ(r["send"]["toast"], "Sent 1 row(s) to Older comp");
  r = Steps(p, {{"action", "undo"}});
  ASSERT_EQ(r["status"], "ok");
  EXPECT_EQ(r["steps"].size(), 3u);
  EXPECT_FALSE(r["send"]["undo_armed"]);
  EXPECT_EQ(r["send"]["toast"], "Send undone");

  r = Steps(p, {{"action", "remove"}, {"step", 0}});
  ASSERT_EQ(r["status"], "ok");
  EXPECT_EQ(r["clock"], -1);
  for (const json& s : r["steps"]) EXPECT_EQ(s["track"], -1);
  r = Steps(p, {{"action", "clear"}});
  EXPECT_EQ(r["steps"], json::array());

  // Playlist files are read in the background: a build applies whole once
  // read, a missing file changes nothing and is the last refusal.
  const std::string list = (t.shot / "lighting.json").string();
  {
    std::ofstream(list) << json{{"playlist", {{{"path", t.lighting}}, {{"path", t.comp1}}}}}.dump();
  }
  r = Steps(p, {{"action", "build"}, {"steps", {{{"current", true}}, {{"playlist", list}}}}});
  ASSERT_EQ(r["status"], "ok") << r.dump();
  json block = StepsBlockUntil(p, [](const json& b) { return b["steps"].size() == 2 && b.value("loading", 1) == 0; });
  ASSERT_EQ(block["steps"].size(), 2u) << block.dump();
  EXPECT_EQ(block["steps"][1]["source"], list);
  EXPECT_EQ(block["steps"][1]["rows"], 2u);
  EXPECT_EQ(block["steps"][1]["name"], "lighting");  // the rows share no step word
  const std::string gone = (t.shot / "gone.otio").string();
  r = Steps(p, {{"action", "add"}, {"step", {{"playlist", gone}}}});
  ASSERT_EQ(r["status"], "ok");
  block = StepsBlockUntil(p, [&](const json& b) { return b.value("refusal", "") == "cannot read " + gone; });
  EXPECT_EQ(block["refusal"], "cannot read " + gone);
  EXPECT_EQ(block["steps"].size(), 2u);
}
