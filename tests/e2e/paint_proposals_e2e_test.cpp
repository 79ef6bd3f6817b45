// Drawing proposals in the real player with no live session: "status"
// "paint_over" "proposals" says this seat may draw, every counter is zero and
// every text empty, and editing drawings on the picture sends no proposal and
// marks nothing proposed.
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

// The test keeps "home", "files" and "run" apart, so the first two can be cleared on their own.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-proposals" / leaf).string();
}

// The object check comes first because value() throws on anything that isn't an object.
bool Ok(const json& r) { return r.is_object() && r.value("status", "") == "ok"; }

// A file that can't be opened gives an empty text, which then fails to parse as JSON instead of
// stopping the test here.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives null until the status carries the block, so the test can wait for an object before it
// compares anything.
json Proposals(const json& st) {
  if (!st.is_object() || !st.contains("paint_over")) return nullptr;
  return st["paint_over"].value("proposals", json());
}

// The whole block as it must read while nothing was ever proposed.
json Untouched() {
  // The test compares this with the status by equality, so a missing key or an extra one fails
  // just as a wrong number does. A field added to the player's block has to be added here too. The
  // order of the keys doesn't matter.
  return {{"may_paint", true},
          {"sent", 0},
          {"rule", {{"driver_only", false}, {"known", false}, {"sent", 0}, {"heard", 0}, {"ignored", 0}}},
          {"received", 0},
          {"applied", 0},
          {"refused", 0},
          {"last_refusal", ""},
          {"waiting", 0},
          {"seats", 0},
          {"budget_seats", 0},
          {"refusals",
           {{"sent", 0}, {"said", 0}, {"heard", 0}, {"named", 0}, {"removed", 0}, {"last_heard", ""}, {"shown", ""},
            {"kept", 0}}},
          {"decisions", {{"sent", 0}, {"applied", 0}, {"refused", 0}}},
          {"thumbs", json::array()}};
}

}  // namespace

