/*
 * Moves the player from one playlist row to another. LoadPlaylistItem first records how the old
 * row was left, then resets the picture and metadata state, and last sets the new row's start
 * frame, seeks and background probe. This order matters: the playhead and active layer still
 * belong to the old row until they are overwritten. Much of the state is global and shared with
 * playback, while the main loop's parts are reached through g_ctx, whose hooks are tested before
 * use. The other functions find the next row with media, step on from a still, and check the
 * pinned track-B file.
 */
#include "playlist/row_switch.h"

#include <chrono>
#include <filesystem>

#include "app/core/log.h"
#include "app/core/text.h"
#include "app/core/thread_names.h"
#include "media/clip_probe.h"
#include "media/decode_workers.h"
#include "media/frame_data.h"
#include "media/memory_ledger.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"
#include "playlist/add_media.h"
#include "playlist/media_identity.h"
#include "playlist/playback_history.h"
#include "playlist/playlist_manager.h"
#include "playlist/previous_session.h"
#include "playlist/shot_numbering.h"
#include "playlist/strip_textures.h"

double g_switch_t0 = 0.0;
int32_t g_switch_track_b = 0;
SwitchHold g_switch_hold;
uint64_t g_switch_probe_generation = 0;
bool g_switch_probe_waiting = false;
bool g_switch_uses_listing = false;
bool g_switch_par_probed = false;
float g_switch_par = 1.0f;
bool g_dropped_is_video = false;
std::string g_dropped_video;
std::vector<std::string> g_dropped_sequence;
std::atomic<int32_t> g_drop_state{0};
std::atomic<bool> g_playlist_transitioning{false};
bool g_initial_fit = false;
std::atomic<bool> g_hide_viewport_glitch{false};

namespace {

RowSwitchContext g_ctx;

double Now() { return SecondsSinceStart(); }

}  // namespace

void SetRowSwitchContext(RowSwitchContext context) { g_ctx = std::move(context); }

// The first rule that applies wins: kept playhead, in frame, saved playhead, then the first frame,
// or the last when playing in reverse. For 100 frames in reverse the start is 99; a saved 40
// replaces it, but an in frame of 10 comes before both. A kept playhead of 120 is out of range and
// gives 0. A saved playhead of 0 counts as none.
int32_t SwitchStartFrame(bool keep_frame, int32_t playhead, int32_t count, int32_t in_frame, bool reversed,
                         bool resume, const std::string& path) {
  if (keep_frame) return (playhead >= 0 && playhead < count) ? playhead : 0;
  if (in_frame >= 0) return in_frame;
  int32_t start = reversed ? std::max(count - 1, 0) : 0;
  if (resume && !path.empty()) {
    const int32_t p = ResumePlayheadFor(path);
    if (p > 0) start = p;
  }
  return start;
}

