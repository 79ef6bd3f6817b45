// The player's own file dialog: this machine has no system dialog program,
// so the dialogs of StartNativeDialog are drawn as a modal browser inside
// the window (folders, files under the chosen filter, a name field). One
// dialog is open at a time; its result runs on the UI thread a frame after
// it closed.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/native_dialog.h"

// True when a file name matches one of the space-separated patterns ("*",
// "*.vpl"); extensions compare without regard to ASCII case.
bool FileNameMatchesPatterns(const std::string& name, const std::string& patterns);

struct FileBrowserEntry {
  std::string name;  // for a sequence, its first frame's file name (the one answered)
  bool folder = false;
  int frames = 0;     // above 1: the numbered frames of one image sequence
  std::string label;  // what the list shows: the name, "/" after a folder, a sequence's range
};
// The folder's entries: folders first, then files the patterns let through
// (none for a folder dialog), each group by name; hidden entries left out.
// Numbered frames of one image sequence ("plate.1001.exr" ...) are one entry
// named after the first frame, labelled with the frame range and count.
// False with a sentence in `error` when the folder cannot be read.
bool ListFolderForDialog(const std::string& folder, const std::string& patterns, bool folders_only,
                         std::vector<FileBrowserEntry>& out, std::string& error);
// A typed name or path, relative to `folder` unless it is absolute.
std::string ResolveTypedPath(const std::string& folder, const std::string& typed);

// Makes the browser the starter of StartNativeDialog. The folder a dialog
// was left in is kept in `remember_file` (empty: not kept) and the next
// start opens there again.
void InstallFileBrowserDialogs(const std::string& remember_file = std::string());
// Once per frame in the interface pass: the open dialog, and the result of
// one closed in the frame before.
void DrawFileBrowserDialogs();
// The "native_dialog" status block: open, title, started, ended, veil, the
// folder shown and its entries with their rectangles when drawn.
nlohmann::json NativeDialogStatusJson();
