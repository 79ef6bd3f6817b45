// The frame lists of the sequences shown on tracks A and B: a locked store of
// an immutable, shared list per track, the helpers that read a list safely,
// and the fill-state texts of each track's background fill.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace SequenceLogic {

using FrameList = std::vector<std::string>;
using SharedFrames = std::shared_ptr<const FrameList>;

// One process-wide empty list shared by every cleared store.
const SharedFrames& EmptySequence();

struct SequenceStore {
  std::mutex mutex;
  SharedFrames frames = EmptySequence();

  SharedFrames Get();
  std::string First();
  std::string FirstOr(const std::string& fallback);
  bool Empty();
  size_t Size();
  void Clear();
  void Install(FrameList list);
  // Reads and publishes in one step under the mutex, so a list published
  // meanwhile by the watcher is never lost.
  SharedFrames Append(const FrameList& more);
  // Publishes `next` only when the store still holds `read` (by identity).
  bool PublishIfUnchanged(const SharedFrames& read, SharedFrames next);
};

std::string FrameAt(const SharedFrames& list, int64_t index);
bool FrameMatches(const SharedFrames& list, int64_t index, const std::string& path);
std::string FirstFrame(const SharedFrames& list);

enum TrackFillState : int32_t {
  NoFill = 0,
  CoarseToFine = 1,
  Complete = 2,
  FollowingPlayhead = 3,
  WaitingRamSoftLimit = 4,
  WaitingTrackBShare = 5,
  YieldsToTrackA = 6,
};
std::string TrackFillStateText(int32_t state, int32_t stride);

// What the tracks show now, as the main loop knows it. Without a reader both
// tracks count as showing sequences and compare mode as off.
struct TrackPlace {
  bool a_shows_movie = false;
  bool b_shows_movie = false;
  bool ab_mode = false;
};
using TrackPlaceReader = std::function<TrackPlace()>;
void SetTrackPlaceReader(TrackPlaceReader reader);
TrackPlace CurrentTrackPlace();

}  // namespace SequenceLogic

extern SequenceLogic::SequenceStore g_sequence_store_a;
extern SequenceLogic::SequenceStore g_sequence_store_b;

// Index 0 track A, 1 track B.
extern std::atomic<int32_t> g_track_fill_state[2];
extern std::atomic<int32_t> g_track_fill_stride[2];

// Each track that shows a sequence with frames (track B only in compare mode)
// gets `state`, the others NoFill; both strides 0.
void SetSequenceTrackFillStates(int32_t state, size_t frames_a, size_t frames_b);
