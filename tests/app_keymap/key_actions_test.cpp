// Keyboard actions: chords with exact modifiers, alternates, requests for
// the next frame, suspension, the digit row by position, injected chords,
// chord queries and chord texts.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/keymap/chord_text.h"
#include "app/keymap/key_actions.h"
#include "app/keymap/keyboard_layout.h"
#include "app/keymap/keymap_file.h"
#include "ui/shell/key_layer.h"

using namespace VrKeys;

namespace {

// Every test starts from the US layout, the default keymap, no suspension source and no pending
// request. Input then goes in through Type or a request, and the results are read in the frame
// that follows.
class KeyActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the reset, so that the layout looked up afterwards follows the variable and not
    // the machine's keyboard.
    setenv("VESTREL_KEYBOARD_LAYOUT", "us", 1);
    keyboard_layout_detail::ResetForTests();
    ResetKeymap();
    // Lambdas installed by an earlier test can refer to its locals, which no longer exist. They
    // must be gone before the first frame below can call them.
    InstallKeySuspensionSources({});
    g_requested_actions.fill(-1);
    frame_ = 100;
    KeyActionsNewFrame(frame_);
  }
  // A key typed between two frames on a US keyboard, then the next frame.
  void Type(int glfw_key, int mods, const char* name = nullptr) {
    // Gives the same name for whatever key is asked. The default nullptr means no character, so
    // the key is reported by its position.
    auto names = [name](int, int) { return name; };
    // Press and release both arrive before the frame starts. The press still counts in that frame,
    // although the key is already up.
    RecordKeyEvent(glfw_key, 0, GLFW_PRESS, mods, names);
    RecordKeyEvent(glfw_key, 0, GLFW_RELEASE, mods, names);
    // Incremented first, so frame_ is the number of the running frame, which the popover and
    // injection tests compare with.
    KeyActionsNewFrame(++frame_);
  }
  void NextFrame() { KeyActionsNewFrame(++frame_); }
  int frame_ = 0;
};

}  // namespace

TEST_F(KeyActions, ModifiersMustMatchExactlyAndSuperBlocks) {
  // silent is an action that must not fire for this chord, mostly one on the same key with other
  // modifiers: plain E fires 28 and leaves 31, which needs Shift, quiet.
  struct Case {
    int glfw_key, mods;
    ActionID fires;
    ActionID silent;
  };
  const Case cases[] = {
      {GLFW_KEY_E, 0, 28, 31},                           // E: exposure, not the eraser
      {GLFW_KEY_E, GLFW_MOD_SHIFT, 31, 28},              // Shift+E: the eraser only
      {GLFW_KEY_E, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT, 83, 31},
      {GLFW_KEY_1, GLFW_MOD_SHIFT, 71, 91},
      {GLFW_KEY_1, GLFW_MOD_ALT, 77, 91},
      {GLFW_KEY_1, 0, 91, 77},
      {GLFW_KEY_KP_1, 0, 91, 71},                        // the review key's alternate
      {GLFW_KEY_SPACE, 0, 0, 97},
  };
  for (const Case& c : cases) {
    // Each call starts a new frame, so the 28 fired by the first row is gone when the second row
    // expects it silent.
    Type(c.glfw_key, c.mods);
    EXPECT_TRUE(IsActionPressed(c.fires)) << c.glfw_key << "/" << c.mods;
    EXPECT_FALSE(IsActionPressed(c.silent)) << c.glfw_key << "/" << c.mods;
  }
  Type(GLFW_KEY_E, GLFW_MOD_SUPER);
  EXPECT_FALSE(IsActionPressed(28));
  Type(GLFW_KEY_SPACE, GLFW_MOD_SUPER);
  EXPECT_FALSE(IsActionPressed(0)) << "Super blocks every chord";
  NextFrame();
  EXPECT_FALSE(IsActionPressed(28)) << "a press counts in its frame only";
}

TEST_F(KeyActions, AlternateChordFiresWhenThePrimaryIsUnbound) {
  // An empty chord keeps the entry but unbinds it, whereas the erase further down removes the
  // entry itself. Both forms have to be handled.
  g_shortcuts[Act::SetIn] = {};
  Type(GLFW_KEY_I, 0);
  EXPECT_TRUE(IsActionPressed(Act::SetIn));
  Type(GLFW_KEY_LEFT_BRACKET, 0);
  EXPECT_FALSE(IsActionPressed(Act::SetIn));
  g_shortcuts.erase(Act::SetOut);
  g_shortcuts_alt.erase(Act::SetOut);
  Type(GLFW_KEY_RIGHT_BRACKET, 0);
  EXPECT_FALSE(IsActionPressed(Act::SetOut)) << "a missing entry behaves as unbound";
}

