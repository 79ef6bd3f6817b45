// Colour preset operations on a folder of the build tree: saving, applying
// onto a target's grade, importing without overwriting a preset of the same
// file name, and the prompt's default name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/grading/color_presets_ops.h"

namespace {

namespace fs = std::filesystem;

// Empties the folder on each call, so a test starts without files from an earlier run. Calling it
// twice with one name in a test would delete what was written in between.
fs::path Folder(const std::string& name) {
  const fs::path d = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "color_presets_ops" / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

TEST(ColorPresetsOps, SaveRefusesNamesThatCannotBeFilesAndReportsEachOutcome) {
  const fs::path d = Folder("save");
  GradingParams g;
  g.exposure = 1.5f;
  std::string msg;
  // Spaces around the name are trimmed before it is used for both the file and the message.
  EXPECT_TRUE(SaveColorPresetIn(d.string(), "  Warm look ", g, msg));
  EXPECT_EQ(msg, "Preset saved: Warm look");
  EXPECT_TRUE(fs::exists(d / "Warm look.json"));
  EXPECT_FALSE(SaveColorPresetIn(d.string(), "   ", g, msg));
  EXPECT_EQ(msg, "Preset not saved: a preset needs a name");
  // A folder where the file should be: the write fails and says so.
  fs::create_directories(d / "Busy.json");
  EXPECT_FALSE(SaveColorPresetIn(d.string(), "Busy", g, msg));
  EXPECT_EQ(msg.rfind("Preset not saved: ", 0), 0u) << msg;
  const std::vector<ColorPreset> read = LoadColorPresets(d.string());
  // The folder called Busy.json has the right ending but is passed over, so only the one real
  // preset is read.
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].grade.exposure, 1.5f);

  // Names made of path characters become plain files inside the folder;
  // nothing is ever written beside or above it.
  const fs::path inner = Folder("save_paths") / "presets";
  fs::create_directories(inner);
  // Separators and colons become underscores and no double dot survives. A name with nothing left,
  // such as "..", falls back to preset.json.
  const struct {
    const char* name;
    const char* file;
  } paths[] = {{"/", "_.json"}, {"\\", "_.json"}, {":", "_.json"}, {"..", "preset.json"},
               {"../up", "_up.json"}, {"a/../../b", "a_._._b.json"}};
  for (const auto& c : paths) {
    // Several names lead to the same file, so the folder is emptied each time. Otherwise a file
    // from the case before could satisfy the check.
    fs::remove_all(inner);
    fs::create_directories(inner);
    EXPECT_EQ(ColorPresetFileName(ColorPresetCleanName(c.name)), c.file) << c.name;
    EXPECT_TRUE(SaveColorPresetIn(inner.string(), c.name, g, msg)) << c.name << ": " << msg;
    EXPECT_TRUE(fs::exists(inner / c.file)) << c.name;
    // Counts the entries beside the presets folder. The folder itself is the one expected, so a
    // second would mean that a file was written outside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(inner.parent_path()), fs::directory_iterator()), 1) << c.name;
  }
}

TEST(ColorPresetsOps, OnlyAPlainFileNameInsideTheFolderIsWritten) {
  const std::string folder = "/presets";
  const struct {
    const char* file;
    bool usable;
  } cases[] = {{"Warm.json", true},    {"/", false},        {"\\", false},     {":", false},
               {"..", false},          {"../x.json", false}, {"a/b.json", false}, {"a\\b.json", false},
               {"c:d.json", false},    {"x..json", false},   {"", false},         {".json", true}};
  // This check is stricter than the cleaning of names: it refuses instead of repairing. A double
  // dot is refused even inside a plain name such as "x..json", while ".json" passes.
  for (const auto& c : cases) EXPECT_EQ(ColorPresetFileUsable(folder, c.file), c.usable) << c.file;
}

TEST(ColorPresetsOps, ApplyingKeepsTheTargetsChannelAndSpaces) {
  GradingParams preset;
  preset.exposure = 2.0f;
  preset.mask = 4;
  preset.input_space = 0;
  preset.display_space = 6;
  GradingParams target;
  target.mask = 1;
  target.input_space = 5;
  target.display_space = 2;
  // As with pasting, the look is taken over while the mask and both spaces stay those of the
  // target.
  ApplyPresetGrade(preset, target);
  EXPECT_EQ(target.exposure, 2.0f);
  EXPECT_EQ(target.mask, 1);
  EXPECT_EQ(target.input_space, 5);
  EXPECT_EQ(target.display_space, 2);
}

TEST(ColorPresetsOps, ImportTakesAFreeNameInsteadOfOverwriting) {
  const fs::path d = Folder("import");
  GradingParams mine;
  mine.exposure = 1.0f;
  std::string msg;
  ASSERT_TRUE(SaveColorPresetIn(d.string(), "Look", mine, msg));
  GradingParams theirs;
  theirs.exposure = -1.0f;
  // The file to import sits in a folder of its own, so it is not itself read as a preset of the
  // target folder.
  const fs::path file = Folder("import_src") / "export.json";
  std::ofstream(file) << ColorPresetsToJson({{"Look", theirs}, {"Other", theirs}}).dump();
  // The presets already there are passed in so that clashes can be found: the imported "Look"
  // becomes "Look 2", while "Other" is free and keeps its name.
  const int n = ImportColorPresetsInto(d.string(), file.string(), LoadColorPresets(d.string()), msg);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(msg, "Presets imported: 2");
  const std::vector<ColorPreset> all = LoadColorPresets(d.string());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].name, "Look");
  EXPECT_EQ(all[0].grade.exposure, 1.0f) << "the preset there is kept";
  EXPECT_EQ(all[1].name, "Look 2");
  EXPECT_EQ(all[1].grade.exposure, -1.0f);
  EXPECT_EQ(all[2].name, "Other");
  // A file that is not JSON imports nothing and says why.
  std::ofstream(d.parent_path() / "junk.json") << "not json";
  EXPECT_EQ(ImportColorPresetsInto(d.string(), (d.parent_path() / "junk.json").string(), all, msg), 0);
  EXPECT_EQ(msg, "No preset imported: not JSON");
}

TEST(ColorPresetsOps, ThePromptProposesANameNoPresetClashesWith) {
  const std::vector<ColorPreset> two = {{"Preset", {}}, {"Preset 2", {}}};
  // Both "Preset" and "Preset 2" are taken, so counting goes on to 3. A suggestion that is free is
  // used as it is, and one of blanks only counts as none.
  EXPECT_EQ(ColorPresetDefaultName("", two), "Preset 3");
  EXPECT_EQ(ColorPresetDefaultName("shot_010", two), "shot_010");
  EXPECT_EQ(ColorPresetDefaultName("   ", {}), "Preset");
}

}  // namespace
