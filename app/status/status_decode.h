// Whether playback keeps up: the presentation counters under "playback" and
// the decoding health of both tracks under the reply's "decode" (decode
// readings, the frame budget, the slow-decode facts, the movie threads'
// read health and the decode counters).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "media/decode_speed.h"
#include "media/presentation.h"
#include "media/video_read_retry.h"

// One track's read health ("read_a", "read_b") at steady-clock time `now`.
nlohmann::json VideoReadHealthJson(const VideoReadHealth& h, double now);
// The same from the movie threads' records, under their mutex.
nlohmann::json VideoReadHealthJson(int track);

// A decode reading's six members.
nlohmann::json DecodeReadingJson(const DecodeReading& r);

struct DecodeCounters {
  std::uint64_t sequence = 0;
  std::uint64_t sequence_served_from_ram = 0;
  std::uint64_t video_a = 0;
  std::uint64_t video_b = 0;
  std::uint64_t video_fill = 0;
  std::uint64_t video_b_held_skips = 0;
  std::uint64_t video_b_codec_frames = 0;
};

struct PlaybackMetricsFacts {
  double now = 0;         // window clock, the clock of the presentation windows
  double steady_now = 0;  // steady clock, the clock of the read-health records
  std::int64_t loop_iterations_missed = 0;
  bool playing = false;
  float rate_setting = 24.0f;  // the playback-rate setting
  DecodeReading reading_a;
  DecodeReading reading_b;
  std::int32_t slow_decode_tier = kSlowDecodeTierOff;  // the setting: 0 auto, 1 off
  float base_scale = 1.0f;
  float tier_cap = 1.0f;
  bool rule_active = false;
  bool filling = false;
  // The last tier change; its time (steady clock) is negative while there was none.
  std::uint32_t last_event = kSlowNone;
  float last_from = 1.0f;
  float last_to = 1.0f;
  double last_ms_per_frame = 0;
  double last_change_at = -1.0;
  std::string last_notice;
  nlohmann::json read_a;  // VideoReadHealthJson of each track
  nlohmann::json read_b;
  std::int64_t frames_a = 0;  // the movie's frame count on each track, 0 for none
  std::int64_t frames_b = 0;
  DecodeCounters counts;
};

// Adds the ten presentation members to reply["playback"] and sets
// reply["decode"]. Drops the entries of the turn and presentation windows
// that have aged out; changes nothing else.
void AddPlaybackMetricsToStatus(nlohmann::json& reply, PresentationMetrics& m, const PlaybackMetricsFacts& f);
