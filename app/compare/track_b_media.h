// app/compare holds track B, versions, the Version Board, the Steps view, A/B
// labels and the wipe. It may use app/prefs, app/routes, app/keymap, the loop's
// state, app/core and the libraries below app; no other panel folder.
//
// Track B's clip: putting a movie or an image sequence on it, emptying it,
// and the facts the automation commands read (its identity, whether it
// holds a clip, whether it is pinned). UI thread, except the readers of the
// identity, which take the locks they need.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/playback_globals.h"  // g_track_b_pinned
#include "media/track_b_keys.h"     // TrackBHoldsClip

class RAMCache;

// The clip key's frames are also track A's movie or a playlist row's media,
// so a change of B must not clear them.
bool TrackBFramesStay(const std::string& clip_key);

// Lets B's sequence read the cached frames of the playlist row that shows
// the same clip (or forgets the sharing when no row does).
void ShareTrackBWithItsRow(RAMCache& cache, const std::string& path);

// Puts `path` on B, as a movie when its extension is a movie's, else as the
// sequence it belongs to; B's old frames are cleared unless they stay.
// `ab_mode` turns compare on.
void PutPathOnTrackB(const std::string& path, RAMCache& cache, const std::function<void(bool)>& ab_mode);

// Empties B: its frames (unless they stay), its requests and its pin;
// compare goes off.
void EmptyTrackB(RAMCache& cache, const std::function<void(bool)>& ab_mode);

// What the last media switch of track A did to B: "kept" (B was pinned with
// a clip on it), "cleared", or "none" before the first switch.
extern std::string g_track_b_last_switch;
// Grows each time a clip is put on B or B is emptied (UI thread).
extern std::uint64_t g_track_b_generation;

// Puts a playlist row on B for comparison (the row menu's "Compare as B");
// `reason` names where it came from in the log. A row already on B only
// turns compare on. False for a row without media.
bool CompareRowAsB(std::int32_t row, const std::string& reason, RAMCache& cache,
                   const std::function<void(bool)>& ab_mode);
