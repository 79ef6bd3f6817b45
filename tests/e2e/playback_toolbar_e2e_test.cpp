// The playback toolbar in the real player: its buttons, found through the
// rectangles the "status" reply gives, drive playback as the status and the
// picture show; it folds its groups into the More menu when the window gets
// narrow; and the transport commands it shares routines with answer and act.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-playback-toolbar" / leaf).string();
}

bool HasToolbar(const json& s) {
  return s.contains("timeline_ui") && s["timeline_ui"].is_object() && s["timeline_ui"]["toolbar"].is_object() &&
         s["timeline_ui"]["toolbar"]["items"].contains("play");
}

json StatusOf(e2e::Player& p) { return p.Request({{"cmd", "status"}}); }

json WaitStatus(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 20) {
  return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
}

int Frame(const json& s) { return s["playback"].value("currentFrame", -1); }

// Clicks the toolbar control `name` at the rectangle the status reports.
::testing::AssertionResult ClickControl(e2e::Player& p, const std::string& name) {
  const json s = WaitStatus(p, HasToolbar);
  if (!HasToolbar(s)) return ::testing::AssertionFailure() << "no toolbar in the status";
  const json& items = s["timeline_ui"]["toolbar"]["items"];
  if (!items.contains(name)) return ::testing::AssertionFailure() << name << " not in " << items.dump();
  if (!p.InjectClickRect(items[name])) return ::testing::AssertionFailure() << "click on " << name << " refused";
  return ::testing::AssertionSuccess();
}

class PlaybackToolbarE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    clip_ = e2e::FrameCodedClip("toolbar48.mp4", 336, 240, "24", 48);
    ASSERT_FALSE(clip_.empty());
  }
  std::string clip_;
};

TEST_F(PlaybackToolbarE2E, ButtonsDrivePlaybackAsTheStatusShows) {
  e2e::Player p(Root("buttons"), {clip_});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json s = WaitStatus(p, [](const json& j) { return HasToolbar(j) && j["playback"]["out_point"] == 47; });
  ASSERT_TRUE(HasToolbar(s)) << s.dump();
  ASSERT_TRUE(e2e::ShowsFrameCode(p, 0, 20));
  const json& icons0 = s["timeline_ui"]["transport_icons"];
  EXPECT_EQ(icons0.value("##Play", -1), 7) << icons0.dump();
  EXPECT_EQ(icons0.value("##StepFwd", -1), 8);
  EXPECT_EQ(icons0.value("##StepBack", -1), 6);
  EXPECT_EQ(s["timeline_ui"]["toolbar"]["counter_lines"], 2);

  // Steps move exactly one frame, on the status and on the picture.
  ASSERT_TRUE(ClickControl(p, "step_forward"));
  s = WaitStatus(p, [](const json& j) { return Frame(j) != 0; });
  EXPECT_EQ(Frame(s), 1);
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 1, 20));
  ASSERT_TRUE(ClickControl(p, "step_forward"));
  s = WaitStatus(p, [](const json& j) { return Frame(j) != 1; });
  EXPECT_EQ(Frame(s), 2);
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 2, 20));
  ASSERT_TRUE(ClickControl(p, "step_back"));
  s = WaitStatus(p, [](const json& j) { return Frame(j) != 2; });
  EXPECT_EQ(Frame(s), 1);
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 1, 20));
  // Stepping back stops at the in point.
  ASSERT_TRUE(ClickControl(p, "step_back"));
  s = WaitStatus(p, [](const json& j) { return Frame(j) == 0; });
  ASSERT_TRUE(ClickControl(p, "step_back"));
  ASSERT_TRUE(ClickControl(p, "step_forward"));
  s = WaitStatus(p, [](const json& j) { return Frame(j) != 0; });
  EXPECT_EQ(Frame(s), 1) << "a step back from the in point went below it";

  // Play: the playing flag, and the play glyph shows its pause face.
  ASSERT_TRUE(ClickControl(p, "play"));
  s = WaitStatus(p, [](const json& j) {
    return j["playback"]["state"] == "playing" && j["timeline_ui"]["transport_icons"].value("##Play", -1) == 102;
  });
  EXPECT_EQ(s["playback"]["state"], "playing");
  EXPECT_EQ(s["timeline_ui"]["transport_icons"].value("##Play", -1), 102) << s["timeline_ui"].dump();
  EXPECT_EQ(s["playback"]["reverse"], false);
  ASSERT_TRUE(ClickControl(p, "play"));
  s = WaitStatus(p, [](const json& j) {
    return j["playback"]["state"] == "paused" && j["timeline_ui"]["transport_icons"].value("##Play", -1) == 7;
  });
  EXPECT_EQ(s["playback"]["state"], "paused");
  EXPECT_EQ(s["timeline_ui"]["transport_icons"].value("##Play", -1), 7);
  // Paused on a frame: the picture shows the frame the status names.
  const int at = Frame(s);
  EXPECT_TRUE(e2e::ShowsFrameCode(p, at, 20)) << at;

  // Reverse play then play: the first press stops, the second plays forward.
  ASSERT_TRUE(ClickControl(p, "play_reverse"));
  s = WaitStatus(p, [](const json& j) { return j["playback"]["state"] == "playing" && j["playback"]["reverse"] == true; });
  EXPECT_EQ(s["playback"]["reverse"], true);
  ASSERT_TRUE(ClickControl(p, "play"));
  s = WaitStatus(p, [](const json& j) { return j["playback"]["state"] == "paused"; });
  EXPECT_EQ(s["playback"]["reverse"], false);
  ASSERT_TRUE(p.Request({{"cmd", "pause"}}).is_object());

  // The loop button cycles Off, Shot, Playlist, Ping-Pong, Off; the player
  // starts on Shot.
  EXPECT_EQ(p.Request({{"cmd", "status"}})["timeline_ui"].value("loop", ""), "Shot");
  for (const char* want : {"Playlist", "Ping-Pong", "Off", "Shot"}) {
    ASSERT_TRUE(ClickControl(p, "loop"));
    s = WaitStatus(p, [&](const json& j) { return j["timeline_ui"].value("loop", "") == want; });
    EXPECT_EQ(s["timeline_ui"].value("loop", ""), want);
  }

  // Skip forward goes to the out point, skip back to the start.
  ASSERT_TRUE(ClickControl(p, "skip_forward"));
  s = WaitStatus(p, [](const json& j) { return Frame(j) == 47; });
  EXPECT_EQ(Frame(s), 47);
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 47, 20));
  ASSERT_TRUE(ClickControl(p, "skip_back"));
  s = WaitStatus(p, [](const json& j) { return Frame(j) == 0; });
  EXPECT_EQ(Frame(s), 0);
}

