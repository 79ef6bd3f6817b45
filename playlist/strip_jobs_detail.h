// Shared by the strip jobs' own files only: the count of live job threads
// and what the installed environment says.
#pragma once

#include <cstdint>

#include "color/grading_params.h"

namespace stripdetail {
void JobBegins();
void JobEnds();
bool ScrubbingNow();
// Sleeps `ms`, waking early once the application stops, so the jobs end
// with the close rather than after it.
void SleepWhileRunning(int ms);
// Track B's grade; `known` false when no source is installed.
GradingParams TrackBGrade(bool* known);
}  // namespace stripdetail
