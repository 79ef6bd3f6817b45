/*
 * Checks how color presets are named, written as JSON files and read back. A display name is
 * cleaned, turned into a file name, written by WriteColorPresetJson and found again by
 * LoadColorPresets, which goes through a folder and passes over what it cannot read. Tests that
 * write files first clear a folder of their own, because leftovers of an earlier run would change
 * the counts. The last test installs its own dialog starter and takes it out again, since an
 * installed starter stays in force for later calls.
 */
#include "color/color_presets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(ColorPresets, NamesAndFileNames) {
  EXPECT_EQ(ColorPresetCleanName("  warm\tlook  "), "warmlook");
  // A name that is too long is cut before the two-byte letter, not through it: 79 letters remain
  // of the 82 bytes given.
  EXPECT_EQ(ColorPresetCleanName(std::string(79, 'a') + "\xC3\xA9z"), std::string(79, 'a'));
  // Pairs a display name with the file name made from it. Separators become underscores, a name of
  // nothing but dots falls back to preset, and Windows device names such as con get a leading
  // underscore, while COM0 stays as it is. Bytes outside ASCII are replaced one by one, so a
  // two-byte letter gives two underscores.
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {{"Warm look", "Warm look.json"}, {"../../etc/passwd", "_._etc_passwd.json"},
               {"...", "preset.json"},        {"con", "_con.json"},
               {"COM3.test", "_COM3.test.json"}, {"COM0", "COM0.json"},
               {"caf\xC3\xA9", "caf__.json"},  {"a/b\\c:d", "a_b_c_d.json"}};
  for (const Case& c : cases) EXPECT_EQ(ColorPresetFileName(c.name), c.file) << c.name;
  std::vector<ColorPreset> list = {{"beta", {}}, {"Alpha", {}}, {"alpha", {}}};
  // The order ignores case, then settles ties, so Alpha and alpha have a fixed place even though
  // std::sort does not keep equal items in order.
  std::sort(list.begin(), list.end(), ColorPresetLess);
  EXPECT_EQ(list[0].name, "Alpha");
  EXPECT_EQ(list[1].name, "alpha");
  EXPECT_EQ(list[2].name, "beta");
}

TEST(ColorPresets, WriteReadAndExport) {
  const std::string dir = std::string(VP_BINARY_DIR) + "/tests/presets";
  fs::remove_all(dir);
  ColorPreset warm{"Warm", {}};
  warm.grade.white_balance_temp = 0.3f;
  warm.grade.input_space = 6;  // not part of a preset
  std::string err;
  // The folder was just removed, so this write also has to create it; the plain streams below
  // depend on that.
  ASSERT_TRUE(WriteColorPresetJson(dir + "/" + ColorPresetFileName(warm.name), ColorPresetToJson(warm), err)) << err;
  ColorPreset cold{"cold", {}};
  cold.grade.white_balance_temp = -0.3f;
  ASSERT_TRUE(WriteColorPresetJson(dir + "/export.json", ColorPresetsToJson({cold, warm}), err));
  std::ofstream(dir + "/junk.json") << "{not json";
  std::ofstream(dir + "/other.txt") << "{}";
  std::vector<ColorPreset> all = LoadColorPresets(dir);
  ASSERT_EQ(all.size(), 2u);  // "Warm" kept once
  EXPECT_EQ(all[0].name, "cold");
  EXPECT_FLOAT_EQ(all[1].grade.white_balance_temp, 0.3f);
  EXPECT_EQ(all[1].grade.input_space, 1);
  int bad = -1;
  ReadColorPresetsFile(dir + "/junk.json", &err, &bad);
  EXPECT_EQ(err, "not JSON");
  ReadColorPresetsFile(dir + "/missing.json", &err, nullptr);
  EXPECT_EQ(err, "cannot open the file");
  std::ofstream(dir + "/noname.json") << R"({"format": "vestrel-color-preset", "name": "  "})";
  ReadColorPresetsFile(dir + "/noname.json", &err, nullptr);
  EXPECT_EQ(err, "a preset without a name");
  std::ofstream(dir + "/emptyexport.json") << R"({"format": "vestrel-color-presets", "presets": [1, 2]})";
  ReadColorPresetsFile(dir + "/emptyexport.json", &err, &bad);
  EXPECT_EQ(err, "no preset could be read");
  // Neither 1 nor 2 is an object, so both entries are counted as bad and nothing is left to
  // return.
  EXPECT_EQ(bad, 2);
  // Folders cannot be created under /proc, even by root, so this write has to fail.
  EXPECT_FALSE(WriteColorPresetJson("/proc/no/such/x.json", ColorPresetToJson(warm), err));
  EXPECT_EQ(err.rfind("cannot write in ", 0), 0u);
  EXPECT_TRUE(LoadColorPresets(dir + "/none").empty());
}

