// The pure parts of opening media: the pixel aspect a probe implies, the
// check of a playlist file before it replaces the open one, which last
// session a start offers, and the switch's short wait for a quick probe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <nlohmann/json.hpp>

#include "app/media_switch.h"
#include "app/ipc/ipc_media_commands.h"
#include "app/globals.h"
#include "app/routes/media_hooks.h"
#include "app/shell/mouse_button_queue.h"
#include "app/shell/resume_offer.h"
#include "app/core/thread_names.h"
#include "media/clip_probe.h"
#include "playlist/add_media.h"
#include "playlist/row_switch.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(MediaSwitch, PixelAspectChoiceOfAProbe) {
  struct Case {
    float probed;
    int choice;
    float custom;  // the custom value afterwards (starts at 9)
  };
  const Case cases[] = {
      {1.0f, 0, 9.0f},   {0.0f, 0, 9.0f},  {-2.0f, 0, 9.0f},  {1.005f, 1, 9.0f}, {1.335f, 2, 9.0f},
      {1.33f, 2, 9.0f},  {1.5f, 3, 9.0f},  {1.495f, 3, 9.0f}, {2.0f, 4, 9.0f},   {1.6f, 5, 1.6f},
      {0.9f, 5, 0.9f},   {1.35f, 5, 1.35f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probed);
    float custom = 9.0f;
    EXPECT_EQ(ParChoiceForProbedAspect(c.probed, &custom), c.choice);
    EXPECT_FLOAT_EQ(custom, c.custom);
  }
}

class PlaylistFileCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "playlist_file_check";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "a.png") << "x";
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

TEST_F(PlaylistFileCheck, MalformedFilesAreNamedGoodOnesPass) {
  struct Case {
    const char* name;
    std::string text;
    const char* problem;  // the start of the reason; empty: loadable
  };
  const std::string a = (dir_ / "a.png").string();
  const Case cases[] = {
      {"good.vpl", json{{"playlist", json::array({{{"path", a}}})}}.dump(), ""},
      {"truncated.vpl", "{\"playlist\": [{\"path\": \"/x\"}", "the file is not valid JSON"},
      {"text.vpl", "still.png\n", "the file is not valid JSON"},
      {"no_rows.vpl", "{\"current_idx\": 0}", "the file has no \"playlist\""},
      {"array.vpl", "[1, 2]", "the file has no \"playlist\""},
      {"deep.vpl", std::string(100, '[') + std::string(100, ']'), "the file is nested deeper than"},
      {"empty.edl", "TITLE: nothing\n", "the file lists no media"},
      {"cut.edl", "TITLE: cut\n\n001  AX V C 00:00:00:00 00:00:00:01 01:00:00:00 01:00:00:01\n* FROM CLIP NAME: a.png\n", ""},
      {"broken.otio", "{\"OTIO_SCHEMA\": \"Timeline.1\", \"tracks\": [", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string problem = PlaylistFileProblem(Write(c.name, c.text));
    if (std::string(c.name) == "broken.otio") {
      EXPECT_FALSE(problem.empty());  // the reader's own words
      continue;
    }
    EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << problem;
    EXPECT_EQ(problem.empty(), std::string(c.problem).empty()) << problem;
  }
  EXPECT_EQ(PlaylistFileProblem(dir_.string()), "a folder is not a playlist file");
  EXPECT_EQ(PlaylistFileProblem((dir_ / "gone.vpl").string()), "the file could not be read");
}

TEST(ResumeOffer, TheSessionConfigurationFirstThenTheAutosave) {
  const json rows = json::array({{{"path", "/m/a.exr"}}, {{"path", "/m/b.mov"}}});
  const json config = {{"last_session", {{"playlist", json::array({{{"path", "/m/c.mov"}}})}, {"playhead", 7}}}};
  const json autosave = {{"playlist", rows}, {"current_idx", 1}, {"clip_annotations", json::object()}};

  json s = LastSessionFrom(config, autosave, 100);
  EXPECT_EQ(s["playlist"][0]["path"], "/m/c.mov");
  EXPECT_EQ(s["playhead"], 7);

  // A configuration without rows (a player that was killed wrote none).
  for (const json& empty_config : {json(), json::object(), json{{"last_session", {{"playlist", nullptr}}}},
                                   json{{"last_session", {{"playlist", json::array()}}}}}) {
    SCOPED_TRACE(empty_config.dump());
    s = LastSessionFrom(empty_config, autosave, 100);
    EXPECT_EQ(s["playlist"], rows);
    EXPECT_EQ(s["current_index"], 1);
    EXPECT_EQ(s["saved_at"], 100);
    EXPECT_TRUE(s.contains("clip_annotations"));
  }
  // Neither holds rows: nothing is offered.
  EXPECT_TRUE(LastSessionFrom(json(), json{{"playlist", json::array()}}, 0).is_null());
  EXPECT_TRUE(LastSessionFrom(json(), json("garbage"), 0).is_null());
  EXPECT_FALSE(LastSessionFrom(json(), json{{"playlist", rows}}, 0).contains("saved_at"));
}

// A switch whose probe answers a few milliseconds after the turn began gets
// it in that turn, so its picture is asked for a turn sooner; unless input
// is queued or playback runs, which the wait would hold back.
TEST(MediaSwitch, TheSwitchWaitsBrieflyForAQuickProbe) {
  struct Case {
    const char* what;
    bool playing;
    int input;  // 0 none, 1 a typed character, 2 a wheel turn, 3 a key press, 4 a button press
    bool landed;
  };
  const Case cases[] = {
      {"paused, no input", false, 0, true},       {"playing", true, 0, false},
      {"a typed character", false, 1, false},     {"a wheel turn", false, 2, false},
      {"a key pressed since the frame", false, 3, false}, {"a button press queued", false, 4, false},
  };
  InstallPlaylistMediaHooks();
  ImGuiContext* ui = ImGui::CreateContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImGui::SetCurrentContext(ui);
    ImGuiIO& io = ImGui::GetIO();
    if (c.input == 1) io.AddInputCharacter('a');
    if (c.input == 2) io.MouseWheel = 1.0f;
    if (c.input == 3) io.KeysDown[65] = true;
    if (c.input == 4) QueueMouseButtonEvent(nullptr, 0, GLFW_PRESS, 0);
    bool playing = c.playing;
    g_is_playing_ptr = &playing;
    SequenceLogic::ClipProbeResult drop;
    while (g_clip_probe_results.try_pop(drop)) {
    }
    g_switch_probe_generation += 1;
    g_switch_probe_waiting = true;
    g_switch_uses_listing = false;
    g_switch_hold.started_at = SecondsSinceStart();
    SequenceLogic::ClipProbeResult answer;
    answer.generation = g_switch_probe_generation;
    answer.path = "/nowhere/still.exr";
    std::thread prober([answer]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      g_clip_probe_results.push(std::move(answer));
      g_clip_probe_answered.Notify();
    });
    ApplyLandedClipProbes();
    EXPECT_EQ(!g_switch_probe_waiting, c.landed);
    prober.join();
    ApplyLandedClipProbes();  // what did not land in the turn lands in the next
    EXPECT_FALSE(g_switch_probe_waiting);
    g_is_playing_ptr = nullptr;
    if (c.input == 4) FeedQueuedMouseButtons();  // the interface takes the press: the queue is empty again
    ImGui::DestroyContext(ui);
    ui = ImGui::CreateContext();
  }
  ImGui::DestroyContext(ui);
  SetSwitchProbeWaitAllowed(nullptr);
}

}  // namespace