TEST_F(PlaybackToolbarE2E, FoldsItsGroupsWhenTheWindowGetsNarrow) {
  e2e::Player p(Root("fold"), {clip_});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(e2e::MoveResizeWindow(p.pid(), 0, 0, 1600, 900));
  const auto width_is = [](double w) {
    return [w](const json& j) {
      if (!HasToolbar(j)) return false;
      const json& row = j["timeline_ui"]["toolbar"]["row"];
      return row.is_array() && row[2].get<double>() - row[0].get<double>() <= w;
    };
  };
  json wide = WaitStatus(p, [&](const json& j) { return HasToolbar(j) && width_is(1600)(j); });
  ASSERT_TRUE(HasToolbar(wide)) << wide.dump();
  const json tw = wide["timeline_ui"]["toolbar"];
  EXPECT_EQ(tw["fold"], 1) << tw.dump();
  EXPECT_TRUE(tw["more_items"].empty());
  EXPECT_TRUE(tw["more"].is_null());
  EXPECT_TRUE(tw["items"].contains("selection"));
  EXPECT_TRUE(tw["items"].contains("fps"));

  ASSERT_TRUE(e2e::MoveResizeWindow(p.pid(), 0, 0, 560, 700));
  json narrow = WaitStatus(p, width_is(560));
  ASSERT_TRUE(width_is(560)(narrow)) << narrow["timeline_ui"].dump();
  const json tn = narrow["timeline_ui"]["toolbar"];
  EXPECT_GE(tn["fold"].get<int>(), 3) << tn.dump();
  EXPECT_TRUE(tn["more"].is_array());
  std::vector<std::string> more;
  for (const json& m : tn["more_items"]) more.push_back(m.get<std::string>());
  // The VIEW group folds first; the PLAYBACK group never folds.
  for (const char* v : {"selection", "zoom", "flip", "reset_pan"}) {
    EXPECT_NE(std::find(more.begin(), more.end(), v), more.end()) << v;
    EXPECT_FALSE(tn["items"].contains(v)) << v;
  }
  for (const char* pb : {"skip_back", "step_back", "play_reverse", "play", "step_forward", "skip_forward", "loop",
                         "mute", "counter"}) {
    EXPECT_TRUE(tn["items"].contains(pb)) << pb;
    EXPECT_EQ(std::find(more.begin(), more.end(), pb), more.end()) << pb;
  }
  EXPECT_TRUE(tn["groups"]["view"].is_null());
  EXPECT_TRUE(tn["groups"]["playback"].is_array());
  EXPECT_EQ(tn["counter_lines"], 1);  // from level 2 on the counter is one line

  // The More button opens the menu of what was folded.
  ASSERT_TRUE(p.InjectClickRect(tn["more"]));
  json opened = WaitStatus(p, [](const json& j) { return HasToolbar(j) && j["timeline_ui"]["toolbar"]["more_open"] == true; });
  EXPECT_EQ(opened["timeline_ui"]["toolbar"]["more_open"], true);
  // A click outside it (the row's left margin, where no control is) closes it.
  ASSERT_TRUE(p.InjectClick(tn["row"][0].get<float>() + 2, tn["row"][1].get<float>() + 4));
  opened = WaitStatus(p, [](const json& j) { return HasToolbar(j) && j["timeline_ui"]["toolbar"]["more_open"] == false; });
  ASSERT_EQ(opened["timeline_ui"]["toolbar"]["more_open"], false);

  // A button found through the folded row still works.
  ASSERT_TRUE(ClickControl(p, "step_forward"));
  const json s = WaitStatus(p, [](const json& j) { return Frame(j) == 1; });
  EXPECT_EQ(Frame(s), 1);
}

