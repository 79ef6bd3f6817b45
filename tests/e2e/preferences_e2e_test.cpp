// The Preferences window in the real player: opened from Edit >
// Preferences..., its rows clicked through injected pointer input on the
// rectangles "preferences" reports, the effect read back from the running
// player's own status blocks, and the values held after a restart on the
// same profile. The search is typed with real key events.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"
#include "prefs_e2e_helpers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds a path under the build tree and creates nothing. Root("cache"), for instance, ends in
// tests/tmp/e2e/preferences/cache. Profiles, the players' own directories and generated media are
// all placed below it under different leaves.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "preferences" / leaf).string();
}

// Wipes whatever an earlier run left under this leaf, so the player starts without saved settings.
// Call it once per test, before the first player and before any config file is seeded. Calling it
// between two players would delete the settings that the restart is meant to find. Leaves must
// differ between tests for the same reason.
std::string FreshHome(const std::string& leaf) {
  const std::string home = Root(leaf);
  fs::remove_all(home);
  fs::create_directories(home);
  return home;
}

using prefse2e::Drawn;
using prefse2e::OpenPreferences;
using prefse2e::Prefs;
using prefse2e::Reveal;
using prefse2e::Row;

// Reads the file from disk afresh on each call, so polling it sees the newest save. Parsing runs
// with exceptions off: a missing or incomplete file gives a discarded value, whose is_object() is
// false, instead of a throw from the parser.
json SavedConfig(const std::string& home) {
  std::ifstream in(fs::path(home) / "config" / "vestrel-review" / "session_config.json", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return json::parse(s.str(), nullptr, false);
}

// Gives the clickable rectangle stored under the label, or a JSON null when the window is not
// drawn or has no such button. Waits rely on that null to tell whether a button is there yet. Keys
// are visible captions such as "Close" as well as ids such as "slot_1".
json Button(const json& status, const std::string& label) {
  if (!Drawn(status) || !Prefs(status)["buttons"].contains(label)) return nullptr;
  return Prefs(status)["buttons"][label];
}

// The fallback of -1 matches neither the built-in 1001 nor the raised 1002, so a status without
// the field cannot satisfy a wait or a check.
int DefaultStart(const json& status) { return status["playback"].value("defaultStartFrame", -1); }

// Brings the page's entry in the navigation column into view, clicks it, and waits until the page
// is reported together with one row known to be on it. The row matters because the page name alone
// would not prove that its rows can be looked up. The caller must go on with the returned status,
// since the one passed in describes the old page.
json ShowPage(e2e::Player& p, json status, const std::string& id, const std::string& some_row) {
  // The navigation column scrolls with the wheel when the window is too
  // low for every page.
  for (int i = 0; i < 20; ++i) {
    // These rectangles hold edges, not sizes: left, top, right, bottom. That is why a centre is
    // computed below as half the sum of two opposite edges.
    const json item = Prefs(status)["nav"][id], w = Prefs(status)["window"];
    // The entry has to lie fully between the window's top and bottom edges before it is clicked.
    // An entry from 690 to 710 in a window that ends at 700 still needs scrolling.
    if (item[3].get<float>() <= w[3].get<float>() && item[1].get<float>() >= w[1].get<float>()) break;
    // The pointer is put in the middle of the column, at half the window's height, so the wheel
    // acts on the navigation and not on the rows. An entry that ends below the window gets -1, one
    // that starts above it gets +1.
    p.DebugMouse({{"x", (item[0].get<float>() + item[2].get<float>()) / 2},
                  {"y", (w[1].get<float>() + w[3].get<float>()) / 2},
                  {"wheel", item[3].get<float>() > w[3].get<float>() ? -1.0 : 1.0}});
    // The frame number comes from the status read before the wheel step. Waiting for more than one
    // frame beyond it, say 102 after 100, keeps the next pass from judging the entry by a
    // rectangle drawn before the scroll took effect.
    const int frame = Prefs(status).value("frame", 0);
    status = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
      return Drawn(st) && Prefs(st).value("frame", 0) > frame + 1;
    }, 10);
  }
  p.DebugMouse({{"release", true}});
  // EXPECT is used here because the ASSERT macros of GoogleTest return without a value and so do
  // not compile in a function that returns json. A failed click is recorded and the helper carries
  // on, which is why tests check the page again after the call.
  EXPECT_TRUE(p.InjectClickRect(Prefs(status)["nav"][id])) << Prefs(status).dump();
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return Prefs(st).value("page", "") == id && !Row(st, some_row).is_null();
  }, 15);
}

// Clicks a toggle row and waits until it shows `on`.
json Flip(e2e::Player& p, json status, const std::string& label, bool on) {
  // The row is looked up in the status that Reveal returns and not in the one passed in, so the
  // click below uses the newer rectangle.
  status = Reveal(p, status, label);
  const json row = Row(status, label);
  EXPECT_FALSE(row.is_null()) << label;
  // A single click inverts the row, so the row must be in the opposite state beforehand. Asking
  // for a state the row already has would move it away from that state and let the wait run out.
  EXPECT_TRUE(p.InjectClickRect(row["rect"])) << label;
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    const json r = Row(st, label);
    // The fallback is the opposite of the wanted state, so a row that reports no "on" field counts
    // as not switched yet. For on = true the fallback is false, and the comparison fails.
    return !r.is_null() && r.value("on", !on) == on;
  }, 15);
}

