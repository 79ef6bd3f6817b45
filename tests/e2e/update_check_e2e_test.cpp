// The launch's update check in the real player: the policy's rules, the one
// GET of a test manifest (and of its notes when the version is newer)
// against a loopback site, a silent site that delays nothing, and the
// housekeeping of the profile's updates folder.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"
#include "tests/app_update/fake_site.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The build number is zero-padded here, while the manifests below write it as 630, so the tests
// depend on versions being compared as numbers.
const char* const kAgent = "VestrelReview/1.0.0630";

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "update_check" / leaf).string();
}

fs::path ProfileOf(const std::string& home) { return fs::path(home) / "config" / "vestrel-review"; }

// A profile that has chosen its level, with more members when given.
std::string FreshHome(const std::string& leaf, json config = json::object()) {
  // The profile folder is named after the leaf with "-home" added, which keeps it apart from the
  // working folder Root(leaf) that the player is given.
  const std::string home = e2e::FreshDir(Root(leaf) + "-home");
  fs::create_directories(ProfileOf(home));
  // Set after the caller's members, so a passed config cannot override these two. A stored level
  // also means no level question at start.
  config["ui_level"] = "complete";
  config["start_playback_on_open"] = false;
  std::ofstream(ProfileOf(home) / "session_config.json") << config.dump() << "\n";
  return home;
}

