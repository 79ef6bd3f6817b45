/*
 * Decides how far the play clock may run while pictures are still on their way. StartOfPlayClock
 * limits the accumulated time just after play starts, ColdPlayHolds keeps a movie waiting until
 * its first frames are cached or a time limit passes, and the two end holds time how long playback
 * rests before moving on. Both start gates report through g_is_waiting_for_cache. These functions
 * keep state between calls and need to be called regularly, since a gap in UI frames or in time
 * can count as a new start.
 */
#include "media/play_clock.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

#include "media/frame_data.h"
#include "media/ram_cache.h"

std::atomic<bool> g_is_waiting_for_cache{false};
std::atomic<bool> g_intra_preroll_holds{false};
std::atomic<double> g_current_playback_fps{0.0};
FollowerEndHold g_follower_end_hold;
SeekTrace::Trace g_seek_trace;

namespace {

struct StartClock {
  std::int32_t last_frame_count = -2;
  bool active = false;
  std::int32_t shown_at_start = -1;
  std::int32_t frame_at_start = 0;
  double started_at = 0;
} g_start;

// Phase 0 is not playing, 1 is waiting and 2 is released, which lasts until a call comes with
// playing false. Negative times mean not started.
struct Preroll {
  std::string clip;
  std::string key;
  std::uint64_t hash = 0;
  int phase = 0;
  double started_at = -1;
  double check_started_at = -1;
} g_preroll;

struct StillClock {
  std::int32_t row = -1;
  double run_start = 0;
  double last_call = -1;
} g_still;

// Frames from a forward to b in the play direction within [lo, hi]; -1
// when b is outside.
long long Distance(long long a, long long b, long long lo, long long hi, bool reverse) {
  // From 8 to 2 in the range 0 to 9 is 4 forward, across the end, and 6 in reverse. The second
  // remainder is needed because % keeps the sign of a negative difference.
  if (b < lo || b > hi) return -1;
  const long long len = hi - lo + 1;
  const long long d = reverse ? a - b : b - a;
  return ((d % len) + len) % len;
}

void RangeFor(long long u, long long n, const PlayRange& r, long long& lo, long long& hi) {
  long long in = std::max<long long>(r.in_frame, 0);
  long long out = (r.out_frame < 0 || r.out_frame >= n) ? n - 1 : r.out_frame;
  // A frame outside the in and out points, or points in the wrong order, widens the range to the
  // whole clip.
  if (in <= out && u >= in && u <= out) {
    lo = in;
    hi = out;
  } else {
    lo = 0;
    hi = n - 1;
  }
}

}  // namespace

// Rounds up: 23.976 gives 24, and 24 stays 24. The negated test returns NaN unchanged, as well as
// values from 2^52 up, which have no fraction to round.
double FramesInOneSecond(double fps) {
  if (!(std::fabs(fps) < 4503599627370496.0)) return fps;
  const double t = std::trunc(fps);
  if (fps > t) return t + 1;
  return t;
}

float PlaybackRateFor(int fps_idx, float custom_fps) {
  switch (fps_idx) {
    case 0: return 23.976f;
    case 1: return 24.0f;
    case 2: return 25.0f;
    case 3: return 30.0f;
    case 4: return 50.0f;
    case 5: return 60.0f;
    default: break;
  }
  if (fps_idx < 0) return 24.0f;
  return custom_fps > 0.0f ? custom_fps : 24.0f;
}

