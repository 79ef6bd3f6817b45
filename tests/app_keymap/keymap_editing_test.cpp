// The keymap window's editing rules without a window: recording a key,
// conflicts and their answers, unbinding a key everywhere, the F13-F24 row
// setting, the export name and the list's search; and the drawn keyboard's
// geometry and what a key stands for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/keymap/keyboard_layout.h"
#include "app/keymap/keymap_editing.h"
#include "app/keymap/keymap_file.h"
#include "app/keymap/visual_keyboard.h"
#include "ui/shell/key_layer.h"

using namespace VrKeys;

namespace {

// Builds the expected chord from a key and a kMod bit mask; each mask test turns into a bool, so
// Ch(F, kModAlt) is F with only alt set. Super has no place here: kModSuper in the mask would be
// dropped without notice.
Shortcut Ch(std::int32_t key, int mods = 0) {
  Shortcut s;
  s.key = key;
  s.ctrl = mods & kModCtrl;
  s.shift = mods & kModShift;
  s.alt = mods & kModAlt;
  return s;
}

// Runs the editing functions on a bare state and counts what they ask to have saved. The state and
// counters are new for each test, but the keymaps are globals, so SetUp has to put them back.
class KeymapEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable is set before the layout state is reset, so whatever reads the layout
    // afterwards finds "us" and not the layout of the machine running the tests.
    setenv("VESTREL_KEYBOARD_LAYOUT", "us", 1);
    keyboard_layout_detail::ResetForTests();
    ResetKeymap();
    // The effects only count, so a test can tell how often a save was requested without any file
    // being written through them. They capture the fixture, which owns fx_ and so lives as long as
    // they do.
    fx_.save_keymap = [this] { ++keymap_saves_; };
    fx_.save_session_config = [this] { ++config_saves_; };
  }
  // Arms one cell for recording by setting the state directly. It leaves a pending conflict alone,
  // so a test that needs none must have cleared it.
  void Record(ActionID id, bool secondary) {
    st_.recording = id;
    st_.recording_secondary = secondary;
  }
  KeymapEditState st_;
  KeymapEditEffects fx_;
  int keymap_saves_ = 0, config_saves_ = 0;
};

// Escape and Backspace have their special meaning only without modifiers: bare Escape cancels,
// Shift+Escape is stored as a chord. Each row starts again from the defaults, so no row depends on
// what an earlier one assigned.
TEST_F(KeymapEditing, RecordingAKeyCancelsUnbindsOrAssigns) {
  struct Case {
    const char* what;
    ActionID action;
    bool secondary;
    std::int32_t key;
    int mods;
    RecordOutcome outcome;
    Shortcut after;      // the cell's chord afterwards
    // An ignored press leaves the cell armed, so the next key can still be recorded; every other
    // outcome in the table ends the recording.
    bool still_recording;
    int saves;
  };
  const Case cases[] = {
      {"Alt+F on its own action is no conflict", Act::ZoomFitMenu, false, F, kModAlt, RecordOutcome::Assigned,
       Ch(F, kModAlt), false, 1},
      {"Escape alone cancels", Act::ZoomFitMenu, false, Escape, 0, RecordOutcome::Cancelled, Ch(F, kModAlt), false, 0},
      {"Backspace alone unbinds", Act::ZoomFitMenu, false, Backspace, 0, RecordOutcome::Unbound, Shortcut{}, false, 1},
      {"Super held is ignored", Act::ZoomFitMenu, false, G, kModSuper | kModCtrl, RecordOutcome::Ignored,
       Ch(F, kModAlt), true, 0},
      {"Shift+Escape is a chord", Act::ZoomFitMenu, false, Escape, kModShift, RecordOutcome::Assigned,
       Ch(Escape, kModShift), false, 1},
      {"Ctrl+Backspace is a chord", Act::ZoomFitMenu, true, Backspace, kModCtrl, RecordOutcome::Assigned,
       Ch(Backspace, kModCtrl), false, 1},
      {"a free key on the alternate", Act::SetIn, true, F7, kModCtrl | kModShift, RecordOutcome::Assigned,
       Ch(F7, kModCtrl | kModShift), false, 1},
  };
  for (const Case& c : cases) {
    ResetKeymap();
    // The counter belongs to the fixture and would add up over the rows; cleared here, it holds
    // the saves of this one press, 0 or 1.
    keymap_saves_ = 0;
    Record(c.action, c.secondary);
    EXPECT_EQ(RecordKeyPress(st_, c.key, c.mods, fx_), c.outcome) << c.what;
    const Shortcut now = c.secondary ? g_shortcuts_alt[c.action] : g_shortcuts[c.action];
    // Only outcomes that write the map are compared with `after`. Cancelled and Ignored must leave
    // the cell as it was, and since the row began with a reset, that is the default chord.
    if (c.outcome != RecordOutcome::Cancelled && c.outcome != RecordOutcome::Ignored)
      EXPECT_EQ(now, c.after) << c.what;
    else
      EXPECT_EQ(now, c.secondary ? DefaultSecondaryShortcuts().at(c.action) : DefaultShortcuts().at(c.action)) << c.what;
    EXPECT_EQ(st_.recording != kNoAction, c.still_recording) << c.what;
    EXPECT_EQ(keymap_saves_, c.saves) << c.what;
    // No row takes another action's chord, so nothing may be left waiting for an answer. The first
    // row shows the edge: Alt+F is taken, but by the very action being recorded.
    EXPECT_EQ(st_.pending.target, kNoAction) << c.what;
  }
  // Nothing records: a press does nothing.
  st_.recording = kNoAction;
  EXPECT_EQ(RecordKeyPress(st_, Q, 0, fx_), RecordOutcome::Ignored);
}

