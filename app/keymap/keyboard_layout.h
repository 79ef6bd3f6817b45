// The user's keyboard layout: which character each physical key prints (from
// GLFW's key names, or a built-in table that VESTREL_KEYBOARD_LAYOUT forces),
// key labels for chord texts, ISO or ANSI, and which physical key produced
// each reported key, so the digit row can be matched by position.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct GLFWwindow;

struct LayoutKeyChars {
  std::string base, shifted, altgr;
  bool base_dead = false, shifted_dead = false, altgr_dead = false;
};

struct KeyboardLayout {
  std::string name;
  std::string source;
  bool has_altgr = false;
  std::string keypad_decimal = ".";
  std::map<std::int32_t, LayoutKeyChars> keys;  // by physical key (its US key)
};

struct ModifierNames {
  const char* ctrl = "Ctrl";
  const char* shift = "Shift";
  const char* alt = "Alt";
  const char* super = "Super";
  const char* separator = "+";
  bool alt_first = false;
};

enum ReferenceLayout : int { kLayoutUs = 0, kLayoutFrench = 1, kLayoutGerman = 2, kLayoutUk = 3 };
using KeyPlatform = int;

// The 48 physical character keys in keyboard order.
const std::vector<std::int32_t>& CharKeyPhysicals();
// The GLFW key code of a physical key at its US position (Oem102: 161).
int UsCodeOf(std::int32_t physical);

// The GLFW key callback of the main window: records key origins and feeds the
// key layer's tracker. Installed before Dear ImGui's back end, which chains.
void KeyOriginCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
// The same without a window, with the name function GLFW's would be (tests).
void RecordKeyEvent(int key, int scancode, int action, int mods,
                    const std::function<const char*(int, int)>& key_name);
// The physical key that last produced reported key `key` (0: none yet).
std::int32_t KeyOrigin(std::int32_t key);
void ClearKeyOrigins();

const KeyboardLayout& CurrentKeyboardLayout();
// Generation of the current layout, raised on every rebuild.
std::uint64_t KeyboardLayoutGeneration();
bool KeyboardLayoutForced();
KeyboardLayout BuildGlfwKeyboardLayout();
// Built from any key-name function (GLFW's in the player).
KeyboardLayout BuildLayoutFromKeyNames(const std::function<const char*(int glfw_key, int scancode)>& key_name);
KeyboardLayout ReferenceKeyboardLayout(int which);
// The reference layout VESTREL_KEYBOARD_LAYOUT's value names; -1 for none.
int ReferenceLayoutFromName(const std::string& value);

bool LayoutIsIso(const KeyboardLayout& layout);
std::string UpperLatin1(const std::string& s);
std::string PhysicalKeyLabel(const KeyboardLayout& layout, std::int32_t physical);
using KeyNameFn = std::function<const char*(std::int32_t key)>;
std::string KeyLabel(const KeyboardLayout& layout, std::int32_t key, const KeyNameFn& key_name);
std::string FixedKeyCap(std::int32_t key, KeyPlatform platform, bool has_altgr, const ModifierNames& names);
const ModifierNames& UiModifierNames();

namespace keyboard_layout_detail {
// Forgets the current layout and the environment reading (tests).
void ResetForTests();
}