// Two players run one after the other on the same profile. The first changes four playback
// settings through the window and checks them in the live status and in the saved file. The second
// must start with those values without touching the window's controls.
TEST(PreferencesE2E, PlaybackValuesChangedInTheWindowApplyAtOnceAndHoldAfterARestart) {
  // Emptied once for the whole test; both players below share this directory, and that sharing is
  // what makes the second one a restart.
  const std::string home = FreshHome("restart-home");
  {
    e2e::Player p(Root("restart-first"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json s = OpenPreferences(p);
    ASSERT_TRUE(Drawn(s)) << s.dump();
    EXPECT_EQ(Prefs(s).value("page", ""), "general");
    EXPECT_EQ(Prefs(s)["listed"], json::array({"general", "playback", "appearance", "info_bar", "color", "watermark",
                                                "cache", "keyboard", "sessions", "trackers", "notifications"}));
    // Fixes the starting value of a new profile, so that 1002 after one click can come only from
    // the step of one.
    EXPECT_EQ(DefaultStart(s), 1001);
    EXPECT_TRUE(s["playlist_ui"].value("auto_detect", false));

    s = ShowPage(p, s, "playback", "Auto-Detect Sequence");
    ASSERT_EQ(Prefs(s).value("page", ""), "playback") << Prefs(s).dump();
    EXPECT_EQ(Row(s, "Auto-Detect Sequence").value("on", false), true);

    // The step button raises the start number by one, applied at once.
    s = Reveal(p, s, "Default Start Frame");
    ASSERT_TRUE(p.InjectClickRect(Button(s, "default_start_frame_plus")));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return DefaultStart(st) == 1002; }, 15);
    ASSERT_EQ(DefaultStart(s), 1002) << s["playback"].dump();

    s = Flip(p, s, "Auto-Detect Sequence", false);
    // The fallback in value() is chosen throughout these tests to be the wrong answer: true is
    // given where false is expected. A field missing from the status then fails the check instead
    // of passing by accident.
    ASSERT_EQ(Row(s, "Auto-Detect Sequence").value("on", true), false);
    // The row showing "off" proves only what the window displays. This second wait reads the
    // playlist's own status block, which shows that the setting reached the part of the player
    // that uses it.
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return !st["playlist_ui"].value("auto_detect", true);
    }, 15);
    EXPECT_FALSE(s["playlist_ui"].value("auto_detect", true));

    s = Flip(p, s, "VSync (no tearing on fast camera moves)", false);
    EXPECT_EQ(Row(s, "VSync (no tearing on fast camera moves)").value("on", true), false);

    // The read-ahead of B's versions, on by default, reaches the player at once.
    s = Reveal(p, s, "Pre-load B's previous and next versions");
    EXPECT_EQ(Row(s, "Pre-load B's previous and next versions").value("on", false), true);
    s = Flip(p, s, "Pre-load B's previous and next versions", false);
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      return !st["track_b"]["version_preload"].value("enabled", true);
    }, 15);
    EXPECT_FALSE(s["track_b"]["version_preload"].value("enabled", true)) << s["track_b"].dump();

    // Saved as soon as they changed.
    const json saved = SavedConfig(home);
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved.value("default_start_number", -1), 1002) << saved.dump();
    EXPECT_EQ(saved.value("auto_detect_sequence", true), false);
    EXPECT_EQ(saved.value("vsync_enabled", true), false);
    EXPECT_EQ(saved.value("preload_b_versions", true), false);

    ASSERT_TRUE(p.InjectClickRect(Button(s, "Close")));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return !Prefs(st).value("open", true); }, 15);
    EXPECT_FALSE(Prefs(s).value("open", true));
    // The player must acknowledge the quit and then end with code 0 before the block closes. The
    // next player opens the same profile, and two running at once could overwrite each other's
    // settings.
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
  {
    e2e::Player p(Root("restart-second"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    // The restored number is awaited before the window is opened, so it is seen to come from the
    // start itself and not from opening Preferences.
    json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return DefaultStart(st) == 1002; }, 20);
    EXPECT_EQ(DefaultStart(s), 1002) << s["playback"].dump();
    EXPECT_FALSE(s["playlist_ui"].value("auto_detect", true));
    s = OpenPreferences(p);
    s = ShowPage(p, s, "playback", "Auto-Detect Sequence");
    EXPECT_EQ(Row(s, "Auto-Detect Sequence").value("on", true), false);
    EXPECT_EQ(Row(s, "VSync (no tearing on fast camera moves)").value("on", true), false);
    EXPECT_FALSE(s["track_b"]["version_preload"].value("enabled", true)) << "kept in the session configuration";
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
}

// Moves three appearance settings away from their built-in values, then resets the page in two
// clicks. The first click may bring up only the question; after the second, the rows, the live
// interface scale and the saved file must all show the built-in values again.
TEST(PreferencesE2E, ResetThisPageAsksFirstThenPutsTheAppearancePageBack) {
  const std::string home = FreshHome("reset-home");
  e2e::Player p(Root("reset"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  // A scale other than the factory one, kept in the profile.
  ASSERT_EQ(p.Request({{"cmd", "set-ui-scale"}, {"percent", 125}}).value("status", ""), "ok");
  json s = OpenPreferences(p);
  s = ShowPage(p, s, "appearance", "Show panel edge hover indicators");
  ASSERT_EQ(Row(s, "Show panel edge hover indicators").value("on", false), true) << Prefs(s).dump();
  s = Flip(p, s, "Show panel edge hover indicators", false);
  s = Flip(p, s, "Auto-Hide Panels (Fullscreen)", true);
  // Confirms that the change had reached the disk before the reset, so the true found there at the
  // end must have been written by the reset.
  EXPECT_EQ(SavedConfig(home).value("show_hover_indicators", true), false);

  // The first click only asks.
  ASSERT_TRUE(p.InjectClickRect(Button(s, "Reset This Page")));
  // The confirming button exists only once the question is shown, so its rectangle serves as the
  // sign that the first click was taken in.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return !Button(st, "Yes, Reset").is_null(); }, 15);
  ASSERT_TRUE(Prefs(s).value("confirm_reset", false)) << Prefs(s).dump();
  // The changed value must survive the question itself; a reset on the first click would already
  // show the row on again.
  EXPECT_EQ(Row(s, "Show panel edge hover indicators").value("on", true), false);
  EXPECT_FALSE(Button(s, "Cancel").is_null());

  ASSERT_TRUE(p.InjectClickRect(Button(s, "Yes, Reset")));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    // All three conditions must hold in one status: the question gone, the first row on and the
    // second off. Waiting for the question alone could return a status from before the rows were
    // put back.
    return !Prefs(st).value("confirm_reset", true) &&
           Row(st, "Show panel edge hover indicators").value("on", false) &&
           !Row(st, "Auto-Hide Panels (Fullscreen)").value("on", true);
  }, 15);
  EXPECT_EQ(Row(s, "Show panel edge hover indicators").value("on", false), true) << Prefs(s).dump();
  EXPECT_EQ(Row(s, "Auto-Hide Panels (Fullscreen)").value("on", true), false);
  // The scale was set to 125 percent by a command and not through a row, and the page's reset must
  // still bring it back to 1.0. The fallback of 0.0 makes a missing field fail.
  EXPECT_DOUBLE_EQ(p.Request({{"cmd", "windows"}}).value("dpi_scale", 0.0), 1.0);
  const json saved = SavedConfig(home);
  EXPECT_DOUBLE_EQ(saved.value("dpi_scale", 0.0), 1.0) << saved.dump();
  EXPECT_EQ(saved.value("show_hover_indicators", false), true) << saved.dump();
  EXPECT_EQ(saved.value("auto_hide_panels", true), false);
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

// Returns a reference and copies nothing. Both branches are constant json objects, and the empty
// one is static so that it outlives the call. The reference points into the status passed in, so
// it must not be kept once that status is reassigned.
const json& InfoBar(const json& status) {
  static const json none = json::object();
  return status.contains("viewport") && status["viewport"].contains("info_bar") ? status["viewport"]["info_bar"]
                                                                                  : none;
}

// Drives the info bar from its page with a clip loaded: on, a slot edited, moved above the
// picture, then the layout reset. The reset may touch the slots only, so the test checks
// afterwards that the bar is still on and still above.
TEST(PreferencesE2E, InfoBarPageDrivesTheBarOverThePicture) {
  const std::string home = FreshHome("info-bar-home");
  e2e::Player p(Root("info-bar"), home, {}, {e2e::FixtureClip()}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = OpenPreferences(p);
  s = ShowPage(p, s, "info_bar", "Show the info bar under the image");
  ASSERT_EQ(InfoBar(s).value("enabled", true), false) << s["viewport"].dump();
  // The slot's text before typing, kept so that the later check is exact: the result has to be
  // this text with "QA" added at its end, whatever the slot held at first.
  const std::string centre = InfoBar(s)["spec"].value("top_center", "?");

  s = Flip(p, s, "Show the info bar under the image", true);
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return InfoBar(st).value("enabled", false); }, 15);
  EXPECT_TRUE(InfoBar(s).value("enabled", false));

  // A slot typed into shows in the bar's layout at once.
  ASSERT_TRUE(p.InjectClickRect(Button(s, "slot_1")));
  ASSERT_TRUE(p.TypeText("QA"));
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return InfoBar(st)["spec"].value("top_center", "") == centre + "QA";
  }, 15);
  ASSERT_EQ(InfoBar(s)["spec"].value("top_center", ""), centre + "QA") << InfoBar(s).dump();

  s = Reveal(p, s, "Above the image");
  ASSERT_TRUE(p.InjectClickRect(Row(s, "Above the image")["rect"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return InfoBar(st).value("on_top", false); }, 15);
  EXPECT_TRUE(InfoBar(s).value("on_top", false));

  // The dailies layout comes back; the bar stays on and above.
  s = Reveal(p, s, "Reset to the Dailies Layout");
  ASSERT_TRUE(p.InjectClickRect(Row(s, "Reset to the Dailies Layout")["rect"]));
  // This waits only for "QA" to disappear, and the fallback "?" would satisfy that as well. The
  // exact comparison with an empty string after it is what rules out a missing field.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return InfoBar(st)["spec"].value("top_center", "?").find("QA") == std::string::npos;
  }, 15);
  EXPECT_EQ(InfoBar(s)["spec"].value("top_center", "?"), "") << InfoBar(s).dump();
  EXPECT_TRUE(InfoBar(s).value("on_top", false));
  EXPECT_TRUE(InfoBar(s).value("enabled", false));
  const json saved = SavedConfig(home);
  EXPECT_EQ(saved.value("info_bar_on_top", false), true) << saved.dump();
  EXPECT_EQ(saved.value("info_bar_enabled", false), true);
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

