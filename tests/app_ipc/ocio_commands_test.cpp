// The OCIO side of the player as automation sees it: "set-colorspace",
// "set-ocio-view" with a pilot, the "ocio" status block, and the kept choice
// in the session configuration.
#include "app/ipc/ipc_ocio_commands.h"
#include "app/grading/ocio_color_menu.h"
#include "app/grading/ocio_wiring.h"
#include "color/ocio_config_loader.h"
#include "app/status/status_ocio.h"
#include "color/ocio_config.h"
#include "color/ocio_status.h"
#include "color/ocio_view.h"
#include "render/grading_shader.h"
#include "render/input_space_screen.h"
#include "render/shown_space.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <chrono>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Studio() { return std::string(VP_FIXTURES) + "/ocio/studio-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio"; }

// Reads the file byte for byte. A file that cannot be opened gives an empty string, which
// json::parse then rejects with an exception.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The code under test keeps its state in globals, so SetUp puts back each one these tests rely on
// and no test depends on the order they run in. One fake row stands for the playlist.
class OcioCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    OcioConfigLogic::OcioUseBuiltIn(g_ocio);
    g_ocio.lastError.clear();
    g_ocio_view_wanted = {};
    g_ocio_following = false;
    g_ocio_driver_wire = ColorSpaceNames::WireNames::None;
    g_ocio_off = OcioDisplayLogic::OcioOff::None;
    g_ocio_off_error.clear();
    gdata.grade_a = GradingParams();
    // 1 is the starting input space throughout these tests, so a value still at 1 after a request
    // means that track A was left alone.
    gdata.grade_a.input_space = 1;
    gdata.ocio_program.reset();
    row_ = ShownSpaceEnv::Row{};
    row_.path = "/shots/plate.exr";
    g_shown_space_env = ShownSpaceEnv{};
    // The row is handed out as a copy, so the code under test can change row_ only through the two
    // hooks below.
    g_shown_space_env.current_row = [this] { return std::optional<ShownSpaceEnv::Row>(row_); };
    // A choice by the user marks the row, and with clear set it also drops the colour space name
    // the row carried.
    g_shown_space_env.mark_row_chosen_by_user = [this](bool clear) {
      row_.user_set = true;
      if (clear) row_.tag = {};
    };
    g_shown_space_env.set_row_tag = [this](const ColorSpaceNames::ColorSpaceNameTag& t) { row_.tag = t; };
  }
  // The hooks capture the fixture, and in one test that test's local counters, so they are dropped
  // here before a later call could reach objects that no longer exist.
  void TearDown() override {
    OcioConfigLogic::OcioUseBuiltIn(g_ocio);
    g_shown_space_env = ShownSpaceEnv{};
    g_input_space_screen_env = InputSpaceScreenEnv{};
  }
  // Loads the config on the calling thread and installs it by hand, so no background load is
  // involved. A failed ASSERT returns from this helper only, and the calling test goes on.
  void UseStudio() {
    auto r = OcioConfigLogic::LoadOcioConfig({OcioConfigLogic::OcioSource::File, Studio()}, 1);
    ASSERT_TRUE(r.ok) << r.error;
    g_ocio.active = true;
    // Only the choice in use is set. g_ocio.choice, the one that is saved, stays as it was, and
    // tests that need it set it themselves.
    g_ocio.activeChoice = {OcioConfigLogic::OcioSource::File, Studio()};
    g_ocio.config = r.config;
    g_ocio.summary = r.summary;
    ++g_ocio.generation;
    ++g_ocio.configGeneration;
  }
  ShownSpaceEnv::Row row_;
};

