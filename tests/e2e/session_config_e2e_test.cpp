// The session configuration in the real player: settings changed over
// automation hold after a restart on the same profile, a file with one
// wrong-typed key keeps every other key, and a playlist with notes comes
// back from the last session.
#include <X11/keysym.h>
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

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / "session_config" / leaf).string();
}

// Called once per test. A test that restarts the player passes the returned path to both runs and
// gives each its own run folder, so the second run reads the settings that the first one left.
std::string FreshHome(const std::string& leaf) { return e2e::FreshDir(Root(leaf)); }

using e2e::ConfigOf;
using e2e::Slurp;

// Parses with exceptions off: an empty or half-written file gives a discarded value instead of a
// throw. Callers therefore check is_object() or contains() before they read members, and a polling
// loop can simply try again.
json SavedConfig(const std::string& home) { return json::parse(Slurp(ConfigOf(home)), nullptr, false); }

// The RAM figure is pinned, so the available amount (and a limit below it)
// does not depend on the machine: 8 GB gives 6 GB available.
const std::vector<std::string> kEnv = {"VP_SIMULATED_RAM_GB=8"};

// Returns a reference, either into `status` or to a static empty object, so callers can use
// empty() and value() without checking whether the section exists. The reference lives only as
// long as the status passed in, so don't hold on to one taken from a temporary.
const json& Kept(const json& status) {
  static const json none = json::object();
  if (!status.contains("session_config") || !status["session_config"].contains("kept")) return none;
  return status["session_config"]["kept"];
}

// Changes five settings in a first player, lets it quit, reads the file it left and then starts a
// second player on the same home. Each stage looks at the same values through another route: live
// status, file on disk, and status after loading.
TEST(SessionConfigE2E, SettingsChangedOverAutomationHoldAfterARestart) {
  const std::string home = FreshHome("kept-home");
  {
    e2e::Player p(Root("kept-first"), home, kEnv, {}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    // The status may answer before the settings are in it, so the test waits until the kept
    // section has content.
    json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !Kept(s).empty(); }, 20);
    // An untouched limit is the whole available amount.
    ASSERT_EQ(Kept(st).value("ram_limit_gb", -1), 6) << st["session_config"].dump();
    // The fallback passed to value() is the wrong answer on purpose, here and in the checks below:
    // if the key were missing, the comparison would fail and not pass by accident.
    EXPECT_EQ(Kept(st).value("ram_limit_chosen", true), false);

    // 3 differs from the untouched limit of 6 and fits below it, so a 3 seen later can only come
    // from this command.
    EXPECT_EQ(p.Request({{"cmd", "set-ram-limit-gb"}, {"value", 3}})["status"], "ok");
    EXPECT_EQ(p.Request({{"cmd", "set-vram-ring-limit-gb"}, {"value", 2}})["status"], "ok");
    EXPECT_EQ(p.Request({{"cmd", "set-hardware-decode"}, {"value", false}})["status"], "ok");
    EXPECT_EQ(p.Request({{"cmd", "set-align-start-frames"}, {"value", true}})["status"], "ok");
    EXPECT_EQ(p.Request({{"cmd", "set-slow-decode-tier"}, {"value", "auto"}})["value"], "auto");
    // Waits for three of the five settings to show up together. The other two, start frame
    // alignment and decode tier, are checked in the file after the player has quit.
    st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
      const json& k = Kept(s);
      return k.value("ram_limit_gb", -1) == 3 && k.value("vram_ring_manual_gb", -1) == 2 &&
             k.value("hardware_decode_enabled", true) == false;
    }, 20);
    ASSERT_EQ(Kept(st).value("ram_limit_gb", -1), 3) << st["session_config"].dump();
    // Five commands were sent and at least four good saves are required, so the test does not
    // insist on one save for each command. A failed save is ruled out separately.
    EXPECT_GE(st["session_config"].value("saves_ok", 0), 4);
    EXPECT_EQ(st["session_config"].value("saves_failed", -1), 0);
    // The exit is awaited before the file is read and before the second player starts, so neither
    // can meet a save that is still running.
    p.Request({{"cmd", "quit"}});
    EXPECT_EQ(p.WaitExit(30), 0) << p.Log();
  }
  const json saved = SavedConfig(home);
  ASSERT_TRUE(saved.is_object()) << Slurp(ConfigOf(home));
  EXPECT_EQ(saved.value("ram_limit_gb", -1), 3);
  // The flag was false while the limit was untouched; the command has to turn it on, so that the 3
  // is known as a choice and not as a computed amount.
  EXPECT_EQ(saved.value("ram_limit_chosen", false), true);
  EXPECT_EQ(saved.value("vram_ring_manual_gb", -1), 2);
  EXPECT_EQ(saved.value("hardware_decode_enabled", true), false);
  EXPECT_EQ(saved.value("align_start_frames", false), true);
  EXPECT_EQ(saved.value("slow_decode_tier", ""), "auto");
  EXPECT_EQ(saved.value("slow_decode_tier_migrated", false), true);
  EXPECT_EQ(saved.value("ui_level", ""), "complete");  // the harness's own key stays
  EXPECT_TRUE(saved.value("saved_by_version", json()).is_string());
  // The written form: four-space indentation, no final line break.
  const std::string text = Slurp(ConfigOf(home));
  // rfind with position 0 can match only at the very start, which makes this a test for the
  // prefix: a brace, a line break, four spaces and a quote.
  EXPECT_EQ(text.rfind("{\n    \"", 0), 0u);
  // back() needs a text that is not empty, which the is_object() assertion above has already
  // established.
  EXPECT_NE(text.back(), '\n');

  // A new run folder but the same home: only the settings file links this player to the first one.
  e2e::Player again(Root("kept-second"), home, kEnv, {}, true);
  ASSERT_TRUE(again.Connect(20)) << again.Output();
  const json st = again.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !Kept(s).empty(); }, 20);
  EXPECT_EQ(Kept(st).value("ram_limit_gb", -1), 3) << st["session_config"].dump();
  EXPECT_EQ(Kept(st).value("ram_limit_chosen", false), true);
  EXPECT_EQ(Kept(st).value("vram_ring_manual_gb", -1), 2);
  EXPECT_EQ(Kept(st).value("hardware_decode_enabled", true), false);
  // Nothing may be dropped on the way back in, so each value that the player wrote must also be
  // one that it accepts.
  EXPECT_EQ(st["session_config"]["dropped_keys"], json::array());
  EXPECT_EQ(st["session_config"].value("existed_at_start", false), true);
  // Sent without a value, the command changes nothing and answers with the tier in force.
  EXPECT_EQ(again.Request({{"cmd", "set-slow-decode-tier"}})["value"], "auto");
  // Asks for the two limits by a different command, so the check does not rest on the
  // "session_config" section alone.
  const json ram = again.Request({{"cmd", "ram-info"}});
  EXPECT_EQ(ram.value("ram_limit_gb", -1), 3) << ram.dump();
  EXPECT_EQ(ram.value("vram_ring_manual_gb", -1), 2);
}

