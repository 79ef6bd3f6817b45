/*
 * Checks that the session settings file is written whole, read tolerantly and updated under a
 * lock. The single-process tests place a text on disk, call ReadSessionConfigFile,
 * WriteJsonAtomically or UpdateJsonFileLocked, and compare the bytes left in the file and in its
 * ".corrupt" copy. The last two tests fork real processes, one to show that concurrent updates
 * lose no key and one to show that a killed writer leaves a complete file.
 */
#include "app/core/session_config_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/atomic_file.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct TmpDir {
  fs::path dir;
  TmpDir() {
    std::string t = (fs::temp_directory_path() / "vp-sessioncfg-XXXXXX").string();
    dir = mkdtemp(t.data());
  }
  ~TmpDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
};

// A missing file reads as empty text, so where absence matters the tests ask fs::exists.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream closes at the end of the statement, so the text is on disk before the code under test
// opens the file.
void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(SessionConfigFile, WrittenFormIsIndentedSortedUnescapedWithoutFinalBreak) {
  TmpDir t;
  const std::string path = t.Path("session_config.json");
  ASSERT_TRUE(WriteJsonAtomically(path, json{{"b", 1}, {"a", {{"z", true}, {"y", "Été"}}}}, nullptr));
  EXPECT_EQ(Slurp(path), "{\n    \"a\": {\n        \"y\": \"Été\",\n        \"z\": true\n    },\n    \"b\": 1\n}");
  // Only the file itself is left: no temporary beside it.
  int files = 0;
  // Each name adds 1 or 0; the lock file is left out of the count because it may stay beside the
  // settings.
  for (const auto& e : fs::directory_iterator(t.dir)) files += e.path().filename() != "session_config.json.lock";
  EXPECT_EQ(files, 1);
}