TEST_F(OcioCommands, SetColorSpaceWithoutConfig) {
  // A request without a value gets no reply at all. Every refusal carries the same "error" text
  // and puts the exact cause in "reason". The reply that contains a closing bracket before a quote
  // needs the j delimiter, or its raw string would end there.
  struct Case {
    json request;
    std::string reply;  // "" = nothing sent
    int input_space;    // track A's input space after the request
  } cases[] = {
      {{{"cmd", "set-colorspace"}}, "", 1},
      {{{"value", "ACEScg"}}, R"({"status":"ok","cmd":"set-colorspace"})", 0},
      {{{"value", "Linear"}}, R"({"status":"ok","cmd":"set-colorspace"})", 0},
      {{{"value", "AP0"}}, R"({"status":"ok","cmd":"set-colorspace"})", 2},
      {{{"value", "ProPhoto"}}, R"({"status":"ok","cmd":"set-colorspace"})", 4},
      {{{"value", "LinearsRGB"}}, R"({"status":"ok","cmd":"set-colorspace"})", 5},
      {{{"value", "LogC4"}}, R"({"status":"ok","cmd":"set-colorspace"})", 7},
      {{{"value", 3}},
       R"j({"status":"error","cmd":"set-colorspace","reason":"value must be a color space name (a string)","error":"unknown color space"})j",
       1},
      {{{"value", ""}},
       R"({"status":"error","cmd":"set-colorspace","reason":"value is empty","error":"unknown color space"})", 1},
      {{{"value", "a\tb"}},
       R"({"status":"error","cmd":"set-colorspace","reason":"value has a control character","error":"unknown color space"})",
       1},
      // A full built-in name counts only beside a configuration.
      {{{"value", "Linear ACEScg"}},
       R"({"status":"error","cmd":"set-colorspace","reason":"unknown color space","error":"unknown color space"})", 1},
  };
  for (const Case& c : cases) {
    // Both values are put back for each case, so no case sees what the one before it chose.
    gdata.grade_a.input_space = 1;
    row_.user_set = false;
    EXPECT_EQ(SetColorSpaceIpcReply(c.request), c.reply) << c.request.dump();
    EXPECT_EQ(gdata.grade_a.input_space, c.input_space) << c.request.dump();
    // No accepted name in the table maps to 1, so "the space moved away from 1" and "the user
    // chose it" must agree in each case.
    EXPECT_EQ(row_.user_set, c.input_space != 1) << c.request.dump();
  }
}

TEST_F(OcioCommands, SetColorSpaceWithConfigPrefersLegacyThenConfigThenBuiltIn) {
  UseStudio();
  // A configuration space (by an alias): chosen for track A with its twin.
  json r = json::parse(SetColorSpaceIpcReply({{"value", "ACES - ACEScg"}}));
  EXPECT_EQ(r["status"], "ok");
  // The alias "ACES - ACEScg" is answered with the config's own name for the space, and that name
  // is what the row's tag keeps. The built-in twin of this space has index 0.
  EXPECT_EQ(r["input_space_name"], "ACEScg");
  EXPECT_EQ(r["input_space"], 0);
  EXPECT_EQ(row_.tag.name, "ACEScg");
  EXPECT_EQ(ShownSpaceName(0).name, "ACEScg");
  // A configuration space without a built-in twin keeps the built-in index.
  gdata.grade_a.input_space = 1;
  r = json::parse(SetColorSpaceIpcReply({{"value", "ACEScct"}}));
  EXPECT_EQ(r["input_space_name"], "ACEScct");
  // The index stays at the 1 set just before, so for a space without a twin it is the name that
  // tells which space was chosen.
  EXPECT_EQ(r["input_space"], 1);
  // A legacy name wins over a configuration space of the same spelling.
  EXPECT_EQ(SetColorSpaceIpcReply({{"value", "ACEScg"}}), R"({"status":"ok","cmd":"set-colorspace"})");
  // The tag from the ACEScct request has to go, or the row would still name that space after a
  // built-in one was chosen.
  EXPECT_TRUE(row_.tag.name.empty());
  // The full built-in name now counts.
  EXPECT_EQ(SetColorSpaceIpcReply({{"value", "ARRI LogC3 (EI 800)"}}), R"({"status":"ok","cmd":"set-colorspace"})");
  EXPECT_EQ(gdata.grade_a.input_space, 6);
  r = json::parse(SetColorSpaceIpcReply({{"value", "Nowhere"}}));
  EXPECT_EQ(r["reason"],
            "unknown color space: neither a built-in input space nor a color space of the OCIO config in use");
  // The refused name leaves the 6 from the request before it in place.
  EXPECT_EQ(gdata.grade_a.input_space, 6);
}

TEST_F(OcioCommands, SetColorSpaceAutoGivesTheSpaceBackToTheFile) {
  int cleared = 0, saved = 0;
  g_input_space_screen_env.current_row_path = [] { return std::optional<std::string>("/shots/plate.exr"); };
  // The two counters are captured by reference, so these hooks may run only while this test is
  // running.
  g_input_space_screen_env.clear_row_choice = [&] { ++cleared; };
  g_input_space_screen_env.save_session_config = [&] { ++saved; };
  gdata.grade_a.input_space = 4;
  EXPECT_EQ(SetColorSpaceIpcReply({{"value", "Auto"}}), R"({"status":"ok","cmd":"set-colorspace"})");
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(saved, 1);
  // The expected value comes from the same detection the player uses, so the test fixes no index
  // for this file. What it shows is that the chosen 4 gives way to the detected space.
  EXPECT_EQ(gdata.grade_a.input_space, DetectedInputSpaceOnScreen());
}