// Starts on a prepared file in which two keys have a string where another type belongs, checks how
// it was read, and then triggers a save to see what is written back.
TEST(SessionConfigE2E, OneWrongTypedKeyKeepsTheOthers) {
  const std::string home = FreshHome("wrong-home");
  fs::create_directories(ConfigOf(home).parent_path());
  const json written = {{"ui_level", "complete"},
                        {"ram_limit_gb", "lots"},
                        {"vram_ring_manual_gb", 2},
                        {"hardware_decode_enabled", false},
                        {"align_start_frames", true},
                        {"laser_size", "huge"},
                        {"a_key_of_another_build", {{"kept_untouched", 1}}}};
  // The exact text is kept for a byte by byte comparison with the .corrupt copy. It is indented by
  // two spaces, while the player writes four, so a copy that had been parsed and written again
  // would not match.
  const std::string original = written.dump(2);
  std::ofstream(ConfigOf(home)) << original;

  e2e::Player p(Root("wrong-run"), home, kEnv, {}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) { return !Kept(s).empty(); }, 20);
  // `sc` refers into `st`, so it must not be used after `st` is assigned again further down.
  const json& sc = st["session_config"];
  // The expected order is alphabetical, not the order of the initializer above, because a
  // nlohmann::json object keeps its keys sorted. That is also why ram_limit_gb is looked for in
  // problems[1] and not in problems[0].
  EXPECT_EQ(sc["dropped_keys"], json::array({"laser_size", "ram_limit_gb"})) << sc.dump();
  ASSERT_EQ(sc["problems"].size(), 2u) << sc.dump();
  EXPECT_NE(sc["problems"][1].get<std::string>().find("ram_limit_gb"), std::string::npos);
  EXPECT_EQ(sc.value("corrupt_path", json()), ConfigOf(home).string() + ".corrupt");
  // The bad key alone takes its built-in value (the whole available amount).
  EXPECT_EQ(Kept(st).value("ram_limit_gb", -1), 6);
  EXPECT_EQ(Kept(st).value("vram_ring_manual_gb", -1), 2);
  EXPECT_EQ(Kept(st).value("hardware_decode_enabled", true), false);
  EXPECT_EQ(Slurp(ConfigOf(home).string() + ".corrupt"), original);
  EXPECT_NE(p.Log().find("\"ram_limit_gb\" in session_config.json is not a whole number"), std::string::npos);

  // The next save keeps every key that read, mends the bad one and leaves
  // keys of owners this build does not have as they were.
  EXPECT_EQ(p.Request({{"cmd", "set-hardware-decode"}, {"value", true}})["status"], "ok");
  // The player keeps running in this test, so the file may be read only after a successful save
  // has been reported.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s.contains("session_config") && s["session_config"].value("saves_ok", 0) >= 1;
  }, 20);
  const json saved = SavedConfig(home);
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved.value("hardware_decode_enabled", false), true);
  EXPECT_EQ(saved.value("vram_ring_manual_gb", -1), 2);
  EXPECT_EQ(saved.value("align_start_frames", false), true);
  // The string "lots" has been replaced by the number in use, the 6 GB available with 8 GB
  // simulated.
  EXPECT_EQ(saved.value("ram_limit_gb", -1), 6);
  EXPECT_EQ(saved["a_key_of_another_build"], json({{"kept_untouched", 1}}));
  // A bad value without an owner here is not carried on (the copy keeps it).
  EXPECT_FALSE(saved.contains("laser_size"));
  EXPECT_EQ(saved.value("ui_level", ""), "complete");
}

