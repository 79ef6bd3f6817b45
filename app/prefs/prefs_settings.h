// Settings the Preferences edit whose behaviour lives in the main loop, the
// decoders or the picture, and that have no owner with a reader and writer
// of its own: each is a process-wide value read where it acts. Those read by
// worker threads are atomics.
#pragma once

#include <atomic>
#include <cstdint>

// A clip shown again starts at the frame it was left at.
extern std::atomic<bool> g_resume_playback_by_default;
// Files given at start, or opened from the desktop into the running player,
// play at once.
extern std::atomic<bool> g_start_playback_on_open;
// Off: playback never skips a frame that is late, it slows down instead.
extern std::atomic<bool> g_realtime_playback;
// Seconds Play holds a one-frame still before playlist playback moves on.
extern std::atomic<std::int32_t> g_still_seconds;
// A double click on the picture toggles fullscreen.
extern std::atomic<bool> g_double_click_fullscreen;
// Linear (on) or nearest (off) sampling of the picture textures.
extern std::atomic<bool> g_bilinear_filtering;
// Image decoders keep alpha channels; off, pictures are made opaque.
extern std::atomic<bool> g_load_alpha;
// Kept for the parts of the player that are not in this build: the update
// check, the desktop compositor of another platform, the tracker's preview
// cache. The window edits them and the profile keeps them (dictation's switch
// and language are app/dictation's g_dictation_on and g_dictation_language).
extern std::atomic<bool> g_check_for_updates;
extern std::atomic<bool> g_present_through_dwm;
extern std::atomic<std::int32_t> g_tracker_cache_days;

// Called by the Preferences when the open-time behaviour is wanted: whether
// files opened now start playing.
bool PlayFilesOnOpen();

namespace StillsLogic {
// The still duration's choices; the index is the number of seconds.
inline constexpr const char* kStillSecondsChoices[11] = {"Off", "1 s", "2 s", "3 s", "4 s", "5 s",
                                                         "6 s", "7 s", "8 s", "9 s", "10 s"};
}  // namespace StillsLogic
