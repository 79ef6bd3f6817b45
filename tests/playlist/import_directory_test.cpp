/*
 * Runs the directory import against the global playlist, with callbacks that record what it asks
 * for, so each case can compare the rows, the clears and the row picked for loading. The second
 * test covers the labels and the replace warning, then ends an import and checks that its shared
 * lists are emptied.
 */
#include "playlist/drops.h"
#include "playlist/import_directory.h"
#include "playlist_test_support.h"

namespace {

class ImportDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_playlist.SetAutoSavePath(pltest::TestDir() + "/autosave.vpl");
    g_playlist.clear();
    // A path holding "broken" adds no row, which stands for a file that cannot be added; the
    // import can notice this only through the playlist's size.
    add = [](const std::string& p) {
      if (p.find("broken") == std::string::npos) g_playlist.push_back(pltest::Row(p));
    };
    clear = [this] {
      ++clears;
      g_playlist.clear();
    };
    load = [this](int32_t row) { loads.push_back(row); };
  }
  void Rows(int n) {
    for (int i = 0; i < n; ++i) g_playlist.push_back(pltest::Row("/had/" + std::to_string(i) + ".mov"));
  }
  std::function<void(const std::string&)> add;
  std::function<void()> clear;
  std::function<void(int32_t)> load;
  int clears = 0;
  std::vector<int32_t> loads;
};

TEST_F(ImportDirectoryTest, ReplaceAndAppend) {
  const std::vector<std::string> items = {"/d/a.mov", "/d/b.0001.exr", "/d/c.mov"};
  Rows(5);
  // Replace mode: the five old rows go, the unticked middle item is skipped, and a.mov and c.mov
  // become rows 0 and 1, so row 0 loads.
  ImportSelectedDirectoryItems(items, {true, false, true}, true, clear, load, add);
  EXPECT_EQ(clears, 1);
  ASSERT_EQ(g_playlist.size(), 2u);
  EXPECT_EQ(g_playlist.GetItem(1).path, "/d/c.mov");
  EXPECT_EQ(loads, (std::vector<int32_t>{0}));
  g_playlist.clear();
  Rows(5);
  loads.clear();
  // Append mode: nothing is cleared, two ticked items join the five rows, and the first of them
  // lands at index 5.
  ImportSelectedDirectoryItems(items, {false, true, true}, false, clear, load, add);
  EXPECT_EQ(g_playlist.size(), 7u);
  EXPECT_EQ(loads, (std::vector<int32_t>{5}));  // the first added row
  loads.clear();
  ImportSelectedDirectoryItems({"/d/broken.mov"}, {true}, false, clear, load, add);
  EXPECT_TRUE(loads.empty());  // nothing could be added: nothing loads
}

TEST_F(ImportDirectoryTest, WordsAndEnding) {
  EXPECT_EQ(ImportItemTag("/d/a.MOV"), "[Video]");
  EXPECT_EQ(ImportItemTag("/d/a.0001.exr"), "[Sequence]");
  EXPECT_EQ(ImportReplaceWarning(true, 12), "(Warning: will clear 12 items)");
  EXPECT_EQ(ImportReplaceWarning(true, 0), "");
  EXPECT_EQ(ImportReplaceWarning(false, 12), "");
  g_dir_import_items = {"/d/a.mov"};
  g_dir_import_checkboxes = {true};
  g_dir_import_textures = {7};
  std::vector<uint32_t> freed;
  DropHooks hooks;
  // Copies the texture list at the moment of the call: the hook must run while the ids are still
  // there, before the lists are emptied.
  hooks.clear_dir_import_textures = [&] { freed = g_dir_import_textures; };
  SetDropHooks(hooks);
  EndDirectoryImport();
  // The hook refers to the local vector, so it must not outlive this test.
  SetDropHooks(DropHooks());
  EXPECT_EQ(freed, (std::vector<uint32_t>{7}));
  EXPECT_TRUE(g_dir_import_items.empty());
  EXPECT_TRUE(g_dir_import_checkboxes.empty());
  EXPECT_TRUE(g_dir_import_textures.empty());
}

}  // namespace
