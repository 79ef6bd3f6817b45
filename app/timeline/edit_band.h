// The edit band: the whole playlist as one continuous edit with its cuts.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/screen_rect.h"
#include "ui/timeline/edit_cut.h"

struct PlayerContext;

// The current cut, rebuilt when the playlist changed; valid until the next
// call. Takes the playlist lock.
const Edit::Cut& EditCutNow();
// The band's blocks at the last drawn width.
const Edit::SegmentsCache& EditSegmentsNow();

// Draws the band in `rect` and applies a click or drag to the playhead.
void DrawEditBandAt(PlayerContext& ctx, const ScreenRect& rect, bool compact);
// Extra height panels above the picture keep for the band (0 when hidden).
float EditBandExtraPx();
// The same from its facts (pure).
float EditBandExtraPxFor(bool edit_layout, bool complete_level, float line_h, float scale, float item_spacing_y);

// What the band drew last.
struct EditBandNote {
  int frame = -1;
  ScreenRect rect;
  int segments = 0;
  int rate_marks = 0;
  bool compact = false;
  std::string line;
};
extern EditBandNote g_edit_band_note;

// The "edit" block of "status": the cut, the playhead on the edit clock and
// the band as last drawn.
nlohmann::json EditStatusBlock();
