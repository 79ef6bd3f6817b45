/*
 * Turns one pass's playhead, range and A/B settings into decode requests sent through the service
 * callbacks. RunFrameRequests is the entry: it drops stale queued work, asks for the frame on
 * screen, then branches into the read-ahead or the paused burst and its wider preloads. Requests
 * go out from most to least urgent, and the wider preloads stop at shares of the cache size. The
 * only memory between passes is the small state holding the last playhead and scrub flag. Unset
 * optional services simply skip their step.
 */
#include "app/frame_requests.h"

#include <algorithm>
#include <climits>

namespace {

// Works in 64 bits so that a playhead plus an offset cannot overflow, and lifts negative
// remainders: Wrap(-1, 10) gives 9. An empty range gives 0.
std::int32_t Wrap(std::int64_t f, std::int32_t n) {
  if (n <= 0) return 0;
  std::int64_t r = f % n;
  if (r < 0) r += n;
  return static_cast<std::int32_t>(r);
}

// Track B's frame for a track A frame. It clamps instead of wrapping, so frame 3 with a shift of
// -5 asks for frame 0; the upper end is not limited to track B's frame count.
std::int32_t Shifted(std::int32_t f, const FrameRequestInputs& in) {
  const std::int64_t shift = in.align_start_frames ? 0 : in.b_shift;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(f) + shift, 0, INT32_MAX));
}

bool BShown(const FrameRequestInputs& in) { return in.ab_mode && in.count_b > 0 && in.ab_view >= 1; }

void AskRelated(const FrameRequestInputs& in, const FrameRequestServices& sv, std::int32_t f) {
  if (!in.related) return;
  for (const std::string& p : *in.related)
    if (!p.empty()) sv.request(f, 0, p, 0);
}

// The playing read-ahead: frames ahead in the playing direction, wrapping at
// the out point when a loop other than ping-pong is on.
void ReadAhead(const FrameRequestInputs& in, const FrameRequestServices& sv, std::uint64_t noted,
               std::uint64_t fill_limit) {
  const std::int32_t n = in.range_length;
  // Both points are inclusive, and one outside the range falls back to that end of the range.
  const std::int32_t lo = in.in_point >= 0 && in.in_point < n ? in.in_point : 0;
  const std::int32_t hi = in.out_point >= 0 && in.out_point < n ? in.out_point : n - 1;
  const bool wraps = in.loop_mode == 1 || in.loop_mode == 2 || (in.loop_mode == 0 && in.loop_playback);
  const std::int32_t d = in.reverse ? -1 : 1;
  const bool b_shown = BShown(in);
  std::int32_t f = in.playhead;
  // Steps x one frame in the playing direction. At the end of a range that does not loop it
  // returns false and leaves x as it was.
  auto next = [&](std::int32_t& x) {
    std::int64_t y = std::int64_t(x) + d;
    if (d > 0 && y > hi) {
      if (!wraps) return false;
      y = lo;
    } else if (d < 0 && y < lo) {
      if (!wraps) return false;
      y = hi;
    }
    x = static_cast<std::int32_t>(y);
    return true;
  };
  const std::int32_t first = std::min(n, 25);
  std::int32_t asked = 0;
  bool stopped = false;
  for (std::int32_t i = 1; i <= first; ++i) {
    if (!next(f)) {
      stopped = true;
      break;
    }
    sv.request(f, 0, std::string(), 1);
    if (b_shown) sv.request(Shifted(f, in), 1, std::string(), 1);
    AskRelated(in, sv, f);
    ++asked;
  }
  // The near frames above are asked for however full the cache is; the rest of the range follows
  // at normal priority only if usage, measured once before the read-ahead, was below the limit.
  if (stopped || noted >= fill_limit || n <= 1) return;
  for (std::int32_t more = 0; more < n - 1; ++more) {
    if (!next(f)) break;
    sv.request(f, 0, std::string(), 0);
    if (b_shown) sv.request(Shifted(f, in), 1, std::string(), 0);
  }
}

