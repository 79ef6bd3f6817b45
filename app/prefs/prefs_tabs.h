// The Preferences window in the classic theme: six tabs of stock controls.
#pragma once

#include <nlohmann/json.hpp>

#include "app/prefs/prefs_window.h"

// Draws the dialog into its own window; edits `values`, reports in `out`.
void DrawPreferencesTabs(PrefsViewState& view, PrefsValues& values, const PrefsModel& model, PrefsOutput& out);
// The identity line's one-row form; true when a field was edited.
bool DrawProfileIdentityLineOneRow(PrefsViewState& view, PrefsValues& values, const PrefsModel& model, float scale);
// "classic" of the "preferences" status: the tab shown and the rectangles of
// the tabs and controls as last drawn (only while recent).
nlohmann::json PreferencesTabsStatusJson();
