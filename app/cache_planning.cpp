#include "app/cache_planning.h"

#include <algorithm>
#include <climits>

#include "app/core/text.h"
#include "app/globals.h"
#include "playlist/fill_rows.h"

namespace {

std::int32_t ClampFrame(std::int64_t f) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(f, 0, INT32_MAX));
}

}  // namespace

bool RowsTurnCurrent(const RowsTurnState& s, std::uint64_t playlist_generation, std::uint64_t unprobed,
                     const std::string& clip_a, const std::vector<std::string>& related, std::int32_t current_row) {
  return s.valid && s.playlist_generation == playlist_generation && s.unprobed == unprobed &&
         s.current_row == current_row && s.clip_a == clip_a && s.related == related;
}

void RebuildRowsTurn(RowsTurnState& s, const std::vector<PrefetchBudget::RowFacts>& rows,
                     std::uint64_t playlist_generation, std::uint64_t unprobed, const std::string& clip_a,
                     const std::vector<std::string>& related, std::int32_t current_row) {
  // Rows that are movies are known to the build; other paths go by their extension.
  s.turn = PrefetchBudget::BuildRowsTurn(rows, related, clip_a, current_row, &IsMoviePathByExtension);
  s.rings.clear();
  for (const auto& [path, n] : s.turn.kept) s.rings[path] = ClipRing{0, n};
  s.sequences.clear();
  for (const PrefetchBudget::RelatedEntry& e : s.turn.order)
    if (!e.path.empty() && !e.is_video) s.sequences.push_back(e.path);
  s.playlist_generation = playlist_generation;
  s.unprobed = unprobed;
  s.clip_a = clip_a;
  s.related = related;
  s.current_row = current_row;
  s.valid = true;
  ++s.builds;
  g_rows_turn_builds.store(s.builds);
}

void PlanCacheForPass(CachePlanState& s, const CachePlanInputs& in, RAMCache& cache) {
  // Related versions, recomputed only when the matrix, the playlist or the clip changed.
  RelatedPaths::Memo& m = s.related;
  if (!m.valid || m.matrix_generation != in.matrix_generation || m.playlist_generation != in.playlist_generation ||
      m.clip_path != in.clip_a) {
    m.paths = in.related_of ? in.related_of(in.clip_a) : std::vector<std::string>();
    m.matrix_generation = in.matrix_generation;
    m.playlist_generation = in.playlist_generation;
    m.clip_path = in.clip_a;
    ++m.computes;
    m.valid = true;
  }

  // Rows turn.
  RowsTurnState& rt = s.rows_turn;
  if (!RowsTurnCurrent(rt, in.playlist_generation, in.unprobed_rows, in.clip_a, m.paths, in.current_row)) {
    const std::vector<PrefetchBudget::RowFacts> rows =
        in.row_facts ? in.row_facts() : std::vector<PrefetchBudget::RowFacts>();
    RebuildRowsTurn(rt, rows, in.playlist_generation, in.unprobed_rows, in.clip_a, m.paths, in.current_row);
  }

  // This pass's slice of related image sequences.
  s.seq_prefetch_paths.clear();
  if (!in.hide_viewport)
    PrefetchBudget::TickSliceInto(rt.sequences, rt.turn.head, in.order.playing ? 4 : 128, s.prefetch_rows_cursor,
                                  s.seq_prefetch_paths);
  g_rows_turn_asked.store(s.seq_prefetch_paths.size());

  // Their frame counts: the listing, else the row's, else 1.
  s.related_frames.clear();
  for (const std::string& p : s.seq_prefetch_paths) {
    if (p.empty()) continue;
    std::int32_t n = in.listed_frames ? in.listed_frames(ClipKeyOf(p)) : 0;
    if (n < 1) {
      auto it = rt.turn.frames_by_path.find(p);
      n = it != rt.turn.frames_by_path.end() && it->second >= 1 ? it->second : 1;
    }
    s.related_frames[p] = n;
  }

  // The review's clip set, handed over only when the turn was rebuilt.
  if (rt.builds != s.clip_set_build) {
    std::set<std::string> clips;
    for (const std::string& p : rt.turn.rows) clips.insert(NormalizePath(p));
    cache.set_screen_clips(clips, rt.builds);
    s.clip_set_build = rt.builds;
  }

  // The shown track A and the active clip.
  cache.set_track_a(in.clip_a, in.layer_a, in.playhead, in.range_length);

  // Track B.
  const bool b_has_frames = in.count_b > 0 && !in.clip_b.empty() && in.clip_b != in.clip_a;
  const std::int32_t b_shift = in.order.align_start_frames ? 0 : in.order.b_shift;
  std::int32_t b_frame = 0;
  if (in.count_b > 0) b_frame = std::clamp<std::int64_t>(std::int64_t(in.playhead) + b_shift, 0, in.count_b - 1);
  cache.update_track_b(in.ab_mode && b_has_frames ? in.clip_b : std::string(), in.layer_b, b_frame, in.count_b);

  // Rings of the other rows, with track B's.
  const ClipRing b_ring{ClampFrame(std::int64_t(in.playhead) + b_shift), in.count_b};
  cache.set_clip_rings_kept(rt.rings, rt.builds, b_has_frames ? in.clip_b : std::string(), b_ring);

  // The byte allowance of the memory ceiling, every pass (workers' relief
  // requests are served here too).
  cache.set_max_bytes(in.allowance_bytes);
  s.max_bytes = cache.get_max_bytes();

  // The play order, then the context the eviction ranks by.
  PlayOrderInputs po = in.order;
  po.max_bytes = s.max_bytes;
  const PlayOrderResult r = ComputePlayOrder(po, s.next_row);
  s.order = r.order;
  RAMCache::PlaybackContext ctx;
  ctx.playhead = in.playhead;
  ctx.reverse = in.order.playing && in.order.reverse;
  ctx.loop_wrap = in.order.playing && in.order.loop_mode == 1;
  ctx.play_order = r.order;
  ctx.frame_count = in.range_length;
  ctx.current_layer = in.layer_a;
  ctx.current_clip = in.clip_a;
  cache.set_playback_context(ctx);
  s.loops_at_end = r.loops_at_end;
}
