// The update bar in the real player against a loopback download site: the
// bar for a newer version with its log lines, "What's New" with the notes
// served or the unavailable text, "Download" with a test manifest, "Later"
// kept across a restart until a newer version; and the installed release
// notes at the first start of a new version and from the Help menu.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"
#include "tests/app_update/fake_site.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Builds the path and touches nothing on disk, so a test may call it again with the same leaf, as
// the check for opened.txt does later on.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "update_notices" / leaf).string();
}

// Writes the config before a player is started on this home. The caller's keys are kept, but the
// two set here win over a caller's value. The stream does not create folders, so the parent is
// made first; the temporary stream closes at the end of its statement, which leaves the whole file
// on disk when the path is returned.
std::string FreshHome(const std::string& leaf, json config = json::object()) {
  const std::string home = e2e::FreshDir(Root(leaf) + "-home");
  fs::create_directories(e2e::ConfigOf(home).parent_path());
  config["ui_level"] = "complete";
  config["start_playback_on_open"] = false;
  std::ofstream(e2e::ConfigOf(home)) << config.dump() << "\n";
  return home;
}

// Finds substrings, not whole lines, and moves on by one character after a hit, so overlapping
// hits count too: "aa" is found twice in "aaa". The tests use it on the log of a finished run to
// show that a message came exactly once.
std::size_t Count(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// Polls the log text for a substring. The status request paces the loop in place of a sleep, and
// its reply is dropped. The time is tested between requests, so a slow reply can stretch the wait,
// and with zero seconds the log is not looked at.
bool WaitForLog(e2e::Player& p, const std::string& line, double seconds) {
  const auto t0 = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
    if (p.Log().find(line) != std::string::npos) return true;
    p.Request({{"cmd", "status"}});
  }
  return false;
}

// Serves the manifest of one version (changeable) and its notes.
class Site {
 public:
  // The handler reads the members through this while answering requests, which may happen at the
  // same moment as a call to Serve.
  Site()
      : site_([this](int fd, const fake_site::Seen& req, int) {
          std::string version, notes_url;
          {
            // Version and notes address are copied under one lock, so a manifest cannot mix the
            // values of two Serve calls. The lock is released before anything is sent, and a slow
            // client does not hold up Serve.
            std::lock_guard<std::mutex> lock(mutex_);
            version = version_;
            notes_url = notes_url_;
          }
          if (req.target == "/downloads/latest.json") {
            // The same block goes under both Linux keys, so the answer does not depend on which of
            // the two the player looks up. The installer address is relative; the first test
            // expects the player to complete it with the site's own host and port.
            json block = {{"version", version}, {"notes_url", notes_url}, {"url", "/files/setup.exe"}};
            http_peers::SendAll(fd, fake_site::Answer(200, json{{"linux_sh", block}, {"linux_rpm", block}}.dump()));
          } else if (req.target == "/notes.txt") {
            // The body is 49 bytes long: 30 for the first line, 1 for the line break and 18 for
            // the second. The first test compares the player's byte count with that number, so a
            // change of this text needs a change there.
            http_peers::SendAll(fd, fake_site::Answer(200, "Faster playback of long clips.\nSmaller installer."));
          } else {
            // The installer path ends here too: /files/setup.exe is named in the manifest but has
            // no content.
            http_peers::SendAll(fd, fake_site::Answer(404, ""));
          }
        }) {}
  // Takes effect with the next manifest request. Leaving out the notes address puts "/notes.txt"
  // back, even if an earlier call had set another one.
  void Serve(const std::string& version, const std::string& notes_url = "/notes.txt") {
    std::lock_guard<std::mutex> lock(mutex_);
    version_ = version;
    notes_url_ = notes_url;
  }
  std::string ManifestUrl() const { return site_.Url("/downloads/latest.json"); }
  // An environment entry in NAME=value form for the player's start. It points the update check at
  // this site, and the player then treats the manifest as a test manifest.
  std::string Env() const { return "VESTREL_UPDATE_MANIFEST_URL=" + ManifestUrl(); }
  int port() const { return site_.port(); }

 private:
  std::mutex mutex_;
  // One above the tested build 1.0.0630, so a site on which Serve was not called already offers an
  // update.
  std::string version_ = "1.0.0631", notes_url_ = "/notes.txt";
  // Declared last on purpose of order: members are built from top to bottom and destroyed in
  // reverse, so the mutex and the strings exist before the server can call the handler and outlive
  // it.
  fake_site::Site site_;
};