// A link planted where the old writer put its temporary is never written
// through, and a write that cannot finish keeps the preset that was there.
TEST(ColorPresets, WriteNeverFollowsAPlantedLinkAndFailureKeepsTheOldFile) {
  const std::string dir = std::string(VP_BINARY_DIR) + "/tests/presets-link";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string victim = dir + "/victim.txt";
  std::ofstream(victim) << "precious";
  ColorPreset warm{"Warm", {}};
  warm.grade.white_balance_temp = 0.3f;
  const std::string path = dir + "/" + ColorPresetFileName(warm.name);
  // A writer that opened this predictable name would follow the link and overwrite victim.txt.
  fs::create_symlink(victim, path + ".tmp");
  std::string err;
  ASSERT_TRUE(WriteColorPresetJson(path, ColorPresetToJson(warm), err)) << err;
  std::ifstream v(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(v), {}), "precious");
  EXPECT_FALSE(fs::is_symlink(path));
  std::vector<ColorPreset> read = ReadColorPresetsFile(path, &err, nullptr);
  ASSERT_EQ(read.size(), 1u) << err;
  EXPECT_FLOAT_EQ(read[0].grade.white_balance_temp, 0.3f);

  // A folder in the preset's place: the rename fails, nothing is left behind.
  const std::string blocked = dir + "/Blocked.json";
  // The folder has content, so a rename cannot replace it and the write has to fail at that step.
  fs::create_directories(blocked + "/inside");
  EXPECT_FALSE(WriteColorPresetJson(blocked, ColorPresetToJson(warm), err));
  EXPECT_EQ(err, "cannot replace Blocked.json");
  EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
  // Warm.json.tmp is allowed because it is the planted link. Other names would be temporaries left
  // behind by one of the two writes.
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "victim.txt" || name == "Warm.json" || name == "Warm.json.tmp" || name == "Blocked.json")
        << name;
  }
}

}  // namespace

namespace {

TEST(ColorPresets, FreeNames) {
  const std::vector<ColorPreset> list = {{"Look", {}}, {"Look 2", {}}, {"Look?", {}}};
  EXPECT_EQ(ColorPresetFreeName(list, "Look"), "Look 3");
  EXPECT_EQ(ColorPresetFreeName(list, "Look!"), "Look! 2");  // one file name with Look?
  EXPECT_EQ(ColorPresetFreeName(list, "  Night  "), "Night");
  EXPECT_EQ(ColorPresetFreeName(list, "\t"), "Preset");
  std::vector<ColorPreset> full = {{"P", {}}};
  // With P and P 2 to P 999 all taken, the search gives up and returns the name unchanged, so the
  // result is not proof that the name is free.
  for (int n = 2; n <= 999; ++n) full.push_back({"P " + std::to_string(n), {}});
  EXPECT_EQ(ColorPresetFreeName(full, "P"), "P");
}

// A preset never brings a channel view or colour spaces, and a document whose
// members have unexpected types is refused, not thrown at the reader.
TEST(ColorPresets, ReadingKeepsTheTracksOwnsAndSurvivesOddTypes) {
  using nlohmann::json;
  ColorPreset p;
  std::string why;
  ASSERT_TRUE(ColorPresetFromJson(json{{"format", "vestrel-color-preset"},
                                       {"name", " Warm "},
                                       {"grade", {{"exposure", 0.5}, {"mask", 3}, {"input_space", 6}, {"display_space", 4}}}},
                                  p, &why))
      << why;
  EXPECT_EQ(p.name, "Warm");
  EXPECT_FLOAT_EQ(p.grade.exposure, 0.5f);
  EXPECT_EQ(p.grade.mask, 0);
  EXPECT_EQ(p.grade.input_space, GradingParams().input_space);
  EXPECT_EQ(p.grade.display_space, GradingParams().display_space);
  // In nlohmann json, converting a number to a string throws, so the type has to be checked before
  // the value is used.
  EXPECT_FALSE(ColorPresetFromJson(json{{"format", 5}, {"name", "x"}}, p, &why));
  EXPECT_EQ(why, "not a Vestrel Review color preset");
  EXPECT_FALSE(ColorPresetFromJson(json{{"format", "vestrel-color-preset"}, {"name", 3}}, p, &why));
  EXPECT_EQ(why, "a preset without a name");

  const std::string dir = std::string(VP_BINARY_DIR) + "/tests/presets_odd";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir + "/odd.json") << R"({"format":["vestrel-color-presets"],"presets":[]})";
  std::ofstream(dir + "/ok.json") << R"({"format":"vestrel-color-preset","name":"Fine"})";
  std::string err;
  EXPECT_TRUE(ReadColorPresetsFile(dir + "/odd.json", &err, nullptr).empty());
  EXPECT_EQ(err, "not a Vestrel Review color preset");
  const auto loaded = LoadColorPresets(dir);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].name, "Fine");
}

}  // namespace

#include "app/core/native_dialog.h"

namespace {

TEST(ColorPresets, FileChoosers) {
  std::vector<NativeDialogRequest> asked;
  InstallNativeDialogStarter([&asked](const NativeDialogRequest& r, NativeDialogResult done) {
    asked.push_back(r);
    // The answer is given before the starter returns, so got is filled as soon as the import call
    // comes back.
    done({"/tmp/chosen.json"});
    return true;
  });
  std::vector<std::string> got;
  EXPECT_TRUE(ImportColorPresetsFromDialog([&got](const std::vector<std::string>& p) { got = p; }));
  // A null callback must be tolerated, since the starter above answers this request with a path as
  // well.
  EXPECT_TRUE(ExportColorPresetsFromDialog(nullptr));
  // Also needed because the starter holds a reference to asked, which ends with this test.
  InstallNativeDialogStarter(nullptr);
  EXPECT_FALSE(ImportColorPresetsFromDialog(nullptr));  // no dialog layer: nothing starts
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(got, std::vector<std::string>{"/tmp/chosen.json"});
  EXPECT_EQ(asked[0].name, "Import color presets");
  EXPECT_EQ(asked[0].kind, NativeDialogKind::Open);
  EXPECT_FALSE(asked[0].several);
  ASSERT_EQ(asked[0].filters.size(), 2u);
  EXPECT_EQ(asked[0].filters[1].patterns, "*");
  EXPECT_EQ(asked[1].name, "Export color presets");
  EXPECT_EQ(asked[1].kind, NativeDialogKind::Save);
  ASSERT_EQ(asked[1].filters.size(), 1u);
  EXPECT_EQ(asked[1].filters[0].patterns, "*.json");
}

}  // namespace
