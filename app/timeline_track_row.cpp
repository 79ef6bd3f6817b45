#include "app/timeline_track_row.h"

#include <algorithm>

// Placeholder row until the track rows land: only keeps the rows' spacing.
void DrawTimelineTrackRow(const char*, const std::string&, bool, bool&, bool&, bool&, int, bool audio_row,
                          TimelineRowFrame& frame) {
  const float share = frame.picture_height_left / static_cast<float>(std::max(frame.rows, 1));
  frame.row_top += share + (audio_row ? frame.audio_row_height : 0.0f) + 1.0f;
}