// Escape is the second chord of "Toggle Fullscreen" but only ever leaves
// full screen: the action fires, but not as a way in.
TEST_F(KeyActions, EscapeTogglesFullscreenOnlyAsAWayOut) {
  struct Case {
    int glfw_key;
    bool pressed, besides_escape;
  } cases[] = {{GLFW_KEY_ESCAPE, true, false}, {GLFW_KEY_F11, true, true}, {GLFW_KEY_F10, false, false}};
  for (const Case& c : cases) {
    Type(c.glfw_key, 0);
    EXPECT_EQ(IsActionPressed(5), c.pressed) << c.glfw_key;
    EXPECT_EQ(IsActionPressedBesidesEscape(5), c.besides_escape) << c.glfw_key;
  }
  // A request comes without a key, so it also passes the check that leaves Escape out.
  RequestAction(5);
  NextFrame();
  EXPECT_TRUE(IsActionPressedBesidesEscape(5)) << "a request is no Escape";
}

TEST_F(KeyActions, RequestsFireOnceInTheNextFrameAndNotWhileSuspended) {
  // Asked in frame 100, the request fires in 101 and is over in 102.
  RequestAction(Act::ToggleLoop);
  EXPECT_FALSE(IsActionPressed(Act::ToggleLoop)) << "not in the frame that asked";
  NextFrame();
  EXPECT_TRUE(IsActionPressed(Act::ToggleLoop));
  NextFrame();
  EXPECT_FALSE(IsActionPressed(Act::ToggleLoop)) << "exactly once";
  bool window_open = true;
  KeySuspensionSources s;
  // Captures by reference, so clearing window_open later ends the suspension without installing
  // the sources again.
  s.keymap_window_shown = [&] { return window_open; };
  InstallKeySuspensionSources(s);
  RequestAction(Act::ToggleLoop);
  NextFrame();
  EXPECT_FALSE(IsActionPressed(Act::ToggleLoop)) << "a request due while the keymap window is open is dropped";
  window_open = false;
  // The suspended request was not put off: it stays silent once the window is closed.
  NextFrame();
  EXPECT_FALSE(IsActionPressed(Act::ToggleLoop));
  RequestAction(kActionCount);  // outside the table: ignored
}

// Each row sets one source and leaves the others empty, so every condition has to suspend on its
// own and unset callbacks have to be accepted.
TEST_F(KeyActions, SuspensionSourcesInTheirOrder) {
  struct Case {
    const char* what;
    KeySuspensionSources s;
  };
  bool on = true;
  auto yes = [&] { return on; };
  std::vector<Case> cases(7);
  cases[0] = {"keymap window", {}};
  cases[0].s.keymap_window_shown = yes;
  cases[1] = {"theme menu", {}};
  cases[1].s.theme_menu_open = yes;
  cases[2] = {"view-mode popover last frame", {}};
  // Reads the fixture's counter when called, so the popover always counts as drawn in the running
  // frame.
  cases[2].s.view_mode_popover_frame = [&] { return frame_; };
  cases[3] = {"text input", {}};
  cases[3].s.text_input_wanted = yes;
  cases[4] = {"notices text", {}};
  cases[4].s.notices_text_active = yes;
  cases[5] = {"chat image stroke", {}};
  cases[5].s.chat_image_stroke_selected = yes;
  cases[6] = {"recording", {}};
  // An action id here means a chord is being recorded for it; kNoAction, used at the end of the
  // test, means none is and does not suspend.
  cases[6].s.recording_action = [] { return ActionID(3); };
  for (const Case& c : cases) {
    InstallKeySuspensionSources(c.s);
    Type(GLFW_KEY_SPACE, 0);
    EXPECT_TRUE(KeyboardShortcutsSuspended()) << c.what;
    EXPECT_FALSE(IsActionPressed(0)) << c.what;
  }
  KeySuspensionSources popover;
  // A fixed copy, unlike the live counter above. Seven typed keys brought frame_ from 100 to 107,
  // so 108 is still suspended and 109 is free again.
  const int drawn = frame_;
  popover.view_mode_popover_frame = [&] { return drawn; };
  InstallKeySuspensionSources(popover);
  NextFrame();
  EXPECT_TRUE(KeyboardShortcutsSuspended()) << "the frame after the popover";
  NextFrame();
  EXPECT_FALSE(KeyboardShortcutsSuspended());
  KeySuspensionSources idle;
  idle.recording_action = [] { return kNoAction; };
  InstallKeySuspensionSources(idle);
  Type(GLFW_KEY_SPACE, 0);
  EXPECT_TRUE(IsActionPressed(0));
}