// Makes a one-colour picture with ffmpeg unless it is already there, and returns false when the
// command fails. Later runs reuse the file.
bool Still(const fs::path& out, const char* colour) {
// Taken before the check for the file and held until the return: several tests share this folder,
// and one running at the same time must not take a picture for finished while ffmpeg is still
// writing it.
const e2e::FixtureLock fixture_lock(out.parent_path().string());
  if (fs::exists(out)) return true;
  fs::create_directories(out.parent_path());
  // The colour source has no end of its own, so -frames:v 1 is what stops it; -nostdin keeps
  // ffmpeg from reading the test's input.
  const std::string cmd = std::string("ffmpeg -nostdin -v error -y -f lavfi -i color=c=") + colour +
                          ":s=160x120 -frames:v 1 " + out.string();
  return std::system(cmd.c_str()) == 0;
}

// Without the section or its list the result is an empty array, so a comparison with the wanted
// rows is simply false and the polling goes on.
json ReviewRows(const json& status) {
  if (!status.contains("session_config")) return json::array();
  return status["session_config"].value("playlist_review", json::array());
}

// Takes review notes from a playlist file through a running player, the saved session and a
// restarted player. The same `want` is compared before and after, so a note lost or rows swapped
// at either end would show.
TEST(SessionConfigE2E, APlaylistWithNotesComesBackFromTheLastSession) {
  const fs::path fixtures = Root("fixtures");
  const fs::path red = fixtures / "red.png", blue = fixtures / "blue.png";
  ASSERT_TRUE(Still(red, "red"));
  ASSERT_TRUE(Still(blue, "blue"));
  const fs::path vpl = fixtures / "notes.vpl";
  std::ofstream(vpl) << json{{"playlist", json::array({{{"path", red.string()}, {"notes", "fix the sky"}, {"status", 2}},
                                                       {{"path", blue.string()}, {"notes", "approved as is"}, {"status", 1}}})},
                             {"current_idx", 1}}
                            .dump(2);
  const std::string home = FreshHome("last-home");
  // Compared as a whole: the order of the rows counts and an additional member in a row would
  // fail, but the order of members within a row does not matter.
  const json want = json::array({{{"path", red.string()}, {"notes", "fix the sky"}, {"status", 2}},
                                 {{"path", blue.string()}, {"notes", "approved as is"}, {"status", 1}}});
  {
    e2e::Player p(Root("last-first"), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    EXPECT_EQ(p.Request({{"cmd", "load-playlist"}, {"path", vpl.string()}})["status"], "ok");
    const json st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return ReviewRows(s) == want; }, 20);
    ASSERT_EQ(ReviewRows(st), want);
    p.Request({{"cmd", "quit"}});
    EXPECT_EQ(p.WaitExit(30), 0) << p.Log();
  }
  const json saved = SavedConfig(home);
  ASSERT_TRUE(saved.contains("last_session")) << Slurp(ConfigOf(home));
  // Indexing a const json by a missing key is not allowed, which is why "last_session" is asserted
  // first.
  const json& rows = saved["last_session"]["playlist"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].value("notes", ""), "fix the sky");
  // The index has another name in each format: current_idx 1 in the playlist file becomes
  // current_index 1 in the session.
  EXPECT_EQ(saved["last_session"].value("current_index", -1), 1);

  e2e::Player again(Root("last-second"), home, {}, {}, true);
  ASSERT_TRUE(again.Connect(20)) << again.Output();
  // The wait also asks for the rectangle of "Reopen", so the key is pressed only when the card
  // offers it.
  const json card = again.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s.contains("playback") && s["playback"]["resume_card"].value("up", false) &&
           s["playback"]["resume_card"]["reopen_rect"].is_array();
  }, 20)["playback"]["resume_card"];
  ASSERT_TRUE(card.value("up", false)) << card.dump();
  // The title names the first row, red, although the saved current index is 1 and points to blue.
  EXPECT_EQ(card.value("title", ""), "Resume: red");
  // Enter takes the card's "Reopen".
  ASSERT_TRUE(again.PressKey(XK_Return));
  const json st = again.RequestUntil({{"cmd", "status"}}, [&](const json& s) { return ReviewRows(s) == want; }, 20);
  EXPECT_EQ(ReviewRows(st), want) << st["session_config"].dump();
}

