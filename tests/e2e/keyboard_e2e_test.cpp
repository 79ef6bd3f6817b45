// Real key events sent to the player's window (through GLFW's key path, as a
// keyboard would) and what they do: play and pause, frame steps, in and out
// points, J/K/L, the keymap file's chords after a restart, and the keyboard
// layout's translation and labels.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Keeps this suite's files under its own folder of the build tree. The tests pass differing leaf
// names, so one player's files do not mix with another's.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-keyboard" / leaf).string();
}

// Gives the path of a 100-frame clip, so frames run 0 to 99 and the wrap-around sums below rest on
// that count. The tests stop at once when the path is empty.
std::string Clip() { return e2e::FrameCodedClip("keys_100f.mp4", 336, 240, "24", 100); }

// Polls the status command with a limit of 20. Callers check the returned reply again, because the
// wait can also end without the predicate having held.
json StatusWhen(e2e::Player& p, const std::function<bool(const json&)>& pred) {
  return p.RequestUntil({{"cmd", "status"}}, pred, 20);
}

// Wants the paused state together with the frame number, so a frame merely passed during playback
// does not count. A missing currentFrame reads as -1, which matches no expected frame.
bool AtFrame(e2e::Player& p, int frame) {
  const auto at = [frame](const json& s) {
    return s.contains("playback") && s["playback"].value("currentFrame", -1) == frame &&
           s["playback"].value("state", "") == "paused";
  };
  return at(StatusWhen(p, at));
}

int FrameOf(const json& s) { return s.contains("playback") ? s["playback"].value("currentFrame", -1) : -1; }

// Waits until the shot's 100 frames are known (the out point reaches the end).
bool ClipReady(e2e::Player& p) {
  // Frames count from 0, so 99 is the last of 100. Steps that wrap or jump to the end would land
  // elsewhere if keys were sent before the length is known.
  const auto ready = [](const json& s) {
    return s.contains("playback") && s["playback"].value("out_point", -1) == 99;
  };
  return ready(StatusWhen(p, ready));
}

// An "ok" reply alone is not taken as arrival: the status must also show the player paused on the
// frame, so the next key starts from a known place.
bool Seek(e2e::Player& p, int frame) {
  if (p.Request({{"cmd", "seek"}, {"frame", frame}}).value("status", "") != "ok") return false;
  return AtFrame(p, frame);
}

// A file that cannot be opened gives an empty string, which the JSON check in the upgrade test
// then rejects as not being an object.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path ProfileOf(const std::string& home) { return fs::path(home) / "config" / "vestrel-review"; }

// Wipes the home before writing to it, so a keymap left by an earlier run cannot change the
// default chords. A restart test calls this once, before its first player; calling it again
// between starts would erase what the second start has to find.
void PrepareHome(const std::string& home) {
  fs::remove_all(home);
  fs::create_directories(ProfileOf(home));
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // player starts. Playback on open is off, which makes the first Space a play and not a pause.
  std::ofstream(ProfileOf(home) / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false})" << "\n";
}

