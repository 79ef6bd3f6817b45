/*
 * Turns plain records of playback, redraw pacing, sound, viewport, seek and colour state into
 * blocks of the status reply. Most functions return a new object, while AbViewStatusInto adds two
 * members to a playback object the caller already holds. A missing rate is replaced by a fallback
 * before it is used for timecode or as a divisor. Seek steps without a time come out as null, and
 * loop states or wake reasons out of range as "?". The redraw block also asks for the shader
 * warmup state and takes a fresh pacing decision.
 */
#include "app/status/status_playback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/core/timecode.h"
#include "app/status/status_reply.h"
#include "render/shader_warmup.h"

using nlohmann::json;

float StatusPlaybackRate(float current_fps) { return current_fps > 0.0f ? current_fps : 24.0f; }

// The frame number shown is the shot's first number plus the playhead: 1001 + 23 gives 1024. It
// feeds both displayFrame and the timecode, so the two agree. The timecode runs at the rate of the
// last pass, while fps comes from the chosen rate index and custom rate, so those two can differ.
json PlaybackStatusJson(const PlaybackStatusFacts& f) {
  const float rate = StatusPlaybackRate(f.current_fps);
  // Added in 64 bits and then clamped, so a sum past the 32-bit limit stops at 2147483647 instead
  // of wrapping. firstFrameNumber is sent unclamped.
  const std::int64_t sum = f.first_number + std::int64_t(f.playhead);
  const std::int64_t display = std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max());
  json p = json::object();
  p["state"] = f.playing ? "playing" : "paused";
  p["currentFrame"] = f.playhead;
  p["reverse"] = f.reverse;
  p["currentPlaylistIdx"] = f.playlist_idx;
  p["startOffset"] = f.start_offset;
  p["displayFrame"] = display;
  p["firstFrameNumber"] = f.first_number;
  p["defaultStartFrame"] = f.default_start_frame;
  p["timecode"] = SmpteTimecode(display, rate, f.drop_frame);
  p["dropFrame"] = f.drop_frame;
  p["fps"] = static_cast<double>(PlaybackRateFor(f.fps_idx, f.custom_fps));
  return p;
}

json RedrawStatusJson(const RedrawRecord& rec, const FrameBuildClock& clock, double now) {
  json r = json::object();
  r["fps"] = RedrawFramesInLastSecond(rec.present_times.data(), int(rec.present_times.size()), rec.present_index,
                                      rec.present_count, now);
  r["frames"] = rec.frames;
  r["kept"] = rec.kept;
  r["partial"] = rec.partial;
  r["drawn_share"] = rec.drawn_share;
  r["first_drawing"] = InterfaceShaderWarmupStatus();
  r["ui_ms"] = {{"last", clock.ui_last_ms},
                {"total", clock.ui_total_ms},
                {"count", clock.ui_samples},
                {"recent_max", clock.recent_max()}};
  // The decision is taken on a copy, with the present time and frames_to_draw at zero, so the
  // loop's own record stays as it was.
  RedrawLogic::FrameFacts facts = rec.facts;
  facts.now = now;
  facts.frames_to_draw = 0;
  const RedrawLogic::Decision d = RedrawLogic::Decide(facts);
  const int state = static_cast<int>(d.state);
  // The text lookups are only reached with a value in range; any other number reads as "?", and
  // the same holds for last_wake.
  r["state"] = (state >= 0 && state <= 2) ? RedrawLogic::LoopStateText(d.state) : "?";
  r["last_wake"] = (rec.last_wake >= 0 && rec.last_wake < RedrawLogic::kWakeReasonCount)
                       ? RedrawLogic::WakeReasonText(RedrawLogic::WakeReason(rec.last_wake))
                       : "?";
  r["animation"] = rec.animation ? rec.animation : "";
  r["safety_s"] = 1.0;
  json wakes = json::object();
  // Starts at 1, so reason 0 has no counter here even though last_wake can name it.
  for (int i = 1; i < RedrawLogic::kWakeReasonCount; ++i)
    wakes[RedrawLogic::WakeReasonText(RedrawLogic::WakeReason(i))] = rec.wake_counts[std::size_t(i)];
  r["wakes"] = wakes;
  return r;
}

// With an unknown media rate the playing rate stands in, which makes speed 1, while media_fps
// still reports 0. Media at 24 played at 48 gives speed 2.
json AudioStatusJson(const AudioStatusFacts& f) {
  const double rate = static_cast<double>(f.rate);
  const double media = f.media_fps > 0.0 ? f.media_fps : rate;
  json a = json::object();
  a["volume"] = static_cast<double>(f.volume);
  a["muted"] = !f.enabled;
  // Track B counts towards sound_on only in A/B mode, whereas speakers_lit shows its switch in
  // either mode.
  a["sound_on"] = f.enabled && (f.track_a || (f.ab_mode && f.track_b));
  a["media_fps"] = f.media_fps;
  a["speed"] = rate / media;
  // 48000 divided by the media rate is the number of samples per frame: at 24 that is 2000, so
  // sample 5000 is position 2.5.
  a["position_frames"] = static_cast<double>(static_cast<std::uint64_t>(f.sample_index)) / (48000.0 / media);
  a["speakers_lit"] = json::array({f.enabled && f.track_a, f.enabled && f.track_b});
  a["out_rms"] = static_cast<double>(f.out_rms);
  a["full_audio_ready"] = f.full_audio_ready;
  if (f.full_audio_ready) a["full_audio_seconds"] = static_cast<double>(f.full_audio_pairs) / 48000.0;
  a["decoded_seconds"] = static_cast<double>(f.decoded_samples) / 48000.0;
  return a;
}

