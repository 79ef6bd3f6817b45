// The small rules the main loop consults around its play-clock step: the
// start hold, the cold-start preroll of RAM-filled movies, the end holds,
// sequential steps, hover scrubbing and the seek trace.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class RAMCache;

// True while playback is held waiting for frames.
extern std::atomic<bool> g_is_waiting_for_cache;
// True while the cold-start preroll holds.
extern std::atomic<bool> g_intra_preroll_holds;
// The main loop's current playback rate (0 or less: none published).
extern std::atomic<double> g_current_playback_fps;

enum class PlaybackGateResult : int { Open = 0, Holding = 1, GaveUp = 2 };

// In and out points as the loop keeps them (-1 none) and the direction.
struct PlayRange {
  std::int32_t in_frame = -1;
  std::int32_t out_frame = -1;
  bool reverse = false;
};

// How long the start of playback waits for the first picture of the clip.
constexpr double kFirstPictureWait = 10.0;

// Called once per playing turn in place of acc + dt. `ui_frame` is the
// interface frame counter.
// `movie`: track A plays a movie, whose first picture the clock waits for.
double StartOfPlayClock(double acc, double dt, double now, double fps, std::int32_t playhead, std::int32_t shown,
                        std::int32_t frame_count, bool may_hold, std::int32_t ui_frame, const PlayRange& range,
                        bool movie = false);

struct ColdPlayInputs {
  bool playing = false;
  PlaybackGateResult gate = PlaybackGateResult::Open;
  std::string clip;
  bool is_movie = false;
  std::int32_t playhead = 0;
  std::int32_t frame_count = 0;
  PlayRange range;
  std::int32_t loop_mode = 0;  // 1 single-video loop, 3 ping-pong
  bool looping = false;
  bool preload_all_to_ram = false;
  std::int32_t film_intra = 0;      // g_film_a_intra of the movie thread
  std::uint64_t film_intra_key = 0;  // g_film_a_intra_key
  std::int32_t fill_lead = 0;        // g_intra_fill_lead_a
  double now = 0;
};
bool ColdPlayHolds(const ColdPlayInputs& in, RAMCache* cache);

// The standard string hash of a clip key, as the movie thread publishes it.
std::uint64_t ClipKeyHash(const std::string& key);

struct FollowerEndHold {
  double run_start = -1;
  double last_call = -1;
  double window = 0.25;
  bool Holds(double now, double fps);
};
extern FollowerEndHold g_follower_end_hold;

struct StillEndInputs {
  bool is_still = false;           // not a movie, no compare, one frame
  bool may_move_on = true;         // no locked session it merely follows
  bool continuous = false;         // continuous playback through the playlist
  std::int32_t row = 0;
  std::int32_t still_seconds = 3;
};
bool StillHoldsAtEnd(double now, double fps, const StillEndInputs& in);

bool IsSequentialPlayheadStep(std::int32_t next, std::int32_t prev, std::int32_t frame_count, bool reverse);
bool ViewerIsWatching(bool playing, bool scrubbing, bool seek_pending_a, bool seek_pending_b);
std::int32_t HoverScrubFrame(float x, float width, std::int32_t frame_count);
double GetCurrentFPS();
// fps rounded up to a whole number of frames (sign kept).
double FramesInOneSecond(double fps);
// The rate choice: 0 23.976, 1 24, 2 25, 3 30, 4 50, 5 60; any larger index
// is the custom rate, 24 when that is not above 0.
float PlaybackRateFor(int fps_idx, float custom_fps);

namespace SeekTrace {
struct Trace {
  std::uint64_t count = 0;
  std::int32_t target = -1;
  double requested_at = 0;
  bool was_in_ram = false;
  double requested_ms = -1, decode_start_ms = -1, decode_end_ms = -1, in_ram_ms = -1, drawn_ms = -1,
         presented_ms = -1;
  std::int32_t turns = 0;
  float drawn_scale = 0;
  bool decode_start_known = false;
};
void OnRequested(Trace& t, double steady_seconds);
}  // namespace SeekTrace
extern SeekTrace::Trace g_seek_trace;

namespace PlayClockDetail {
void ResetForTests();
}
