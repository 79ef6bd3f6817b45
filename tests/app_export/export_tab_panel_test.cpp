/*
 * Drives the export tab through the globals it shares with the rest of the program: the form, the
 * loaded recipe list, the last output, the playlist and the export queue. A test usually writes
 * recipe files first, then draws one headless frame, because that first frame is what loads the
 * recipes, and only then changes the form or calls the hooks. The hooks act on those same globals,
 * so the checks read them directly, along with the recipe folder and the log. All of this state
 * outlives a single test, which is why the fixture resets it around each one.
 */
#include "app/export/export_tab_panel.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/core/log.h"
#include "app/core/profile.h"
#include "color/builtin_spaces.h"
#include "export/export_queue.h"
#include "export/export_watermark_window.h"
#include "export/export_window_records.h"
#include "playlist/playlist_manager.h"
#include "ui_shell/headless_ui.h"
#include "vp_test_paths.h"

namespace {

namespace fs = std::filesystem;

// A profile of its own per test, with the recipes given as files.
struct ExportTabPanel : ::testing::Test {
  void SetUp() override {
    root = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "export_tab_panel" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Files left by an earlier run would otherwise show up in the recipe list and shift the
    // expected names and indexes.
    fs::remove_all(root);
    fs::create_directories(root);
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    logdetail::ResetForTests();
    g_export_tab_form = ExportTabForm{};
    // With the flag down, the next drawn frame reads the recipe folder again instead of keeping
    // the list of the test before.
    g_export_tab_loaded = false;
    g_export_tab_recipes.clear();
    g_export_tab_last = ExportTabOutput{};
    g_playlist.clear();
    g_show_export_output = false;
    // The lock is held to the end of SetUp, so the clear happens under the mutex that guards the
    // queue.
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    g_export_queue.clear();
  }
  void TearDown() override {
    g_playlist.clear();
    std::lock_guard<std::mutex> lock(g_export_queue_mut);
    g_export_queue.clear();
  }
  fs::path Recipes() { return fs::path(ExportRecipesDir()); }
  // The stem names the file and the name goes into the JSON, so two files can carry the same
  // recipe name. The name is pasted in unescaped and must hold no quote or backslash. The stream
  // is a temporary, so the file is closed before this returns.
  void Saved(const std::string& stem, const std::string& name) {
    fs::create_directories(Recipes());
    std::ofstream(Recipes() / (stem + ".json"))
        << R"({"vestrel_export_recipe": 1, "name": ")" << name << R"(", "source": "clip", "outputs": []})";
  }
  // One frame of the tab in a headless interface.
  void Frame() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 500));
    ImGui::Begin("timeline", nullptr, ImGuiWindowFlags_NoDecoration);
    // The panel draws into the current ImGui window, so this call has to stay between Begin and
    // End, and both between NewFrame and Render.
    DrawExportTabPanel();
    ImGui::End();
    ImGui::Render();
  }
  std::string ReadLog() {
    // Flushing first matters: lines still waiting to be written would be missing from the text
    // read below.
    FlushLogBlocking();
    std::ifstream in(fs::path(GetUserDataDir()) / "player_debug.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() {
    std::vector<std::string> n;
    for (const SavedExportRecipe& r : g_export_tab_recipes) n.push_back(r.name);
    return n;
  }
  fs::path root;
  // Built with the fixture, before SetUp runs, so the interface exists by the time a test calls
  // Frame. Its size matches the window that Frame opens.
  uitest::HeadlessUi ui{ImVec2(1200, 500)};
};

TEST_F(ExportTabPanel, FirstUseWithNoRecipesStartsANewOne) {
  Frame();
  EXPECT_TRUE(g_export_tab_loaded);
  EXPECT_EQ(g_export_tab_form.recipe.name, "New Recipe");
  // An index of -1 means the form holds a recipe that is not in the saved list.
  EXPECT_EQ(g_export_tab_form.selected, -1);
  EXPECT_FALSE(g_export_tab_form.dirty);
  EXPECT_TRUE(g_export_tab_last.drawn);
  // The frame count goes up in NewFrame, so after Render it still names the frame just drawn.
  EXPECT_EQ(g_export_tab_last_frame, ImGui::GetFrameCount());
  EXPECT_EQ(g_export_tab_last.recipe_name, "New Recipe");
}

