// The pure parts of opening media: the pixel aspect a probe implies, the
// check of a playlist file before it replaces the open one, and which last
// session a start offers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/media_switch.h"
#include "app/ipc/ipc_media_commands.h"
#include "app/shell/resume_offer.h"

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

}  // namespace
