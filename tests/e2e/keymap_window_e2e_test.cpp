// The "Keyboard Mapping" window in the real player: opened from the Edit
// menu, a chord recorded from a real key press (keyboard actions held off
// meanwhile), the new chord acting and the old one not, the chord kept after
// a restart; a conflict answered with Reassign; export and import through a
// stand-in `zenity`, a failed export shown as an error, never as complete.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A folder apart from the other keyboard suite's, so the two can keep homes of similar names
// without touching each other's files.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-keymap-window" / leaf).string();
}

// Needed only where playback must start or stay paused. Tests that look at the window alone start
// the player without a clip.
std::string Clip() { return e2e::FrameCodedClip("keymap_window_60f.mp4", 336, 240, "24", 60); }

fs::path ProfileOf(const std::string& home) { return fs::path(home) / "config" / "vestrel-review"; }

// Starts from an empty profile, so the default chords apply and keymap.json does not exist yet.
// The conflict test relies on this when it checks that an unanswered question has written nothing.
void PrepareHome(const std::string& home) {
  fs::remove_all(home);
  fs::create_directories(ProfileOf(home));
  std::ofstream(ProfileOf(home) / "session_config.json")
      << R"({"ui_level": "complete", "start_playback_on_open": false})" << "\n";
}

// Gives an empty string for a file that cannot be read. Callers that parse without exceptions then
// see a value that is not an object; those using the plain parse fail by a throw.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Answers the path in answer.txt beside it; its arguments go to args.txt.
void FakeZenity(const std::string& bin) {
  // The folder is put first in the player's PATH, so a call to zenity finds this script and no
  // real dialog opens.
  fs::create_directories(bin);
  const std::string p = bin + "/zenity";
  // The script empties args.txt on each call, so the file holds the last call's arguments only,
  // one to a line. The answer is read when the script runs, so a test must write answer.txt before
  // it clicks. The stream has closed by the end of this statement, before the file is made
  // executable.
  std::ofstream(p) << "#!/bin/sh\n"
                   << "d=\"$(dirname \"$0\")\"\n"
                   << ": > \"$d/args.txt\"\n"
                   << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/args.txt\"; done\n"
                   << "cat \"$d/answer.txt\"\n";
  ::chmod(p.c_str(), 0755);
}

// The limit can be raised by the caller; waits that include a file dialog use 30 instead of 20.
json StatusWhen(e2e::Player& p, const std::function<bool(const json&)>& pred, double seconds = 20) {
  return p.RequestUntil({{"cmd", "status"}}, pred, seconds);
}

// Returns a reference into the reply, or to a fallback that lives as long as the program, so the
// tests can chain lookups on a reply without the window. The reply must outlive the result.
const json& Km(const json& s) {
  // Missing (a timed-out reply): every member the tests read, empty.
  static const json none = {{"recording", "none"}, {"pending", nullptr}, {"message_box", nullptr},
                            {"last_import", nullptr}, {"last_export", nullptr}, {"rows", json::array()},
                            {"rects", json::object()}, {"shown", false}, {"frame", -1}};
  if (!s.is_object() || !s.contains("keymap_window") || !s["keymap_window"].is_object()) return none;
  return s["keymap_window"];
}

// A rectangle is left, top, right, bottom. [10, 20, 50, 41] gives (30, 30): 61 / 2 is 30.5 and the
// cast drops the half.
std::pair<int, int> Centre(const json& r) {
  return {int((r[0].get<double>() + r[2].get<double>()) / 2), int((r[1].get<double>() + r[3].get<double>()) / 2)};
}

// The pointer leads into the reply passed in, so it must not be used after that reply is assigned
// again. Null means the row is not listed.
const json* Row(const json& s, int id) {
  if (!Km(s).contains("rows")) return nullptr;
  for (const json& r : Km(s)["rows"])
    if (r.value("id", -1) == id) return &r;
  return nullptr;
}

// A chord button's text of action `id` ("" when the row is not drawn).
std::string Cell(const json& s, int id, bool alternate = false) {
  const json* r = Row(s, id);
  return r ? r->value(alternate ? "alternate" : "primary", "") : std::string();
}

// Gives a null value for a rectangle that is not reported. The waits use this to tell whether a
// button or popup can be clicked yet.
const json& Rect(const json& s, const char* name) {
  static const json none;
  if (!Km(s).contains("rects") || !Km(s)["rects"].contains(name)) return none;
  return Km(s)["rects"][name];
}

