// The "update", "release_notes", "send_log", "identity" and
// "classique_mode_button" blocks, fed from filled records.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/core/profile_identity.h"
#include "app/prefs/prefs_window.h"
#include "app/status/status_update.h"
#include "app/support/send_log_window.h"
#include "app/update/update_notices.h"
#include "app/update/update_policy.h"
#include "ui/shell/theme_palette.h"

using nlohmann::json;

namespace {

// Typed as json so that EXPECT_EQ compares and prints two json values.
const json kNull = nullptr;

// The first half reads the update globals as the process starts them, so nothing in the same
// process may fill them earlier. The second half runs a check with a fake fetcher, fills the
// records that drawing would fill, and reads the status again.
TEST(UpdateStatus, BeforeTheCheckAndWithAShownBar) {
  json b = UpdateStatusJson();
  EXPECT_EQ(b["state"], "idle");
  EXPECT_EQ(b["checked"], false);
  EXPECT_EQ(b["latest"], kNull);
  EXPECT_EQ(b["ignored"], kNull);
  EXPECT_EQ(b["banner"]["show"], "hidden");
  EXPECT_EQ(b["banner"]["rect"], kNull);
  EXPECT_EQ(b["one_click"]["phase"], "none");
  EXPECT_EQ(b["one_click"]["countdown"], kNull);
  EXPECT_EQ(b["one_click"]["download"]["percent"], 0);
  EXPECT_EQ(b["last_install"], kNull);

  // A check that found 1.0.0631 with its notes.
  UpdateCheck::CheckPlan plan;
  // Nothing connects to this address: the fetcher given to Start below answers in its place. The
  // URL must not contain "notes", because that word is how the fetcher tells its two requests
  // apart.
  plan.manifest_url = "http://127.0.0.1:9/downloads/latest.json";
  plan.platform_key = "linux_sh";
  plan.this_version = "1.0.0630";
  g_update_checker.Start(
      plan,
      [](const std::string& url, std::size_t) {
        UpdateCheck::FetchResult r;
        r.status = 200;
        // One fetcher serves both requests. The manifest names 1.0.0631 against this version's
        // 1.0.0630, which makes the state "available", and the notes request gets the five bytes
        // counted below.
        r.body = url.find("notes") != std::string::npos
                     ? "Notes"
                     : R"({"linux_sh": {"version": "1.0.0631", "notes_url": "/notes.txt"}})";
        return r;
      },
      nullptr);
  // The check runs in the background, so the test polls for up to 200 x 10 ms, about 2 seconds. If
  // time runs out the loop simply ends and the expectations on the state fail.
  for (int i = 0; i < 200 && g_update_checker.Snapshot().phase == UpdateCheck::kRunning; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  g_update_policy = UpdateCheck::Policy::On;
  // An older version than the one found, so it is reported as ignored but does not hide 1.0.0631.
  g_update_ignored_version = "1.0.0629";
  g_update_banner_show = 1;
  g_update_banner_last.message = "A new version of Vestrel Review is available";
  // The trailing true is the mark that the rectangle was drawn; only the four numbers reach the
  // JSON. The rectangle for "whats_new" is left unset on purpose and must come out as null.
  g_update_banner_last.bar = {10, 20, 300, 46, true};
  g_update_banner_last.primary = {200, 23, 240, 43, true};
  g_update_banner_primary = "Download";
  // The offer and the phase are separate members: with the offer refused here, the phase set on
  // the next line still reads "offer".
  g_update_one_click = {false, "not on Windows: the download page"};
  g_update_phase_last = UpdateInstall::kOffered;
  g_update_notes_window.open = true;
  g_update_notes_last.title = "What's new in Vestrel Review";
  g_update_notes_last.unavailable_shown = true;
  g_update_notes_last.link = {1, 2, 3, 4, true};
  g_update_clicks_refused = 2;

  b = UpdateStatusJson();
  EXPECT_EQ(b["state"], "available");
  EXPECT_EQ(b["checked"], true);
  EXPECT_EQ(b["available"], true);
  EXPECT_EQ(b["latest"], "1.0.0631");
  EXPECT_EQ(b["ignored"], "1.0.0629");
  EXPECT_EQ(b["policy"], "on");
  EXPECT_EQ(b["manifest_url"], plan.manifest_url);
  EXPECT_EQ(b["banner"]["show"], "shown");
  EXPECT_EQ(b["banner"]["text"], "A new version of Vestrel Review is available");
  EXPECT_EQ(b["banner"]["rect"], json::array({10, 20, 300, 46}));
  EXPECT_EQ(b["banner"]["download"], json::array({200, 23, 240, 43}));
  EXPECT_EQ(b["banner"]["whats_new"], kNull);
  // The button's label comes from g_update_banner_primary, while the text and rectangles come from
  // the last-drawn record. "Later" is not set by this test.
  EXPECT_EQ(b["banner"]["primary"], "Download");
  EXPECT_EQ(b["banner"]["secondary"], "Later");
  EXPECT_EQ(b["notes"]["state"], "loaded");
  // The length of "Notes", the body the fetcher returned.
  EXPECT_EQ(b["notes"]["bytes"], 5);
  EXPECT_EQ(b["notes"]["window_open"], true);
  EXPECT_EQ(b["notes"]["unavailable_shown"], true);
  EXPECT_EQ(b["notes"]["link"], json::array({1, 2, 3, 4}));
  EXPECT_EQ(b["one_click"]["offered"], false);
  EXPECT_EQ(b["one_click"]["reason"], "not on Windows: the download page");
  EXPECT_EQ(b["one_click"]["phase"], "offer");
  EXPECT_EQ(b["one_click"]["clicks_refused"], 2);
  EXPECT_EQ(b["one_click"]["download"]["state"], "idle");
}

TEST(ReleaseNotesStatus, NotesAndTheirRectangles) {
  g_release_notes_window.open = true;
  g_release_notes_window.opened_by_itself = true;
  g_release_notes_auto_opens = 1;
  g_release_notes_last.drawn = true;
  g_release_notes_last.title = "What's new in Vestrel Review 1.0";
  g_release_notes_last.window = {5, 6, 7, 8, true};
  const json b = ReleaseNotesStatusJson();
  EXPECT_EQ(b["window_open"], true);
  EXPECT_EQ(b["opened_by_itself"], true);
  EXPECT_EQ(b["auto_opens"], 1);
  EXPECT_EQ(b["title"], "What's new in Vestrel Review 1.0");
  // The test sets neither the version nor the line count. They follow the program's current notes,
  // so a change to those notes means changing these two values.
  EXPECT_EQ(b["notes_version"], "1.0.0630");
  EXPECT_EQ(b["lines"], 7);
  EXPECT_EQ(b["text"], InstalledNotes::PlainText(CurrentNotes()));
  EXPECT_EQ(b["window"], json::array({5, 6, 7, 8}));
  EXPECT_EQ(b["close"], kNull);
  // Never drawn: the menu's rectangles are null.
  EXPECT_EQ(b["help_menu"], kNull);
  EXPECT_EQ(b["menu_item"], kNull);
  // Puts the window state back to its defaults for tests that run later in the same process.
  g_release_notes_window = ReleaseNotesWindowState();
}

TEST(SendLogStatus, WindowFilesNoteAndRectangles) {
  // A reference, so each assignment through w changes the global that SendLogStatusJson reads.
  SendLogWindowState& w = g_send_log_window;
  w.open = true;
  w.reason = SendLog::Reason::Crash;
  // Each entry is kind, name, path and size. The path is kept out of the status: the exact
  // comparison with the parsed list below would fail if it appeared.
  w.files = {{"log", "player_debug.log", "/p/player_debug.log", 1234}, {"crash", "crash-x.txt", "/p/c", 99}};
  w.include_crash = true;
  std::strcpy(w.note, "é ok");
  w.injected_sends_refused = 3;
  g_send_log_last.drawn = true;
  g_send_log_last.send = {1, 2, 3, 4, true};
  g_send_log_last.dont_send = {5, 6, 7, 8, true};
  g_send_log_last.send_enabled = true;
  json b = SendLogStatusJson();
  EXPECT_EQ(b["window_open"], true);
  EXPECT_EQ(b["reason"], "crash");
  EXPECT_EQ(b["crash_question"], true);
  EXPECT_EQ(b["files"], json::parse(R"([{"part": "log", "name": "player_debug.log", "bytes": 1234},
                                         {"part": "crash", "name": "crash-x.txt", "bytes": 99}])"));
  EXPECT_EQ(b["include_crash"], true);
  // Characters are counted, not bytes: "é ok" is 5 bytes in UTF-8 but 4 characters.
  EXPECT_EQ(b["note_chars"], 4);
  EXPECT_EQ(b["state"], "idle");
  EXPECT_EQ(b["message"], "");
  EXPECT_EQ(b["report_id"], kNull);
  EXPECT_EQ(b["injected_sends_refused"], 3);
  EXPECT_EQ(b["offers_log_folder"], false);
  EXPECT_EQ(b["anonymous"], true);
  EXPECT_EQ(b["send"], json::array({1, 2, 3, 4}));
  EXPECT_EQ(b["dont_send"], json::array({5, 6, 7, 8}));
  EXPECT_EQ(b["close"], kNull);
  EXPECT_EQ(b["send_enabled"], true);

  // The command: a note of 5,000 characters keeps 4,000; a wrong-typed
  // member changes nothing and the answer is still "ok".
  SendLogIpcAsk ask;
  // Tells a note that was given from one that was not, since an empty string could mean either.
  ask.has_note = true;
  ask.note = std::string(5000, 'n');
  json r = SendLogIpcReply(ask);
  EXPECT_EQ(r["cmd"], "send-log");
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["send_log"]["note_chars"], 4000);
  // Both members have the wrong type, so the parsed ask changes neither. The values expected below
  // are left from earlier steps: include_crash was set to true above and the 4,000 characters come
  // from the previous command, so the order of the two commands matters.
  r = SendLogIpcReply(SendLogParseIpcAsk({{"include_crash", "yes"}, {"note", 3}}));
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["send_log"]["include_crash"], true);
  EXPECT_EQ(r["send_log"]["note_chars"], 4000);
  // Both globals are cleared, the window state and the last-drawn record, so no note or rectangle
  // carries over into another test.
  g_send_log_window = SendLogWindowState();
  g_send_log_last = SendLogWindowOut();
}

