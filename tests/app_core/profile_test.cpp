/*
 * Checks how the per-user profile folder is chosen from the environment, created for its owner
 * alone and filled once from an older folder, and how resource files are searched for around the
 * program. ProfileTmp gives a test its own tree, ProfileEnv changes the real environment that
 * GetUserDataDir reads, and FakeEnv feeds UserDataDirs without touching the process.
 * GetUserDataDir keeps migration state for the whole process, so the tests that call it reset that
 * state before the call and again at the end. The MigrateDir tests pass both folders directly and
 * mostly compare whole messages, which makes the wording part of the contract.
 */
#include "app/core/profile.h"

#include "app/core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using namespace ProfileMigration;

namespace {

// Owns a fresh folder for one test and deletes the whole tree when the test ends, also when an
// ASSERT returns early.
struct ProfileTmp {
  fs::path dir;
  ProfileTmp() {
    // mkdtemp overwrites the six X characters in place, so the template has to live in a writable
    // string.
    std::string t = (fs::temp_directory_path() / "vp-profile-XXXXXX").string();
    dir = mkdtemp(t.data());
  }
  ~ProfileTmp() {
    // With an error_code a failed cleanup is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Sets variables for one test and puts the old values back afterwards.
class ProfileEnv {
 public:
  // Only the first Set of a name records the old value. A test that sets HOME twice therefore
  // still gets back the value from before the test, not its own first one. A nullopt value unsets
  // the variable, which is a different case from setting it to "".
  void Set(const char* name, std::optional<std::string> value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // Tests declare this object after their ProfileTmp, so it is destroyed first and the variables
  // stop pointing into the temporary tree before that tree is deleted.
  ~ProfileEnv() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  // Value before the first Set of each name; nullopt means the variable did not exist and has to
  // be unset again.
  std::map<std::string, std::optional<std::string>> saved_;
};

// Creates the parent folders first, because ofstream does not. The stream is a temporary, so the
// file is flushed and closed before the next statement looks at it.
void Put(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Behaves like getenv: nullptr for a missing name, "" for one that is set but empty. The map sits
// behind a shared_ptr, so copies of the lookup share it and the returned pointers stay valid as
// long as one copy is alive.
EnvLookup FakeEnv(std::map<std::string, std::string> vars) {
  auto held = std::make_shared<std::map<std::string, std::string>>(std::move(vars));
  return [held](const char* name) -> const char* {
    auto it = held->find(name);
    return it == held->end() ? nullptr : it->second.c_str();
  };
}

// Expected message tail when ProfileOptions is used. It is the fixed skip list, not what was
// found: it names all five even if the old folder holds only two of them.
const char* kSkipped = "; not copied: proxies, swf_cache, crashes, player_debug.log, player_debug.log.1";

}  // namespace

// XDG_CONFIG_HOME wins over HOME, and an empty variable counts as unset. The value is joined as it
// stands, so "/x/" yields a double slash. With neither variable both paths are empty, which
// MigrateDir reports as NoOldFolder.
TEST(ProfileDirs, ResolutionOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string legacy, current;
  } cases[] = {
      {{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/vestrelplayer", "/x/vestrel-review"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/h/.config/vestrelplayer", "/h/.config/vestrel-review"},
      {{{"HOME", "/h"}}, "/h/.config/vestrelplayer", "/h/.config/vestrel-review"},
      {{{"XDG_CONFIG_HOME", "/x/"}}, "/x//vestrelplayer", "/x//vestrel-review"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", ""}}, "", ""},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    const Dirs d = UserDataDirs(FakeEnv(c.env));
    EXPECT_EQ(d.legacy, c.legacy);
    EXPECT_EQ(d.current, c.current);
  }
}

// The path is worked out anew at each call: the variables change twice here with no reset in
// between, and the result follows. Only the migration is tied to the first call.
TEST(ProfileDirs, GetUserDataDirFollowsTheEnvironmentAndCreatesTheFolder) {
  ProfileTmp t;
  ProfileEnv env;
  detail::ResetOnceForTests();
  // Empty rather than unset, so this also proves that GetUserDataDir falls through to HOME on an
  // empty value.
  env.Set("XDG_CONFIG_HOME", "");
  env.Set("HOME", t.dir.string());
  const std::string home_dir = GetUserDataDir();
  EXPECT_EQ(home_dir, t.dir.string() + "/.config/vestrel-review");
  EXPECT_TRUE(fs::is_directory(home_dir));

  // Neither "xdg" nor "deeper" exists yet, so the whole chain of folders has to be created.
  env.Set("XDG_CONFIG_HOME", (t.dir / "xdg" / "deeper").string());
  EXPECT_EQ(GetUserDataDir(), (t.dir / "xdg" / "deeper").string() + "/vestrel-review");
  EXPECT_TRUE(fs::is_directory(t.dir / "xdg" / "deeper" / "vestrel-review"));

  // Neither variable: "UserData" beside the program.
  env.Set("XDG_CONFIG_HOME", std::nullopt);
  env.Set("HOME", std::nullopt);
  const std::string beside = GetExecutableDir() + "/UserData";
  // This folder lies outside the temporary tree and may belong to a real run of the program, so it
  // is removed below only if this test made it.
  const bool existed = fs::exists(beside);
  EXPECT_EQ(GetUserDataDir(), beside);
  EXPECT_TRUE(fs::is_directory(beside));
  if (!existed) fs::remove_all(beside);
  detail::ResetOnceForTests();
}

TEST(ProfileDirs, TheProfileAndWhatIsWrittenIntoItAreTheOwnersAlone) {
  ProfileTmp t;
  ProfileEnv env;
  detail::ResetOnceForTests();
  // A folder left open by an older version is closed at the first call.
  const fs::path profile = t.dir / "xdg" / "vestrel-review";
  // Made by hand and opened to 0755 so that the call meets an existing folder; a folder it had
  // just created would not show that old permissions are tightened.
  fs::create_directories(profile);
  ::chmod(profile.c_str(), 0755);
  env.Set("XDG_CONFIG_HOME", (t.dir / "xdg").string());
  ASSERT_EQ(GetUserDataDir(), profile.string());
  struct stat st {};
  ASSERT_EQ(::stat(profile.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries and leaves the nine permission
  // bits.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Files written into it are owner-only, replacing an open one included;
  // files written elsewhere keep the mode asked.
  Put(profile / "session_config.json", "{}");
  ::chmod((profile / "session_config.json").c_str(), 0644);
  // Covers a file being replaced that was 0644, a new file, a file one folder deeper, and one
  // outside the profile. The same WriteFileAtomic call must give 0600 to the first three and 0644
  // to the last.
  struct Case {
    fs::path path;
    unsigned mode;
  } cases[] = {{profile / "session_config.json", 0600}, {profile / "recent_media.txt", 0600},
               {profile / "layouts" / "a.ini", 0600}, {t.dir / "export.vpl", 0644}};
  fs::create_directories(profile / "layouts");
  // Fixes the mask so that the 0644 expected outside the profile does not depend on the one the
  // test runner was started with.
  const mode_t old_mask = ::umask(022);
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFileAtomic(c.path.string(), "x", nullptr)) << c.path;
    ASSERT_EQ(::stat(c.path.c_str(), &st), 0) << c.path;
    EXPECT_EQ(st.st_mode & 0777, c.mode) << c.path;
  }
  ::umask(old_mask);
  // The private folder is process-wide, so it is cleared here for the tests that run later in the
  // same program.
  SetPrivateFolder("");
  detail::ResetOnceForTests();
}

// A regular file in the path makes folder creation fail for root too, which missing write
// permission would not.
TEST(ProfileDirs, UnwritableProfileLocationFailsWithTheFileSystemError) {
  ProfileTmp t;
  ProfileEnv env;
  detail::ResetOnceForTests();
  Put(t.dir / "plain-file", "not a folder");
  env.Set("XDG_CONFIG_HOME", (t.dir / "plain-file").string());
  // Reaching ADD_FAILURE means that nothing was thrown. An exception of another type is not caught
  // here and fails the test as well.
  try {
    GetUserDataDir();
    ADD_FAILURE() << "a folder under a regular file was reported as created";
  } catch (const fs::filesystem_error& e) {
    // Comparing two error_code objects checks the category as well as the number, so the exception
    // must carry the file system's own error.
    EXPECT_EQ(e.code(), std::make_error_code(std::errc::not_a_directory)) << e.what();
  }
  detail::ResetOnceForTests();
}

TEST(ProfileDirs, FirstCallMigratesOnceFromTheOldFolder) {
  ProfileTmp t;
  ProfileEnv env;
  // With XDG_CONFIG_HOME gone, HOME decides both folders, and old and new end up side by side
  // under .config.
  env.Set("XDG_CONFIG_HOME", std::nullopt);
  env.Set("HOME", t.dir.string());
  const fs::path old_dir = t.dir / ".config" / "vestrelplayer";
  Put(old_dir / "session_config.json", "{}");          // 2 bytes
  Put(old_dir / "layouts" / "review.ini", "[w]\n");    // 4 bytes
  Put(old_dir / "player_debug.log", "old log");
  Put(old_dir / "crashes" / "c1.txt", "crash");
  // The old folder must be complete before this point, since the next GetUserDataDir call is the
  // one that migrates.
  detail::ResetOnceForTests();

  const std::string dir = GetUserDataDir();
  const std::string cur = t.dir.string() + "/.config/vestrel-review";
  EXPECT_EQ(dir, cur);
  const Result& r = ProfileMigrationResult();
  EXPECT_EQ(r.outcome, Outcome::Copied);
  // Only the config file and the layout count: 2 + 4 = 6 bytes. The log and the crashes folder are
  // on the skip list and add nothing.
  EXPECT_EQ(r.files, 2u);
  EXPECT_EQ(r.bytes, 6u);
  EXPECT_EQ(r.message, "[Profile] copied the VestrelPlayer folder " + old_dir.string() + " to " + cur +
                           " (2 files, 6 bytes" + kSkipped + "); the old folder is left as it was");
  EXPECT_EQ(Slurp(fs::path(cur) / "layouts" / "review.ini"), "[w]\n");
  EXPECT_FALSE(fs::exists(fs::path(cur) / "player_debug.log"));
  EXPECT_FALSE(fs::exists(fs::path(cur) / "crashes"));
  EXPECT_TRUE(fs::exists(old_dir / "player_debug.log"));  // never moved or deleted

  // Once per process: a later call neither copies again nor changes the result.
  Put(old_dir / "late.txt", "late");
  fs::remove(fs::path(cur) / "session_config.json");
  GetUserDataDir();
  // The copied layouts folder still fills the new profile, so a second migration would have
  // reported BothExist here.
  EXPECT_EQ(ProfileMigrationResult().outcome, Outcome::Copied);
  EXPECT_FALSE(fs::exists(fs::path(cur) / "late.txt"));
  detail::ResetOnceForTests();
}

// The skip list applies to direct children of the old folder. The same names one level down, under
// "sub", are the user's own and must be copied.
TEST(ProfileMigrate, SkipsTopLevelNamesOnlyAndListsAllFive) {
  ProfileTmp t;
  const fs::path from = t.dir / "vestrelplayer";
  const fs::path to = t.dir / "vestrel-review";
  Put(from / "player_debug.log", "log");
  Put(from / "player_debug.log.1", "log1");
  Put(from / "crashes" / "a.dmp", "dump");
  Put(from / "proxies" / "p.mov", "proxy");
  Put(from / "keep.txt", "keep!");                       // 5
  Put(from / "sub" / "proxies" / "deep.txt", "deep");    // 4
  Put(from / "sub" / "player_debug.log", "nested");      // 6
  // Empty folders are carried over but do not enter the file count.
  fs::create_directories(from / "empty-folder");

  const Result r = MigrateDir(from.string(), to.string(), ProfileOptions());
  EXPECT_EQ(r.outcome, Outcome::Copied);
  EXPECT_EQ(r.files, 3u);
  // 5 + 4 + 6 bytes from keep.txt, deep.txt and the nested log.
  EXPECT_EQ(r.bytes, 15u);
  EXPECT_EQ(r.message, "[Profile] copied the VestrelPlayer folder " + from.string() + " to " + to.string() +
                           " (3 files, 15 bytes" + kSkipped + "); the old folder is left as it was");
  EXPECT_EQ(Slurp(to / "keep.txt"), "keep!");
  EXPECT_EQ(Slurp(to / "sub" / "proxies" / "deep.txt"), "deep");
  EXPECT_EQ(Slurp(to / "sub" / "player_debug.log"), "nested");
  EXPECT_TRUE(fs::is_directory(to / "empty-folder"));
  for (const char* gone : {"player_debug.log", "player_debug.log.1", "crashes", "proxies"})
    EXPECT_FALSE(fs::exists(to / gone)) << gone;
  // The copy is built in a sibling named after the target plus ".migrating" and then renamed, so
  // nothing of that name may remain after a success.
  EXPECT_FALSE(fs::exists(t.dir / "vestrel-review.migrating"));
  EXPECT_TRUE(fs::exists(from / "crashes" / "a.dmp"));

  // Default options have no skip list, so the message loses its "not copied" part. The four names
  // skipped before add 3 + 4 + 4 + 5 = 16 bytes to the 15, giving 7 files and 31 bytes.
  Options no_skip;
  no_skip.tag = "[T]";
  const Result r2 = MigrateDir(from.string(), (t.dir / "other").string(), no_skip);
  EXPECT_EQ(r2.files, 7u);
  EXPECT_EQ(r2.message, "[T] copied the VestrelPlayer folder " + from.string() + " to " + (t.dir / "other").string() +
                            " (7 files, 31 bytes); the old folder is left as it was");
}

// Following the links would pull data from outside the old folder into the profile, and opening a
// pipe that has no writer would block the migration.
TEST(ProfileMigrate, LinksAndSpecialFilesAreNeitherCopiedNorCounted) {
  ProfileTmp t;
  const fs::path from = t.dir / "old";
  const fs::path to = t.dir / "new";
  Put(from / "real.txt", "abc");
  Put(t.dir / "outside" / "secret.txt", "outside the profile");
  fs::create_symlink(t.dir / "outside" / "secret.txt", from / "file-link");
  fs::create_directory_symlink(t.dir / "outside", from / "folder-link");
  fs::create_symlink(t.dir / "nowhere", from / "dangling");
  ASSERT_EQ(mkfifo((from / "pipe").c_str(), 0600), 0);

  const Result r = MigrateDir(from.string(), to.string(), ProfileOptions());
  ASSERT_EQ(r.outcome, Outcome::Copied) << r.message;
  EXPECT_EQ(r.files, 1u);
  EXPECT_EQ(r.bytes, 3u);
  // The folder is listed by name because fs::exists follows links and would report a copied
  // dangling link as absent.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(to)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"real.txt"});
}

// Both modes differ from the usual 0644 and 0755 of new entries under a 022 mask, so a copy that
// merely took the defaults would fail.
TEST(ProfileMigrate, PermissionsAreKept) {
  ProfileTmp t;
  const fs::path from = t.dir / "old";
  Put(from / "locked" / "f.txt", "x");
  fs::permissions(from / "locked" / "f.txt", fs::perms(0640), fs::perm_options::replace);
  fs::permissions(from / "locked", fs::perms(0750), fs::perm_options::replace);
  const fs::path to = t.dir / "new";
  ASSERT_EQ(MigrateDir(from.string(), to.string(), ProfileOptions()).outcome, Outcome::Copied);
  EXPECT_EQ(fs::status(to / "locked").permissions(), fs::perms(0750));
  EXPECT_EQ(fs::status(to / "locked" / "f.txt").permissions(), fs::perms(0640));
}

// The new folder is examined before anything is copied. Missing or empty lets the copy go ahead;
// anything else there is kept, and the outcome then tells whether an old folder exists as well.
TEST(ProfileMigrate, StateOfTheNewFolderDecides) {
  ProfileTmp t;
  const fs::path from = t.dir / "old";
  Put(from / "a.txt", "a");

  // An existing empty folder is replaced by the copy.
  const fs::path empty_new = t.dir / "empty-new";
  fs::create_directory(empty_new);
  EXPECT_EQ(MigrateDir(from.string(), empty_new.string(), ProfileOptions()).outcome, Outcome::Copied);
  EXPECT_EQ(Slurp(empty_new / "a.txt"), "a");

  // A new folder holding one file wins.
  const fs::path used = t.dir / "used";
  Put(used / "mine.txt", "mine");
  const Result both = MigrateDir(from.string(), used.string(), ProfileOptions());
  EXPECT_EQ(both.outcome, Outcome::BothExist);
  EXPECT_EQ(both.message, "[Profile] " + used.string() + " and the VestrelPlayer folder " + from.string() +
                              " both exist: using " + used.string() + ", the old folder is left as it was");
  EXPECT_FALSE(fs::exists(used / "a.txt"));

  // Without an old folder there is nothing to tell the user, so the message stays empty.
  const Result in_use = MigrateDir((t.dir / "no-old").string(), used.string(), ProfileOptions());
  EXPECT_EQ(in_use.outcome, Outcome::NewFolderInUse);
  EXPECT_EQ(in_use.message, "");

  // A file or a link in the new folder's place is "in use" too; nothing is followed.
  Put(t.dir / "as-file", "x");
  EXPECT_EQ(MigrateDir(from.string(), (t.dir / "as-file").string(), ProfileOptions()).outcome, Outcome::BothExist);
  // The link's target is empty on purpose: if the link were followed, it would pass as an empty
  // new folder and the copy would go ahead.
  fs::create_directory(t.dir / "empty-target");
  fs::create_directory_symlink(t.dir / "empty-target", t.dir / "as-link");
  EXPECT_EQ(MigrateDir(from.string(), (t.dir / "as-link").string(), ProfileOptions()).outcome, Outcome::BothExist);
  EXPECT_TRUE(fs::is_empty(t.dir / "empty-target"));

  // No old folder (missing, or a file in its place).
  const Result none = MigrateDir((t.dir / "missing").string(), (t.dir / "fresh").string(), ProfileOptions());
  EXPECT_EQ(none.outcome, Outcome::NoOldFolder);
  EXPECT_EQ(none.message, "");
  // MigrateDir does not create the new folder when there is nothing to migrate.
  EXPECT_FALSE(fs::exists(t.dir / "fresh"));
  EXPECT_EQ(MigrateDir((t.dir / "as-file").string(), (t.dir / "fresh").string(), ProfileOptions()).outcome,
            Outcome::NoOldFolder);
  // An empty path on either side is enough for NoOldFolder, even when the other side names a real
  // folder.
  EXPECT_EQ(MigrateDir("", (t.dir / "fresh").string(), ProfileOptions()).outcome, Outcome::NoOldFolder);
  EXPECT_EQ(MigrateDir(from.string(), "", ProfileOptions()).outcome, Outcome::NoOldFolder);
}

// One file that cannot be copied discards the whole copy, so the user never starts with a partial
// profile. The counts return to zero even if other files were already copied.
TEST(ProfileMigrate, UnreadableFileFailsTheWholeCopyAndLeavesNoStaging) {
  ProfileTmp t;
  const fs::path from = t.dir / "old";
  const fs::path to = t.dir / "new";
  Put(from / "a.txt", "a");
  Put(from / "deep" / "unreadable.bin", "b");
  Put(from / "z.txt", "z");

  // A copy can fail with an error code, whose text becomes the reason, or return false without
  // one, which is reported as "copy refused".
  struct Case {
    std::error_code ec;
    std::string reason;
  } cases[] = {
      {std::make_error_code(std::errc::permission_denied), "Permission denied"},
      {std::error_code(), "copy refused"},
  };
  for (const auto& c : cases) {
    Options o = ProfileOptions();
    // Root reads any file, so the refusal is made by the copy itself.
    o.copy_file = [&c](const fs::path& src, const fs::path& dst, std::error_code& ec) {
      if (src.filename() == "unreadable.bin") {
        ec = c.ec;
        return false;
      }
      return fs::copy_file(src, dst, ec);
    };
    const Result r = MigrateDir(from.string(), to.string(), o);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.files, 0u);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(r.message, "[Profile] could not copy the VestrelPlayer folder " + from.string() + " (cannot copy " +
                             (from / "deep" / "unreadable.bin").string() + ": " + c.reason +
                             "): starting with a new " + to.string() + ", the old folder is left as it was");
    // Neither the target nor the staging folder is left, so the second case starts from the same
    // state as the first.
    EXPECT_FALSE(fs::exists(to));
    EXPECT_FALSE(fs::exists(t.dir / "new.migrating"));
    EXPECT_EQ(Slurp(from / "deep" / "unreadable.bin"), "b");
  }
}

// A real staging folder counts as the remains of an interrupted run and is deleted. A link of that
// name is not, since working through it would touch a folder elsewhere.
TEST(ProfileMigrate, LeftoverStagingIsDeletedButALinkStopsTheMigration) {
  ProfileTmp t;
  const fs::path from = t.dir / "old";
  Put(from / "a.txt", "a");

  const fs::path to = t.dir / "new";
  // If this were not cleared first, the rename would carry "junk" into the new profile.
  Put(t.dir / "new.migrating" / "junk" / "half.txt", "half");
  const Result r = MigrateDir(from.string(), to.string(), ProfileOptions());
  EXPECT_EQ(r.outcome, Outcome::Copied) << r.message;
  EXPECT_FALSE(fs::exists(to / "junk"));
  EXPECT_FALSE(fs::exists(t.dir / "new.migrating"));

  const fs::path to2 = t.dir / "second";
  const fs::path elsewhere = t.dir / "elsewhere";
  Put(elsewhere / "theirs.txt", "theirs");
  fs::create_directory_symlink(elsewhere, t.dir / "second.migrating");
  const Result f = MigrateDir(from.string(), to2.string(), ProfileOptions());
  EXPECT_EQ(f.outcome, Outcome::Failed);
  EXPECT_EQ(f.message, "[Profile] " + (t.dir / "second.migrating").string() +
                           " is a link, not a leftover of ours: nothing copied from " + from.string() +
                           ", which is left as it was");
  // The link, the file behind it and the target's absence together show that the migration stopped
  // before changing anything.
  EXPECT_TRUE(fs::is_symlink(t.dir / "second.migrating"));
  EXPECT_EQ(Slurp(elsewhere / "theirs.txt"), "theirs");
  EXPECT_FALSE(fs::exists(elsewhere / "a.txt"));
  EXPECT_FALSE(fs::exists(to2));
}

TEST(ProfileMigrate, RenameFailureAndUncreatableStagingAreReported) {
  ProfileTmp t;
  const fs::path from = t.dir / "old";
  Put(from / "a.txt", "a");

  // Another process starts using the empty new folder while the copy runs.
  const fs::path to = t.dir / "new";
  // Empty, so it passes the check made before copying; the conflict shows up only at the rename.
  fs::create_directory(to);
  Options o = ProfileOptions();
  // The hook plays the other process: it fills the target after the check. A rename may replace a
  // folder only while it is empty, so the final step fails with "Directory not empty".
  o.copy_file = [&to](const fs::path& src, const fs::path& dst, std::error_code& ec) {
    Put(to / "written-meanwhile.txt", "x");
    return fs::copy_file(src, dst, ec);
  };
  const Result r = MigrateDir(from.string(), to.string(), o);
  EXPECT_EQ(r.outcome, Outcome::Failed);
  EXPECT_EQ(r.files, 0u);
  EXPECT_EQ(r.message, "[Profile] could not rename " + (t.dir / "new.migrating").string() + " to " + to.string() +
                           " (Directory not empty): the VestrelPlayer folder " + from.string() +
                           " is left as it was");
  // The staging copy is removed after the failed rename, while the file of the other process
  // stays.
  EXPECT_FALSE(fs::exists(t.dir / "new.migrating"));
  EXPECT_TRUE(fs::exists(to / "written-meanwhile.txt"));

  // The new folder's place lies under a regular file.
  Put(t.dir / "plain", "x");
  // Nothing can exist below a regular file, so the target looks absent and the failure comes when
  // the staging folder is created.
  const fs::path under_file = t.dir / "plain" / "vestrel-review";
  const Result c = MigrateDir(from.string(), under_file.string(), ProfileOptions());
  EXPECT_EQ(c.outcome, Outcome::Failed);
  EXPECT_EQ(c.message, "[Profile] could not copy the VestrelPlayer folder " + from.string() + " (cannot create " +
                           under_file.string() + ".migrating: Not a directory): starting with a new " +
                           under_file.string() + ", the old folder is left as it was");
}

// Callers append "/" and a name to this folder, so it must be non-empty and carry no slash at the
// end. The check relies on the test program being called app_core_tests.
TEST(ProfileResources, ExecutableDirIsTheTestProgramsFolder) {
  const std::string dir = GetExecutableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '/');
  EXPECT_TRUE(fs::exists(fs::path(dir) / "app_core_tests"));
}

TEST(ProfileResources, CandidatesInOrderWithoutTheWorkingFolder) {
  const auto c = ResourceSearch::Candidates("/opt/vr/bin", "logo.png");
  const std::vector<fs::path> want = {
      "/opt/vr/bin/logo.png",
      "/opt/vr/bin/../logo.png",
      "/opt/vr/bin/../../logo.png",
      "/opt/vr/bin/../share/vestrelplayer/logo.png",
      "/usr/share/vestrelplayer/logo.png",
      "/usr/local/share/vestrelplayer/logo.png",
  };
  // Paths are compared element by element, so the ".." parts must appear unresolved:
  // "/opt/vr/logo.png" would not equal the second entry.
  EXPECT_EQ(c, want);
  // An absolute name stands for itself; an unknown program folder is "/", never relative.
  for (const auto& p : ResourceSearch::Candidates("/opt/vr/bin", "/etc/hostname")) EXPECT_EQ(p, "/etc/hostname");
  for (const auto& p : ResourceSearch::Candidates("", "logo.png")) EXPECT_TRUE(p.is_absolute()) << p;
}

TEST(ProfileResources, FirstExistingCandidateWins) {
  ProfileTmp t;
  // Three levels deep so that the "../.." candidate, which is the folder "a", still lies inside
  // the temporary tree.
  const fs::path bin = t.dir / "a" / "b" / "bin";
  fs::create_directories(bin);
  const auto cands = ResourceSearch::Candidates(bin.string(), "icons");
  const std::string fallback = cands.front().string();
  // Holds as long as the two system-wide candidates do not exist on the machine either.
  EXPECT_EQ(ResourceSearch::FirstExisting(cands, fallback), fallback);  // nowhere: beside the program

  // Fill from the last program-relative candidate towards the first; each new one wins.
  for (int k = 3; k >= 0; --k) {
    if (k == 0)
      fs::create_directories(cands[static_cast<size_t>(k)]);  // a folder counts
    else
      Put(cands[static_cast<size_t>(k)], "r");
    // At k = 2, for example, candidates 2 and 3 both exist and 2 is returned because it comes
    // earlier in the list.
    EXPECT_EQ(fs::path(ResourceSearch::FirstExisting(cands, fallback)), cands[static_cast<size_t>(k)]) << k;
  }

  // A dangling link does not count as present.
  const fs::path bin2 = t.dir / "c" / "bin";
  fs::create_directories(bin2);
  fs::create_symlink(t.dir / "nothing", bin2 / "logo.png");
  // Resolves to c/logo.png, the second candidate, so the search has something to find after
  // passing over the link.
  Put(bin2 / ".." / "logo.png", "r");
  const auto c2 = ResourceSearch::Candidates(bin2.string(), "logo.png");
  EXPECT_EQ(fs::path(ResourceSearch::FirstExisting(c2, c2.front().string())), c2[1]);
}

TEST(ProfileResources, APlantedFileInTheWorkingFolderIsNotFound) {
  ProfileTmp t;
  // The process id makes a file of this name in a real search folder very unlikely, so a hit could
  // only come from the working folder.
  const std::string name = "vp-planted-resource-" + std::to_string(getpid()) + ".png";
  Put(t.dir / name, "planted");
  const fs::path old_cwd = fs::current_path();
  fs::current_path(t.dir);
  const std::string found = FindResourcePath(name);
  // Restored before the check and before the temporary folder, which is the working folder until
  // here, is deleted.
  fs::current_path(old_cwd);
  EXPECT_EQ(found, GetExecutableDir() + "/" + name);
}