// Unlike the read-ahead, this wraps over the whole range and ignores the in and out points. With
// 100 frames and the playhead at 0, track A gets frames 1 to 5, then 99 and 98, while a shown
// track B reaches 25 ahead and 10 behind, the nearer ones at higher priority.
void PausedBurst(const FrameRequestInputs& in, const FrameRequestServices& sv) {
  const std::int32_t n = in.range_length;
  const bool b_shown = BShown(in);
  const std::int32_t ahead_a = std::min(n, FillOrder::kPausedBurstForward);
  for (std::int32_t i = 1; i <= std::min(n, 25); ++i) {
    const std::int32_t f = Wrap(std::int64_t(in.playhead) + i, n);
    if (i <= ahead_a) sv.request(f, 0, std::string(), 1);
    if (b_shown) sv.request(Shifted(f, in), 1, std::string(), i <= 10 ? 1 : 0);
    AskRelated(in, sv, f);
  }
  const std::int32_t behind_a = n == 1 ? 1 : FillOrder::kPausedBurstBackward;
  for (std::int32_t i = 1; i <= std::min(n, 10); ++i) {
    const std::int32_t f = Wrap(std::int64_t(in.playhead) - i, n);
    if (i <= behind_a) sv.request(f, 0, std::string(), 1);
    if (b_shown) sv.request(Shifted(f, in), 1, std::string(), i <= 5 ? 1 : 0);
    AskRelated(in, sv, f);
  }
}

// Visits layers outward from the active one (+1, -1, +2, -2) for the playhead's frame only. That
// frame's cached size serves as the estimate for every layer, so nothing is asked until it is in
// the cache.
void OtherLayers(const FrameRequestInputs& in, const FrameRequestServices& sv, std::uint64_t max) {
  if (in.movie_a || in.layer_count_a < 2 || !sv.playhead_frame_bytes) return;
  const std::uint64_t est = sv.playhead_frame_bytes();
  if (est == 0) return;
  const std::int32_t f = Wrap(in.playhead, in.range_length);
  std::uint64_t noted = 0;
  bool first = true;
  int requests = 0;
  for (std::int32_t k = 1; k < in.layer_count_a && requests < 24; ++k) {
    for (std::int32_t sign : {1, -1}) {
      const std::int32_t layer = in.active_layer_a + sign * k;
      if (layer < 0 || layer >= in.layer_count_a) continue;
      if (sv.used_bytes() * 100 >= max * 92) return;
      if (sv.layer_cached_or_refused && sv.layer_cached_or_refused(layer, f)) continue;
      if (first) {
        noted = sv.bytes_off_layer ? sv.bytes_off_layer() : 0;
        first = false;
      }
      if (sv.layer_requested && sv.layer_requested(layer, f)) {
        noted += est;
        continue;
      }
      // Off-layer frames, held or pending, may take a tenth of the cache. With a maximum of 1000
      // and an estimate of 30, starting from nothing, three layers fit, since a fourth would make
      // 120.
      if ((noted + est) * 10 > max) return;
      if (sv.request_layer_frame && sv.request_layer_frame(layer, f)) ++requests;
      noted += est;
      if (requests >= 24) return;
    }
  }
}

void NeighbourRows(const FrameRequestInputs& in, const FrameRequestServices& sv, std::uint64_t max) {
  const std::int32_t rows = static_cast<std::int32_t>(in.rows.size());
  if (rows < 2) return;
  int requests = 0;
  auto full = [&] { return sv.used_bytes() * 10 >= max * 9; };
  for (std::int32_t k = 0; k < rows && requests < 24; ++k) {
    // Starts at the row after the current one and wraps, so the rows that follow are filled first.
    const std::int32_t r = Wrap(std::int64_t(in.current_row) + k + 1, rows);
    if (r == in.current_row) continue;
    if (full()) return;
    const NeighbourRow& row = in.rows[size_t(r)];
    std::int32_t window_count = 0;
    if (row.path.empty() || !sv.in_preload_window || !sv.in_preload_window(r, &window_count)) continue;
    if ((sv.window_on_hold && sv.window_on_hold()) || row.frames == -2) continue;
    if (row.is_video) {
      if (sv.start_movie_fill) sv.start_movie_fill(r, row.path);
      continue;
    }
    if (row.frames < 1 || !sv.request_row_frame) continue;
    std::int32_t n = row.frames;
    if (window_count > 0) n = std::min(n, window_count);
    // Both ends come first, then ever finer steps, so a partly loaded row is already covered
    // evenly. Eight frames give 0, 7, 4, 2, 6, 1, 3, 5.
    std::vector<std::int32_t> order{0};
    if (n > 1) order.push_back(n - 1);
    for (std::int32_t f : CoarseToFineOrder(n))
      if (f != 0 && f != n - 1) order.push_back(f);
    for (std::int32_t f : order) {
      if (full()) return;
      // Only requests actually made count towards the 24, so later passes move on past frames
      // already cached or requested.
      if (sv.request_row_frame(r, row.path, f) && ++requests >= 24) return;
    }
  }
}

