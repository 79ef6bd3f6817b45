// Vector SWF files rendered on a worker so the interface stays live: one
// render per file at a time, progress shown as media notices, and the
// finished file handed back to the main loop, which adds it to the playlist
// or shows it on track B as its frame sequence.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

struct PendingSwfRender {
  std::string path;
  int target = 0;  // 0 add to the playlist, 1 show on track B
};

// Both guarded by g_swf_pending_mut, which is never held while a render, a
// notice or a playlist change runs.
extern std::mutex g_swf_pending_mut;
extern std::set<std::string> g_swf_rendering;
extern std::vector<PendingSwfRender> g_swf_rendered_ready;

// Starts the render of `path` on a "vp-swf" thread unless one of that path
// is running already (the later request is then dropped) or the close has
// begun. Returns at once. The render goes through g_swf_rasterizer.
void StartSwfRenderAsync(const std::string& path, int target);

// The close: no render starts or hands anything over from now on, running
// exporter children are ended, and the workers are joined within `wait_ms`.
// Returns how many were still running past that bound.
int StopSwfRenders(int wait_ms);
// Renders whose worker has not finished yet.
int RunningSwfRenders();

// The finished renders not yet taken, in the order they finished; the list
// is left empty.
std::vector<PendingSwfRender> TakeFinishedSwfRenders();

// The progress notice for `count` frames written of `total` (0: unknown);
// empty for a count of 0.
std::string SwfProgressNotice(const std::string& file_name, int count, int total);

namespace swfdetail {
// Tests only: renders may start again after StopSwfRenders.
void ResetSwfRendersForTests();
}  // namespace swfdetail
