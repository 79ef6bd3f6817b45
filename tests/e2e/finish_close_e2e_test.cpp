// Finish Review at the edges of a run: the reminder a start gives when the
// last close left the review unpublished, given once and then forgotten in
// "session_config.json", and no reminder with a review folder at launch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "finish_close" / leaf).string();
}

// The directories come first because an ofstream creates none. Both tests call this before they
// start a player, so the record is already on disk at launch.
void WriteConfig(const std::string& home, const json& doc) {
  fs::create_directories(e2e::ConfigOf(home).parent_path());
  std::ofstream(e2e::ConfigOf(home)) << doc.dump(2);
}

// Steps down the status one level at a time and gives null when a level is missing, so pollers can
// test is_object() on an early status instead of catching an exception.
json CloseQuestion(const json& s) {
  if (!s.is_object() || !s.contains("ui_level_ui") || !s.at("ui_level_ui").is_object()) return nullptr;
  const json& ui = s.at("ui_level_ui");
  if (!ui.contains("finish_review") || !ui.at("finish_review").is_object()) return nullptr;
  return ui.at("finish_review").value("close_question", json());
}

TEST(FinishCloseE2E, AnUnpublishedLastCloseIsRemindedOnceAndForgotten) {
  const std::string home = e2e::FreshDir(Root("home"));
  WriteConfig(home, {{"unpublished_review", {{"count", 3}, {"playlist", "/r/cut.vpl"}}}});
  // The wording is built from the record above: count 3 gives "3 notes or statuses", and
  // "/r/cut.vpl" is named as "cut", without folder or extension.
  const std::string text = "Unpublished review: 3 notes or statuses of cut were not sent.";
  {
    e2e::Player p(Root("first"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    const json st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
      return CloseQuestion(s).is_object() && CloseQuestion(s).value("reminder", "") == text;
    }, 20);
    const json q = CloseQuestion(st);
    ASSERT_TRUE(q.is_object()) << st.value("ui_level_ui", json()).dump().substr(0, 400);
    EXPECT_EQ(q.value("reminder", ""), text);
    EXPECT_TRUE(q.value("reminder_notified", false)) << "chat notifications are on by default";
    // The fallbacks in these checks are the opposite of what is expected, so a missing key fails
    // the test instead of passing as a default.
    EXPECT_FALSE(q.value("open", true));
    EXPECT_NE(p.Log().find("[Review] the last close left the review unpublished: reminded"), std::string::npos);
    // The record is reset in the kept settings at once.
    json cfg;
    // The status request only paces the polling; the condition reads the settings file itself.
    // Parsing without exceptions turns a half-written file into a non-object, which counts as not
    // yet.
    p.RequestUntil({{"cmd", "status"}}, [&](const json&) {
      cfg = json::parse(e2e::Slurp(e2e::ConfigOf(home)), nullptr, false);
      return cfg.is_object() && cfg["unpublished_review"].value("count", -1) == 0;
    }, 20);
    ASSERT_TRUE(cfg.is_object());
    EXPECT_EQ(cfg["unpublished_review"], json({{"count", 0}, {"playlist", ""}})) << cfg.dump();
    EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    // The first player has to be gone before the second starts on the same home, whose settings
    // file carries the reset record over.
    EXPECT_EQ(p.WaitExit(30), 0) << p.Log();
  }
  // The next start has nothing to remind of.
  e2e::Player p(Root("second"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  // Waits only for the block to exist, since an empty reminder cannot be waited for; the "?"
  // fallback below tells an absent key from an empty one.
  const json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return CloseQuestion(s).is_object(); }, 20);
  ASSERT_TRUE(CloseQuestion(st).is_object());
  EXPECT_EQ(CloseQuestion(st).value("reminder", "?"), "");
  EXPECT_FALSE(CloseQuestion(st).value("reminder_notified", true));
  EXPECT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
  EXPECT_EQ(p.WaitExit(30), 0);
}

TEST(FinishCloseE2E, NoReminderWhenLaunchedToWriteAReviewFolder) {
  const std::string home = e2e::FreshDir(Root("dir-home"));
  WriteConfig(home, {{"unpublished_review", {{"count", 1}, {"playlist", "/r/dailies.vpl"}}}});
  const std::string out = Root("dir-out") + "/review";
  e2e::Player p(Root("dir-run"), home, {}, {"--review-dir", out}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return CloseQuestion(s).is_object(); }, 20);
  ASSERT_TRUE(CloseQuestion(st).is_object());
  EXPECT_EQ(CloseQuestion(st).value("reminder", "?"), "");
  // Read while the player is still running: the count must still be the 1 written above, and -1
  // would mean the key is gone.
  const json cfg = json::parse(e2e::Slurp(e2e::ConfigOf(home)), nullptr, false);
  ASSERT_TRUE(cfg.is_object());
  EXPECT_EQ(cfg["unpublished_review"].value("count", -1), 1) << "kept for a start that reminds";
  p.Request({{"cmd", "quit"}});
  p.WaitExit(60);
}

}  // namespace