::testing::AssertionResult OpenFromEditMenu(e2e::Player& p) {
  // Each click needs a position that the player reports only once the thing is drawn, so the steps
  // go title, open menu, item, window, with a wait before each. After a wait the condition is
  // checked again, because a timeout returns as well.
  json s = StatusWhen(p, [](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains("Edit");
  });
  if (!s["main_menu"]["titles"].contains("Edit")) return ::testing::AssertionFailure() << s["main_menu"].dump();
  auto [tx, ty] = Centre(s["main_menu"]["titles"]["Edit"]);
  if (!p.ClickWindow(tx, ty, 1)) return ::testing::AssertionFailure() << "click on Edit failed";
  s = StatusWhen(p, [](const json& st) {
    return st["main_menu"].value("open", "") == "Edit" && st["main_menu"]["items"].contains("Keyboard Mapping...");
  });
  if (!s["main_menu"]["items"].contains("Keyboard Mapping..."))
    return ::testing::AssertionFailure() << "Edit did not open: " << s["main_menu"].dump();
  auto [ix, iy] = Centre(s["main_menu"]["items"]["Keyboard Mapping..."]);
  if (!p.ClickWindow(ix, iy, 1)) return ::testing::AssertionFailure() << "click on the item failed";
  s = StatusWhen(p, [](const json& st) {
    // Being shown is not enough to go on: the rows and the close button must be reported too,
    // since the tests read and click them straight afterwards.
    return Km(st).value("shown", false) && Km(st)["rows"].size() > 10 && !Rect(st, "close").is_null();
  });
  if (!Km(s).value("shown", false)) return ::testing::AssertionFailure() << "not shown: " << Km(s).dump();
  return ::testing::AssertionSuccess();
}

// A rectangle once two reports in a row agree (a popup places itself over
// its first frames); null when it never settles.
json SettledRect(e2e::Player& p, const char* name) {
  // Starts as null, so the first report can never count as settled.
  json last;
  long long last_frame = -1;
  const json s = p.RequestUntil({{"cmd", "status"}}, [&](const json& st) {
    const json& r = Rect(st, name);
    const long long frame = Km(st).value("frame", -1LL);
    // The frame must have moved on as well, because two polls within one drawn frame agree by
    // nature. With the same rectangle at frames 7 and 8 it is settled at 8; if 8 brings another
    // one, frame 9 has to repeat that.
    const bool same = !r.is_null() && r == last && frame > last_frame;
    if (frame != last_frame) {
      last = r;
      last_frame = frame;
    }
    return same;
  }, 20);
  return Rect(s, name);
}

// Clicks a chord button of action `id` (settled on two equal reports).
::testing::AssertionResult StartRecording(e2e::Player& p, int id, bool alternate) {
  // Holds the whole row from the poll before, texts and rectangles together. A row still moving or
  // changing differs from it, and a click on its old position could land on a neighbour.
  json last;
  json s = StatusWhen(p, [&](const json& st) {
    const json* r = Row(st, id);
    if (!r || !r->value("visible", false)) return false;
    const bool same = *r == last;
    last = *r;
    return same;
  });
  const json* r = Row(s, id);
  if (!r) return ::testing::AssertionFailure() << "no row " << id;
  if (!p.InjectClickRect((*r)[alternate ? "alternate_rect" : "primary_rect"]))
    return ::testing::AssertionFailure() << "click failed";
  // The fallback is the opposite of the button asked for, so a reply without the field never
  // counts. Primary and alternate share the action's number, and this flag alone tells them apart.
  s = StatusWhen(p, [&](const json& st) {
    return Km(st)["recording"] == json(id) && Km(st).value("recording_secondary", !alternate) == alternate;
  });
  if (Km(s)["recording"] != json(id)) return ::testing::AssertionFailure() << "not recording: " << Km(s).dump();
  return ::testing::AssertionSuccess();
}

std::string State(const json& s) { return s["playback"].value("state", ""); }

// Presses a key and waits until the player has taken it and drawn past it.
::testing::AssertionResult PressAndSettle(e2e::Player& p, unsigned long sym, unsigned int state = 0) {
  // Meant for keys that may change nothing, where there is no new state to wait for. The press
  // counter is read first; a higher count then proves that the key arrived.
  const json before = p.Request({{"cmd", "status"}});
  const long long presses = before["keyboard"].value("presses", 0LL);
  if (!p.PressKey(sym, state)) return ::testing::AssertionFailure() << "key not sent";
  json s = StatusWhen(p, [&](const json& st) { return st["keyboard"].value("presses", 0LL) > presses; });
  if (s["keyboard"].value("presses", 0LL) <= presses) return ::testing::AssertionFailure() << "the key never arrived";
  const long long frame = s["redraw"].value("frames", 0LL);
  // If the press was seen at frame 120, this waits for 123, so an effect has time to show. The
  // result is not checked: after 10 seconds without enough redraws the key still counts as
  // settled.
  StatusWhen(p, [&](const json& st) { return st["redraw"].value("frames", 0LL) >= frame + 3; }, 10);
  return ::testing::AssertionSuccess();
}

