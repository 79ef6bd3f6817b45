/*
 * Changes what track B shows: a file or playlist row is put on it, or it is emptied. PutOnB does
 * the loading for both kinds of source: it frees the old clip's frames unless something else uses
 * them, stores the new movie path or frame list, then updates the input space, compare switch,
 * requests and thumbnails. g_is_video_b tells whether the path or the sequence store counts, and
 * the path is used only under g_video_path_mut.
 */
#include "app/compare/track_b_media.h"

#include "media/movie_open_failure.h"

#include <mutex>
#include <vector>

#include "app/core/log.h"
#include "compare/compare_selection.h"
#include "app/core/text.h"
#include "app/routes/strip_thumbnails.h"
#include "color/input_space_detect.h"
#include "media/decode_workers.h"
#include "media/frame_data.h"
#include "media/media_kind.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/sequence_detect.h"
#include "media/sequence_store.h"
#include "media/swf_sources.h"
#include "app/compare/track_b_drop.h"
#include "media/track_b_keys.h"
#include "playlist/decode_scale.h"
#include "playlist/playlist_manager.h"
#include "render/grading_shader.h"

namespace {

// B's clip key now: the movie path, or "seq_b_" and the first frame.
std::string CurrentTrackBClipKey() {
  if (g_is_video_b.load()) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    if (!g_video_path_b.empty()) return g_video_path_b;
  }
  return TrackBSequenceClipKeyOr("");
}

void ClearOldClip(RAMCache& cache, std::string old) {
  if (TrackBFramesStay(old)) old.clear();
  if (!old.empty()) cache.clear_clip(old);
}

void ClearTrackBRequests() {
  std::lock_guard<std::mutex> lock(g_req_mut_b);
  g_requested_frames_b.clear();
}

}  // namespace

// Compares clip keys in FrameID's form, first with track A's movie and then with the playlist
// rows. True keeps the frames in RAM, since clearing them would also take them from that other
// user. The path mutex is let go before the playlist lock is taken.
bool TrackBFramesStay(const std::string& clip_key) {
  if (clip_key.empty()) return false;
  const std::string key = FrameID(clip_key, 0).path;
  if (g_is_video.load()) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    if (!g_video_path.empty() && FrameID(g_video_path, 0).path == key) return true;
  }
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  for (size_t i = 0; i < g_playlist.size(); ++i) {
    std::string path;
    if (g_playlist.GetItemPath(i, path) && !path.empty() && FrameID(NormalizePath(path), 0).path == key) return true;
  }
  return false;
}

// Call after the new frames are installed: the key and the first file come from the sequence
// store. The first row whose clip or first frame matches wins.
void ShareTrackBWithItsRow(RAMCache& cache, const std::string& path) {
  const std::string first = g_sequence_store_b.First();
  if (first.empty()) return;
  const std::string key = FrameID(TrackBSequenceClipKeyOr(""), 0).path;
  const std::string norm_path = NormalizePath(path);
  const std::string norm_first = NormalizePath(first);
  const std::vector<RowCacheKeys> rows = PlaylistRowCacheKeys();
  int match = -1;
  for (size_t i = 0; i < rows.size() && match < 0; ++i) {
    const RowCacheKeys& r = rows[i];
    const bool by_path = !r.clip_key.empty() && (r.clip_key == norm_path || r.clip_key == norm_first);
    const bool by_first = !r.first_frame_key.empty() && r.first_frame_key == norm_first;
    if (by_path || by_first) match = static_cast<int>(i);
  }
  // Without a matching row, or when the row already has B's key, no alias is needed, and one left
  // from an earlier clip is removed.
  if (match < 0 || FrameID(rows[size_t(match)].clip_key, 0).path == key) {
    cache.remove_alias(key);
    return;
  }
  cache.set_alias(key, rows[size_t(match)].clip_key);
  LogMsg("[A/B] track B reads the frames of playlist row " + std::to_string(match + 1) + " already in RAM: " + path);
}

namespace {
void PutOnB(const std::string& given, RAMCache& cache, const std::function<void(bool)>& ab_mode, int event);
}  // namespace

void PutPathOnTrackB(const std::string& given, RAMCache& cache, const std::function<void(bool)>& ab_mode) {
  PutOnB(given, cache, ab_mode, kFileOnB);
}