// One wrong-typed value costs that key only. Keys whose wrong type was once
// fatal to the whole file get a problem line and a copy of the file kept as
// ".corrupt"; quietly ignored kinds are just left out.
TEST(SessionConfigFile, AWrongTypedKeyIsLeftOutAndTheOthersRead) {
  // A strict key expects one problem line and a ".corrupt" copy; for the others the only trace is
  // the entry in dropped_keys.
  struct Case {
    const char* key;
    json bad;
    bool strict;
  };
  const Case cases[] = {
      {"laser_size", "big", true},
      {"onion_skin", "on", true},
      {"left_panel_pinned", "yes", true},
      {"ram_limit_gb", json::array({8}), true},
      {"watermark_custom_text", 5, true},
      {"dpi_scale", true, true},
      {"vsync_enabled", 1, false},
      {"info_bar", "top", false},
      {"metadata_pinned_keys", json::object(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TmpDir t;
    const std::string path = t.Path("session_config.json");
    // Valid neighbours of the bad key, one of them a block the reader does not know, which must
    // survive untouched.
    json doc = {{"display_in_timecode", true}, {"ram_limit_chosen", true}, {"unknown_block", {{"x", 1}}},
                {"ui_level", "essential"}};
    doc[c.key] = c.bad;
    const std::string text = doc.dump(2);
    Put(path, text);
    const SessionConfigRead r = ReadSessionConfigFile(path);
    EXPECT_TRUE(r.existed);
    EXPECT_FALSE(r.unreadable);
    EXPECT_FALSE(r.doc.contains(c.key));
    EXPECT_EQ(r.doc.value("display_in_timecode", false), true);
    EXPECT_EQ(r.doc.value("ui_level", ""), "essential");
    EXPECT_EQ(r.doc["unknown_block"], json({{"x", 1}}));
    EXPECT_EQ(r.dropped_keys, std::vector<std::string>{c.key});
    EXPECT_EQ(r.problems.size(), c.strict ? 1u : 0u);
    if (c.strict) {
      EXPECT_NE(r.problems[0].find(c.key), std::string::npos);
    }
    // The file stays where it was; only a strict problem keeps a copy aside.
    EXPECT_EQ(Slurp(path), text);
    EXPECT_EQ(fs::exists(path + ".corrupt"), c.strict);
    if (c.strict) {
      EXPECT_EQ(r.corrupt_path, path + ".corrupt");
      EXPECT_EQ(Slurp(path + ".corrupt"), text);
    }
  }
}

// Here the file is moved aside, not copied as with a wrong-typed key: nothing remains at the path,
// and the earlier ".corrupt" is overwritten.
TEST(SessionConfigFile, AFileThatDoesNotParseIsKeptAsCorruptReplacingAnOlderOne) {
  TmpDir t;
  const std::string path = t.Path("session_config.json");
  Put(path + ".corrupt", "old");
  Put(path, "{\"ui_level\": \"essential\",");
  const SessionConfigRead r = ReadSessionConfigFile(path);
  EXPECT_TRUE(r.existed);
  EXPECT_TRUE(r.unreadable);
  EXPECT_TRUE(r.doc.empty());
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_NE(r.problems[0].find("is unreadable"), std::string::npos);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Slurp(path + ".corrupt"), "{\"ui_level\": \"essential\",");
}

TEST(SessionConfigFile, MissingOrNonObjectFilesReadAsNoSettings) {
  TmpDir t;
  const std::string path = t.Path("session_config.json");
  SessionConfigRead r = ReadSessionConfigFile(path);
  EXPECT_FALSE(r.existed);
  EXPECT_TRUE(r.doc.empty());
  // Each text is valid JSON without being an object, so it reads as empty settings with no
  // complaint and no copy kept.
  for (const char* text : {"[]", "5", "null"}) {
    SCOPED_TRACE(text);
    Put(path, text);
    r = ReadSessionConfigFile(path);
    EXPECT_TRUE(r.existed);
    EXPECT_FALSE(r.unreadable);
    EXPECT_TRUE(r.doc.empty());
    EXPECT_TRUE(r.problems.empty());
    EXPECT_FALSE(fs::exists(path + ".corrupt"));
  }
}

TEST(SessionConfigFile, UpdateKeepsOtherKeysAndKeepsAsideAFileThatIsNotAnObject) {
  TmpDir t;
  const std::string path = t.Path("session_config.json");
  Put(path, "{\"paint_tools\": {\"size\": 3}, \"keep\": [1, 2]}");
  std::string error;
  ASSERT_TRUE(UpdateJsonFileLocked(path, [](json& d) { d["ui_level"] = "complete"; }, &error)) << error;
  const json saved = json::parse(Slurp(path));
  EXPECT_EQ(saved, json({{"paint_tools", {{"size", 3}}}, {"keep", {1, 2}}, {"ui_level", "complete"}}));

  // An update is about to overwrite the file, so the array that a plain read passes over silently
  // is kept aside too. Both times the edit starts from an empty object, and the second pass
  // replaces the ".corrupt" of the first.
  for (const char* bad : {"[1, 2]", "{not json"}) {
    SCOPED_TRACE(bad);
    Put(path, bad);
    EXPECT_TRUE(UpdateJsonFileLocked(path, [](json& d) { d["ui_level"] = "complete"; }, &error)) << error;
    EXPECT_EQ(Slurp(path + ".corrupt"), bad);
    EXPECT_EQ(json::parse(Slurp(path)), json({{"ui_level", "complete"}}));
  }
}

TEST(SessionConfigFile, AWriteWhereTheProfileFolderIsAFileFailsVisibly) {
  TmpDir t;
  const std::string not_a_folder = t.Path("profile");
  Put(not_a_folder, "a file where the folder should be");
  const std::string path = not_a_folder + "/session_config.json";
  std::string error;
  EXPECT_FALSE(UpdateJsonFileLocked(path, [](json& d) { d["a"] = 1; }, &error));
  EXPECT_FALSE(error.empty());
  // Cleared so that the next check sees the message of WriteJsonAtomically and not the one left by
  // the update.
  error.clear();
  EXPECT_FALSE(WriteJsonAtomically(path, json{{"a", 1}}, &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(Slurp(not_a_folder), "a file where the folder should be");
}

// Two processes (the single-shot child and a running player) saving the
// same profile file: with the lock around each read-modify-write no key is
// lost, and a reader in between always finds a whole JSON object.
TEST(SessionConfigFile, TwoProcessesSavingAtOnceLoseNoKey) {
  TmpDir t;
  const std::string path = t.Path("session_config.json");
  // Written before the fork so that both processes find a valid object from their first round.
  ASSERT_TRUE(WriteJsonAtomically(path, json::object(), nullptr));
  constexpr int kRounds = 150;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The update stands before "&& ok" in the loop, so a failed round does not keep the later ones
    // from running.
    bool ok = true;
    for (int i = 0; i < kRounds; ++i)
      ok = UpdateJsonFileLocked(path, [i](json& d) { d["child_" + std::to_string(i)] = i; }, nullptr) && ok;
    // Leaves without returning into the test, where the destructor of TmpDir would delete the
    // folder the parent is still using.
    _exit(ok ? 0 : 1);
  }
  int torn = 0;
  // Each parent round also reads the file while the child may be saving. With exceptions off, a
  // parse error yields a value that is not an object, so it counts as torn.
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_TRUE(UpdateJsonFileLocked(path, [i](json& d) { d["parent_" + std::to_string(i)] = i; }, nullptr));
    std::string text;
    if (!ReadWholeFile(path, &text, nullptr) || !json::parse(text, nullptr, false).is_object()) ++torn;
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(torn, 0);
  // All 300 keys must be present; the default of -1 matches no round, so a lost key shows up as a
  // mismatch.
  const json saved = json::parse(Slurp(path));
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(saved.value("child_" + std::to_string(i), -1), i);
    EXPECT_EQ(saved.value("parent_" + std::to_string(i), -1), i);
  }
}

// Killed at any moment of a save, the writer leaves either the file of one
// earlier round or the next one whole: never a mix, never a torn file.
TEST(SessionConfigFile, AWriterKilledAtAnyMomentLeavesOneWholeRound) {
  TmpDir t;
  const std::string path = t.Path("session_config.json");
  ASSERT_TRUE(WriteJsonAtomically(path, json{{"round", -1}, {"pad", ""}}, nullptr));
  // A fixed seed repeats the same delays, though the point each kill hits still depends on
  // scheduling.
  std::mt19937 random(20261229);
  for (int kill_at = 0; kill_at < 30; ++kill_at) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Has no end of its own: the child saves until SIGKILL, and so never gets back into the test
      // code.
      for (int i = 0;; ++i)
        UpdateJsonFileLocked(path, [i](json& d) {
          // Length and letter of the pad both follow from the round, so a mix of two saves is
          // visible. Round 27 gives 20000 + 6 * 3000 = 38000 times 'b'.
          d["round"] = i;
          d["pad"] = std::string(20000 + (i % 7) * 3000, static_cast<char>('a' + i % 26));
        }, nullptr);
    }
    ::usleep(std::uniform_int_distribution<int>(0, 30000)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is gone, so nothing can write any more when the file is read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, &text, nullptr));
    const json d = json::parse(text, nullptr, false);
    ASSERT_TRUE(d.is_object()) << "kill " << kill_at << ": " << text.size() << " bytes do not read";
    const int round = d.value("round", -2);
    // The file carries over from one kill to the next, so this applies only until some child has
    // completed a save.
    if (round < 0) continue;  // killed before its first rename
    const std::string pad = d.value("pad", "");
    EXPECT_EQ(pad, std::string(20000 + (round % 7) * 3000, static_cast<char>('a' + round % 26))) << "kill " << kill_at;
  }
}

}  // namespace
