/*
 * Checks single-shot runs from the naming of their files up to a whole launch. The first tests
 * call the name, folder and profile functions directly, with the environment passed in as a
 * function. SingleShotCopyTest then prepares private copies inside a scratch folder and checks
 * what is copied, which base folders are refused and which leftovers are swept away.
 * SingleShotLaunch starts a real process and reads the report it writes, so switches, environment,
 * exit code and clean-up are seen from outside. The base folder and its "<id>" and "<id>.lock"
 * entries link all these steps.
 */
#include "app/core/singleshot.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "peer_process.h"

namespace {

namespace fs = std::filesystem;
using namespace peer_test;

TEST(SingleShot, EntryNamesAndLines) {
  struct Case {
    const char* name;
    bool lock;
    bool belongs;
    const char* id;
  };
  // The lock flag says which kind of entry is asked for, so the same name can belong under one
  // flag and not under the other. The id stays empty for a name that does not belong. The two long
  // rows fix the length limit: 20 + 1 + 20 = 41 characters pass, 42 do not.
  const std::vector<Case> cases = {
      {"17-1734567890123", false, true, "17-1734567890123"},
      {"17-1734567890123.lock", true, true, "17-1734567890123"},
      {"17-1734567890123.lock", false, false, ""},
      {"17-1734567890123", true, false, ""},
      {"abc", false, false, ""},
      {"17-", false, false, ""},
      {"-17", false, false, ""},
      {"1-2-3", false, false, ""},
      {"17_123", false, false, ""},
      {".lock", true, false, ""},
      {"12345678901234567890-12345678901234567890", false, true,
       "12345678901234567890-12345678901234567890"},  // 41 characters
      {"12345678901234567890-123456789012345678901", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string id;
    EXPECT_EQ(SingleShotEntryName(c.name, c.lock, &id), c.belongs);
    EXPECT_EQ(id, c.id);
  }
  EXPECT_EQ(SingleShotNotStartedLine("the player could not be started"),
            "Vestrel Review --singleshot could not start: the player could not be started. Exit "
            "code 71.");
  // The effective user id is part of the folder name, so users who share one temporary folder get
  // different base folders.
  EXPECT_EQ(SingleShotFolder("/tmp"),
            fs::path("/tmp/VestrelReview-singleshot-" + std::to_string(::geteuid())));
  // A normal player has no real profile apart from its own.
  EXPECT_EQ(SingleShotRealConfigPath(), "");
}

TEST(SingleShot, RealAndChildProfiles) {
  // The lambda returns string literals, which outlive the local string used for comparing.
  auto env = [](const char* name) -> const char* {
    const std::string n = name;
    if (n == "VESTREL_SINGLESHOT_HOME_CONFIG") return "/real/config";
    if (n == "XDG_CONFIG_HOME") return "/private/config";
    if (n == "HOME") return "/home/u";
    return nullptr;
  };
  // The handed-down variable wins over XDG_CONFIG_HOME, which here names a private folder and must
  // not be taken for the real profile.
  EXPECT_EQ(SingleShotRealProfile(env), fs::path("/real/config/vestrel-review"));
  // Set but empty is not the same as unset: the empty value is no path, so the result is built
  // from HOME plus ".config".
  auto empty_home_config = [](const char* name) -> const char* {
    const std::string n = name;
    if (n == "VESTREL_SINGLESHOT_HOME_CONFIG") return "";
    if (n == "HOME") return "/home/u";
    return nullptr;
  };
  EXPECT_EQ(SingleShotRealProfile(empty_home_config), fs::path("/home/u/.config/vestrel-review"));
  EXPECT_EQ(SingleShotChildProfile("/tmp/run/config"), fs::path("/tmp/run/config/vestrel-review"));
}

class SingleShotCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    root_ = fs::path(::testing::TempDir()) / ("singleshot_copy_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Both paths are only named here. Each test makes what it needs, so a missing base folder can
    // be tested too.
    base_ = root_ / "base";
    real_ = root_ / "real";
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload reports failure without throwing out of the teardown.
    fs::remove_all(root_, ec);
  }
  // With the default id, two calls in one test want the same lock file. The sweep test relies on
  // that for its last check.
  bool Prepare(SingleShotCopy& copy, std::string* reason, const std::string& id = "42-1700000000000") {
    return PrepareSingleShotCopy(
        base_, id, real_, [](const fs::path& home) { return home / "vestrel-review"; }, copy, reason);
  }
  static void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the byte is written before the
    // next step looks at the file.
    std::ofstream(p) << "x";
  }
  fs::path root_, base_, real_;
};