namespace {

void PutOnB(const std::string& given, RAMCache& cache, const std::function<void(bool)>& ab_mode, int event) {
  // A vector SWF shows as its rendered frames; while they are being made
  // track B keeps what it has and the finished render puts them on B.
  const std::string path = ResolveSwfForTrackB(given);
  // Left before anything is changed here: B keeps its clip, its generation and a running
  // selection.
  if (path.empty()) {
    LogMsg("[A/B] track B waits for the render of \"" + given + "\"");
    return;
  }
  // A clip that is not the selection's own ends a running Compare Selection.
  EndCompareSelectionOn(event);
  ++g_track_b_generation;
  const bool movie = IsVideoExtension(LowerExtensionOf(path));
  // Must come before the new source is stored, because the key is worked out from what B holds
  // now. Later it would name the new clip and leave the old frames in RAM.
  ClearOldClip(cache, CurrentTrackBClipKey());
  if (movie) {
    g_is_video_b.store(true);
    g_video_total_frames_b.store(0);
    {
      std::lock_guard<std::mutex> lock(g_video_path_mut);
      g_video_path_b = path;
    }
    AskMovieReopen(1);  // put on B again: a file that failed before gets one more try
    g_sequence_store_b.Clear();
  } else {
    std::vector<std::string> frames = DetectSequence(path);
    g_sequence_store_b.Install(std::move(frames));
    ShareTrackBWithItsRow(cache, path);
    // The flag flips only after the frames are installed, so a reader that sees it turn false
    // finds the new list.
    g_is_video_b.store(false);
    g_video_total_frames_b.store(0);
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    g_video_path_b.clear();
  }
  ApplyResolvedInputSpaceForTrackB(path, gdata.grade_b);
  if (ab_mode) ab_mode(true);
  // Requests still waiting may be for the old clip.
  ClearTrackBRequests();
  StartTrackBStripJobs();
  LogMsg("[A/B] track B shows \"" + path + "\"" + (movie ? " (movie)" : " (sequence)"));
}

}  // namespace

std::string g_track_b_last_switch = "none";
// Raised when a clip is put on B or B is emptied, but not when CompareRowAsB finds the row already
// there.
std::uint64_t g_track_b_generation = 0;

void EmptyTrackB(RAMCache& cache, const std::function<void(bool)>& ab_mode) {
  EndCompareSelectionOn(kTrackBEmptied);
  ++g_track_b_generation;
  ClearOldClip(cache, CurrentTrackBClipKey());
  g_sequence_store_b.Clear();
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    g_video_path_b.clear();
  }
  g_is_video_b.store(false);
  g_video_total_frames_b.store(0);
  // A seek left pending would be for a movie that is gone.
  g_streaming_seek_requested_b.store(false);
  ClearTrackBRequests();
  StartTrackBStripJobs();  // with nothing on B this only lets the old strip go
  if (ab_mode) ab_mode(false);
  g_track_b_pinned.store(false);
}

// False means the row is out of range or has no path, and B is untouched. True means the row was
// handed on, even if its SWF render is still awaited.
bool CompareRowAsB(std::int32_t row, const std::string& reason, RAMCache& cache,
                   const std::function<void(bool)>& ab_mode) {
  PlaylistItem item;
  const bool known = row >= 0 && g_playlist.GetItemCopy(static_cast<size_t>(row), item);
  if (!known || item.path.empty()) {
    LogMsg("[A/B] Compare as B: row " + std::to_string(row + 1) + " has no media here");
    return false;
  }
  bool on_b = false;
  if (g_is_video_b.load()) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    on_b = g_video_path_b == item.path;
  } else if (!g_sequence_store_b.Empty() && !IsVideoExtension(LowerExtensionOf(item.path))) {
    // The row's path may name another file of the sequence, so the first detected file is compared
    // with B's, not the path itself.
    const std::vector<std::string> frames = DetectSequence(item.path);
    on_b = !frames.empty() && frames.front() == g_sequence_store_b.First();
  }
  // Stepping through a selection must not look like a foreign clip, so its three reasons get their
  // own events; "menu" or "picture_b", for example, give kOtherRowOnB.
  const int event = reason == "selection" ? kSelectionFirst
                    : (reason == "selection_next" || reason == "selection_prev") ? kSelectionStep
                                                                                    : kOtherRowOnB;
  if (on_b) {
    EndCompareSelectionOn(event);
    if (ab_mode) ab_mode(true);
  } else {
    PutOnB(item.path, cache, ab_mode, event);
  }
  // Recorded also when the clip was on B already, so the status names the row asked for last.
  g_track_b_from_row = row;
  g_track_b_from_row_how = reason;
  LogMsg("[A/B] Compare as B (" + reason + "): row " + std::to_string(row + 1) + ", " + item.path);
  return true;
}
