// The audio row under an expanded track's picture row: the clip's waveform
// between the brackets with a peak badge, or a live 32-band spectrum of the
// sound being played. UI thread.
#pragma once

#include <string>
#include <vector>

#include "ui/shell/session_ui_rect.h"

struct ImDrawList;

struct TimelineWaveLast {
  int frame = -1;
  SessionUiRect row;
  float peak = 0, gain = 0, half_h = 0, drawn_l = 0, drawn_r = 0;
  std::string label;
  SessionUiRect label_rect;
};
extern TimelineWaveLast g_timeline_wave[2];

struct TrackAudioRowArgs {
  int track = 0;
  ImDrawList* dl = nullptr;
  float x0 = 0, w = 0, y_a = 0, a = 0, x_in = 0, x_out = 0;
  unsigned row_colour = 0;
  bool heard = true;
  bool b_is_movie = false;
  bool hover = false;
  long clip_frames = 0, timeline_frames = 0;
  float scale = 1;
};
void DrawTrackAudioRow(const TrackAudioRowArgs& args);

namespace track_audio_detail {
// 32 band magnitudes (150 Hz steps) of 1024 mono samples at 48 kHz.
std::vector<float> SpectrumBands(const std::vector<float>& mono);
// 1024 mono samples from a stereo ring at play position p: in reverse every
// frame wraps; forward only frames the ring still holds.
std::vector<float> MonoFromRing(const std::vector<float>& ring, long long p, long long decoded, bool reverse);
}  // namespace track_audio_detail
