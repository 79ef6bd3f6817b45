// The "Review Notes" tab in the classic theme: plain Dear ImGui widgets over
// the same cards as the skinned view (number, status, scrubbable thumbnail,
// name, range chip, note field, the drawn frames with their delete boxes),
// and the delete question. Pure views: they draw and return intents.
#pragma once

#include <map>
#include <string>

#include "ui/panels/notes_view.h"

NotesViewOutput DrawNotesClassic(const NotesViewModel& model, NotesViewState& state, const NotesViewHooks& hooks);

// The modal "Confirm Delete Annotation" while it is open: 1 "Delete",
// 2 "Cancel", 0 neither; the buttons' rectangles by label.
int DrawNotesClassicDeleteQuestion(std::map<std::string, SessionUiRect>& buttons);