// Gives the settings block of the running player, or a static empty object until the status
// carries one. Calling value() on the empty object yields the caller's fallback, so waits can poll
// from the first status on. As with InfoBar, the reference lives only as long as the status.
const json& Kept(const json& status) {
  static const json none = json::object();
  if (!status.contains("session_config") || !status["session_config"].contains("kept")) return none;
  return status["session_config"]["kept"];
}

// Reaches the page by search, then switches the RAM preload, the disk cache and two GPU routes.
// Each change is read back from the player's live status, not just from the row, and the saved
// file is checked at the end.
TEST(PreferencesE2E, CachePageSwitchesTheCachesOfTheRunningPlayer) {
  const std::string home = FreshHome("cache-home");
  e2e::Player p(Root("cache"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = OpenPreferences(p);
  // "disk" is held by the Cache & Performance page alone.
  ASSERT_TRUE(p.InjectClickRect(Prefs(s)["search_field"]));
  ASSERT_TRUE(p.TypeText("disk"));
  // The page name and the row are awaited together, because the next checks need both the move to
  // the page and its rows.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return Prefs(st).value("page", "") == "cache" && !Row(st, "Enable L2 NVMe Disk Cache").is_null();
  }, 20);
  ASSERT_EQ(Prefs(s).value("page", ""), "cache") << Prefs(s).dump();
  EXPECT_EQ(Prefs(s)["listed"], json::array({"cache"}));
  EXPECT_TRUE(Row(s, "Enable L2 NVMe Disk Cache").value("matched", false));
  ASSERT_TRUE(Kept(s).contains("preload_all_to_ram")) << Kept(s).dump();
  ASSERT_TRUE(Kept(s).value("disk_cache_enabled", false));
  // The target is the opposite of whatever the player holds now, so the flip is a real change from
  // either starting state. The assertion that the key exists comes first; without it, the fallback
  // would silently decide the direction.
  const bool preload = !Kept(s).value("preload_all_to_ram", false);
  EXPECT_EQ(Row(s, "Preload Media to RAM (Ultra-smooth Reverse & Scrub)").value("on", preload), !preload);

  s = Flip(p, s, "Preload Media to RAM (Ultra-smooth Reverse & Scrub)", preload);
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return Kept(st).value("preload_all_to_ram", !preload) == preload;
  }, 15);
  EXPECT_EQ(Kept(s).value("preload_all_to_ram", !preload), preload);

  // This has to come before the check of the exit switch, which is greyed only while the disk
  // cache is off.
  s = Flip(p, s, "Enable L2 NVMe Disk Cache", false);
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return !Kept(st).value("disk_cache_enabled", true); },
                     15);
  EXPECT_FALSE(Kept(s).value("disk_cache_enabled", true));

  // With the disk cache off its exit switch is greyed: a click changes nothing.
  s = Reveal(p, s, "Clear disk cache on exit");
  const bool exit_before = Row(s, "Clear disk cache on exit").value("on", true);
  // Remembered so that the wait after the click can count frames. No change is expected, so there
  // is no new value to wait for.
  const int frame = Prefs(s).value("frame", 0);
  ASSERT_TRUE(p.InjectClickRect(Row(s, "Clear disk cache on exit")["rect"]));
  // Waits until at least five frames have passed, from 100 to 105 for instance, so that a switch
  // which wrongly reacted would have had time to show it. Checking straight after the click could
  // pass too early.
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return Prefs(st).value("frame", 0) > frame + 4; },
                     15);
  EXPECT_EQ(Row(s, "Clear disk cache on exit").value("on", !exit_before), exit_before);

  // The GPU betas switch their routes and count as the user's choice.
  EXPECT_EQ(s["gpu_yuv"].value("setting", ""), "default");
  s = Flip(p, s, "GPU YUV upload for movies (beta)", true);
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["gpu_yuv"].value("enabled", false); }, 15);
  EXPECT_TRUE(s["gpu_yuv"].value("enabled", false)) << s["gpu_yuv"].dump();
  EXPECT_EQ(s["gpu_yuv"].value("setting", ""), "user");
  s = Flip(p, s, "GPU ProRes decode (beta)", true);
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["gpu_prores"].value("enabled", false); }, 15);
  EXPECT_TRUE(s["gpu_prores"].value("enabled", false));
  const json saved = SavedConfig(home);
  EXPECT_EQ(saved.value("gpu_yuv_upload", false), true) << saved.dump();
  EXPECT_EQ(saved.value("gpu_yuv_upload_chosen", false), true);
  EXPECT_EQ(saved.value("gpu_prores_decode", false), true);
  EXPECT_EQ(saved.value("preload_all_to_ram", !preload), preload) << saved.dump();
  EXPECT_EQ(saved.value("disk_cache_enabled", true), false);
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