TEST_F(ExportTabPanel, FirstUseLoadsTheRecipeThatSortsFirst) {
  Saved("z", "Zed");
  Saved("a", "Alpha");
  Frame();
  // The files were written in the opposite order, so this order comes from sorting.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Zed"}));
  EXPECT_EQ(g_export_tab_form.recipe.name, "Alpha");
  // The files say "clip" as their source, which is read as 1.
  EXPECT_EQ(g_export_tab_form.recipe.source, 1);
  EXPECT_EQ(g_export_tab_form.selected, 0);
  // Files added later are not seen until a save reloads.
  Saved("b", "Beta");
  Frame();
  EXPECT_EQ(g_export_tab_recipes.size(), 2u);
}

TEST_F(ExportTabPanel, SelectAndNewRecipe) {
  Saved("n", "New Recipe");
  Saved("z", "Zed");
  Frame();
  const ExportTabHooks h = BuildExportTabHooks();
  // The ticks are set to a mixed pattern to show below that changing the recipe leaves them alone,
  // while the dirty flag, the message and both open windows are reset.
  g_export_tab_form.ticked = {true, false};
  g_export_tab_form.dirty = true;
  g_export_tab_form.message = "earlier";
  g_show_export_output = true;
  g_watermark_form.open = true;  // for a card of the recipe being replaced
  h.select_recipe(1);
  EXPECT_EQ(g_export_tab_form.recipe.name, "Zed");
  EXPECT_EQ(g_export_tab_form.selected, 1);
  EXPECT_FALSE(g_export_tab_form.dirty);
  EXPECT_TRUE(g_export_tab_form.message.empty());
  EXPECT_FALSE(g_show_export_output);
  EXPECT_FALSE(g_watermark_form.open);
  EXPECT_EQ(g_export_tab_form.ticked, (std::vector<bool>{true, false}));
  h.select_recipe(7);  // outside the list: ignored
  EXPECT_EQ(g_export_tab_form.selected, 1);

  g_export_tab_form.message = "Recipe saved: Zed";
  g_show_export_output = true;
  g_watermark_form.open = true;
  h.new_recipe();
  // A saved recipe already uses "New Recipe", so the new one takes the next free number.
  EXPECT_EQ(g_export_tab_form.recipe.name, "New Recipe 2");
  EXPECT_TRUE(g_export_tab_form.recipe.outputs.empty());
  EXPECT_EQ(g_export_tab_form.selected, -1);
  // Unlike select_recipe, new_recipe keeps the message, so a report of a save just made stays
  // readable.
  EXPECT_EQ(g_export_tab_form.message, "Recipe saved: Zed");
  EXPECT_FALSE(g_show_export_output);
  EXPECT_FALSE(g_watermark_form.open);
}

