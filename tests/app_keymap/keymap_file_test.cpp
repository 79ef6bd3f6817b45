// "keymap.json": reading with upgrades of older files, colliding defaults
// given up, bad entries, and writing through the atomic-file helper.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/core/profile.h"
#include "app/keymap/key_actions.h"
#include "app/keymap/keymap_file.h"
#include "ui/shell/key_layer.h"

using namespace VrKeys;
namespace fs = std::filesystem;

namespace {

// Must stay above kProfileSet: objects in one source file are initialised in the order they are
// defined, and the initialiser below uses this path.
const fs::path kRoot = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "keymap-unit";

// The profile folder of this test program, set before anything asks for it.
const bool kProfileSet = [] {
  // A keymap left by an earlier run would otherwise be read as the user's own, so the tree is
  // emptied before main starts.
  fs::remove_all(kRoot);
  fs::create_directories(kRoot / "home");
  setenv("HOME", (kRoot / "home").c_str(), 1);
  // Both variables are set because a configuration folder may be derived from either; with only
  // HOME changed, an inherited XDG_CONFIG_HOME could still lead to the real profile.
  setenv("XDG_CONFIG_HOME", (kRoot / "config").c_str(), 1);
  return true;
}();

// Returns the whole file as text. A file that cannot be opened gives an empty string, so comparing
// with a known text also fails when the file is gone.
std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every test starts with no profile file and the default maps, so what a file holds and what a
// default supplies can be told apart.
class KeymapFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kProfileSet);
    profile_ = KeymapProfilePath();
    fs::remove(profile_);
    ResetKeymap();
  }
  // Writes `text` as the profile's keymap and loads it.
  KeymapLoadResult Load(const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before LoadKeymap opens the file. The empty path there means the profile's keymap, and true
    // resets the maps first.
    std::ofstream(profile_) << text;
    return LoadKeymap("", true);
  }
  std::string profile_;
};

// Fills the members in the order key, Ctrl, Shift, Alt. Sc(0) is the unbound chord.
Shortcut Sc(std::int32_t key, bool ctrl = false, bool shift = false, bool alt = false) {
  return {key, ctrl, shift, alt};
}

}  // namespace

// The file gives action 0 the key A, which is also Channel: Alpha's default. The file does not
// name that action, so its default yields and it ends unbound, with one log line to say so.
TEST_F(KeymapFile, OwnChordWinsOverACollidingDefault) {
  const KeymapLoadResult r = Load(R"({"version": 5, "0": {"key": 546}})");
  EXPECT_TRUE(r.parsed);
  EXPECT_EQ(g_shortcuts[0], Sc(A));
  EXPECT_EQ(g_shortcuts_alt[0].key, 0);
  EXPECT_EQ(g_shortcuts[Act::ChannelAlpha].key, 0) << "Channel: Alpha gave up its default A";
  EXPECT_EQ(r.migrated.unbound, std::vector<ActionID>{Act::ChannelAlpha});
  ASSERT_EQ(r.log_lines.size(), 1u);
  EXPECT_EQ(r.log_lines[0],
            "[Keymap] Channel: Alpha: its default chord is one of your own bindings, left unbound (Edit > Keyboard "
            "Mapping)");
  // Giving up a default is worked out again at each load and is not written back; only an older
  // version number causes a rewrite.
  EXPECT_FALSE(r.rewritten);
  EXPECT_EQ(Read(profile_), R"({"version": 5, "0": {"key": 546}})") << "a version-5 file is not rewritten";
  EXPECT_EQ(g_shortcuts[Act::SetIn], Sc(LeftBracket)) << "actions the file does not name keep their defaults";
}

