// "keymap.json" in the profile folder: the user's chords, read at start-up
// (older files upgraded), written after every change.
#pragma once

#include <string>
#include <vector>

#include "app/keymap/key_actions.h"

struct KeymapLoadMigrated {
  std::vector<ActionID> moved_off_digits;
  std::vector<ActionID> unbound;
  bool fullscreen_upgraded = false;
};

// What one load did, for the status reply and tests.
struct KeymapLoadResult {
  bool opened = false;
  bool parsed = false;
  int version = 0;
  int entries = 0;
  bool rewritten = false;
  bool rewrite_ok = true;
  std::string path;
  std::vector<std::string> log_lines;
  KeymapLoadMigrated migrated;
};

struct KeymapSaveResult {
  bool ok = false;
  std::string path;
  std::string error;  // a sentence when the write failed
};

// Empty path: "keymap.json" in the profile folder. Logs its lines itself.
KeymapLoadResult LoadKeymap(const std::string& path, bool reset_first);
// Written whole through the atomic-file helper; the outcome says whether it landed.
KeymapSaveResult SaveKeymap(const std::string& path);
void ResetKeymap();
// The document SaveKeymap writes (inserting unbound alternates it lacks).
std::string KeymapDocumentText();
std::string KeymapProfilePath();

extern const ShortcutMap& OldDefaultShortcutsV1();
// The last start-up load.
extern KeymapLoadResult g_keymap_loaded;
