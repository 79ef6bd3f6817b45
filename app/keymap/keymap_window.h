// The "Keyboard Mapping" window: every action's two chords in a searchable
// list whose buttons record the next key, the conflict question, import,
// export and reset of the keymap, and the drawn keyboard of the user's
// layout. Any change is written to "keymap.json" at once. UI thread only.
#pragma once

#include <nlohmann/json.hpp>

#include "app/keymap/key_actions.h"

extern bool g_show_keymap_window;

void OpenKeymapWindow();
// Once per pass inside the interface frame; when the window is not shown it
// only stops a recording.
void RenderKeymapWindow();
// The cell that waits for a key (kNoAction when none).
ActionID KeymapRecordingAction();
bool KeymapWindowShown();

// The F13-F24 row setting from the session configuration, and its writer.
void InstallKeymapWindowConfig();

// "keymap_window" of the status reply: shown, recording, pending conflict,
// the message box, the last import and export, and the rectangles drawn.
nlohmann::json KeymapWindowStatusJson();