TEST_F(KeymapFile, UpgradesOfOlderVersions) {
  struct Case {
    const char* what;
    const char* text;
    ActionID id;
    Shortcut primary, alternate;
    // Null means that no particular line is expected, not that the log must be empty.
    const char* log;
  };
  // The zoom rows show the order of decisions. Actions 77 and 91 both hold 1, so 77 moves to
  // Alt+1; when action 10 already has Alt+1, 77 is left unbound rather than taking it. The
  // alternates added for version 2 yield in the same way.
  const Case cases[] = {
      {"v1 fullscreen on Escape", R"({"5": {"key": 526}})", 5, Sc(F11), Sc(Escape),
       "[Keymap] Toggle Fullscreen: F11 toggles it, Escape still leaves it"},
      {"v1 in point on the old default", R"({"version": 1, "3": {"key": 554}})", 3, Sc(LeftBracket), Sc(I), nullptr},
      {"v1 in point changed by the user", R"({"version": 1, "3": {"key": 556}})", 3, Sc(K), Sc(0), nullptr},
      {"v3 zoom moved off bare 1", R"({"version": 3, "77": {"key": 537}, "91": {"key": 537}})", 77,
       Sc(K1, false, false, true), Sc(0),
       "[Keymap] Zoom 1:1 (100%, Keeps the Pan): moved off bare 1 / 2 (now the review keys') to its new default "
       "(Edit > Keyboard Mapping)"},
      {"v3 zoom left unbound", R"({"version": 3, "77": {"key": 537}, "91": {"key": 537}, "10": {"key": 537, "alt": true}})",
       77, Sc(0), Sc(0),
       "[Keymap] Zoom 1:1 (100%, Keeps the Pan): left unbound, its new chord is one of your own bindings (Edit > "
       "Keyboard Mapping)"},
      {"v2 review alternates added", R"({"version": 2, "92": {"key": 538, "key2": 0}})", 92, Sc(K2), Sc(Keypad2), nullptr},
      {"v2 review alternate taken", R"({"version": 2, "92": {"key": 538, "key2": 0}, "0": {"key": 614}})", 92, Sc(K2), Sc(0),
       nullptr},
  };
  for (const Case& c : cases) {
    fs::remove(profile_);
    const KeymapLoadResult r = Load(c.text);
    EXPECT_EQ(g_shortcuts[c.id], c.primary) << c.what;
    EXPECT_EQ(g_shortcuts_alt[c.id], c.alternate) << c.what;
    if (c.log) {
      EXPECT_NE(std::find(r.log_lines.begin(), r.log_lines.end(), c.log), r.log_lines.end()) << c.what;
    }
    EXPECT_TRUE(r.rewritten) << c.what;
    // The last argument turns exceptions off: broken text gives a discarded value, which the
    // object check below catches with the row's name.
    const nlohmann::json saved = nlohmann::json::parse(Read(profile_), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << c.what;
    EXPECT_EQ(saved.value("version", 0), 5) << c.what;
    EXPECT_EQ(saved[std::to_string(c.id)].value("key", -1), c.primary.key) << c.what;
    // An unbound alternate is written as 0, so the fallback is -1: a missing member then fails
    // instead of passing for unbound.
    EXPECT_EQ(saved[std::to_string(c.id)].value("key2", -1), c.alternate.key) << c.what;
    // 112 members are "version" and one for each of the 111 actions, so the rewrite names all
    // actions and not only those the old file had.
    EXPECT_EQ(saved.size(), 112u) << c.what;
  }
}

// A member's name is read by its leading digits and must be a known action number; its key must be
// one that can be bound, or the cell is cleared.
TEST_F(KeymapFile, MemberNamesKeyValuesAndBadEntries) {
  // 12abc is action 12; abc and 111 are skipped; LeftAlt and 700 read as unbound.
  KeymapLoadResult r =
      Load(R"({"version": 5, "12abc": {"key": 553}, "abc": {"key": 1}, "111": {"key": 546}, "13": {"key": 529},)"
           R"( "14": {"key": 700}})");
  EXPECT_EQ(g_shortcuts[12], Sc(H));
  EXPECT_EQ(g_shortcuts[13].key, 0);
  EXPECT_EQ(g_shortcuts[14].key, 0);
  // Actions 12, 13 and 14 count, even though the last two end unbound; the two skipped names do
  // not.
  EXPECT_EQ(r.entries, 3);
  // A wrong-typed value stops the walk: "1" applies, "10" and later do not.
  fs::remove(profile_);
  // The JSON library keeps members sorted as strings, so "10" comes before "2". The walk applies
  // "1", stops at the text value in "10" and never gets to "2", which leaves one entry counted.
  r = Load(R"({"version": 5, "1": {"key": 553}, "10": {"key": "H"}, "2": {"key": 554}})");
  EXPECT_EQ(g_shortcuts[1], Sc(H));
  EXPECT_EQ(g_shortcuts[10], Sc(Home));
  EXPECT_EQ(g_shortcuts[2], Sc(LeftArrow)) << "members after the bad one are not read";
  EXPECT_EQ(r.entries, 1);
  fs::remove(profile_);
  // A member that is not an object stops the walk as well, here at the first one, so nothing is
  // applied.
  r = Load(R"({"version": 5, "1": 7, "2": {"key": 554}})");
  EXPECT_EQ(g_shortcuts[2], Sc(LeftArrow));
  EXPECT_EQ(r.entries, 0);
}

TEST_F(KeymapFile, UnreadableOrMissingFilesLeaveTheDefaultsAndTheFile) {
  for (const char* text : {"not json", "[1, 2]", "{\"version\": "}) {
    // Changed beforehand so that finding Space afterwards proves the maps were reset even though
    // the file could not be used.
    g_shortcuts[0] = Sc(Z);
    const KeymapLoadResult r = Load(text);
    EXPECT_EQ(g_shortcuts[0], Sc(Space)) << text;
    EXPECT_FALSE(r.rewritten) << text;
    EXPECT_EQ(Read(profile_), text) << "left unchanged";
  }
  fs::remove(profile_);
  const KeymapLoadResult r = LoadKeymap("", true);
  EXPECT_FALSE(r.opened);
  EXPECT_FALSE(fs::exists(profile_)) << "a missing file is not created";
  // Without reset, a load keeps what the maps held.
  g_shortcuts[0] = Sc(Z);
  std::ofstream(kRoot / "other.json") << R"({"version": 5, "1": {"key": 553}})";
  // False skips the reset: action 1 is taken from the file and action 0, which the file does not
  // name, keeps the Z set above.
  LoadKeymap((kRoot / "other.json").string(), false);
  EXPECT_EQ(g_shortcuts[0], Sc(Z));
  EXPECT_EQ(g_shortcuts[1], Sc(H));
}

TEST_F(KeymapFile, SaveRoundTripsAndReportsFailures) {
  g_shortcuts[40] = Sc(F7, true, false, true);
  // With the map entry gone, the save has to cope with an action that has no alternate; it writes
  // key2 as 0 and puts the entry back.
  g_shortcuts_alt.erase(40);
  const KeymapSaveResult ok = SaveKeymap("");
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.path, profile_);
  const nlohmann::json doc = nlohmann::json::parse(Read(profile_));
  EXPECT_EQ(doc["40"], (nlohmann::json{{"key", 578}, {"ctrl", true}, {"shift", false}, {"alt", true},
                                       {"key2", 0}, {"ctrl2", false}, {"shift2", false}, {"alt2", false}}));
  EXPECT_EQ(Read(profile_).substr(0, 6), "{\n    ") << "four-space indent";
  EXPECT_EQ(g_shortcuts_alt.count(40), 1u) << "the missing alternate was inserted as unbound";
  // Without this reset, the maps would still hold the saved chords and the load would prove
  // nothing.
  ResetKeymap();
  LoadKeymap("", true);
  EXPECT_EQ(g_shortcuts[40], Sc(F7, true, false, true));
  // Here the file itself names Channel: Alpha with A, so A is its own binding and not a default
  // that has to yield.
  EXPECT_EQ(g_shortcuts[Act::ChannelAlpha], Sc(A)) << "a full file unbinds nothing";

  // A file where a folder is expected: the write fails and says so, the old file stays.
  const KeymapSaveResult bad = SaveKeymap("/dev/full/keymap.json");
  EXPECT_FALSE(bad.ok);
  EXPECT_FALSE(bad.error.empty());
  const std::string before = Read(profile_);
  fs::create_directories(kRoot / "ro");
  const fs::path blocked = kRoot / "ro" / "keymap.json";
  // A regular file cannot be renamed over a folder, so this makes the write fail at its last step.
  // The folder and the profile's keymap must both come through unchanged.
  fs::create_directories(blocked);  // a folder under the file's name
  const KeymapSaveResult folder = SaveKeymap(blocked.string());
  EXPECT_FALSE(folder.ok);
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_EQ(Read(profile_), before);
}

