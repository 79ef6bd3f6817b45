/*
 * Measures how long live playback takes to decode a frame and moves a cap on the decode scale
 * accordingly. RecordLiveDecode adds finished decodes to a shared window, Read turns one clip's
 * samples into a reading, and StepSlowDecodeTier weighs that reading against the frame rate to
 * lower or raise the cap. The remaining functions word the outcome for the user and drop learned
 * state when the setting changes.
 */
#include "media/decode_speed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

#include "app/core/log.h"
#include "app/core/timecode.h"
#include "media/clip_scale.h"

std::mutex g_decode_samples_mut;
DecodeSampleWindow g_decode_samples;
PlaybackMetricsState g_playback_metrics;
std::atomic<int32_t> g_slow_decode_tier{kSlowDecodeTierOff};

// std::hash promises equal results only within one run of the program, so the key must not be
// saved.
uint64_t DecodeClipKey(const std::string& frame_id_path) {
  return static_cast<uint64_t>(std::hash<std::string>{}(frame_id_path));
}

double SteadySeconds(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

double SteadyNowSeconds() { return SteadySeconds(std::chrono::steady_clock::now()); }

// Trims by count, then by age against the new sample's end, not the clock: with a horizon of 10 s,
// a sample ending at 30 drops leading ones that ended before 20. Trimming stops at the first one
// young enough, so Read checks ages again.
void DecodeSampleWindow::Add(const DecodeSample& s) {
  samples.push_back(s);
  while (samples.size() > max_samples) samples.pop_front();
  while (!samples.empty() && s.end_s - horizon_s > samples.front().end_s) samples.pop_front();
}

// Reads one clip's samples at the scale of its newest one. It takes no lock, so a caller reading
// the shared window must hold g_decode_samples_mut.
DecodeReading DecodeSampleWindow::Read(uint64_t clip_key, double now_s, double window_s, int32_t min_samples) const {
  DecodeReading r;
  auto newest = samples.rend();
  for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
    if (it->clip_key == clip_key) {
      newest = it;
      break;
    }
  }
  if (newest == samples.rend()) return r;
  if (newest->end_s < now_s - horizon_s) return r;
  const float scale = newest->scale;
  const double age = std::max(0.0, now_s - newest->end_s);
  std::vector<std::pair<double, double>> intervals;
  // Walks from new to old, passing over other clips and scales. Samples older than the window
  // still count until min_samples is reached; beyond the horizon none do.
  for (auto it = newest; it != samples.rend(); ++it) {
    if (it->clip_key != clip_key || std::fabs(it->scale - scale) > 0.01f) continue;
    if (it->end_s < now_s - horizon_s) break;
    if (it->end_s < now_s - window_s && static_cast<int32_t>(intervals.size()) >= min_samples) break;
    intervals.emplace_back(it->start_s, std::max(it->start_s, it->end_s));
  }
  r.scale = scale;
  r.newest_age_s = age;
  r.samples = static_cast<int32_t>(intervals.size());
  if (intervals.empty()) return r;
  double own = 0;
  for (const auto& iv : intervals) own += iv.second - iv.first;
  r.avg_decode_ms = own * 1000.0 / r.samples;
  // Overlapping decodes are merged so that parallel work counts once. Spans of 0-40, 10-50 and
  // 60-80 ms cover 50 + 20 = 70 ms, so ms_per_frame is 23.3, while avg_decode_ms is 100 / 3 =
  // 33.3. Sorting by start lets one pass do it; the last run is added after the loop.
  std::sort(intervals.begin(), intervals.end());
  double total = 0;
  double run_start = intervals[0].first, run_end = intervals[0].second;
  for (size_t i = 1; i < intervals.size(); ++i) {
    if (intervals[i].first <= run_end) {
      run_end = std::max(run_end, intervals[i].second);
    } else {
      total += run_end - run_start;
      run_start = intervals[i].first;
      run_end = intervals[i].second;
    }
  }
  total += run_end - run_start;
  r.ms_per_frame = total * 1000.0 / r.samples;
  r.valid = r.samples >= min_samples && r.newest_age_s <= window_s;
  return r;
}

void RecordLiveDecode(const std::string& path, float scale, std::chrono::steady_clock::time_point start,
                      std::chrono::steady_clock::time_point end) {
  const DecodeSample s{DecodeClipKey(path), scale, SteadySeconds(start), SteadySeconds(end)};
  std::lock_guard<std::mutex> lock(g_decode_samples_mut);
  g_decode_samples.Add(s);
}

