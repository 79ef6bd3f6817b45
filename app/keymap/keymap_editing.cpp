/*
 * Applies the keymap window's edits to two global maps, g_shortcuts for primary chords and
 * g_shortcuts_alt for alternates. A recorded key press goes through RecordKeyPress to AssignChord,
 * which stores the chord or parks it in st.pending until ReassignPending or CancelPending settles
 * the conflict. The maps change first and the callbacks in KeymapEditEffects save afterwards.
 * Other functions decide whether the F13-F24 row appears, tidy an export path and filter the
 * action list.
 */
#include "app/keymap/keymap_editing.h"

#include <cctype>

#include "app/core/search_text.h"
#include "ui/shell/key_layer.h"

namespace {

void Run(const std::function<void()>& f) {
  if (f) f();
}

ShortcutMap& MapOf(bool secondary) { return secondary ? g_shortcuts_alt : g_shortcuts; }

void Store(KeymapEditState& st, ActionID action, bool secondary, const Shortcut& chord, const KeymapEditEffects& fx) {
  MapOf(secondary)[action] = chord;
  Run(fx.save_keymap);
  ApplyExtendedFRowRule(st, chord, fx);
}

}  // namespace

RecordOutcome RecordKeyPress(KeymapEditState& st, std::int32_t key, int mods, const KeymapEditEffects& fx) {
  if (st.recording == kNoAction) return RecordOutcome::Ignored;
  // The system keeps Super's combinations: a chord never holds it.
  if (mods & VrKeys::kModSuper) return RecordOutcome::Ignored;
  Shortcut chord;
  chord.key = key;
  chord.ctrl = (mods & VrKeys::kModCtrl) != 0;
  chord.shift = (mods & VrKeys::kModShift) != 0;
  chord.alt = (mods & VrKeys::kModAlt) != 0;
  const ActionID action = st.recording;
  const bool secondary = st.recording_secondary;
  // Only the bare keys are commands: Backspace alone unbinds, while Ctrl+Backspace goes on to be
  // assigned. A press with Super has already returned and left the recording waiting.
  if (!chord.ctrl && !chord.shift && !chord.alt) {
    if (key == VrKeys::Escape) {
      st.recording = kNoAction;
      return RecordOutcome::Cancelled;
    }
    if (key == VrKeys::Backspace) {
      st.recording = kNoAction;
      MapOf(secondary)[action] = Shortcut{};
      Run(fx.save_keymap);
      return RecordOutcome::Unbound;
    }
  }
  st.recording = kNoAction;
  return AssignChord(st, action, secondary, chord, fx) ? RecordOutcome::Assigned : RecordOutcome::Conflict;
}

bool AssignChord(KeymapEditState& st, ActionID action, bool secondary, const Shortcut& chord,
                 const KeymapEditEffects& fx) {
  ActionID hit = kNoAction;
  bool hit_secondary = false;
  // An empty chord skips the test, since several actions may be unbound at once.
  if (chord.key != 0 && FindChordConflict(g_shortcuts, g_shortcuts_alt, chord, action, &hit, &hit_secondary)) {
    st.pending = {action, secondary, chord, hit, hit_secondary};
    st.open_conflict_popup = true;
    return false;
  }
  Store(st, action, secondary, chord, fx);
  return true;
}

void ReassignPending(KeymapEditState& st, const KeymapEditEffects& fx) {
  // Works on a copy because the pending state is cleared before the callbacks run. The old holder
  // is emptied first, so the one save in Store covers both changes.
  const KeymapPendingConflict p = st.pending;
  st.pending = KeymapPendingConflict{};
  st.open_conflict_popup = false;
  if (p.target == kNoAction) return;
  if (p.conflicting != kNoAction) MapOf(p.conflicting_secondary)[p.conflicting] = Shortcut{};
  Store(st, p.target, p.target_secondary, p.chord, fx);
}

void CancelPending(KeymapEditState& st) {
  st.pending = KeymapPendingConflict{};
  st.open_conflict_popup = false;
}

int UnbindChordEverywhere(const Shortcut& chord, const KeymapEditEffects& fx) {
  // Key 0 means unbound; without this return, unbound slots would match an empty chord and be
  // counted.
  if (chord.key == 0) return 0;
  int n = 0;
  for (ShortcutMap* m : {&g_shortcuts, &g_shortcuts_alt})
    for (auto& [id, s] : *m)
      if (s == chord) {
        s = Shortcut{};
        ++n;
      }
  if (n > 0) Run(fx.save_keymap);
  return n;
}

bool IsExtendedFKey(std::int32_t key) { return key >= VrKeys::F13 && key <= VrKeys::F24; }

void ApplyExtendedFRowRule(KeymapEditState& st, const Shortcut& assigned, const KeymapEditEffects& fx) {
  if (st.extended_f_row != 2 || !IsExtendedFKey(assigned.key)) return;
  st.extended_f_row = 0;
  Run(fx.save_session_config);
}

bool AnyChordOnExtendedF() {
  for (const ShortcutMap* m : {&g_shortcuts, &g_shortcuts_alt})
    for (const auto& [id, s] : *m)
      if (IsExtendedFKey(s.key)) return true;
  return false;
}

bool ExtendedFRowShown(const KeymapEditState& st) {
  if (st.pending.target != kNoAction && IsExtendedFKey(st.pending.chord.key)) return true;
  if (st.extended_f_row == 1) return true;
  if (st.extended_f_row == 2) return false;
  return AnyChordOnExtendedF();
}

// Asks what automatic would show and stores 0 when the check box agrees, so the row goes on
// following the chords. With no chord on the row, ticking gives 1 and unticking 0; with one on
// F14, unticking gives 2.
int ExtendedFRowSettingFor(const KeymapEditState& st, bool shown) {
  KeymapEditState automatic = st;
  automatic.extended_f_row = 0;
  if (shown == ExtendedFRowShown(automatic)) return 0;
  return shown ? 1 : 2;
}

const char* ExtendedFRowText(int setting) {
  return setting == 1 ? "shown" : setting == 2 ? "hidden" : "auto";
}

int ExtendedFRowFromText(const std::string& text) {
  if (text == "shown") return 1;
  if (text == "hidden") return 2;
  return 0;
}

// "/tmp/keys/" followed by a line end becomes "/tmp/keys.json"; a lone "/" strips to nothing and
// returns empty.
std::string KeymapExportPath(const std::string& chosen) {
  std::string p = chosen;
  while (!p.empty() && (p.back() == '/' || p.back() == '\n' || p.back() == '\r')) p.pop_back();
  if (p.empty()) return p;
  if (p.find(".json") == std::string::npos) p += ".json";
  return p;
}

std::vector<ActionID> KeymapListRows(const std::string& search, bool essential,
                                     const std::function<std::string(ActionID)>& shortcut_text) {
  const std::string q = SearchFolded(search);
  std::vector<ActionID> rows;
  for (const auto& [id, chord] : g_shortcuts) {
    if (id < 0 || id >= kActionCount) continue;
    if (essential && id == Act::ViewEdit) continue;
    // A search that folds to nothing filters nothing. SearchTextMatches gets the raw search, while
    // the chord text is folded here to compare with q.
    if (!q.empty()) {
      const bool in_label = SearchTextMatches(ActionLabel(id), search);
      const bool in_chord = shortcut_text && SearchFolded(shortcut_text(id)).find(q) != std::string::npos;
      if (!in_label && !in_chord) continue;
    }
    rows.push_back(id);
  }
  return rows;
}