TEST(IdentityStatus, EmailMaskedFieldsOnlyWhileThePreferencesShow) {
  // The mask keeps the first character and puts three stars for the rest whatever its length, then
  // keeps the domain. "First character" means a whole UTF-8 character: é is two bytes and must not
  // be cut in half. Without an @ there is no domain to keep, and an empty address stays empty.
  EXPECT_EQ(MaskedEmail("ann@example.com"), "a***@example.com");
  EXPECT_EQ(MaskedEmail("émile@x.fr"), "é***@x.fr");
  EXPECT_EQ(MaskedEmail("nobody"), "n***");
  EXPECT_EQ(MaskedEmail(""), "");
  g_profile_identity = {"Ann", "ann@example.com"};
  g_show_preferences = false;
  g_prefs_view.identity_frame = 0;
  // Only the third number is set; the other three are still zero, which gives the {0, 0, 10, 0}
  // expected below.
  g_prefs_view.identity_name_rect[2] = 10;
  json b = IdentityStatusJson();
  EXPECT_EQ(b["profile_name"], "Ann");
  EXPECT_EQ(b["profile_email"], "a***@example.com");
  EXPECT_EQ(b["name"], "Ann");
  EXPECT_EQ(b["email"], "a***@example.com");
  EXPECT_EQ(b["name_field"], kNull);
  EXPECT_EQ(b["email_field"], kNull);
  // Only this flag changes between the two readings, so the step from null to arrays comes from
  // the preferences being shown and not from the rectangles.
  g_show_preferences = true;
  b = IdentityStatusJson();
  EXPECT_EQ(b["name_field"], json::array({0, 0, 10, 0}));
  EXPECT_TRUE(b["email_field"].is_array());
  g_show_preferences = false;
  g_profile_identity = ProfileIdentity();
  b = IdentityStatusJson();
  EXPECT_EQ(b["profile_name"], "");
  EXPECT_EQ(b["profile_email"], "");
  // With an empty profile, "profile_name" is empty but "name" falls back to something else. The
  // test asks only that it is not empty and does not fix its value.
  EXPECT_FALSE(b["name"].get<std::string>().empty());
}

TEST(ClassiqueModeButtonStatus, NullOutsideTheClassicTheme) {
  // Sets the theme for the whole process, not just for this call.
  SetCurrentThemeMode(ThemeMode::Dark);
  EXPECT_EQ(ClassiqueModeButtonStatusJson(), kNull);
}

}  // namespace
