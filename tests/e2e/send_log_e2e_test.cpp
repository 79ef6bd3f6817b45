// The send-log window in the real player against a loopback support
// endpoint: Help opens it with the files and their sizes, "send-log" fills
// it, an injected click on Send is refused, a real one sends the parts and
// shows the report's reference; a failed upload keeps the note and offers
// the log folder, which the stand-in xdg-open receives.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player_harness.h"
#include "tests/app_support/fake_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Gives each test its own place in the build tree. Callers add suffixes to the result, so "fail"
// leads to the sibling folders fail, fail-home and fail-bin, none inside another.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "send_log" / leaf).string();
}

// Writes the settings before a player starts on this home. The parent folder is made first because
// an ofstream creates no directories and would fail without a word; the stream is a temporary, so
// the file is flushed and closed before the path is returned.
std::string FreshHome(const std::string& leaf) {
  const std::string home = e2e::FreshDir(Root(leaf) + "-home");
  fs::create_directories(e2e::ConfigOf(home).parent_path());
  std::ofstream(e2e::ConfigOf(home)) << json{{"ui_level", "complete"}, {"start_playback_on_open", false}}.dump() << "\n";
  return home;
}

// Puts a script named xdg-open into `bin` and returns the PATH setting that makes a lookup find it
// first. The script writes its arguments to opened.part and then renames that to opened.txt in the
// same folder, so a test that polls for opened.txt can't read it half written.
std::string StandInOpener(const std::string& bin) {
  fs::remove_all(bin);
  fs::create_directories(bin);
  const std::string opener = bin + "/xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/opened.part\"\n"
                        << "mv \"$(dirname \"$0\")/opened.part\" \"$(dirname \"$0\")/opened.txt\"\n";
  // A file made by ofstream has no execute bit, and a PATH search needs one to run the script.
  fs::permissions(opener, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  // The system folders stay behind `bin` because the script itself calls dirname and mv.
  return "PATH=" + bin + ":/usr/bin:/bin";
}

// The rectangle holds two corners, left, top, right and bottom, not a width and height. For [10,
// 20, 31, 40] the centre is 20.5, 30, cut to 20, 30.
std::pair<int, int> Centre(const json& r) {
  return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
}

// Polls the status and hands back its "send_log" part alone. `pred` runs only once that part is
// there, so it may index it freely; the tests still assert the awaited values afterwards, which
// turns a wait that ran out into a readable failure.
json SendLogWhen(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 20) {
  return p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return s.contains("send_log") && pred(s["send_log"]); },
                        seconds)["send_log"];
}

// Help > item, with real clicks.
::testing::AssertionResult ClickHelpItem(e2e::Player& p, const std::string& item) {
  // The title's rectangle is needed for the click, so the wait asks for a drawn menu bar that
  // lists "Help".
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains("Help");
  }, 20);
  if (!s["main_menu"]["titles"].contains("Help")) return ::testing::AssertionFailure() << s["main_menu"].dump();
  const auto [tx, ty] = Centre(s["main_menu"]["titles"]["Help"]);
  p.ClickWindow(tx, ty, 1);
  // The item can be aimed at only after the first click has opened the menu, so its rectangle
  // comes from a new status, not from the one read above.
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    return st["main_menu"].value("open", "") == "Help" && st["main_menu"]["items"].contains(item);
  }, 10);
  if (!s["main_menu"]["items"].contains(item)) return ::testing::AssertionFailure() << s["main_menu"].dump();
  const auto [ix, iy] = Centre(s["main_menu"]["items"][item]);
  p.ClickWindow(ix, iy, 1);
  return ::testing::AssertionSuccess();
}

// A real click on `rect` once the player has drawn more than five frames
// since automation last injected input: the pointer is moved over it until then.
bool PersonClicks(e2e::Player& p, const json& rect) {
  const auto [x, y] = Centre(rect);
  // The frame count at the start is the base: with 100 here, the loop below ends at 107 or later.
  const long start = p.Request({{"cmd", "status"}})["redraw"].value("frames", 0L);
  for (int i = 0; i < 200; ++i) {
    // The x position alternates by one pixel, so each call really moves the pointer. After 200
    // rounds the click is made regardless, and the caller's own checks decide.
    p.MovePointer(x + (i % 2), y);
    if (p.Request({{"cmd", "status"}})["redraw"].value("frames", 0L) > start + 6) break;
  }
  return p.ClickWindow(x, y, 1);
}

