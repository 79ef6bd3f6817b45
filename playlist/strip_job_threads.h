// The threads of the strip jobs ("vp-pregen-seq", "vp-pregen-video") are
// kept, not detached: the close joins them, and a process that returns from
// main joins them before its globals go, so no job reads freed state.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace stripdetail {
// Starts a job's named thread and keeps it; threads that ended are joined
// here as new ones start. Throws what starting a thread throws.
void StartJobThread(const char* name, std::function<void()> body);
}  // namespace stripdetail

// The close (with the application's running flag already cleared, so the
// jobs stop at their next frame): waits up to `max_wait` for the job threads
// and joins those that ended. A job still inside one slow read is left to end
// with the process, so the quit stays prompt; returns how many.
int32_t JoinStripJobs(std::chrono::milliseconds max_wait);