// A PATH whose xdg-open writes its arguments to opened.txt beside it.
std::string StandInOpener(const std::string& bin) {
  // An opened.txt left by an earlier run would make the later check for its absence fail.
  fs::remove_all(bin);
  fs::create_directories(bin);
  const std::string opener = bin + "/xdg-open";
  // The arguments go to opened.part first and the finished file is renamed, so opened.txt does not
  // appear half written.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/opened.part\"\n"
                        << "mv \"$(dirname \"$0\")/opened.part\" \"$(dirname \"$0\")/opened.txt\"\n";
  // A file made by a stream is not executable, and the lookup through PATH would pass over it.
  // This call replaces the permissions as a whole: the owner may run the script, the others may
  // read it.
  fs::permissions(opener, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  return "PATH=" + bin + ":/usr/bin:/bin";
}

// Polls the status until its "update" block satisfies the predicate, and returns that block alone.
// A reply without the block counts as not yet, so predicates may index into it. Tests check the
// returned values again, which gives a readable failure if the wait ran out.
json UpdateWhen(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 20) {
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s.contains("update") && pred(s["update"]); },
                        seconds)["update"];
}

// A missing word reads as empty and so matches neither "shown" nor "hidden".
bool ShowIs(const json& u, const std::string& word) { return u["banner"].value("show", "") == word; }

// The "update" block once the bar's place has settled (the top bar finds
// its height over the first frames, and the bar sits below it).
json SettledBar(e2e::Player& p) {
  return p.StatusSettled([](const json& s) { return s["update"]["banner"]["rect"]; })["update"];
}

// The colour of the window at (x, y) of the last read-back.
e2e::Rgb PixelAt(e2e::Player& p, int x, int y) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // A failed read-back or a point outside the window gives -1 in each channel, which a byte of the
  // picture cannot hold. The size is compared after ReadWindow has filled it in.
  if (!p.ReadWindow(w, h, rgb) || x < 0 || y < 0 || x >= w || y >= h) return {-1, -1, -1};
  return p.WindowPixel(rgb, w, x, y);
}