TEST_F(OcioCommands, SetOcioViewAppliesAndNotesThePilot) {
  // Without a config the request is refused for that reason, before the lack of a display or view
  // matters.
  EXPECT_EQ(json::parse(SetOcioViewIpcReply({{"cmd", "set-ocio-view"}}))["reason"], "no OCIO config in use");
  UseStudio();
  std::string first_view;
  // The expected view is taken from the loaded summary, so the test holds whatever order the
  // config lists its views in.
  for (const auto& d : g_ocio.summary.displays)
    if (d.display == "P3-DCI - Display" && !d.views.empty()) first_view = d.views.front();
  // Stops here if the display is not in the config, since the comparisons below would then have no
  // real view to expect.
  ASSERT_FALSE(first_view.empty());
  json r = json::parse(SetOcioViewIpcReply({{"display", "P3-DCI - Display"}}));
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["view"], first_view);  // the display's first view
  EXPECT_EQ(g_ocio_view_wanted.display, "P3-DCI - Display");
  EXPECT_FALSE(r.contains("note"));
  r = json::parse(SetOcioViewIpcReply({{"view", "Nope"}}));
  EXPECT_EQ(r["status"], "error");
  // A view the display does not have is refused, and the view wanted before stays.
  EXPECT_EQ(g_ocio_view_wanted.view, first_view);
  // While following a pilot on the same config the choice is kept, with a note.
  g_ocio_following = true;
  // The note needs both parts: this seat follows, and the pilot's colour names come from the same
  // config. With following still on, the change to None further down is enough to drop it.
  g_ocio_driver_wire = ColorSpaceNames::WireNames::SameConfig;
  r = json::parse(SetOcioViewIpcReply({{"display", "sRGB - Display"}, {"view", "Un-tone-mapped"}}));
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["note"], "the session's pilot decides the view while this seat follows");
  EXPECT_EQ(g_ocio_view_wanted.view, "Un-tone-mapped");
  // A pilot on built-in colours decides nothing: no note.
  g_ocio_driver_wire = ColorSpaceNames::WireNames::None;
  r = json::parse(SetOcioViewIpcReply({{"look", ""}}));
  EXPECT_FALSE(r.contains("note"));
}

// The states rank as loading, then loaded, then error, then builtin. Each step below adds a
// condition while the weaker ones may still hold.
TEST_F(OcioCommands, StatusJsonStates) {
  using OcioConfigLogic::OcioStatusJson;
  json j = OcioStatusJson(g_ocio);
  EXPECT_EQ(j, json::parse(R"({"state":"builtin","config":"","loading":"","name":"","color_spaces":0,"displays":0,
                               "views":0,"looks":0,"default_display":"","default_view":"","error":""})"));
  g_ocio.lastError = "it cannot be read";
  EXPECT_EQ(OcioStatusJson(g_ocio)["state"], "error");
  UseStudio();
  j = OcioStatusJson(g_ocio);
  EXPECT_EQ(j["state"], "loaded");  // whatever error an earlier load left
  EXPECT_EQ(j["config"], "studio-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio");
  EXPECT_EQ(j["displays"], 9);
  // "views" is the total over all displays, so a view name offered by several displays is counted
  // once for each.
  size_t views = 0;
  for (const auto& d : g_ocio.summary.displays) views += d.views.size();
  EXPECT_EQ(j["views"], views);
  EXPECT_EQ(j["color_spaces"], g_ocio.summary.colorSpaces.size());
  EXPECT_EQ(j["default_display"], "sRGB - Display");
  // A pending load is imitated by setting its request number and choice; no thread runs. "loading"
  // then gives the file name without its directory, and "config" still names the config in use.
  g_ocio.loadingRequest = 7;
  g_ocio.loading = {OcioConfigLogic::OcioSource::File, "/configs/other.ocio"};
  j = OcioStatusJson(g_ocio);
  EXPECT_EQ(j["state"], "loading");
  EXPECT_EQ(j["loading"], "other.ocio");
  EXPECT_EQ(j["config"], "studio-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio");
  // No load will land to clear the number, so it is put back to 0 by hand.
  g_ocio.loadingRequest = 0;
}

