/*
 * Keeps the keymap as JSON, one object per action number, with the primary chord and, in members
 * ending in 2, the alternate. LoadKeymap reads the entries into the two global maps, applies the
 * version upgrades in turn, and then clears defaults that clash with chords from the file. The
 * order matters, because each step tests for conflicts against the maps as the earlier ones left
 * them. SaveKeymap writes the maps out, and loading an older file ends with such a save.
 */
#include "app/keymap/keymap_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <set>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "ui/shell/key_layer.h"

using namespace VrKeys;

KeymapLoadResult g_keymap_loaded;

namespace {

// A modifier cannot be a chord's main key; the test relies on LeftCtrl to RightSuper being
// consecutive. It runs on 64 bits, before the cast: 4294967880 would otherwise wrap to 584, which
// is F13.
bool KeyAccepted(std::int64_t k) { return k >= Tab && k <= Oem102 && !(k >= LeftCtrl && k <= RightSuper); }

const ShortcutMap& SecondChordsAddedInV3() {
  static const ShortcutMap m = {{91, {Keypad1}}, {92, {Keypad2}}, {93, {Keypad3}}};
  return m;
}

const ShortcutMap& ZoomChordsBeforeV4() {
  static const ShortcutMap m = {{77, {K1}}, {78, {K2}}};
  return m;
}

// True when an action other than `self` carries `chord` (key not 0).
bool CarriedByOther(const Shortcut& chord, ActionID self) {
  return FindChordConflict(g_shortcuts, g_shortcuts_alt, chord, self, nullptr, nullptr);
}

// Without the key test, two unbound slots would count as equal.
bool CarriesChord(ActionID id, const Shortcut& chord) {
  return chord.key != 0 && (g_shortcuts[id] == chord || g_shortcuts_alt[id] == chord);
}

// Reads one chord's members; false on a value of the wrong type.
bool ReadChord(const nlohmann::json& obj, const char* key, const char* ctrl, const char* shift, const char* alt,
               Shortcut& out) {
  // Missing members keep these defaults, so an object with only a key is a chord without
  // modifiers. A key number that is not accepted becomes unbound rather than an error.
  out = {};
  if (const auto it = obj.find(key); it != obj.end()) {
    if (!it->is_number_integer()) return false;
    const std::int64_t k = it->get<std::int64_t>();
    out.key = KeyAccepted(k) ? static_cast<std::int32_t>(k) : 0;
  }
  bool* flags[3] = {&out.ctrl, &out.shift, &out.alt};
  const char* names[3] = {ctrl, shift, alt};
  for (int i = 0; i < 3; ++i) {
    const auto it = obj.find(names[i]);
    if (it == obj.end()) continue;
    if (!it->is_boolean()) return false;
    *flags[i] = it->get<bool>();
  }
  return true;
}

nlohmann::json ChordMembers(const Shortcut& p, const Shortcut& a) {
  return {{"key", p.key}, {"ctrl", p.ctrl}, {"shift", p.shift}, {"alt", p.alt},
          {"key2", a.key}, {"ctrl2", a.ctrl}, {"shift2", a.shift}, {"alt2", a.alt}};
}

}  // namespace

// Starts from the current defaults of 0 to 63 and overrides the ids that differ. Changing a
// current default in that range changes this table too, so its former chord needs an override here
// for old files to be recognised.
const ShortcutMap& OldDefaultShortcutsV1() {
  static const ShortcutMap m = [] {
    ShortcutMap out;
    for (ActionID id = 0; id <= 63; ++id) out[id] = DefaultShortcuts().at(id);
    out[3] = {I};
    out[4] = {O};
    out[5] = {Escape};
    out[44] = {F};
    out[48] = out[62] = out[63] = Shortcut{};
    return out;
  }();
  return m;
}

std::string KeymapProfilePath() { return GetUserDataDir() + "/keymap.json"; }