// Three runs share one home, and each player lives in its own block so that it is gone before the
// next one starts. The first sets 1.0.0631 aside, the second must remember that from the saved
// config, and the third meets 1.0.0632 and shows the bar again.
TEST(UpdateNoticesE2E, BarForANewerVersionItsButtonsAndLaterAcrossARestart) {
  Site site;
  const std::string home = FreshHome("bar");
  const std::string path = StandInOpener(Root("bar") + "-bin");
  // Put together at run time because the loopback port is part of the address in the log line.
  const std::string available = "[Update] " + site.ManifestUrl() + ": 1.0.0631 is available (this build 1.0.0630)";
  const std::string one_click = "[Update] one click: not offered (not on Windows: the download page)";
  {
    e2e::Player p(Root("bar-1"), home, {site.Env(), path}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json u = SettledBar(p);
    ASSERT_TRUE(ShowIs(u, "shown")) << u.dump(1);
    EXPECT_EQ(u["state"], "available");
    EXPECT_EQ(u["latest"], "1.0.0631");
    EXPECT_EQ(u["banner"]["text"], "A new version of Vestrel Review is available");
    EXPECT_EQ(u["banner"]["primary"], "Download");
    EXPECT_EQ(u["banner"]["secondary"], "Later");
    EXPECT_EQ(u["one_click"]["offered"], false);
    EXPECT_EQ(u["one_click"]["reason"], "not on Windows: the download page");
    EXPECT_EQ(u["one_click"]["phase"], "offer");
    EXPECT_EQ(u["one_click"]["installer_url"], "http://127.0.0.1:" + std::to_string(site.port()) + "/files/setup.exe");
    for (const char* key : {"download", "whats_new", "later"}) EXPECT_TRUE(u["banner"][key].is_array()) << key;
    // The bar sits at the top of the work area, below the menu bar, and is painted.
    const json& bar = u["banner"]["rect"];
    // A second, whole status: u holds just the update block, and the menu bar is described outside
    // it. Comparing the two rectangles also shows that the bar has stopped moving before pixels
    // are read.
    const json s = p.Request({{"cmd", "status"}});
    EXPECT_GE(bar[1].get<double>(), e2e::MenuBarBottom(s));
    EXPECT_EQ(s["update"]["banner"]["rect"], bar);
    // Rectangles here are left, top, right, bottom. For a bar at [0, 60, 1280, 90] the two points
    // are (6, 75), half way down the bar, and (6, 102), 12 pixels under it. If nothing were
    // painted, both would show the same background.
    const e2e::Rgb inside = PixelAt(p, int(bar[0].get<double>()) + 6, int((bar[1].get<double>() + bar[3].get<double>()) / 2));
    const e2e::Rgb below = PixelAt(p, int(bar[0].get<double>()) + 6, int(bar[3].get<double>()) + 12);
    EXPECT_FALSE(e2e::Near(inside, below, 2)) << e2e::Text(inside) << " " << e2e::Text(below);
    EXPECT_TRUE(WaitForLog(p, one_click, 10));

    // What's New: the notes served by the site.
    ASSERT_TRUE(p.InjectClickRect(u["banner"]["whats_new"]));
    // An open window is not enough, as its buttons have no rectangle until they are laid out; the
    // Download click below needs one.
    u = UpdateWhen(p, [](const json& u) { return u["notes"].value("window_open", false) && u["notes"]["later"].is_array(); });
    EXPECT_EQ(u["notes"]["state"], "loaded");
    EXPECT_EQ(u["notes"]["title"], "What's new in Vestrel Review");
    EXPECT_EQ(u["notes"]["unavailable_shown"], false);
    EXPECT_EQ(u["notes"]["bytes"], 49);
    EXPECT_TRUE(u["notes"]["download"].is_array());

    // Download with a test manifest only says which page it would open.
    ASSERT_TRUE(p.InjectClickRect(u["notes"]["download"]));
    EXPECT_TRUE(WaitForLog(p,
                           "[Update] Download (test manifest): the page is not opened, it would be "
                           "https://downloads.vestrel-review.com/download.html",
                           10))
        << p.Log();
    // Checked after the log line has come, so the click has been handled by then and the missing
    // file says something.
    EXPECT_FALSE(fs::exists(Root("bar") + "-bin/opened.txt"));

    // Later (the bar's): set aside, saved, the bar and the notes gone.
    u = SettledBar(p);
    ASSERT_TRUE(p.InjectClickRect(u["banner"]["later"]));
    // The click is handled in a later frame, so the state is polled instead of read once.
    u = UpdateWhen(p, [](const json& u) { return ShowIs(u, "hidden"); });
    EXPECT_TRUE(ShowIs(u, "hidden")) << u.dump(1);
    EXPECT_EQ(u["ignored"], "1.0.0631");
    EXPECT_EQ(u["banner"]["rect"], nullptr);
    EXPECT_EQ(u["notes"]["window_open"], false);
    EXPECT_TRUE(WaitForLog(p, "[Update] Later: 1.0.0631 set aside until a newer version", 10));
    // Read while the player still runs, so this shows that the choice is saved at the click and
    // not merely at exit.
    const json config = json::parse(e2e::Slurp(e2e::ConfigOf(home)), nullptr, false);
    EXPECT_EQ(config.value("update_ignored_version", ""), "1.0.0631") << config.dump();
    p.Request({{"cmd", "quit"}});
    // The exit is awaited before the log is counted, so that late lines are included, and before
    // the next player opens the same home.
    EXPECT_EQ(p.WaitExit(30), 0);
    const std::string log = p.Log();
    EXPECT_EQ(Count(log, available), 1u) << log;
    EXPECT_EQ(Count(log, one_click), 1u) << log;
  }
  {
    // The same version again: the bar stays hidden.
    e2e::Player p(Root("bar-2"), home, {site.Env(), path}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    // A bar is also hidden before the check has finished, so the test waits for the check first;
    // otherwise the hidden bar below would prove nothing.
    json u = UpdateWhen(p, [](const json& u) { return u.value("checked", false); });
    // Setting a version aside hides the bar but does not change the result of the check.
    ASSERT_EQ(u["state"], "available") << u.dump(1);
    EXPECT_EQ(u["ignored"], "1.0.0631");
    // Watches the word and not the rectangle, which is null for a hidden bar.
    u = p.StatusSettled([](const json& s) { return s["update"]["banner"]["show"]; })["update"];
    EXPECT_TRUE(ShowIs(u, "hidden")) << u.dump(1);
    p.Request({{"cmd", "quit"}});
    EXPECT_EQ(p.WaitExit(30), 0);
  }
  {
    // A newer one: the bar is back.
    site.Serve("1.0.0632");
    e2e::Player p(Root("bar-3"), home, {site.Env(), path}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json u = UpdateWhen(p, [](const json& u) { return ShowIs(u, "shown"); });
    EXPECT_TRUE(ShowIs(u, "shown")) << u.dump(1);
    EXPECT_EQ(u["latest"], "1.0.0632");
    // The stored version is not cleared by a newer one; 1.0.0632 is simply not the version that
    // was set aside.
    EXPECT_EQ(u["ignored"], "1.0.0631");
  }
}

TEST(UpdateNoticesE2E, NotesOnAnotherOriginAreUnavailableAndOlderVersionsShowNothing) {
  Site site;
  site.Serve("1.0.0631", "http://localhost:1/notes.txt");
  {
    e2e::Player p(Root("elsewhere"), FreshHome("elsewhere"), {site.Env()}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json u = SettledBar(p);
    ASSERT_TRUE(p.InjectClickRect(u["banner"]["whats_new"]));
    // The link has a rectangle once the unavailable text is drawn, so this waits for the failed
    // state and for something to click at once.
    u = UpdateWhen(p, [](const json& u) { return u["notes"]["link"].is_array(); });
    EXPECT_EQ(u["notes"]["state"], "unavailable");
    EXPECT_EQ(u["notes"]["unavailable_shown"], true);
    // The link asks for the download page.
    ASSERT_TRUE(p.InjectClickRect(u["notes"]["link"]));
    EXPECT_TRUE(WaitForLog(p, "[Update] Download (test manifest): the page is not opened", 10)) << p.Log();
  }
  // One below the build 1.0.0630. The call also returns the notes address to the default.
  site.Serve("1.0.0629");
  e2e::Player p(Root("older"), FreshHome("older"), {site.Env()}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  // As after the restart above, a hidden bar counts only once the check is done.
  json u = UpdateWhen(p, [](const json& u) { return u.value("checked", false); });
  EXPECT_EQ(u["state"], "up_to_date") << u.dump(1);
  u = p.StatusSettled([](const json& s) { return s["update"]["banner"]["show"]; })["update"];
  EXPECT_TRUE(ShowIs(u, "hidden"));
  EXPECT_EQ(u["one_click"]["phase"], "none");
}

// Opens the Help menu with a real click on its title.
json OpenHelpMenu(e2e::Player& p) {
  // Returns the status with the menu open, so the caller can take the item's rectangle from it.
  // The title must be drawn before there is a place to click.
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains("Help");
  }, 20);
  const json& t = s["main_menu"]["titles"]["Help"];
  // Without a title there is nothing to click. The status goes back as it is, and the caller's own
  // check of the menu item reports the failure with the menu's content.
  if (!t.is_array()) return s;
  // The middle of a left, top, right, bottom rectangle: [200, 0, 240, 20] gives (220, 10).
  p.ClickWindow(int((t[0].get<double>() + t[2].get<double>()) / 2), int((t[1].get<double>() + t[3].get<double>()) / 2), 1);
  return p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["release_notes"]["menu_item"].is_array() && st["release_notes"]["help_menu"].is_array();
  }, 10);
}

TEST(ReleaseNotesE2E, FirstStartOfANewVersionAndTheHelpMenu) {
  // A profile last saved by 1.0.0629, one below this build, is what makes the coming start the
  // first one of a new version.
  const std::string home = FreshHome("notes", json{{"saved_by_version", "1.0.0629"}});
  const std::string line = "[Notes] first start of 1.0.0630 (last run 1.0.0629): the release notes open";
  {
    e2e::Player p(Root("notes-1"), home, {"VESTREL_SHOW_RELEASE_NOTES=1"}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json s = p.StatusSettled([](const json& s) { return s["release_notes"]["close"]; });
    // A copy, so the close button's rectangle stays valid when s is assigned again.
    json r = s["release_notes"];
    ASSERT_EQ(r["window_open"], true) << r.dump(1);
    EXPECT_EQ(r["drawn"], true);
    EXPECT_EQ(r["opened_by_itself"], true);
    EXPECT_EQ(r["auto_opens"], 1);
    EXPECT_EQ(r["title"], "What's new in Vestrel Review 1.0");
    EXPECT_EQ(r["notes_version"], "1.0.0630");
    EXPECT_EQ(r["lines"], 7);
    const std::string text = r["text"];
    // Searching backwards from position 0 can match at the start alone, so this tests that the
    // text begins with the "New" section.
    EXPECT_EQ(text.rfind("New\n- ", 0), 0u) << text;
    EXPECT_NE(text.find("\n\nImproved\n- "), std::string::npos) << text;
    EXPECT_NE(text.find("\n\nFixed\n- "), std::string::npos) << text;
    EXPECT_TRUE(r["window"].is_array());
    EXPECT_TRUE(WaitForLog(p, line, 10));
    // Close; Help > What's New... opens it again, not by itself.
    ASSERT_TRUE(p.InjectClickRect(r["close"]));
    // The default of true makes a reply without the flag count as still open.
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !s["release_notes"].value("window_open", true); }, 10);
    EXPECT_EQ(s["release_notes"]["window"], nullptr);
    s = OpenHelpMenu(p);
    ASSERT_TRUE(s["release_notes"]["menu_item"].is_array()) << s["main_menu"].dump();
    // Refers into s, so both coordinates must be worked out before s is assigned again below.
    const json& item = s["release_notes"]["menu_item"];
    ASSERT_TRUE(p.ClickWindow(int((item[0].get<double>() + item[2].get<double>()) / 2),
                              int((item[1].get<double>() + item[3].get<double>()) / 2), 1));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return s["release_notes"].value("drawn", false); }, 10);
    EXPECT_EQ(s["release_notes"]["window_open"], true);
    EXPECT_EQ(s["release_notes"]["opened_by_itself"], false);
    // Still 1: the counter covers openings by the player itself, and this one came from the menu.
    EXPECT_EQ(s["release_notes"]["auto_opens"], 1);
    p.Request({{"cmd", "quit"}});
    EXPECT_EQ(p.WaitExit(30), 0);
    // The notes were opened twice in this run, but the first-start line belongs to the automatic
    // opening.
    EXPECT_EQ(Count(p.Log(), line), 1u);
  }
  // The profile was saved by this build: nothing opens by itself now.
  e2e::Player p(Root("notes-2"), home, {"VESTREL_SHOW_RELEASE_NOTES=1"}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  // Waits on the counter, as a window that stays closed has no rectangle to settle.
  const json s = p.StatusSettled([](const json& s) { return s["release_notes"]["auto_opens"]; });
  EXPECT_EQ(s["release_notes"]["window_open"], false);
  EXPECT_EQ(s["release_notes"]["auto_opens"], 0);
}