TEST_F(OcioCommands, StatusBlockViewAndOffState) {
  json j = OcioStatusWithDisplay();
  EXPECT_EQ(j["display"], "");
  EXPECT_EQ(j["drawing"], false);
  EXPECT_EQ(j["off"], "");
  UseStudio();
  g_ocio_view_wanted = {"Nowhere", "Raw", ""};
  // The wanted view was written straight to the global, so its generation is moved on by hand as
  // well.
  ++g_ocio_view_generation;
  j = OcioStatusWithDisplay();
  // A wanted display the config lacks shows its defaults.
  EXPECT_EQ(j["display"], "sRGB - Display");
  EXPECT_EQ(j["view"], g_ocio.summary.defaultView);
  EXPECT_EQ(j["drawing"], false);  // no viewer program yet
  // Pairs each reason for being off with the word automation reads. OcioOff::None is not in the
  // table; its word is the empty one checked at the top of the test.
  struct Off {
    OcioDisplayLogic::OcioOff off;
    const char* word;
  } offs[] = {{OcioDisplayLogic::OcioOff::NoDisplayView, "no_view"},
              {OcioDisplayLogic::OcioOff::PilotBuiltIn, "driver_built_in"},
              {OcioDisplayLogic::OcioOff::PilotOtherConfig, "driver_other_config"},
              {OcioDisplayLogic::OcioOff::ViewBuildFailed, "failed"}};
  for (const Off& o : offs) {
    g_ocio_off = o.off;
    // Only a failed view build has an error text of its own; for the other reasons "view_error"
    // must be empty.
    g_ocio_off_error = o.off == OcioDisplayLogic::OcioOff::ViewBuildFailed ? "no such space" : "";
    j = OcioStatusWithDisplay();
    EXPECT_EQ(j["off"], o.word);
    EXPECT_EQ(j["off_reason"], OcioDisplayLogic::OcioOffSentence(o.off));
    EXPECT_EQ(j["view_error"], g_ocio_off_error);
  }
  g_ocio_off = OcioDisplayLogic::OcioOff::None;
  g_ocio_following = true;
  g_ocio_driver_wire = ColorSpaceNames::WireNames::SameConfig;
  EXPECT_EQ(OcioStatusWithDisplay()["following_driver"], true);
  g_ocio_driver_wire = ColorSpaceNames::WireNames::OtherConfig;
  // g_ocio_following is still true here. A pilot on another config cannot decide the view, so the
  // status says that this seat does not follow the driver.
  EXPECT_EQ(OcioStatusWithDisplay()["following_driver"], false);
}

