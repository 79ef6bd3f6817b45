// The editing rules of the keymap window, apart from its drawing: what a key
// pressed while a chord button records does, assigning a chord with the
// conflict test, reassigning or cancelling a conflict, unbinding a chord from
// every action, the export file name, the rows a search keeps and the
// F13-F24 row setting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/keymap/key_actions.h"

// A chord waiting for the user's answer about a conflict.
struct KeymapPendingConflict {
  ActionID target = kNoAction;
  bool target_secondary = false;
  Shortcut chord;
  ActionID conflicting = kNoAction;
  bool conflicting_secondary = false;
};

struct KeymapEditState {
  ActionID recording = kNoAction;
  bool recording_secondary = false;
  KeymapPendingConflict pending;
  bool open_conflict_popup = false;
  int extended_f_row = 0;  // 0 automatic, 1 shown, 2 hidden
};

// What the window does after a change: keep the keymap (profile file) and,
// when the F13-F24 row setting moved, the session configuration.
struct KeymapEditEffects {
  std::function<void()> save_keymap;
  std::function<void()> save_session_config;
};

// What one key press did to a recording cell.
enum class RecordOutcome { Ignored, Cancelled, Unbound, Assigned, Conflict };

// A key press seen while `st.recording` waits: `key` with the modifier bits
// held at the press (VrKeys::kMod...). The key is already the digit key when
// the digit row produced it.
RecordOutcome RecordKeyPress(KeymapEditState& st, std::int32_t key, int mods, const KeymapEditEffects& fx);

// Assigns `chord` to the action's primary or alternate chord after the
// conflict test; true when stored (a conflict fills `st.pending` instead).
bool AssignChord(KeymapEditState& st, ActionID action, bool secondary, const Shortcut& chord,
                 const KeymapEditEffects& fx);
// "Reassign" of the conflict popup: the conflicting binding is unbound and
// the chord stored in the target. Nothing without a pending chord.
void ReassignPending(KeymapEditState& st, const KeymapEditEffects& fx);
void CancelPending(KeymapEditState& st);
// Every primary and alternate chord equal to `chord` becomes unbound; the
// count unbound. The keymap is saved when any changed.
int UnbindChordEverywhere(const Shortcut& chord, const KeymapEditEffects& fx);

// F13-F24 (584 to 595).
bool IsExtendedFKey(std::int32_t key);
// After an assignment: a chord on F13-F24 while the row is hidden brings the
// row back to automatic (and saves the session configuration).
void ApplyExtendedFRowRule(KeymapEditState& st, const Shortcut& assigned, const KeymapEditEffects& fx);
// Whether any primary or alternate chord is on F13-F24.
bool AnyChordOnExtendedF();
// The row's "Show F13-F24" state: a pending chord on the row shows it, else
// the setting (1 shown, 2 hidden, 0 shown exactly when a chord is there).
bool ExtendedFRowShown(const KeymapEditState& st);
// The check box changed to `shown`: the setting it stores.
int ExtendedFRowSettingFor(const KeymapEditState& st, bool shown);
// The session configuration's text ("auto", "shown", "hidden") and back
// (anything else reads as automatic).
const char* ExtendedFRowText(int setting);
int ExtendedFRowFromText(const std::string& text);

// The export path from the chosen one: trailing slashes and line ends
// removed, ".json" added unless the path holds ".json" anywhere; "" when
// nothing was chosen.
std::string KeymapExportPath(const std::string& chosen);

// The rows of the list in id order: every action of the primary map,
// "View: Edit" left out at the essential level, and with a search only the
// actions whose label matches the search (synonyms included) or whose
// shortcut text holds the folded search.
std::vector<ActionID> KeymapListRows(const std::string& search, bool essential,
                                     const std::function<std::string(ActionID)>& shortcut_text);