// Looks for `line` anywhere in the whole log so far, so a line written before the call counts too.
// Polls every 50 ms and returns false once `seconds` have passed.
bool WaitForLog(e2e::Player& p, const std::string& line, double seconds) {
  const auto t0 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    if (p.Log().find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Both package kinds carry the same version, but only linux_sh has a notes_url. It is a path
// without a host, and the tests expect it to be fetched from the same site.
std::string Manifest(const std::string& version) {
  return json{{"linux_sh", {{"version", version}, {"notes_url", "/notes.txt"}, {"public_version", "1.1"}}},
              {"linux_rpm", {{"version", version}}}}
      .dump();
}

// Serves the manifest at /downloads/latest.json and notes at /notes.txt.
class Site {
 public:
  // The handler captures `this` and reads manifest_ for each request, so a Site must stay where it
  // was built while it serves.
  explicit Site(std::string manifest)
      : manifest_(std::move(manifest)), site_([this](int fd, const fake_site::Seen& req, int) {
          if (req.target == "/downloads/latest.json")
            http_peers::SendAll(fd, fake_site::Answer(200, manifest_));
          else if (req.target == "/notes.txt")
            http_peers::SendAll(fd, fake_site::Answer(200, "What is new"));
          else
            http_peers::SendAll(fd, fake_site::Answer(404, ""));
        }) {}
  std::string ManifestUrl() const { return site_.Url("/downloads/latest.json"); }
  std::string Env() const { return "VESTREL_UPDATE_MANIFEST_URL=" + ManifestUrl(); }
  std::vector<fake_site::Seen> seen() { return site_.seen(); }
  std::vector<std::string> Targets() {
    std::vector<std::string> t;
    for (const auto& s : site_.seen()) t.push_back(s.target);
    return t;
  }

 private:
  // Declared before site_ so that it is built first and destroyed last: the handler reads it for
  // as long as site_ can answer.
  std::string manifest_;
  fake_site::Site site_;
};

// Starts a player, waits for its "[Update]" line and quits it.
void RunUntilLogged(const std::string& leaf, const std::string& home, const std::vector<std::string>& env,
                    const std::string& line) {
  e2e::Player p(Root(leaf), home, env, {}, true);
  // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
  // expectations still run.
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  EXPECT_TRUE(WaitForLog(p, line, 20)) << line << "\n" << p.Log();
  EXPECT_EQ(p.Request({{"cmd", "status"}}).value("status", ""), "ok");
  p.Request({{"cmd", "quit"}});
  // Waiting for the exit means the player can send nothing more, so callers can compare the site's
  // request list exactly.
  EXPECT_EQ(p.WaitExit(30), 0);
}

// 1.0.700 is above build 0630, so the manifest and then the notes are fetched. 1.0.630 equals
// 1.0.0630 as numbers, so only the manifest is; compared as text, "630" would sort after "0630"
// and look newer.
TEST(UpdateCheckE2E, TestManifestIsAskedOnceAndItsNotesOnlyWhenNewer) {
  {
    Site site(Manifest("1.0.700"));
    RunUntilLogged("newer", FreshHome("newer"), {site.Env()},
                   "[Update] " + site.ManifestUrl() + ": 1.0.700 is available (this build 1.0.0630)");
    EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/downloads/latest.json", "/notes.txt"}));
    for (const auto& s : site.seen()) {
      EXPECT_EQ(s.method, "GET");
      EXPECT_EQ(s.user_agent, kAgent);
    }
  }
  Site site(Manifest("1.0.630"));
  RunUntilLogged("same", FreshHome("same"), {site.Env()},
                 "[Update] " + site.ManifestUrl() + ": 1.0.630, this build 1.0.0630 is up to date");
  EXPECT_EQ(site.Targets(), std::vector<std::string>{"/downloads/latest.json"});
}

TEST(UpdateCheckE2E, ScriptedLaunchWithoutATestManifestNeverChecks) {
  RunUntilLogged("scripted", FreshHome("scripted"), {}, "[Update] no check: off_scripted");
}

TEST(UpdateCheckE2E, EnvironmentSwitchAndUserSetting) {
  struct Case {
    std::string env;  // VESTREL_NO_UPDATE_CHECK's value; empty: the user setting is off
    bool checks;
    std::string line;
  };
  // " Yes " shows that spaces and case do not matter, while "0" and "false" leave the check on.
  // The expected lines are fragments because the full one holds the site's URL, which is known
  // only inside the loop.
  const std::vector<Case> cases = {
      {" Yes ", false, "[Update] no check: off_env"},
      {"0", true, "is up to date"},
      {"false", true, "is up to date"},
      {"", false, "[Update] no check: off_user"},
  };
  int i = 0;
  for (const Case& c : cases) {
    Site site(Manifest("1.0.630"));
    std::vector<std::string> env = {site.Env()};
    json config = json::object();
    if (c.env.empty()) config["check_for_updates"] = false;
    else env.push_back("VESTREL_NO_UPDATE_CHECK=" + c.env);
    const std::string leaf = "switch" + std::to_string(i++);
    const std::string home = FreshHome(leaf, config);
    RunUntilLogged(leaf, home, env, c.line);
    // The manifest URL is set in every case, so zero requests shows that the switch wins over it.
    EXPECT_EQ(site.seen().size(), c.checks ? 1u : 0u) << "[" << c.env << "]";
    // The user's setting is kept as it was.
    const json kept = json::parse(e2e::Slurp(ProfileOf(home) / "session_config.json"), nullptr, false);
    // A missing member reads as true. Only the case that wrote false expects false, so " Yes "
    // also shows that the environment switch is not saved into the profile.
    EXPECT_EQ(kept.value("check_for_updates", true), !c.env.empty()) << "[" << c.env << "]";
  }
}

// Runs alone (ctest RUN_SERIAL): the system policy file holds for every
// player of the machine while it is there.
TEST(UpdatePolicyFileE2E, SystemPolicyFileTurnsTheCheckOffOnlyWithFalse) {
  const fs::path dir = "/etc/vestrel-review";
  const fs::path file = dir / "policy.json";
  // Must come before Cleanup exists: otherwise leaving here would delete a policy file the test
  // did not write.
  ASSERT_FALSE(fs::exists(file)) << "a policy file of this machine is in the way";
  // Taken before the folder is created, since afterwards it would always read false and the folder
  // would be left behind.
  const bool made_dir = !fs::exists(dir);
  // Runs on a failed ASSERT or an exception as well. The error_code overloads keep the destructor
  // from throwing, and remove() takes the folder only if it is empty.
  struct Cleanup {
    fs::path file, dir;
    bool made_dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove(file, ec);
      if (made_dir) fs::remove(dir, ec);
    }
  } cleanup{file, dir, made_dir};
  fs::create_directories(dir);
  struct Case {
    std::string text;
    bool checks;
    std::string line;
  };
  // Only the boolean false turns the check off; the string "false" leaves it on.
  const std::vector<Case> cases = {
      {R"({"update_check": false})", false, "[Update] no check: off_system"},
      {R"({"update_check": true})", true, "is up to date"},
      {R"({"update_check": "false"})", true, "is up to date"},
  };
  int i = 0;
  for (const Case& c : cases) {
    { std::ofstream(file) << c.text; }
    Site site(Manifest("1.0.630"));
    const std::string leaf = "policy" + std::to_string(i++);
    RunUntilLogged(leaf, FreshHome(leaf), {site.Env()}, c.line);
    EXPECT_EQ(site.seen().size(), c.checks ? 1u : 0u) << c.text;
  }
}

TEST(UpdateCheckE2E, SiteThatNeverAnswersDelaysNothing) {
  // Declared before the site because its handler writes to them by reference, from outside the
  // test's own flow.
  std::atomic<bool> asked{false}, given_up{false};
  fake_site::Site site([&](int fd, const fake_site::Seen&, int) {
    asked = true;
    // Holds the request until the player gives up on it.
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 30000);
    // Reached when the player closes its connection, which makes the socket readable, or after 30
    // s. That is well beyond the player's 3 s limit, so the player gives up first.
    given_up = true;
  });
  const std::string url = site.Url("/downloads/latest.json");
  // RunUntilLogged does not fit here: the frames must be checked before the timeout line is
  // logged.
  e2e::Player p(Root("silent"), FreshHome("silent"), {"VESTREL_UPDATE_MANIFEST_URL=" + url}, {}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json st = p.RequestUntil(
      {{"cmd", "status"}}, [](const json& s) { return s.contains("redraw") && s["redraw"].value("frames", 0) > 0; },
      20);
  ASSERT_GT(st["redraw"].value("frames", 0), 0) << st.dump();
  // The frames came while the site still held the check's request.
  EXPECT_TRUE(asked.load());
  EXPECT_FALSE(given_up.load());
  EXPECT_TRUE(WaitForLog(p, "[Update] " + url + ": no answer used (timeout: no answer within 3 s)", 20)) << p.Log();
  p.Request({{"cmd", "quit"}});
  EXPECT_EQ(p.WaitExit(30), 0);
}

TEST(UpdateCheckE2E, LaunchHousekeepingOfTheUpdatesFolder) {
  const std::string home = FreshHome("housekeeping");
  const fs::path updates = ProfileOf(home) / "updates";
  // A folder whose name ends like an installer's, to show that only files are cleared.
  fs::create_directories(updates / "z.exe");
  { std::ofstream(updates / "update_result.txt") << "result=installer_failed exit_code=1603 version=1.0.7\n"; }
  { std::ofstream(updates / "x.EXE") << "MZ"; }
  { std::ofstream(updates / "y.part") << "MZ"; }
  // No manifest URL is given, so the housekeeping is seen to run without an update check. The
  // version and code in the expected line come from update_result.txt, which must be gone
  // afterwards.
  RunUntilLogged("housekeeping", home, {},
                 "[Update] the update to 1.0.7 was NOT installed (installer_failed, code 1603)");
  EXPECT_FALSE(fs::exists(updates / "update_result.txt"));
  EXPECT_FALSE(fs::exists(updates / "x.EXE"));
  EXPECT_FALSE(fs::exists(updates / "y.part"));
  EXPECT_TRUE(fs::is_directory(updates / "z.exe"));
}

}  // namespace
