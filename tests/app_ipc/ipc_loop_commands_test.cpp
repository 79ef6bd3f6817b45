// The loop's own commands, served through the request pump with the console
// as the client, against a loop state record and fake services.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/ipc/ipc_loop_commands.h"
#include "app/playback_globals.h"
#include "app/automation_test_support.h"

using nlohmann::json;

namespace {

// Runs commands along the path a console client uses, with the real registration and request pump
// but fake services. Services that only need a value read the members below, those that act append
// to calls_ or saved_, and the atomics are handed over by address.
class LoopCommands : public ::testing::Test {
 protected:
  // The services are filled in before RegisterLoopCommands because a command whose service is
  // missing may not be registered at all, as the last test shows for set-layer and laser.
  void SetUp() override {
    automation_test::CaptureLog();
    services_.frame_count = [this] { return frames_; };
    services_.shot_first_number = [] { return std::int64_t{1001}; };
    services_.current_row = [this] { return row_; };
    services_.row_count = [] { return std::int32_t{3}; };
    services_.row_frame_count = [this](std::int32_t) { return frames_; };
    services_.streaming_target_frame = &target_;
    services_.streaming_seek_requested = &seek_requested_;
    services_.export_cancel = &export_cancel_;
    services_.align_start_frames = &align_;
    services_.save_settings = [this](const json& members) { saved_.push_back(members); };
    services_.switch_active_layer = [this](std::int64_t layer, std::int64_t track) {
      calls_.push_back("layer " + std::to_string(layer) + " " + std::to_string(track));
    };
    services_.essential_decides_decoding = [this] { return essential_; };
    services_.set_clip_proxy_idx = [this](std::int32_t row, std::int64_t idx) {
      calls_.push_back("proxy " + std::to_string(row) + " " + std::to_string(idx));
    };
    services_.send_laser = [this](double x, double y, bool active) {
      calls_.push_back("laser " + json(x).dump() + " " + json(y).dump() + (active ? " on" : " off"));
    };
    RegisterLoopCommands(handlers_, state_, services_);
  }
  void TearDown() override { automation_test::StopCapturingLog(); }

  // Submits one line, serves the queue and collects the answer in the same thread, so the effects
  // on state_ can be checked as soon as it returns. It also checks that a request gets exactly one
  // reply.
  std::string Ask(const std::string& line) {
    server_.SubmitConsoleRequest(line);
    ServeIpcRequests(server_, handlers_);
    const auto replies = server_.TakeConsoleReplies();
    EXPECT_EQ(replies.size(), 1u) << line;
    // Falls back to an empty string because back() on an empty vector is undefined; the test then
    // fails on its comparison instead of crashing.
    return replies.empty() ? std::string() : replies.back();
  }

