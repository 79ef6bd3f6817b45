/*
 * Samples decode speed for both tracks, compares the slower one with the time a frame may take,
 * and feeds track A's reading to the tier step together with frame losses and RAM filling. State
 * is held per normalized clip path in the playback metrics, so a clip keeps its cap and its
 * notices while it stays loaded. The resulting cap goes into a shared map under its own mutex. The
 * pass runs in order: readings, warning, base scale, clip change, step, publication, notices.
 */
#include "playlist/slow_decode_tier.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "app/core/log.h"
#include "app/core/text.h"
#include "app/core/timecode.h"
#include "media/clip_scale.h"
#include "media/decode_speed.h"
#include "media/frame_data.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/presentation.h"
#include "media/ram_fit.h"
#include "media/sequence_store.h"
#include "media/track_b_keys.h"
#include "playlist/playlist_manager.h"
#include "playlist/tier_loop_hooks.h"

namespace {

constexpr std::int32_t kDecodeNoticeRole = 59;
constexpr double kReadingWindowS = 5.0;
constexpr std::int32_t kReadingMinSamples = 4;

double (*g_driver_clock)() = &SteadyNowSeconds;

std::string CurrentRowPath() {
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  const std::int32_t row = g_current_playlist_idx.load();
  if (row < 0 || std::size_t(row) >= g_playlist.size()) return std::string();
  return g_playlist[std::size_t(row)].path;
}

DecodeReading ReadingOf(const std::string& path, double now) {
  if (path.empty()) return DecodeReading{};
  return g_decode_samples.Read(DecodeClipKey(FrameID(path, 0, 0).path), now, kReadingWindowS, kReadingMinSamples);
}

// Any change of what decodes the clip releases it and measuring starts again.
std::uint64_t SetupFingerprint(bool ab_mode, const std::string& path_b) {
  // Hashes the hardware decode switch, the A/B mode and, only in A/B mode, track B's path.
  // Swapping the B clip outside A/B mode therefore leaves the signature unchanged.
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto byte = [&h](unsigned char b) { h = (h ^ b) * 0x100000001b3ull; };
  byte(g_hardware_decode_enabled.load() ? 1 : 0);
  byte(ab_mode ? 1 : 0);
  if (ab_mode)
    for (unsigned char c : path_b) byte(c);
  return h;
}

bool FillingIntoRam(const std::string& row_path) {
  if (row_path.empty()) return false;
  const std::int32_t row = g_current_playlist_idx.load();
  std::lock_guard<std::mutex> lock(g_ram_fit_mut);
  const RamFitSnapshot& s = g_ram_fit;
  // The snapshot may lag behind the playlist: its arrays are bounds-checked one by one, and the
  // path comparison below rejects a row that has since moved or been replaced.
  if (row < 0 || std::uint64_t(row) >= s.count || std::size_t(row) >= s.paths.size()) return false;
  const std::size_t i = std::size_t(row);
  return s.paths[i] == row_path && i < s.row_measured.size() && s.row_measured[i] && i < s.row_streamed.size() &&
         !s.row_streamed[i] && (s.status == kRamFitFits || s.status == kRamFitUnmeasured);
}

// Drops state and caps of clips that no playlist row, track B movie or track A sequence refers to.
// Each source is read under its own lock, released before the next is taken. A clip that comes
// back later starts with fresh state and may be notified again.
void ForgetClipsThatLeft(PlaybackMetricsState& m) {
  std::set<std::string> live;
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    for (const PlaylistItem& row : g_playlist.rows_unlocked()) live.insert(NormalizePath(row.path));
  }
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    if (!g_video_path_b.empty()) live.insert(NormalizePath(g_video_path_b));
  }
  const std::string first_a = g_sequence_store_a.First();
  if (!first_a.empty()) live.insert(NormalizePath(first_a));
  std::vector<std::string> gone;
  for (auto it = m.clip_states.begin(); it != m.clip_states.end();) {
    // The clip just seen is kept even if no list names it. The alias covers a clip whose key
    // differs from the path track A was measured under.
    const bool keep = it->first == m.seen_key || live.count(it->first) ||
                      (!it->second.alias_key.empty() && live.count(it->second.alias_key));
    if (keep) {
      ++it;
    } else {
      gone.push_back(it->first);
      it = m.clip_states.erase(it);
    }
  }
  std::lock_guard<std::mutex> lock(g_slow_decode_caps_mut);
  for (const std::string& key : gone) g_slow_decode_caps.erase(key);
}

}  // namespace

