// The track area's switches and the last-drawn records of the track rows,
// read by the automation status reply. UI thread unless marked atomic.
#pragma once

#include <atomic>

#include "ui/timeline/track_header_layout.h"

// Per track, all starting true; none is saved.
extern bool g_track_a_expanded, g_track_b_expanded;
extern bool g_show_audio_row_a, g_show_audio_row_b;
extern bool g_show_video_track_a, g_show_video_track_b;
extern std::atomic<bool> g_show_animated_spectrum_a, g_show_animated_spectrum_b;
// A scrub started in a row is in progress.
extern bool g_scrubbing_tracks;

// The loop's own sound switches: whether any track is heard, and each
// track's heard switch. Installed by the main loop; rows do nothing to sound
// while unset.
struct TimelineSoundSwitches {
  bool* audio_enabled = nullptr;
  bool* heard_a = nullptr;
  bool* heard_b = nullptr;
  bool* ab_mode = nullptr;  // the A/B compare
};
extern TimelineSoundSwitches g_timeline_sound;

// Clicks a header recorded on eye, solo and equalizer, applied next frame.
struct SkinHeadClicks {
  bool eye = false, solo = false, equalizer = false;
  int frame = -1;
};
extern SkinHeadClicks g_skin_head_clicks[2];

extern TrackHeaderOut g_timeline_ui_heads[2];
extern int g_timeline_ui_heads_frame[2];
extern bool g_timeline_audio_hover[2];

// g_audio_enabled = A heard, or B heard during the compare.
void RecomputeAudioEnabled(bool ab_mode);