// Runs as one long session in which each part starts from the state the part before left behind,
// so the key presses cannot be reordered freely. The waits between them tie each check to the key
// just sent.
TEST(KeyboardE2E, TransportAndInOutKeysDriveThePlayer) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("transport"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(ClipReady(p)) << p.Log();
  ASSERT_TRUE(AtFrame(p, 0));

  // Arrows step one frame, Shift ten; stepping wraps around the shot.
  struct Step {
    unsigned long sym;
    unsigned int state;
    int expect;
  };
  // Each row starts where the row above ended: 0, 1, 11, 10, 0, then ten back from 0 wraps to 90,
  // then 91, 90, and Ctrl+Shift jumps to the ends, 99 and 0. Inserting or moving a row changes the
  // expected frames after it.
  const Step steps[] = {
      {XK_Right, 0, 1},          {XK_Right, ShiftMask, 11}, {XK_Left, 0, 10},  {XK_Left, ShiftMask, 0},
      {XK_Left, ShiftMask, 90},  {XK_period, 0, 91},        {XK_comma, 0, 90}, {XK_Right, ControlMask | ShiftMask, 99},
      {XK_Left, ControlMask | ShiftMask, 0},
  };
  for (const Step& s : steps) {
    // Read only for the failure message, to show where a wrong step started.
    const int before = FrameOf(p.Request({{"cmd", "status"}}));
    ASSERT_TRUE(p.PressKey(s.sym, s.state));
    EXPECT_TRUE(AtFrame(p, s.expect)) << "key " << s.sym << " state " << s.state << " from " << before;
  }
  // The status number could be right while an older picture is still shown, so the frame code is
  // read from the picture as well.
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 0, 20)) << "the stepped-to frame is on screen";
  // 95 + 10 is 105, and 105 - 100 leaves 5, so the step crosses the end without stopping at 99.
  ASSERT_TRUE(Seek(p, 95));
  ASSERT_TRUE(p.PressKey(XK_Right, ShiftMask));
  EXPECT_TRUE(AtFrame(p, 5)) << "Shift+Right on 95 of 100 wraps to 5";
  EXPECT_TRUE(e2e::ShowsFrameCode(p, 5, 20));
  // Alt with an arrow does not step.
  ASSERT_TRUE(p.PressKey(XK_Right, Mod1Mask));
  // The playhead stands on 5 here. One step gives 6; if the Alt chord stepped too, the two presses
  // would end on 7.
  ASSERT_TRUE(p.PressKey(XK_Right, 0));
  EXPECT_TRUE(AtFrame(p, 6)) << "only the plain Right stepped";

  // "[" and "]" set the in and out points at the playhead.
  ASSERT_TRUE(Seek(p, 20));
  ASSERT_TRUE(p.PressKey(XK_bracketleft));
  json s = StatusWhen(p, [](const json& r) { return r["playback"].value("in_point", -1) == 20; });
  EXPECT_EQ(s["playback"].value("in_point", -1), 20) << s["playback"].dump();
  ASSERT_TRUE(Seek(p, 40));
  ASSERT_TRUE(p.PressKey(XK_bracketright));
  s = StatusWhen(p, [](const json& r) { return r["playback"].value("out_point", -1) == 40; });
  EXPECT_EQ(s["playback"].value("out_point", -1), 40) << s["playback"].dump();
  // Setting the out point must leave the in point where it was.
  EXPECT_EQ(s["playback"].value("in_point", -1), 20);
  // Backslash clears them back to the whole shot.
  ASSERT_TRUE(p.PressKey(XK_backslash));
  s = StatusWhen(p, [](const json& r) {
    return r["playback"].value("in_point", -1) == 0 && r["playback"].value("out_point", -1) == 99;
  });
  EXPECT_EQ(s["playback"].value("out_point", -1), 99) << s["playback"].dump();

  // Space plays and pauses.
  ASSERT_TRUE(p.PressKey(XK_space));
  s = StatusWhen(p, [](const json& r) { return r["playback"].value("state", "") == "playing"; });
  EXPECT_EQ(s["playback"].value("state", ""), "playing");
  // The fallback is the value that fails, so a reply without the field cannot pass as forward
  // playback. The other checks on this flag choose their fallbacks the same way.
  EXPECT_FALSE(s["playback"].value("reverse", true));
  ASSERT_TRUE(p.PressKey(XK_space));
  s = StatusWhen(p, [](const json& r) { return r["playback"].value("state", "") == "paused"; });
  EXPECT_EQ(s["playback"].value("state", ""), "paused");

  // J plays backwards, K stops, L plays forwards.
  ASSERT_TRUE(p.PressKey(XK_j));
  s = StatusWhen(p, [](const json& r) {
    return r["playback"].value("state", "") == "playing" && r["playback"].value("reverse", false);
  });
  EXPECT_TRUE(s["playback"].value("reverse", false)) << s["playback"].dump();
  // "Play Reverse" stops when playing backwards.
  ASSERT_TRUE(p.PressKey(XK_j));
  s = StatusWhen(p, [](const json& r) { return r["playback"].value("state", "") == "paused"; });
  EXPECT_EQ(s["playback"].value("state", ""), "paused") << s["playback"].dump();
  // Starts reverse playback once more, so that K is tested on a running player and not on one the
  // second J already paused.
  ASSERT_TRUE(p.PressKey(XK_j));
  s = StatusWhen(p, [](const json& r) {
    return r["playback"].value("state", "") == "playing" && r["playback"].value("reverse", false);
  });
  ASSERT_TRUE(p.PressKey(XK_k));
  s = StatusWhen(p, [](const json& r) { return r["playback"].value("state", "") == "paused"; });
  EXPECT_EQ(s["playback"].value("state", ""), "paused");
  ASSERT_TRUE(p.PressKey(XK_l));
  s = StatusWhen(p, [](const json& r) {
    return r["playback"].value("state", "") == "playing" && !r["playback"].value("reverse", true);
  });
  EXPECT_EQ(s["playback"].value("state", ""), "playing") << s["playback"].dump();
  EXPECT_FALSE(s["playback"].value("reverse", true));
  // "Shuttle: Play Forward" plays forwards: a second L keeps the rate.
  const double fps = s["playback"].value("fps", 0.0);
  // The player is already playing forwards, so waiting for that state would succeed before the
  // second L arrived. The press counter, read beforehand, shows when the key has been taken.
  const long long presses = p.Request({{"cmd", "status"}})["keyboard"].value("presses", 0LL);
  ASSERT_TRUE(p.PressKey(XK_l));
  s = StatusWhen(p, [&](const json& r) { return r["keyboard"].value("presses", 0LL) > presses; });
  const long long frames = s["redraw"].value("frames", 0LL);
  // Waits for at least three more redraws after the press, so a change of rate or direction has
  // time to reach the status before it is compared.
  s = StatusWhen(p, [&](const json& r) { return r["redraw"].value("frames", 0LL) > frames + 2; });
  EXPECT_EQ(s["playback"].value("state", ""), "playing") << s["playback"].dump();
  EXPECT_FALSE(s["playback"].value("reverse", true));
  // The two fallbacks differ, 0.0 for the earlier reading and -1.0 here, so a status without a
  // rate fails instead of comparing equal.
  EXPECT_EQ(s["playback"].value("fps", -1.0), fps);
  ASSERT_TRUE(p.PressKey(XK_k));
  s = StatusWhen(p, [](const json& r) { return r["playback"].value("state", "") == "paused"; });

  // M mutes through the shared switch.
  ASSERT_TRUE(p.PressKey(XK_m));
  s = StatusWhen(p, [](const json& r) { return r.contains("audio") && r["audio"].value("muted", false); });
  EXPECT_TRUE(s["audio"].value("muted", false)) << s["audio"].dump();

  const json kb = p.Request({{"cmd", "status"}})["keyboard"];
  // Shortcut texts are keyed by the action's number written as a string. An action with two chords
  // shows both, joined by "or" with two spaces on either side.
  EXPECT_EQ(kb["shortcuts"].value("0", ""), "Space") << kb.dump();
  EXPECT_EQ(kb["shortcuts"].value("3", ""), "[  or  I") << kb.dump();
  EXPECT_FALSE(kb["shortcuts"].contains("16")) << "unbound actions have no text";
  // The test sends 25 presses up to here: 12 steps including the Alt one, 3 for the in and out
  // points, 2 Space, 7 on J, K and L, and 1 M. The bound leaves some slack below that.
  EXPECT_GE(kb.value("presses", 0), 20);
}