TEST_F(SingleShotCopyTest, CopiesOnlyTheChosenProfileEntries) {
  // The list mixes wanted and unwanted entries: the debug log, the recent media list and the note
  // attachments have to be missing from the copy below.
  for (const char* f : {"session_config.json", "imgui.ini", "naming_rules.json", "color_presets.json",
                        "default_layout.txt", "layout_migrated_v9.txt", "player_debug.log",
                        "recent_media.txt", "layouts/a.txt", "layouts/deep/b.txt",
                        "export_presets/p.json", "note_attachments/n.png"}) {
    Touch(real_ / f);
  }
  fs::create_directories(real_ / "keymap.json.d");  // a folder under a file's name is not copied
  SingleShotCopy copy;
  std::string reason;
  ASSERT_TRUE(Prepare(copy, &reason)) << reason;
  EXPECT_GE(copy.fd, 0);
  EXPECT_EQ(copy.lock_path, (base_ / "42-1700000000000.lock").string());
  EXPECT_EQ(copy.config_home, base_ / "42-1700000000000" / "config");
  std::vector<std::string> got;
  const fs::path priv = copy.config_home / "vestrel-review";
  for (fs::recursive_directory_iterator it(priv), end; it != end; ++it) {
    // Folders are listed as entries of their own, which is why "layouts/deep" is expected beside
    // "layouts/deep/b.txt".
    got.push_back(fs::relative(it->path(), priv).string());
  }
  // Directory iteration has no defined order, so the names are sorted before the comparison.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"color_presets.json", "default_layout.txt",
                                           "export_presets", "export_presets/p.json", "imgui.ini",
                                           "layout_migrated_v9.txt", "layouts", "layouts/a.txt",
                                           "layouts/deep", "layouts/deep/b.txt", "naming_rules.json",
                                           "session_config.json"}));
  struct stat st {};
  ASSERT_EQ(::stat(base_.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the owner has full access, group
  // and others have none.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SingleShotCopyTest, BaseFolderMustBeThisUsersPrivateFolder) {
  fs::create_directories(base_);
  // chmod sets the exact mode whatever the umask is. A folder of the user's own that is too open
  // is tightened to 0700, not refused.
  ASSERT_EQ(::chmod(base_.c_str(), 0755), 0);
  {
    SingleShotCopy copy;
    std::string reason;
    EXPECT_TRUE(Prepare(copy, &reason)) << reason;
    struct stat st {};
    ASSERT_EQ(::stat(base_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  fs::remove_all(base_);
  fs::create_directories(root_ / "target");
  // The target is an ordinary folder of this same user, so the refusal comes from the base being a
  // link.
  fs::create_symlink(root_ / "target", base_);
  {
    SingleShotCopy copy;
    std::string reason;
    EXPECT_FALSE(Prepare(copy, &reason));
    EXPECT_EQ(reason, base_.string() + " is not this user's private folder");
  }
  // This deletes the link itself and leaves its target alone.
  fs::remove(base_);
  // A regular file in the middle of the path makes creating a folder below it fail for root as
  // well.
  Touch(root_ / "blocker" / "file");
  base_ = root_ / "blocker" / "file" / "base";
  {
    SingleShotCopy copy;
    std::string reason;
    EXPECT_FALSE(Prepare(copy, &reason));
    EXPECT_EQ(reason, "cannot make " + base_.string());
  }
  // The skip leaves the test at this point, but the checks above have already run for every user.
  if (::geteuid() != 0) GTEST_SKIP() << "giving the folder to another user needs root";
  base_ = root_ / "foreign";
  fs::create_directories(base_);
  // The test runs as root from here on, so a non-zero owner makes the folder someone else's.
  ASSERT_EQ(::chown(base_.c_str(), 65534, 65534), 0);
  SingleShotCopy copy;
  std::string reason;
  EXPECT_FALSE(Prepare(copy, &reason));
  EXPECT_EQ(reason, base_.string() + " is not this user's private folder");
}

TEST_F(SingleShotCopyTest, SweepsFinishedRunsOnly) {
  // Four states are set up: a folder with a free lock, a folder whose lock is held, a folder
  // without a lock file, and a lock file without a folder.
  const std::string stale = "17-1700000000001";
  const std::string live = "18-1700000000002";
  const std::string lockless = "19-1700000000003";
  const std::string orphan_lock = "20-1700000000004";
  fs::create_directories(base_);
  Touch(base_ / stale / "config" / "x");
  Touch(base_ / (stale + ".lock"));
  Touch(base_ / live / "config" / "x");
  Touch(base_ / lockless / "config" / "x");
  Touch(base_ / (orphan_lock + ".lock"));
  // These names have no valid id form, so the sweep must leave them alone even though they lie in
  // its folder.
  Touch(base_ / "abc" / "x");
  Touch(base_ / "17-" / "x");
  fs::create_directories(root_ / "elsewhere");
  // The name is a valid id, but the entry is a link and not a run folder, so it stays.
  fs::create_symlink(root_ / "elsewhere", base_ / "21-1700000000005");
  // A live run holds its lock (another open file description conflicts).
  const int held = ::open((base_ / (live + ".lock")).c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  // LOCK_NB makes a conflict fail the test at once instead of blocking it.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  SingleShotCopy copy;
  std::string reason;
  ASSERT_TRUE(Prepare(copy, &reason)) << reason;
  EXPECT_FALSE(fs::exists(base_ / stale));
  EXPECT_FALSE(fs::exists(base_ / (stale + ".lock")));
  EXPECT_FALSE(fs::exists(base_ / lockless));
  // There was no lock file for this id at the start, so this checks that the sweep leaves none
  // behind either.
  EXPECT_FALSE(fs::exists(base_ / (lockless + ".lock")));
  EXPECT_FALSE(fs::exists(base_ / (orphan_lock + ".lock")));
  EXPECT_TRUE(fs::exists(base_ / live / "config" / "x"));
  EXPECT_TRUE(fs::exists(base_ / (live + ".lock")));
  EXPECT_TRUE(fs::exists(base_ / "abc" / "x"));
  EXPECT_TRUE(fs::exists(base_ / "17-" / "x"));
  EXPECT_TRUE(fs::is_symlink(base_ / "21-1700000000005"));
  ::close(held);

  // A run whose own lock is held cannot start.
  SingleShotCopy second;
  // The first copy is still in scope and both calls use the default id, so they compete for one
  // lock file.
  EXPECT_FALSE(Prepare(second, &reason));
  EXPECT_EQ(reason, "cannot take the lock " + (base_ / "42-1700000000000.lock").string());
}

class SingleShotLaunch : public PeerFixture {
 protected:
  std::string Prefix() const override { return "singleshot_launch_"; }
  // Built with SingleShotFolder so that the expected path carries the user id, for example
  // root_/tmp/VestrelReview-singleshot-1000 for user 1000.
  fs::path Base() const { return SingleShotFolder(root_ / "tmp"); }
};

TEST_F(SingleShotLaunch, ChildRunsOnAPrivateCopyAndItsExitCodeIsReturned) {
  const fs::path real = root_ / "config" / "vestrel-review";
  fs::create_directories(real / "layouts");
  std::ofstream(real / "session_config.json") << "{}";
  std::ofstream(real / "layouts" / "l.txt") << "l";
  std::ofstream(real / "player_debug.log") << "old log";

  // Only the exact switch "--singleshot" is replaced by the child switch. "--singleshot=1" is a
  // different argument and must arrive unchanged and in its place.
  EXPECT_EQ(Run("ss", {"--singleshot", "--singleshot=1", "a.mov", "--exit-code=3"}), 3);
  const std::vector<json> report = ReadReport(Report("ss"));
  ASSERT_EQ(report.size(), 1u) << ReadFile(root_ / "ss.err");
  const json& r = report[0];
  EXPECT_EQ(r["args"], json({"--singleshot-child", "--singleshot=1", "a.mov", "--exit-code=3"}));
  EXPECT_EQ(r["home_config"], (root_ / "config").string());
  const std::string home = r["xdg_config_home"];
  // The config home is Base()/<id>/config, so two steps up lead back to the base folder.
  EXPECT_EQ(fs::path(home).parent_path().parent_path(), Base());
  EXPECT_EQ(r["files"], json({"vestrel-review", "vestrel-review/layouts",
                              "vestrel-review/layouts/l.txt", "vestrel-review/session_config.json"}));
  EXPECT_EQ(r["real_profile"], real.string());
  EXPECT_EQ(r["real_config_path"], (real / "session_config.json").string());
  // Nothing of the run is left behind.
  EXPECT_FALSE(fs::exists(fs::path(home).parent_path()));
  std::vector<std::string> left;
  // The base folder itself remains but must be empty, which covers the lock file as well as the
  // run's folder.
  for (const auto& e : fs::directory_iterator(Base())) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty());
}

TEST_F(SingleShotLaunch, SignalEndsAsOneAndUnsetConfigHomeIsPassedEmpty) {
  EXPECT_EQ(Run("ss", {"--singleshot", "--die-by-signal"}, {{"XDG_CONFIG_HOME", "<unset>"}}), 1);
  const std::vector<json> report = ReadReport(Report("ss"));
  ASSERT_EQ(report.size(), 1u);
  // The variable exists in the child but is empty. That records "was not set" and sends the real
  // profile to HOME/.config.
  EXPECT_EQ(report[0]["home_config_set"], true);
  EXPECT_EQ(report[0]["home_config"], "");
  EXPECT_EQ(report[0]["real_profile"], (root_ / "home" / ".config" / "vestrel-review").string());
}

TEST_F(SingleShotLaunch, WithTheChildSwitchNoLauncherRuns) {
  EXPECT_EQ(Run("ss", {"--singleshot", "--singleshot-child", "--exit-code=4"}), 4);
  const std::vector<json> report = ReadReport(Report("ss"));
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0]["args"], json({"--singleshot", "--singleshot-child", "--exit-code=4"}));
  // No base folder means that no copy was prepared: the child switch wins although "--singleshot"
  // is also given.
  EXPECT_FALSE(fs::exists(Base()));
}

TEST_F(SingleShotLaunch, UnusableBaseFolderEndsWith71) {
  fs::create_directories(root_ / "elsewhere");
  fs::create_symlink(root_ / "elsewhere", Base());
  EXPECT_EQ(Run("ss", {"--singleshot"}), 71);
  // The whole error output is compared, so any additional line would fail the test too.
  EXPECT_EQ(ReadFile(root_ / "ss.err"),
            SingleShotNotStartedLine(Base().string() + " is not this user's private folder") + "\n");
  // An empty report shows that no child got as far as writing one.
  EXPECT_TRUE(ReadReport(Report("ss")).empty());
}

}  // namespace