void ResetKeymap() {
  g_shortcuts = DefaultShortcuts();
  g_shortcuts_alt = DefaultSecondaryShortcuts();
}

std::string KeymapDocumentText() {
  nlohmann::json doc = nlohmann::json::object();
  // LoadKeymap holds this number too, in its rewrite test and for a file that does not parse; they
  // must be raised together.
  doc["version"] = 5;
  for (const auto& [id, chord] : g_shortcuts) doc[std::to_string(id)] = ChordMembers(chord, g_shortcuts_alt[id]);
  return doc.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

KeymapSaveResult SaveKeymap(const std::string& path) {
  KeymapSaveResult r;
  try {
    r.path = path.empty() ? KeymapProfilePath() : path;
  } catch (const std::exception& e) {
    r.error = std::string("the profile folder cannot be reached (") + e.what() + "): the keymap was not written";
    return r;
  }
  std::string error;
  r.ok = WriteFileAtomic(r.path, KeymapDocumentText(), &error);
  if (!r.ok) r.error = error.empty() ? "the keymap could not be written to " + r.path : error;
  return r;
}

KeymapLoadResult LoadKeymap(const std::string& path, bool reset_first) {
  KeymapLoadResult r;
  // Done before the file is touched, so a missing file leaves the defaults. Without reset_first,
  // the entries are laid over the current maps.
  if (reset_first) ResetKeymap();
  try {
    r.path = path.empty() ? KeymapProfilePath() : path;
  } catch (const std::exception&) {
    return r;
  }
  std::string text;
  if (!ReadWholeFile(r.path, &text, nullptr)) return r;
  r.opened = true;
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  // A file that does not read is left alone: the defaults stay, nothing is rewritten.
  if (doc.is_discarded() || !doc.is_object()) {
    r.version = 5;
    return r;
  }
  r.parsed = true;
  int version = 1;
  if (const auto v = doc.find("version"); v != doc.end() && v->is_number_integer())
    version = static_cast<int>(std::clamp<std::int64_t>(v->get<std::int64_t>(), -1000000, 1000000));
  r.version = version;
  bool upgraded = false;
  std::set<ActionID> named;

  // The library keeps members sorted as text, so "10" comes before "2". A malformed entry ends the
  // walk: entries before it stay loaded, and those after it count as not named.
  for (const auto& [name, value] : doc.items()) {
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    size_t n = 0;
    while (n < name.size() && std::isdigit(static_cast<unsigned char>(name[n]))) ++n;
    if (n > 9) break;  // a number that does not fit stops the walk
    const long id_l = std::stol(name.substr(0, n));
    if (id_l < 0 || id_l >= kActionCount) continue;
    const ActionID id = static_cast<ActionID>(id_l);
    if (!value.is_object()) break;
    Shortcut primary, alt = g_shortcuts_alt[id];
    if (!ReadChord(value, "key", "ctrl", "shift", "alt", primary)) break;
    if (value.contains("key2")) {
      if (!ReadChord(value, "key2", "ctrl2", "shift2", "alt2", alt)) break;
    }
    if (version <= 1) {
      upgraded = true;
      const auto old = OldDefaultShortcutsV1().find(id);
      if (old != OldDefaultShortcutsV1().end()) {
        // A chord unlike the old default is taken as the user's own and loses its alternate; one
        // equal to it is taken as untouched and gets the current default pair.
        if (primary != old->second) {
          alt = {};
        } else {
          primary = DefaultShortcuts().at(id);
          const auto d = DefaultSecondaryShortcuts().find(id);
          alt = d == DefaultSecondaryShortcuts().end() ? Shortcut{} : d->second;
        }
      }
    }
    g_shortcuts[id] = primary;
    g_shortcuts_alt[id] = alt;
    named.insert(id);
    ++r.entries;
  }

  if (version < 3) {
    for (const auto& [id, chord] : SecondChordsAddedInV3()) {
      // The alternate must be free and the keypad chord unused elsewhere, so no existing binding
      // is displaced.
      if (!named.count(id) || g_shortcuts_alt[id].key != 0) continue;
      if (!CarriedByOther(chord, id)) g_shortcuts_alt[id] = chord;
    }
  }
  if (version <= 3) {
    for (const auto& [id, old] : ZoomChordsBeforeV4()) {
      if (!named.count(id) || g_shortcuts[id] != old) continue;
      // The digit is given up only if one of 91 to 93 holds it too. With 77 and 91 both on K1, 77
      // takes its default, or becomes unbound when another action has that; without such a clash
      // it keeps K1.
      if (!(CarriesChord(91, old) || CarriesChord(92, old) || CarriesChord(93, old))) continue;
      const Shortcut def = DefaultShortcuts().at(id);
      g_shortcuts[id] = CarriedByOther(def, id) ? Shortcut{} : def;
      r.migrated.moved_off_digits.push_back(id);
    }
  }
  if (version <= 4 && named.count(Act::ToggleFullscreen)) {
    const Shortcut esc{Escape};
    const Shortcut f11 = DefaultShortcuts().at(Act::ToggleFullscreen);
    Shortcut& p = g_shortcuts[Act::ToggleFullscreen];
    Shortcut& a = g_shortcuts_alt[Act::ToggleFullscreen];
    // Two states qualify: Escape alone, or the default with Escape as alternate. If another action
    // holds the default, Escape alone remains; otherwise both are set. Other bindings stay as they
    // are.
    if ((p == esc && a.key == 0) || (p == f11 && a == esc)) {
      if (CarriedByOther(f11, Act::ToggleFullscreen)) {
        p = esc;
        a = {};
      } else {
        p = f11;
        a = esc;
        r.migrated.fullscreen_upgraded = true;
      }
    }
  }
  // Defaults of actions the file did not name give way to the user's chords.
  for (ActionID id = 0; id < kActionCount; ++id) {
    if (named.count(id)) continue;
    bool lost = false;
    for (Shortcut* s : {&g_shortcuts[id], &g_shortcuts_alt[id]}) {
      if (s->key == 0) continue;
      // Compares with named actions only, so defaults do not unbind one another. Each slot is
      // tested alone, and an action may lose just one.
      const bool clash = std::any_of(named.begin(), named.end(), [&](ActionID other) {
        return other != id && (g_shortcuts[other] == *s || g_shortcuts_alt[other] == *s);
      });
      if (clash) {
        *s = {};
        lost = true;
      }
    }
    if (lost) r.migrated.unbound.push_back(id);
  }

  for (ActionID id : r.migrated.moved_off_digits) {
    if (g_shortcuts[id].key != 0)
      r.log_lines.push_back("[Keymap] " + ActionLabel(id) +
                            ": moved off bare 1 / 2 (now the review keys') to its new default (Edit > Keyboard Mapping)");
    else
      r.log_lines.push_back("[Keymap] " + ActionLabel(id) +
                            ": left unbound, its new chord is one of your own bindings (Edit > Keyboard Mapping)");
  }
  if (r.migrated.fullscreen_upgraded)
    r.log_lines.push_back("[Keymap] Toggle Fullscreen: F11 toggles it, Escape still leaves it");
  for (ActionID id : r.migrated.unbound)
    r.log_lines.push_back("[Keymap] " + ActionLabel(id) +
                          ": its default chord is one of your own bindings, left unbound (Edit > Keyboard Mapping)");
  for (const std::string& line : r.log_lines) LogMsg(line);

  if (version < 5 || upgraded) {
    r.rewritten = true;
    // The empty path sends the result to the profile even when another file was loaded, so an
    // imported older file is not rewritten itself.
    const KeymapSaveResult s = SaveKeymap("");
    r.rewrite_ok = s.ok;
    if (!s.ok) LogMsg("[Keymap] the upgraded keymap was not saved (" + s.error + "); it is upgraded again next start");
  }
  return r;
}