TEST_F(PlaybackToolbarE2E, TransportCommandsAnswerAndAct) {
  e2e::Player p(Root("commands"), {clip_});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json s = WaitStatus(p, [](const json& j) { return HasToolbar(j) && j["playback"]["out_point"] == 47; });
  ASSERT_TRUE(HasToolbar(s));

  // toggle-mute flips the shared mute and says so; the toolbar's volume
  // button turns into "Unmute".
  json r = p.Request({{"cmd", "toggle-mute"}});
  EXPECT_EQ(r, json::parse(R"({"status":"ok","cmd":"toggle-mute","mute":true})")) << r.dump();
  s = StatusOf(p);
  EXPECT_EQ(s["audio"]["sound_on"], false) << s["audio"].dump();
  r = p.Request({{"cmd", "toggle-mute"}});
  EXPECT_EQ(r["mute"], false);
  EXPECT_EQ(StatusOf(p)["audio"]["sound_on"], true);

  // set-start renumbers the shot; the status and the toolbar's counter follow.
  r = p.Request({{"cmd", "set-start"}, {"value", 500}});
  EXPECT_EQ(r, json::parse(R"({"status":"ok","cmd":"set-start","start_frame":500})")) << r.dump();
  s = WaitStatus(p, [](const json& j) { return j["playback"]["firstFrameNumber"] == 500; });
  EXPECT_EQ(s["playback"]["firstFrameNumber"], 500);
  EXPECT_EQ(s["playback"]["displayFrame"], 500 + Frame(s));
  r = p.Request({{"cmd", "seek"}, {"display_frame", 510}});
  EXPECT_EQ(r["frame"], 10) << r.dump();
  s = WaitStatus(p, [](const json& j) { return Frame(j) == 10; });
  EXPECT_EQ(s["playback"]["displayFrame"], 510);
  for (const json& bad : {json(10000001), json("10")}) {
    r = p.Request({{"cmd", "set-start"}, {"value", bad}});
    EXPECT_EQ(r["status"], "error") << bad.dump();
    EXPECT_EQ(r["reason"], "value: an integer up to 10000000 (a negative one takes the shot's start away)");
  }
  r = p.Request({{"cmd", "set-start"}, {"value", -1}});
  EXPECT_EQ(r["status"], "ok");
  s = WaitStatus(p, [](const json& j) { return j["playback"]["firstFrameNumber"] == 1001; });
  EXPECT_EQ(s["playback"]["startOffset"], -1);
  EXPECT_EQ(s["playback"]["firstFrameNumber"], 1001);

  // set-playlist-playback: ping-pong turns playback round at the out point.
  r = p.Request({{"cmd", "set-playlist-playback"}, {"loop_mode", 3}});
  EXPECT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["loop_mode"], 3);
  s = WaitStatus(p, [](const json& j) { return j["timeline_ui"].value("loop", "") == "Ping-Pong"; });
  EXPECT_EQ(s["timeline_ui"]["loop"], "Ping-Pong");
  p.Request({{"cmd", "seek"}, {"frame", 40}});
  p.Request({{"cmd", "play"}});
  s = WaitStatus(p, [](const json& j) { return j["playback"]["reverse"] == true; }, 30);
  EXPECT_EQ(s["playback"]["reverse"], true) << s["playback"].dump();
  EXPECT_EQ(s["playback"]["state"], "playing");
  p.Request({{"cmd", "pause"}});
  // A refused loop mode still applies the waiting flag of the same request.
  r = p.Request({{"cmd", "set-playlist-playback"}, {"loop_mode", 7}, {"dont_wait_incomplete_shots", true}});
  EXPECT_EQ(r["status"], "error");
  EXPECT_EQ(r["reason"], "loop_mode must be 0, 1, 2 or 3");
  EXPECT_EQ(r["loop_mode"], 3);
  EXPECT_EQ(r["dont_wait_incomplete_shots"], true);
  EXPECT_EQ(StatusOf(p)["playlist_playback"]["shot_wait"]["dont_wait_incomplete_shots"], true);

  // set-align-start-frames answers with the setting, also when refused.
  r = p.Request({{"cmd", "set-align-start-frames"}, {"value", true}});
  EXPECT_EQ(r, json::parse(R"({"status":"ok","cmd":"set-align-start-frames","value":true})")) << r.dump();
  r = p.Request({{"cmd", "set-align-start-frames"}, {"value", "no"}});
  EXPECT_EQ(r, json::parse(R"({"status":"error","cmd":"set-align-start-frames",
                               "reason":"value must be true or false","value":true})"))
      << r.dump();

  // set-in-out-lock is reported, and locked points survive the shot's reload.
  r = p.Request({{"cmd", "set-in-out-lock"}});
  EXPECT_EQ(r["value"], false);
  p.Request({{"cmd", "set-in"}, {"frame", 5}});
  p.Request({{"cmd", "set-out"}, {"frame", 20}});
  r = p.Request({{"cmd", "set-in-out-lock"}, {"value", true}});
  EXPECT_EQ(r, json::parse(R"({"status":"ok","cmd":"set-in-out-lock","value":true})"));
  // Another shot of another length: unlocked, it would bring its own points.
  const std::string other = e2e::FrameCodedClip("toolbar36.mp4", 336, 240, "24", 36);
  ASSERT_FALSE(other.empty());
  r = p.Request({{"cmd", "open"}, {"path", other}});
  EXPECT_EQ(r["status"], "ok") << r.dump();
  s = WaitStatus(p, [&](const json& j) {
    return j["playback"]["currentPlaylistIdx"] == r["playlist_idx"] && e2e::ShowsFrameCode(p, 0, 0.1);
  });
  EXPECT_EQ(s["playback"]["currentPlaylistIdx"], r["playlist_idx"]);
  EXPECT_EQ(s["playback"]["in_out_locked"], true);
  EXPECT_EQ(s["playback"]["in_point"], 5);
  EXPECT_EQ(s["playback"]["out_point"], 20);
  EXPECT_EQ(p.Request({{"cmd", "set-in-out-lock"}})["value"], true);
  // The toolbar's step forward stops at the locked out point.
  p.Request({{"cmd", "seek"}, {"frame", 20}});
  WaitStatus(p, [](const json& j) { return Frame(j) == 20; });
  ASSERT_TRUE(ClickControl(p, "step_forward"));
  ASSERT_TRUE(ClickControl(p, "step_back"));
  s = WaitStatus(p, [](const json& j) { return Frame(j) != 20; });
  EXPECT_EQ(Frame(s), 19) << "a step past the out point moved the playhead";
}

