// "review_notes_ui" of the status reply: the notes panel as last drawn, with
// every row's publish mark.
#pragma once

#include <nlohmann/json.hpp>

#include "ui/panels/notes_view.h"

// Null until the panel was first drawn.
nlohmann::json ReviewNotesUiStatusJson();
// The object for a given last output (pure but for the playlist's marks).
nlohmann::json ReviewNotesUiJsonOf(const NotesViewOutput& last, int32_t frame, bool skinned, bool only_annotated);
// "tracker" of "review_notes_ui": the tracker block's entries, state, gate,
// summary and unlinked count.
nlohmann::json NotesTrackerBlockJson(const NotesTrackerModel& tracker);
