/*
 * Keeps one frame list per track as a shared, immutable vector: readers take a reference under a
 * short lock, and writers build a new vector and swap the pointer. The helpers work on such a
 * reference, so an index and a size checked together belong to the same list. Below them are the
 * fill-state texts and values, and the reader through which the tracks' present state is asked
 * for.
 */
#include "media/sequence_store.h"

#include <utility>

namespace SequenceLogic {

const SharedFrames& EmptySequence() {
  static const SharedFrames* empty = new SharedFrames(std::make_shared<const FrameList>());
  return *empty;
}

// The returned reference keeps its list alive and unchanged even if the store is cleared or
// refilled right afterwards.
SharedFrames SequenceStore::Get() {
  std::lock_guard<std::mutex> lock(mutex);
  return frames;
}

std::string SequenceStore::First() { return FirstFrame(Get()); }

// An empty first path counts as no frame and also gives the fallback.
std::string SequenceStore::FirstOr(const std::string& fallback) {
  std::string first = First();
  return first.empty() ? fallback : first;
}

bool SequenceStore::Empty() {
  SharedFrames list = Get();
  return !list || list->empty();
}

size_t SequenceStore::Size() {
  SharedFrames list = Get();
  return list ? list->size() : 0;
}

void SequenceStore::Clear() {
  SharedFrames old;
  {
    std::lock_guard<std::mutex> lock(mutex);
    old = std::move(frames);
    frames = EmptySequence();
  }
  // `old` is released here, outside the lock.
}

void SequenceStore::Install(FrameList list) {
  SharedFrames next = std::make_shared<const FrameList>(std::move(list));
  // Declared outside the locked block so that the replaced list, if this was its last owner, is
  // freed after the mutex is released.
  SharedFrames old;
  {
    std::lock_guard<std::mutex> lock(mutex);
    old = std::move(frames);
    frames = std::move(next);
  }
}

// Copies and retries until no other writer got in between. With 100 frames read and 5 to add, a
// list of 120 published meanwhile makes the first attempt fail, and the second publishes 125.
// Duplicates are not filtered out.
SharedFrames SequenceStore::Append(const FrameList& more) {
  for (;;) {
    SharedFrames read = Get();
    auto next = std::make_shared<FrameList>();
    next->reserve((read ? read->size() : 0) + more.size());
    if (read) next->insert(next->end(), read->begin(), read->end());
    next->insert(next->end(), more.begin(), more.end());
    SharedFrames published = std::move(next);
    // The copy ran outside the lock: publish only over the list that was read.
    if (PublishIfUnchanged(read, published)) return published;
  }
}

bool SequenceStore::PublishIfUnchanged(const SharedFrames& read, SharedFrames next) {
  SharedFrames old;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Compares pointers, not contents: an equal list installed anew counts as changed. The
    // caller's reference keeps the old list alive, so its address cannot be reused by another one.
    if (frames != read) return false;
    old = std::move(frames);
    frames = std::move(next);
  }
  return true;
}

std::string FrameAt(const SharedFrames& list, int64_t index) {
  // The sign is tested before the cast, as -1 would turn into a huge unsigned number.
  if (!list || index < 0 || static_cast<uint64_t>(index) >= list->size()) return {};
  return (*list)[static_cast<size_t>(index)];
}

bool FrameMatches(const SharedFrames& list, int64_t index, const std::string& path) {
  if (!list || index < 0 || static_cast<uint64_t>(index) >= list->size()) return false;
  return (*list)[static_cast<size_t>(index)] == path;
}

std::string FirstFrame(const SharedFrames& list) {
  return list && !list->empty() ? list->front() : std::string();
}

// The stride matters only for CoarseToFine: 4 gives "stride 4", while 0 gives the playhead text.
// NoFill and unknown values share the default text.
std::string TrackFillStateText(int32_t state, int32_t stride) {
  switch (state) {
    case CoarseToFine:
      return stride > 0 ? "filling coarse to fine, stride " + std::to_string(stride)
                        : "filling coarse to fine: around the playhead first";
    case Complete: return "complete at this proxy scale";
    case FollowingPlayhead: return "following the playhead (playing)";
    case WaitingRamSoftLimit: return "waiting: RAM soft limit reached";
    case WaitingTrackBShare: return "waiting: track B holds its Smart RAM-Fit share";
    case YieldsToTrackA: return "waiting: yields to track A (B not on screen)";
    default: return "no fill thread";
  }
}

namespace {
std::mutex& PlaceMutex() {
  static auto* m = new std::mutex;
  return *m;
}
TrackPlaceReader& PlaceReader() {
  static auto* r = new TrackPlaceReader;
  return *r;
}
}  // namespace

void SetTrackPlaceReader(TrackPlaceReader reader) {
  std::lock_guard<std::mutex> lock(PlaceMutex());
  PlaceReader() = std::move(reader);
}

TrackPlace CurrentTrackPlace() {
  TrackPlaceReader reader;
  {
    std::lock_guard<std::mutex> lock(PlaceMutex());
    // Copied so that the reader runs without the mutex and may take its time or replace itself.
    reader = PlaceReader();
  }
  return reader ? reader() : TrackPlace{};
}

}  // namespace SequenceLogic

SequenceLogic::SequenceStore g_sequence_store_a;
SequenceLogic::SequenceStore g_sequence_store_b;

std::atomic<int32_t> g_track_fill_state[2] = {0, 0};
std::atomic<int32_t> g_track_fill_stride[2] = {0, 0};

void SetSequenceTrackFillStates(int32_t state, size_t frames_a, size_t frames_b) {
  SequenceLogic::TrackPlace place = SequenceLogic::CurrentTrackPlace();
  bool a = !place.a_shows_movie && frames_a >= 1;
  bool b = place.ab_mode && !place.b_shows_movie && frames_b >= 1;
  // Relaxed stores keep each value whole but set no order between them, so a state and its stride
  // are not read as a matched pair.
  g_track_fill_state[0].store(a ? state : 0, std::memory_order_relaxed);
  g_track_fill_state[1].store(b ? state : 0, std::memory_order_relaxed);
  g_track_fill_stride[0].store(0, std::memory_order_relaxed);
  g_track_fill_stride[1].store(0, std::memory_order_relaxed);
}
