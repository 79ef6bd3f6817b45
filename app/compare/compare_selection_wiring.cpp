/*
 * Lets the picked playlist rows be compared one after another on track B. Starting a selection
 * resolves the picked paths to a stack of rows, stores their paths and puts the first row on B;
 * stepping resolves the stored paths again, finds B's clip among them and moves to the neighbour.
 * Both work from one snapshot of the playlist and track A, and the status JSON is built from the
 * same helpers.
 */
#include "app/compare/compare_selection_wiring.h"

#include <mutex>

#include "app/core/log.h"
#include "app/compare/track_b_media.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_store.h"
#include "playlist/decode_scale.h"
#include "playlist/playlist_manager.h"
#include "playlist/playlist_pick.h"
#include "playlist/row_switch.h"

namespace {

// Paths are matched as strings, so both slash styles are brought to one: "D:\a\b.mov" becomes
// "D:/a/b.mov". Letter case is left alone.
std::string Normal(std::string p) {
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

}  // namespace

CompareSelectionInputs CompareSelectionInputsNow() {
  CompareSelectionInputs in;
  // The keys are fetched before the playlist is locked, so their count may differ from the row
  // count; a row beyond the keys keeps a default id.
  const std::vector<RowCacheKeys> keys = PlaylistRowCacheKeys();
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    for (std::size_t i = 0; i < g_playlist.size(); ++i) {
      CompareSelectionRow r;
      r.path = g_playlist[i].path;
      if (i < keys.size()) r.id = {keys[i].clip_key, keys[i].first_frame_key};
      // Each row is added, with or without keys, so that an index into `rows` is also the playlist
      // row number.
      in.rows.push_back(r);
    }
  }
  in.row_on_screen = g_current_playlist_idx.load();
  if (g_is_video.load()) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    in.track_a.key = Normal(g_video_path);
  } else if (!g_sequence_store_a.Empty()) {
    in.track_a.key = in.track_a.first_frame = Normal(g_sequence_store_a.First());
  }
  return in;
}

// A sequence on B fills only first_frame, while A's snapshot fills key as well. With nothing
// loaded both fields stay empty.
ClipIdentity TrackBClipIdentityNow() {
  ClipIdentity b;
  if (g_is_video_b.load()) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    b.key = Normal(g_video_path_b);
  } else if (!g_sequence_store_b.Empty()) {
    b.first_frame = Normal(g_sequence_store_b.First());
  }
  return b;
}

std::vector<std::int32_t> PickedCompareStack() {
  return CompareSelectionStackOf(g_playlist_picked_paths, CompareSelectionInputsNow());
}

bool StartCompareSelection(RAMCache& cache, const std::function<void(bool)>& ab_mode) {
  const std::vector<std::int32_t> stack = PickedCompareStack();
  if (g_playlist_picked_paths.size() < 2 || stack.empty()) {
    LogMsg("[A/B] Compare Selection: pick two rows or more, one of them not the shot on A");
    return false;
  }
  // Paths are stored rather than row numbers, so a later step can find the shots again after rows
  // have moved.
  std::vector<std::string> paths;
  for (const std::int32_t r : stack) {
    std::string p;
    g_playlist.GetItemPath(std::size_t(r), p);
    paths.push_back(p);
  }
  g_compare_selection_paths = paths;
  if (!CompareRowAsB(stack.front(), "selection", cache, ab_mode)) return false;
  g_compare_selection_last = "selection";
  LogMsg("[A/B] Compare Selection: " + std::to_string(stack.size()) + " shots, row " +
         std::to_string(stack.front() + 1) + " on B");
  return true;
}

// Returns true once there is a row to step to, even if CompareRowAsB then declines it; only a
// successful switch updates the last action. Without a started selection or a target it returns
// false and changes nothing.
bool StepCompareSelection(bool next, RAMCache& cache, const std::function<void(bool)>& ab_mode) {
  if (g_compare_selection_paths.empty()) return false;
  const CompareSelectionInputs in = CompareSelectionInputsNow();
  const std::vector<std::int32_t> stack = CompareSelectionStackOf(g_compare_selection_paths, in);
  const std::int32_t target = CompareSelectionStepTarget(stack, CompareSelectionPositionIn(stack, in, TrackBClipIdentityNow()), next);
  if (target < 0) return false;
  const char* how = next ? "selection_next" : "selection_prev";
  if (CompareRowAsB(target, how, cache, ab_mode)) g_compare_selection_last = how;
  return true;
}

nlohmann::json TrackBCompareSelectionJson(bool ab_mode) {
  const CompareSelectionInputs in = CompareSelectionInputsNow();
  const PlaylistPick pick = CurrentPlaylistPick();
  // Two stacks are reported from: the rows picked now decide "offered", while the selection
  // already started gives "shots" and "position".
  const std::vector<std::int32_t> picked_stack = CompareSelectionStackOf(g_playlist_picked_paths, in);
  const std::vector<std::int32_t> stack = g_compare_selection_paths.empty()
                                              ? std::vector<std::int32_t>()
                                              : CompareSelectionStackOf(g_compare_selection_paths, in);
  // Position is -1 without a stack, which also turns "keys_step_selection" off. With compare on,
  // three shots and position 1 turn it on; a single shot does not, having no neighbour to step to.
  const std::int32_t position = stack.empty() ? -1 : CompareSelectionPositionIn(stack, in, TrackBClipIdentityNow());
  return {{"picked", pick.rows},
          {"anchor", pick.anchor},
          {"offered", g_playlist_picked_paths.size() > 1 && !picked_stack.empty()},
          {"shots", stack},
          {"position", position},
          {"keys_step_selection", ab_mode && position >= 0 && position < std::int32_t(stack.size()) && stack.size() > 1},
          {"last", g_compare_selection_last}};
}
