// What the frame loop tells the RAM cache once a pass, before the decoded
// frames are filed: the clips on screen, the clips of the review (the rows
// turn), the related image sequences the frame requests feed, track B, the
// rings of other rows, the direction and loop flags, the byte allowance and
// the play order. The cache's plan counter moves only on a real change, so
// frames it refused for lack of room are not asked for again every pass.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/play_order.h"
#include "media/prefetch_budget.h"
#include "media/ram_cache.h"
#include "playlist/decode_scale.h"

// The loop's kept rows turn: rebuilt only when one of its five inputs changed.
struct RowsTurnState {
  std::uint64_t playlist_generation = 0;
  std::uint64_t unprobed = 0;
  std::string clip_a;
  std::vector<std::string> related;
  std::int32_t current_row = -1;
  bool valid = false;
  std::uint64_t builds = 0;
  PrefetchBudget::RowsTurn turn;
  ClipRingMap rings;
  std::vector<std::string> sequences;  // the related list's image sequences, in order
};

struct CachePlanInputs {
  std::string clip_a;  // normalised clip paths of the pass
  std::string clip_b;
  bool movie_a = false;
  bool movie_b = false;
  std::int32_t playhead = 0;
  std::int32_t count_a = 0;
  std::int32_t count_b = 0;
  std::int32_t range_length = 0;
  std::int32_t layer_a = 0;  // the active layer of a sequence, 0 for a movie
  std::int32_t layer_b = 0;
  bool ab_mode = false;
  bool hide_viewport = false;  // a clip switch or a playlist transition runs
  std::uint64_t matrix_generation = 0;
  std::uint64_t playlist_generation = 0;
  std::uint64_t unprobed_rows = 0;
  std::int32_t current_row = -1;  // the current sequence row; -1 for a movie
  std::uint64_t allowance_bytes = 0;
  // Play order inputs (playing, the maximum and the next-row search are
  // filled by the planning itself).
  PlayOrderInputs order;
  // The versions related to a clip in the version matrix.
  std::function<std::vector<std::string>(const std::string& clip)> related_of;
  // One record per playlist row, taken under the playlist's lock.
  std::function<std::vector<PrefetchBudget::RowFacts>()> row_facts;
  // Frame files the sequence listing holds for a clip key (0 when unknown).
  std::function<std::int32_t(const std::string& clip_key)> listed_frames;
};

struct CachePlanState {
  RelatedPaths::Memo related;
  RowsTurnState rows_turn;
  std::vector<std::string> seq_prefetch_paths;
  std::uint64_t prefetch_rows_cursor = 0;
  std::map<std::string, std::int32_t> related_frames;  // of the pass
  std::uint64_t clip_set_build = 0;  // the build the cache's clip set came from (0 none)
  NextRowMemo next_row;
  PlayOrder order;  // of the pass
  bool loops_at_end = true;
  std::uint64_t max_bytes = 0;
};

// Whether the kept turn serves again.
bool RowsTurnCurrent(const RowsTurnState& s, std::uint64_t playlist_generation, std::uint64_t unprobed,
                     const std::string& clip_a, const std::vector<std::string>& related, std::int32_t current_row);
// Rebuilds the turn from row facts (the playlist's lock is not held here).
void RebuildRowsTurn(RowsTurnState& s, const std::vector<PrefetchBudget::RowFacts>& rows,
                     std::uint64_t playlist_generation, std::uint64_t unprobed, const std::string& clip_a,
                     const std::vector<std::string>& related, std::int32_t current_row);

// The whole step, once a pass on the UI thread.
void PlanCacheForPass(CachePlanState& s, const CachePlanInputs& in, RAMCache& cache);
