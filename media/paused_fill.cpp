/*
 * Picks which sequence frames to ask for next while playback stands still, at most
 * kRequestsPerTurn of them per call. DispatchPausedTrackFill compares each track's clip, length
 * and position with those of the last turn, restarts the pass if one changed, and calls Step until
 * the requests run out or the tracks are done. Step walks a FillCursor, skips frames that are
 * cached or refused, and holds track B to a memory budget. The cursors live in file-level state
 * without a lock, so turns must not overlap.
 */
#include "media/paused_fill.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "media/clip_scale.h"
#include "media/decode_workers.h"
#include "media/fill_environment.h"
#include "media/frame_queues.h"
#include "media/memory_ceiling.h"
#include "media/ram_cache.h"
#include "media/ram_fit.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"

std::atomic<bool> g_fill_followed_the_playhead{false};

namespace SequenceLogic {

TrackFillTurn TrackFillTurnFor(bool compare_with_b_frames, std::int32_t ab_view) {
  if (!compare_with_b_frames) return {0, -1, false, false};
  switch (ab_view) {
    case 0: return {0, 1, false, true};
    case 2: return {1, 0, false, false};
    case 1:
    case 3: return {0, 1, true, false};
    default: return {0, -1, false, false};
  }
}

// The first stride is the largest power of two below the length: 8 for 10 frames, 4 for 8. A count
// below 1 sets the phase to 3 at once, so NextFillFrame never divides by a zero length.
void ResetFillCursor(FillCursor& c, std::int32_t anchor, std::int32_t count) {
  c.len = std::max(count, 0);
  if (count < 1) {
    c.start = 0;
    c.phase = 3;
  } else {
    c.start = ((anchor % c.len) + c.len) % c.len;
    c.phase = 0;
  }
  std::int32_t u = 1;
  while (std::int64_t(u) * 2 < c.len) u *= 2;
  c.stride = u;
  c.pos = u;
  c.cur_stride = 0;
}

// For 10 frames from start 0 the order is 0, 9, 8, 4, 2, 6, 1, 3, 5, 7, 9. The frame behind the
// start comes a second time when the strides reach it; Step skips it if it is cached by then.
std::int32_t NextFillFrame(FillCursor& c) {
  if (c.phase == 0) {
    c.phase = 1;
    return c.start;
  }
  if (c.phase == 1) {
    c.phase = 2;
    if (c.len > 1) return (c.start + c.len - 1) % c.len;
  }
  if (c.phase == 2) {
    while (c.stride >= 1 && c.pos >= c.len) {
      c.stride /= 2;
      c.pos = c.stride;
    }
    if (c.stride >= 1) {
      const std::int32_t f = std::int32_t((std::int64_t(c.pos) + c.start) % c.len);
      c.cur_stride = c.stride;
      // Moving on by two strides visits the odd multiples only; the even ones belong to coarser
      // strides.
      c.pos += 2 * c.stride;
      return f;
    }
    c.phase = 3;
  }
  return -1;
}

}  // namespace SequenceLogic