TEST_F(ExportTabPanel, DuplicateSavesAndEditsTheCopy) {
  Saved("a", "Alpha");
  Frame();
  std::string error;
  // Duplicating writes the copy to disk, reloads the list and moves the form to the copy. The next
  // duplicate therefore starts from "Alpha copy" and gives "Alpha copy copy", not a second copy of
  // "Alpha".
  ASSERT_TRUE(BuildExportTabHooks().duplicate_recipe(error)) << error;
  EXPECT_EQ(g_export_tab_form.recipe.name, "Alpha copy");
  EXPECT_TRUE(fs::exists(Recipes() / "Alpha copy.json"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Alpha copy"}));
  EXPECT_EQ(g_export_tab_form.selected, 1);
  EXPECT_FALSE(g_export_tab_form.dirty);
  ASSERT_TRUE(BuildExportTabHooks().duplicate_recipe(error)) << error;
  EXPECT_EQ(g_export_tab_form.recipe.name, "Alpha copy copy");
  // Duplicating "Alpha" again finds its copy taken.
  BuildExportTabHooks().select_recipe(0);
  ASSERT_TRUE(BuildExportTabHooks().duplicate_recipe(error)) << error;
  EXPECT_EQ(g_export_tab_form.recipe.name, "Alpha copy 2");
  // A recipe without a name is copied as if it were called "Recipe".
  g_export_tab_form.recipe.name.clear();
  ASSERT_TRUE(BuildExportTabHooks().duplicate_recipe(error)) << error;
  EXPECT_EQ(g_export_tab_form.recipe.name, "Recipe copy");
  EXPECT_NE(ReadLog().find("[Export] recipe saved: " + (Recipes() / "Recipe copy.json").string()),
            std::string::npos);
}

TEST_F(ExportTabPanel, SavingSelectsTheLaterOfTwoEqualNames) {
  Saved("Same", "Same");
  Saved("older", "Same");
  Frame();
  g_export_tab_form.dirty = true;
  std::string error;
  ASSERT_TRUE(BuildExportTabHooks().save_recipe("Same", error)) << error;
  // Saving replaced Same.json, so there are still two entries. Both match the saved name, and the
  // form ends up on index 1, the later one.
  ASSERT_EQ(Names(), (std::vector<std::string>{"Same", "Same"}));
  EXPECT_EQ(g_export_tab_form.selected, 1);
  EXPECT_EQ(g_export_tab_form.recipe.name, "Same");
  EXPECT_FALSE(g_export_tab_form.dirty);
}

TEST_F(ExportTabPanel, AFailedSaveLeavesTheRecipeAndTheListAsTheyWere) {
  // A file where the recipes folder should be.
  std::ofstream(Recipes()) << "not a folder";
  Frame();
  // The form's name differs from the one passed to the save, so a failed save that had already
  // taken over the new name would be noticed.
  g_export_tab_form.recipe.name = "Mine";
  g_export_tab_form.dirty = true;
  std::string error;
  EXPECT_FALSE(BuildExportTabHooks().save_recipe("Theirs", error));
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(error.rfind("cannot write ", 0), 0u) << error;
  EXPECT_EQ(g_export_tab_form.recipe.name, "Mine");
  EXPECT_TRUE(g_export_tab_form.dirty);
  EXPECT_FALSE(BuildExportTabHooks().duplicate_recipe(error));
  EXPECT_EQ(g_export_tab_form.recipe.name, "Mine");
}

TEST_F(ExportTabPanel, ARunErrorNeverNamesTheRecipient) {
  Frame();
  RecipeOutput o;
  o.name = "Acme Post stills";
  o.job.format = ExportFormat::Jpg;  // no path: the recipe's blocker names the output
  g_export_tab_form.recipe.outputs = {o};
  g_export_tab_form.ticked = {true};
  PlaylistItem row;
  row.path = "/media/a.mov";
  g_playlist.push_back(row);
  std::int32_t count = -1;
  std::string error;
  EXPECT_FALSE(BuildExportTabHooks().run_recipe("Acme Post", count, error));
  // The output's name contains the recipient's, and the error quotes the output. The recipient
  // part has to be replaced by the token, which the next check looks for.
  EXPECT_EQ(error.find("Acme"), std::string::npos) << error;
  EXPECT_NE(error.find(kRecipientPathToken), std::string::npos) << error;
  std::lock_guard<std::mutex> lock(g_export_queue_mut);
  // A refused run must leave no job behind, not even for part of the recipe.
  EXPECT_TRUE(g_export_queue.empty());
}

TEST_F(ExportTabPanel, TheModelComesFromThePlaylist) {
  PlaylistItem a, b, c;
  a.path = "/media/shot_010_v002.1001.exr";
  b.path = "/media/b.mov";
  b.display_name = "Shot B";
  c.path = "/media/c.mov";
  g_playlist.push_back(a);
  g_playlist.push_back(b);
  g_playlist.push_back(c);
  {
    // Adding a row gives it a space of its own; the test's are set after.
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    g_playlist[0].grading.input_space = -1;
    // The three rows cover no space chosen (-1), the first valid index (0) and an index far past
    // the list. The first and last both give an empty name in the model.
    g_playlist[1].grading.input_space = 0;
    g_playlist[2].grading.input_space = 100000;
  }
  g_current_playlist_idx = 5;
  ExportTabModel m = BuildExportTabModel();
  // A display name wins over the path. Without one the name is derived from the file, so c.mov
  // becomes "c".
  EXPECT_EQ(m.clips, (std::vector<std::string>{exportdetail::ClipStem(a.path), "Shot B", "c"}));
  ASSERT_EQ(m.input_spaces.size(), 3u);
  EXPECT_EQ(m.input_spaces[0], "");
  EXPECT_EQ(m.input_spaces[1], InputSpaceNames().at(0));
  EXPECT_EQ(m.input_spaces[2], "");
  EXPECT_EQ(m.current_clip, -1);  // the playlist shrank under it
  g_current_playlist_idx = 1;
  m = BuildExportTabModel();
  EXPECT_EQ(m.current_clip, 1);
  // User presets may follow the built-in ones, so only a lower bound and the kind of the first
  // entry are fixed.
  ASSERT_GE(m.presets.size(), BuiltInExportPresets().size());
  EXPECT_FALSE(m.presets.front().user);
  // SetUp does not reset this index, so the test puts it back itself for those that follow.
  g_current_playlist_idx = -1;
}

}  // namespace
