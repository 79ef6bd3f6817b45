/*
 * Checks the replies of the theme and interface scale commands, and the function that merges
 * members into a session config file. The command tests pass in a save callback that records each
 * JSON patch and can be told to fail, so they compare the reply, the changed globals and what was
 * handed over for saving. Steps inside a test build on the state the earlier steps left, so their
 * order matters. The merge test works on real files in a folder of its own.
 */
#include "app/ipc/ipc_skin_commands.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/atomic_file.h"
#include "app/prefs/session_config_keys.h"
#include "ui/shell/theme_style.h"
#include "ui/shell/ui_scale.h"

using nlohmann::json;

namespace {

// The theme mode and scales are process-wide, so SetUp gives each test Dark and 100 percent, and
// TearDown restores the scale that a test may have left at 1.5.
struct SkinCommandsTest : ::testing::Test {
  void SetUp() override {
    g_theme_mode_wanted = ThemeMode::Dark;
    g_dpi_scale.store(1.0f);
    g_theme_font_scale = 1.0f;
    // Records the patch before deciding the result, so a failed save still adds an entry to saved.
    sv.save = [this](const json& m, std::string* error) {
      saved.push_back(m);
      if (!fail_with.empty() && error) *error = fail_with;
      return fail_with.empty();
    };
  }
  void TearDown() override { g_dpi_scale.store(1.0f); }
  SkinCommandServices sv;
  std::vector<json> saved;
  // Empty lets saves succeed; other text makes them fail with that text as the error.
  std::string fail_with;
};

TEST_F(SkinCommandsTest, SetTheme) {
  // Without "value" the command only reads: it reports the current mode and saves nothing.
  EXPECT_EQ(SetThemeReply(json::object(), sv), (json{{"cmd", "set-theme"}, {"status", "ok"}, {"value", "sombre"}}));
  EXPECT_TRUE(saved.empty());

  // The request takes the English name in any case shown here, while the reply and the saved
  // member hold "clair".
  EXPECT_EQ(SetThemeReply(json{{"value", "Light"}}, sv)["value"], "clair");
  EXPECT_EQ(g_theme_mode_wanted, ThemeMode::Light);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (json{{"appearance", "clair"}}));

  const json bad = SetThemeReply(json{{"value", "purple"}}, sv);
  EXPECT_EQ(bad["status"], "error");
  EXPECT_EQ(bad["reason"], "unknown display mode \"purple\": dark, light, neon or system");
  EXPECT_EQ(g_theme_mode_wanted, ThemeMode::Light);
  // Another type reads as an empty name.
  EXPECT_EQ(SetThemeReply(json{{"value", 3}}, sv)["reason"], "unknown display mode \"\": dark, light, neon or system");
  EXPECT_EQ(saved.size(), 1u);
}

TEST_F(SkinCommandsTest, SetUiScale) {
  const json read = UiScaleIpcReply(json::object(), sv);
  EXPECT_EQ(read, (json{{"cmd", "set-ui-scale"},
                        {"status", "ok"},
                        {"previous_percent", 100},
                        {"percent", 100},
                        {"ui_scale", 1.0},
                        {"saved", false},
                        {"font_scale_percent", 100},
                        {"restart_for_fonts", false}}));

  const json up = UiScaleIpcReply(json{{"percent", 125}}, sv);
  EXPECT_EQ(up["status"], "ok");
  EXPECT_EQ(up["previous_percent"], 100);
  EXPECT_EQ(up["percent"], 125);
  EXPECT_DOUBLE_EQ(up["ui_scale"].get<double>(), 1.25);
  EXPECT_EQ(up["saved"], true);
  // The font scale is still 1.0 while the interface moved to 1.25, hence the restart; in the read
  // above both stood at 100 percent.
  EXPECT_EQ(up["restart_for_fonts"], true);
  EXPECT_FLOAT_EQ(g_dpi_scale.load(), 1.25f);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_DOUBLE_EQ(saved[0]["dpi_scale"].get<double>(), 1.25);

  // The same step again: accepted, nothing written.
  EXPECT_EQ(UiScaleIpcReply(json{{"percent", 125}}, sv)["saved"], true);
  // So "saved" tells that the value is stored, not that this call wrote it.
  EXPECT_EQ(saved.size(), 1u);

  struct Bad {
    json percent;
    std::string reason;
  };
  // 175 is whole but no step. 1.5 and the text "150" already fail on their type: a numeric string
  // is not converted.
  for (const Bad& b : {Bad{175, "percent 175 is not a step of the interface: 100, 125, 150 or 200"},
                       Bad{1.5, "percent must be a whole number: 100, 125, 150 or 200"},
                       Bad{"150", "percent must be a whole number: 100, 125, 150 or 200"}}) {
    const json r = UiScaleIpcReply(json{{"percent", b.percent}}, sv);
    EXPECT_EQ(r["status"], "error") << b.percent;
    EXPECT_EQ(r["reason"], b.reason) << b.percent;
  }
  EXPECT_FLOAT_EQ(g_dpi_scale.load(), 1.25f);

  // A save that did not reach the disk is not reported as saved.
  fail_with = "cannot write in /profile: No space left on device";
  // The new scale applies even when saving fails, so the status stays ok and only "saved" and
  // "save_error" tell of the failure.
  const json full = UiScaleIpcReply(json{{"percent", 150}}, sv);
  EXPECT_EQ(full["status"], "ok");
  EXPECT_EQ(full["percent"], 150);
  EXPECT_EQ(full["saved"], false);
  EXPECT_EQ(full["save_error"], fail_with);
  EXPECT_EQ(saved.size(), 2u);
}

TEST(SessionConfigMembers, MergesAndKeepsTheRest) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::string dir = std::string(VP_BINARY_DIR) + "/test-home/skin-config-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/session_config.json";
  // The temporary stream closes at the end of the statement, so the text is on file before the
  // next call reads it.
  std::ofstream(path) << R"({"ui_level": "complete", "appearance": "sombre"})";
  ASSERT_TRUE(SaveSessionConfigMembers(path, json{{"appearance", "neon"}}, nullptr));
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, &text, nullptr));
  EXPECT_EQ(json::parse(text), (json{{"ui_level", "complete"}, {"appearance", "neon"}}));
  // A damaged file starts over rather than blocking the save.
  std::ofstream(path) << "{not json";
  ASSERT_TRUE(SaveSessionConfigMembers(path, json{{"dpi_scale", 1.5}}, nullptr));
  ASSERT_TRUE(ReadWholeFile(path, &text, nullptr));
  EXPECT_EQ(json::parse(text), (json{{"dpi_scale", 1.5}}));
  // A folder where the file should be cannot be written over.
  std::string error;
  EXPECT_FALSE(SaveSessionConfigMembers(dir, json{{"a", 1}}, &error));
  EXPECT_FALSE(error.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