// Works on a copy of the row, so most of the switch needs no playlist lock. With `keep_frame` the
// playhead stays where it is if the new row is long enough, and the test for permission to change
// rows is passed over.
void LoadPlaylistItem(int32_t i, bool keep_frame) {
  ForgetTrackANumbering();
  PlaylistItem row;
  if (i < 0 || !g_playlist.GetItemCopy(static_cast<size_t>(i), row) || row.path.empty()) return;
  if (!keep_frame && g_ctx.may_change_row && !g_ctx.may_change_row()) {
    LogMsg("[LoadPlaylistItem] Rejected local playlist change because we are not host or driver.");
    return;
  }
  // Asked once, so that all the track-B steps below follow the same answer even if the state
  // changes during the switch.
  const bool kept = g_ctx.track_b_kept && g_ctx.track_b_kept();
  g_hide_viewport_glitch = true;
  g_switch_track_b = kept ? 1 : 0;

  const int32_t old = g_current_playlist_idx.load();
  PlaylistItem old_row;
  const bool had_old = old >= 0 && g_playlist.GetItemCopy(static_cast<size_t>(old), old_row);
  {
    std::lock_guard<std::mutex> lk(g_video_layers_mut);  // before the playlist lock
    std::string layer;
    const int32_t active = g_active_layer_idx.load();
    // A movie, layer 0 or a name over 255 characters leaves `layer` empty, and the old row's
    // earlier entry is then erased instead of kept.
    if (had_old && !old_row.is_video && active > 0 && static_cast<size_t>(active) < g_video_layers.size() &&
        g_video_layers[static_cast<size_t>(active)].size() <= 255)
      layer = g_video_layers[static_cast<size_t>(active)];
    if (had_old && !old_row.path.empty()) {
      if (layer.empty()) g_resume_layers.left_on.erase(old_row.path);
      else g_resume_layers.left_on[old_row.path] = layer;
    }
    g_resume_layers.left_on.erase(row.path);
  }
  g_active_layer_idx = 0;
  if (!kept) g_active_layer_idx_b = 0;

  // An active hold with the uploaded frame still at -1 means no new picture has come since the
  // last switch. The held picture is then an older one, and holding again would replace what was
  // stored with it. This must be read before the uploaded frame is reset below.
  const bool keep_hold_grade = g_switch_hold.active && g_ctx.last_uploaded_frame_a && *g_ctx.last_uploaded_frame_a == -1;
  if (!keep_hold_grade && g_ctx.hold_picture) g_ctx.hold_picture(kept);
  g_switch_hold.active = g_ctx.has_track_a_texture && g_ctx.has_track_a_texture();
  g_switch_hold.log_pending = true;
  g_switch_hold.started_at = Now();
  g_switch_hold.held_presents = g_switch_hold.background_presents = 0;
  if (g_ctx.last_uploaded_frame_a) *g_ctx.last_uploaded_frame_a = -1;
  if (g_ctx.last_uploaded_frame_b) *g_ctx.last_uploaded_frame_b = -1;
  {
    std::lock_guard<std::mutex> lk(g_thumbnails_mut_a);
    g_thumbnails_a.clear();  // a view only: the textures belong to the rows
  }
  if (!kept && g_ctx.release_track_b_strips) g_ctx.release_track_b_strips();

  if (had_old) {
    // Still the old row's playhead, as the new start is stored further down. Moving this block
    // after that would save the wrong position in the history.
    const int32_t playhead = g_ctx.playhead ? *g_ctx.playhead : 0;
    // A movie's length comes from its frame total, a sequence's from the number of files in the
    // store; these too still describe the old row.
    const int64_t total = g_is_video.load() ? g_video_total_frames.load()
                                            : static_cast<int64_t>(g_sequence_store_a.Size());
    PlaybackHistoryManager::Update(old_row.path, playhead, static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    if (g_ctx.leave_shot_track_b) g_ctx.leave_shot_track_b(NormalizeClipKey(old_row.path));
  }
  if (g_ctx.enter_shot_track_b) g_ctx.enter_shot_track_b(NormalizeClipKey(row.path), kept);

  g_current_playlist_idx = i;
  g_switch_t0 = Now();
  LogMsg("[LoadPlaylistItem] idx=" + std::to_string(i) + ", path=" + row.path +
         ", is_video=" + (row.is_video ? "true" : "false"));

  if (!g_playlist.ColorSpaceChosenByUser(static_cast<size_t>(i))) {
    // The same detector as the thumbnails' (the colour layer installs it).
    PlaylistItem probe_row;
    // The detector gets an item with nothing but the path, so grading already on the row cannot
    // affect its answer.
    probe_row.path = row.path;
    ResolveThumbnailColorSpaceForItem(probe_row);
    if (probe_row.thumbnail_space_resolved && g_ctx.set_track_a_input_space)
      g_ctx.set_track_a_input_space(probe_row.grading.input_space);
  } else if (g_ctx.set_track_a_input_space) {
    // The space the user chose for this row comes back with it.
    g_ctx.set_track_a_input_space(row.grading.input_space);
  }
  {
    // This call writes into the row itself rather than a copy, hence the lock.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    ResolveThumbnailColorSpaceForItem(g_playlist[static_cast<size_t>(i)]);
  }

  g_initial_fit = true;
  g_dropped_is_video = row.is_video;
  if (row.is_video) {
    g_dropped_video = row.path;
    g_dropped_sequence.clear();
  } else {
    g_dropped_video.clear();
    g_dropped_sequence = {row.path};
  }
  auto listing = g_probed_listings.find(row.path);
  const bool listed = listing != g_probed_listings.end();
  // A known listing gives the whole sequence at once. A single-frame row keeps just its own path,
  // even when its neighbours are listed.
  if (listed && !row.single_frame) g_dropped_sequence = listing->second;
  auto unprobed = g_unprobed_item_paths.find(row.path);
  const bool is_unprobed = unprobed != g_unprobed_item_paths.end();
  SequenceLogic::ClipProbeRequest req;
  // Raised on each switch, even when no probe starts, so that a late answer for an earlier row can
  // be told from the current one.
  req.generation = ++g_switch_probe_generation;
  req.row = i;
  req.path = row.path;
  req.is_movie = row.is_video;
  // Each part is asked for only when it is not yet known. A sequence that is listed and probed
  // needs none of the three, and no thread starts; a movie asks for its facts alone, and only
  // while it is unprobed.
  req.detect_sequence = !row.is_video && ((!listed && !row.single_frame) || is_unprobed);
  req.read_picture_spec = !row.is_video && !listed;
  req.probe_facts = is_unprobed;
  req.spec_from_first_frame = !row.single_frame;
  const bool start_probe = req.detect_sequence || req.read_picture_spec || req.probe_facts;
  g_switch_probe_waiting = start_probe;
  g_switch_uses_listing = !row.single_frame;
  g_switch_par_probed = false;
  if (start_probe) {
    if (is_unprobed) unprobed->second = true;
    SequenceLogic::StartClipProbe(std::move(req));
  }

  g_drop_state = 2;
  g_playlist_transitioning = true;
  if (g_ctx.reset_playback_counters) g_ctx.reset_playback_counters();
  LogMsg("[Switch] LoadPlaylistItem body " + std::to_string(static_cast<int64_t>((Now() - g_switch_t0) * 1000.0)) +
         " ms");

  // Cleared first, so that nothing of the old clip shows through if no facts are remembered for
  // the new one.
  g_current_media_has_alpha = g_current_media_has_layers = g_current_media_is_high_bit_depth = false;
  g_metadata_loaded = false;
  if (!kept) {
    g_current_media_has_alpha_b = g_current_media_has_layers_b = g_current_media_is_high_bit_depth_b = false;
    g_metadata_loaded_b = false;
  }
  std::vector<std::string> layers;
  bool alpha = false, layered = false, deep = false;
  if (g_ctx.restore_media_facts && g_ctx.restore_media_facts(row.path, &layers, &alpha, &layered, &deep)) {
    {
      std::lock_guard<std::mutex> lk(g_video_layers_mut);
      g_video_layers = layers;
    }
    g_current_media_has_alpha = alpha;
    g_current_media_has_layers = layered;
    g_current_media_is_high_bit_depth = deep;
    g_metadata_loaded = true;
  } else {
    std::lock_guard<std::mutex> lk(g_video_layers_mut);
    g_video_layers.clear();
  }

  const int32_t playhead = g_ctx.playhead ? *g_ctx.playhead : 0;
  const bool resume = g_ctx.resume_playback_by_default && g_ctx.resume_playback_by_default();
  const int32_t start = SwitchStartFrame(keep_frame, playhead, row.duration_frames, row.in_frame,
                                         g_is_playing_reverse.load(), resume, row.path);
  if (g_ctx.playhead) *g_ctx.playhead = start;
  // Both tracks aim at the same start frame. The targets are stored before the seek requests
  // below, so whoever sees a request finds its target already set.
  g_streaming_target_frame = start;
  g_streaming_target_frame_b = start;

  {
    // The gate names a movie whose start frame is not ready. If the RAM cache holds a final
    // picture for that frame, the gate stays empty and the metadata counts as loaded. A missing or
    // provisional picture closes the gate and sets the metadata back to not loaded, even when the
    // facts were restored just above, so this block must follow that one.
    std::lock_guard<std::mutex> lk(g_movie_gate_mut);
    g_movie_gate_clip.clear();
    if (row.is_video) {
      const FrameID key(row.path, start, 0);
      float scale = 1.0f;
      bool provisional = false;
      RAMCache* cache = g_ram_cache_ptr.load();
      if (cache && cache->peek_picture(key, scale, provisional) && !provisional) {
        g_metadata_loaded = true;
      } else {
        g_movie_gate_clip = key.path;
        g_metadata_loaded = false;
      }
    }
  }
  if (row.is_video) {
    g_streaming_seek_requested = true;
    if (g_is_video_b.load()) g_streaming_seek_requested_b = true;
  }
  // A pinned clip stays across the switch, so its file is checked again in the background, where a
  // slow disk cannot hold up the switch.
  if (kept && g_ctx.track_b_clip && g_ctx.start_pin_check) {
    const std::string b = g_ctx.track_b_clip();
    if (!b.empty()) g_ctx.start_pin_check(b);
  }

  const size_t n = g_playlist.size();
  // Decides whether the list's ends are neighbours. At row 0 of 5, offset -1 warms up row 4 when
  // wrapping and is skipped otherwise. With two rows, both offsets then lead to the same row.
  const bool wrap = (g_ctx.loop_mode && g_ctx.loop_mode() == 2) || g_precache_whole_playlist;
  if (n >= 2 && g_ctx.warm_up_movie) {
    for (int32_t offset : {1, -1}) {
      int64_t j = static_cast<int64_t>(i) + offset;
      if (j < 0 || j >= static_cast<int64_t>(n)) {
        if (!wrap) continue;
        j = (static_cast<int64_t>(n) + j) % static_cast<int64_t>(n);
      }
      if (j == i || j < 0) continue;
      PlaylistItem nb;
      if (g_playlist.GetItemCopy(static_cast<size_t>(j), nb) && nb.is_video && !nb.path.empty())
        g_ctx.warm_up_movie(static_cast<int32_t>(j), nb.path);
    }
  }
}

// Steps forward for `d` == 1 and backward for any other value, passing over rows with an empty
// path. Returns -1 when no other row has media.
int32_t NextPlaylistRowWithMedia(int32_t d, bool wrap) {
  const std::vector<std::string> paths = PlaylistRowPaths();
  const int64_t n = static_cast<int64_t>(paths.size());
  if (n == 0) return -1;
  const int64_t c = g_current_playlist_idx.load();
  const int64_t step = d == 1 ? 1 : -1;
  if (!wrap) {
    for (int64_t j = c + step, k = 0; j >= 0 && j < n && k < n; j += step, ++k)
      if (!paths[static_cast<size_t>(j)].empty()) return static_cast<int32_t>(j);
    return -1;
  }
  // The bound on `k` ends the search when no row is current, since `j` can then never equal `c`.
  for (int64_t k = 1; k <= n; ++k) {
    // The second modulo keeps the index from going negative: from row 0 of 4 going back, -1 % 4 is
    // -1, and adding 4 gives 3.
    const int64_t j = (((c + k * step) % n) + n) % n;
    if (j == c) return -1;
    if (!paths[static_cast<size_t>(j)].empty()) return static_cast<int32_t>(j);
  }
  return -1;
}

bool StepOntoStillRow(int32_t direction, const std::function<void(int32_t)>& loader) {
  // A still is a sequence of exactly one frame, shown outside A/B mode.
  auto on_still = [] {
    return !g_is_video.load() && !(g_ctx.ab_mode && g_ctx.ab_mode()) && g_sequence_store_a.Size() == 1;
  };
  if (!on_still()) return false;
  const int32_t next = NextPlaylistRowWithMedia(direction, true);
  // Tested again, because the state is shared and may have changed while the rows were searched.
  if (!on_still()) return false;
  const int32_t cur = g_current_playlist_idx.load();
  if (cur < 0 || next < 0 || cur == next || !loader) return false;
  loader(next);
  return true;
}

// "vp-pin-check-b": whether the pinned track-B clip still exists; the main
// loop reads the answer.
void StartTrackBPinCheck(const std::string& path, const std::function<void(const std::string&, bool)>& report) {
  // The path and the callback are captured by value, as the detached thread can outlive this call
  // and its arguments. `report` runs on that thread, so it must be fit to be called from there.
  std::thread t = ThreadNames::StartNamedThread("vp-pin-check-b", [path, report] {
    // With an error code, std::filesystem::status does not throw for a file system error, which
    // would end the program on this thread. Such an error is reported as a missing file.
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    const bool exists = !ec && st.type() != std::filesystem::file_type::not_found &&
                        st.type() != std::filesystem::file_type::none;
    if (report) report(path, exists);
  });
  t.detach();
}