double StartOfPlayClock(double acc, double dt, double now, double fps, std::int32_t p, std::int32_t s,
                        std::int32_t n, bool may_hold, std::int32_t ui_frame, const PlayRange& range, bool movie) {
  // A run continues only while calls come in the same or the next UI frame; a larger gap is a new
  // start, which records the picture on screen. The hold ends when another picture is shown.
  if (g_start.last_frame_count + 1 == ui_frame || g_start.last_frame_count == ui_frame) {
    g_start.last_frame_count = ui_frame;
    if (!g_start.active) return acc + dt;
    if (s >= 0 && s != g_start.shown_at_start) {
      g_start.active = false;
      return acc + dt;
    }
  } else {
    g_start.active = true;
    g_start.shown_at_start = s;
    g_start.frame_at_start = p;
    g_start.started_at = now;
    g_start.last_frame_count = ui_frame;
  }
  // Nothing of the movie on screen yet (s < 0): the playhead waits for its
  // first picture, so a reviewer sees the first frame rather than the one
  // the clock reached while the movie opened. A picture that never comes
  // lets the clock go after kFirstPictureWait. (Stills and sequences keep
  // the plain start hold: a frame missing from a sequence never shows.)
  const bool nothing_shown = movie && s < 0;
  const double limit = nothing_shown ? kFirstPictureWait : 3.0;
  if (now - dt - g_start.started_at >= limit || !may_hold) {
    g_start.active = false;
    return acc + dt;
  }
  acc += dt;
  if (fps <= 0) return acc;
  if (nothing_shown) {
    g_is_waiting_for_cache.exchange(true);
    return 0.0;
  }
  const long long u = s >= 0 ? s : g_start.frame_at_start;
  const long long F = (long long)FramesInOneSecond(fps);
  long long E = -1, D = -1;
  bool have_d = false;
  if (n > 0 && u >= 0 && u < n) {
    long long lo, hi;
    RangeFor(u, n, range, lo, hi);
    if (p >= 0 && p < n) E = Distance(u, p, lo, hi, range.reverse);
  }
  if (n > 0 && p >= 0 && p < n) {
    long long lo, hi;
    RangeFor(p, n, range, lo, hi);
    if (u >= lo && u <= hi) {
      D = Distance(p, u, lo, hi, range.reverse);
      have_d = true;
    }
  }
  long long H;
  // When the picture shown is just ahead of the playhead, E wraps round almost the whole range.
  // Picture 5 and playhead 3 in 0 to 99 give E = 98 and D = 2; at 24 fps the full 24 frames are
  // then allowed instead of 24 - 98.
  if (have_d && E > D && F < E) {
    H = F;
  } else {
    H = F - std::max<long long>(E, 0);
  }
  // The clock may run until the playhead is one second past the picture shown. At 24 fps with E at
  // 10, 14 frames remain and acc is capped at 14 / 24, about 0.58 s.
  const double I = H >= 1 ? double(H) / fps : 0.0;
  if (acc <= I) return acc;
  g_is_waiting_for_cache.exchange(true);
  return I;
}

std::uint64_t ClipKeyHash(const std::string& key) { return std::uint64_t(std::hash<std::string>{}(key)); }

bool ColdPlayHolds(const ColdPlayInputs& in, RAMCache* cache) {
  const bool gate_holding = in.gate == PlaybackGateResult::Holding;
  auto no_hold = [&] {
    g_intra_preroll_holds.exchange(false);
    g_is_waiting_for_cache.exchange(gate_holding);
    return false;
  };
  auto hold = [&] {
    g_intra_preroll_holds.exchange(true);
    g_is_waiting_for_cache.exchange(true);
    return true;
  };
  if (!in.is_movie) {
    if (!in.playing) {
      g_preroll.phase = 0;
    } else if (g_preroll.phase == 0) {
      g_preroll.phase = 1;
      g_preroll.started_at = g_preroll.check_started_at = -1;
    }
    if (in.playing && !gate_holding && g_preroll.phase == 1) g_preroll.phase = 2;
    return no_hold();
  }
  if (in.clip != g_preroll.clip) {
    g_preroll.clip = in.clip;
    g_preroll.key = ClipKeyOf(in.clip);
    g_preroll.hash = ClipKeyHash(g_preroll.key);
  }
  // The intra finding counts only if its key matches this clip; otherwise it is -1, unknown, and
  // the hold goes by time alone.
  const std::int32_t intra = in.film_intra_key == g_preroll.hash ? in.film_intra : -1;
  const bool applies = in.preload_all_to_ram && intra != 0;
  bool blind = intra < 0 || in.frame_count <= 0;
  float shown_scale = 0;
  if (cache) {
    std::lock_guard<std::mutex> lock(cache->mutex());
    for (int t = 0; t < 2; ++t) {
      const RAMCache::ShownTrack& tr = cache->track_locked(t);
      if (tr.path == g_preroll.key && tr.layer == 0) {
        shown_scale = tr.shown_scale;
        if (in.playing && intra > 0 && g_preroll.phase != 2 && tr.shown_scale > 0 &&
            std::fabs(tr.shown_scale - tr.preload_scale) > 0.01f) {
          blind = true;
        }
        break;
      }
    }
  }
  if (!in.playing) {
    g_preroll.phase = 0;
    return no_hold();
  }
  if (g_preroll.phase == 0) {
    g_preroll.phase = 1;
    g_preroll.started_at = g_preroll.check_started_at = -1;
  }
  if (g_preroll.phase != 1 || gate_holding) return no_hold();
  if (!applies) {
    g_preroll.phase = 2;
    return no_hold();
  }
  if (g_preroll.started_at < 0) g_preroll.started_at = in.now;
  const double elapsed = in.now - g_preroll.started_at;
  if (blind) {
    g_preroll.check_started_at = -1;
    if (elapsed >= 1.0) {
      g_preroll.phase = 2;
      return no_hold();
    }
    return hold();
  }
  if (g_preroll.check_started_at < 0) g_preroll.check_started_at = in.now;
  // At most 1 s in all, and at most 0.5 s once the cache can be checked: after 0.7 s blind, only
  // 0.3 s remain.
  if (elapsed >= 1.0 || in.now - g_preroll.check_started_at >= 0.5) {
    g_preroll.phase = 2;
    return no_hold();
  }
  const long long n = in.frame_count;
  const long long lo = std::max<long long>(in.range.in_frame, 0);
  const long long hi = (in.range.out_frame < 0 || in.range.out_frame >= n) ? n - 1 : in.range.out_frame;
  std::vector<long long> frames;
  if (lo <= hi) {
    // A fill lead of 12 asks for 16 frames and a lead of 0 for 5. The range length is a cap too,
    // so a wrapping clip does not list a frame twice.
    const long long count = std::min<long long>({hi - lo + 1, 64, std::max(in.fill_lead, 1) + 4});
    long long f = std::clamp<long long>(in.playhead, lo, hi);
    const bool wrap = in.loop_mode == 1 || (in.looping && in.loop_mode != 3);
    for (long long i = 0; i < count; ++i) {
      frames.push_back(f);
      f += in.range.reverse ? -1 : 1;
      if (f > hi || f < lo) {
        if (!wrap) break;
        f = f > hi ? lo : hi;
      }
    }
  }
  if (cache) {
    std::lock_guard<std::mutex> lock(cache->mutex());
    for (long long f : frames) {
      const RAMCache::CacheEntry* e = cache->find_locked(FrameID(g_preroll.key, std::int32_t(f), 0));
      bool ready = e && e->frame && !e->frame->placeholder && e->frame->state == FrameData::kComplete;
      if (ready && shown_scale > 0 && cache->playing_locked() && std::fabs(e->frame->scale - shown_scale) > 0.01f) {
        ready = false;
      }
      if (!ready) return hold();
    }
  } else if (!frames.empty()) {
    return hold();
  }
  // An empty range lists no frames and so arrives here at once, with nothing to wait for.
  g_preroll.phase = 2;
  return no_hold();
}

