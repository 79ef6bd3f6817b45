/*
 * Builds the status figures that tell whether playback keeps up. Read health and decode readings
 * become small JSON objects, and AddPlaybackMetricsToStatus combines them with the presentation
 * counters and the slow-decode facts. Two clocks are in use: the presentation windows are measured
 * against `now`, the last tier change against `steady_now`, and mixing them would give meaningless
 * ages.
 */
#include "app/status/status_decode.h"

#include <algorithm>
#include <mutex>

using nlohmann::json;

json VideoReadHealthJson(const VideoReadHealth& h, double now) {
  json r = json::object();
  r["failing"] = h.failing;
  r["failures"] = h.attempts;
  r["frame"] = h.frame;
  // A negative first-failure time means none was recorded; the duration is then 0, as it is when
  // nothing is failing.
  r["seconds"] = (h.failing && h.first_failure_s >= 0.0) ? now - h.first_failure_s : 0.0;
  r["error"] = h.reason;
  r["unreadable"] = h.still_failing;
  if (h.state.empty()) {
    r["last_event"] = nullptr;
  } else {
    r["last_event"] = {{"event", h.state},
                       {"frame", h.event_frame},
                       {"length_before", h.announced_frames},
                       {"length_after", h.length_after},
                       {"seconds_ago", now - h.event_s},
                       {"notice", h.last_notice}};
  }
  return r;
}

json VideoReadHealthJson(int track) {
  const double now = SteadyNowSeconds();
  // Held until the JSON is built, because the record is passed by reference and the movie threads
  // write to it.
  std::lock_guard<std::mutex> lock(g_video_read_health_mut);
  return VideoReadHealthJson(g_video_read_health[track == 1 ? 1 : 0], now);
}

json DecodeReadingJson(const DecodeReading& r) {
  return json{{"valid", r.valid},
              {"ms_per_frame", r.ms_per_frame},
              {"avg_decode_ms", r.avg_decode_ms},
              {"samples", r.samples},
              {"scale", static_cast<double>(r.scale)},
              {"newest_age_s", r.newest_age_s}};
}

void AddPlaybackMetricsToStatus(json& reply, PresentationMetrics& m, const PlaybackMetricsFacts& f) {
  json& p = reply["playback"];
  p["loop_iterations_missed"] = f.loop_iterations_missed;
  p["dropped_frames"] = f.loop_iterations_missed;
  p["frames_due"] = m.frames_due;
  p["frames_on_time"] = m.frames_on_time;
  p["late_frames"] = m.late_frames;
  p["lost_frames"] = m.lost_frames;
  // What the screen showed of the due frames; "dropped_frames" keeps its
  // meaning (the loop's missed passes) for the callers that read it.
  p["frames_not_shown"] = m.frames_not_shown();
  p["frames_shown_briefly"] = m.shown_briefly;
  while (!m.longest.empty() && f.now - m.longest_window >= m.longest.front().first) m.longest.pop_front();
  // The front entry is taken as the longest, so the queue must keep its greatest duration first.
  // Seconds become milliseconds: 0.05 gives 50.
  p["longest_iteration_ms"] = m.longest.empty() ? 0.0 : 1000.0 * m.longest.front().second;
  while (!m.presented.empty() && f.now - m.presented_window >= m.presented.front()) m.presented.pop_front();
  // 48 presentations in a 2 s window give 24 fps; a window of zero length gives 0 instead of a
  // division by zero.
  p["presented_fps"] = m.presented_window > 0.0 ? double(m.presented.size()) / m.presented_window : 0.0;
  p["late_tolerance_ms"] = 1000.0 * m.late_tolerance;
  p["display_hz"] = m.display_hz;

  json d = DecodeReadingJson(f.reading_a);
  d["track_b"] = DecodeReadingJson(f.reading_b);
  // A rate of 24 leaves about 41.7 ms for each frame.
  const double budget = f.rate_setting > 0.0f ? 1000.0 / static_cast<double>(f.rate_setting) : 0.0;
  d["budget_ms"] = budget;
  // The slower of the valid readings decides.
  bool any_valid = false;
  double worst = 0;
  for (const DecodeReading* r : {&f.reading_a, &f.reading_b}) {
    if (!r->valid) continue;
    // The first valid reading is taken as it is, later ones through max. Readings of 30 and 50 ms
    // give 50, which is too slow for a 41.7 ms budget.
    worst = any_valid ? std::max(worst, r->ms_per_frame) : r->ms_per_frame;
    any_valid = true;
  }
  const bool too_slow = any_valid && worst > budget;
  // The late-frame window is read, not pruned: its owner ages it out.
  bool late_recently = false;
  for (double t : m.lost_times) late_recently = late_recently || t >= f.now - m.lost_window;
  const bool losing = f.playing && late_recently;
  d["too_slow"] = too_slow;
  d["losing_frames"] = losing;
  // Slow decoding alone raises no warning; frames must also have been lost recently during
  // playback.
  d["warning"] = too_slow && losing;
  d["slow_decode_tier"] = f.slow_decode_tier == kSlowDecodeTierOff ? "off" : "auto";
  // The two members differ for a setting that is neither constant: the first then says "auto",
  // this one "off".
  d["slow_decode_tier_effective"] = f.slow_decode_tier == kSlowDecodeTierAuto ? "auto" : "off";
  d["rule_active"] = f.rule_active;
  d["filling"] = f.filling;
  d["base_scale"] = static_cast<double>(f.base_scale);
  d["tier_cap"] = static_cast<double>(f.tier_cap);
  // The margin of 0.001 keeps float rounding from counting as a lowered scale: base 1.0 with cap
  // 0.5 is lowered, 0.5 with 0.5 is not.
  d["lowered"] = f.rule_active && f.base_scale - 0.001f > f.tier_cap;
  if (f.last_change_at >= 0.0) {
    d["last_change"] = {{"event", SlowDecodeEventName(f.last_event)},
                        {"from", static_cast<double>(f.last_from)},
                        {"to", static_cast<double>(f.last_to)},
                        {"ms_per_frame", f.last_ms_per_frame},
                        {"seconds_ago", f.steady_now - f.last_change_at},
                        {"notice", f.last_notice}};
  } else {
    d["last_change"] = nullptr;
  }
  d["read_a"] = f.read_a;
  // Added to the copy in `d`, as the facts are const. The health value must be an object or null,
  // since indexing another JSON type by key throws.
  d["read_a"]["frames"] = f.frames_a;
  d["read_b"] = f.read_b;
  d["read_b"]["frames"] = f.frames_b;
  d["counts"] = {{"sequence", double(f.counts.sequence)},
                 {"sequence_served_from_ram", double(f.counts.sequence_served_from_ram)},
                 {"video_a", double(f.counts.video_a)},
                 {"video_b", double(f.counts.video_b)},
                 {"video_fill", double(f.counts.video_fill)},
                 {"video_b_held_skips", double(f.counts.video_b_held_skips)},
                 {"video_b_codec_frames", double(f.counts.video_b_codec_frames)}};
  // Replaces any earlier "decode" block whole, whereas "playback" above keeps members it already
  // had.
  reply["decode"] = d;
}
