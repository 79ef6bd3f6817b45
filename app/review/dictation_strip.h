// The dictation strip's controller: gathers the row's facts, draws the strip
// under a note field, records its rectangles for the "dictation" reply and
// queues the reviewer's actions for the frame loop's pump.
#pragma once

#include <cstdint>

#include "ui/panels/dictation_strip_view.h"

extern DictationUi::StripState g_dictation_strip_state;

// What the strip shows for the facts and the row's draft count (pure).
DictationUi::Strip DecideDictationStrip(const DictationUi::StripFacts& facts, std::uint64_t drafts);

void DrawDictationStripForRow(std::int32_t row, float width, float scale);
// The notes card's hook: under the note field of `row`, at (x, y).
void DictationNotesStrip(std::int32_t row, float x, float y, float width);
// The essential right-hand panel's hook, for the current row.
void DictationEssentialStrip(float width);
