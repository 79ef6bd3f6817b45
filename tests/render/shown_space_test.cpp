// The shown input space of tracks A and B against a real configuration.
#include "color/input_space_detect.h"
#include "color/ocio_config.h"
#include "color/ocio_view.h"
#include "render/grading_shader.h"
#include "render/shown_space.h"

#include <gtest/gtest.h>

namespace {

using namespace ColorSpaceNames;

// Fixture that puts the test config into the global g_ocio and points the callbacks of
// g_shown_space_env at row_ and marks_. The code under test then works on a track A row that the
// tests can read back directly.
class ShownSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = OcioConfigLogic::LoadOcioConfig(
        {OcioConfigLogic::OcioSource::File,
         std::string(VP_FIXTURES) + "/ocio/cg-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio"},
        1);
    ASSERT_TRUE(r.ok) << r.error;
    g_ocio.active = true;
    g_ocio.config = r.config;
    g_ocio.summary = r.summary;
    ++g_ocio.generation;
    ++g_ocio.configGeneration;
    row_ = ShownSpaceEnv::Row{};
    row_.path = "/shots/a.exr";
    marks_ = 0;
    g_shown_space_env = ShownSpaceEnv{};
    // Hands out a copy of row_, so a change to that copy would not reach the fixture; the row
    // changes only through the two callbacks below.
    g_shown_space_env.current_row = [this] { return std::optional<ShownSpaceEnv::Row>(row_); };
    // Counts its calls, so a test can tell "never marked" from "marked with the same result". With
    // clear set it drops the tag too, not just the user_set flag.
    g_shown_space_env.mark_row_chosen_by_user = [this](bool clear) {
      ++marks_;
      row_.user_set = true;
      if (clear) row_.tag = {};
    };
    g_shown_space_env.set_row_tag = [this](const ColorSpaceNameTag& t) { row_.tag = t; };
    // The grades are global, so they are reset here: an input space left by an earlier test would
    // otherwise decide the first answer.
    gdata.grade_a = GradingParams();
    gdata.grade_b = GradingParams();
  }
  void TearDown() override {
    OcioConfigLogic::OcioUseBuiltIn(g_ocio);
    // The callbacks capture this, so they are dropped before the fixture object is destroyed.
    g_shown_space_env = ShownSpaceEnv{};
  }
  ShownSpaceEnv::Row row_;
  int marks_ = 0;
};

TEST_F(ShownSpace, AnswersNotesAndChoices) {
  // The row has no tag yet, so the answer has to come from the built-in index of the grade.
  gdata.grade_a.input_space = 1;
  const SpaceNameAnswer& a = ShownSpaceName(0);
  EXPECT_EQ(a.name, "sRGB - Texture");  // the twin of built-in sRGB
  EXPECT_EQ(a.from, SpaceNameFrom::Builtin);
  EXPECT_TRUE(a.shown);
  // A tag naming a space this config lacks.
  row_.tag = {"Nowhere", 1, SpaceNameFrom::File};
  EXPECT_EQ(ShownSpaceName(0).unknown, "Nowhere");
  EXPECT_NE(ShownSpaceNote(0).find("\"Nowhere\" is not in this OCIO config"), std::string::npos);
  nlohmann::json color;
  PutShownSpaceNameStatus(color);
  EXPECT_EQ(color["input_space_name_unknown"], "Nowhere");
  // On a non-const json object, operator[] inserts null for an absent key, so this holds whether
  // "cdl" was written as null or not at all.
  EXPECT_TRUE(color["cdl"].is_null());
  // Choosing a config space without a built-in twin keeps the index.
  const auto& spaces = g_ocio.summary.colorSpaces;
  int acescct = static_cast<int>(std::find(spaces.begin(), spaces.end(), "ACEScct") - spaces.begin());
  // A missing name makes std::find return end(), which gives an index equal to size(); stop before
  // that is passed on as a choice.
  ASSERT_LT(acescct, static_cast<int>(spaces.size()));
  PickConfigSpaceForTrack(0, acescct, false);
  EXPECT_EQ(row_.tag.name, "ACEScct");
  // Still 1, the built-in index set at the start of the test; only the name of the tag changes.
  EXPECT_EQ(row_.tag.index, 1);
  EXPECT_TRUE(row_.user_set);
  EXPECT_EQ(ShownSpaceName(0).name, "ACEScct");
  // The name is known but the picture does not use it yet: the built-in index 1 still draws it,
  // which is what the note below says.
  EXPECT_FALSE(ShownSpaceName(0).shown);
  g_ocio_view_wanted = {};
  ++g_ocio_view_generation;
  OcioNoteOff(OcioDisplayLogic::OcioOff::NoDisplayView, "");
  EXPECT_EQ(ShownSpaceNote(0), "shown as sRGB until the OCIO display");
  // The off reason is global state; put it back so that later tests do not get this note.
  OcioNoteOff(OcioDisplayLogic::OcioOff::None, "");
}

