/*
 * Covers what surrounds an install: reading the result it left, choosing why the player may not
 * restart, the restart itself and the clean-up at the next launch. The first two are tables over
 * plain functions. The Restart tests work on the program's globals and on a private profile
 * folder, both prepared by SetUp. A restart needs the instance claim, so tests that want one to go
 * ahead call Claim first. Caught log lines, the global flags, the files in the profile and a count
 * of requested closes show which way a call went.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "app/core/instance_channel.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/singleshot.h"
#include "app/globals.h"
#include "app/shell/update_restore.h"
#include "app/update/update_download.h"
#include "app/update/update_install.h"
#include "playlist/playlist_manager.h"
#include "playlist/previous_session.h"
#include "review/review_notes.h"

namespace fs = std::filesystem;
using UpdateInstall::InstallResult;
using UpdateInstall::ParseResultLine;

namespace {

// Guards g_lines, which the log's sink fills and the tests read and clear.
std::mutex g_lines_mutex;
std::vector<std::string> g_lines;
void Sink(std::string&& line, bool, const char*) {
  std::lock_guard<std::mutex> lock(g_lines_mutex);
  g_lines.push_back(std::move(line));
}
// Compares whole lines and looks at everything logged since SetUp, so it cannot tell a repeated
// line from its first appearance.
bool Logged(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_lines_mutex);
  return std::find(g_lines.begin(), g_lines.end(), line) != g_lines.end();
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text is a line of key=value words separated by spaces, and a known result is what makes it
// valid. Unknown words such as "junk" or "x=y=z" are passed over, and a field with a bad value
// stays at its default without spoiling the others.
TEST(ResultLine, Table) {
  struct Case {
    std::string text;
    bool valid;
    std::string result;
    std::uint64_t code;
    std::string version, installer;
    bool reopened;
  };
  // Some rows fix an order or a limit. Text after the first line break is ignored, so "cancelled"
  // there does not count. Of two known results the later wins, but an unknown one does not
  // displace a known one. An installer must be a bare file name: slashes, a drive colon and ".."
  // empty it. exit_code stops at 4294967295, the largest 32-bit value; one more reads as 0.
  const std::vector<Case> cases = {
      {"result=installer_failed exit_code=1603 version=1.0.7", true, "installer_failed", 1603, "1.0.7", "", false},
      {"result=installed version=1.0.7 installer=Setup.exe reopened=1\r\nresult=cancelled", true, "installed", 0,
       "1.0.7", "Setup.exe", true},
      {"result=exploded version=1.0.7", false, "", 0, "", "", false},
      {"version=1.0.7", false, "", 0, "", "", false},
      {"result=cancelled result=installed", true, "installed", 0, "", "", false},
      {"result=installed result=weird", true, "installed", 0, "", "", false},
      {"result=installed installer=..\\evil.exe version=2.0.0", true, "installed", 0, "2.0.0", "", false},
      {"result=installed installer=a/b.exe", true, "installed", 0, "", "", false},
      {"result=installed installer=..", true, "installed", 0, "", "", false},
      {"result=installed installer=C:x.exe", true, "installed", 0, "", "", false},
      {"result=installed exit_code=4294967296", true, "installed", 0, "", "", false},
      {"result=installed exit_code=4294967295", true, "installed", 4294967295ull, "", "", false},
      {"result=installed exit_code=-1 reopened=yes junk  x=y=z", true, "installed", 0, "", "", false},
      {"", false, "", 0, "", "", false},
  };
  for (const Case& c : cases) {
    const InstallResult r = ParseResultLine(c.text);
    EXPECT_EQ(r.valid, c.valid) << c.text;
    EXPECT_EQ(r.result, c.result) << c.text;
    EXPECT_EQ(r.exit_code, c.code) << c.text;
    EXPECT_EQ(r.version, c.version) << c.text;
    EXPECT_EQ(r.installer, c.installer) << c.text;
    EXPECT_EQ(r.reopened, c.reopened) << c.text;
  }
  // Checked apart because the table has no column for this field.
  EXPECT_TRUE(ParseResultLine("result=installed review_unsaved=1").review_unsaved);
  EXPECT_EQ(UpdateInstall::ResultLogLine(ParseResultLine("result=installer_failed exit_code=1603 version=1.0.7")),
            "[Update] the update to 1.0.7 was NOT installed (installer_failed, code 1603)");
  // The code is printed for installer_failed; for a cancelled update it is left out, even when the
  // line carries one.
  EXPECT_EQ(UpdateInstall::ResultLogLine(ParseResultLine("result=cancelled exit_code=5 version=1.0.7")),
            "[Update] the update to 1.0.7 was NOT installed (cancelled)");
  EXPECT_EQ(UpdateInstall::ResultLogLine(ParseResultLine("result=installed version=1.0.7")),
            "[Update] the update to 1.0.7 was installed");
}

// The first row has every fact set, and each row down to the seventh clears the one that decided
// the row before, so the next reason comes to light. An unsaved review blocks the restart only
// while there is no row: with three rows the reason is empty again.
TEST(KeepReason, FirstReasonInOrder) {
  struct Case {
    UpdateKeepFacts facts;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{true, true, 1, 1, 1, true, true}, "a single shot's session is never restored"},
      {{false, true, 1, 1, 1, true, true}, "--review-dir: the pipeline's launch"},
      {{false, false, 2, 1, 1, true, true}, "a row without media would be left out"},
      {{false, false, 2, 0, 1, true, true}, "a row's tracker ids are kept by the .vpl only"},
      {{false, false, 2, 0, 0, true, true}, "another player may write the profile before the reopen"},
      {{false, false, 0, 0, 0, true, false}, "no row to restore the unsaved review with"},
      {{false, false, 0, 0, 0, false, false}, ""},
      {{false, false, 3, 0, 0, true, false}, ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(UpdateKeepReason(cases[i].facts), cases[i].reason) << i;
}

// A private profile (XDG_CONFIG_HOME) and runtime folder for the restart.
class Restart : public ::testing::Test {
 protected:
  // Order matters here: the environment is changed first, then the log and profile state are
  // reset, and only then is the profile folder asked for.
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "vp-update-XXXXXX").string();
    dir_ = mkdtemp(t.data());
    // Remembers just the variables that were set. One missing from old_ is unset again in
    // TearDown, not set to an empty value.
    for (const char* k : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
      if (const char* v = std::getenv(k)) old_[k] = v;
    }
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    fs::create_directories(dir_ / "run");
    // The XDG rules require the runtime folder to be accessible to its owner alone.
    fs::permissions(dir_ / "run", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    ProfileMigration::detail::ResetOnceForTests();
    logdetail::ResetForTests();
    logdetail::SetConsoleSink(&Sink);
    {
      std::lock_guard<std::mutex> lock(g_lines_mutex);
      g_lines.clear();
    }
    // Asked for now that XDG_CONFIG_HOME points to the temporary folder. The tests replace and
    // delete files under this path, so it must not be the user's own profile.
    profile_ = GetUserDataDir();
    // Counts the requests to close in place of closing anything; closes_ == 1 means the restart
    // went ahead.
    SetUpdateRestartServices({[this] { ++closes_; }});
    // These globals outlive a test. One left set would give the next test another reason, or make
    // it look as if a restart had been requested.
    g_singleshot = false;
    g_review_dir.clear();
    g_playlist.clear();
    g_review_dirty = false;
    g_resume_card_up = false;
    g_update_install_requested = g_update_close_unattended = g_update_review_unsaved_at_close = false;
    g_update_waits_for_close = false;
    g_update_keep_why.clear();
  }
  void TearDown() override {
    // Without the release the next test would start with the claim held, and the "another player"
    // reason could not come up.
    g_instance_claim.Release();
    g_playlist.clear();
    g_singleshot = false;
    g_review_dir.clear();
    logdetail::SetConsoleSink(nullptr);
    logdetail::ResetForTests();
    for (const char* k : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
      if (old_.count(k)) setenv(k, old_[k].c_str(), 1);
      else unsetenv(k);
    }
    ProfileMigration::detail::ResetOnceForTests();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Holding the claim removes the "another player may write the profile" reason. The ASSERT leaves
  // this helper and not the test that calls it, which runs on after a failure.
  void Claim() { ASSERT_TRUE(g_instance_claim.Claim(SingleInstance::NamesForThisUser("update-test"))); }
  // Appends straight to the global playlist. An empty path makes a row without media, which is one
  // of the reasons not to restart.
  void AddRow(const std::string& path) {
    PlaylistItem row;
    row.path = path;
    g_playlist.push_back(row);
  }
  fs::path dir_;
  std::map<std::string, std::string> old_;
  std::string profile_;
  int closes_ = 0;
};

TEST_F(Restart, EachReasonIsLoggedAndNothingRestarts) {
  struct Case {
    std::function<void()> set;
    std::string reason;
  };
  // A shot id is enough for the tracker reason, and so is a source_swf without any id, as the next
  // helper shows.
  auto with_tracker = [this] {
    PlaylistItem row;
    row.path = (dir_ / "a.mov").string();
    row.x_tracking.shot_id = "sh010";
    g_playlist.push_back(row);
  };
  auto with_swf = [this] {
    PlaylistItem row;
    row.path = (dir_ / "a.mov").string();
    row.source_swf = (dir_ / "a.swf").string();
    g_playlist.push_back(row);
  };
  // The last row sets nothing up. Claim is not called in this test, so the empty playlist comes
  // through to the "another player" reason.
  const std::vector<Case> cases = {
      {[] { g_singleshot = true; }, "a single shot's session is never restored"},
      {[] { g_review_dir = "/tmp/review"; }, "--review-dir: the pipeline's launch"},
      {[this] { AddRow(""); }, "a row without media would be left out"},
      {with_tracker, "a row's tracker ids are kept by the .vpl only"},
      {with_swf, "a row's tracker ids are kept by the .vpl only"},
      {[] {}, "another player may write the profile before the reopen"},
  };
  for (const Case& c : cases) {
    // Put back before each case, since a leftover from an earlier one could come first in the
    // order and hide the reason under test.
    g_singleshot = false;
    g_review_dir.clear();
    g_playlist.clear();
    c.set();
    BeginUpdateRestartAndInstall(false);
    EXPECT_EQ(g_update_keep_why, c.reason);
    EXPECT_TRUE(Logged("[Update] no restart (" + c.reason + "): the update installs at the close")) << c.reason;
    EXPECT_TRUE(g_update_waits_for_close);
    EXPECT_FALSE(g_update_install_requested);
    EXPECT_EQ(closes_, 0);
  }
  // "Restart Now" with a reason and no installer ready gives up.
  BeginUpdateRestartAndInstall(true);
  // With `true` the reason does not stop the attempt: it is named in the line and the call goes
  // on, until it finds no installer ready.
  EXPECT_TRUE(Logged("[Update] Restart now (another player may write the profile before the reopen): the review is "
                     "saved, then the player closes"));
  EXPECT_TRUE(Logged("[Update] Restart and install given up: a review session runs, or the installer is not ready"));
  EXPECT_FALSE(g_update_install_requested);
  EXPECT_EQ(closes_, 0);
  // An attempt that was given up must leave no marker, or the next launch would restore a session
  // nobody closed for an update.
  EXPECT_FALSE(fs::exists(fs::path(profile_) / "updates" / "restore_session.txt"));
}

TEST_F(Restart, KeptSessionWritesTheMarkerAndCloses) {
  Claim();
  AddRow((dir_ / "a.mov").string());
  g_current_playlist_path = (dir_ / "review.vpl").string();
  g_review_dirty = true;
  BeginUpdateRestartAndInstall(false);
  EXPECT_EQ(g_update_keep_why, "");
  EXPECT_TRUE(g_update_install_requested);
  EXPECT_TRUE(g_update_close_unattended);
  EXPECT_TRUE(g_update_review_unsaved_at_close);
  // The unsaved state moves from the dirty flag to g_update_review_unsaved_at_close and into the
  // marker, so the knowledge is not lost when the flag is cleared.
  EXPECT_FALSE(g_review_dirty.dirty.load());
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(fs::exists(fs::path(profile_) / "session_config.json"));
  // The marker has two lines: the flags, then the path of the open playlist.
  EXPECT_EQ(ReadAll(fs::path(profile_) / "updates" / "restore_session.txt"),
            "restore_session=1 review_unsaved=1\n" + g_current_playlist_path + "\n");
  EXPECT_TRUE(Logged("[Update] restarting to install: the session is kept for the reopen (its review unsaved)"));
  // Neither SetUp nor TearDown touches this global, so the test clears it for those that follow.
  g_current_playlist_path.clear();
}

TEST_F(Restart, UnwritableProfileOrMarkerFallsBackToTheClose) {
  Claim();
  AddRow((dir_ / "a.mov").string());
  // The updates folder replaced by a file: the marker cannot be written.
  { std::ofstream(fs::path(profile_) / "updates") << "not a folder"; }
  g_review_dirty = true;
  BeginUpdateRestartAndInstall(false);
  EXPECT_TRUE(Logged("[Update] the restore marker could not be written: no restart, the update installs at the close"));
  EXPECT_FALSE(g_update_install_requested);
  // The unsaved state must not have moved yet: the dirty flag is cleared only for a restart that
  // goes ahead.
  EXPECT_FALSE(g_update_review_unsaved_at_close);
  EXPECT_TRUE(g_update_waits_for_close);
  EXPECT_TRUE(g_review_dirty.dirty.load());  // nothing of the review is lost
  EXPECT_EQ(closes_, 0);

  // A folder where the session configuration is expected: the profile is not written.
  fs::remove(fs::path(profile_) / "session_config.json");
  fs::create_directories(fs::path(profile_) / "session_config.json");
  BeginUpdateRestartAndInstall(false);
  // The updates folder is still a plain file, so the marker would fail as well. That the profile
  // is reported shows the session being written before the marker.
  EXPECT_TRUE(Logged("[Update] the profile could not be written: no restart, the update installs at the close"));
  EXPECT_FALSE(g_update_install_requested);
  EXPECT_EQ(closes_, 0);
}

// With no rows there is nothing to restore, which is harmless unless a review is unsaved: it would
// have no row to come back to. The same call is therefore refused first and goes through once the
// review is no longer dirty.
TEST_F(Restart, EmptyPlaylistRestartsUnlessTheReviewIsUnsaved) {
  Claim();
  g_review_dirty = true;
  BeginUpdateRestartAndInstall(false);
  EXPECT_EQ(g_update_keep_why, "no row to restore the unsaved review with");
  EXPECT_EQ(closes_, 0);
  g_review_dirty = false;
  // The last session waits on its card: the restart goes on without a marker.
  g_resume_card_up = true;
  BeginUpdateRestartAndInstall(false);
  EXPECT_TRUE(g_update_install_requested);
  EXPECT_EQ(closes_, 1);
  EXPECT_FALSE(fs::exists(fs::path(profile_) / "updates" / "restore_session.txt"));
}

TEST_F(Restart, HousekeepingReadsAndClearsTheUpdatesFolder) {
  const fs::path updates = fs::path(profile_) / "updates";
  // A folder whose name ends in .exe. It has to survive, since the clean-up removes files only.
  fs::create_directories(updates / "z.exe");
  { std::ofstream(updates / "update_result.txt", std::ios::binary) << "result=installer_failed exit_code=1603 version=1.0.7\n"; }
  { std::ofstream(updates / "restore_session.txt", std::ios::binary) << "restore_session=1 review_unsaved=0\r\n/x.vpl\r\n"; }
  // One name has its extension in capitals and one is a partial download; both must go, like the
  // ordinary installer. keep.txt shows that unrelated files stay.
  for (const char* name : {"x.EXE", "y.part", "VestrelReview-1.0.7-setup.exe"}) std::ofstream(updates / name) << "MZ";
  { std::ofstream(updates / "keep.txt") << "mine"; }
  UpdateHousekeepingAtLaunch(updates.string());
  EXPECT_TRUE(Logged("[Update] the update to 1.0.7 was NOT installed (installer_failed, code 1603)"));
  EXPECT_EQ(g_update_last_install.exit_code, 1603u);
  EXPECT_TRUE(g_update_restore.restore);
  // The marker was written with CR LF line ends, so a path equal to "/x.vpl" means the CR was
  // stripped.
  EXPECT_EQ(g_update_restore.playlist_path, "/x.vpl");
  EXPECT_EQ(g_update_restore_step, 1);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(updates)) left.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"keep.txt", "z.exe"}));

  // A malformed result file is deleted without a line.
  { std::ofstream(updates / "update_result.txt", std::ios::binary) << "result=exploded version=9.9.9"; }
  UpdateHousekeepingAtLaunch(updates.string());
  // The first call left a valid result in this global. A malformed file must replace it with an
  // invalid one and not leave the old failure standing.
  EXPECT_FALSE(g_update_last_install.valid);
  EXPECT_FALSE(fs::exists(updates / "update_result.txt"));
  EXPECT_FALSE(Logged("[Update] the update to 9.9.9 was NOT installed (exploded)"));
  // SetUp does not reset these two globals, so the restore found here would still be pending in a
  // later test.
  g_update_restore = UpdateInstall::RestoreMarker();
  g_update_restore_step = 0;
}

}  // namespace
