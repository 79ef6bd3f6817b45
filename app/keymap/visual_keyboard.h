// The drawn keyboard of the keymap window: the key geometry (ANSI or ISO,
// with or without the F13-F24 row, PC or Mac bottom row), the chord each key
// stands for with the ticked modifiers, what is on it, and its drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/keymap/key_actions.h"
#include "app/keymap/keyboard_layout.h"

struct VisualKey {
  std::int32_t key = 0;  // 0: a key the player never sees
  float x = 0, y = 0, w = 1, h = 1;
  bool stepped = false;  // an ISO Enter over two rows
  float lower_x = 0, lower_w = 0;
};

std::vector<VisualKey> VisualKeyboardKeys(bool iso, bool show_function_row, KeyPlatform platform);

// The key a drawn key assigns: character keys other than digits go by the
// character the layout prints on them when it is a key; 0 for none (Super,
// code 0).
std::int32_t VisualKeyAssignKey(const KeyboardLayout& layout, std::int32_t physical);

// What is on a chord: the actions with it as primary, then as alternate
// (" (alternate)" added), then the raw uses of none of those actions
// (" (read directly, outside the table)" added).
std::vector<std::string> ActionsOnChord(const Shortcut& chord);

// The cap of a character key: one label, or an upper (shifted) and a lower
// (base) one; the AltGr character when the layout has one there.
struct CharKeyCap {
  bool two = false;
  std::string one, upper, lower, altgr;
};
CharKeyCap CharKeyCapOf(const KeyboardLayout& layout, std::int32_t physical);
std::string VisualKeyTooltip(const KeyboardLayout& layout, const VisualKey& vk, bool ctrl, bool shift, bool alt);

struct VisualKeyboardInputs {
  bool iso = false;
  bool function_row = false;
  bool *ctrl = nullptr, *shift = nullptr, *alt = nullptr;
  float scale = 1.0f;
};
struct VisualKeyboardIntent {
  std::int32_t assign_key = 0;  // a key clicked to give it an action
};
// Where a key was drawn (for the status reply).
struct VisualKeyDrawn {
  std::int32_t key = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool assigned = false;
};
// Draws into the current window; modifier keys toggle their boxes.
VisualKeyboardIntent DrawVisualKeyboard(const VisualKeyboardInputs& in, std::vector<VisualKeyDrawn>* drawn);
