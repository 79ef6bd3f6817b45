// app/keymap holds keyboard actions, chords, layouts and the keymap window. It
// may use app/core and the libraries below app.
//
// Keyboard actions: the numbered commands that carry two chords each, the
// chord maps the keymap file fills, requests from buttons for the next frame,
// and the test of whether an action fires in this frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

using ActionID = std::int32_t;
constexpr ActionID kActionCount = 111;
constexpr ActionID kNoAction = 111;

namespace Act {
enum : ActionID {
  PlayPause = 0, NextFrame = 1, PrevFrame = 2, SetIn = 3, SetOut = 4, ToggleFullscreen = 5,
  ToggleTimeline = 6, ToggleMediaPanel = 7, ToggleInspector = 8, TogglePaintTools = 9, ResetPan = 10,
  ChannelRgba = 11, ChannelRed = 12, ChannelGreen = 13, ChannelBlue = 14, ChannelAlpha = 15,
  ExposureMode = 28, GammaMode = 29, ToggleAb = 32, SkipBackward = 39, PlayReverse = 40, SkipForward = 41,
  ToggleLoop = 42, ToggleMute = 43, ZoomFitMenu = 44, FlipMenu = 45, SavePlaylist = 61, ContrastMode = 62,
  BrightnessMode = 63, ClearInOut = 64, ChannelLuma = 65, FitImage = 66, FlipH = 67, FlipV = 68,
  AbAlone = 71, AbBAlone = 72, AbWipe = 73, AbFlip = 74, Zoom100 = 77, Zoom50 = 78, Zoom25 = 79,
  ShuttleForward = 80, ShuttleStop = 81, ToggleConsole = 82, ToggleUiLevel = 83, ToggleContactSheet = 90,
  ViewEdit = 94, AbDifference = 95, LoopPingPong = 96, TogglePresentation = 98,
};
}

struct Shortcut {
  std::int32_t key = 0;  // 0: unbound
  bool ctrl = false, shift = false, alt = false;
  bool operator==(const Shortcut& o) const {
    return key == o.key && ctrl == o.ctrl && shift == o.shift && alt == o.alt;
  }
  bool operator!=(const Shortcut& o) const { return !(*this == o); }
};

using ShortcutMap = std::map<ActionID, Shortcut>;

struct ChordOnKey {
  Shortcut chord;
  ActionID action = kNoAction;
  bool secondary = false;
};

struct RawKeyUse {
  Shortcut chord;
  const char* description;
  ActionID belongs_to;
};

extern ShortcutMap g_shortcuts;
extern ShortcutMap g_shortcuts_alt;
extern const std::map<ActionID, std::string> g_action_names;
extern std::array<int, kActionCount> g_requested_actions;

// The label of an action ("Play/Pause"); "" outside 0 to 110.
const std::string& ActionLabel(ActionID id);

const ShortcutMap& DefaultShortcuts();
const ShortcutMap& DefaultSecondaryShortcuts();
const std::vector<RawKeyUse>& RawKeyUses();
std::vector<std::string> RawUsesOfChord(const Shortcut& chord, ActionID owner);
std::vector<ChordOnKey> ChordsOnKeyBesides(const ShortcutMap& primary, const ShortcutMap& alternate,
                                           const Shortcut& chord);
// The first other action carrying `chord` (key not 0), primary map first;
// false when none.
bool FindChordConflict(const ShortcutMap& primary, const ShortcutMap& alternate, const Shortcut& chord,
                       ActionID assigning, ActionID* hit, bool* hit_secondary);

// What suspends keyboard actions. Each is asked in its order; a source this
// build does not have yet stays unset and counts as false.
struct KeySuspensionSources {
  std::function<bool()> keymap_window_shown;
  std::function<bool()> theme_menu_open;
  std::function<int()> view_mode_popover_frame;  // its last drawn frame; very negative when never
  std::function<bool()> text_input_wanted;
  std::function<bool()> notices_text_active;
  std::function<bool()> chat_image_stroke_selected;
  std::function<ActionID()> recording_action;
};
void InstallKeySuspensionSources(KeySuspensionSources sources);

// The interface frame the actions are read in: the one being built.
int KeyActionFrame();
void SetKeyActionFrame(int frame);
// Starts a frame of the key layer: this frame's presses become readable.
void KeyActionsNewFrame(int frame);

bool KeyboardShortcutsSuspended();
bool LayoutKeyPressed(std::int32_t key, bool repeat);
bool IsActionPressed(ActionID id, bool repeat);
bool IsActionPressed(ActionID id);
// Pressed this frame by a request or by one of its chords whose key is not
// Escape (Escape only ever leaves full screen, it never enters it).
bool IsActionPressedBesidesEscape(ActionID id);
// Requests the action for the next frame, as a button does.
void RequestAction(ActionID id);
// Told the frame of each injected chord (the automation-input mark).
extern void (*g_on_chord_injected)(int frame);
// Presses the action's primary chord as typed input; false when it is unbound.
bool PressActionChord(ActionID id);
// Held modifier state of this frame (Ctrl, Shift, Alt, Super).
struct HeldModifiers {
  bool ctrl = false, shift = false, alt = false, super = false;
};
HeldModifiers HeldModifiersNow();
// Whether `key` was pressed this frame with exactly these modifiers (Super not held).
bool ChordPressed(const Shortcut& chord, bool repeat);