TEST_F(KeyActions, DigitRowMatchesByPhysicalKey) {
  // On this layout the 6 key types "-" and is reported as Minus.
  g_shortcuts[50] = {K6};
  g_shortcuts[51] = {Minus};
  // The name "-" makes the key report as Minus, while its recorded origin stays K6. Matching by
  // origin fires 50 and holds back 51.
  Type(GLFW_KEY_6, 0, "-");
  EXPECT_TRUE(IsActionPressed(50)) << "the chord on 6 fires on the physical 6 key";
  EXPECT_FALSE(IsActionPressed(51)) << "a Minus that came from the 6 key does not count";
  Type(GLFW_KEY_MINUS, 0, "-");
  EXPECT_TRUE(IsActionPressed(51));
  EXPECT_FALSE(IsActionPressed(50));
}

TEST_F(KeyActions, PressActionChordQueuesThePrimaryChord) {
  g_on_chord_injected = nullptr;
  // Static, so that the lambda can reach it without a capture. It keeps its value between runs,
  // hence the assignment of -1 on its own line.
  static int marked;
  marked = -1;
  g_on_chord_injected = [](int f) { marked = f; };
  // Only queues the chord and returns true; the press itself shows up in the next frame.
  EXPECT_TRUE(PressActionChord(Act::ToggleContactSheet));  // Ctrl+Shift+L
  EXPECT_EQ(marked, frame_) << "injected input is marked with its frame";
  // Kept because frame_ moves on, while the last check needs the frame of the one successful
  // injection.
  const int pressed_at = frame_;
  NextFrame();
  EXPECT_TRUE(IsActionPressed(Act::ToggleContactSheet));
  EXPECT_FALSE(IsActionPressed(Act::ShuttleForward)) << "plain L is another chord";
  const HeldModifiers held = HeldModifiersNow();
  EXPECT_TRUE(held.ctrl && held.shift && !held.alt);
  NextFrame();
  EXPECT_FALSE(IsActionPressed(Act::ToggleContactSheet));
  // An unbound primary: nothing queued, even with a bound alternate.
  g_shortcuts[Act::SetIn] = {};
  EXPECT_FALSE(PressActionChord(Act::SetIn));
  NextFrame();
  EXPECT_TRUE(Keys().Presses().empty());
  EXPECT_EQ(marked, pressed_at) << "an unbound chord marks nothing";
  // The hook is global and would otherwise still be called by injections in later tests.
  g_on_chord_injected = nullptr;
}

// Needs no fixture: the chord searches take their maps as arguments and get the defaults, whatever
// other tests did to g_shortcuts.
TEST(KeyChords, ChordsOnKeyBesidesAndRawUses) {
  const ShortcutMap& p = DefaultShortcuts();
  const ShortcutMap& a = DefaultSecondaryShortcuts();
  // The flags after the key are Ctrl, Shift and Alt. Shift+E itself, action 31, is left out of the
  // result, so 28 and 83 remain.
  std::vector<ChordOnKey> e = ChordsOnKeyBesides(p, a, {E, false, true, false});
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].action, 28) << "plain E first (fewest modifiers)";
  EXPECT_EQ(e[1].action, 83) << "then Ctrl+Shift+E";
  // Plain 1 is the chord asked about, so 91 is missing from the list. The two others have one
  // modifier each, and Shift comes before Alt.
  std::vector<ChordOnKey> one = ChordsOnKeyBesides(p, a, {K1});
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].action, 71) << "Shift+1";
  EXPECT_EQ(one[1].action, 77) << "then Alt+1";
  EXPECT_TRUE(ChordsOnKeyBesides(p, a, {}).empty());

  // Action 3 is Set In Point, the same job as the raw use of this key, so nothing is listed for
  // it. With kNoAction the use does appear.
  EXPECT_TRUE(RawUsesOfChord({LeftBracket}, 3).empty());
  EXPECT_EQ(RawUsesOfChord({LeftBracket}, kNoAction),
            std::vector<std::string>{"set the in point (timeline under the mouse)"});
  EXPECT_EQ(RawUsesOfChord({RightArrow, false, true, false}, 1),
            std::vector<std::string>{"step ten frames forward"});
  EXPECT_TRUE(RawUsesOfChord({}, kNoAction).empty());
  EXPECT_EQ(RawKeyUses().size(), 21u);

  ActionID hit = kNoAction;
  bool second = false;
  EXPECT_TRUE(FindChordConflict(p, a, {I}, 69, &hit, &second));
  EXPECT_EQ(hit, 3);
  EXPECT_TRUE(second) << "I is Set In Point's alternate";
  EXPECT_FALSE(FindChordConflict(p, a, {I}, 3, &hit, &second)) << "the assigned action itself is no conflict";
  // An exact count, like the 21 raw uses above: adding or removing a default entry means changing
  // the number here.
  EXPECT_EQ(DefaultShortcuts().size(), 111u);
  EXPECT_EQ(ActionLabel(95), "A/B View: Difference (A in Gray, Changes in Color)");
}