void NextRowWhilePlaying(const FrameRequestInputs& in, const FrameRequestServices& sv, std::uint64_t max) {
  if (!in.playing || !in.continuous || !sv.next_row_in_window || !sv.request_row_frame) return;
  if (sv.used_bytes() * 10 >= max * 9) return;
  const std::int32_t r = sv.next_row_in_window();
  if (r < 0 || r >= static_cast<std::int32_t>(in.rows.size())) return;
  const NeighbourRow& row = in.rows[size_t(r)];
  if (row.is_video || row.path.empty()) return;
  const std::int32_t n = sv.next_row_frames ? sv.next_row_frames(r) : 0;
  int made = 0;
  // The four-request cap counts new requests, not frames looked at, so successive passes reach
  // further into the row.
  for (std::int32_t f = 0; f < n && made < 4; ++f)
    if (sv.request_row_frame(r, row.path, f)) ++made;
}

}  // namespace

// Starts at the largest power of two below n and halves it. Each round takes only odd multiples of
// its step, so no frame repeats and frame 0 is never returned; n = 1 gives an empty list.
std::vector<std::int32_t> CoarseToFineOrder(std::int32_t n) {
  std::vector<std::int32_t> out;
  if (n <= 0) return out;
  std::int32_t p = 1;
  if (n > 2)
    while (std::int64_t(p) * 2 < n) p *= 2;
  for (std::int32_t s = p; s >= 1; s /= 2)
    for (std::int64_t f = s; f < n; f += 2 * std::int64_t(s)) out.push_back(static_cast<std::int32_t>(f));
  return out;
}

void RunFrameRequests(FrameRequestState& s, const FrameRequestInputs& in, const FrameRequestServices& sv) {
  const bool jump = s.last_playhead_cached >= 0 &&
                    std::abs(std::int64_t(in.playhead) - std::int64_t(s.last_playhead_cached)) >= 2;
  s.was_scrubbing_prev = in.scrubbing;
  // Must run before any request of this pass, because dropping the queues would also forget those.
  // A loop's return from the last frame to the first counts as a jump too.
  if ((in.movie_a && in.seek_asked_a) || (in.movie_b && in.seek_asked_b) || jump || in.scrubbing) {
    if (sv.drop_queued) sv.drop_queued();
  }
  s.last_playhead_cached = in.playhead;

  if (in.ab_mode && !in.movie_b_path.empty() && sv.start_movie_fill) sv.start_movie_fill(-1, in.movie_b_path);
  if (in.range_length == 0 || !sv.request) return;

  FillTurn turn;
  const bool b_frames = in.ab_mode && in.count_b > 0;
  const std::int32_t bf = Shifted(in.playhead, in);
  if (b_frames && in.ab_view == 2) {
    sv.request(bf, 1, std::string(), 2);
    sv.request(in.playhead, 0, std::string(), 2);
    turn = {1, 0, false, false};
  } else if (b_frames) {
    sv.request(in.playhead, 0, std::string(), 2);
    sv.request(bf, 1, std::string(), in.ab_view >= 1 ? 2 : 0);
    turn = {0, 1, in.ab_view != 0 && in.ab_view != 2, in.ab_view == 0};
  } else {
    sv.request(in.playhead, 0, std::string(), 2);
    turn = {0, -1, false, false};
  }

  const std::uint64_t max = sv.max_bytes ? sv.max_bytes() : 0;
  const std::uint64_t noted = sv.used_bytes ? sv.used_bytes() : 0;
  // Without a known maximum this is 0, which turns off the fills that depend on it.
  const std::uint64_t fill_limit = max / 100 * 95;

  if (in.playing) {
    if (sv.fill_follows_playhead) sv.fill_follows_playhead();
    ReadAhead(in, sv, noted, fill_limit);
  } else {
    PausedBurst(in, sv);
    if (sv.paused_fill) {
      const std::uint64_t used = sv.used_bytes ? sv.used_bytes() : 0;
      const std::uint64_t on_screen = sv.bytes_on_screen ? sv.bytes_on_screen() : 0;
      // A cache at its limit still counts as having room while the bytes on screen are below that
      // limit.
      sv.paused_fill(used < fill_limit || on_screen < fill_limit, turn, in.playhead);
    }
    if (noted < fill_limit && !in.hide_viewport) {
      OtherLayers(in, sv, max);
      if (sv.preload_track_b_versions) sv.preload_track_b_versions(in.playhead);
      NeighbourRows(in, sv, max);
    }
  }
  AskRelated(in, sv, in.playhead);
  NextRowWhilePlaying(in, sv, max);
}