json ViewportStatusJson(const ViewportStatusFacts& f) {
  json v = json::object();
  v["decoded_width"] = f.decoded_width;
  v["decoded_height"] = f.decoded_height;
  v["native_width"] = f.is_movie ? f.native_width : 0;
  v["native_height"] = f.is_movie ? f.native_height : 0;
  v["source_width"] = f.source_width;
  v["source_height"] = f.source_height;
  v["frame_a"] = f.frame_a;
  v["frame_b"] = f.frame_b;
  v["proxy_idx"] = f.proxy_idx;
  // The chosen index stays readable in proxy_idx; only the effective one turns to 4 while
  // essential_decides_decoding is set.
  v["proxy_idx_effective"] = f.essential_decides_decoding ? std::int64_t(4) : f.proxy_idx;
  v["proxy_scale"] = static_cast<double>(f.proxy_scale);
  v["zoom"] = static_cast<double>(f.zoom);
  v["fit_mode"] = f.fit_mode;
  v["flip_h"] = f.flip_h;
  v["flip_v"] = f.flip_v;
  v["rotation"] = f.rotation;
  v["fullscreen"] = f.fullscreen;
  v["picture_rect"] = json::array({static_cast<double>(f.picture[0]), static_cast<double>(f.picture[1]),
                                   static_cast<double>(f.picture[2]), static_cast<double>(f.picture[3])});
  return v;
}

// The difference flags count only in the wipe view, and true_difference only when difference is
// set too. Any ab_view other than 0 and 2 is taken as the wipe view.
void AbViewStatusInto(json& playback, const AbViewFacts& f) {
  const char* word = "wipe";
  if (f.ab_mode) {
    if (f.ab_view == 0) {
      word = "a";
    } else if (f.ab_view == 2) {
      word = "b";
    } else if (f.difference) {
      word = f.true_difference ? "true_difference" : "difference";
    }
  }
  playback["ab_view"] = word;
  playback["ab_difference_gain"] = f.difference_gain;
}

// 12.25 becomes 122.5, rounds to 123 and is sent as 12.3. Zero is a real time; only values below
// it give null.
json SeekStepMs(double ms) {
  if (ms < 0.0) return nullptr;
  return std::round(ms * 10.0) / 10.0;  // std::round takes halves away from zero
}

// decode_start_ms does not go through SeekStepMs because it may be negative: -3.27 is sent as
// -3.3, where the helper would give null.
json SeekTraceStatusJson(const SeekTrace::Trace& t) {
  if (t.target < 0) return nullptr;
  json s = json::object();
  s["count"] = t.count;
  s["target"] = t.target;
  s["was_in_ram"] = t.was_in_ram;
  s["requested_ms"] = SeekStepMs(t.requested_ms);
  // A decode already under way when the seek began starts before it: the
  // flag alone says whether a start was recorded.
  s["decode_start_ms"] = t.decode_start_known ? json(std::round(t.decode_start_ms * 10.0) / 10.0) : json(nullptr);
  s["decode_end_ms"] = SeekStepMs(t.decode_end_ms);
  s["in_ram_ms"] = SeekStepMs(t.in_ram_ms);
  s["drawn_ms"] = SeekStepMs(t.drawn_ms);
  s["presented_ms"] = SeekStepMs(t.presented_ms);
  s["turns"] = t.turns;
  s["drawn_scale"] = static_cast<double>(t.drawn_scale);
  return s;
}

// The shift leaves at most 32 bits, so the padded text is exactly eight digits: 0x00ab12cd99999999
// reads "00ab12cd".
json RelatedClipsStatusJson(const RelatedPaths::Memo& memo) {
  char hex[24];
  std::snprintf(hex, sizeof hex, "%08llx", static_cast<unsigned long long>(memo.last_fingerprint() >> 32));
  return json{{"count", memo.paths.size()}, {"fingerprint", hex}, {"computes", memo.computes}};
}

json RowsTurnStatusJson(std::uint64_t builds, std::uint64_t asked) {
  return json{{"builds", builds}, {"asked", asked}};
}

// Floats are widened, not rounded, so 0.1f prints as 0.10000000149011612. A grade that was never
// set goes out as null.
json ColorStatusJson(const ColorStatusFacts& f) {
  json c = json::object();
  c["exposure"] = static_cast<double>(f.exposure);
  c["gamma"] = static_cast<double>(f.gamma);
  c["input_space"] = f.input_space;
  c["input_space_manual"] = f.input_space_manual;
  c["input_space_detected"] = f.input_space_detected;
  c["display_space"] = f.display_space;
  c["grade"] = f.grade;
  return c;
}
