/*
 * Holds the table of actions with their default chords and decides which actions fire in the
 * current frame. KeyActionsNewFrame comes first in a frame: it stores the frame number and moves
 * the key tracker on, and the press tests then read both. An action fires through a request
 * stamped with the current frame number, or through a tracked press that matches its primary or
 * alternate chord; suspension blocks both ways. The live chord maps start empty here, and the
 * press tests read those, not the default maps. The search functions serve rebinding: they find
 * who else holds a chord or its key, and which fixed key uses it meets.
 */
#include "app/keymap/key_actions.h"

#include <algorithm>

#include "app/keymap/keyboard_layout.h"
#include "media/redraw.h"
#include "ui/shell/key_layer.h"

using namespace VrKeys;

ShortcutMap g_shortcuts;
ShortcutMap g_shortcuts_alt;
// For each action, the frame in which its request fires. The fill with -1 matters because the
// frame counter starts at 0: zeros would make every action count as requested in frame 0.
std::array<int, kActionCount> g_requested_actions = [] {
  std::array<int, kActionCount> a{};
  a.fill(-1);
  return a;
}();

void (*g_on_chord_injected)(int frame) = nullptr;

namespace {

struct ActionRow {
  ActionID id;
  const char* label;
  Shortcut primary;
};

// These helpers fill Shortcut in its member order of key, ctrl, shift, alt, so Sh(E) is Shift+E
// and CS(P) is Ctrl+Shift+P. Reordering the bool members would silently change the default chords.
constexpr Shortcut Pl(std::int32_t key) { return {key, false, false, false}; }
constexpr Shortcut Sh(std::int32_t key) { return {key, false, true, false}; }
constexpr Shortcut Ct(std::int32_t key) { return {key, true, false, false}; }
constexpr Shortcut Al(std::int32_t key) { return {key, false, false, true}; }
constexpr Shortcut CS(std::int32_t key) { return {key, true, true, false}; }
constexpr Shortcut Un() { return {}; }

// One row for each id from 0 to 110. A missing row would still compile, as a zeroed one with id 0
// and a null label that g_action_names would then try to copy into a string. A new action needs
// kActionCount raised with its row, and kNoAction moved too, since it equals the first free id.
const ActionRow kActions[kActionCount] = {
    {0, "Play/Pause", Pl(Space)},
    {1, "Next Frame", Pl(RightArrow)},
    {2, "Previous Frame", Pl(LeftArrow)},
    {3, "Set In Point", Pl(LeftBracket)},
    {4, "Set Out Point", Pl(RightBracket)},
    {5, "Toggle Fullscreen", Pl(F11)},
    {6, "Toggle Timeline (Fullscreen)", Pl(T)},
    {7, "Toggle Media & Session Panel", Pl(F3)},
    {8, "Toggle Inspector Panel", Pl(F1)},
    {9, "Toggle Paint Tools", Pl(P)},
    {10, "Reset Pan", Pl(Home)},
    {11, "Channel: RGBA (Color)", Pl(C)},
    {12, "Channel: Red", Pl(R)},
    {13, "Channel: Green", Pl(G)},
    {14, "Channel: Blue", Pl(B)},
    {15, "Channel: Alpha", Pl(A)},
    {16, "Input Space: Linear ACEScg", Un()},
    {17, "Input Space: sRGB", Pl(F4)},
    {18, "Input Space: ACES2065-1 (AP0)", Un()},
    {19, "Input Space: Adobe RGB", Un()},
    {20, "Input Space: ProPhoto RGB", Un()},
    {21, "Input Space: Linear sRGB / Rec.709", Pl(F5)},
    {22, "Display Space: Linear ACEScg", Un()},
    {23, "Display Space: sRGB", Pl(F2)},
    {24, "Display Space: Rec. 709 (Gamma 2.4)", Un()},
    {25, "Display Space: DCI-P3 (Gamma 2.6)", Un()},
    {26, "Display Space: Rec. 2020 (SDR 2.4)", Un()},
    {27, "Display Space: Display P3", Un()},
    {28, "Toggle Exposure Mode (Drag L/R)", Pl(E)},
    {29, "Toggle Gamma Mode (Drag L/R)", Pl(Y)},
    {30, "Toggle Color Picker", Un()},
    {31, "Toggle Eraser Tool", Sh(E)},
    {32, "Toggle A/B Compare Mode", Pl(W)},
    {33, "Tool: Brush", Sh(W)},
    {34, "Tool: Text", Sh(Y)},
    {35, "Tool: Arrow", Sh(R)},
    {36, "Tool: Shape", Sh(T)},
    {37, "Tool: Laser Pointer", Sh(U)},
    {38, "Tool: Select", Sh(Q)},
    {39, "Skip Backward (Previous Video)", Pl(PageUp)},
    {40, "Play Reverse", Pl(J)},
    {41, "Skip Forward (Next Video)", Pl(PageDown)},
    {42, "Toggle Loop Playback", Ct(L)},
    {43, "Toggle Audio Mute", Pl(M)},
    {44, "Zoom / Fit Menu", Al(F)},
    {45, "Flip Image Menu", Un()},
    {46, "Undo", Ct(Z)},
    {47, "Redo", Ct(Y)},
    {48, "Reset All Grading", Sh(Home)},
    {49, "Reset Exposure", Un()},
    {50, "Reset Gamma", Un()},
    {51, "Reset RGB Multiplier", Un()},
    {52, "Reset Brightness", Un()},
    {53, "Reset Contrast", Un()},
    {54, "Reset Hue", Un()},
    {55, "Reset Saturation", Un()},
    {56, "Reset Levels", Un()},
    {57, "Toggle Edit Target (Track A/B)", Un()},
    {58, "Toggle Highlight Clipping", Un()},
    {59, "Toggle 3D LUT", Un()},
    {60, "Load .cube LUT...", Un()},
    {61, "Save Playlist", Ct(S)},
    {62, "Toggle Contrast Mode (Drag L/R)", Sh(VrKeys::K)},
    {63, "Toggle Brightness Mode (Drag L/R)", Sh(B)},
    {64, "Clear In/Out Points", Pl(Backslash)},
    {65, "Channel: Luminance (Rec. 709 Luma)", Sh(L)},
    {66, "Fit Image to Window", Pl(F)},
    {67, "Flip Horizontal", Pl(X)},
    {68, "Flip Vertical", Sh(X)},
    {69, "Type In Point (Frame Number)", Sh(I)},
    {70, "Type Out Point (Frame Number)", Sh(O)},
    {71, "A/B View: A Alone", Sh(K1)},
    {72, "A/B View: B Alone", Sh(K2)},
    {73, "A/B View: Wipe (A and B)", Sh(K3)},
    {74, "A/B View: Flip A / B", Pl(S)},
    {75, "A/B: Previous Version on B", Pl(DownArrow)},
    {76, "A/B: Next Version on B", Pl(UpArrow)},
    {77, "Zoom 1:1 (100%, Keeps the Pan)", Al(K1)},
    {78, "Zoom 1:2 (50%)", Al(K2)},
    {79, "Zoom 1:4 (25%)", Pl(K4)},
    {80, "Shuttle: Play Forward", Pl(L)},
    {81, "Shuttle: Stop", Pl(VrKeys::K)},
    {82, "Toggle Console Window", CS(C)},
    {83, "Toggle Essential / Complete", CS(E)},
    {84, "Paint: Copy Drawings", Ct(C)},
    {85, "Paint: Paste Drawings", Ct(V)},
    {86, "Precache Whole Playlist", CS(P)},
    {87, "Full Quality for the Clip on Screen", CS(F)},
    {88, "Paint: Clear All Drawings on This Frame", CS(X)},
    {89, "Open File or Sequence", Ct(O)},
    {90, "Toggle Contact Sheet Layout (in the Viewer)", CS(L)},
    {91, "Mark Not Approved, Then Next Shot", Pl(K1)},
    {92, "Mark Pending, Then Next Shot", Pl(K2)},
    {93, "Mark Approved, Then Next Shot", Pl(K3)},
    {94, "View: Edit (the Playlist as One Film)", CS(M)},
    {95, "A/B View: Difference (A in Gray, Changes in Color)", Sh(K4)},
    {96, "Loop Ping-Pong", Al(L)},
    {97, "Enlarge Panel Under the Mouse (or Put It Back)", CS(Space)},
    {98, "Toggle Presentation Mode", Sh(F11)},
    {99, "Paint: Select All Drawings on This Frame", Ct(A)},
    {100, "Paint: Nudge Selection Left", Al(LeftArrow)},
    {101, "Paint: Nudge Selection Right", Al(RightArrow)},
    {102, "Paint: Nudge Selection Up", Al(UpArrow)},
    {103, "Paint: Nudge Selection Down", Al(DownArrow)},
    {104, "Dictation: Push to Talk (hold)", Pl(D)},
    {105, "Tool: Square", Un()},
    {106, "Tool: Circle", Un()},
    {107, "Paint: Select by Rectangle", Un()},
    {108, "Paint: Select with a Lasso", Un()},
    {109, "Paint: Onion Skin On / Off", Un()},
    {110, "Paint: Show / Hide the Drawings", Un()},
};

// A function-local static is constructed on first use, so sources can be installed even while
// other files' statics are still being initialised.
KeySuspensionSources& Sources() {
  static KeySuspensionSources s;
  return s;
}

int g_key_action_frame = 0;

int ModCount(const Shortcut& s) { return int(s.ctrl) + int(s.shift) + int(s.alt); }

// Modifiers must match exactly: a press of Shift+E does not satisfy plain E, which lets actions 28
// and 31 share the key. Super rejects the press outright, as Shortcut has no field for it.
bool ModsMatch(int mods, const Shortcut& chord) {
  if (mods & kModSuper) return false;
  return bool(mods & kModCtrl) == chord.ctrl && bool(mods & kModShift) == chord.shift &&
         bool(mods & kModAlt) == chord.alt;
}

// The modifier states of the presses that count as `key` on this layout: the
// digit row by physical key, everything else by what the layout produces.
std::vector<int> LayoutKeyPressMods(std::int32_t key, bool repeat) {
  const KeyTracker& t = Keys();
  std::vector<int> out;
  for (const KeyPress& p : t.Presses()) {
    if (p.key != key || (!repeat && p.repeat)) continue;
    const std::int32_t origin = KeyOrigin(key);
    // A real press is dropped when KeyOrigin places its key at the position of another digit, so
    // that one press does not count both for the character and for the digit found by the second
    // loop. Synthetic presses name the key they mean and are taken as they are.
    if (p.synthetic || key - kNamedKeyBegin > 154 || !IsDigitKey(origin) || origin == key) out.push_back(p.mods);
  }
  // Only digits need the second search, which finds presses reported under a different key. If a
  // key's origin is K1, pressing it yields a K1 press with its own modifiers, so a chord on plain
  // K1 fires without Shift.
  if (!IsDigitKey(key)) return out;
  for (std::int32_t phys : CharKeyPhysicals()) {
    if (IsDigitKey(phys) || phys == Oem102) continue;
    // The key reported as `phys` came from this digit's position.
    for (const KeyPress& p : t.Presses()) {
      if (p.synthetic || p.key != phys || (!repeat && p.repeat)) continue;
      if (KeyOrigin(phys) == key) out.push_back(p.mods);
    }
  }
  return out;
}

}  // namespace

