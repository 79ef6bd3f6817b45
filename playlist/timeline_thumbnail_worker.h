// The thread "vp-thumb-timeln": single-frame pictures for the timeline strips
// of tracks A and B and for the other views that ask (contact sheet, notes
// list). Takes timeline_thumbnail_request_queue, answers every request it
// keeps on timeline_thumbnail_result_queue, and stands still while playing.
#pragma once

#include <cstdint>
#include <vector>

// The thread body; returns once g_application_running is false.
void TimelineThumbnailWorker();

namespace TimelineThumbnails {

// Whether the decoder positioned at `p` (the next frame it decodes, -1
// unknown) reads on to `t` rather than seeking. `keyframes` ascending, the
// list covering frames up to `last_index_frame`.
bool ReadsOn(int32_t t, int32_t p, bool always_seek, bool intra_only, const std::vector<int32_t>& keyframes,
             int32_t last_index_frame);

}  // namespace TimelineThumbnails
