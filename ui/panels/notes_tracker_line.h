// The tracker line at the top of the notes panel (site chooser, connection
// state, "Connect...", "Publish...", the count button, "Finish Review" and
// "Tracker settings...") and the modal "Publish to Tracker" with its summary,
// Dry Run and progress. Pure views over the panel's model: they change only
// the panel's view state and report the user's intents in the output.
#pragma once

#include <string>

#include "ui/panels/notes_view.h"

// "Connected to kitsu", "Connecting to kitsu...", "Not connected".
std::string NotesTrackerStateText(const NotesTrackerModel& tracker);

// `skinned`: the skinned notes view; clear in the classic tab.
void DrawNotesTrackerLine(const NotesViewModel& model, NotesViewState& state, const NotesViewHooks& hooks,
                          NotesViewOutput& out, bool skinned);
void DrawNotesPublishModal(const NotesViewModel& model, NotesViewState& state, NotesViewOutput& out);