// Built from kActions during static initialisation, so static initialisers in other files cannot
// count on it being filled.
const std::map<ActionID, std::string> g_action_names = [] {
  std::map<ActionID, std::string> m;
  for (const ActionRow& r : kActions) m[r.id] = r.label;
  return m;
}();

// The empty label is static too, so the returned reference stays valid for an unknown id.
const std::string& ActionLabel(ActionID id) {
  static const std::string none;
  const auto it = g_action_names.find(id);
  return it == g_action_names.end() ? none : it->second;
}

const ShortcutMap& DefaultShortcuts() {
  static const ShortcutMap m = [] {
    ShortcutMap out;
    for (const ActionRow& r : kActions) out[r.id] = r.primary;
    return out;
  }();
  return m;
}

// Sparse, unlike DefaultShortcuts: an action without a second default chord has no entry, so look
// ids up with find rather than at.
const ShortcutMap& DefaultSecondaryShortcuts() {
  static const ShortcutMap m = {{3, Pl(I)},        {4, Pl(O)},        {5, Pl(Escape)},
                                {91, Pl(Keypad1)}, {92, Pl(Keypad2)}, {93, Pl(Keypad3)}};
  return m;
}

// A use that does the same as an action names it in belongs_to, and the others carry kNoAction.
// RawUsesOfChord relies on this to avoid reporting an action's own effect back to it, so a new row
// needs the right owner.
const std::vector<RawKeyUse>& RawKeyUses() {
  static const std::vector<RawKeyUse> uses = {
      {Pl(RightArrow), "step one frame forward", 1},
      {Pl(Period), "step one frame forward", 1},
      {Sh(RightArrow), "step ten frames forward", kNoAction},
      {Sh(Period), "step ten frames forward", kNoAction},
      {CS(RightArrow), "go to the last frame", kNoAction},
      {CS(Period), "go to the last frame", kNoAction},
      {Pl(LeftArrow), "step one frame back", 2},
      {Pl(Comma), "step one frame back", 2},
      {Sh(LeftArrow), "step ten frames back", kNoAction},
      {Sh(Comma), "step ten frames back", kNoAction},
      {CS(LeftArrow), "go to the first frame", kNoAction},
      {CS(Comma), "go to the first frame", kNoAction},
      {Pl(Escape), "leave the paint tool or the scrub mode, let go of the selected stroke", kNoAction},
      {Pl(Delete), "remove the current clip (playlist under the mouse), or the selected stroke (viewer)", kNoAction},
      {Pl(Backspace), "remove the current clip (playlist under the mouse)", kNoAction},
      {Pl(LeftBracket), "set the in point (timeline under the mouse)", 3},
      {Pl(RightBracket), "set the out point (timeline under the mouse)", 4},
      {Pl(K5), "set the in point (timeline under the mouse)", 3},
      {Sh(K9), "set the in point (timeline under the mouse)", 3},
      {Pl(Minus), "set the out point (timeline under the mouse)", 4},
      {Sh(K0), "set the out point (timeline under the mouse)", 4},
  };
  return uses;
}