  IPCServer server_;
  IpcCommandHandlers handlers_;
  LoopState state_;
  LoopServices services_;
  // Length of the fake shot, shared by the shot and row services; tests change it to imitate an
  // empty player or a row that is still opening.
  std::int64_t frames_ = 100;
  std::int32_t row_ = 0;
  bool essential_ = false;
  // Starts at -1, which no accepted seek in these tests writes, so a stored target can be told
  // from the initial value.
  std::atomic<std::int32_t> target_{-1};
  std::atomic<bool> seek_requested_{false};
  std::atomic<bool> export_cancel_{false};
  std::atomic<bool> align_{false};
  std::vector<json> saved_;
  std::vector<std::string> calls_;
};

// The steps share one state and must stay in this order: set-in without a frame takes the
// playhead, which the step before it has moved to 1.
TEST_F(LoopCommands, TransportAndFrames) {
  // A global outlives the fixture, so it is set here rather than relying on what an earlier test
  // left behind.
  g_lock_in_out = false;  // the flag the timeline's brackets obey
  const struct {
    const char* request;
    const char* reply;
  } steps[] = {
      {R"({"cmd":"play"})", R"({"status":"ok","cmd":"play"})"},
      {R"({"cmd":"reverse-play"})", R"({"status":"ok","cmd":"reverse-play"})"},
      {R"({"cmd":"pause"})", R"({"status":"ok","cmd":"pause"})"},
      {R"({"cmd":"toggle-loop"})", R"({"status":"ok","cmd":"toggle-loop","value":true})"},
      {R"({"cmd":"set-fps","value":12.5})", R"({"status":"ok","cmd":"set-fps"})"},
      {R"({"cmd":"seek","frame":999999})", R"({"status":"ok","cmd":"seek","frame":999999})"},
      {R"({"cmd":"seek","display_frame":1010})", R"({"cmd":"seek","display_frame":1010,"frame":9,"status":"ok"})"},
      {R"({"cmd":"seek","display_frame":1200})",
       R"({"cmd":"seek","reason":"display_frame 1200 is not a frame of the shot on screen","status":"error"})"},
      {R"({"cmd":"seek","display_frame":1010.5})",
       R"({"cmd":"seek","reason":"display_frame: an integer, a number the ruler shows","status":"error"})"},
      {R"({"cmd":"seek"})",
       R"x({"cmd":"seek","reason":"seek: a required field is missing, nothing was done (see api/README.md)","status":"error"})x"},
      {R"({"cmd":"step-frame","delta":-20})", R"({"status":"ok","cmd":"step-frame","frame":0})"},
      {R"({"cmd":"step-frame"})", R"({"status":"ok","cmd":"step-frame","frame":1})"},
      {R"({"cmd":"set-in"})", R"({"status":"ok","cmd":"set-in","frame":1})"},
      {R"({"cmd":"set-out","frame":5000})", R"({"status":"ok","cmd":"set-out","frame":5000})"},
      {R"({"cmd":"set-in-out-lock"})", R"({"status":"ok","cmd":"set-in-out-lock","value":false})"},
      {R"({"cmd":"set-in-out-lock","value":true})", R"({"status":"ok","cmd":"set-in-out-lock","value":true})"},
      {R"({"cmd":"Play"})", R"({"cmd":"Play","reason":"unknown command: Play","status":"error"})"},
  };
  // Replies are compared as raw text, including member order. Without a delta, step-frame moves by
  // 1, so the playhead goes from 0 to 1 after the step of -20 has stopped at 0. A seek to 999999
  // and an out point of 5000 are accepted although the shot has 100 frames.
  for (const auto& s : steps) EXPECT_EQ(Ask(s.request), s.reply) << s.request;
  EXPECT_FALSE(state_.playing);
  EXPECT_TRUE(state_.reverse);  // pause keeps the direction
  EXPECT_TRUE(state_.loop);
  // A rate given as a number selects entry 6 and is kept in custom_fps, so both fields have to be
  // read together.
  EXPECT_EQ(state_.fps_idx, 6);
  EXPECT_FLOAT_EQ(state_.custom_fps, 12.5f);
  EXPECT_EQ(state_.playhead, 1);
  // The display seek to 1010 overwrote the earlier 999999 with 1010 - 1001 = 9. The refused seeks
  // after it left the target alone, and step-frame moved the playhead without touching it.
  EXPECT_EQ(target_.load(), 9);  // the last seek's target
  EXPECT_TRUE(seek_requested_.load());
  EXPECT_EQ(state_.in_point, 1);
  EXPECT_EQ(state_.out_point, 5000);
  EXPECT_TRUE(g_lock_in_out);
  EXPECT_EQ(Ask(R"({"cmd":"clear-in-out"})"), R"({"status":"ok","cmd":"clear-in-out"})");
  EXPECT_EQ(state_.in_point, 0);
  // Clearing puts the out point on the last frame, 100 - 1 = 99, not on a marker for "unset".
  EXPECT_EQ(state_.out_point, 99);
  // With no row on screen no ruler number qualifies.
  row_ = -1;
  EXPECT_EQ(json::parse(Ask(R"({"cmd":"seek","display_frame":1001})"))["status"], "error");
}

// Playing is refused only when there is neither a row nor a frame; either one is enough to accept
// it. Both directions follow the same rule, and a refusal must leave playing false so that the
// state does not claim a playback that has nothing to show.
TEST_F(LoopCommands, PlayWithNothingOnScreenIsRefusedAndTheStateStaysPaused) {
  const struct {
    std::int32_t row;
    std::int64_t frames;
    bool refused;
  } cases[] = {
      {-1, 0, true},    // an empty player
      {0, 0, false},    // a row whose first frames are still opening
      {-1, 100, false}, // frames on screen without a row (a launch clip)
  };
  for (const auto& c : cases) {
    for (const char* cmd : {"play", "reverse-play"}) {
      row_ = c.row;
      frames_ = c.frames;
      // Reset before each command, since an accepted play in the previous round would otherwise
      // make this check pass or fail for the wrong reason.
      state_.playing = false;
      const json r = json::parse(Ask(json{{"cmd", cmd}}.dump()));
      EXPECT_EQ(r["status"], c.refused ? "error" : "ok") << cmd << " row " << c.row << " frames " << c.frames;
      EXPECT_EQ(state_.playing, !c.refused) << cmd << " row " << c.row << " frames " << c.frames;
      if (c.refused) {
        EXPECT_NE(r.value("reason", "").find("no media to play"), std::string::npos) << r.dump();
      }
    }
  }
}

// Only real booleans change the alignment: the number 1 and a missing value are refused, and the
// error reply reports the setting still in force. The cases run in order, so the two refusals in
// the middle find it at true and must leave it there.
TEST_F(LoopCommands, StartAlignmentIsSavedWhenItChangesAndTheLockIsTheTimelines) {
  struct Case {
    const char* request;
    const char* reply;
    bool align_after;
  };
  for (const Case& c : {
           Case{R"({"cmd":"set-align-start-frames","value":true})",
                R"({"cmd":"set-align-start-frames","status":"ok","value":true})", true},
           Case{R"({"cmd":"set-align-start-frames","value":1})",
                R"({"cmd":"set-align-start-frames","reason":"value must be true or false","status":"error","value":true})",
                true},
           Case{R"({"cmd":"set-align-start-frames"})",
                R"({"cmd":"set-align-start-frames","reason":"value must be true or false","status":"error","value":true})",
                true},
           Case{R"({"cmd":"set-align-start-frames","value":false})",
                R"({"cmd":"set-align-start-frames","status":"ok","value":false})", false},
       }) {
    // Both sides are parsed first, so the order of the members does not matter here, unlike in the
    // transport test.
    EXPECT_EQ(json::parse(Ask(c.request)), json::parse(c.reply)) << c.request;
    EXPECT_EQ(align_.load(), c.align_after) << c.request;
  }
  // Four requests were sent and two accepted, true and then false. The assertion stops the test on
  // a mismatch because the next line reads saved_[0].
  ASSERT_EQ(saved_.size(), 2u) << "only the accepted requests save";
  EXPECT_EQ(saved_[0], json::parse(R"({"align_start_frames":true})"));
  // The lock is the timeline's own flag, kept by the timeline when it changes.
  Ask(R"({"cmd":"set-in-out-lock","value":true})");
  EXPECT_TRUE(g_lock_in_out);
  Ask(R"({"cmd":"set-in-out-lock"})");
  EXPECT_TRUE(g_lock_in_out) << "a request without a value leaves the lock";
  // Puts the global lock back so that later tests do not start with it on.
  g_lock_in_out = false;

  // The shared mute: muting, then unmuting brings track A's sound back.
  state_.show_audio_a = false;
  state_.show_audio_b = false;
  EXPECT_EQ(Ask(R"({"cmd":"toggle-mute"})"), R"({"status":"ok","cmd":"toggle-mute","mute":false})")
      << "nothing audible: the first toggle turns track A on instead of muting";
  EXPECT_TRUE(state_.show_audio_a);
  // Now that track A is audible, the same command mutes: it clears audio_enabled and reports the
  // new mute state.
  EXPECT_EQ(Ask(R"({"cmd":"toggle-mute"})"), R"({"status":"ok","cmd":"toggle-mute","mute":true})");
  EXPECT_FALSE(state_.audio_enabled);
}

// Covers the commands that write view, audio, window and tool state. The view is kept twice, in
// the loop state and in the clip under the playhead, and both copies have to change together.
TEST_F(LoopCommands, ViewAudioWindowAndToolCommands) {
  // Two clips cover frames 0 to 50 and 50 to 100 and start out fitted at zoom 1. The playhead at
  // 60 lies in the second one, so zoom, pan and fit should reach clips_a[1] and leave clips_a[0]
  // as it was.
  state_.clips_a = {{0, 50, true, 1, 0, 0}, {50, 100, true, 1, 0, 0}};
  state_.playhead = 60;
  EXPECT_EQ(Ask(R"({"cmd":"zoom","value":1000})"), R"({"status":"ok","cmd":"zoom"})");
  EXPECT_FLOAT_EQ(state_.zoom, 100.0f);
  // An explicit zoom switches fitting off; otherwise the fitted size and the requested zoom would
  // contradict each other.
  EXPECT_FALSE(state_.fit);
  EXPECT_FALSE(state_.clips_a[1].fit);
  EXPECT_FLOAT_EQ(state_.clips_a[1].zoom, 100.0f);
  EXPECT_TRUE(state_.clips_a[0].fit);
  EXPECT_EQ(Ask(R"({"cmd":"pan","x":12})"), R"({"status":"ok","cmd":"pan"})");
  EXPECT_FLOAT_EQ(state_.clips_a[1].pan_x, 12.0f);
  EXPECT_EQ(Ask(R"({"cmd":"fit"})"), R"({"status":"ok","cmd":"fit"})");
  EXPECT_TRUE(state_.fit);
  // Fit also drops the pan of 12 set just before, so the picture is centred again as well as
  // resized.
  EXPECT_FLOAT_EQ(state_.clips_a[1].pan_x, 0.0f);
  EXPECT_EQ(Ask(R"({"cmd":"flip"})"), R"({"status":"ok","cmd":"flip"})");
  EXPECT_TRUE(state_.flip_h);

  EXPECT_EQ(Ask(R"({"cmd":"set-volume","value":2})"), R"({"status":"ok","cmd":"set-volume","value":1.000000})");
  const std::string bad = Ask(R"({"cmd":"set-mute","value":"yes"})");
  // The boolean reader throws on "yes", and the client receives this as an error that starts with
  // the command's name. A result of 0 from rfind with position 0 means the text begins with that
  // prefix.
  EXPECT_EQ(json::parse(bad)["reason"].get<std::string>().rfind("set-mute failed: ", 0), 0u) << bad;
  EXPECT_TRUE(state_.audio_enabled);  // unchanged by the refused request
  EXPECT_EQ(Ask(R"({"cmd":"set-mute","value":true})"), R"({"status":"ok","cmd":"set-mute","value":true})");
  EXPECT_FALSE(state_.audio_enabled);
  // The reply names the state after the toggle: the sound was muted by the request before, so mute
  // is now false.
  EXPECT_EQ(Ask(R"({"cmd":"toggle-mute"})"), R"({"status":"ok","cmd":"toggle-mute","mute":false})");
  EXPECT_EQ(Ask(R"({"cmd":"set-ab-mode","value":true})"), R"({"status":"ok","cmd":"set-ab-mode","value":true})");
  EXPECT_EQ(Ask(R"({"cmd":"toggle-ab"})"), R"({"status":"ok","cmd":"toggle-ab","value":false})");
  EXPECT_EQ(Ask(R"({"cmd":"set-fullscreen","value":true})"), R"({"status":"ok","cmd":"set-fullscreen","value":true})");
  // Window changes are left as requests in the state, 1 for on and 0 for off, rather than carried
  // out by the command itself.
  EXPECT_EQ(state_.pending_fullscreen, 1);
  EXPECT_EQ(Ask(R"({"cmd":"set-presentation","value":false})"),
            R"({"status":"ok","cmd":"set-presentation","value":false})");
  EXPECT_EQ(state_.presentation_request, 0);

  // The reply repeats the name the client used, while the state holds the tool number that
  // "eyedropper" shares with "pipette".
  EXPECT_EQ(Ask(R"({"cmd":"set-tool","tool":"eyedropper"})"), R"({"status":"ok","cmd":"set-tool","tool":"eyedropper"})");
  EXPECT_EQ(state_.active_tool, 6);
  const std::string refused = Ask(R"({"cmd":"set-tool","tool":"crayon"})");
  EXPECT_NE(refused.find(R"("status":"error")"), std::string::npos) << refused;
  EXPECT_NE(refused.find("crayon"), std::string::npos) << refused;
  EXPECT_NE(refused.find("pipette"), std::string::npos) << "the known tools are named: " << refused;
  EXPECT_EQ(state_.active_tool, 6) << "an unknown tool leaves the tool as it was";
  EXPECT_FALSE(state_.paint_keep_selection);
  Ask(R"({"cmd":"set-tool","tool":"select"})");
  EXPECT_TRUE(state_.paint_keep_selection);
  // Selecting has no tool number of its own; paint_keep_selection is what separates it from having
  // no tool at all.
  EXPECT_EQ(state_.active_tool, -1);
}

// Follows the commands that act through services, with calls_ recording what was passed on and in
// which order. A layer request without a track uses track 0.
TEST_F(LoopCommands, LayersProxiesExportLaserAndQuit) {
  EXPECT_EQ(Ask(R"({"cmd":"set-layer","layer_idx":2})"), R"({"status":"ok","cmd":"set-layer","track_idx":0,"layer_idx":2})");
  EXPECT_EQ(Ask(R"({"cmd":"set-proxy","proxy_idx":2})"), R"({"status":"ok","cmd":"set-proxy","proxy_idx":2})");
  // Index 2 stands for a scale of 0.25. The clip's index is passed on together with the row on
  // screen, here row 0.
  EXPECT_FLOAT_EQ(state_.proxy_scale, 0.25f);
  essential_ = true;
  // With the essential level deciding, the scale for index 3 (0.125) is not applied, but the index
  // is still stored and still sent to the clip, so the choice is not lost.
  Ask(R"({"cmd":"set-proxy","proxy_idx":3})");
  EXPECT_FLOAT_EQ(state_.proxy_scale, 0.25f);  // the essential level decides
  EXPECT_EQ(state_.proxy_idx, 3);
  EXPECT_EQ(Ask(R"({"cmd":"export-cancel"})"), R"({"status":"ok","cmd":"export-cancel"})");
  EXPECT_TRUE(export_cancel_.load());
  EXPECT_EQ(Ask(R"({"cmd":"laser","x":0.25})"), R"({"status":"ok","cmd":"laser"})");
  // The layer is passed before the track, hence "layer 2 0". The laser request gave only x, so y
  // falls back to 0.5 and the pointer counts as active.
  EXPECT_EQ(calls_, (std::vector<std::string>{"layer 2 0", "proxy 0 2", "proxy 0 3", "laser 0.25 0.5 on"}));
  EXPECT_EQ(Ask(R"({"cmd":"quit"})"), R"({"status":"ok","cmd":"quit"})");
  // Quit only raises a flag for the loop to act on, which is why the client can still be answered
  // first.
  EXPECT_TRUE(state_.quit_requested);
  EXPECT_EQ(automation_test::LogLinesWith("[IPC] quit: closing through the normal shutdown path").size(), 1u);
}

// Uses no fixture, because the point is a LoopServices with nothing filled in. Commands that
// cannot work without a service are left unregistered, while those that only need the loop state,
// such as play, are still found.
TEST(LoopCommandsWithoutServices, AreLeftToTheNotAvailableReply) {
  IPCServer server;
  IpcCommandHandlers handlers;
  LoopState state;
  RegisterLoopCommands(handlers, state, LoopServices{});
  for (const char* name : {"set-layer", "reset-layout", "export-cancel", "laser"}) {
    EXPECT_EQ(handlers.Find(name), nullptr) << name;
  }
  EXPECT_NE(handlers.Find("play"), nullptr);
  // Without a clip every frame command still answers, with the last frame 0.
  server.SubmitConsoleRequest(R"({"cmd":"step-frame","delta":5})");
  ServeIpcRequests(server, handlers);
  // Without a frame_count service the length counts as 0, so a delta of 5 is held to frame 0.
  EXPECT_EQ(server.TakeConsoleReplies(), std::vector<std::string>{R"({"status":"ok","cmd":"step-frame","frame":0})"});
}

}  // namespace
