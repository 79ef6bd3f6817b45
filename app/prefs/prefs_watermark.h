// Every setting of the viewer watermark with its named presets, drawn on the
// Watermark page of Preferences and in the small Watermark Settings window,
// and the 3 x 3 grid of placement cells.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/prefs/prefs_window.h"
#include "export/watermark_presets.h"
#include "ui/shell/session_ui_rect.h"

// "Fixed Position", "Dynamic Random (Floating)", "Tiled (diagonal)".
const std::vector<const char*>& WatermarkPosModeLabels();
// The five-position value of a cell; -1 for the edge middles and outside 0..8.
int WatermarkFixedPosOfCell(int cell);
// After an edit: not finite gives the built-in value, others are clamped.
float WatermarkTileAngleClamped(float degrees);
float WatermarkTileSpacingClamped(float spacing);

WatermarkLook WatermarkLookOf(const PrefsValues& v);
void WatermarkLookInto(const WatermarkLook& look, PrefsValues& v);

// The preset buttons. Each sets `view.preset_message` and returns true when
// it changed the values or the list.
namespace WatermarkPresetActions {
bool Apply(PrefsViewState& view, PrefsValues& v);
bool Update(PrefsViewState& view, PrefsValues& v);
bool Delete(PrefsViewState& view, PrefsValues& v);
bool SaveNew(PrefsViewState& view, PrefsValues& v);
bool Rename(PrefsViewState& view, PrefsValues& v);
}  // namespace WatermarkPresetActions
// The sentence for a result of AddWatermarkPreset.
const char* WatermarkPresetAddMessage(int result);

// Edits the watermark fields of `values`; true when one changed this frame.
// Sets only `browse_watermark_image` in `out`.
bool DrawWatermarkControls(PrefsViewState& view, PrefsValues& values, const PrefsModel& model, PrefsOutput& out,
                           bool page_form);
// The cell clicked this frame, or -1. `rects`, when given, receives the nine
// cells' rectangles.
int DrawWatermarkCellGrid(const char* id, int selected, float scale, SessionUiRect* rects);

// The stand-alone "Watermark Settings" window, while its flag is set.
void DrawWatermarkSettingsWindow(PrefsViewState& view, PrefsValues& values, const PrefsModel& model, PrefsOutput& out);

// The "Select Watermark Image" dialog; its choice waits for the next frame.
void StartWatermarkImageDialog();
// Moves a waiting choice into `values`; true when there was one.
bool TakeChosenWatermarkImage(PrefsValues& values);

// What each form drew last: rows with rectangles and values, the cells, the
// open combo's items, the preset list and message.
nlohmann::json WatermarkControlsStatusJson(bool page_form);
