// Shot frame numbers: the first frame number of a row from its start frame,
// its first file's name or the preference default; the once-per-frame memo
// of track A.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/core/once_per_frame.h"
#include "media/movie_thread_a.h"  // g_is_video

struct ShotNumbering {
  int32_t start_frame = -1;
  bool is_video = false;
  std::string digits;
  int32_t default_start_frame = 1001;
};

// Preference "default start frame" (1001 unless changed).
extern std::atomic<int32_t> g_default_start_frame;
extern OncePerFrame<ShotNumbering> g_track_a_numbering;

// The interface frame counter; none before the interface exists or headless.
void SetInterfaceFrameCounter(std::function<int64_t()> counter);

ShotNumbering ShotNumberingForRow(int32_t row);
ShotNumbering ShotNumberingForTrackA();
const ShotNumbering& TrackANumbering();
void ForgetTrackANumbering();
int32_t ShotFirstNumber(const ShotNumbering& n);
int32_t CurrentShotStartFrame();
bool SetCurrentShotStartFrame(int32_t value);
