// The playback step of the frame loop: turns the time since the previous
// pass into whole frame steps at the current rate, keeps the playhead inside
// the in and out points, applies the loop mode at the ends, carries playlist
// playback to the next row with the shot wait, holds play while the active
// clip is not ready (the wait-for-cache gate), and chooses the frame each
// track shows, with a stand-in when the due frame is missing.
//
// Pure over its inputs: everything that reaches other subsystems comes in or
// goes out through PlaybackStepInputs / PlaybackStepOut, so the loop's rules
// can be checked without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/loop_state.h"  // PlaybackStepState

enum class GateVerdict : int { Open = 0, Holding = 1, GaveUp = 2 };

struct PlaybackStepInputs {
  double now = 0.0;  // seconds of the window clock
  bool playing = false;
  bool reverse = false;
  std::int32_t playhead = 0;
  std::int32_t frame_count = 0;  // track A's, or the longer track in A/B compare
  std::int32_t shown_frame = -1; // the frame of track A on screen
  int fps_idx = 1;
  float custom_fps = 24.0f;
  std::int32_t in_point = -1;  // negative: unset
  std::int32_t out_point = -1;
  int loop_mode = 0;  // 0 off, 1 single video, 2 playlist, 3 ping-pong
  bool loop_playback = false;
  bool continuous = false;  // playlist playback
  std::int32_t rows = 0;
  std::int32_t current_row = -1;
  bool dont_wait_incomplete = false;
  bool ab_mode = false;
  bool latch_a = true;  // track A's clip has its metadata
  bool latch_b = true;
  bool switch_probe_waiting = false;  // a media switch in its probe stage
  bool transitioning = false;
  bool hold = false;  // the cold-start and steps holds of the pass
  bool movie_a = false;
  bool movie_b = false;
  bool preload_all_to_ram = false;
  bool locked_a = false;
  bool realtime = true;  // off: at most one frame a pass, none skipped
  // Injected rules of other subsystems (each may be empty).
  std::function<double(double acc, double dt)> start_of_play_clock;  // default acc + dt
  std::function<bool()> end_hold;  // a still's or a following seat's hold at the shot end
  std::function<std::int32_t(int direction, bool wrap)> next_row_with_media;  // -1 none
};

struct PlaybackStepOut {
  std::int32_t playhead = 0;
  bool playing = false;
  bool reverse = false;
  int steps = 0;
  double next_due = -1.0;  // when the next frame is due, -1 none
  float fps = 24.0f;
  GateVerdict gate = GateVerdict::Open;
  bool live = false;  // playing, frames present, gate not holding
  bool seek_a = false;
  bool seek_b = false;
  bool audio_start = false;  // play has just begun
  bool transition_ended = false;
  std::int32_t load_row = -1;  // a row to switch to (shot end of playlist playback)
  std::vector<std::string> log_lines;
};

// One pass. `state` carries the clock, the gate and the shot wait.
PlaybackStepOut RunPlaybackStep(PlaybackStepState& state, const PlaybackStepInputs& in);

// The frame track A shows for a playhead: clamped to the shot (0 for none).
std::int32_t FrameShownForPlayhead(std::int32_t playhead, std::int32_t frame_count);

// Counts the due frame as missed while playing (once per frame, never the
// held frame); `usable` is whether the cache holds it complete and real.
void CountMissedFrame(ShotPass& shot, std::int32_t due, bool usable, bool held, bool locked);

// What a cached frame looks like to the stand-in choice.
enum class CachedLook : int { Absent = 0, Usable = 1, Unusable = 2 };

// The stand-in for a missing due frame. Playing: up to three frames back
// against the direction, within [max(in, 0), out] (no upper bound for out < 0),
// stopping at the last shown frame, else the last shown frame itself when
// usable. Paused: the highest cached frame at or below the due frame, else the
// first cached one. -1 for none.
std::int32_t StandInFrame(std::int32_t due, std::int32_t last_shown, bool playing, bool reverse,
                          std::int32_t in_point, std::int32_t out_point,
                          const std::function<CachedLook(std::int32_t)>& look,
                          const std::vector<std::int32_t>& cached_frames);
