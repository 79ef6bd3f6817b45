/*
 * Decides, once per pass, what the loop should do about in and out points, playhead moves and
 * missing media. Each step function compares its input with a little remembered state and returns
 * flags; the caller carries out the actual loads, stores, seeks and list changes. The state must
 * persist between passes, because changes are recognised only against the previous values.
 */
#include "app/row_upkeep.h"

#include <cstdlib>

#include "media/play_clock.h"

RowPointsOut RowPointsStep(RowUpkeepState& s, const RowPointsIn& in) {
  RowPointsOut out;
  out.live_in = in.live_in;
  out.live_out = in.live_out;
  if (in.current_row < 0) return out;
  const bool changed = in.current_row != s.last_range_idx || in.range_length != s.last_range_size;
  if (changed) {
    // On a row or length change the row's points win over the live ones. Storing in this pass
    // would write the previous row's points into the new row.
    out.load_live = true;
    out.live_in = in.row_in >= 0 ? in.row_in : 0;
    out.live_out = in.row_out >= 0 ? in.row_out : -1;
  } else if (in.row_frames >= 1 && in.row_frames == in.range_length) {
    // Points at the ends of the range are stored as unset. With 100 frames, in 0 becomes -1, out
    // 98 is kept and out 99, the last frame, becomes -1.
    const std::int32_t want_in = in.live_in >= 1 ? static_cast<std::int32_t>(in.live_in) : -1;
    const std::int32_t want_out =
        in.live_out >= 0 && in.live_out <= std::int64_t(in.range_length) - 2 ? static_cast<std::int32_t>(in.live_out)
                                                                             : -1;
    if (want_in != in.row_in) {
      out.store_in = true;
      out.row_in = want_in;
    }
    if (want_out != in.row_out) {
      out.store_out = true;
      out.row_out = want_out;
    }
  }
  s.last_range_idx = in.current_row;
  s.last_range_size = in.range_length;
  return out;
}

PlayheadChangeOut PlayheadChangeStep(RowUpkeepState& s, const PlayheadChangeIn& in) {
  PlayheadChangeOut out;
  if (in.playhead == s.last_playhead || in.range_length == 0) return out;
  out.changed = true;
  bool step = false;
  if (s.last_playhead != -1) {
    if (in.ping_pong) {
      // Ping-pong may turn round at any time, so either direction counts as a step up to 60
      // frames: 10 to 70 is a step, 10 to 71 a jump.
      const std::int64_t d = std::llabs(std::int64_t(in.playhead) - s.last_playhead);
      step = d >= 1 && d <= 60;
    } else {
      step = IsSequentialPlayheadStep(in.playhead, s.last_playhead, in.range_length, in.reverse);
    }
  }
  // The first playhead seen, with last_playhead still -1, is a jump too.
  out.jump = !step;
  // Scrubbing onto a frame already cached at the proxy scale needs no reader, so the seek is
  // spared.
  out.seek = out.jump && !(in.scrubbing && in.cached_at_scale);
  s.last_playhead = in.playhead;
  return out;
}

std::uint64_t SeekTraceClipHash(const char* data, std::uint64_t size) {
  std::uint64_t h = 0x14650fb0739d0383ull;
  for (std::uint64_t i = 0; i < size; ++i) {
    h ^= static_cast<unsigned char>(data[i]);
    h *= 0x100000001b3ull;
  }
  return h == 0 ? 1 : h;
}

MediaAvailabilityOut MediaAvailabilityStep(std::uint64_t& seen_serial, const MediaAvailabilityIn& in) {
  MediaAvailabilityOut out;
  const bool failed = !in.movie.empty() && in.failure.path == in.movie;
  // The serial makes one failure report only once, while `failed` itself holds on every pass as
  // long as the record matches the movie.
  if (failed && in.failure.serial != seen_serial) {
    seen_serial = in.failure.serial;
    out.mark_missing = in.failure.missing;
  }
  const bool opened = in.movie.empty() ? (in.picture_up && !in.row_path.empty())
                                       : (!failed && in.movie_open && in.movie == in.row_path);
  out.forget_missing = opened && in.row_missing;
  // A row listed missing becomes available as soon as its media has opened, in the same pass that
  // asks for its removal from the list.
  out.unavailable = failed || (in.row_missing && !opened);
  return out;
}