std::vector<std::string> RawUsesOfChord(const Shortcut& chord, ActionID owner) {
  std::vector<std::string> out;
  if (chord.key == 0) return out;
  for (const RawKeyUse& u : RawKeyUses()) {
    if (u.chord != chord) continue;
    // Plain Right Arrow gives nothing for action 1, which owns that use, but "step one frame
    // forward" for action 0. With owner kNoAction the filter is off; without the first test, uses
    // that belong to no action would vanish from that full list.
    if (owner != kNoAction && u.belongs_to == owner) continue;
    out.push_back(u.description);
  }
  return out;
}

std::vector<ChordOnKey> ChordsOnKeyBesides(const ShortcutMap& primary, const ShortcutMap& alternate,
                                           const Shortcut& chord) {
  std::vector<ChordOnKey> all;
  if (chord.key == 0) return all;
  for (const auto& [id, s] : primary)
    if (s.key != 0 && s.key == chord.key) all.push_back({s, id, false});
  for (const auto& [id, s] : alternate)
    if (s.key != 0 && s.key == chord.key) all.push_back({s, id, true});
  // Fewer modifiers come first, and within a count Ctrl goes before Shift and Shift before Alt.
  // Plain gives 7, Ctrl 11, Shift 13, Alt 14 and Ctrl+Shift 17. The other terms add up to 7 at
  // most, so the factor 8 lets the count decide first.
  auto rank = [](const Shortcut& s) { return 8 * ModCount(s) + (s.ctrl ? 0 : 4) + (s.shift ? 0 : 2) + (s.alt ? 0 : 1); };
  // The sort must be stable: equal chords keep the order they were collected in, primary map first
  // and ids ascending within a map.
  std::stable_sort(all.begin(), all.end(),
                   [&](const ChordOnKey& a, const ChordOnKey& b) { return rank(a.chord) < rank(b.chord); });
  std::vector<ChordOnKey> out;
  // An entry with the same modifiers is the very same chord, which FindChordConflict reports
  // instead.
  for (const ChordOnKey& c : all)
    if (c.chord.ctrl != chord.ctrl || c.chord.shift != chord.shift || c.chord.alt != chord.alt) out.push_back(c);
  return out;
}

