/*
 * Defines the process-wide preference values with the defaults that hold until something stores to
 * them, and a reader that tells whether a file opened now starts playing.
 */
#include "app/prefs/prefs_settings.h"

std::atomic<bool> g_resume_playback_by_default{true};
std::atomic<bool> g_start_playback_on_open{true};
std::atomic<bool> g_realtime_playback{true};
std::atomic<std::int32_t> g_still_seconds{0};
std::atomic<bool> g_double_click_fullscreen{false};
std::atomic<bool> g_bilinear_filtering{true};
std::atomic<bool> g_load_alpha{false};
std::atomic<bool> g_check_for_updates{true};
std::atomic<bool> g_present_through_dwm{false};
std::atomic<std::int32_t> g_tracker_cache_days{7};

bool PlayFilesOnOpen() { return g_start_playback_on_open.load(); }