// A kept row whose review state does not read comes back without it, the
// others keep theirs, a notice says so, and the whole session is kept as
// the previous session before anything overwrites it.
TEST(SessionConfigE2E, ARowThatDoesNotReadIsSkippedAndTheSessionSetAside) {
  const fs::path fixtures = Root("fixtures");
  const fs::path red = fixtures / "red.png", blue = fixtures / "blue.png";
  ASSERT_TRUE(Still(red, "red"));
  ASSERT_TRUE(Still(blue, "blue"));
  const std::string home = FreshHome("unread-home");
  fs::create_directories(ConfigOf(home).parent_path());
  // The number 42 stands where text belongs, and that row has no status at all. The second row is
  // sound and must come through unharmed.
  const json session = {{"playlist", json::array({{{"path", red.string()}, {"notes", 42}},
                                                  {{"path", blue.string()}, {"notes", "second is fine"}, {"status", 1}}})},
                        {"current_index", 0}};
  std::ofstream(ConfigOf(home)) << json{{"ui_level", "complete"}, {"last_session", session}}.dump(2);

  e2e::Player p(Root("unread-run"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  const json card = p.RequestUntil({{"cmd", "status"}}, [](const json& s) {
    return s.contains("playback") && s["playback"]["resume_card"].value("up", false) &&
           s["playback"]["resume_card"]["reopen_rect"].is_array();
  }, 20)["playback"]["resume_card"];
  ASSERT_TRUE(card.value("up", false)) << card.dump();
  ASSERT_TRUE(p.PressKey(XK_Return));  // the card's "Reopen"
  // The first row keeps its place and path but falls back to an empty note and status 0; it is not
  // removed from the list.
  const json want = json::array({{{"path", red.string()}, {"notes", ""}, {"status", 0}},
                                 {{"path", blue.string()}, {"notes", "second is fine"}, {"status", 1}}});
  // Rows and notice have to be in one and the same status, because both are checked in the `st`
  // returned here.
  const json st = p.RequestUntil({{"cmd", "status"}}, [&](const json& s) {
    if (ReviewRows(s) != want || !s.contains("viewer_notices")) return false;
    for (const json& c : s["viewer_notices"].value("cards", json::array()))
      if (c.value("text", "").find("without its saved review state") != std::string::npos) return true;
    return false;
  }, 20);
  EXPECT_EQ(ReviewRows(st), want) << st["session_config"].dump();
  // Looks for a different phrase than the wait did: the notice must also give the right count, one
  // shot out of two.
  bool noticed = false;
  for (const json& c : st["viewer_notices"].value("cards", json::array()))
    noticed = noticed || c.value("text", "").find("1 shot of the last session") != std::string::npos;
  EXPECT_TRUE(noticed) << st["viewer_notices"].dump();
  // The earlier session is kept next to the settings file, under a name of its own.
  const fs::path previous = ConfigOf(home).parent_path() / "previous_session.vpl";
  ASSERT_TRUE(fs::exists(previous));
  const json kept = json::parse(Slurp(previous), nullptr, false);
  ASSERT_TRUE(kept.is_object());
  EXPECT_EQ(kept["playlist"][0]["notes"], 42);  // the unread value is kept as it was
}

}  // namespace

namespace {

// The summary line of the playlist panel's header ("" when not drawn).
std::string HeaderSummary(const json& s) {
  // Takes the first view that has a header. An empty result also passes a search for "unknown", so
  // callers should ask for some expected text as well.
  for (const json& v : s["playlist_ui"].value("views", json::array()))
    if (v.contains("header")) return v["header"].value("summary", "");
  return "";
}

// The drawn rows' text lines, joined per row.
std::vector<std::string> RowLines(const json& s) {
  std::vector<std::string> out;
  for (const json& v : s["playlist_ui"].value("views", json::array())) {
    for (const json& r : v.value("rows", json::array())) {
      // Each line gets a closing bar, so "clip" and "36 frames" become "clip|36 frames|" and a
      // search can't match across two lines.
      std::string joined;
      for (const json& l : r.value("lines", json::array())) joined += l.get<std::string>() + "|";
      out.push_back(joined);
    }
    // Stops at the first view with rows; otherwise a second view of the playlist would add its
    // rows again and spoil the count.
    if (!out.empty()) break;
  }
  return out;
}

}  // namespace

// A player killed after the in and out points were set comes back on the
// same profile with all of it: before "Reopen" the empty player shows no
// track B; after it the rows know their lengths, the header counts nothing
// unknown, the points of the row are back and track B is restored.
TEST(SessionConfigE2E, AResumedSessionKeepsLengthsPointsAndTrackBAfterACrash) {
  // The three lengths differ, so a row can be told by its frame count. Together they make 108
  // frames, which at 24 per second is 4 seconds and 12 frames, the 00:00:04:12 expected in the
  // header after the restart.
  const std::string a = e2e::FrameCodedClip("resume_a_24f.mp4", 336, 192, "24", 24);
  const std::string b = e2e::FrameCodedClip("resume_b_36f.mp4", 336, 192, "24", 36);
  const std::string c = e2e::FrameCodedClip("resume_c_48f.mp4", 336, 192, "24", 48);
  const std::string versus = e2e::FrameCodedClip("resume_vs_36f.mp4", 336, 192, "24", 36);
  // An empty path stands for a clip that could not be made, so the test ends here before it builds
  // a playlist from it.
  ASSERT_FALSE(a.empty() || b.empty() || c.empty() || versus.empty());
  const fs::path vpl = fs::path(Root("fixtures")) / "resume.vpl";
  fs::create_directories(vpl.parent_path());
  std::ofstream(vpl) << json{{"playlist", json::array({{{"path", a}}, {{"path", b}}, {{"path", c}}})},
                             {"current_idx", 1}}
                            .dump(2);
  const std::string home = FreshHome("resume-home");
  {
    e2e::Player p(Root("resume-first"), home, kEnv, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    ASSERT_EQ(p.Request({{"cmd", "load-playlist"}, {"path", vpl.string()}})["status"], "ok");
    // Waits for more than the loaded list: the current row must be 1 and must already show its 36
    // frames, so the length is known before the player is killed.
    json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
      const std::vector<std::string> lines = RowLines(st);
      return st["playback"].value("currentPlaylistIdx", -1) == 1 && lines.size() == 3 &&
             lines[1].find("36 frames") != std::string::npos;
    }, 30);
    ASSERT_EQ(s["playback"].value("currentPlaylistIdx", -1), 1) << s["playback"].dump();
    ASSERT_EQ(p.Request({{"cmd", "set-track-b"}, {"path", versus}}).value("status", ""), "ok");
    s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) { return st["track_b"].value("path", "") == versus; }, 20);
    ASSERT_EQ(s["track_b"].value("path", ""), versus) << s["track_b"].dump();
    // Both points lie inside the 36 frames of the current row, and neither is the first or last
    // frame, so they can't be mistaken for an unset range.
    ASSERT_EQ(p.Request({{"cmd", "set-in"}, {"frame", 5}})["status"], "ok");
    ASSERT_EQ(p.Request({{"cmd", "set-out"}, {"frame", 20}})["status"], "ok");
    // The points reach the disk on their own, before any close.
    json saved;
    const auto t0 = std::chrono::steady_clock::now();
    // Polls the file and not the status, since after a kill only what has reached the disk is left
    // for the next run.
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) {
      // The checks build on each other: an object before any key is indexed, an array of three
      // before row 1 is touched. The non-const operator[] adds a null for a missing key, so an
      // absent session just fails is_array().
      saved = SavedConfig(home);
      if (saved.is_object() && saved["last_session"]["playlist"].is_array() &&
          saved["last_session"]["playlist"].size() == 3 &&
          saved["last_session"]["playlist"][1].value("in_frame", -1) == 5 &&
          saved["last_session"]["playlist"][1].value("out_frame", -1) == 20)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(saved.is_object()) << "no session_config.json";
    // If the wait ran out, this falls back to an empty object; the assertion below then reports -1
    // against 5 with the session's text, and no missing row is indexed.
    const json row = saved["last_session"]["playlist"].is_array() && saved["last_session"]["playlist"].size() == 3
                         ? saved["last_session"]["playlist"][1]
                         : json::object();
    ASSERT_EQ(row.value("in_frame", -1), 5) << saved.value("last_session", json()).dump();
    EXPECT_EQ(row.value("out_frame", -1), 20);
    p.Kill();  // a crash: no close, no save
  }

  e2e::Player p(Root("resume-second"), home, kEnv, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  json s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["playback"]["resume_card"].value("up", false) && st["playback"]["resume_card"]["reopen_rect"].is_array();
  }, 30);
  ASSERT_TRUE(s["playback"]["resume_card"].value("up", false)) << s["playback"]["resume_card"].dump();
  // Before "Reopen": an empty player, with no track B of the last session.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) { return st["redraw"].value("frames", 0) > 20; }, 20);
  // The status was awaited until more than 20 frames had been drawn, so a track B restored too
  // early would have had time to appear. The fallback "x" makes a missing path fail as well.
  EXPECT_EQ(s["track_b"].value("path", "x"), "") << s["track_b"].dump();
  EXPECT_EQ(s["track_b"].value("session_restore", ""), "pending") << s["track_b"].dump();
  EXPECT_TRUE(s["playlist"].empty());

  ASSERT_TRUE(p.PressKey(XK_Return));  // the card's "Reopen"
  s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    const std::vector<std::string> lines = RowLines(st);
    // The prefix "3 shots" is needed beside the search for "unknown", which an undrawn header
    // would pass. Lengths, track B and current row may arrive at different times, so all are
    // awaited in one status.
    return lines.size() == 3 && HeaderSummary(st).rfind("3 shots", 0) == 0 &&
           HeaderSummary(st).find("unknown") == std::string::npos && st["track_b"].value("path", "") == versus &&
           st["playback"].value("currentPlaylistIdx", -1) == 1;
  }, 40);
  EXPECT_EQ(HeaderSummary(s).find("unknown"), std::string::npos) << HeaderSummary(s);
  const std::vector<std::string> lines = RowLines(s);
  ASSERT_EQ(lines.size(), 3u) << s["playlist_ui"].dump().substr(0, 2000);
  // 24 + 36 + 48 frames at 24 fps.
  EXPECT_EQ(HeaderSummary(s), "3 shots · 00:00:04:12");
  EXPECT_NE(lines[0].find("24 frames"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("36 frames"), std::string::npos) << lines[1];
  for (const std::string& l : lines) EXPECT_EQ(l.find("Unknown length"), std::string::npos) << l;
  EXPECT_EQ(s["track_b"].value("path", ""), versus) << s["track_b"].dump();
  EXPECT_EQ(s["track_b"].value("session_restore", ""), "restored");
  // The points are read from the playback and not from the row, which shows that they are in force
  // again for the current clip; they get a wait of their own as they may follow later than the
  // list.
  s = p.RequestUntil({{"cmd", "status"}}, [](const json& st) {
    return st["playback"].value("in_point", -1) == 5 && st["playback"].value("out_point", -1) == 20;
  }, 20);
  EXPECT_EQ(s["playback"].value("in_point", -1), 5) << s["playback"].dump();
  EXPECT_EQ(s["playback"].value("out_point", -1), 20);
}