// Names a layout and lets the player press that layout's chord itself. The log of last presses
// then shows which chord was used and marks it as synthetic, unlike a key sent to the window.
TEST(KeyboardE2E, AutomationPressesTheLayoutActionsChord) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  e2e::Player p(Root("press-key"), {clip});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(ClipReady(p));
  const json reply = p.Request({{"cmd", "view"}, {"press_key", "contact-sheet"}});
  ASSERT_EQ(reply.value("status", ""), "ok") << reply.dump();
  json s = StatusWhen(p, [](const json& r) { return r.contains("view") && r["view"].value("layout", "") == "contact-sheet"; });
  EXPECT_EQ(s["view"].value("layout", ""), "contact-sheet") << s["view"].dump();
  const json kb = s["keyboard"];
  ASSERT_FALSE(kb["last_presses"].empty());
  EXPECT_EQ(kb["last_presses"].back().value("key", ""), "L");
  EXPECT_TRUE(kb["last_presses"].back().value("synthetic", false));
  // Compared as a JSON array, so the order counts: ctrl comes before shift.
  EXPECT_EQ(kb["last_presses"].back()["mods"], (json{"ctrl", "shift"}));
  // Pressed again, the chord toggles the picture back.
  ASSERT_EQ(p.Request({{"cmd", "view"}, {"press_key", "contact-sheet"}}).value("status", ""), "ok");
  s = StatusWhen(p, [](const json& r) { return r.contains("view") && r["view"].value("layout", "") == "picture"; });
  EXPECT_EQ(s["view"].value("layout", ""), "picture");
}