// The first player records the chord and tries it in three situations: window open, while
// recording, and window closed. The second starts on the same home and must know the chord from
// the profile alone.
TEST(KeymapWindowE2E, RecordedChordActsTheOldOneNotAndHoldsAfterARestart) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  const std::string home = Root("record-home");
  PrepareHome(home);
  {
    e2e::Player p(Root("record-1"), home, {}, {clip}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    // Fixes the state before any key is sent, so a later "playing" can come only from a key that
    // acted.
    ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
    ASSERT_TRUE(OpenFromEditMenu(p));
    json s = p.Request({{"cmd", "status"}});
    EXPECT_TRUE(s["keyboard"].value("suspended", false)) << "actions rest while the window is shown";
    // Space does nothing while the window is shown.
    ASSERT_TRUE(PressAndSettle(p, XK_space));
    EXPECT_EQ(State(p.Request({{"cmd", "status"}})), "paused");

    // Points into the present reply, so the row is read before the next status replaces it.
    const json* play = Row(s, 0);
    ASSERT_TRUE(play);
    EXPECT_EQ(play->value("label", ""), "Play/Pause");
    EXPECT_EQ(play->value("primary", ""), "Space");
    ASSERT_TRUE(StartRecording(p, 0, false));
    s = StatusWhen(p, [](const json& st) { return Cell(st, 0) == "Press a key..."; });
    EXPECT_EQ(Cell(s, 0), "Press a key...");
    // Q is free: it is taken at once and written.
    ASSERT_TRUE(p.PressKey(XK_q));
    // Waits for the end of recording and the new text together, since either one alone could be
    // seen halfway through the change.
    s = StatusWhen(p, [](const json& st) {
      return Km(st)["recording"].is_null() && Cell(st, 0) == "Q";
    });
    ASSERT_EQ(Cell(s, 0), "Q") << Km(s).dump();
    EXPECT_TRUE(Km(s)["pending"].is_null());
    EXPECT_EQ(State(s), "paused") << "recording never plays";
    const json file = json::parse(ReadAll(ProfileOf(home) / "keymap.json"), nullptr, false);
    ASSERT_TRUE(file.is_object());
    // 562 is how the file stores Q. The import test writes the same number and expects the row to
    // read Q.
    EXPECT_EQ(file["0"].value("key", 0), 562) << file["0"].dump();

    // Closed with its close button, the keys act again.
    ASSERT_TRUE(p.InjectClickRect(Rect(s, "close")));
    // Both fallbacks are true, so a reply lacking either field does not pass for a closed window
    // with its actions back.
    s = StatusWhen(p, [](const json& st) { return !Km(st).value("shown", true) && !st["keyboard"].value("suspended", true); });
    ASSERT_FALSE(Km(s).value("shown", true));
    ASSERT_TRUE(p.PressKey(XK_q));
    s = StatusWhen(p, [](const json& st) { return State(st) == "playing"; });
    EXPECT_EQ(State(s), "playing");
    // Pauses again, because the Space check that follows is only meaningful from a paused player.
    ASSERT_TRUE(p.PressKey(XK_q));
    s = StatusWhen(p, [](const json& st) { return State(st) == "paused"; });
    ASSERT_EQ(State(s), "paused");
    ASSERT_TRUE(PressAndSettle(p, XK_space));
    s = p.Request({{"cmd", "status"}});
    EXPECT_EQ(State(s), "paused") << "Space no longer plays";
    // Shows that Space did reach the player, so the unchanged state means the key is unbound and
    // not that it was lost.
    EXPECT_EQ(s["keyboard"]["last_presses"].back().value("key", ""), "Space");
    // Ends the first player and waits for it, so that the next one has the home to itself and
    // reads a finished keymap file.
    ASSERT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
    EXPECT_EQ(p.WaitExit(30), 0);
  }
  {
    e2e::Player p(Root("record-2"), home, {}, {clip}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
    json s = StatusWhen(p, [](const json& st) { return st["keyboard"]["shortcuts"].value("0", "") == "Q"; });
    EXPECT_EQ(s["keyboard"]["shortcuts"].value("0", ""), "Q") << s["keyboard"].dump();
    ASSERT_TRUE(p.PressKey(XK_q));
    s = StatusWhen(p, [](const json& st) { return State(st) == "playing"; });
    EXPECT_EQ(State(s), "playing") << "the chord held after the restart";
  }
}

// Opens the menu `title` and returns its shortcut texts once `item` is drawn
// (null when it never opened); a second click on the title closes it.
json MenuShortcuts(e2e::Player& p, const std::string& title, const std::string& item) {
  // Begins only when no menu is open, because a click on a title opens or closes depending on that
  // state. The texts are copied before the closing click and so do not depend on what is drawn
  // afterwards.
  json s = StatusWhen(p, [&](const json& st) {
    return st["main_menu"].value("drawn", false) && st["main_menu"]["titles"].contains(title) &&
           st["main_menu"].value("open", "").empty();
  });
  if (!s["main_menu"]["titles"].contains(title)) return nullptr;
  auto [tx, ty] = Centre(s["main_menu"]["titles"][title]);
  if (!p.ClickWindow(tx, ty, 1)) return nullptr;
  s = StatusWhen(p, [&](const json& st) {
    return st["main_menu"].value("open", "") == title && st["main_menu"]["items"].contains(item);
  });
  if (!s["main_menu"]["items"].contains(item)) return nullptr;
  const json shortcuts = s["main_menu"].value("shortcuts", json::object());
  p.ClickWindow(tx, ty, 1);
  // The fallback "x" is not empty, so a reply without the field does not count as closed.
  StatusWhen(p, [](const json& st) { return st["main_menu"].value("open", "x").empty(); });
  return shortcuts;
}

// The menus show each item's chords as the keymap holds them now: the
// defaults first, then a chord recorded in the keymap window at once.
TEST(KeymapWindowE2E, MenusShowTheLiveChordsOfTheirActions) {
  // Checks the defaults first and changes a chord afterwards within the same session. The last
  // look at the Playback menu therefore shows that the texts follow the keymap without a restart.
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  const std::string home = Root("menu-keys-home");
  PrepareHome(home);
  e2e::Player p(Root("menu-keys"), home, {}, {clip}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();

  struct Want {
    const char* menu;
    const char* item;
    const char* text;
  };
  const Want defaults[] = {
      {"File", "Open File or Sequence...", "Ctrl+O"}, {"File", "Save Playlist", "Ctrl+S"},
      {"File", "Quit", "Alt+F4"},                     {"Edit", "Undo", "Ctrl+Z"},
      {"Edit", "Redo", "Ctrl+Y"},                     {"View", "Fit to Window", "F"},
      {"View", "1:1 Scale", "Alt+1"},                 {"View", "Fullscreen", "F11"},
      {"View", "Presentation Mode", "Shift+F11"},     {"Playback", "Play/Pause", "Space"},
      {"Playback", "Play Reverse", "J"},              {"Playback", "Next Frame", "RightArrow"},
      {"Playback", "Go to In Point", "[  or  I"},     {"Playback", "Loop Playback", "Ctrl+L"},
      {"Playback", "Precache Whole Playlist", "Ctrl+Shift+P"},
  };
  // Keeps the texts of each menu after the first look, so the 15 rows open four menus once each.
  // Null marks a menu that did not open.
  std::map<std::string, json> seen;
  for (const Want& w : defaults) {
    SCOPED_TRACE(std::string(w.menu) + " > " + w.item);
    // The item of the first row for a menu is the one waited for; later rows of that menu are
    // looked up in the stored texts.
    if (!seen.count(w.menu)) seen[w.menu] = MenuShortcuts(p, w.menu, w.item);
    ASSERT_TRUE(seen[w.menu].is_object()) << w.menu << " did not open";
    // The fallback text makes a listed item without a chord differ from the wanted one, and the
    // message then shows "(none)".
    EXPECT_EQ(seen[w.menu].value(w.item, "(none)"), w.text) << seen[w.menu].dump();
  }
  // Items without an action show no text.
  EXPECT_FALSE(seen["File"].contains("Open Folder...")) << seen["File"].dump();
  EXPECT_FALSE(seen["Playback"].contains("Continuous Playback")) << seen["Playback"].dump();

  // Play/Pause recorded on Q: the Playback menu says Q from then on.
  ASSERT_TRUE(OpenFromEditMenu(p));
  ASSERT_TRUE(StartRecording(p, 0, false));
  ASSERT_TRUE(p.PressKey(XK_q));
  json s = StatusWhen(p, [](const json& st) { return Km(st)["recording"].is_null() && Cell(st, 0) == "Q"; });
  ASSERT_EQ(Cell(s, 0), "Q") << Km(s).dump();
  ASSERT_TRUE(p.InjectClickRect(Rect(s, "close")));
  StatusWhen(p, [](const json& st) { return !Km(st).value("shown", true); });
  const json playback = MenuShortcuts(p, "Playback", "Play/Pause");
  ASSERT_TRUE(playback.is_object());
  EXPECT_EQ(playback.value("Play/Pause", ""), "Q") << playback.dump();
}

// Follows action 0 from Space to T and back, with the file checked beside the window at each
// stage: absent while the question is open, written after the answer, and written again by the
// unbinding and the reset.
TEST(KeymapWindowE2E, ConflictIsAskedAndReassignMovesTheChord) {
  const std::string clip = Clip();
  ASSERT_FALSE(clip.empty());
  const std::string home = Root("conflict-home");
  PrepareHome(home);
  e2e::Player p(Root("conflict"), home, {}, {clip}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_EQ(p.Request({{"cmd", "pause"}}).value("status", ""), "ok");
  ASSERT_TRUE(OpenFromEditMenu(p));

  // T belongs to "Toggle Timeline (Fullscreen)": the window asks first.
  ASSERT_TRUE(StartRecording(p, 0, false));
  ASSERT_TRUE(p.PressKey(XK_t));
  // Waits for the button as well as the pending question, because the question may be known before
  // its popup has been drawn.
  json s = StatusWhen(p, [](const json& st) {
    return Km(st)["pending"].is_object() && !Rect(st, "reassign").is_null();
  });
  ASSERT_TRUE(Km(s)["pending"].is_object()) << Km(s).dump();
  EXPECT_EQ(Km(s)["pending"].value("conflicting_label", ""), "Toggle Timeline (Fullscreen)");
  EXPECT_EQ(Km(s)["pending"].value("chord", ""), "T");
  EXPECT_EQ(Cell(s, 0), "Space") << "nothing changes before the answer";
  EXPECT_FALSE(fs::exists(ProfileOf(home) / "keymap.json"));

  // The popup may still be moving in its first frames, so its position is taken only once it has
  // settled.
  ASSERT_TRUE(p.InjectClickRect(SettledRect(p, "reassign")));
  s = StatusWhen(p, [](const json& st) { return Km(st)["pending"].is_null() && Cell(st, 0) == "T"; });
  ASSERT_EQ(Cell(s, 0), "T") << Km(s).dump();
  // Action 6 is the former owner of T. The chord moves instead of being shared, so that row ends
  // up without one.
  EXPECT_EQ(Cell(s, 6), "Unbound");
  const json file = json::parse(ReadAll(ProfileOf(home) / "keymap.json"), nullptr, false);
  ASSERT_TRUE(file.is_object());
  EXPECT_EQ(file["0"].value("key", 0), 565);
  // 0 stands for no key in the file. The fallback is -1, so an action that is missing altogether
  // does not pass as unbound.
  EXPECT_EQ(file["6"].value("key", -1), 0);

  // Recording the alternate and pressing Escape cancels; Backspace unbinds.
  ASSERT_TRUE(StartRecording(p, 3, true));
  ASSERT_TRUE(p.PressKey(XK_Escape));
  s = StatusWhen(p, [](const json& st) { return Km(st)["recording"].is_null(); });
  EXPECT_EQ(Cell(s, 3, true), "I");
  ASSERT_TRUE(StartRecording(p, 3, true));
  ASSERT_TRUE(p.PressKey(XK_BackSpace));
  s = StatusWhen(p, [](const json& st) { return Km(st)["recording"].is_null() && Cell(st, 3, true) == "Unbound"; });
  EXPECT_EQ(Cell(s, 3, true), "Unbound");
  // The alternate chord is stored as "key2", beside "key" for the primary.
  EXPECT_EQ(json::parse(ReadAll(ProfileOf(home) / "keymap.json"))["3"].value("key2", -1), 0);

  // Reset to Defaults brings Space back.
  ASSERT_TRUE(p.InjectClickRect(Rect(s, "reset")));
  s = StatusWhen(p, [](const json& st) { return Cell(st, 0) == "Space"; });
  EXPECT_EQ(Cell(s, 0), "Space");
  // The reset also returns T to the action that lost it, so it undoes the reassignment on both
  // sides.
  EXPECT_EQ(Cell(s, 6), "T");
  EXPECT_EQ(json::parse(ReadAll(ProfileOf(home) / "keymap.json"))["0"].value("key", 0), 524);
}

// Runs four exports and then two imports in one window. The third export's file is also the base
// of the import that succeeds, so the order matters.
TEST(KeymapWindowE2E, ExportReportsFailureAndSuccessImportKeepsChordsOnABadFile) {
  const std::string root = Root("files");
  const std::string bin = root + "-bin";
  const std::string home = root + "-home";
  // Clears the script's folder, so an answer or argument list from an earlier run cannot be
  // mistaken for this one's.
  fs::remove_all(bin);
  PrepareHome(home);
  FakeZenity(bin);
  // The system folders stay in the path because the script itself calls dirname and cat.
  e2e::Player p(root, home, {"PATH=" + bin + ":/usr/bin:/bin"}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_TRUE(OpenFromEditMenu(p));
  json s = p.Request({{"cmd", "status"}});

  // One export: what the dialog answers, where the file should then be, and the title of the box
  // that reports it.
  struct Export {
    std::string answer;
    std::string written;  // "" when the write fails
    const char* title;
  };
  const std::string out_dir = root + "-out";
  fs::remove_all(out_dir);
  fs::create_directories(out_dir);
  // A name without an extension gets .json, so "keys" becomes "keys.json", while "keys.json.bak"
  // is kept as answered. In the first two the device /dev/full stands where a folder would have to
  // be, so nothing can be written below it.
  const Export cases[] = {
      // A file where a folder is expected fails for root too.
      {"/dev/full/keys", "", "Export Failed"},
      {"/dev/full/keymap.json", "", "Export Failed"},
      {out_dir + "/keys", out_dir + "/keys.json", "Export Complete"},
      {out_dir + "/keys.json.bak", out_dir + "/keys.json.bak", "Export Complete"},
  };
  // The count of finished dialogs, read before the first click and again after each one. A higher
  // count ties a message box to the present export and not to the one before.
  int ended = s["native_dialog"].value("ended", 0);
  for (const Export& c : cases) {
    std::ofstream(bin + "/answer.txt") << c.answer << "\n";
    ASSERT_TRUE(p.InjectClickRect(Rect(s, "export"))) << c.answer;
    s = StatusWhen(p, [&](const json& st) {
      return st["native_dialog"].value("ended", 0) > ended && Km(st)["message_box"].is_object() &&
             !Rect(st, "box_ok").is_null();
    }, 30);
    ASSERT_TRUE(Km(s)["message_box"].is_object()) << c.answer << " " << Km(s).dump() << p.Log();
    ended = s["native_dialog"].value("ended", 0);
    EXPECT_EQ(Km(s)["message_box"].value("title", ""), c.title) << c.answer;
    EXPECT_EQ(Km(s)["message_box"].value("error", false), c.written.empty()) << c.answer;
    EXPECT_EQ(Km(s)["last_export"].value("ok", !c.written.empty()), !c.written.empty()) << c.answer;
    if (!c.written.empty()) {
      // The exported file is read back from the expected path, so a success message alone is not
      // enough; it must hold the format version and Space for action 0.
      const json doc = json::parse(ReadAll(c.written), nullptr, false);
      EXPECT_EQ(doc.value("version", 0), 5) << c.written;
      EXPECT_EQ(doc["0"].value("key", 0), 524) << c.written;
    }
    // The box is closed and seen to be gone before the next round, which clicks the export button
    // at the position in the fresh reply.
    ASSERT_TRUE(p.InjectClickRect(SettledRect(p, "box_ok")));
    s = StatusWhen(p, [](const json& st) { return Km(st)["message_box"].is_null() && !Rect(st, "export").is_null(); });
    ASSERT_TRUE(Km(s)["message_box"].is_null());
  }
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is never replaced";
  // Holds the arguments of the fourth export only. The answer before it lay in the output folder,
  // which is why that folder is expected in the proposed name. The line end in each search makes
  // sure that a whole argument matches, not the start of a longer one.
  const std::string args = ReadAll(bin + "/args.txt");
  EXPECT_NE(args.find("--title=Save Keymap\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--save\n"), std::string::npos) << args;
  EXPECT_NE(args.find("--filename=" + out_dir + "/keymap.json\n"), std::string::npos)
      << "proposed in the folder of the last answer: " << args;

  // An import of a file that does not read keeps the chords; a keymap file
  // with Play/Pause on Q replaces them and is kept in the profile.
  std::ofstream(out_dir + "/broken.json") << "{ not json";
  // Takes the file exported above and changes one key, so the import differs from the defaults in
  // Play/Pause alone.
  json good = json::parse(ReadAll(out_dir + "/keys.json"));
  good["0"]["key"] = 562;
  std::ofstream(out_dir + "/mine.json") << good.dump();
  struct Import {
    std::string file;
    bool ok;
    const char* play;
  };
  // The broken file goes first, while Space is still in place, so keeping the chords can be seen.
  // After the good import the row would read Q in any case.
  for (const Import& c : {Import{out_dir + "/broken.json", false, "Space"}, Import{out_dir + "/mine.json", true, "Q"}}) {
    std::ofstream(bin + "/answer.txt") << c.file << "\n";
    ASSERT_TRUE(p.InjectClickRect(Rect(s, "import"))) << c.file;
    // The path is compared as well, because the second import could otherwise be judged by the
    // result of the first.
    s = StatusWhen(p, [&](const json& stt) {
      return stt["native_dialog"].value("ended", 0) > ended && Km(stt)["last_import"].is_object() &&
             Km(stt)["last_import"].value("path", "") == c.file;
    }, 30);
    ended = s["native_dialog"].value("ended", 0);
    // The fallback is the opposite of what is expected, so a result without the field fails.
    EXPECT_EQ(Km(s)["last_import"].value("ok", !c.ok), c.ok) << Km(s).dump();
    s = StatusWhen(p, [&](const json& stt) { return Cell(stt, 0) == c.play; });
    EXPECT_EQ(Cell(s, 0), c.play) << c.file;
    EXPECT_EQ(Km(s)["message_box"].is_object(), !c.ok) << c.file;
    // Only a failed import opens a box. It has to be closed here, and the reply refreshed, before
    // the next round clicks the import button.
    if (!c.ok) {
      EXPECT_EQ(Km(s)["message_box"].value("title", ""), "Import Failed");
      s = StatusWhen(p, [](const json& stt) { return !Rect(stt, "box_ok").is_null(); });
      ASSERT_TRUE(p.InjectClickRect(SettledRect(p, "box_ok")));
      s = StatusWhen(p, [](const json& stt) { return Km(stt)["message_box"].is_null(); });
    }
  }
  EXPECT_EQ(json::parse(ReadAll(ProfileOf(home) / "keymap.json"))["0"].value("key", 0), 562);
}

}  // namespace

namespace {

// Finds a key of the drawn keyboard by name and points into the reply, so the pointer ends with
// that reply. Null means the key is not drawn, which is how the tests see that the F13-F24 row is
// hidden.
const json* KeyOf(const json& s, const std::string& name) {
  if (!Km(s).contains("keys")) return nullptr;
  for (const json& k : Km(s)["keys"])
    if (k.value("key", "") == name) return &k;
  return nullptr;
}

// Whether a key carries an action depends on the modifiers ticked at that moment. A key that is
// not drawn counts as not assigned.
bool Assigned(const json& s, const std::string& name) {
  const json* k = KeyOf(s, name);
  return k && k->value("assigned", false);
}

// The drawn keyboard: the ticked modifier changes which keys carry an
// action; a key clicked opens the assignment popup, whose "Unbind Key" takes
// the chord from every action and whose list gives it to one.
TEST(KeymapWindowE2E, VisualKeyboardShowsChordsAndAssignsAKey) {
  const std::string home = Root("keyboard-home");
  PrepareHome(home);
  e2e::Player p(Root("keyboard"), home, {}, {}, true);
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  ASSERT_TRUE(p.MoveResize(0, 0, 1400, 900));
  ASSERT_TRUE(OpenFromEditMenu(p));
  ASSERT_TRUE(p.InjectClickRect(SettledRect(p, "tab_keyboard")));
  json s;
  json last;
  // Waits for the keyboard tab and then for two equal lists of keys in a row, so the rectangles
  // clicked below belong to a finished layout. The left Shift key is named because it is the first
  // one clicked.
  s = StatusWhen(p, [&](const json& st) {
    if (Km(st).value("tab", "") != "keyboard" || !KeyOf(st, "LeftShift")) return false;
    const bool same = Km(st)["keys"] == last;
    last = Km(st)["keys"];
    return same;
  });
  ASSERT_EQ(Km(s).value("tab", ""), "keyboard") << Km(s).dump();
  EXPECT_TRUE(Assigned(s, "Space")) << "Play/Pause";
  EXPECT_TRUE(Assigned(s, "E")) << "Toggle Exposure Mode";
  EXPECT_FALSE(Assigned(s, "Q")) << "Q alone is free";
  EXPECT_FALSE(KeyOf(s, "F13")) << "the F13-F24 row hides while no chord is on it";

  // Shift ticked by a click on the Shift key: Shift+Q is "Tool: Select".
  ASSERT_TRUE(p.InjectClickRect((*KeyOf(s, "LeftShift"))["rect"]));
  // Q serves as the sign that the tick has taken effect: it is free alone and taken with Shift, so
  // the flag and the keys must both have changed.
  s = StatusWhen(p, [](const json& st) { return Km(st)["modifiers"].value("shift", false) && Assigned(st, "Q"); });
  EXPECT_TRUE(Km(s)["modifiers"].value("shift", false));
  EXPECT_TRUE(Assigned(s, "Q"));
  EXPECT_TRUE(Assigned(s, "E")) << "Shift+E is the eraser";
  // Shift is taken off again so that the clicks on Space below concern Space alone and not
  // Shift+Space.
  ASSERT_TRUE(p.InjectClickRect((*KeyOf(s, "LeftShift"))["rect"]));
  s = StatusWhen(p, [](const json& st) { return !Km(st)["modifiers"].value("shift", true) && !Assigned(st, "Q"); });
  ASSERT_FALSE(Km(s)["modifiers"].value("shift", true));

  // Space, "Unbind Key": Play/Pause loses it and the file says so.
  ASSERT_TRUE(p.InjectClickRect((*KeyOf(s, "Space"))["rect"]));
  s = StatusWhen(p, [](const json& st) { return Km(st)["assign_popup"] == "Space" && !Rect(st, "assign_unbind").is_null(); });
  ASSERT_EQ(Km(s)["assign_popup"], "Space") << Km(s).dump();
  ASSERT_TRUE(p.InjectClickRect(SettledRect(p, "assign_unbind")));
  // Three signs must agree: the popup has closed, action 0 has no shortcut text, and the drawn key
  // is free. Checking the keyboard and the keymap together shows that the change went beyond the
  // picture.
  s = StatusWhen(p, [](const json& st) {
    return Km(st)["assign_popup"].is_null() && !st["keyboard"]["shortcuts"].contains("0") && !Assigned(st, "Space");
  });
  EXPECT_FALSE(s["keyboard"]["shortcuts"].contains("0")) << s["keyboard"]["shortcuts"].dump();
  EXPECT_FALSE(Assigned(s, "Space"));
  EXPECT_EQ(json::parse(ReadAll(ProfileOf(home) / "keymap.json"))["0"].value("key", -1), 0);

  // Space again, then Play/Pause from the unbound actions: it is back.
  ASSERT_TRUE(p.InjectClickRect((*KeyOf(s, "Space"))["rect"]));
  // The popup's list names its rectangles by action number, so "assign_0" is the entry for
  // Play/Pause.
  s = StatusWhen(p, [](const json& st) { return !Rect(st, "assign_0").is_null(); });
  ASSERT_FALSE(Rect(s, "assign_0").is_null()) << Km(s).dump();
  ASSERT_TRUE(p.InjectClickRect(SettledRect(p, "assign_0")));
  s = StatusWhen(p, [](const json& st) { return st["keyboard"]["shortcuts"].value("0", "") == "Space"; });
  EXPECT_EQ(s["keyboard"]["shortcuts"].value("0", ""), "Space");
  EXPECT_TRUE(Assigned(s, "Space"));
  EXPECT_EQ(json::parse(ReadAll(ProfileOf(home) / "keymap.json"))["0"].value("key", -1), 524);
}

}  // namespace

namespace {

// The "Show F13-F24" box: ticked, the row shows and the choice is kept in
// the session configuration, so the next start shows it too.
TEST(KeymapWindowE2E, FunctionRowChoiceHoldsAfterARestart) {
  // The home is prepared once, outside the loop, so the second run finds the configuration saved
  // by the first. Moving this into the loop would erase the choice being tested.
  const std::string home = Root("frow-home");
  PrepareHome(home);
  for (int run = 0; run < 2; ++run) {
    e2e::Player p(Root("frow-" + std::to_string(run)), home, {}, {}, true);
    ASSERT_TRUE(p.Connect(30)) << p.Output();
    ASSERT_TRUE(p.MoveResize(0, 0, 1400, 900));
    ASSERT_TRUE(OpenFromEditMenu(p));
    ASSERT_TRUE(p.InjectClickRect(SettledRect(p, "tab_keyboard")));
    json s = StatusWhen(p, [](const json& st) { return KeyOf(st, "Escape") && !Rect(st, "show_f13_f24").is_null(); });
    ASSERT_TRUE(KeyOf(s, "Escape")) << Km(s).dump();
    if (run == 0) {
      EXPECT_FALSE(KeyOf(s, "F13")) << "hidden while no chord is on it";
      EXPECT_EQ(Km(s).value("extended_f_row", ""), "auto");
      ASSERT_TRUE(p.InjectClickRect(SettledRect(p, "show_f13_f24")));
      // Both ends of the row are awaited, so a partly reported row does not count.
      s = StatusWhen(p, [](const json& st) { return KeyOf(st, "F13") && KeyOf(st, "F24"); });
      ASSERT_TRUE(KeyOf(s, "F24")) << Km(s).dump();
      EXPECT_EQ(Km(s).value("extended_f_row", ""), "shown");
      // Read while the player is still running, so the choice must be saved when the box is ticked
      // and not only on exit.
      const json cfg = json::parse(ReadAll(ProfileOf(home) / "session_config.json"), nullptr, false);
      EXPECT_EQ(cfg.value("keymap_f13_f24_row", ""), "shown") << cfg.dump();
      // The first player has to finish before the loop starts another on the same home.
      ASSERT_EQ(p.Request({{"cmd", "quit"}}).value("status", ""), "ok");
      EXPECT_EQ(p.WaitExit(30), 0);
    } else {
      EXPECT_EQ(Km(s).value("extended_f_row", ""), "shown");
      // No box is ticked in this run, so the row can come only from the saved choice. In the check
      // that follows, y grows downwards: the top of Escape must be greater than the bottom of F13.
      EXPECT_TRUE(KeyOf(s, "F13")) << "the row shows after the restart";
      // Escape moved down a row to make room for it.
      EXPECT_GT((*KeyOf(s, "Escape"))["rect"][1].get<double>(), (*KeyOf(s, "F13"))["rect"][3].get<double>());
    }
  }
}

}  // namespace
