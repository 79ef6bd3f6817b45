// The player's own key layer. Dear ImGui 1.86 only knows io.KeysDown and a
// handful of named keys, so keyboard actions read keys here: a key numbering
// that keymap.json stores (the later Dear ImGui key codes, kept stable), the
// GLFW key table with the layout translation of printable keys, a tracker of
// the presses of each frame fed from the GLFW key callback, key names, and a
// queue of synthetic chords that automation presses as if typed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VrKeys {

// Key codes. Named keys run from Tab (512) to ReservedForModSuper (666);
// chords use Tab to Oem102 (631). 0 means no key.
enum VrKey : std::int32_t {
  None = 0,
  Tab = 512, LeftArrow, RightArrow, UpArrow, DownArrow, PageUp, PageDown, Home, End, Insert, Delete, Backspace,
  Space, Enter, Escape, LeftCtrl, LeftShift, LeftAlt, LeftSuper, RightCtrl, RightShift, RightAlt, RightSuper, Menu,
  K0, K1, K2, K3, K4, K5, K6, K7, K8, K9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
  Apostrophe, Comma, Minus, Period, Slash, Semicolon, Equal, LeftBracket, Backslash, RightBracket, GraveAccent,
  CapsLock, ScrollLock, NumLock, PrintScreen, Pause,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadDecimal, KeypadDivide, KeypadMultiply, KeypadSubtract, KeypadAdd, KeypadEnter, KeypadEqual,
  AppBack, AppForward, Oem102,
  GamepadStart, GamepadBack, GamepadFaceLeft, GamepadFaceRight, GamepadFaceUp, GamepadFaceDown,
  GamepadDpadLeft, GamepadDpadRight, GamepadDpadUp, GamepadDpadDown, GamepadL1, GamepadR1, GamepadL2, GamepadR2,
  GamepadL3, GamepadR3, GamepadLStickLeft, GamepadLStickRight, GamepadLStickUp, GamepadLStickDown,
  GamepadRStickLeft, GamepadRStickRight, GamepadRStickUp, GamepadRStickDown,
  MouseLeft, MouseRight, MouseMiddle, MouseX1, MouseX2, MouseWheelX, MouseWheelY,
  ReservedForModCtrl, ReservedForModShift, ReservedForModAlt, ReservedForModSuper,
  NamedKeyEnd,
};

constexpr std::int32_t kNamedKeyBegin = Tab;
constexpr std::int32_t kNamedKeyCount = NamedKeyEnd - Tab;  // 155

// The key's name without any prefix ("Tab", "LeftArrow", "0", "A", "F11",
// "Keypad1", "Oem102"); "" for a code outside the named keys.
const char* KeyName(std::int32_t key);
// A named key by its name; 0 when none has it.
std::int32_t KeyFromName(const std::string& name);
bool IsDigitKey(std::int32_t key);
bool IsModifierKey(std::int32_t key);

// The key of a GLFW key code by its position (no layout translation); 0 for
// keys that have no named key here. Both world keys give Oem102.
std::int32_t KeyFromGlfw(int glfw_key);
// A one-character key name as the layout gives it: a digit, a letter of
// either case or one of ` - = [ ] \ , ; ' . / translates to its key; anything
// else (and null) gives 0.
std::int32_t KeyFromCharName(const char* name);
// The key a GLFW event reports: printable keys (not the keypad) go by the
// character `key_name(glfw_key, scancode)` gives them on the layout, others
// (and printable keys that do not translate) by position.
using GlfwKeyNameFn = std::function<const char*(int glfw_key, int scancode)>;
std::int32_t ReportedKey(int glfw_key, int scancode, const GlfwKeyNameFn& key_name);

// Modifier bits, as GLFW gives them.
constexpr int kModShift = 0x1, kModCtrl = 0x2, kModAlt = 0x4, kModSuper = 0x8;

// One press of a frame: the key, the modifiers held at that moment, whether it
// is a key repeat, and whether automation queued it.
struct KeyPress {
  std::int32_t key = 0;
  int mods = 0;
  bool repeat = false;
  bool synthetic = false;
};

// The presses of the frame being built, fed by the key callback between
// frames. UI thread only.
class KeyTracker {
 public:
  // A GLFW key event (action 1 press, 2 repeat, 0 release) of key `key`.
  void OnKeyEvent(std::int32_t key, int action, int mods);
  // Queues a chord to happen in the next frame as typed (down and up).
  void QueueChord(std::int32_t key, int mods);
  // Starts a frame: the events since the last call become its presses.
  void NewFrame();
  // True when `key` was pressed in this frame (repeats count with `repeat`).
  bool Pressed(std::int32_t key, bool repeat) const;
  // The modifier states of each press of `key` in this frame.
  std::vector<int> PressMods(std::int32_t key, bool repeat) const;
  // Held now: a real key still down (synthetic chords count in their frame).
  bool Down(std::int32_t key) const;
  // Modifiers held now, from the keys still down and this frame's chords.
  int HeldMods() const;
  const std::vector<KeyPress>& Presses() const { return frame_; }
  std::uint64_t frames() const { return frames_; }
  std::uint64_t presses_seen() const { return presses_seen_; }

 private:
  std::vector<KeyPress> pending_, frame_;
  bool down_[kNamedKeyCount] = {};
  int mods_now_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t presses_seen_ = 0;
};

// The process's tracker, fed by the main window's key callback.
KeyTracker& Keys();

}  // namespace VrKeys
