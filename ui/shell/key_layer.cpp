/*
 * Translates GLFW keys into the program's own key codes and tracks what is pressed. ReportedKey
 * picks a code by the typed character or by position, and KeyTracker queues the presses given to
 * OnKeyEvent and QueueChord. NewFrame makes that queue the current frame's list, which Pressed,
 * PressMods, Down and HeldMods then read. It must run once per frame before those queries, since
 * presses queued later show up a frame later.
 */
#include "ui/shell/key_layer.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstring>

namespace VrKeys {

namespace {

// Indexed by key code minus kNamedKeyBegin, so the order must match the key enumeration exactly. A
// name left out would shift those after it and leave a null at the end, which KeyFromName would
// then compare against.
const char* const kNames[kNamedKeyCount] = {
    "Tab", "LeftArrow", "RightArrow", "UpArrow", "DownArrow", "PageUp", "PageDown", "Home", "End", "Insert",
    "Delete", "Backspace", "Space", "Enter", "Escape", "LeftCtrl", "LeftShift", "LeftAlt", "LeftSuper",
    "RightCtrl", "RightShift", "RightAlt", "RightSuper", "Menu",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17",
    "F18", "F19", "F20", "F21", "F22", "F23", "F24",
    "Apostrophe", "Comma", "Minus", "Period", "Slash", "Semicolon", "Equal", "LeftBracket", "Backslash",
    "RightBracket", "GraveAccent", "CapsLock", "ScrollLock", "NumLock", "PrintScreen", "Pause",
    "Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5", "Keypad6", "Keypad7", "Keypad8", "Keypad9",
    "KeypadDecimal", "KeypadDivide", "KeypadMultiply", "KeypadSubtract", "KeypadAdd", "KeypadEnter",
    "KeypadEqual", "AppBack", "AppForward", "Oem102",
    "GamepadStart", "GamepadBack", "GamepadFaceLeft", "GamepadFaceRight", "GamepadFaceUp", "GamepadFaceDown",
    "GamepadDpadLeft", "GamepadDpadRight", "GamepadDpadUp", "GamepadDpadDown", "GamepadL1", "GamepadR1",
    "GamepadL2", "GamepadR2", "GamepadL3", "GamepadR3", "GamepadLStickLeft", "GamepadLStickRight",
    "GamepadLStickUp", "GamepadLStickDown", "GamepadRStickLeft", "GamepadRStickRight", "GamepadRStickUp",
    "GamepadRStickDown", "MouseLeft", "MouseRight", "MouseMiddle", "MouseX1", "MouseX2", "MouseWheelX",
    "MouseWheelY", "ModCtrl", "ModShift", "ModAlt", "ModSuper",
};

// Gives the index shared by kNames and down_, or -1 for a code outside the named range.
int Slot(std::int32_t key) {
  return key >= kNamedKeyBegin && key < NamedKeyEnd ? key - kNamedKeyBegin : -1;
}

// Left and right keys share one bit; 0 means the key is not a modifier.
int ModBitOf(std::int32_t key) {
  switch (key) {
    case LeftCtrl: case RightCtrl: return kModCtrl;
    case LeftShift: case RightShift: return kModShift;
    case LeftAlt: case RightAlt: return kModAlt;
    case LeftSuper: case RightSuper: return kModSuper;
    default: return 0;
  }
}

}  // namespace

// An unknown code gives an empty string, not null.
const char* KeyName(std::int32_t key) {
  const int s = Slot(key);
  return s < 0 ? "" : kNames[s];
}

// Names match exactly, case included; 0 means no such key.
std::int32_t KeyFromName(const std::string& name) {
  for (int i = 0; i < kNamedKeyCount; ++i)
    if (name == kNames[i]) return kNamedKeyBegin + i;
  return 0;
}

bool IsDigitKey(std::int32_t key) { return key >= K0 && key <= K9; }
// Relies on the eight modifiers standing together in the enumeration, from LeftCtrl to RightSuper.
bool IsModifierKey(std::int32_t key) { return key >= LeftCtrl && key <= RightSuper; }

// The runs of digits, letters, function and keypad keys are mapped by offset, so GLFW_KEY_C
// becomes A + 2. This needs both enumerations to keep those runs unbroken. Keys without a
// counterpart give 0.
std::int32_t KeyFromGlfw(int k) {
  if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9) return K0 + (k - GLFW_KEY_0);
  if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z) return A + (k - GLFW_KEY_A);
  if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F24) return F1 + (k - GLFW_KEY_F1);
  if (k >= GLFW_KEY_KP_0 && k <= GLFW_KEY_KP_9) return Keypad0 + (k - GLFW_KEY_KP_0);
  switch (k) {
    case GLFW_KEY_TAB: return Tab;
    case GLFW_KEY_LEFT: return LeftArrow;
    case GLFW_KEY_RIGHT: return RightArrow;
    case GLFW_KEY_UP: return UpArrow;
    case GLFW_KEY_DOWN: return DownArrow;
    case GLFW_KEY_PAGE_UP: return PageUp;
    case GLFW_KEY_PAGE_DOWN: return PageDown;
    case GLFW_KEY_HOME: return Home;
    case GLFW_KEY_END: return End;
    case GLFW_KEY_INSERT: return Insert;
    case GLFW_KEY_DELETE: return Delete;
    case GLFW_KEY_BACKSPACE: return Backspace;
    case GLFW_KEY_SPACE: return Space;
    case GLFW_KEY_ENTER: return Enter;
    case GLFW_KEY_ESCAPE: return Escape;
    case GLFW_KEY_APOSTROPHE: return Apostrophe;
    case GLFW_KEY_COMMA: return Comma;
    case GLFW_KEY_MINUS: return Minus;
    case GLFW_KEY_PERIOD: return Period;
    case GLFW_KEY_SLASH: return Slash;
    case GLFW_KEY_SEMICOLON: return Semicolon;
    case GLFW_KEY_EQUAL: return Equal;
    case GLFW_KEY_LEFT_BRACKET: return LeftBracket;
    case GLFW_KEY_BACKSLASH: return Backslash;
    case GLFW_KEY_RIGHT_BRACKET: return RightBracket;
    case GLFW_KEY_GRAVE_ACCENT: return GraveAccent;
    case GLFW_KEY_CAPS_LOCK: return CapsLock;
    case GLFW_KEY_SCROLL_LOCK: return ScrollLock;
    case GLFW_KEY_NUM_LOCK: return NumLock;
    case GLFW_KEY_PRINT_SCREEN: return PrintScreen;
    case GLFW_KEY_PAUSE: return Pause;
    case GLFW_KEY_KP_DECIMAL: return KeypadDecimal;
    case GLFW_KEY_KP_DIVIDE: return KeypadDivide;
    case GLFW_KEY_KP_MULTIPLY: return KeypadMultiply;
    case GLFW_KEY_KP_SUBTRACT: return KeypadSubtract;
    case GLFW_KEY_KP_ADD: return KeypadAdd;
    case GLFW_KEY_KP_ENTER: return KeypadEnter;
    case GLFW_KEY_KP_EQUAL: return KeypadEqual;
    case GLFW_KEY_LEFT_SHIFT: return LeftShift;
    case GLFW_KEY_LEFT_CONTROL: return LeftCtrl;
    case GLFW_KEY_LEFT_ALT: return LeftAlt;
    case GLFW_KEY_LEFT_SUPER: return LeftSuper;
    case GLFW_KEY_RIGHT_SHIFT: return RightShift;
    case GLFW_KEY_RIGHT_CONTROL: return RightCtrl;
    case GLFW_KEY_RIGHT_ALT: return RightAlt;
    case GLFW_KEY_RIGHT_SUPER: return RightSuper;
    case GLFW_KEY_MENU: return Menu;
    case GLFW_KEY_WORLD_1: case GLFW_KEY_WORLD_2: return Oem102;
    default: return 0;
  }
}

