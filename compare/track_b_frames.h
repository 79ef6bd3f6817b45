// Which frame of track B goes with a frame of track A: both tracks are
// matched by the number shown to the user, so track B's frame is A's frame
// plus the difference of the two numbering bases.
#pragma once

#include <atomic>
#include <cstdint>

// The first shown frame number of each track's shot (its numbering base).
extern std::atomic<std::int64_t> g_track_a_first_number;
extern std::atomic<std::int64_t> g_track_b_first_number;

// The offset of track B's frames against track A's, within 32 bits.
std::int32_t TrackBFrameShift();
// Track B's frame for track A's frame: shifted (unless start frames are
// aligned), kept inside B's frames; 0 when B has none.
std::int32_t TrackBFrameOf(std::int32_t a_frame, std::int32_t b_count, bool align_start_frames);