// Types a name with a blank inside it and follows it through the saved file into a second run. No
// page is chosen first, as the window opens on the general page.
TEST(PreferencesE2E, NameTypedOnTheGeneralPageKeepsItsInnerBlankAndHoldsAfterARestart) {
  const std::string home = FreshHome("identity-home");
  {
    e2e::Player p(Root("identity-first"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json s = OpenPreferences(p);
    s = Reveal(p, s, "Name");
    ASSERT_TRUE(Row(s, "Name").value("visible", false)) << Prefs(s).dump();
    ASSERT_FALSE(Button(s, "identity_name").is_null()) << Prefs(s).dump();
    ASSERT_TRUE(p.InjectClickRect(Button(s, "identity_name")));
    // Real keys, one a frame; the inner blank stays.
    ASSERT_TRUE(p.TypeText("Ana Lee"));
    // Opens the file anew on each call, so the same lambda serves for the polling and for the
    // final check.
    const auto saved_name = [&] { return SavedConfig(home).value("user_name", ""); };
    // The predicate ignores the status and looks at the file: the requests only set the pace of
    // the polling. The returned status is dropped because nothing in it is needed.
    p.RequestUntil({{"cmd", "status"}}, [&](const json&) { return saved_name() == "Ana Lee"; }, 20);
    EXPECT_EQ(saved_name(), "Ana Lee");
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
  {
    e2e::Player p(Root("identity-second"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    OpenPreferences(p);
    // The close's save writes the live identity: it is the kept name only
    // when the start read it back.
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
    // Must be read after the process has ended, since it is the save made on closing that is being
    // checked. A start that had lost the name would have written another value over it.
    EXPECT_EQ(SavedConfig(home).value("user_name", ""), "Ana Lee");
  }
}

// Types a query in two parts. The first part must narrow the list to one page, move to it and mark
// exactly one row; the second makes the query match nothing, which must empty the list without
// leaving the page.
TEST(PreferencesE2E, TypedSearchMovesToTheMatchingPageAndMarksTheRow) {
  const std::string home = FreshHome("search-home");
  e2e::Player p(Root("search"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = OpenPreferences(p);
  ASSERT_TRUE(Drawn(s));
  ASSERT_TRUE(p.InjectClickRect(Prefs(s)["search_field"]));
  ASSERT_TRUE(p.TypeText("FPS"));
  // The full query is part of the condition because keys arrive one after another: a page reached
  // with only "F" or "FP" typed must not end the wait.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return Prefs(st).value("search", "") == "FPS" && Prefs(st).value("page", "") == "playback" &&
           !Row(st, "Frame rate for image sequences without one").is_null();
  }, 20);
  ASSERT_EQ(Prefs(s).value("page", ""), "playback") << Prefs(s).dump();
  EXPECT_EQ(Prefs(s)["listed"], json::array({"playback"}));
  // The synonym "frame rate" marks the row; no other row holds it.
  for (const json& row : Prefs(s)["rows"])
    EXPECT_EQ(row.value("matched", false), row.value("label", "") == "Frame rate for image sequences without one")
        << row.dump();

  // A query nothing holds lists no page and keeps the page shown.
  ASSERT_TRUE(p.TypeText("zz"));
  // The field still has the focus, so "zz" is added to the first query and the whole reads
  // "FPSzz". The line saying that nothing matched is awaited too, so the list is read after the
  // search has run.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return Prefs(st).value("search", "") == "FPSzz" && Prefs(st).value("no_match_line", false);
  }, 20);
  EXPECT_EQ(Prefs(s)["listed"], json::array());
  EXPECT_EQ(Prefs(s).value("page", ""), "playback");
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

}  // namespace

// The Notifications page switches the events and keeps them; a notice
// dismissed for good comes back after "Reset Dismissed Notices"; the
// Keyboard Mapping page opens its window.
TEST(PreferencesE2E, NotificationsAndKeyboardPagesDoWhatTheySay) {
  // The profile is emptied first and seeded afterwards; in the other order the seed would be
  // wiped.
  const std::string home = FreshHome("notify-home");
  {
    // A profile that dismissed the alpha notice for good.
    const fs::path dir = fs::path(home) / "config" / "vestrel-review";
    fs::create_directories(dir);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the player starts to read it.
    std::ofstream(dir / "session_config.json") << R"({"ui_level": "complete", "dismissed_notices": ["alpha"]})";
  }
  e2e::Player p(Root("notify"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = OpenPreferences(p);
  s = ShowPage(p, s, "notifications", "Chat Messages");
  ASSERT_EQ(Prefs(s).value("page", ""), "notifications") << Prefs(s).dump();
  EXPECT_EQ(Row(s, "Chat Messages").value("on", false), true);

  s = Flip(p, s, "Hand Raises", false);
  json saved = SavedConfig(home);
  EXPECT_EQ(saved.value("notify_hand_raises", true), false) << saved.dump();
  // Switching one event off must leave its neighbours alone, and saving must not drop the
  // dismissed notice that the seed put into the profile.
  EXPECT_EQ(saved.value("notify_chat_messages", false), true);
  EXPECT_EQ(saved["dismissed_notices"], json::array({"alpha"}));

  // With the master switch off the events are greyed: a click changes nothing.
  s = Flip(p, s, "Notifications", false);
  const int frame = Prefs(s).value("frame", 0);
  ASSERT_TRUE(p.InjectClickRect(Row(s, "Chat Messages")["rect"]));
  // As nothing should change, the wait counts frames: at least five must be drawn after the
  // recorded one before the row is judged to have ignored the click.
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return Prefs(st).value("frame", 0) > frame + 4; },
                     15);
  EXPECT_EQ(Row(s, "Chat Messages").value("on", false), true);
  EXPECT_EQ(SavedConfig(home).value("enable_chat_notifications", true), false);

  s = Reveal(p, s, "Reset Dismissed Notices");
  ASSERT_TRUE(p.InjectClickRect(Row(s, "Reset Dismissed Notices")["rect"]));
  // Polls the file for up to about ten seconds, 100 tries with 100 ms between them. A missing key
  // also ends the loop, since a null counts as empty; the comparison with an empty array below
  // then fails.
  for (int i = 0; i < 100 && !SavedConfig(home)["dismissed_notices"].empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(SavedConfig(home)["dismissed_notices"], json::array());

  s = ShowPage(p, s, "keyboard", "Open Keyboard Mapping...");
  ASSERT_EQ(Prefs(s).value("page", ""), "keyboard");
  // The window must be closed beforehand, or its being shown later would say nothing about the
  // button.
  EXPECT_FALSE(s["keymap_window"].value("shown", true));
  ASSERT_TRUE(p.InjectClickRect(Row(s, "Open Keyboard Mapping...")["rect"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["keymap_window"].value("shown", false); },
                     15);
  EXPECT_TRUE(s["keymap_window"].value("shown", false));
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

// On a deep picture the precision rows are live: forcing 32-bit decoding
// takes the cache to 32 bits (the graded picture's precision notice goes),
// greys the 8-bit row, and holds after a restart.
TEST(PreferencesE2E, ForcedThirtyTwoBitCacheAppliesAndHoldsAfterARestart) {
  // Follows one setting from the running cache to the saved file and into a new process. Exposure
  // is applied first, so that the precision notice is present and its disappearance can be
  // observed.
  const std::string home = FreshHome("precision-home");
  const fs::path deep = fs::path(Root("precision-media")) / "deep16.tif";
  fs::create_directories(deep.parent_path());
  // Writes a 320 by 240 RGB picture with 16-bit samples, so there is more precision than an 8-bit
  // cache can hold. The command line tool oiiotool must be on the path; a non-zero result stops
  // the test here.
  const std::string make = "oiiotool --pattern fill:color=0.2,0.4,0.6 320x240 3 -d uint16 -o '" + deep.string() +
                           "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // Yields null when the status has no such block. A null equals neither the list holding
  // "precision" nor the empty list, so waiting for the notices to go cannot be satisfied by a
  // status that lacks them.
  auto notices = [](const json& st) { return st.value("viewer_notices", json::object()).value("notices", json()); };
  {
    e2e::Player p(Root("precision-first"), home, {}, {deep.string()}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    ASSERT_EQ(p.Request({{"cmd", "set-exposure"}, {"value", 1.0}})["status"], "ok");
    json s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return notices(st) == json({"precision"}); },
                            20);
    ASSERT_EQ(notices(s), json({"precision"})) << s["viewer_notices"].dump();
    s = OpenPreferences(p);
    s = ShowPage(p, s, "cache", "Force 32-bit Decode");
    ASSERT_EQ(Prefs(s).value("page", ""), "cache") << Prefs(s).dump();
    EXPECT_EQ(Kept(s).value("cache_bit_depth", 0), 8) << Kept(s).dump();
    s = Reveal(p, s, "Cache 8-bit to save RAM when not grading");
    // The state of the row before forcing 32 bits is kept, whichever it is, because the greyed row
    // must still show it after the click.
    const bool save_ram = Row(s, "Cache 8-bit to save RAM when not grading").value("on", true);
    s = Flip(p, s, "Force 32-bit Decode", true);
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return Kept(st).value("cache_bit_depth", 0) == 32; },
                       15);
    EXPECT_EQ(Kept(s).value("cache_bit_depth", 0), 32) << Kept(s).dump();
    // The cache reports its new depth first; the notice is a separate effect and gets its own
    // wait. An empty list is required, so no other notice may have taken its place.
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return notices(st) == json::array(); }, 20);
    EXPECT_EQ(notices(s), json::array()) << s["viewer_notices"].dump();
    // Greyed now: a click changes nothing.
    s = Reveal(p, s, "Cache 8-bit to save RAM when not grading");
    const int frame = Prefs(s).value("frame", 0);
    ASSERT_TRUE(p.InjectClickRect(Row(s, "Cache 8-bit to save RAM when not grading")["rect"]));
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return Prefs(st).value("frame", 0) > frame + 4; },
                       15);
    EXPECT_EQ(Row(s, "Cache 8-bit to save RAM when not grading").value("on", !save_ram), save_ram);
    EXPECT_EQ(SavedConfig(home).value("cache_bit_depth", 0), 32);
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
  {
    e2e::Player p(Root("precision-second"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    // This wait asks only that the depth is reported and not that it is 32. A wrongly restored
    // value then fails at once in the check below and is printed there. No clip is opened, so the
    // depth comes from the profile.
    const json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return Kept(st).contains("cache_bit_depth"); },
                                  15);
    EXPECT_EQ(Kept(s).value("cache_bit_depth", 0), 32) << Kept(s).dump();
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
}

// The proxy tier control is greyed without a clip; with one, a segment sets
// the tier of the pass and of the clip on screen, as "set-proxy" does.
TEST(PreferencesE2E, ProxyTierOfTheClipOnScreenIsChosenOnTheCachePage) {
  {
    // The first player has no clip and sits in its own block, so it is gone before the one with a
    // clip starts. Each gets a separate profile, and nothing carries over between them.
    e2e::Player p(Root("proxy-empty"), FreshHome("proxy-empty-home"), {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json s = OpenPreferences(p);
    s = ShowPage(p, s, "cache", "Proxy Resolution");
    s = Reveal(p, s, "Proxy Resolution");
    // The fallback here is -1 and the one in the later comparison is -2. If the field were missing
    // both times the two would differ, and the check would fail instead of comparing nothing with
    // nothing.
    const int before = s["viewport"].value("proxy_idx", -1);
    ASSERT_TRUE(p.InjectClickRect(Button(s, "proxy_tier_1"))) << Prefs(s)["buttons"].dump();
    const int frame = Prefs(s).value("frame", 0);
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return Prefs(st).value("frame", 0) > frame + 4; },
                       15);
    EXPECT_EQ(s["viewport"].value("proxy_idx", -2), before);
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
  e2e::Player p(Root("proxy-clip"), FreshHome("proxy-clip-home"), {}, {e2e::FixtureClip()}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = OpenPreferences(p);
  s = ShowPage(p, s, "cache", "Proxy Resolution");
  s = Reveal(p, s, "Proxy Resolution");
  ASSERT_TRUE(p.InjectClickRect(Button(s, "proxy_tier_2"))) << Prefs(s)["buttons"].dump();
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["viewport"].value("proxy_idx", -1) == 2; },
                     15);
  EXPECT_EQ(s["viewport"].value("proxy_idx", -1), 2) << s["playback"].dump();
  // Index 2 has to stand for a quarter of the size, so the choice is checked by its effect on the
  // scale as well as by its number. The tolerance allows for the scale being computed in floating
  // point.
  EXPECT_NEAR(s["viewport"].value("proxy_scale", 0.0), 0.25, 1e-6);
  // A second tier is picked while the first is active, which shows that the control moves between
  // proxies and not only away from the starting tier.
  ASSERT_TRUE(p.InjectClickRect(Button(s, "proxy_tier_4")));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["viewport"].value("proxy_idx", -1) == 4; },
                     15);
  EXPECT_EQ(s["viewport"].value("proxy_idx", -1), 4);
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

