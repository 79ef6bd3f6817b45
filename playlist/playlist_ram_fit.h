// The playlist RAM fit, once per frame on the UI thread: the rows and the
// clip on track B are estimated at their tiers against the RAM budget, a tier
// is proposed for the rows the user fixed when they do not fit, the smart
// clips get their fitted scales, and g_ram_fit is published. Most frames only
// check that nothing changed.
#pragma once

#include <cstdint>
#include <string>

class PlaylistManager;
class RAMCache;

// The two keys are the clip paths on tracks A and B (empty when none).
// Reads the playhead, playing and reverse flags the loop publishes
// (g_current_playhead_atomic, g_is_playing_state, g_is_playing_reverse) and
// compare mode through SequenceLogic::CurrentTrackPlace.
void ApplyPlaylistRamFit(PlaylistManager& playlist, RAMCache& cache, const std::string& track_a_key,
                         const std::string& track_b_key);

// Sets every fixed row above the offered tier to it (the banner's "Apply"
// and the automation's "ram-fit-apply" with the fit's suggested scale).
void ApplyRamFitSuggestionToFixedItems(PlaylistManager& playlist, float scale);

// The playback menu's switch of precaching the whole playlist.
void TogglePrecacheWholePlaylist();

namespace RamFitDetail {
// Forgets what the fit kept between frames, and the snapshot (tests).
void ResetForTests();
// A millisecond clock for the pacing of the held-bytes reading (tests).
void SetClockForTests(std::int64_t (*now_ms)());
}  // namespace RamFitDetail