TEST_F(KeymapEditing, AConflictWaitsThenReassignOrCancel) {
  // T is "Toggle Timeline (Fullscreen)"'s.
  Record(Act::PlayPause, false);
  // A taken chord is parked in `pending` together with its present owner, and the popup is
  // requested. Both maps and the save count stay as they were until CancelPending or
  // ReassignPending gives the answer.
  EXPECT_EQ(RecordKeyPress(st_, T, 0, fx_), RecordOutcome::Conflict);
  EXPECT_TRUE(st_.open_conflict_popup);
  EXPECT_EQ(st_.pending.target, Act::PlayPause);
  EXPECT_EQ(st_.pending.conflicting, Act::ToggleTimeline);
  EXPECT_FALSE(st_.pending.conflicting_secondary);
  EXPECT_EQ(g_shortcuts[Act::PlayPause], Ch(Space)) << "nothing changes before the answer";
  EXPECT_EQ(keymap_saves_, 0);

  // Cancelling only drops the parked chord. Since the conflict changed no map, there is nothing to
  // restore: T and Space are still with their old owners.
  CancelPending(st_);
  EXPECT_EQ(st_.pending.target, kNoAction);
  EXPECT_EQ(g_shortcuts[Act::ToggleTimeline], Ch(T));
  EXPECT_EQ(g_shortcuts[Act::PlayPause], Ch(Space));

  // AssignChord reports a taken chord by returning false and fills `pending` for the
  // ReassignPending below, here without a key press or a recording cell.
  ASSERT_FALSE(AssignChord(st_, Act::PlayPause, false, Ch(T), fx_));
  ReassignPending(st_, fx_);
  EXPECT_EQ(g_shortcuts[Act::PlayPause], Ch(T));
  EXPECT_EQ(g_shortcuts[Act::ToggleTimeline].key, 0) << "the old owner is left unbound";
  // One save covers both changes, the new binding and the old owner's loss. The earlier conflict
  // and cancel added none, or the count would be higher.
  EXPECT_EQ(keymap_saves_, 1);
  EXPECT_EQ(st_.pending.target, kNoAction);

  // A conflict with an alternate chord unbinds only that alternate.
  const Shortcut in_alt = g_shortcuts_alt[Act::SetIn];
  // The rest needs a real alternate to collide with. With key 0 the chord would be the unbound
  // one, which belongs to no action, and the case would prove nothing.
  ASSERT_NE(in_alt.key, 0);
  const Shortcut in_pri = g_shortcuts[Act::SetIn];
  ASSERT_FALSE(AssignChord(st_, Act::ToggleLoop, true, in_alt, fx_));
  // This flag describes the owner's cell, not the target's: it sends the unbinding to Set In's
  // alternate, while its primary, copied above, must survive.
  EXPECT_TRUE(st_.pending.conflicting_secondary);
  EXPECT_EQ(st_.pending.conflicting, Act::SetIn);
  ReassignPending(st_, fx_);
  EXPECT_EQ(g_shortcuts_alt[Act::ToggleLoop], in_alt);
  EXPECT_EQ(g_shortcuts_alt[Act::SetIn].key, 0);
  EXPECT_EQ(g_shortcuts[Act::SetIn], in_pri);

  // Reassign without a pending chord changes nothing.
  const ShortcutMap before = g_shortcuts;
  // The previous reassign emptied `pending`, so this call has no target. Comparing the whole map
  // also catches a stray entry made for kNoAction.
  ReassignPending(st_, fx_);
  EXPECT_EQ(g_shortcuts, before);
}

