// Chords as text for tooltips, menus and the keymap window ("Ctrl+Shift+P",
// two chords joined by "  or  "), the key part in the user's layout.
#pragma once

#include <string>

#include "app/keymap/key_actions.h"
#include "app/keymap/keyboard_layout.h"

std::string ModifierPrefix(const Shortcut& chord, const ModifierNames& names);
std::string ChordText(const Shortcut& chord, const KeyboardLayout& layout, const KeyNameFn& key_name,
                      const ModifierNames& names);
std::string ChordLabel(const Shortcut& chord);
std::string GetShortcutString(ActionID id);
std::string GetShortcutStringAtLevel(ActionID id);
std::string FullscreenShortcutString(bool entering);
std::string NoteStepShortcutString();
std::string PaintToolShortcut(int paint_tool, int shape_kind);
// The key-name function of the interface: the key's own name.
const KeyNameFn& InterfaceKeyNames();