std::int32_t KeyFromCharName(const char* name) {
  // Just one-byte names pass; a letter such as é takes two bytes in UTF-8 and gives 0.
  if (!name || !name[0] || name[1]) return 0;
  const char c = name[0];
  if (c >= '0' && c <= '9') return K0 + (c - '0');
  if (c >= 'a' && c <= 'z') return A + (c - 'a');
  if (c >= 'A' && c <= 'Z') return A + (c - 'A');
  switch (c) {
    case '`': return GraveAccent;
    case '-': return Minus;
    case '=': return Equal;
    case '[': return LeftBracket;
    case ']': return RightBracket;
    case '\\': return Backslash;
    case ',': return Comma;
    case ';': return Semicolon;
    case '\'': return Apostrophe;
    case '.': return Period;
    case '/': return Slash;
    default: return 0;
  }
}

// GLFW codes name positions on a US keyboard, so the character wins where it maps to a key: on a
// French layout the key at the US Q position types "a" and is reported as A. Without a usable name
// the position decides.
std::int32_t ReportedKey(int glfw_key, int scancode, const GlfwKeyNameFn& key_name) {
  const std::int32_t by_position = KeyFromGlfw(glfw_key);
  // The keypad types the same on every layout.
  if (glfw_key >= GLFW_KEY_KP_0 && glfw_key <= GLFW_KEY_KP_EQUAL) return by_position;
  if (key_name) {
    const std::int32_t by_char = KeyFromCharName(key_name(glfw_key, scancode));
    if (by_char) return by_char;
  }
  return by_position;
}