// Goes through one window from menu to receipt: open, fill, refused click, real click, then what
// the endpoint received and what the screen shows. The order matters, as the single upload counted
// at the end also covers the refused click.
TEST(SendLogE2E, HelpOpensTheWindowInjectedSendIsRefusedARealClickSends) {
  // The endpoint comes before the player, which needs its address at the start, and being declared
  // first it is also destroyed last.
  fake_support::Endpoint endpoint([](int) { return fake_site::Answer(201, R"({"id":"VR-AB12cd9"})"); });
  e2e::Player p(Root("send"), FreshHome("send"), {"VESTREL_SEND_LOG_URL=" + endpoint.Url()}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_TRUE(ClickHelpItem(p, "Send Log to the Vestrel Team..."));
  // An open window is not enough: "send" becomes an array only when the button has a rectangle.
  json w = SendLogWhen(p, [](const json& w) { return w.value("window_open", false) && w["send"].is_array(); });
  ASSERT_EQ(w["window_open"], true) << w.dump(1);
  EXPECT_EQ(w["reason"], "manual");
  EXPECT_EQ(w["crash_question"], false);
  EXPECT_EQ(w["state"], "idle");
  EXPECT_EQ(w["test_url"], true);
  EXPECT_EQ(w["anonymous"], true);
  EXPECT_EQ(w["send_enabled"], true);
  ASSERT_GE(w["files"].size(), 1u);
  EXPECT_EQ(w["files"][0]["part"], "log");
  EXPECT_EQ(w["files"][0]["name"], "player_debug.log");
  EXPECT_GT(w["files"][0]["bytes"].get<long>(), 0);
  EXPECT_TRUE(w["close"].is_array());
  EXPECT_EQ(w["dont_send"], nullptr);

  // The command fills it; a wrong-typed member changes nothing.
  const std::string note = "The clip froze at frame 12";
  // The note is plain ASCII, so its length in bytes, 26, is also the expected number of
  // characters.
  json r = p.Request({{"cmd", "send-log"}, {"open", true}, {"note", note}, {"include_crash", false}});
  EXPECT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["send_log"]["note_chars"], note.size());
  EXPECT_EQ(r["send_log"]["include_crash"], false);
  // The reply is "ok" even for wrong types, so the status proves nothing here; the count still
  // standing at 26 shows that the 7 was not taken as a note.
  r = p.Request({{"cmd", "send-log"}, {"include_crash", "yes"}, {"note", 7}});
  EXPECT_EQ(r["status"], "ok") << r.dump();
  EXPECT_EQ(r["send_log"]["note_chars"], note.size());

  // Injected: counted, nothing sent.
  w = p.StatusSettled([](const json& s) { return s["send_log"]["send"]; })["send_log"];
  ASSERT_TRUE(p.InjectClickRect(w["send"]));
  // Waiting for the counter, not for a fixed time, proves that the click has been handled. Only
  // then does an empty upload list mean a refusal and not a click still on its way.
  w = SendLogWhen(p, [](const json& w) { return w.value("injected_sends_refused", 0) == 1; });
  EXPECT_EQ(w["injected_sends_refused"], 1);
  EXPECT_EQ(w["state"], "idle");
  EXPECT_TRUE(endpoint.uploads().empty());

  // A person's click sends.
  ASSERT_TRUE(PersonClicks(p, w["send"]));
  // Both conditions are awaited because the state may change before the button does. The default
  // `true` makes a missing "send_enabled" count as not ready yet.
  w = SendLogWhen(p, [](const json& w) { return w.value("state", "") == "sent" && !w.value("send_enabled", true); }, 30);
  ASSERT_EQ(w["state"], "sent") << w.dump(1) << p.Log();
  EXPECT_EQ(w["report_id"], "VR-AB12cd9");
  EXPECT_EQ(w["message"], "Sent. Your report ID is VR-AB12cd9: give it to the Vestrel team.");
  EXPECT_EQ(w["http_status"], 201);
  EXPECT_EQ(w["send_enabled"], false);
  EXPECT_EQ(w["open_folder"], nullptr);
  EXPECT_TRUE(w["close"].is_array());
  // Exactly one upload shows that the refused click was not sent late and the real one not sent
  // twice.
  const std::vector<fake_support::Upload> ups = endpoint.uploads();
  ASSERT_EQ(ups.size(), 1u);
  std::vector<std::string> names;
  std::string sent_note;
  for (const fake_support::Part& part : ups[0].parts) {
    names.push_back(part.name);
    if (part.name == "note") sent_note = part.data;
  }
  // The vectors are compared with order and length, so an extra part, such as a crash file after
  // include_crash was set to false, would fail here.
  EXPECT_EQ(names, (std::vector<std::string>{"meta", "log", "note"})) << ups[0].parts.size();
  EXPECT_EQ(sent_note, note);
  EXPECT_TRUE(ups[0].authorization.empty());
  EXPECT_NE(p.Log().find("[SendLog] sending (manual, 1 file(s)) to " + endpoint.Url()), std::string::npos);
  // Read back: the sentence under the note box is drawn in the success colour (green).
  w = p.StatusSettled([](const json& s) { return s["send_log"]["note_box"]; })["send_log"];
  int ww = 0, wh = 0;
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(p.ReadWindow(ww, wh, rgb));
  int green = 0;
  // Scans the strip between the bottom of the note box and the top of Send, as wide as the box.
  // The limits `ww` and `wh` keep the scan inside the picture that was read.
  for (int y = int(w["note_box"][3].get<double>()); y < int(w["send"][1].get<double>()) && y < wh; ++y)
    for (int x = int(w["note_box"][0].get<double>()); x < int(w["note_box"][2].get<double>()) && x < ww; ++x) {
      const e2e::Rgb c = p.WindowPixel(rgb, ww, x, y);
      // Green has to lead red by more than 40 and blue by more than 20: (60, 180, 90) counts, a
      // grey (120, 120, 120) does not. More than 20 such pixels are asked for, so a few stray ones
      // are not taken for text.
      if (c.g > c.r + 40 && c.g > c.b + 20) ++green;
    }
  EXPECT_GT(green, 20);
  e2e::SaveWindowPpm(p, Root("send") + "/sent.ppm");
}