// Two players run one after the other on the same home, with the keymap file written between them.
// Only the second can see the file, so its chords must come from reading it at the start.
TEST(KeyboardE2E, ChordChangedInTheKeymapFileHoldsAfterARestart) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  const std::string home = Root("restart-home");
  PrepareHome(home);
  {
    e2e::Player p(Root("restart-1"), home, {}, {clip}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    ASSERT_TRUE(ClipReady(p));
    // Defaults: Space plays; no file is written while nothing changed.
    ASSERT_TRUE(p.PressKey(XK_space));
    StatusWhen(p, [](const json& r) { return r["playback"].value("state", "") == "playing"; });
    EXPECT_FALSE(fs::exists(ProfileOf(home) / "keymap.json"));
    // The first player must be gone before the file is written and the second one starts, since
    // both use this home.
    ASSERT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0);
  }
  // Play/Pause moves to A; Channel: Alpha's default A gives way.
  std::ofstream(ProfileOf(home) / "keymap.json") << R"({"version": 5, "0": {"key": 546}})";
  e2e::Player p(Root("restart-2"), home, {}, {clip}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(ClipReady(p));
  const json kb = p.Request({{"cmd", "status"}})["keyboard"];
  EXPECT_EQ(kb["shortcuts"].value("0", ""), "A") << kb.dump();
  // Action 15 normally has A, as the layout test below expects. Here it has no text at all,
  // because the chord now belongs to action 0.
  EXPECT_FALSE(kb["shortcuts"].contains("15")) << kb.dump();
  EXPECT_TRUE(kb["keymap"].value("read", false));
  EXPECT_FALSE(kb["keymap"].value("rewritten", true)) << "a version-5 file is not rewritten";
  EXPECT_NE(p.Log().find("[Keymap] Channel: Alpha: its default chord is one of your own bindings"), std::string::npos);

  // A key that should do nothing leaves no change to wait for, so a step follows it. Reaching
  // frame 1 while paused shows that Space did not start playback.
  ASSERT_TRUE(p.PressKey(XK_space));
  ASSERT_TRUE(p.PressKey(XK_Right));
  EXPECT_TRUE(AtFrame(p, 1)) << "Space no longer plays";
  ASSERT_TRUE(p.PressKey(XK_a));
  json s = StatusWhen(p, [](const json& r) { return r["playback"].value("state", "") == "playing"; });
  EXPECT_EQ(s["playback"].value("state", ""), "playing") << "A plays now";
}