TEST_F(OcioCommands, KeptChoiceIsWrittenBesideTheOtherMembers) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "ocio_session";
  // Clears what an earlier run left, including a ".corrupt" file that would let the check near the
  // end pass without a new one.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "session_config.json";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the save reads it.
  std::ofstream(file) << R"({"last_playlist":"/reviews/a.vrpl","ocio_view":{"display":"old","view":"old"}})";
  g_ocio.choice = {OcioConfigLogic::OcioSource::File, Studio()};
  g_ocio_view_wanted = {"sRGB - Display", "Un-tone-mapped", ""};
  std::string error;
  ASSERT_TRUE(SaveOcioChoiceInto(file.string(), &error)) << error;
  json saved = json::parse(ReadText(file));
  // The save replaces only the OCIO members; the playlist entry written above must come through
  // unchanged.
  EXPECT_EQ(saved["last_playlist"], "/reviews/a.vrpl");
  EXPECT_EQ(saved["ocio_config"], OcioConfigLogic::OcioChoiceToJson(g_ocio.choice));
  EXPECT_EQ(saved["ocio_view"]["view"], "Un-tone-mapped");
  // Read back at start-up: the view is wanted again and the config loads.
  g_ocio_view_wanted = {};
  // Choice and wanted view are both emptied first, so what is found after the restore can only
  // have come from the saved JSON.
  g_ocio.choice = {};
  RestoreOcioFromSessionConfigJson(saved);
  EXPECT_EQ(g_ocio_view_wanted.view, "Un-tone-mapped");
  EXPECT_EQ(g_ocio.choice.value, Studio());
  // A request number other than 0 means that a load is under way. The restore only starts it, so
  // the choice is already set while the config is still to come.
  EXPECT_NE(g_ocio.loadingRequest, 0u);
  EXPECT_EQ(g_ocio.startupRequest, g_ocio.loadingRequest);
  // The load runs on its own thread: it lands before the test goes on, so
  // it never outlives the test program's globals.
  for (int i = 0; i < 1000 && g_ocio.loadingRequest != 0; ++i) {
    // A finished load takes effect only when it is landed from this thread, so the loop keeps
    // asking: at most 1000 rounds of 10 ms, about 10 s. The sleep is skipped once the load has
    // landed.
    LandOcioConfigLoads();
    if (g_ocio.loadingRequest != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(g_ocio.loadingRequest, 0u) << "the config did not load within 10 s";
  // An empty wanted display leaves no "ocio_view" behind.
  g_ocio_view_wanted = {};
  ASSERT_TRUE(SaveOcioChoiceInto(file.string(), &error)) << error;
  EXPECT_FALSE(json::parse(ReadText(file)).contains("ocio_view"));

  // A file that is not a JSON object is kept aside whole; an unwritable place fails.
  std::ofstream(file, std::ios::trunc) << "[1, 2]";
  // The save succeeds even though the old content is no JSON object: that content moves to the
  // ".corrupt" file and a fresh object takes its place.
  EXPECT_TRUE(SaveOcioChoiceInto(file.string(), &error)) << error;
  EXPECT_EQ(ReadText(file.string() + ".corrupt"), "[1, 2]");
  EXPECT_TRUE(json::parse(ReadText(file)).contains("ocio_config"));
  // A plain file stands where the path needs a directory, so the write fails whatever rights the
  // test runs with.
  std::ofstream(dir / "a_file") << "x";
  EXPECT_FALSE(SaveOcioChoiceInto((dir / "a_file" / "session_config.json").string(), &error));
}

TEST_F(OcioCommands, ColorMenuModelAndBuiltInColors) {
  OcioMenuModel m = BuildOcioMenuModel();
  EXPECT_TRUE(m.builtin_checked);
  EXPECT_FALSE(m.show_views);
  EXPECT_FALSE(m.show_looks);
  int saves = 0;
  // The hook refers to the local counter, so it is taken away again at the end of this test;
  // TearDown does not do it.
  g_ocio_save_session = [&] { ++saves; };
  EXPECT_FALSE(UseBuiltInColors());  // already built-in: no notice, no save
  EXPECT_EQ(saves, 0);

  UseStudio();
  // UseStudio sets only the config in use, so the choice is made to match it before the menu is
  // built.
  g_ocio.choice = g_ocio.activeChoice;
  m = BuildOcioMenuModel();
  EXPECT_FALSE(m.builtin_checked);
  EXPECT_FALSE(m.aces2_checked);
  EXPECT_TRUE(m.views_enabled);
  ASSERT_EQ(m.displays.size(), g_ocio.summary.displays.size());
  EXPECT_EQ(m.shown_display, g_ocio.summary.defaultDisplay);
  EXPECT_EQ(m.show_looks, !g_ocio.summary.looks.empty());
  EXPECT_EQ(m.panel_line.rfind("OCIO: studio-config-v1.0.0_aces-v1.3_ocio-v2.1.ocio (", 0), 0u) << m.panel_line;
  // The menu shows the config and the view in use on rows of their own.
  ASSERT_EQ(m.panel_lines.size(), 2u) << m.panel_line;
  // The single line is the two rows joined by " -- ", so both forms must carry the same text.
  EXPECT_EQ(m.panel_lines[0] + " -- " + m.panel_lines[1], m.panel_line);
  EXPECT_EQ(m.panel_lines[1], "OCIO view: " + g_ocio.summary.defaultDisplay + " / " + g_ocio.summary.defaultView);
  // ACES 2.0 is offered only when this OCIO opens built-in configs.
  EXPECT_EQ(m.aces2_offered, OcioConfigLogic::OcioBuiltinConfigKnown(kOcioAces2BuiltinName));
  // Checks the offer against a real attempt to open the config, so the menu can neither offer one
  // that fails to load nor hide one that would.
  EXPECT_EQ(m.aces2_offered, OcioConfigLogic::LoadOcioConfig({OcioConfigLogic::OcioSource::Builtin, kOcioAces2BuiltinName}, 1).ok);
  // A display whose name fails the checks is left out of the menu.
  g_ocio.summary.displays.push_back({"bad\tname", {"Raw"}, {"Raw"}});
  // The summary now has one display more than the menu: with the nine of this config it holds ten
  // and the menu still shows nine. The tab in the name is what fails the check.
  EXPECT_EQ(BuildOcioMenuModel().displays.size(), g_ocio.summary.displays.size() - 1);
  g_ocio_following = true;
  g_ocio_driver_wire = ColorSpaceNames::WireNames::SameConfig;
  m = BuildOcioMenuModel();
  EXPECT_FALSE(m.views_enabled);
  EXPECT_FALSE(m.looks_enabled);
  EXPECT_EQ(m.views_tooltip, "The session's pilot decides the view while you follow.");

  // Going back to the built-in colours works while the seat follows a pilot too. It reports a
  // change, saves once, and clears both the config in use and the kept choice.
  EXPECT_TRUE(UseBuiltInColors());
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(g_ocio.active);
  EXPECT_EQ(g_ocio.choice.source, OcioConfigLogic::OcioSource::None);
  g_ocio_save_session = nullptr;
}

}  // namespace
