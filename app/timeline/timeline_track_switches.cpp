/*
 * Holds the track area's switches and last-drawn records, and derives the loop's sound switch from
 * the two tracks' heard switches.
 */
#include "app/timeline/timeline_track_switches.h"

bool g_track_a_expanded = true, g_track_b_expanded = true;
bool g_show_audio_row_a = true, g_show_audio_row_b = true;
bool g_show_video_track_a = true, g_show_video_track_b = true;
std::atomic<bool> g_show_animated_spectrum_a{false}, g_show_animated_spectrum_b{false};
bool g_scrubbing_tracks = false;
TimelineSoundSwitches g_timeline_sound;
SkinHeadClicks g_skin_head_clicks[2];
TrackHeaderOut g_timeline_ui_heads[2];
int g_timeline_ui_heads_frame[2] = {-1, -1};
bool g_timeline_audio_hover[2] = {false, false};

void RecomputeAudioEnabled(bool ab_mode) {
  const TimelineSoundSwitches& s = g_timeline_sound;
  // All three pointers must be installed, otherwise the sound switch keeps its value.
  if (!s.audio_enabled || !s.heard_a || !s.heard_b) return;
  *s.audio_enabled = *s.heard_a || (ab_mode && *s.heard_b);
}