// The action being assigned is skipped in both maps, so its own other chord is no conflict. Both
// out pointers may be null, and they are left unwritten when the result is false.
bool FindChordConflict(const ShortcutMap& primary, const ShortcutMap& alternate, const Shortcut& chord,
                       ActionID assigning, ActionID* hit, bool* hit_secondary) {
  if (chord.key == 0) return false;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [id, s] : pass == 0 ? primary : alternate) {
      if (id == assigning || s.key == 0 || s != chord) continue;
      if (hit) *hit = id;
      if (hit_secondary) *hit_secondary = pass == 1;
      return true;
    }
  }
  return false;
}

void InstallKeySuspensionSources(KeySuspensionSources sources) { Sources() = std::move(sources); }

int KeyActionFrame() { return g_key_action_frame; }
// Changes the number alone and leaves the key tracker where it is, unlike KeyActionsNewFrame.
// Requests are compared with this number for equality, so jumping past a request's frame drops it.
void SetKeyActionFrame(int frame) { g_key_action_frame = frame; }

void KeyActionsNewFrame(int frame) {
  g_key_action_frame = frame;
  Keys().NewFrame();
}

bool KeyboardShortcutsSuspended() {
  const KeySuspensionSources& s = Sources();
  if (s.keymap_window_shown && s.keymap_window_shown()) return true;
  if (s.theme_menu_open && s.theme_menu_open()) return true;
  // The popover still counts as open in the frame after it was last drawn, which covers keys read
  // before it is drawn again. Last drawn in frame 99, it suspends in 100 (difference 1) but not in
  // 101 (difference 2).
  if (s.view_mode_popover_frame && g_key_action_frame - s.view_mode_popover_frame() <= 1) return true;
  if (s.text_input_wanted && s.text_input_wanted()) return true;
  if (s.notices_text_active && s.notices_text_active()) return true;
  if (s.chat_image_stroke_selected && s.chat_image_stroke_selected()) return true;
  // The comparison is with kNoAction and not with 0, because 0 is a real action, Play/Pause.
  if (s.recording_action && s.recording_action() != kNoAction) return true;
  return false;
}