void KeyTracker::OnKeyEvent(std::int32_t key, int action, int mods) {
  const int s = Slot(key);
  // Keys outside the named range leave the tracker untouched, held modifiers included.
  if (s < 0) return;
  // Modifier keys report the state before their own change; keep ours exact.
  if (const int bit = ModBitOf(key)) mods = action == GLFW_RELEASE ? (mods & ~bit) : (mods | bit);
  mods_now_ = mods;
  if (action == GLFW_RELEASE) {
    // A release takes effect at once but leaves the queue alone, so a tap that starts and ends
    // between two frames is still seen as a press.
    down_[s] = false;
    return;
  }
  down_[s] = true;
  pending_.push_back({key, mods, action == GLFW_REPEAT, false});
}

// Queues a press without setting down_, so the chord needs no release and lasts for the one frame
// that shows it.
void KeyTracker::QueueChord(std::int32_t key, int mods) {
  if (Slot(key) < 0) return;
  pending_.push_back({key, mods, false, true});
}

void KeyTracker::NewFrame() {
  // The swap hands over the queue and lets both vectors keep their storage; the old frame's
  // presses are then dropped.
  frame_.swap(pending_);
  pending_.clear();
  ++frames_;
  // Repeats are left out, so holding a key counts once.
  for (const KeyPress& p : frame_)
    if (!p.repeat) ++presses_seen_;
}

bool KeyTracker::Pressed(std::int32_t key, bool repeat) const {
  return std::any_of(frame_.begin(), frame_.end(),
                     [&](const KeyPress& p) { return p.key == key && (repeat || !p.repeat); });
}

// One entry per matching press, in order of arrival, with the modifiers of that moment rather than
// those held now.
std::vector<int> KeyTracker::PressMods(std::int32_t key, bool repeat) const {
  std::vector<int> out;
  for (const KeyPress& p : frame_)
    if (p.key == key && (repeat || !p.repeat)) out.push_back(p.mods);
  return out;
}

bool KeyTracker::Down(std::int32_t key) const {
  const int s = Slot(key);
  if (s < 0) return false;
  if (down_[s]) return true;
  // For a modifier, a queued chord counts through its mods: one with kModCtrl makes both LeftCtrl
  // and RightCtrl read as down for that frame.
  if (const int bit = ModBitOf(key))
    return std::any_of(frame_.begin(), frame_.end(), [&](const KeyPress& p) { return p.synthetic && (p.mods & bit); });
  return std::any_of(frame_.begin(), frame_.end(), [&](const KeyPress& p) { return p.synthetic && p.key == key; });
}

// Modifiers from the last key event, joined with those of the chords in this frame.
int KeyTracker::HeldMods() const {
  int m = mods_now_;
  for (const KeyPress& p : frame_)
    if (p.synthetic) m |= p.mods;
  return m;
}

// The one tracker shared by all callers, built on first use.
KeyTracker& Keys() {
  static KeyTracker tracker;
  return tracker;
}

}  // namespace VrKeys
