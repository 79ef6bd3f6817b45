// Whether the pinned clip of track B is still on disk after the user moved
// track A to another row: the answer of the worker "vp-pin-check-b" and what
// the frame loop does with it.
#pragma once

#include <functional>
#include <string>

class RAMCache;

struct TrackBPinCheckResult {
  std::string path;
  bool exists = true;
  bool done = false;
};

// Asks the worker about `path`; a newer ask replaces an answer not yet taken.
void StartTrackBPinCheckFor(const std::string& path);
// Takes the answer (and resets the record to empty, exists, not done).
TrackBPinCheckResult TakeTrackBPinCheck();

// True when the answer says B's clip is gone and B still shows that clip.
bool PinCheckEmptiesTrackB(const TrackBPinCheckResult& r, const std::string& track_b_identity_now);
// "Track B not kept: " + path + " is no longer there".
std::string TrackBNotKeptNotice(const std::string& path);

// The frame loop's turn: applies a taken answer, emptying B and showing the
// media notice when its file went away.
void TrackBPinCheckStep(RAMCache& cache, const std::function<void(bool)>& ab_mode);
