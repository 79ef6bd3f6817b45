/*
 * Predicts, before the shot's end is reached, whether the shot will play again or give way to
 * another row, and packs that with direction, bounds and protected frames for the RAM cache. Row
 * searches go through the caller's memo, and the shot-wait prediction reads the miss counters of
 * the playback step.
 */
#include "app/play_order.h"

#include <cmath>

namespace {

double RateOf(std::int32_t idx, float custom) {
  switch (idx) {
    case 0: return 23.976;
    case 1: return 24.0;
    case 2: return 25.0;
    case 3: return 30.0;
    case 4: return 50.0;
    case 5: return 60.0;
    default: return custom > 0.0f ? double(custom) : 24.0;
  }
}

enum class ShotEnd { Advance, AdvanceStalled, Loop };

// The shot-wait rule of the playback step, applied ahead of time.
ShotEnd PredictedEnd(const PlayOrderInputs& in) {
  if (in.dont_wait_incomplete || in.missed_this_pass == 0) return ShotEnd::Advance;
  // With 5 frames missed in both passes and stalled_passes at 2 the shot advances; with 4 missed
  // now, or stalled_passes at 1, it loops. A negative last count means no earlier pass to compare
  // with.
  if (in.missed_last_pass >= 0 && in.missed_this_pass >= in.missed_last_pass && in.stalled_passes > 1)
    return ShotEnd::AdvanceStalled;
  return ShotEnd::Loop;
}

}  // namespace

PlayOrderResult ComputePlayOrder(const PlayOrderInputs& in, NextRowMemo& memo) {
  const std::int32_t d = in.reverse ? -1 : 1;
  // The search callback is not asked again while these four match, so a change in which rows have
  // media must come with a new generation.
  if (in.playlist_generation != memo.gen || in.current_row != memo.row || d != memo.step ||
      in.loop_mode != memo.mode) {
    memo.gen = in.playlist_generation;
    memo.row = in.current_row;
    memo.step = d;
    memo.mode = in.loop_mode;
    memo.wrapping = in.next_row_with_media ? in.next_row_with_media(d, true) : -1;
    memo.in_mode = in.next_row_with_media ? in.next_row_with_media(d, in.loop_mode != 0) : -1;
  }

  bool loops;
  if (in.loop_mode == 3) {
    loops = false;
  } else if (in.continuous && in.current_row >= 0 && in.rows >= 2) {
    if (in.loop_mode == 1) {
      loops = true;
    } else if (memo.wrapping >= 0 || in.loop_mode == 0) {
      // A predicted wait still counts as no loop when the mode allows no next row: with the loop
      // off, playback stops at the last row.
      loops = PredictedEnd(in) == ShotEnd::Loop && memo.in_mode >= 0;
    } else {
      loops = true;
    }
  } else {
    loops = in.loop_mode == 1 || in.loop_mode != 0 || in.loop_playback;
  }

  PlayOrderResult r;
  r.loops_at_end = loops;
  if (!in.playing) return r;  // the default record is the paused one
  PlayOrder& o = r.order;
  o.playing = true;
  o.end_mode = in.loop_mode == 3 ? 2 : (loops ? 1 : 0);
  o.reverse = in.reverse;
  o.in_frame = in.in_point;
  o.out_frame = in.out_point;
  o.b_shift = in.align_start_frames ? 0 : in.b_shift;
  // Protects about one second of played frames, but at most a tenth of the cache: at 24 fps with a
  // 1000 MB maximum and 50 MB frames, 100 / 50 gives 2 frames instead of 24.
  std::int64_t n = static_cast<std::int64_t>(std::ceil(RateOf(in.fps_idx, in.custom_fps)));
  if (in.shown_frame_bytes != 0) {
    const std::int64_t cap = static_cast<std::int64_t>((in.max_bytes / 10) / in.shown_frame_bytes);
    if (cap < n) n = cap;
  }
  o.keep_behind = static_cast<std::int32_t>(n < 0 ? 0 : n);
  return r;
}
