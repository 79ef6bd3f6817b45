// What the track rows need of the timeline's context beyond the panel's own
// facts: the loader callbacks for rows and track B, the texture size, and
// the loop's sound switches the headers turn.
#pragma once

#include <cstdint>
#include <functional>

class RAMCache;
struct LoopState;

// Each frame after the panel published its frame, before the panels draw.
void PublishTimelineRowsContext(LoopState& st, RAMCache* cache, std::int32_t texture_w, std::int32_t texture_h,
                                const std::function<void(std::int32_t)>& load_row);
