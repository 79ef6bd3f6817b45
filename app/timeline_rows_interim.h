// Interim placement of the track rows in the Timeline tab until the panel
// lands: the panel then lays out the tracks child and calls the rows itself.
#pragma once

#include <cstdint>
#include <functional>

class RAMCache;
struct IpcLoopState;
struct PlayerContext;

// The context the timeline draws with this frame; built by the main loop.
PlayerContext& TimelineRowsContext();
// Each frame before the panels draw: the loop's state and its row loader.
void PublishTimelineRowsContext(IpcLoopState& st, RAMCache* cache, std::int32_t texture_w, std::int32_t texture_h,
                                const std::function<void(std::int32_t)>& load_row);

// Label column, ruler span and one row per track (B during the compare).
void DrawTimelineRowsInterim(PlayerContext& ctx);