namespace SlowDecodeDriverDetail {
void SetClockForTests(double (*now_s)()) { g_driver_clock = now_s ? now_s : &SteadyNowSeconds; }
}  // namespace SlowDecodeDriverDetail

void UpdateDecodeSpeedAndSlowDecodeTier(bool playing, const std::string& clip) {
  PlaybackMetricsState& m = g_playback_metrics;
  const double now = g_driver_clock();
  // Limits the work to ten passes a second; calls in between leave the previous metrics standing.
  if (now - m.last_update < 0.1) return;
  m.last_update = now;

  // Paths of the two tracks.
  std::string path_a, path_b;
  const bool a_movie = g_is_video.load(), b_movie = g_is_video_b.load();
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    if (a_movie) path_a = g_video_path;
    if (b_movie) path_b = g_video_path_b;
  }
  if (!a_movie) {
    // The row's path comes first, with the first loaded file as the fallback when no row is
    // current.
    path_a = CurrentRowPath();
    if (path_a.empty()) path_a = g_sequence_store_a.First();
  }
  if (!b_movie) path_b = TrackBSequenceClipKeyOr("");
  const bool ab_mode = SequenceLogic::CurrentTrackPlace().ab_mode;

  {
    std::lock_guard<std::mutex> lock(g_decode_samples_mut);
    m.reading_a = ReadingOf(path_a, now);
    m.reading_b = ab_mode ? ReadingOf(path_b, now) : DecodeReading{};
  }

  m.target_fps = RateOfRateChoice(TierLoop::RateChoice(), TierLoop::CustomRate());
  // Milliseconds one frame may take: at 24 fps about 41.7.
  const double budget = 1000.0 / m.target_fps;

  // The slower valid reading counts. With A at 30 ms and B at 50 ms, worst is 50, which exceeds
  // the 41.7 ms budget at 24 fps, so too_slow is set. An invalid reading is ignored.
  double worst = m.reading_a.ms_per_frame;
  if (m.reading_b.valid) {
    worst = m.reading_b.ms_per_frame;
    if (m.reading_a.valid) worst = std::max(worst, m.reading_a.ms_per_frame);
  }
  m.too_slow = (m.reading_a.valid || m.reading_b.valid) && worst > budget;
  m.worst_ms_per_frame = worst;

  if (playing) {
    PresentationMetrics& p = g_presentation_metrics;
    // Losses are removed from the front until one lies inside the window, which relies on the
    // times being in ascending order. A warning needs both a recent loss and a slow reading.
    const double t = TierLoop::UiSeconds();
    while (!p.lost_times.empty() && p.lost_times.front() <= t - p.lost_window) p.lost_times.pop_front();
    m.losing_frames = p.lost_window > 0 && !p.lost_times.empty();
    m.warning = m.losing_frames && m.too_slow;
  } else {
    m.losing_frames = false;
    m.warning = false;
  }

  float s = 1.0f;
  if (TryGetSmartTierUncapped(clip, s)) {
    m.base_scale = s;
    m.rule_active = g_slow_decode_tier.load() == kSlowDecodeTierAuto;
  } else {
    // Overwrites whatever the failed lookup left in s, because s is used again below as the step's
    // base scale and in the notice test.
    s = 1.0f;
    m.base_scale = g_proxy_scale.load();
    m.rule_active = false;
  }

  const std::string key = NormalizePath(clip);
  // On a clip change the timers restart, so slowness measured before the switch does not count
  // against the clip. Its tier cap and its notified flag survive.
  if (key != m.seen_key) {
    m.seen_key = key;
    if (!clip.empty()) {
      SlowDecodeClipState& st = m.clip_states[key];
      st.state.slow_since_s = -1;
      st.state.fast_since_s = -1;
      st.too_slow_since = -1;
      const std::string key_a = NormalizePath(path_a);
      if (!key_a.empty() && key_a != key) st.alias_key = key_a;
    }
    ForgetClipsThatLeft(m);
  }

  m.clip_key = key;
  m.filling = false;
  m.tier_cap = 1.0f;
  // Without a clip the readings and the warning are still refreshed, but no tier is stepped and no
  // cap is published.
  if (clip.empty()) return;
  SlowDecodeClipState& st = m.clip_states[key];
  m.filling = FillingIntoRam(CurrentRowPath());

  SlowDecodeInput in;
  in.now_s = now;
  in.playing = playing;
  in.rule_active = m.rule_active;
  in.base_scale = s;
  in.fps = m.target_fps;
  // Only track A's reading drives the step, although the warning above also takes track B into
  // account.
  in.reading = m.reading_a;
  in.losing_frames = m.losing_frames;
  in.setup_signature = SetupFingerprint(ab_mode, path_b);
  in.filling = m.filling;
  const SlowDecodeResult r = StepSlowDecodeTier(st.state, in, SlowDecodeConfig{});

  {
    std::lock_guard<std::mutex> lock(g_slow_decode_caps_mut);
    // Only caps below full scale are listed; a missing entry stands for no cap.
    if (st.state.tier_cap < 1.0f) {
      g_slow_decode_caps[key] = st.state.tier_cap;
    } else {
      g_slow_decode_caps.erase(key);
    }
  }
  m.tier_cap = st.state.tier_cap;

  if (r.event != kSlowNone) {
    m.last_event = r.event;
    m.last_from = r.from;
    m.last_to = r.to;
    m.last_ms_per_frame = r.ms_per_frame;
    m.last_change_at = now;
    // Keeps the division in the log line away from a zero or tiny rate.
    const double rate = m.target_fps > 1.0 ? m.target_fps : 1.0;
    char line[161];
    std::snprintf(line, sizeof line, "[SlowDecode] %s: %s -> %s at %.1f ms per frame (%.1f ms at %s fps)",
                  SlowDecodeEventName(r.event), TierLabel(r.from).c_str(), TierLabel(r.to).c_str(), r.ms_per_frame,
                  1000.0 / rate, FpsLabel(m.target_fps).c_str());
    LogMsg(line);
    m.last_notice = SlowDecodeNotice(r, m.target_fps);
    if (!m.last_notice.empty()) TierLoop::Notify(m.last_notice, kDecodeNoticeRole);
  }

  // Told once per clip when the rule can no longer help.
  const bool can_help = m.rule_active && !st.state.no_more_down && std::min(st.state.tier_cap, s) > 0.126f;
  // The timer runs only while the warning lasts without a break and the rule has nothing left to
  // lower. With a cap of 0.125 the smaller scale is not above 0.126, so can_help is false; a
  // warning standing since second 10 is then announced at second 12.
  if (can_help || !m.warning || !playing) {
    st.too_slow_since = -1;
  } else {
    if (st.too_slow_since < 0) st.too_slow_since = now;
    if (!st.too_slow_notified && now - st.too_slow_since >= 2.0) {
      st.too_slow_notified = true;
      char ms[48];
      std::snprintf(ms, sizeof ms, " (%.0f ms per frame)", m.worst_ms_per_frame);
      TierLoop::Notify("Decode too slow for " + FpsLabel(m.target_fps) + " fps" + ms, kDecodeNoticeRole);
    }
  }
}