// The table is indexed by event number, so its order must follow the kSlow constants; numbers from
// 7 up read as "none".
const char* SlowDecodeEventName(uint32_t event) {
  static const char* const kNames[] = {"none", "down", "back_no_gain", "up", "up_failed", "released", "setup_changed"};
  return event < 7 ? kNames[event] : "none";
}

// Advances the rule by one step and makes at most one change per call. Phase 0 watches, 1 waits to
// judge a lowering, 2 waits to judge a raise. st.steps is a stack of the lowerings in force,
// undone newest first, so the same st must be passed each time for a clip.
SlowDecodeResult StepSlowDecodeTier(SlowDecodeState& st, const SlowDecodeInput& in, const SlowDecodeConfig& cfg) {
  auto effective = [&]() { return std::min(st.tier_cap, in.base_scale); };
  SlowDecodeResult r;
  r.from = r.to = effective();

  if (!in.rule_active) {
    if (st.tier_cap < 1.0f) {
      r.event = kSlowReleased;
      r.to = in.base_scale;
    }
    st = SlowDecodeState{};
    return r;
  }
  // A reading taken at another scale says nothing about the present one. Both timers restart, so a
  // slow or fast spell must be unbroken to count; the negated test also catches a NaN frame rate.
  if (!in.playing || !in.reading.valid || std::fabs(in.reading.scale - effective()) > 0.01f || !(in.fps > 0)) {
    st.slow_since_s = -1;
    st.fast_since_s = -1;
    return r;
  }
  // Timings from another setup cannot be compared with new ones, so the steps and the blocks on
  // further moves are dropped with them.
  if (st.has_signature && st.setup_signature != in.setup_signature) {
    const bool lowered = st.tier_cap < 1.0f;
    st = SlowDecodeState{};
    st.has_signature = true;
    st.setup_signature = in.setup_signature;
    if (lowered) {
      r.event = kSlowSetupChanged;
      r.to = in.base_scale;
    }
    return r;
  }
  st.has_signature = true;
  st.setup_signature = in.setup_signature;
  if (in.filling) {
    st.slow_since_s = -1;
    st.fast_since_s = -1;
    return r;
  }
  // At 25 fps the budget is 40 ms a frame. Going over it counts as slow only when frames are being
  // lost too.
  const double budget = 1000.0 / in.fps;
  const double ms = in.reading.ms_per_frame;
  r.ms_per_frame = ms;
  const bool slow = ms > budget && in.losing_frames;

  if (st.phase == 1 || st.phase == 2) {
    if (in.now_s - st.last_change_s < cfg.settle_s) return r;
    const uint32_t phase = st.phase;
    st.phase = 0;
    if (phase == 1) {
      if (!st.steps.empty()) {
        SlowDecodeStep& newest = st.steps.back();
        // Undoes a lowering that gained too little: with gain_fraction 0.1 and 50 ms before,
        // anything above 45 ms fails. no_more_down then blocks further lowering until the state is
        // reset. A lowering that helped records ms_after, which a later raise needs.
        if (ms > (1.0 - cfg.gain_fraction) * newest.ms_before) {
          const SlowDecodeStep removed = newest;
          st.steps.pop_back();
          st.no_more_down = true;
          st.tier_cap = st.steps.empty() ? 1.0f : std::min(1.0f, removed.from);
          r.event = kSlowBackNoGain;
          r.to = effective();
        } else {
          newest.ms_after = ms;
        }
      }
    } else if (slow) {
      // The raise did not hold, so its step goes back on the stack, and no_more_up stops further
      // tries until the state is reset.
      st.steps.push_back(st.pending_up);
      st.no_more_up = true;
      st.tier_cap = std::min(1.0f, st.pending_up.to);
      r.event = kSlowUpFailed;
      r.to = effective();
    }
    return r;
  }

  if (slow) {
    st.fast_since_s = -1;
    if (st.slow_since_s < 0) st.slow_since_s = in.now_s;
    if (in.now_s - st.slow_since_s < cfg.slow_hold_s || st.no_more_down || !(effective() > cfg.min_tier + 0.001f)) {
      return r;
    }
    const float eff = effective();
    float next = cfg.min_tier;
    // Takes the first rung clearly below the present scale, but never less than min_tier: from 0.5
    // with a min_tier of 0.25 it takes 0.25. The 0.01 margin keeps the present rung from being
    // chosen again.
    for (float rung : {1.0f, 0.5f, 0.25f, 0.125f}) {
      if (rung < eff - 0.01f) {
        next = std::max(rung, cfg.min_tier);
        break;
      }
    }
    // The zero marks ms_after as not measured yet, and the raise below waits until it is above
    // zero.
    st.steps.push_back(SlowDecodeStep{eff, next, ms, 0});
    st.tier_cap = std::min(1.0f, next);
    st.phase = 1;
    st.last_change_s = in.now_s;
    st.slow_since_s = -1;
    r.event = kSlowDown;
    r.to = effective();
    return r;
  }

  st.slow_since_s = -1;
  if (st.steps.empty() || st.no_more_up || !(st.steps.back().ms_after > 0)) {
    st.fast_since_s = -1;
    return r;
  }
  const SlowDecodeStep& newest = st.steps.back();
  // Scales the present time by the ratio seen at the lowering: 50 ms before, 20 after and 15 now
  // predict 37.5 ms. With up_headroom 0.8 at 25 fps the limit is 32 ms, so the cap stays.
  const double predicted = ms * newest.ms_before / newest.ms_after;
  if (predicted > cfg.up_headroom * budget) {
    st.fast_since_s = -1;
    return r;
  }
  if (st.fast_since_s < 0) st.fast_since_s = in.now_s;
  if (in.now_s - st.fast_since_s < cfg.fast_hold_s) return r;
  st.pending_up = newest;
  // Copied because pop_back destroys the element that newest refers to.
  const SlowDecodeStep removed = newest;
  st.steps.pop_back();
  st.phase = 2;
  st.fast_since_s = -1;
  st.last_change_s = in.now_s;
  // With no step left the cap opens fully, and base_scale alone sets the scale.
  st.tier_cap = st.steps.empty() ? 1.0f : removed.from;
  r.event = kSlowUp;
  r.to = effective();
  return r;
}

