// The blocks of the "status" reply that describe playback as the loop left
// it: the playback block's members, the redraw pacing, the sound, the
// colour of track A, the viewport, the A/B view words and the seek trace.
// Each builder is pure over a plain record; the registration in
// app/status_sources.cpp fills the records from the loop and the globals.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "media/play_clock.h"
#include "media/presentation.h"
#include "media/redraw.h"
#include "playlist/decode_scale.h"

// The rate R the reply measures timecodes and speeds in: the rate of the
// loop's last pass when there was one and it is above 0, else 24.
float StatusPlaybackRate(float current_fps);

// "playback", first members.
struct PlaybackStatusFacts {
  bool playing = false;
  std::int32_t playhead = 0;
  bool reverse = false;
  std::int32_t playlist_idx = -1;
  std::int32_t start_offset = -1;
  std::int64_t first_number = 0;  // the shot's first frame number F
  std::int32_t default_start_frame = 1001;
  float current_fps = 0.0f;  // 0 before the first pass
  // The shot on screen counts in drop-frame at the reply's rate.
  bool drop_frame = false;
  int fps_idx = 1;
  float custom_fps = 24.0f;
};
nlohmann::json PlaybackStatusJson(const PlaybackStatusFacts& f);

// "redraw": the frames drawn in the last second, the build times, the
// pacing decision of this moment, the last wake and the wake counters.
nlohmann::json RedrawStatusJson(const RedrawRecord& rec, const FrameBuildClock& clock, double now);

// "audio".
struct AudioStatusFacts {
  float rate = 24.0f;  // R
  float volume = 1.0f;
  bool enabled = true;
  bool track_a = true;
  bool track_b = true;
  bool ab_mode = false;
  double media_fps = 0.0;  // 0 unknown
  std::int64_t sample_index = 0;
  float out_rms = 0.0f;
  bool full_audio_ready = false;
  std::uint64_t full_audio_pairs = 0;
  std::int64_t decoded_samples = 0;
};
nlohmann::json AudioStatusJson(const AudioStatusFacts& f);

// "viewport", the members whose state this player keeps.
struct ViewportStatusFacts {
  int decoded_width = 0;
  int decoded_height = 0;
  bool is_movie = false;
  int native_width = 0;
  int native_height = 0;
  int source_width = 0;
  int source_height = 0;
  std::int32_t frame_a = -1;
  std::int32_t frame_b = -1;
  std::int64_t proxy_idx = 0;
  bool essential_decides_decoding = false;
  float proxy_scale = 1.0f;
  float zoom = 1.0f;
  bool fit_mode = true;
  bool flip_h = false;
  bool flip_v = false;
  int rotation = 0;
  bool fullscreen = false;
  float picture[4] = {0, 0, 0, 0};  // x, y, width, height
};
nlohmann::json ViewportStatusJson(const ViewportStatusFacts& f);

// "playback"."ab_view" and "ab_difference_gain": "wipe" with compare off;
// with it on, "a", "b", or for the wipe view the difference words.
struct AbViewFacts {
  bool ab_mode = false;
  int ab_view = 1;  // 0 A, 1 wipe, 2 B
  bool difference = false;
  bool true_difference = false;
  int difference_gain = 1;
};
void AbViewStatusInto(nlohmann::json& playback, const AbViewFacts& f);

// "playback"."seek": null before the first traced seek.
nlohmann::json SeekTraceStatusJson(const SeekTrace::Trace& t);
// A step time in one decimal (halves away from zero), null when negative.
nlohmann::json SeekStepMs(double ms);

// "playback"."related_clips": the related-clips memo's size, the upper half
// of its fingerprint in eight hex digits, and its recomputations.
nlohmann::json RelatedClipsStatusJson(const RelatedPaths::Memo& memo);
// "playback"."rows_turn": plans of rows to keep built, and sequence paths
// handed to the prefetch in the last pass.
nlohmann::json RowsTurnStatusJson(std::uint64_t builds, std::uint64_t asked);

// "color", the values of track A.
struct ColorStatusFacts {
  float exposure = 0.0f;
  float gamma = 1.0f;
  std::int32_t input_space = 1;
  bool input_space_manual = false;
  std::int32_t input_space_detected = 0;
  std::int32_t display_space = 1;
  nlohmann::json grade;
};
nlohmann::json ColorStatusJson(const ColorStatusFacts& f);