namespace {

// A fixture made once per run into the test tree.
std::string MakeImage(const std::string& leaf, const std::string& pattern) {
  const fs::path path = fs::path(Root("media")) / leaf;
  fs::create_directories(path.parent_path());
  // The path is in single quotes so that blanks in it survive the shell. The pattern is left
  // unquoted on purpose, since it holds several arguments that the shell has to split.
  const std::string make = "oiiotool " + pattern + " -o '" + path.string() + "' >/dev/null 2>&1";
  // A failure is recorded but the path is still returned, because a function with a return value
  // cannot use ASSERT. The printed command can be run by hand to see the tool's message, which is
  // discarded here.
  EXPECT_EQ(std::system(make.c_str()), 0) << make;
  return path.string();
}

// Share of the inner half of the picture whose red is neither near black
// nor near white: the blend between texels of a magnified checker.
double BlendedShare(e2e::Player& p, const json& status) {
  const json& pic = status["viewport"]["picture_rect"];
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  if (!p.ReadWindow(w, h, rgb)) return -1.0;
  // Unlike the clickable rectangles, picture_rect is used as left, top, width and height. For 100,
  // 50, 800, 600 the sampled region runs from x 300 to 700 and from y 200 to 500, which keeps the
  // picture's borders out of the count.
  const int x0 = int(pic[0].get<double>() + 0.25 * pic[2].get<double>());
  const int y0 = int(pic[1].get<double>() + 0.25 * pic[3].get<double>());
  const int x1 = int(pic[0].get<double>() + 0.75 * pic[2].get<double>());
  const int y1 = int(pic[1].get<double>() + 0.75 * pic[3].get<double>());
  int blended = 0, all = 0;
  for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
      // Red alone is enough, because the checker is black and white and its three channels are
      // equal.
      const int r = p.WindowPixel(rgb, w, x, y).r;
      ++all;
      // The margins of 40 at both ends let slightly altered black and white still count as pure.
      // Filtering between texels gives many values in between; showing the nearest texel gives
      // hardly any.
      if (r > 40 && r < 215) ++blended;
    }
  return all > 0 ? double(blended) / all : -1.0;
}