// Killed at any moment of an export, the keymap file reads whole: the old
// export or the new one.
TEST_F(KeymapFile, AnExportKilledAtAnyMomentLeavesAWholeFile) {
  // The process number keeps test programs running at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("vp-keymap-kill-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "keymap.json").string();
  ResetKeymap();
  // A complete file must exist before the first kill, which may come before the child has written
  // anything.
  ASSERT_TRUE(SaveKeymap(path).ok);
  // The delay before each kill is kill_at * 7919 modulo 25000 microseconds: 0, 7919, 15838, 23757,
  // then 6676. The kills are thus spread over different moments of a write, the same ones in each
  // run.
  for (int kill_at = 0; kill_at < 30; ++kill_at) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no end, so the child never returns into the test framework; only the signal
      // stops it. It changes its own copy of the maps, and the parent's stay as they were.
      for (int i = 0;; ++i) {
        // The letter and Ctrl change on each turn, so consecutive exports differ.
        g_shortcuts[0] = Sc(A + i % 26, i % 2 == 1);
        SaveKeymap(path);
      }
    }
    ::usleep(static_cast<useconds_t>((kill_at * 7919) % 25000));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waiting also makes sure the writer is gone before the file is read; otherwise the parent
    // could look at a save still under way.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json d = nlohmann::json::parse(text.str(), nullptr, false);
    ASSERT_TRUE(d.is_object()) << "kill " << kill_at << ": the keymap does not read";
    EXPECT_EQ(d.value("version", 0), 5);
    ResetKeymap();
    EXPECT_TRUE(LoadKeymap(path, true).parsed) << "kill " << kill_at;
  }
  ResetKeymap();
  // Also removes whatever the killed writers left beside the keymap.
  fs::remove_all(dir);
}
