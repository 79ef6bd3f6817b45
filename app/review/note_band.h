// The band that shows the current row's note range on a timeline strip (the
// timeline ruler, the one-line timeline, the essential transport strip), and
// the looping playback of that passage a click on it starts.
#pragma once

#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

#include "review/review_notes.h"
#include "ui/shell/session_ui_rect.h"

struct ImDrawList;
struct PlayerContext;

// Slots: 0 the timeline panel's ruler, 1 the one-line timeline, 2 the
// essential transport strip. The last rectangle drawn and its interface frame.
extern SessionUiRect g_note_band_rects[3];
extern int g_note_band_frames[3];

// The range of the current row; none without a current row.
NoteRange CurrentNoteRange();

// Draws the band between `top` and `bottom`, records its slot and, unless
// `click_off`, plays the passage on a click (a press and release inside it).
void DrawNoteBand(PlayerContext& ctx, ImDrawList* dl, const NoteRange::Band& band, float top, float bottom, int slot,
                  bool click_off);

// Plays `row`'s note passage in a loop: in and out points on the passage,
// the row made current first through `select_row` when it is not.
void PlayNoteRange(int32_t row, int32_t& current_frame, const std::function<void(int32_t)>& select_row);

// "note_bands" of the timeline status: "ruler", "one_line", "essential", each
// null when its slot was not drawn lately.
nlohmann::json NoteBandsStatusJson();