TEST_F(KeyActions, ChordAndShortcutTexts) {
  const KeyboardLayout us = ReferenceKeyboardLayout(kLayoutUs);
  const KeyboardLayout fr = ReferenceKeyboardLayout(kLayoutFrench);
  // A copy, so that setting the flag leaves the shared names, used by the other rows, as they are.
  ModifierNames alt_first = UiModifierNames();
  alt_first.alt_first = true;
  struct Case {
    Shortcut chord;
    const KeyboardLayout* layout;
    const ModifierNames* names;
    const char* text;
  };
  const Case cases[] = {
      {{F13, true, true, true}, &us, &UiModifierNames(), "Ctrl+Shift+Alt+F13"},
      {{F13, true, true, true}, &us, &alt_first, "Alt+Shift+Ctrl+F13"},
      {{}, &us, &UiModifierNames(), "Unbound"},
      {{A}, &fr, &UiModifierNames(), "A"},
      {{K1}, &fr, &UiModifierNames(), "1"},
      {{LeftBracket}, &us, &UiModifierNames(), "["},
      {{Keypad1}, &us, &UiModifierNames(), "Keypad1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChordText(c.chord, *c.layout, InterfaceKeyNames(), *c.names), c.text) << c.text;

  EXPECT_EQ(GetShortcutString(0), "Space");
  // Action 16 has no chord. One function says so in words, the other gives an empty text.
  EXPECT_EQ(GetShortcutString(16), "Unbound");
  EXPECT_EQ(GetShortcutStringAtLevel(16), "");
  // Primary first, then the alternate. Once the primary is cleared below, "I" stands alone without
  // the separator.
  EXPECT_EQ(GetShortcutString(3), "[  or  I");
  EXPECT_EQ(FullscreenShortcutString(false), "F11  or  Escape");
  EXPECT_EQ(FullscreenShortcutString(true), "F11");
  EXPECT_EQ(NoteStepShortcutString(), "Ctrl+LeftArrow / Ctrl+RightArrow");
  EXPECT_EQ(PaintToolShortcut(3, 1), "Shift+T") << "Tool: Circle is unbound: Tool: Shape";
  EXPECT_EQ(PaintToolShortcut(0, 0), "Shift+W");
  // An unknown tool number still gets a chord text instead of failing.
  EXPECT_EQ(PaintToolShortcut(99, 0), "Shift+Q");
  // 106 is the circle's own action: once bound, its chord replaces the Shift+T that the same call
  // gave above.
  g_shortcuts[106] = {C, false, true, true};
  EXPECT_EQ(PaintToolShortcut(3, 1), "Shift+Alt+C");
  g_shortcuts[Act::ToggleFullscreen] = {};
  EXPECT_EQ(FullscreenShortcutString(false), "Escape");
  EXPECT_EQ(FullscreenShortcutString(true), "");
  g_shortcuts[Act::SetIn] = {};
  EXPECT_EQ(GetShortcutString(Act::SetIn), "I");
  g_shortcuts.erase(40);
  // Must come before GetShortcutString, which inserts an empty entry for a missing action: the
  // count is 0 after this call and 1 after the other.
  EXPECT_EQ(GetShortcutStringAtLevel(40), "");
  EXPECT_EQ(g_shortcuts.count(40), 0u) << "the level text inserts nothing";
  EXPECT_EQ(GetShortcutString(40), "Unbound");
  EXPECT_EQ(g_shortcuts.count(40), 1u);
}