// Covers the way a failure takes: an over-long note is cut, the upload gets a 500, and the window
// keeps note and files while it offers the folder. The window is opened by the command here, since
// the menu has its own test.
TEST(SendLogE2E, FailedUploadKeepsTheNoteAndOffersTheLogFolder) {
  fake_support::Endpoint endpoint([](int) { return fake_site::Answer(500, "no"); });
  const std::string home = FreshHome("fail");
  const std::string bin = Root("fail") + "-bin";
  e2e::Player p(Root("fail"), home, {"VESTREL_SEND_LOG_URL=" + endpoint.Url(), StandInOpener(bin)}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  const std::string note(5000, 'n');
  json r = p.Request({{"cmd", "send-log"}, {"open", true}, {"note", note}});
  // Of 5000 characters 4000 are kept. The same limit is checked again after the failure and in the
  // part that the endpoint received.
  EXPECT_EQ(r["send_log"]["note_chars"], 4000);
  json w = p.StatusSettled([](const json& s) { return s["send_log"]["send"]; })["send_log"];
  ASSERT_TRUE(PersonClicks(p, w["send"]));
  // The state is the sender's; the rectangles come with the next frame drawn.
  w = SendLogWhen(p, [](const json& w) { return w.value("state", "") == "server_error" && w["open_folder"].is_array(); },
                  30);
  ASSERT_EQ(w["state"], "server_error") << w.dump(1);
  EXPECT_EQ(w["message"],
            "The Vestrel team's server answered with an error (HTTP 500). Try again later, or open the log folder.");
  EXPECT_EQ(w["offers_log_folder"], true);
  // Unlike after a successful upload, Send stays enabled.
  EXPECT_EQ(w["send_enabled"], true);
  EXPECT_EQ(w["note_chars"], 4000);
  EXPECT_GE(w["files"].size(), 1u);
  ASSERT_TRUE(w["open_folder"].is_array()) << w.dump(1);
  const std::vector<fake_support::Upload> ups = endpoint.uploads();
  ASSERT_EQ(ups.size(), 1u);
  std::string sent;
  for (const auto& part : ups[0].parts)
    if (part.name == "note") sent = part.data;
  EXPECT_EQ(sent, std::string(4000, 'n'));

  w = p.StatusSettled([](const json& s) { return s["send_log"]["open_folder"]; })["send_log"];
  // An injected click is enough for this button; the refusal tested above concerns Send.
  ASSERT_TRUE(p.InjectClickRect(w["open_folder"]));
  // The opener runs as a process of its own, so its file is awaited for up to 20 seconds; the
  // status request in each round paces the loop.
  const auto t0 = Clock::now();
  while (!fs::exists(bin + "/opened.txt") && Clock::now() - t0 < std::chrono::seconds(20)) p.Request({{"cmd", "status"}});
  ASSERT_TRUE(fs::exists(bin + "/opened.txt")) << p.Log();
  // The script ends each argument with a line break, which has to go before the text can serve as
  // a path. A second argument would leave a break in the middle and fail the comparison.
  std::string opened = e2e::Slurp(bin + "/opened.txt");
  while (!opened.empty() && opened.back() == '\n') opened.pop_back();
  // Both sides are resolved first, so a symbolic link or a dot segment in the build path makes no
  // difference.
  EXPECT_EQ(fs::weakly_canonical(opened), fs::weakly_canonical(e2e::ConfigOf(home).parent_path()));
  // The window is still open for a retry.
  EXPECT_EQ(SendLogWhen(p, [](const json&) { return true; })["window_open"], true);
}

}  // namespace