namespace {

using SequenceLogic::FillCursor;

// Kept between turns, so a pass longer than one turn goes on where it stopped. missing counts the
// frames of this pass found neither cached nor refused, and refused remembers that at least one
// was turned down.
struct TrackPass {
  FillCursor cursor;
  std::string clip;
  std::int32_t len = -1;
  std::int32_t origin = INT32_MIN;
  std::int32_t anchor = 0;
  std::int32_t missing = 0;
  bool refused = false;
};

TrackPass s_track[2];
std::int32_t s_b_lookahead = 0;  // -1: finished for this pass

void SetState(int t, std::int32_t state, std::int32_t stride) {
  g_track_fill_state[t].store(state, std::memory_order_relaxed);
  g_track_fill_stride[t].store(stride, std::memory_order_relaxed);
}

void ResetPass(int t, std::int32_t count) {
  SequenceLogic::ResetFillCursor(s_track[t].cursor, s_track[t].anchor, count);
  s_track[t].missing = 0;
  if (t == 1) s_b_lookahead = 0;
}

// Lives for one dispatch call and only borrows the cache, the request function and the
// environment. Both tracks draw on the same issued count, while attempts are counted for each.
struct Turn {
  Turn(RAMCache& c, const TrackFrameRequest& r, const FillEnvironment& e) : cache(c), request(r), env(e) {}
  RAMCache& cache;
  const TrackFrameRequest& request;
  const FillEnvironment& env;
  std::string key[2];
  std::int32_t frames[2] = {0, 0};
  std::int32_t origin[2] = {0, 0};
  std::int32_t layer[2] = {0, 0};
  bool done[2] = {true, true};
  int attempts[2] = {0, 0};
  int issued = 0;
  float scale = 1.0f;
  bool second_yields = false;
  // Track B's RAM budget, taken once a turn at its first check.
  bool budget_ready = false;
  std::uint64_t share = 0;
  std::uint64_t per_frame = 0;
  std::uint64_t b_pending = 0;
  std::uint64_t all_pending = 0;
  std::uint64_t projected = 0;
  std::uint64_t limit = 0;
  std::uint64_t screen_bytes = 0;
};

void TakeTrackBBudget(Turn& u) {
  u.budget_ready = true;
  const std::string first = g_sequence_store_b.First();
  u.share = first.empty() ? 0 : FillEnv::TrackBFitShareBytes(u.env, first, 0.0f);
  const std::uint64_t n = std::uint64_t(std::max(u.frames[1], 1));
  // A share of 1000 MB over 500 frames allows 2 MB a frame. If the share is 0 or too small to give
  // each frame a byte, the size of the cached frame at B's position is used, or 0 if there is
  // none.
  if (u.share >= n) {
    u.per_frame = u.share / n;
  } else {
    SharedFrame at = u.cache.get(FrameID(u.key[1], u.origin[1], u.layer[1]));
    u.per_frame = at ? at->byte_count : 0;
  }
  std::uint64_t a_pending = 0;
  {
    std::lock_guard<std::mutex> lock(g_req_mut);
    a_pending = g_requested_frames.size();
  }
  {
    std::lock_guard<std::mutex> lock(g_req_mut_b);
    u.b_pending = g_requested_frames_b.size();
  }
  u.all_pending = a_pending + u.b_pending;
  const std::uint64_t on_layer =
      u.cache.bytes_of_clip(u.key[1]) - std::min(u.cache.bytes_of_clip(u.key[1]),
                                                  u.cache.bytes_off_layer(u.key[1], u.layer[1]));
  // Frames already asked for count as if they were cached, so the same room is not given out twice
  // before they arrive.
  u.projected = u.b_pending * u.per_frame + on_layer;
  const std::uint64_t fit = std::uint64_t(0.85f * float(g_cache_allowance_bytes.load()));
  u.limit = std::min(g_ram_fit_cap.load(), fit);
  u.screen_bytes = u.cache.bytes_on_screen();
}

// Produces frames of track t until one request is issued or the track is done
// for this turn.
void Step(Turn& u, int t) {
  TrackPass& p = s_track[t];
  for (;;) {
    if (u.attempts[t] >= PausedFillDetail::kAttemptsPerTrack) {
      u.done[t] = true;
      return;
    }
    const FillCursor before = p.cursor;
    const std::int32_t lookahead_before = s_b_lookahead;
    std::int32_t frame = -1;
    if (t == 1 && u.second_yields && s_b_lookahead >= 0) {
      const std::int32_t n = u.frames[1];
      if (n < 2) {
        s_b_lookahead = -1;
        p.cursor.cur_stride = 0;
      } else {
        // With 100 frames and B at 50, the look-ahead gives 51 to 75 and then 49 down to 40, after
        // which the cursor takes over. In a short clip the part behind shrinks so that no frame
        // comes twice: 5 frames give 4 ahead and 0 behind.
        const std::int32_t ahead = std::min(n - 1, 25);
        const std::int32_t behind = std::min(n - 1 - ahead, 10);
        const std::int32_t base = u.origin[1] % n;
        const std::int32_t k = s_b_lookahead;
        if (k < ahead) {
          frame = (base + k + 1) % n;
        } else if (k < ahead + behind) {
          frame = (base - (k - ahead + 1) + n) % n;
        } else {
          s_b_lookahead = -1;
        }
        if (frame >= 0) {
          ++s_b_lookahead;
          p.cursor.cur_stride = 0;
        }
      }
    }
    if (frame < 0) frame = SequenceLogic::NextFillFrame(p.cursor);
    if (frame < 0) {
      // State 2 needs a whole pass with nothing missing or refused. After a pass that did miss
      // frames, the next one goes over the clip again and so finds out whether they arrived.
      if (p.missing == 0) SetState(t, p.refused ? 4 : 2, 0);
      ResetPass(t, p.len);
      p.refused = false;
      u.done[t] = true;
      return;
    }
    ++u.attempts[t];
    const FrameID id(u.key[t], frame, u.layer[t]);
    if (u.cache.contains_at_scale(id, u.scale)) continue;
    if (u.cache.stands_refused(id, u.scale)) {
      p.refused = true;
      continue;
    }
    if (t == 1) {
      if (!u.budget_ready) TakeTrackBBudget(u);
      const std::uint64_t on_screen = u.all_pending * u.per_frame + u.screen_bytes;
      // The first test matters when the frame size is unknown and counted as 0, where the second
      // alone would let a request through at the limit. With a limit of 800, 790 in use and 20 a
      // frame, the second one stops it.
      const bool over_limit = on_screen >= u.limit || on_screen + u.per_frame > u.limit;
      const bool over_share = u.share > 0 && u.projected + u.per_frame > u.share;
      if (over_limit || over_share) {
        if (over_limit) {
          SetState(1, 4, 0);
        } else if (u.b_pending == 0) {
          SetState(1, 5, 0);
        } else {
          SetState(1, 1, p.cursor.cur_stride);
        }
        // Not requested: the frame stays next for a later turn.
        p.cursor = before;
        s_b_lookahead = lookahead_before;
        u.done[1] = true;
        return;
      }
    }
    if (p.missing++ == 0) SetState(t, 1, p.cursor.cur_stride);
    // A false answer does not use up a request, but the frame stays counted as missing, so this
    // pass cannot end as complete.
    if (u.request && u.request(frame, t, std::string(), 0)) {
      ++u.issued;
      ++u.all_pending;
      if (t == 1) {
        ++u.b_pending;
        u.projected += u.per_frame;
      }
      return;
    }
  }
}

bool RequestsLeft(const Turn& u) { return u.issued < PausedFillDetail::kRequestsPerTurn; }

}  // namespace

