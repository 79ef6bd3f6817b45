/*
 * Turns chords into display text, with the key part named for the current keyboard layout.
 * ChordText builds one chord from ModifierPrefix and the key's label, Text calls it with the live
 * layout and interface names, and JoinChords puts an action's two chords into one string. The
 * action lookups read g_shortcuts and g_shortcuts_alt at each call, so a rebinding shows in the
 * next string built.
 */
#include "app/keymap/chord_text.h"

#include <vector>

#include "ui/shell/key_layer.h"

namespace {

std::string Text(const Shortcut& s) {
  return ChordText(s, CurrentKeyboardLayout(), InterfaceKeyNames(), UiModifierNames());
}

// Two unbound chords give "Unbound" once, through the first test.
std::string JoinChords(const Shortcut& p, const Shortcut& a) {
  if (a.key == 0) return Text(p);
  if (p.key == 0) return Text(a);
  return Text(p) + "  or  " + Text(a);
}

}  // namespace

const KeyNameFn& InterfaceKeyNames() {
  static const KeyNameFn fn = [](std::int32_t key) { return VrKeys::KeyName(key); };
  return fn;
}

std::string ModifierPrefix(const Shortcut& chord, const ModifierNames& names) {
  std::string out;
  auto add = [&](bool on, const char* word) {
    if (on) out += std::string(word) + names.separator;
  };
  if (names.alt_first) {
    add(chord.alt, names.alt);
    add(chord.shift, names.shift);
    add(chord.ctrl, names.ctrl);
  } else {
    add(chord.ctrl, names.ctrl);
    add(chord.shift, names.shift);
    add(chord.alt, names.alt);
  }
  return out;
}

std::string ChordText(const Shortcut& chord, const KeyboardLayout& layout, const KeyNameFn& key_name,
                      const ModifierNames& names) {
  if (chord.key == 0) return "Unbound";
  return ModifierPrefix(chord, names) + KeyLabel(layout, chord.key, key_name);
}

std::string ChordLabel(const Shortcut& chord) { return Text(chord); }

std::string GetShortcutString(ActionID id) { return JoinChords(g_shortcuts[id], g_shortcuts_alt[id]); }

// The lookup with find adds no entries to the maps, and an action with neither chord gives an
// empty string where GetShortcutString gives "Unbound".
std::string GetShortcutStringAtLevel(ActionID id) {
  const auto p = g_shortcuts.find(id);
  const auto a = g_shortcuts_alt.find(id);
  const Shortcut ps = p == g_shortcuts.end() ? Shortcut{} : p->second;
  const Shortcut as = a == g_shortcuts_alt.end() ? Shortcut{} : a->second;
  if (ps.key == 0 && as.key == 0) return {};
  return JoinChords(ps, as);
}

// With the default F11 and Escape, entering names F11 alone and leaving names both.
std::string FullscreenShortcutString(bool entering) {
  Shortcut p = g_shortcuts[Act::ToggleFullscreen];
  Shortcut a = g_shortcuts_alt[Act::ToggleFullscreen];
  if (!entering) return JoinChords(p, a);
  // Escape only leaves full screen.
  if (p.key == VrKeys::Escape) p = {};
  if (a.key == VrKeys::Escape) a = {};
  if (p.key == 0 && a.key == 0) return {};
  return JoinChords(p, a);
}

// Takes just the keys of the primary frame steps and puts Ctrl on them; the modifiers of those
// chords are dropped.
std::string NoteStepShortcutString() {
  const Shortcut back{g_shortcuts[Act::PrevFrame].key, true, false, false};
  const Shortcut fwd{g_shortcuts[Act::NextFrame].key, true, false, false};
  return Text(back) + " / " + Text(fwd);
}

std::string PaintToolShortcut(int paint_tool, int shape_kind) {
  switch (paint_tool) {
    case 0: return GetShortcutString(33);
    case 1: return GetShortcutString(34);
    case 2: return GetShortcutString(35);
    case 3: {
      if (shape_kind >= 0) {
        const ActionID id = shape_kind == 1 ? 106 : 105;
        // Square and circle have no default chord, so until one is bound the text is that of the
        // general shape tool, Shift+T by default.
        if (g_shortcuts[id].key != 0 || g_shortcuts_alt[id].key != 0) return GetShortcutString(id);
      }
      return GetShortcutString(36);
    }
    case 4: return GetShortcutString(37);
    case 5: return GetShortcutString(31);
    case 6: return GetShortcutString(30);
    default: return GetShortcutString(38);
  }
}
