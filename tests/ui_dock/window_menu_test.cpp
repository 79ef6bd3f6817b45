/*
 * Tests the file side of the window menu against real folders under the build tree. It lists saved
 * layouts, turns a chosen path into a file name, saves with the message shown to the user, and
 * loads. Loading does not apply a layout directly: the upgraded text goes into the shared pending
 * slot.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ui/dock/saved_views.h"
#include "ui/dock/window_menu.h"

namespace {

namespace fs = std::filesystem;

// Wipes the folder first, so files from an earlier run cannot change a listing. Each caller uses
// its own leaf name.
fs::path Fresh(const std::string& leaf) {
  const fs::path p = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "window_menu" / leaf;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// call reads it.
void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

TEST(WindowMenuLayouts, ListedNames) {
  const fs::path dir = Fresh("names");
  for (const char* n : {"Studio.INI", "a.ini", ".ini", "notes.txt", "Zed.ini", "b.ini.bak"}) Write(dir / n, "x");
  fs::create_directories(dir / "folder.d");
  // The extension matches in any letter case, and a bare .ini has no name to list. Capitals sort
  // before small letters, so Zed precedes a.
  EXPECT_EQ(SavedLayoutNames(dir.string()), (std::vector<std::string>{"Studio", "Zed", "a"}));
  EXPECT_TRUE(SavedLayoutNames((dir / "missing").string()).empty());
}

TEST(WindowMenuLayouts, SaveWhereAndWhatItSays) {
  EXPECT_EQ(LayoutFilePath("/x/shot"), "/x/shot.ini");
  EXPECT_EQ(LayoutFilePath("/x/shot.INI"), "/x/shot.INI");
  EXPECT_EQ(LayoutFilePath("/x/shot\n"), "/x/shot.ini");

  const fs::path layouts = Fresh("layouts");
  const fs::path elsewhere = Fresh("elsewhere");
  EXPECT_EQ(SaveLayoutFile((layouts / "mine.ini").string(), "[Window][A]\n", layouts.string() + "/"), "");
  std::ifstream in(layouts / "mine.ini");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "[Window][A]");
  const std::string other = (elsewhere / "shot.ini").string();
  // Searching backwards from position 0 makes this a test of the message's beginning only.
  EXPECT_EQ(SaveLayoutFile(other, "t", layouts.string()).rfind("Layout saved to " + other + ". ", 0), 0u);
  // A file where a folder is expected fails for root too.
  Write(elsewhere / "file", "x");
  const std::string bad = (elsewhere / "file" / "x.ini").string();
  EXPECT_EQ(SaveLayoutFile(bad, "t", layouts.string()), "The layout could not be saved to " + bad);
}

TEST(WindowMenuLayouts, LoadMakesTheUpgradedTextPending) {
  const fs::path dir = Fresh("load");
  Write(dir / "old.ini", "[Window][Session]\nPos=1,2\n");
  Write(dir / "empty.ini", "");
  // The slot outlives a single test, so it is cleared before and after.
  saved_layout::PendingLayoutSlot().clear();
  EXPECT_FALSE(LoadLayoutFile((dir / "empty.ini").string()));
  EXPECT_FALSE(LoadLayoutFile((dir / "none.ini").string()));
  EXPECT_TRUE(saved_layout::PendingLayoutSlot().empty());
  EXPECT_TRUE(LoadLayoutFile((dir / "old.ini").string()));
  EXPECT_EQ(saved_layout::PendingLayoutSlot(), "[Window][Media & Session]\nPos=1,2\n");
  saved_layout::PendingLayoutSlot().clear();
}

}  // namespace