void DispatchPausedTrackFill(bool has_room, const SequenceLogic::TrackFillTurn& turn, RAMCache& cache,
                             std::int32_t playhead, std::uint64_t frames_a, std::uint64_t frames_b,
                             const std::string& key_a, const std::string& key_b, const TrackFrameRequest& request) {
  // Requests queued while the fills followed the playhead belong to another
  // position: forget them so the paused order starts clean.
  if (g_fill_followed_the_playhead.load()) {
    FrameID id;
    while (priority_decode_queue.try_dequeue(id)) ForgetRequest(id);
    while (decode_queue.try_dequeue(id)) ForgetRequest(id);
    g_fill_followed_the_playhead.store(false);
  }

  const SequenceLogic::TrackPlace place = SequenceLogic::CurrentTrackPlace();
  const bool a_part = !place.a_shows_movie && frames_a >= 1;
  const bool b_part = place.ab_mode && !place.b_shows_movie && frames_b >= 1;
  // Returns before a cursor is touched, so the passes can go on from the same place once there is
  // room.
  if (!has_room) {
    SetState(0, a_part ? 4 : 0, 0);
    SetState(1, b_part ? 4 : 0, 0);
    return;
  }

  const auto env = CurrentFillEnvironment();
  Turn u(cache, request, *env);
  u.key[0] = key_a;
  u.key[1] = key_b;
  u.frames[0] = std::int32_t(std::min<std::uint64_t>(frames_a, INT32_MAX));
  u.frames[1] = std::int32_t(std::min<std::uint64_t>(frames_b, INT32_MAX));
  u.layer[0] = g_active_layer_idx.load();
  u.layer[1] = g_active_layer_idx_b.load();
  u.scale = g_proxy_scale.load();
  u.second_yields = turn.second_yields;
  const bool part[2] = {a_part, b_part};

  for (int t = 0; t < 2; ++t) {
    if (!part[t]) {
      SetState(t, 0, 0);
      u.done[t] = true;
      continue;
    }
    u.done[t] = false;
    u.origin[t] = t == 0 ? std::clamp(playhead, 0, u.frames[0] - 1) : FillEnv::TrackBFrameOf(*env, playhead, u.frames[1]);
    TrackPass& p = s_track[t];
    const std::string clip = FrameID(u.key[t], 0, 0).path;
    if (p.clip == clip && p.len == u.frames[t]) {
      if (p.origin == u.origin[t]) continue;
    } else {
      p.anchor = u.origin[t];
      p.refused = false;  // a refusal of another clip says nothing of this one
    }
    p.clip = clip;
    p.origin = u.origin[t];
    p.len = u.frames[t];
    ResetPass(t, u.frames[t]);
  }

  // One request each in turn: if both tracks miss enough frames, 24 requests split into 12 and 12.
  // Once one track is done, the other gets the rest.
  if (turn.alternate) {
    while (RequestsLeft(u) && !(u.done[0] && u.done[1])) {
      for (int t = 0; t < 2 && RequestsLeft(u); ++t) {
        if (!u.done[t]) Step(u, t);
      }
    }
    return;
  }
  const int first = turn.first == 1 ? 1 : 0;
  while (RequestsLeft(u) && !u.done[first]) Step(u, first);
  if (turn.second < 0) return;
  const int second = turn.second == 1 ? 1 : 0;
  if (second == first) return;
  // State 6 is published when the first track has used up the requests and is still not done, so
  // the second had no chance this turn.
  if (!RequestsLeft(u) && !u.done[first] && turn.second_yields && !u.done[second]) SetState(second, 6, 0);
  while (RequestsLeft(u) && !u.done[second]) Step(u, second);
}

namespace PausedFillDetail {
// The published states and strides keep their last values; only the passes, the look-ahead and the
// flag are reset.
void ResetForTests() {
  for (TrackPass& p : s_track) p = TrackPass{};
  s_b_lookahead = 0;
  g_fill_followed_the_playhead.store(false);
}
}  // namespace PausedFillDetail
