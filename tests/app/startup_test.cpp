// Start-up rules: early-ending launch modes, the crash-handler switch, the
// RAM cache's first limit and the worker pool sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"

namespace {

// The child flag wins wherever it stands: both orders of the two flags give false, so a launcher's
// child is not taken for a launcher itself. The flag must also match exactly, as the spelling with
// an extra hyphen shows.
TEST(Startup, SingleShotScanStopsAtTheChildFlag) {
  struct Case {
    std::vector<std::string> args;
    bool single;
  };
  const Case cases[] = {
      {{"--singleshot"}, true},
      {{"clip.mov", "--singleshot"}, true},
      {{"--singleshot-child", "--singleshot"}, false},  // the child flag comes first: a child
      {{"--singleshot", "--singleshot-child"}, false},  // the launcher's own child
      {{"--single-shot"}, false},
      {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Startup::SingleShotLaunch(c.args), c.single) << c.args.size();
}

TEST(Startup, ExportAnywhereOnTheLine) {
  EXPECT_TRUE(Startup::HeadlessExportRequested({"--export"}));
  EXPECT_TRUE(Startup::HeadlessExportRequested({"a.mov", "--preset", "x", "--export"}));
  // This argument has the real flag as its prefix, so the line fails if the comparison is ever
  // loosened to a prefix match.
  EXPECT_FALSE(Startup::HeadlessExportRequested({"--exports", "a.mov"}));
  EXPECT_FALSE(Startup::HeadlessExportRequested({}));
}

// The argument is the switch's text, or null when there is none. Null, empty text and exactly "0"
// keep the handler; other text turns it off. "00" counts as other text because the value is
// compared as a string, not read as a number.
TEST(Startup, CrashHandlerSwitch) {
  EXPECT_TRUE(Startup::CrashHandlerWanted(nullptr));
  EXPECT_TRUE(Startup::CrashHandlerWanted(""));
  EXPECT_TRUE(Startup::CrashHandlerWanted("0"));
  EXPECT_FALSE(Startup::CrashHandlerWanted("1"));
  EXPECT_FALSE(Startup::CrashHandlerWanted("yes"));
  EXPECT_FALSE(Startup::CrashHandlerWanted("00"));
}

// The ceiling is given in bytes but the setting in GiB, so the setting has to be scaled before the
// two are compared. A setting of 0 gives a limit of 0 bytes, not an unlimited cache.
TEST(Startup, RamCacheLimitIsTheSmallerOfCeilingAndSetting) {
  const std::uint64_t gib = 1ull << 30;
  EXPECT_EQ(Startup::RamCacheLimitBytes(20 * gib, 16), 16 * gib);
  EXPECT_EQ(Startup::RamCacheLimitBytes(12 * gib, 16), 12 * gib);
  EXPECT_EQ(Startup::RamCacheLimitBytes(12 * gib, 0), 0u);
}

// The expected count is the processor count less 2, held between 4 and 24: 16 gives 14, 6 gives 4
// and 64 stops at 24. A count of 0, which the standard library reports when it can't tell, lands
// on the lower bound.
TEST(Startup, DecodeWorkersFollowTheHardwareWithinBounds) {
  const int cases[][2] = {{1, 4}, {4, 4}, {6, 4}, {8, 6}, {16, 14}, {26, 24}, {64, 24}, {0, 4}};
  for (const auto& c : cases) EXPECT_EQ(Startup::SequenceDecodeWorkers(c[0]), c[1]) << c[0];
}

TEST(Startup, ContactSheetWorkersByProcessorsAndRam) {
  const std::uint64_t gib = 1ull << 30;
  // With whole-number division (4 + 2) / 4 is 1, so RAM decides here although there are 16
  // processors.
  EXPECT_EQ(Startup::ContactSheetWorkers(16, 4 * gib), 1);
  EXPECT_EQ(Startup::ContactSheetWorkers(16, 32 * gib), 6);
  EXPECT_EQ(Startup::ContactSheetWorkers(16, 10 * gib), 3);  // (10 + 2) / 4
  EXPECT_EQ(Startup::ContactSheetWorkers(2, 32 * gib), 2);   // fewer than 4 processors: 2
  EXPECT_EQ(Startup::ContactSheetWorkers(6, 0), 3);          // RAM unknown
  EXPECT_EQ(Startup::ContactSheetWorkers(64, 0), 6);         // at most 6
  EXPECT_EQ(Startup::ContactSheetWorkers(16, 6 * gib), 2);   // 8 GiB with the margin: 2
}

}  // namespace

namespace {

namespace fs = std::filesystem;

fs::path LayoutDir(const std::string& leaf) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "layout_migration" / leaf;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Binary mode keeps line endings as they are on disk, so the comparisons are byte for byte. A file
// that can't be opened reads as empty text, which is why absence is checked with fs::exists
// instead.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(StartupLayout, FirstRunDeletesOldLayoutsAndWritesTheMarker) {
  const fs::path dir = LayoutDir("first");
  std::ofstream(dir / "imgui.ini") << "[Window][Old]\n";
  std::ofstream(dir / "default_layout.txt") << (dir / "saved.ini").string() << "\n";
  std::ofstream(dir / "saved.ini") << "[Window][Saved]\n";
  EXPECT_TRUE(Startup::MigrateLayoutFiles(dir.string()));
  EXPECT_FALSE(fs::exists(dir / "imgui.ini"));
  EXPECT_FALSE(fs::exists(dir / "default_layout.txt"));
  EXPECT_EQ(Read(dir / "layout_migrated_v9.txt"), "migrated_v9");
  // Once migrated, a kept layout stays and needs no factory arrangement.
  std::ofstream(dir / "imgui.ini") << "[Window][Kept]\n";
  EXPECT_FALSE(Startup::MigrateLayoutFiles(dir.string()));
  EXPECT_EQ(Read(dir / "imgui.ini"), "[Window][Kept]\n");
}

TEST(StartupLayout, EmptyIniTakesTheDefaultLayoutFile) {
  const fs::path dir = LayoutDir("default");
  // With the marker already in place the first-run deletion is skipped; otherwise the default
  // layout file would be removed before it could be used.
  std::ofstream(dir / "layout_migrated_v9.txt") << "migrated_v9";
  std::ofstream(dir / "imgui.ini");  // empty
  std::ofstream(dir / "saved.ini") << "[Window][Saved]\n";
  // The path ends in CR LF and a second line follows: only the first line counts, and the CR must
  // be stripped or the named file would not be found.
  std::ofstream(dir / "default_layout.txt") << (dir / "saved.ini").string() << "\r\nignored second line\n";
  EXPECT_FALSE(Startup::MigrateLayoutFiles(dir.string()));
  EXPECT_EQ(Read(dir / "imgui.ini"), "[Window][Saved]\n");
  // A default naming a missing file leaves the ini missing: factory arrangement.
  fs::remove(dir / "imgui.ini");
  std::ofstream(dir / "default_layout.txt") << (dir / "gone.ini").string() << "\n";
  EXPECT_TRUE(Startup::MigrateLayoutFiles(dir.string()));
  EXPECT_FALSE(fs::exists(dir / "imgui.ini"));
}

}  // namespace
