// While playback is paused, the sequences shown on tracks A and B are filled
// into the RAM cache coarse to fine around the playhead: the frame under the
// playhead, the one behind it, then frames spread over the whole clip at
// halving strides. At most 24 decode requests a turn go through the main
// loop's request function; each track's fill state is published for the
// interface and the status.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class RAMCache;

namespace SequenceLogic {

struct TrackFillTurn {
  std::int32_t first = 0;        // 0 A, 1 B
  std::int32_t second = -1;      // -1 none
  bool alternate = false;        // both tracks request by request in turn
  bool second_yields = false;    // the second track waits for the first, and B starts with a look-ahead
};

// The turn of the compare view (0 A, 1 wipe, 2 B, 3 difference); A alone
// outside compare mode or while track B has no frames.
TrackFillTurn TrackFillTurnFor(bool compare_with_b_frames, std::int32_t ab_view);

// The coarse-to-fine order of one pass over a clip.
struct FillCursor {
  std::int32_t len = 0;
  std::int32_t start = 0;
  std::int32_t phase = 0;  // 0 start frame, 1 the frame behind it, 2 strided, 3 pass over
  std::int32_t stride = 0;
  std::int32_t pos = 0;
  std::int32_t cur_stride = 0;  // stride of the frame last produced
};
// A new pass of `count` frames from `anchor`.
void ResetFillCursor(FillCursor& c, std::int32_t anchor, std::int32_t count);
// The next frame of the pass, or -1 once it is over.
std::int32_t NextFillFrame(FillCursor& c);

}  // namespace SequenceLogic

// The main loop's frame request: frame, track (0 A, 1 B), clip path (empty:
// the track's own clip), priority; true when it issued a new request. The
// main loop's own header declares the same type.
using TrackFrameRequest = std::function<bool(std::int32_t frame, int track, const std::string& path, int priority)>;

// Set by the main loop while playing, when the fills follow the playhead; the
// first paused turn then forgets the requests still queued and clears it.
extern std::atomic<bool> g_fill_followed_the_playhead;

// UI thread, once per paused frame. `has_room`: the cache's bytes are below
// 95 % of its effective maximum, or the bytes on screen are.
void DispatchPausedTrackFill(bool has_room, const SequenceLogic::TrackFillTurn& turn, RAMCache& cache,
                             std::int32_t playhead, std::uint64_t frames_a, std::uint64_t frames_b,
                             const std::string& key_a, const std::string& key_b, const TrackFrameRequest& request);

namespace PausedFillDetail {
constexpr int kRequestsPerTurn = 24;
constexpr int kAttemptsPerTrack = 512;
// Forgets every pass in progress (tests).
void ResetForTests();
}  // namespace PausedFillDetail