std::string SlowDecodeNotice(const SlowDecodeResult& r, double fps) {
  const std::string F = FpsLabel(fps);
  const std::string T = TierLabel(r.to);
  const std::string R = TierLabel(r.from);
  switch (r.event) {
    case kSlowDown: return "Decode too slow for " + F + " fps: switched to " + T;
    case kSlowBackNoGain: return R + " decoded no faster: back to " + T;
    case kSlowUp: return "Decode fast enough again: back to " + T;
    case kSlowUpFailed: return "Decode too slow for " + F + " fps at " + R + ": back to " + T;
    case kSlowReleased: return "Decode tier no longer lowered: back to " + T;
    case kSlowSetupChanged: return "Decode setup changed: back to " + T + ", measuring again";
    default: return std::string();
  }
}

std::string DecodeSpeedLineOf(const PlaybackMetricsState& m, bool& warn) {
  const bool lowered = m.rule_active && m.base_scale - 0.001f > m.tier_cap;
  std::string text;
  bool have_ms = false;
  double shown = 0;
  if (m.too_slow) {
    shown = m.worst_ms_per_frame;
    have_ms = true;
  } else if (m.reading_a.valid) {
    shown = m.reading_a.ms_per_frame;
    have_ms = true;
  }
  if (have_ms) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Decode %.0f ms/frame", shown);
    text = buf;
    if (m.warning) text += ", too slow for " + FpsLabel(m.target_fps) + " fps";
  }
  if (lowered) {
    if (!text.empty()) text += " - ";
    text += "lowered to " + TierLabel(std::min(m.tier_cap, m.base_scale)) + " (Auto)";
  }
  warn = !text.empty() && (lowered || m.warning);
  return text;
}

std::string DecodeSpeedLine(bool& warn) { return DecodeSpeedLineOf(g_playback_metrics, warn); }

// The mutex covers the caps map only, not g_playback_metrics. The state under seen_key is kept, so
// StepSlowDecodeTier can still release a cap held there and report it.
void ResetSlowDecodeCaps() {
  {
    std::lock_guard<std::mutex> lock(g_slow_decode_caps_mut);
    g_slow_decode_caps.clear();
  }
  auto& states = g_playback_metrics.clip_states;
  for (auto it = states.begin(); it != states.end();) {
    it = it->first == g_playback_metrics.seen_key ? std::next(it) : states.erase(it);
  }
}

void SetSlowDecodeTier(int32_t tier) {
  // Setting the same value again must not throw away what the clips have learned.
  if (tier == g_slow_decode_tier.load()) return;
  g_slow_decode_tier = tier;
  ResetSlowDecodeCaps();
  LogMsg(std::string("[SlowDecode] setting: ") + (tier == kSlowDecodeTierOff ? "off" : "auto"));
}