TEST(KeyboardE2E, OlderKeymapFileIsUpgradedAndRewritten) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  const std::string home = Root("upgrade-home");
  PrepareHome(home);
  // No version: a first-format file whose fullscreen is on Escape and whose
  // in point is on the old default I.
  std::ofstream(ProfileOf(home) / "keymap.json") << R"({"5": {"key": 526}, "3": {"key": 554}})";
  e2e::Player p(Root("upgrade"), home, {}, {clip}, true);
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  ASSERT_TRUE(ClipReady(p));
  const json kb = p.Request({{"cmd", "status"}})["keyboard"];
  EXPECT_EQ(kb["shortcuts"].value("5", ""), "F11  or  Escape") << kb.dump();
  EXPECT_EQ(kb["shortcuts"].value("3", ""), "[  or  I") << kb.dump();
  EXPECT_TRUE(kb["keymap"].value("rewritten", false));
  EXPECT_NE(p.Log().find("[Keymap] Toggle Fullscreen: F11 toggles it, Escape still leaves it"), std::string::npos);
  // With exceptions turned off, broken text gives a value that is not an object, so the next
  // assertion reports it and the test does not end in a throw.
  const json saved = json::parse(ReadFile(ProfileOf(home) / "keymap.json"), nullptr, false);
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved.value("version", 0), 5);
  EXPECT_EQ(saved["5"].value("key", 0), 582);
  EXPECT_EQ(saved["5"].value("key2", 0), 526);
  // The version member is counted too, so the 112 entries are one version and 111 others.
  EXPECT_EQ(saved.size(), 112u) << "every action is written";
  // "[" now sets the in point.
  ASSERT_TRUE(Seek(p, 30));
  ASSERT_TRUE(p.PressKey(XK_bracketleft));
  const json s = StatusWhen(p, [](const json& r) { return r["playback"].value("in_point", -1) == 30; });
  EXPECT_EQ(s["playback"].value("in_point", -1), 30);
}

// The layout is chosen through an environment variable, which a process gets when it starts, so
// every case needs a player of its own. No key is sent: only the reported names and labels are
// compared.
TEST(KeyboardE2E, ForcedLayoutChangesTheKeyLabels) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  struct Case {
    const char* value;
    const char* name;
    const char* set_in;
    const char* clear;
  };
  // The variable is given as a layout name, a language code and a language with region. The two
  // hex escapes are the UTF-8 bytes of one letter, U with an umlaut; the space after them ends the
  // second escape.
  const Case cases[] = {
      {"AZERTY", "French (AZERTY)", "^  or  I", "*"},
      {"de", "German (QWERTZ)", "\xC3\x9C  or  I", "#"},
      {"en-gb", "United Kingdom (QWERTY)", "[  or  I", "\\"},
  };
  for (const Case& c : cases) {
    const std::string home = Root(std::string("layout-home-") + c.value);
    PrepareHome(home);
    e2e::Player p(Root(std::string("layout-") + c.value), home, {std::string("VESTREL_KEYBOARD_LAYOUT=") + c.value},
                  {clip}, true);
    ASSERT_TRUE(p.Connect(20)) << p.Output();
    const json kb = StatusWhen(p, [](const json& r) { return r.contains("keyboard"); })["keyboard"];
    EXPECT_EQ(kb["layout"].value("name", ""), c.name) << kb.dump();
    EXPECT_EQ(kb["layout"].value("source", ""), "reference table, VESTREL_KEYBOARD_LAYOUT");
    EXPECT_TRUE(kb["layout"].value("iso", false));
    EXPECT_EQ(kb["shortcuts"].value("3", ""), c.set_in) << c.value;
    EXPECT_EQ(kb["shortcuts"].value("64", ""), c.clear) << c.value;
    // A stays A in all three, although AZERTY has that letter where QWERTY has Q: the label names
    // the letter, not the place on the board.
    EXPECT_EQ(kb["shortcuts"].value("15", ""), "A") << c.value;
  }
}

}  // namespace