// The status has to mask the address in both its profile and current form, before and after the
// Preferences are opened.
TEST(IdentityE2E, EmailMaskedAndTheFieldsWhileThePreferencesShow) {
  const std::string home = FreshHome("identity", json{{"user_name", "Ann Lee"}, {"user_email", "ann@example.com"}});
  e2e::Player p(Root("identity"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains("Edit");
  }, 20);
  json id = s["identity"];
  EXPECT_EQ(id["profile_name"], "Ann Lee");
  // The first letter and the domain stay, and three stars stand for the rest whatever its length:
  // "ann" becomes "a***".
  EXPECT_EQ(id["profile_email"], "a***@example.com");
  EXPECT_EQ(id["name"], "Ann Lee");
  EXPECT_EQ(id["email"], "a***@example.com");
  EXPECT_EQ(id["name_field"], nullptr);
  EXPECT_EQ(id["email_field"], nullptr);
  // Searches the whole reply, so the full address may not turn up under another key either.
  EXPECT_EQ(s.dump().find("ann@example.com"), std::string::npos);
  // The classic theme is retired, so its button is never reported.
  EXPECT_TRUE(s.contains("classique_mode_button"));
  EXPECT_EQ(s["classique_mode_button"], nullptr);

  ASSERT_TRUE(p.InjectClickRect(s["main_menu"]["titles"]["Edit"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("open", "") == "Edit" && st["main_menu"]["items"].contains("Preferences...");
  }, 15);
  ASSERT_TRUE(p.InjectClickRect(s["main_menu"]["items"]["Preferences..."])) << s["main_menu"].dump();
  // The fields have rectangles while the Preferences show them, which is why both were null above.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["identity"]["name_field"].is_array(); }, 15);
  id = s["identity"];
  ASSERT_TRUE(id["name_field"].is_array()) << id.dump();
  ASSERT_TRUE(id["email_field"].is_array());
  // Side by side: the e-mail field is right of the name field.
  EXPECT_GT(id["email_field"][0].get<double>(), id["name_field"][2].get<double>());
  // Showing the edit field does not unmask the address in the status.
  EXPECT_EQ(id["email"], "a***@example.com");
}

}  // namespace