TEST(PaintProposalsE2E, NoSessionMayPaintAndEditsProposeNothing) {
  const std::string clip = e2e::FrameCodedClip("proposals_640x360_48f.mp4", 640, 360, "24", 48);
  ASSERT_FALSE(clip.empty());
  const std::string home = Root("home");
  // Settings left by an earlier run are removed before the new ones are written.
  fs::remove_all(home);
  const fs::path profile = fs::path(home) / "config" / "vestrel-review";
  fs::create_directories(profile);
  // The temporary stream closes at the end of this statement, so the settings are complete on disk
  // before the player starts and reads them.
  std::ofstream(profile / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false, "user_name": "Reviewer Ray"})" << "\n";
  fs::remove_all(Root("files"));
  fs::create_directories(Root("files"));
  const fs::path vpl = fs::path(Root("files")) / "one.vpl";
  const fs::path out = fs::path(Root("files")) / "saved.vpl";
  // The points are fractions of the picture: a level line from 0.1 to 0.3 of the width at a
  // quarter of the height.
  const json line = {{"color", {1.0, 0.0, 0.0, 1.0}}, {"size", 5.0}, {"type", 0}, {"track", "A"},
                     {"points", {{{"x", 0.1}, {"y", 0.25}}, {{"x", 0.3}, {"y", 0.25}}}}};
  // The strokes sit under the key "10", the frame the test seeks to after loading.
  std::ofstream(vpl) << json{{"playlist", {{{"path", clip}, {"is_video", true},
                                            {"annotations", {{"10", {{"strokes", {line}}}}}}}}}}.dump(2);

  e2e::Player p(Root("run"), home, {}, {clip}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return Proposals(s).is_object(); }, 20);
  // The block is checked before any edit and again after the paste and after the brush stroke, so
  // a failure tells which step changed it.
  EXPECT_EQ(Proposals(st), Untouched()) << Proposals(st).dump();

  ASSERT_TRUE(Ok(p.Request({{"cmd", "load-playlist"}, {"path", vpl.string()}}, 30)));
  p.Request({{"cmd", "pause"}});
  p.Request({{"cmd", "seek"}, {"frame", 10}});
  st = p.RequestUntil(
      {{"cmd", "status"}},
      [](const json& s) {
        // The frame, its stroke and the picture's size can arrive in different statuses, so the
        // wait ends only when one status has all three.
        const json& r = s["viewport"]["picture_rect"];
        return s["annotations"]["a"].value("frame", -1) == 10 && s["annotations"]["a"]["strokes"].size() == 1 &&
               r.is_array() && r.size() == 4 && r[2].get<double>() > 10;
      },
      20);
  ASSERT_EQ(st["annotations"]["a"]["strokes"].size(), 1u) << st["annotations"].dump();
  const json& r = st["viewport"]["picture_rect"];
  // These are copies because `r` refers into `st`, which is assigned again after the drag.
  const double x = r[0].get<double>(), y = r[1].get<double>(), w = r[2].get<double>(), h = r[3].get<double>();

  // Move the line with the Select tool, then copy it onto frame 20.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "select"}})));
  // The press at 0.2 of the width hits the middle of the line, so one drag both selects it and
  // moves it by 40 pixels right and 30 down.
  ASSERT_TRUE(p.InjectDrag(float(x + 0.2 * w), float(y + 0.25 * h), float(x + 0.2 * w + 40), float(y + 0.25 * h + 30), 6));
  st = p.RequestUntil({{"cmd", "status"}},
                      [](const json& s) { return s["paint_over"]["selection"]["indices"].size() == 1; }, 20);
  ASSERT_EQ(st["paint_over"]["selection"]["indices"].size(), 1u);
  ASSERT_TRUE(p.PressKey(XK_c, ControlMask));
  // The copy must have reached the clipboard before the seek leaves frame 10 and its selection.
  p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["paint_bar"]["clipboard"].value("strokes", 0) == 1; },
                 20);
  p.Request({{"cmd", "seek"}, {"frame", 20}});
  // Pasting before the playhead is on frame 20 could put the copy on another frame.
  p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["annotations"]["a"].value("frame", -1) == 20; }, 20);
  ASSERT_TRUE(p.PressKey(XK_v, ControlMask));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["annotations"]["a"]["strokes"].size() == 1; },
                      20);
  ASSERT_EQ(st["annotations"]["a"]["strokes"].size(), 1u);
  EXPECT_EQ(Proposals(st), Untouched()) << Proposals(st).dump();

  // A brush stroke drawn with the pointer beside it.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "set-tool"}, {"tool", "brush"}})));
  // The drag runs at 0.6 to 0.7 of the height, well below the pasted line, so the brush adds a
  // second stroke clear of the first.
  ASSERT_TRUE(p.InjectDrag(float(x + 0.2 * w), float(y + 0.6 * h), float(x + 0.7 * w), float(y + 0.7 * h), 8));
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["annotations"]["a"]["strokes"].size() == 2; },
                      20);
  ASSERT_EQ(st["annotations"]["a"]["strokes"].size(), 2u) << st["annotations"].dump();
  EXPECT_EQ(Proposals(st), Untouched()) << Proposals(st).dump();

  // Nothing drawn here is a proposal.
  ASSERT_TRUE(Ok(p.Request({{"cmd", "save-playlist"}, {"path", out.string()}})));
  const json saved = json::parse(ReadText(out), nullptr, false);
  ASSERT_TRUE(saved.is_object()) << ReadText(out);
  const json& frames = saved["playlist"][0]["annotations"];
  ASSERT_TRUE(frames.contains("10") && frames.contains("20")) << frames.dump();
  EXPECT_EQ(frames["20"]["strokes"].size(), 2u) << "the pasted line and the brush stroke";
  // Moving shifts each point by the drag's distance, and dividing by the width turns it into a
  // fraction: in a picture 640 pixels wide, 0.1 + 40 / 640 = 0.1625.
  EXPECT_NEAR(frames["10"]["strokes"][0]["points"][0]["x"].get<double>(), 0.1 + 40 / w, 1e-3) << "the line moved";
  // A stroke saved without the "proposed" key counts as not proposed.
  for (const char* f : {"10", "20"})
    for (const json& s : frames[f]["strokes"]) EXPECT_FALSE(s.value("proposed", false)) << f;

  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  // The reply only shows that the command was taken; an exit code of 0 shows that the player also
  // closed down properly.
  EXPECT_EQ(p.WaitExit(30), 0) << p.Log();
}