bool FollowerEndHold::Holds(double now, double fps) {
  // At 24 fps 1.5 frames last 0.0625 s, so the 0.25 s floor applies; at 2 fps the window is 0.75
  // s. A longer gap between calls starts a new half second.
  window = fps > 0 ? std::max(1.5 / fps, 0.25) : 0.25;
  if (run_start < 0 || now - last_call > window) run_start = now;
  last_call = now;
  return now - run_start < 0.5;
}

bool StillHoldsAtEnd(double now, double fps, const StillEndInputs& in) {
  const double window = fps > 0 ? std::max(1.5 / fps, 0.25) : 0.25;
  // The run is kept up even by calls that return false, and a different row starts it anew.
  if (in.row != g_still.row || g_still.last_call < 0 || now - g_still.last_call > window) {
    g_still.row = in.row;
    g_still.run_start = now;
  }
  g_still.last_call = now;
  return in.is_still && in.continuous && in.may_move_on && now - g_still.run_start < double(in.still_seconds);
}

bool IsSequentialPlayheadStep(std::int32_t next, std::int32_t prev, std::int32_t n, bool reverse) {
  if (n <= 0) return false;
  // Wraps at the end: from 98 to 3 in 100 frames is a step of 5. Staying on the same frame gives
  // 0, which is not a step.
  const long long d = reverse ? ((long long)prev - next + n) % n : ((long long)next - prev + n) % n;
  return d >= 1 && d <= 60;
}

bool ViewerIsWatching(bool playing, bool scrubbing, bool seek_a, bool seek_b) {
  return playing || scrubbing || seek_a || seek_b;
}

std::int32_t HoverScrubFrame(float x, float width, std::int32_t n) {
  float t = x / width;
  // With x and width both 0 the quotient is NaN, which clamp would let through; it ends on the
  // last frame instead. At t = 1 with 100 frames the product is 100 and is cut to 99, and with no
  // frames the result is 0.
  if (std::isnan(t)) t = 1.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  std::int32_t f = std::int32_t(float(n) * t);
  f = std::min(f, n - 1);
  return std::max(f, 0);
}

double GetCurrentFPS() {
  const double f = g_current_playback_fps.load();
  return f > 0 ? f : 24.0;
}

void SeekTrace::OnRequested(Trace& t, double steady_seconds) {
  // Only the first request is timed, and only before a picture is drawn; negative values mean not
  // yet.
  if (t.drawn_ms < 0 && t.requested_ms < 0) t.requested_ms = (steady_seconds - t.requested_at) * 1000.0;
}

namespace PlayClockDetail {
void ResetForTests() {
  g_start = StartClock{};
  g_preroll = Preroll{};
  g_still = StillClock{};
  g_is_waiting_for_cache = false;
  g_intra_preroll_holds = false;
}
}  // namespace PlayClockDetail