// Waits until the picture has a rectangle more than 100 wide, so that the centre or the inner half
// computed from it covers real pixels. It says nothing about the content, so callers still poll
// the pixels.
json WaitPicture(e2e::Player& p) {
  return p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st.contains("viewport") && st["viewport"].contains("picture_rect") &&
           st["viewport"]["picture_rect"][2].get<double>() > 100;
  }, 30);
}

// Needs a status in which the window is drawn, since the button's rectangle is taken from it. The
// fallback of true means that a status without the "open" field does not count as closed.
json ClosePreferences(e2e::Player& p, const json& s) {
  EXPECT_TRUE(p.InjectClickRect(Button(s, "Close")));
  return p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return !Prefs(st).value("open", true); }, 15);
}

}  // namespace

// The Playback and Appearance rows that were kept but never used: each
// reaches the player (the picture's filtering shows in the window) and
// every one holds after a restart.
TEST(PreferencesE2E, PlaybackAndPictureRowsApplyAndHoldAfterARestart) {
  // One profile and one checker image serve two players. The first measures the smooth picture,
  // changes five rows and measures again; the second has to show the sharp picture from its start
  // and the five rows as they were left.
  const std::string home = FreshHome("picture-home");
  // The rows start from their built-in values (the harness's own profile
  // would turn playing on open off).
  fs::create_directories(fs::path(home) / "config" / "vestrel-review");
  std::ofstream(fs::path(home) / "config" / "vestrel-review" / "session_config.json") << R"({"ui_level": "complete"})";
  // 8 x 8 texels of black and white, magnified many times on screen.
  const std::string checker =
      MakeImage("checker.png", "--pattern checker:width=1:height=1:color1=0,0,0:color2=1,1,1 8x8 3");
  {
    e2e::Player p(Root("picture-first"), home, {}, {checker}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json s = WaitPicture(p);
    // Starts below the threshold so that the loop is entered; it then measures up to 100 times
    // with 100 ms between tries and stops as soon as the picture looks smooth.
    double smooth = -1.0;
    // The first frames may still show the loading state.
    for (int i = 0; i < 100 && smooth < 0.3; ++i) {
      smooth = BlendedShare(p, s);
      if (smooth < 0.3) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GT(smooth, 0.3) << "bilinear filtering is the built-in";

    s = OpenPreferences(p);
    s = ShowPage(p, s, "playback", "Resume playback from previous position");
    ASSERT_EQ(Prefs(s).value("page", ""), "playback") << Prefs(s).dump();
    EXPECT_EQ(Row(s, "Real-Time Playback (Drop Frames)").value("on", false), true);
    s = Flip(p, s, "Resume playback from previous position", false);
    s = Flip(p, s, "Real-Time Playback (Drop Frames)", false);
    s = Flip(p, s, "Start playback when a file is opened", false);
    EXPECT_FALSE(Row(s, "Still duration when playing a playlist").is_null());

    s = ShowPage(p, s, "appearance", "Bilinear Image Filtering (Smooth)");
    EXPECT_EQ(Row(s, "Double-click on the picture: fullscreen").value("on", true), false);
    s = Flip(p, s, "Bilinear Image Filtering (Smooth)", false);
    s = Flip(p, s, "Double-click on the picture: fullscreen", true);
    // Read straight after the last flip, with the player still running, so all five values must
    // have been saved as they changed.
    const json saved = SavedConfig(home);
    EXPECT_EQ(saved.value("resume_playback_by_default", true), false) << saved.dump();
    EXPECT_EQ(saved.value("realtime_playback", true), false);
    EXPECT_EQ(saved.value("start_playback_on_open", true), false);
    EXPECT_EQ(saved.value("bilinear_filtering", true), false);
    EXPECT_EQ(saved.value("double_click_fullscreen", false), true);

    // Closed before measuring, because the pixels are read from the window and the Preferences
    // would lie in the sampled area. The picture's rectangle is then fetched again for the new
    // measurement.
    s = ClosePreferences(p, s);
    s = WaitPicture(p);
    // Starts at the highest share so that the loop runs at least once. The old smooth frames may
    // still be on screen, hence the repeated measuring until under 5 percent of the pixels are
    // blended.
    double sharp = 1.0;
    for (int i = 0; i < 100 && sharp > 0.05; ++i) {
      sharp = BlendedShare(p, s);
      if (sharp > 0.05) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(sharp, 0.05) << "nearest filtering shows the texels as they are";
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
  {
    e2e::Player p(Root("picture-second"), home, {}, {checker}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json s = WaitPicture(p);
    // Measured before Preferences is opened in this run, so the sharp picture can come only from
    // the saved choice being applied at the start.
    double sharp = 1.0;
    for (int i = 0; i < 100 && sharp > 0.05; ++i) {
      sharp = BlendedShare(p, s);
      if (sharp > 0.05) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(sharp, 0.05) << "the filtering choice came back";
    s = OpenPreferences(p);
    s = ShowPage(p, s, "playback", "Resume playback from previous position");
    EXPECT_EQ(Row(s, "Resume playback from previous position").value("on", true), false) << Prefs(s).dump();
    EXPECT_EQ(Row(s, "Real-Time Playback (Drop Frames)").value("on", true), false);
    EXPECT_EQ(Row(s, "Start playback when a file is opened").value("on", true), false);
    s = ShowPage(p, s, "appearance", "Bilinear Image Filtering (Smooth)");
    EXPECT_EQ(Row(s, "Bilinear Image Filtering (Smooth)").value("on", true), false);
    EXPECT_EQ(Row(s, "Double-click on the picture: fullscreen").value("on", false), true);
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
}

// Off, the alpha channel of a still is not read (the alpha view is white);
// the row, live on a clip with alpha, has it read again at once, and the
// page's performance line says what the picture costs.
TEST(PreferencesE2E, LoadAlphaRowHasTheAlphaChannelReadAgain) {
  const std::string home = FreshHome("alpha-home");
  // Every pixel is pure red with an alpha of 0.25. In the alpha view that is about 64 of 255 when
  // the channel is read, and 255 when it is left out, so the limits of 150 and 200 lie well apart.
  const std::string clip = MakeImage("quarter_alpha.png", "--pattern constant:color=1,0,0,0.25 64x64 4");
  e2e::Player p(Root("alpha"), home, {}, {clip}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "set-channel"}, {"value", "Alpha"}}).value("status", ""), "ok");
  // Gives the green value at the picture's centre, or -1 when the window cannot be read. Green is
  // chosen because the picture's own colour has none: a bright reading cannot come from the red
  // picture and shows that the alpha view is on.
  auto centre = [&p](const json& st) {
    const json& pic = st["viewport"]["picture_rect"];
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (!p.ReadWindow(w, h, rgb)) return -1;
    return p.WindowPixel(rgb, w, int(pic[0].get<double>() + pic[2].get<double>() / 2),
                         int(pic[1].get<double>() + pic[3].get<double>() / 2)).g;
  };
  json s = WaitPicture(p);
  int before = -1;
  for (int i = 0; i < 100 && before < 200; ++i) {
    before = centre(s);
    if (before < 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(before, 200) << "alpha is left out by default";

  s = OpenPreferences(p);
  s = ShowPage(p, s, "cache", "Load Alpha Channel");
  ASSERT_EQ(Prefs(s).value("page", ""), "cache") << Prefs(s).dump();
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the line begins with this text.
  EXPECT_EQ(Prefs(s).value("performance_line", "").rfind("Performance: ", 0), 0u) << Prefs(s).dump();
  EXPECT_NE(Prefs(s).value("performance_line", "").find("Active Display Texture: "), std::string::npos);
  s = Flip(p, s, "Load Alpha Channel", true);
  EXPECT_EQ(SavedConfig(home).value("load_alpha", false), true);
  s = ClosePreferences(p, s);
  s = WaitPicture(p);
  // Starts at white, the state before the change, so the loop runs and waits for the picture to be
  // read again with its alpha.
  int after = 255;
  for (int i = 0; i < 100 && after > 150; ++i) {
    after = centre(s);
    if (after > 150) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LE(after, 150) << "a quarter alpha shows dark in the alpha view";
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
}

// The Trackers page keeps the preview days (clamped, held after a restart)
// and its button asks for the Tracker window; the Review Sessions page's
// button asks for the Session Review window.
TEST(PreferencesE2E, TrackersAndReviewSessionsPagesKeepTheDaysAndAskForTheirWindows) {
  const std::string home = FreshHome("trackers-home");
  {
    const fs::path dir = fs::path(home) / "config" / "vestrel-review";
    fs::create_directories(dir);
    // Seeded one day below the top of the range, so that a single step reaches 365 and a second
    // one tests the limit.
    std::ofstream(dir / "session_config.json") << R"({"ui_level": "complete", "tracker_cache_days": 364})";
  }
  // Both passes use the same profile. The first goes from 364 to 365 and must stay there on the
  // second click. The next starts from the kept 365, where both clicks must leave it unchanged
  // before the step down is tried.
  for (int run = 0; run < 2; ++run) {
    e2e::Player p(Root("trackers-" + std::to_string(run)), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    json s = OpenPreferences(p);
    EXPECT_EQ(Prefs(s)["listed"], json::array({"general", "playback", "appearance", "info_bar", "color", "watermark",
                                                "cache", "keyboard", "sessions", "trackers", "notifications"}));
    s = ShowPage(p, s, "trackers", "Keep downloaded previews (days)");
    ASSERT_EQ(Prefs(s).value("page", ""), "trackers") << Prefs(s).dump();
    // 364 + 1, then the top of the range holds.
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(p.InjectClickRect(Button(s, "tracker_days_plus")));
      p.RequestUntil({{"cmd", "status"}}, [&](const json&) { return SavedConfig(home).value("tracker_cache_days", 0) == 365; }, 15);
    }
    EXPECT_EQ(SavedConfig(home).value("tracker_cache_days", 0), 365);
    if (run == 1) {
      // The step down is tried in the second run only. Landing on 364 shows that the live value
      // was 365, and that the clicks at the limit had not been counted up behind it: two hidden
      // steps would have left it higher.
      ASSERT_TRUE(p.InjectClickRect(Button(s, "tracker_days_minus")));
      p.RequestUntil({{"cmd", "status"}}, [&](const json&) { return SavedConfig(home).value("tracker_cache_days", 0) == 364; }, 15);
      EXPECT_EQ(SavedConfig(home).value("tracker_cache_days", 0), 364) << "the kept 365 came back";
    }
    ASSERT_TRUE(p.InjectClickRect(Row(s, "Open Tracker...")["rect"]));
    // The status counts the requests for the window, and the test checks the count, not the window
    // itself. Exactly 1 is expected in both runs, so the count has to begin again with each
    // process.
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return Prefs(st).value("tracker_window_requests", 0) == 1; }, 15);
    EXPECT_EQ(Prefs(s).value("tracker_window_requests", 0), 1);
    s = ShowPage(p, s, "sessions", "Open Session Review");
    ASSERT_TRUE(p.InjectClickRect(Row(s, "Open Session Review")["rect"]));
    s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return Prefs(st).value("session_review_requests", 0) == 1; }, 15);
    EXPECT_EQ(Prefs(s).value("session_review_requests", 0), 1);
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  }
}

// In the classic theme the Preferences are the tabbed dialog: its controls
// edit the same settings, and the classic choice holds after a restart.
TEST(PreferencesE2E, ClassicThemeShowsTheTabbedDialog) {
  const std::string home = FreshHome("classic-home");
  {
    const fs::path dir = fs::path(home) / "config" / "vestrel-review";
    fs::create_directories(dir);
    std::ofstream(dir / "session_config.json") << R"({"ui_level": "complete", "appearance": "classique"})";
  }
  // Returns a copy, or an empty object when the status has no classic dialog. Waits can therefore
  // call value() on the result before the dialog exists and simply get the fallback.
  const auto classic = [](const json& st) {
    return Prefs(st).contains("classic") ? Prefs(st)["classic"] : json::object();
  };
  e2e::Player p(Root("classic"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  // The menu is walked step by step here: first the menu bar must be drawn with its "Edit" title,
  // then the menu must be open and list the entry. Each click needs a rectangle that exists only
  // after the step before it.
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains("Edit");
  }, 20);
  ASSERT_TRUE(p.InjectClickRect(s["main_menu"]["titles"]["Edit"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("open", "") == "Edit" && st["main_menu"]["items"].contains("Preferences...");
  }, 15);
  ASSERT_TRUE(p.InjectClickRect(s["main_menu"]["items"]["Preferences..."])) << s["main_menu"].dump();
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return classic(st).value("drawn", false); }, 15);
  ASSERT_TRUE(classic(s).value("drawn", false)) << Prefs(s).dump();
  EXPECT_FALSE(Drawn(s)) << "the sidebar is not drawn in the classic theme";
  EXPECT_EQ(classic(s).value("tab", ""), "General");
  // Being listed does not mean being on screen: the control must already be reported here, and the
  // loop below may still have to scroll to it.
  ASSERT_TRUE(classic(s)["controls"].contains("Auto-Detect Sequence")) << classic(s).dump();

  // A check box deep in the General tab, scrolled into view by the wheel.
  const auto visible = [&](const json& st, const std::string& label) {
    const json c = classic(st)["controls"].value(label, json());
    const json w = classic(st)["window"];
    return c.is_array() && c[1].get<double>() > w[1].get<double>() + 40 && c[3].get<double>() < w[3].get<double>() - 4;
  };
  for (int i = 0; i < 40 && !visible(s, "Auto-Detect Sequence"); ++i) {
    // The window's rectangle is taken from the latest status in each pass, and the pointer is put
    // at its centre so that the wheel scrolls the dialog's contents.
    const json w = classic(s)["window"];
    p.DebugMouse({{"x", (w[0].get<double>() + w[2].get<double>()) / 2},
                  {"y", (w[1].get<double>() + w[3].get<double>()) / 2},
                  {"wheel", -1.0}});
    // As in ShowPage, the number is from before the wheel step, and the wait asks for more than
    // one frame beyond it, so the next visibility test works on positions drawn after the scroll.
    const int frame = classic(s).value("frame", 0);
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return classic(st).value("frame", 0) > frame + 1; }, 10);
  }
  p.DebugMouse({{"release", true}});
  ASSERT_TRUE(visible(s, "Auto-Detect Sequence")) << classic(s).dump();
  ASSERT_TRUE(p.InjectClickRect(classic(s)["controls"]["Auto-Detect Sequence"]));
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return !st["playlist_ui"].value("auto_detect", true); }, 15);
  EXPECT_FALSE(s["playlist_ui"].value("auto_detect", true));
  EXPECT_EQ(SavedConfig(home).value("auto_detect_sequence", true), false);

  // Back up to the tab bar.
  for (int i = 0; i < 40; ++i) {
    // The tabs scroll away with the contents, so their rectangle is read again in each pass.
    // Scrolling up stops once the tab's top is more than 10 below the window's top, where it can
    // be clicked.
    const json t = classic(s)["tabs"]["Cache & Performance"], w = classic(s)["window"];
    if (t[1].get<double>() > w[1].get<double>() + 10) break;
    p.DebugMouse({{"x", (w[0].get<double>() + w[2].get<double>()) / 2},
                  {"y", (w[1].get<double>() + w[3].get<double>()) / 2},
                  {"wheel", 1.0}});
    const int frame = classic(s).value("frame", 0);
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return classic(st).value("frame", 0) > frame + 1; }, 10);
  }
  p.DebugMouse({{"release", true}});
  ASSERT_TRUE(p.InjectClickRect(classic(s)["tabs"]["Cache & Performance"]));
  // The tab's name is awaited before the controls are looked at, so "RAM Limit" is looked for
  // among the controls of the new tab.
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return classic(st).value("tab", "") == "Cache & Performance"; }, 15);
  EXPECT_EQ(classic(s).value("tab", ""), "Cache & Performance") << classic(s).dump();
  EXPECT_TRUE(classic(s)["controls"].contains("RAM Limit"));
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0) << p.Output();
  // Checked after the exit, so it also covers a save made on closing: neither the edits in the
  // dialog nor the shutdown may replace the theme that the profile was seeded with.
  EXPECT_EQ(SavedConfig(home).value("appearance", ""), "classique");
}
