// The left-hand block of a track row: colour strip, eye, letter box, name,
// "More" button and expand arrow; when expanded the version/layer pickers and
// the solo and equalizer icons, and track B's pin/replace/clear chips. A pure
// view: it changes no application state and returns what the user did.
#pragma once

#include "ui/timeline/track_header_layout.h"

// Draws at the current cursor screen position into the current window.
TrackHeaderOut DrawTrackHeader(const TrackHeaderModel& model, const TrackHeaderHooks& hooks);

namespace timeline_view_detail {
bool HeaderIcon(const char* id, TrackHeaderIcon icon, const TrackHeaderHooks& hooks, float side, bool on, float scale,
                bool selected);
}  // namespace timeline_view_detail