TEST_F(KeymapEditing, UnbindKeyClearsEveryEqualChord) {
  // Written straight into the map because AssignChord would stop at the conflict. Space now sits
  // on two cells, the default primary of Play/Pause and this alternate, which gives the count of 2
  // below.
  g_shortcuts_alt[Act::ToggleLoop] = Ch(Space);
  EXPECT_EQ(UnbindChordEverywhere(Ch(Space), fx_), 2);
  EXPECT_EQ(g_shortcuts[Act::PlayPause].key, 0);
  EXPECT_EQ(g_shortcuts_alt[Act::ToggleLoop].key, 0);
  // The save is made once per call and not per cell: two chords were cleared, one save was asked
  // for.
  EXPECT_EQ(keymap_saves_, 1);
  // Shift+Space is another chord: nothing on it, nothing saved.
  EXPECT_EQ(UnbindChordEverywhere(Ch(Space, kModShift), fx_), 0);
  EXPECT_EQ(keymap_saves_, 1);
  // Unbound cells also hold key 0, so a plain comparison would match all of them and count them as
  // cleared.
  EXPECT_EQ(UnbindChordEverywhere(Shortcut{}, fx_), 0) << "the unbound chord is never a key";
}

// The setting has three values: 0 follows the chords, 1 shows the row, 2 hides it. The stored
// value and what is shown can differ, so the test checks both.
TEST_F(KeymapEditing, ExtendedFRowSettingFollowsChordsAndTheBox) {
  st_.extended_f_row = 2;
  EXPECT_FALSE(ExtendedFRowShown(st_));
  // Assigning can also change the row setting. A chord on a hidden F13-F24 key would be invisible,
  // so 2 goes back to 0, and that is saved through the session configuration's callback, apart
  // from the keymap's.
  ASSERT_TRUE(AssignChord(st_, Act::ToggleLoop, false, Ch(F15), fx_));
  EXPECT_EQ(st_.extended_f_row, 0) << "a chord on F15 while hidden brings the row back to automatic";
  EXPECT_EQ(config_saves_, 1);
  EXPECT_TRUE(ExtendedFRowShown(st_)) << "automatic shows it: a chord is on it";
  // A chord elsewhere leaves a hidden row hidden.
  st_.extended_f_row = 2;
  // F12 is the last key before the extended row, so this pins the lower edge of the range: the
  // setting stays 2 and no configuration save is added.
  ASSERT_TRUE(AssignChord(st_, Act::ToggleMute, false, Ch(F12, kModAlt), fx_));
  EXPECT_EQ(st_.extended_f_row, 2);
  EXPECT_EQ(config_saves_, 1);

  // The box stores 0 when it agrees with automatic, else its own choice.
  ResetKeymap();
  st_.extended_f_row = 0;
  EXPECT_FALSE(ExtendedFRowShown(st_));
  // Nothing is bound on the row, so automatic means hidden. Ticking the box disagrees and gives 1;
  // leaving it clear agrees and gives 0. With F20 bound below, automatic means shown and the
  // answers turn round: clear gives 2, ticked gives 0.
  EXPECT_EQ(ExtendedFRowSettingFor(st_, true), 1);
  EXPECT_EQ(ExtendedFRowSettingFor(st_, false), 0);
  g_shortcuts[Act::ToggleLoop] = Ch(F20);
  EXPECT_EQ(ExtendedFRowSettingFor(st_, false), 2);
  EXPECT_EQ(ExtendedFRowSettingFor(st_, true), 0);
  // A pending chord on the row shows it whatever the setting.
  ResetKeymap();
  st_.extended_f_row = 2;
  st_.pending.target = Act::ToggleLoop;
  st_.pending.chord = Ch(F24);
  // No bound chord is on the row and the setting says hidden, so only the pending F24 can make
  // this true.
  EXPECT_TRUE(ExtendedFRowShown(st_));

  // Each text is turned into its value and back, so a written setting reads as the same one. The
  // first element spells out its type so that the list's type can be deduced; the others follow
  // it.
  for (const auto& [text, value] : {std::pair<const char*, int>{"auto", 0}, {"shown", 1}, {"hidden", 2}}) {
    EXPECT_EQ(ExtendedFRowFromText(text), value);
    EXPECT_STREQ(ExtendedFRowText(value), text);
  }
  EXPECT_EQ(ExtendedFRowFromText("Shown"), 0) << "anything else reads as automatic";
}

