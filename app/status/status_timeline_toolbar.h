// The playback toolbar's part of the "timeline_ui" status block: each
// toolbar place's last frame as JSON, and the transport buttons drawn lately.
#pragma once

#include <nlohmann/json.hpp>

#include "app/timeline/playback_toolbar.h"

// Null unless skinned and the record was written at most 3 UI frames before
// `now_frame`.
nlohmann::json TimelineToolbarStatusJson(bool skinned, int now_frame, const TimelineToolbarLast& last);
// Widget id to the glyph kind drawn, for the slots drawn within 3 frames.
nlohmann::json TransportIconsStatusJson(int now_frame);
// "toolbar", "version_board_toolbar", "transport_icons" and "loop" into
// `block` (the "timeline_ui" object).
void PutTimelineToolbarStatus(nlohmann::json& block, bool skinned, int now_frame);