TEST_F(PlaybackToolbarE2E, SavedTransportSettingsComeBackAfterARestart) {
  const std::string root = Root("restart");
  fs::remove_all(root);
  const std::string home = root + "/home";
  fs::create_directories(home);
  {
    e2e::Player p(root + "/first", home, {}, {clip_}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    EXPECT_EQ(p.Request({{"cmd", "set-in-out-lock"}, {"value", true}})["value"], true);
    EXPECT_EQ(p.Request({{"cmd", "set-align-start-frames"}, {"value", true}})["value"], true);
    EXPECT_EQ(p.Request({{"cmd", "set-playlist-playback"}, {"dont_wait_incomplete_shots", true}})["status"], "ok");
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(20), 0) << p.Output();
  }
  e2e::Player p(root + "/second", home, {}, {clip_}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  EXPECT_EQ(p.Request({{"cmd", "set-in-out-lock"}})["value"], true);
  // A refused request answers with the setting as it stands.
  EXPECT_EQ(p.Request({{"cmd", "set-align-start-frames"}, {"value", 0}})["value"], true);
  const json s = WaitStatus(p, HasToolbar);
  EXPECT_EQ(s["playlist_playback"]["shot_wait"]["dont_wait_incomplete_shots"], true);
  EXPECT_EQ(s["playback"]["in_out_locked"], true);
}

}  // namespace