bool LayoutKeyPressed(std::int32_t key, bool repeat) { return !LayoutKeyPressMods(key, repeat).empty(); }

// Each press of the frame is tested with the modifiers it came with, so one match among several
// presses of the key is enough.
bool ChordPressed(const Shortcut& chord, bool repeat) {
  if (chord.key == 0) return false;
  for (int mods : LayoutKeyPressMods(chord.key, repeat))
    if (ModsMatch(mods, chord)) return true;
  return false;
}

// Reading uses up neither a request nor a press, so several callers in one frame can act on the
// same one.
bool IsActionPressed(ActionID id, bool repeat) {
  // Suspension is tested before requests, so a request that falls due in a suspended frame is
  // lost: its stamp no longer matches once the counter moves on.
  if (KeyboardShortcutsSuspended()) return false;
  if (id >= 0 && id < kActionCount && g_requested_actions[size_t(id)] == g_key_action_frame) return true;
  const auto p = g_shortcuts.find(id);
  if (p != g_shortcuts.end() && ChordPressed(p->second, repeat)) return true;
  const auto a = g_shortcuts_alt.find(id);
  return a != g_shortcuts_alt.end() && ChordPressed(a->second, repeat);
}

bool IsActionPressed(ActionID id) { return IsActionPressed(id, false); }

// With the default chords of full screen, F11 passes and Escape does not. A request passes
// whatever the chords are, and key repeats do not count.
bool IsActionPressedBesidesEscape(ActionID id) {
  if (KeyboardShortcutsSuspended()) return false;
  if (id >= 0 && id < kActionCount && g_requested_actions[size_t(id)] == g_key_action_frame) return true;
  for (const ShortcutMap* m : {&g_shortcuts, &g_shortcuts_alt}) {
    const auto it = m->find(id);
    if (it != m->end() && it->second.key != VrKeys::Escape && ChordPressed(it->second, false)) return true;
  }
  return false;
}

void RequestAction(ActionID id) {
  if (id < 0 || id >= kActionCount) return;
  // A request made in frame 10 is stored as 11, holds throughout frame 11 and lapses in 12. Code
  // that reads actions before the button is drawn therefore still sees it, and asking twice in one
  // frame fires it no more than once.
  g_requested_actions[size_t(id)] = g_key_action_frame + 1;
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Input);
}

// Goes through the key tracker rather than the request table, so the press is matched like a typed
// one: suspension applies, and other actions on the same chord see it too. An action with just an
// alternate chord returns false, before the hook is called or anything is queued.
bool PressActionChord(ActionID id) {
  const Shortcut chord = g_shortcuts[id];
  if (chord.key == 0) return false;
  if (g_on_chord_injected) g_on_chord_injected(g_key_action_frame);
  int mods = 0;
  if (chord.ctrl) mods |= kModCtrl;
  if (chord.shift) mods |= kModShift;
  if (chord.alt) mods |= kModAlt;
  Keys().QueueChord(chord.key, mods);
  RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Session);
  return true;
}

// Reads the tracker's held state, not the modifiers stored with each press, which are what
// ChordPressed compares.
HeldModifiers HeldModifiersNow() {
  const int m = Keys().HeldMods();
  return {bool(m & kModCtrl), bool(m & kModShift), bool(m & kModAlt), bool(m & kModSuper)};
}
