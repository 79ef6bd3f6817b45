// The result box of a notes file export ("Exported"): the path or the
// failure, the pictures that were missing, Open, Show in Folder and Copy
// Path; and the "notes-file-exported" event of every result it takes.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "export/review_folder_export.h"
#include "ui/shell/session_ui_rect.h"

struct NotesExportedBoxOut {
  bool shown = false;
  bool open_file = false;
  bool show_folder = false;
  bool copy_path = false;
  bool close = false;
  SessionUiRect window;
  std::map<std::string, SessionUiRect> buttons;
};

// Draws the open popup "Exported##notes_file" of `result`. `open` goes
// false when its title bar's close button is pressed.
NotesExportedBoxOut DrawNotesExportedBoxView(const NotesExportedResult& result, bool* open);

// Once per frame: takes the finished exports, sends their events, draws the
// box and applies its buttons. UI thread.
void DrawNotesExportedBox();
void SetNotesExportedEventSink(std::function<void(const std::string&)> sink);

// "notes_file_export": the box, its buttons, the exports still running and
// the remembered folder.
nlohmann::json NotesExportedBoxStatusJson();
