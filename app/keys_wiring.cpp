/*
 * Feeds key presses to the main loop's actions and reports the keyboard's state to the status
 * reply. Each pass opens the key layer's frame, copies the new presses into a short history and
 * then applies the actions; the status block later reads that history back beside the layout, the
 * chords and the result of loading the keymap. The history has no lock, so the pass and the status
 * builder must run on one thread.
 */
#include "app/keys_wiring.h"

#include <imgui.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "app/shell/debug_input.h"
#include "app/keyboard_actions.h"
#include "app/keymap/chord_text.h"
#include "app/keymap/key_actions.h"
#include "app/keymap/keyboard_layout.h"
#include "app/keymap/keymap_file.h"
#include "app/keymap/keymap_window.h"
#include "app/status/status_reply.h"
#include "ui/shell/key_layer.h"
#include "ui/shell/third_party_notices.h"

namespace {

struct SeenPress {
  std::int32_t key = 0;
  std::int32_t origin = 0;
  int mods = 0;
  bool synthetic = false;
};
std::deque<SeenPress> g_seen;

// Names come out in this fixed order: Ctrl and Alt together give ["ctrl", "alt"], and no modifier
// gives an empty array, not null.
nlohmann::json ModsJson(int mods) {
  nlohmann::json m = nlohmann::json::array();
  if (mods & VrKeys::kModCtrl) m.push_back("ctrl");
  if (mods & VrKeys::kModShift) m.push_back("shift");
  if (mods & VrKeys::kModAlt) m.push_back("alt");
  if (mods & VrKeys::kModSuper) m.push_back("super");
  return m;
}

nlohmann::json KeyboardStatusBlock() {
  const KeyboardLayout& l = CurrentKeyboardLayout();
  nlohmann::json b;
  b["layout"] = {{"name", l.name}, {"source", l.source}, {"forced", KeyboardLayoutForced()},
                 {"iso", LayoutIsIso(l)}, {"has_altgr", l.has_altgr}, {"generation", KeyboardLayoutGeneration()}};
  nlohmann::json shortcuts = nlohmann::json::object();
  // Actions without a chord text are left out, so a reader must take a missing id as having none.
  for (ActionID id = 0; id < kActionCount; ++id) {
    const std::string text = GetShortcutStringAtLevel(id);
    if (!text.empty()) shortcuts[std::to_string(id)] = text;
  }
  b["shortcuts"] = shortcuts;
  b["suspended"] = KeyboardShortcutsSuspended();
  b["presses"] = VrKeys::Keys().presses_seen();
  nlohmann::json seen = nlohmann::json::array();
  for (const SeenPress& p : g_seen)
    seen.push_back({{"key", VrKeys::KeyName(p.key)}, {"origin", VrKeys::KeyName(p.origin)},
                    {"mods", ModsJson(p.mods)}, {"synthetic", p.synthetic}});
  b["last_presses"] = seen;
  b["last_action"] = g_key_actions_last.action;
  b["actions_applied"] = g_key_actions_last.applied;
  const KeymapLoadResult& k = g_keymap_loaded;
  b["keymap"] = {{"path", k.path},       {"read", k.opened && k.parsed}, {"version", k.version},
                 {"entries", k.entries}, {"rewritten", k.rewritten},      {"rewrite_ok", k.rewrite_ok},
                 {"log", k.log_lines}};
  return b;
}

}  // namespace

void InstallKeyActionsWiring() {
  KeySuspensionSources s;
  // The theme menu, the view-mode popover and the chat image have no state
  // in this build to ask.
  s.keymap_window_shown = [] { return KeymapWindowShown(); };
  s.recording_action = [] { return KeymapRecordingAction(); };
  // ImGui::GetIO needs a current context, so without one the answer is false and GetIO is not
  // reached.
  s.text_input_wanted = [] { return ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput; };
  // The flag counts only while the window is open, so one left set at closing cannot keep the
  // actions suspended.
  s.notices_text_active = [] { return g_notices_window.open && g_notices_window.text_active; };
  InstallKeySuspensionSources(std::move(s));
  g_on_chord_injected = [](int frame) { g_ipc_input_injected_frame = frame; };
}

void WireKeyboardStatus(StatusBlockBuilders& blocks) {
  blocks.Set("keyboard", [] { return KeyboardStatusBlock(); });
  InstallKeymapWindowConfig();
  blocks.Set("keymap_window", [] { return KeymapWindowStatusJson(); });
}

void KeyActionsPass(const KeyActionsInputs& in) {
  // The frame being built next: buttons of the last frame asked for this one.
  KeyActionsNewFrame(ImGui::GetFrameCount() + 1);
  for (const VrKeys::KeyPress& p : VrKeys::Keys().Presses()) {
    // Repeats of a held key would soon push the other presses out of the history, which keeps
    // eight: a ninth drops the oldest.
    if (p.repeat) continue;
    g_seen.push_back({p.key, KeyOrigin(p.key), p.mods, p.synthetic});
    while (g_seen.size() > 8) g_seen.pop_front();
  }
  // Runs after the history is filled, so a press that triggers nothing is still reported.
  MainLoopKeyActions(in);
}