TEST_F(ShownSpace, TrackBChoicesTouchOnlyTrackB) {
  int aces = static_cast<int>(std::find(g_ocio.summary.colorSpaces.begin(), g_ocio.summary.colorSpaces.end(),
                                        "ACES2065-1") -
                              g_ocio.summary.colorSpaces.begin());
  PickConfigSpaceForTrack(1, aces, false);
  // Unlike ACEScct, this space has a built-in twin, so the pick also moves the built-in index, to
  // 2.
  EXPECT_EQ(gdata.grade_b.input_space, 2);
  EXPECT_EQ(g_track_b_space_name.name, "ACES2065-1");
  EXPECT_TRUE(g_track_b_space_user_set);
  // Marking track B drops the config name picked just before, and it must not go through the
  // callback of track A's row.
  MarkInputSpaceChosen(1);
  EXPECT_TRUE(g_track_b_space_name.name.empty());
  EXPECT_EQ(marks_, 0);  // track A's row never marked by a track B choice
  EXPECT_FALSE(row_.user_set);
  MarkInputSpaceChosen(0);
  EXPECT_EQ(marks_, 1);
  // An empty name leaves both input_space_name and input_space out of the reply; a name, as in the
  // last check, adds the two together.
  EXPECT_EQ(SetColorSpaceOkReply("", 0), R"({"status":"ok","cmd":"set-colorspace"})");
  ConfigInputSpaceComboModel m = BuildConfigInputSpaceCombo(1);
  EXPECT_EQ(m.preview, ShownSpaceName(1).name.empty() ? "(none)" : ShownSpaceName(1).name);
  EXPECT_EQ(m.names.size(), g_ocio.summary.colorSpaces.size());
  // The selected entry is used as an index into names, so it is checked only when there is a shown
  // name to select, and first for not being negative.
  if (!ShownSpaceName(1).name.empty()) {
    ASSERT_GE(m.selected, 0);
    EXPECT_EQ(m.names[m.selected], ShownSpaceName(1).name);
  }
  EXPECT_EQ(SetColorSpaceOkReply("ACEScg", 0),
            R"({"status":"ok","cmd":"set-colorspace","input_space_name":"ACEScg","input_space":0})");
}

}  // namespace

#include "media/decode_workers.h"
#include "render/input_space_screen.h"

namespace {

TEST(InputSpaceScreen, AutoGivesTheSpaceBackToTheFile) {
  int saves = 0, clears = 0;
  std::optional<std::string> path;
  g_input_space_screen_env.current_row_path = [&] { return path; };
  g_input_space_screen_env.clear_row_choice = [&] { ++clears; };
  g_input_space_screen_env.save_session_config = [&] { ++saves; };
  ReturnInputSpaceToTheFile();
  EXPECT_EQ(saves, 0);  // no current row: nothing
  EXPECT_EQ(DetectedInputSpaceOnScreen(), -1);
  path = "/shots/a.exr";
  {
    // The lock lives in its own block so that it is released before the next call: std::mutex is
    // not recursive, and a call that took it again on this thread would hang.
    std::lock_guard<std::mutex> lock(g_video_metadata_mut);
    g_video_metadata = {{"oiio:ColorSpace", "ARRI LogC3"}};
  }
  gdata.grade_a.input_space = 1;
  ReturnInputSpaceToTheFile();
  // The colour space tag of the file, ARRI LogC3, maps to built-in space 6 and replaces the 1 set
  // by hand.
  EXPECT_EQ(gdata.grade_a.input_space, 6);
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(saves, 1);
  {
    std::lock_guard<std::mutex> lock(g_video_metadata_mut);
    g_video_metadata = {{"cryptomatte/x/name", "a"}};
  }
  ReturnInputSpaceToTheFile();
  // A cryptomatte key turns the conversion off on both sides: input goes from 6 to 0, and display
  // is 0 as well.
  EXPECT_EQ(gdata.grade_a.input_space, 0);
  EXPECT_EQ(gdata.grade_a.display_space, 0);
  {
    std::lock_guard<std::mutex> lock(g_video_metadata_mut);
    g_video_metadata.clear();
  }
  EXPECT_EQ(DetectedInputSpaceOnScreen(), 5);  // the scene-linear default for .exr
  // The callbacks hold references to locals of this test, so they must go before it returns.
  g_input_space_screen_env = InputSpaceScreenEnv{};
  gdata = GradingData{};
}

}  // namespace