// Trailing newlines and slashes go first, then ".json" is added: "/tmp/keys/\n" becomes
// "/tmp/keys" and then "/tmp/keys.json". The extension may stand before another one, as in
// ".json.bak", but its case counts, so ".JSON" gets a second one. A path with nothing left stays
// empty instead of becoming ".json".
TEST(KeymapExportPath, AddsJsonUnlessPresentAndDropsTrailers) {
  const std::pair<const char*, const char*> cases[] = {
      {"/tmp/keys", "/tmp/keys.json"},
      {"/tmp/keys.json.bak", "/tmp/keys.json.bak"},
      {"/tmp/keys.json", "/tmp/keys.json"},
      {"/tmp/keys/\n", "/tmp/keys.json"},
      {"/tmp/a.JSON", "/tmp/a.JSON.json"},
      {"\n", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(KeymapExportPath(in), out) << in;
}

TEST_F(KeymapEditing, ListRowsFollowTheSearchAndTheLevel) {
  // Stands in for the displayed shortcut text. It differs from Play/Pause's real chord, Space, so
  // the "shift+q" match below can come only from this callback and not from the keymap.
  const auto text = [](ActionID id) { return id == Act::PlayPause ? std::string("Ctrl+Shift+Q") : std::string(); };
  const std::vector<ActionID> all = KeymapListRows("", false, text);
  EXPECT_EQ(all.size(), size_t(kActionCount));
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  // The second argument keeps only the essential level, which leaves out exactly one action,
  // View/Edit's. A new action kept out of that level changes this count.
  const std::vector<ActionID> essential = KeymapListRows("", true, text);
  EXPECT_EQ(essential.size(), size_t(kActionCount - 1));
  EXPECT_EQ(std::find(essential.begin(), essential.end(), Act::ViewEdit), essential.end());

  // By label, folded and trimmed; by the shortcut's text.
  EXPECT_EQ(KeymapListRows("  PLAY/pause ", false, text), std::vector<ActionID>{Act::PlayPause});
  EXPECT_EQ(KeymapListRows("shift+q", false, text), std::vector<ActionID>{Act::PlayPause});
  EXPECT_TRUE(KeymapListRows("no action is called this", false, text).empty());
  // The Preferences search's synonyms: "wipe" finds every A/B action.
  const std::vector<ActionID> wipe = KeymapListRows("wipe", false, text);
  // The label named here does not contain "wipe" and the callback gives no text for it, so only
  // the synonyms can bring the row in.
  EXPECT_NE(std::find(wipe.begin(), wipe.end(), 71), wipe.end()) << "A/B View: A Alone";
  EXPECT_NE(std::find(wipe.begin(), wipe.end(), 73), wipe.end());
}

// Positions are in units of one plain key. On ANSI the main block ends at x 15 in each row:
// Backspace 13 + 2, Backslash 13.5 + 1.5, Enter 12.75 + 2.25. A changed width must keep these
// sums.
TEST(VisualKeyboard, GeometryOfTheLayouts) {
  const auto at = [](const std::vector<VisualKey>& keys, std::int32_t key) {
    for (const VisualKey& k : keys)
      if (k.key == key) return k;
    // A missing key is reported as -1 and not 0, because 0 is a real code here: the Mac's fn key
    // carries it and is looked up below.
    return VisualKey{-1};
  };
  const auto ansi = VisualKeyboardKeys(false, false, 1);
  EXPECT_EQ(at(ansi, Oem102).key, -1) << "ANSI has no world key";
  struct Expect {
    std::int32_t key;
    float x, y, w, h;
  };
  for (const Expect& e : {Expect{Escape, 0, 0, 1, 1}, {F5, 6.5f, 0, 1, 1}, {Backspace, 13, 1.25f, 2, 1},
                          {Backslash, 13.5f, 2.25f, 1.5f, 1}, {Enter, 12.75f, 3.25f, 2.25f, 1},
                          {LeftShift, 0, 4.25f, 2.25f, 1}, {Space, 3.75f, 5.25f, 6.25f, 1},
                          {KeypadAdd, 21.5f, 2.25f, 1, 2}, {Keypad0, 18.5f, 5.25f, 2, 1}, {M, 8.25f, 4.25f, 1, 1}}) {
    const VisualKey k = at(ansi, e.key);
    // Exact comparison of floats works because these expected values are multiples of a quarter,
    // which a float holds without rounding.
    EXPECT_EQ(k.x, e.x) << KeyName(e.key);
    EXPECT_EQ(k.y, e.y) << KeyName(e.key);
    EXPECT_EQ(k.w, e.w) << KeyName(e.key);
    EXPECT_EQ(k.h, e.h) << KeyName(e.key);
  }
  // ISO: the stepped Enter, the short left Shift and the world key.
  const auto iso = VisualKeyboardKeys(true, false, 1);
  const VisualKey enter = at(iso, Enter);
  EXPECT_TRUE(enter.stepped);
  EXPECT_EQ(enter.x, 13.5f);
  EXPECT_EQ(enter.y, 2.25f);
  EXPECT_EQ(enter.h, 2);
  // The lower part of the stepped Enter starts a quarter further right and still ends at the
  // block's edge: 13.75 + 1.25 = 15.
  EXPECT_EQ(enter.lower_x, 13.75f);
  EXPECT_EQ(enter.lower_w, 1.25f);
  // Enter's upper part takes the place at 13.5, 2.25 where ANSI has Backslash, so that key moves
  // down a row.
  EXPECT_EQ(at(iso, Backslash).y, 3.25f);
  EXPECT_EQ(at(iso, LeftShift).w, 1.25f);
  // The world key fills what the short Shift gives up: 1.25 + 1 = 2.25, where the ANSI Shift
  // ended, so the letters after it need not move.
  EXPECT_EQ(at(iso, Oem102).x, 1.25f);
  // The F13-F24 row pushes every other key down by one.
  const auto frow = VisualKeyboardKeys(false, true, 1);
  EXPECT_EQ(frow.size(), ansi.size() + 12);
  EXPECT_EQ(at(frow, F21).x, 11);
  // The row's keys are only 0.8 high, yet the rest moves by a whole unit, as Space going from 5.25
  // to 6.25 shows.
  EXPECT_EQ(at(frow, F21).h, 0.8f);
  EXPECT_EQ(at(frow, Space).y, 6.25f);
  // The Mac bottom row: fn (code 0), no right Super or Menu.
  const auto mac = VisualKeyboardKeys(false, false, 2);
  EXPECT_EQ(at(mac, 0).w, 1.25f);
  EXPECT_EQ(at(mac, RightSuper).key, -1);
  EXPECT_EQ(at(mac, Menu).key, -1);
  EXPECT_EQ(at(mac, Space).x, 5.25f);
  EXPECT_EQ(at(mac, Space).w, 6.5f);
}

// A key shows either one character or two: with `two` false only `one` is filled, with it true
// only `upper` and `lower`. The shifted character is the upper one, hence "1" over "&" on the
// French key.
TEST(VisualKeyboard, CharacterCapsFollowTheLayout) {
  const KeyboardLayout us = ReferenceKeyboardLayout(kLayoutUs);
  const KeyboardLayout fr = ReferenceKeyboardLayout(kLayoutFrench);
  struct Case {
    const char* what;
    const KeyboardLayout* layout;
    std::int32_t key;
    bool two;
    std::string one, upper, lower;
  };
  const Case cases[] = {
      {"a US letter", &us, Q, false, "Q", "", ""},
      {"a French letter at Q", &fr, Q, false, "A", "", ""},
      {"a US digit with its symbol", &us, K1, true, "", "!", "1"},
      {"a French digit under its symbol", &fr, K1, true, "", "1", "&"},
      {"a US bracket", &us, LeftBracket, true, "", "{", "["},
  };
  for (const Case& c : cases) {
    const CharKeyCap cap = CharKeyCapOf(*c.layout, c.key);
    EXPECT_EQ(cap.two, c.two) << c.what;
    EXPECT_EQ(cap.one, c.one) << c.what;
    EXPECT_EQ(cap.upper, c.upper) << c.what;
    EXPECT_EQ(cap.lower, c.lower) << c.what;
  }
  // The AltGr character is kept apart from the others, so a letter with a single cap can still
  // carry one.
  EXPECT_TRUE(CharKeyCapOf(us, E).altgr.empty());
  EXPECT_FALSE(CharKeyCapOf(fr, E).altgr.empty()) << "the French E carries the euro sign";
}

// Letters are bound by what they print and digits by where they sit, so a drawn key and the key it
// assigns can differ. The fixture is needed because the tooltip and the action list read the
// global keymaps.
TEST_F(KeymapEditing, VisualKeysStandForTheLayoutsKeyAndListWhatIsOnIt) {
  const KeyboardLayout us = ReferenceKeyboardLayout(kLayoutUs);
  const KeyboardLayout fr = ReferenceKeyboardLayout(kLayoutFrench);
  EXPECT_EQ(VisualKeyAssignKey(us, Q), Q);
  EXPECT_EQ(VisualKeyAssignKey(fr, Q), A) << "the French key at Q prints a";
  EXPECT_EQ(VisualKeyAssignKey(fr, K1), K1) << "digits go by position";
  // 0 means the drawn key cannot be bound, which agrees with recording, where a press with Super
  // held is ignored.
  EXPECT_EQ(VisualKeyAssignKey(us, LeftSuper), 0);
  EXPECT_EQ(VisualKeyAssignKey(us, 0), 0);

  // Shift+E is the eraser; E alone shows under "With other modifiers".
  const std::vector<VisualKey> keys = VisualKeyboardKeys(false, false, 1);
  VisualKey e{};
  for (const VisualKey& k : keys)
    if (k.key == E) e = k;
  EXPECT_EQ(ActionsOnChord(Ch(E, kModShift)), std::vector<std::string>{"Toggle Eraser Tool"});
  // The three flags are Ctrl, Shift and Alt as held on the drawn keyboard. Only parts of the text
  // are searched for, so other lines of the tooltip may change without breaking this.
  const std::string tip = VisualKeyTooltip(us, e, false, true, false);
  EXPECT_NE(tip.find("Shift+E does:\n  Toggle Eraser Tool"), std::string::npos) << tip;
  EXPECT_NE(tip.find("With other modifiers:\n  E: Toggle Exposure Mode (Drag L/R)"), std::string::npos) << tip;
  const std::string free_tip = VisualKeyTooltip(us, e, true, true, true);
  EXPECT_NE(free_tip.find("Ctrl+Shift+Alt+E is free"), std::string::npos) << free_tip;
  // An alternate chord is named as one.
  const Shortcut in_alt = g_shortcuts_alt[Act::SetIn];
  bool found = false;
  // The list may hold several actions, so any match is enough; the comparison is evaluated before
  // the |=.
  for (const std::string& s : ActionsOnChord(in_alt)) found |= s == "Set In Point (alternate)";
  EXPECT_TRUE(found);
}

}  // namespace
