#include "app/track_a_media.h"

#include <algorithm>
#include <mutex>

#include "app/core/log.h"
#include "app/core/loop_turns.h"
#include "app/loop_state.h"
#include "app/viewer/viewport_picture.h"
#include "media/audio_sources.h"
#include "media/clip_probe.h"
#include "media/frame_data.h"
#include "media/movie_open_failure.h"
#include "media/movie_thread_a.h"
#include "media/play_clock.h"
#include "media/sequence_store.h"
#include "playlist/playlist_manager.h"

namespace {
std::mutex& SequenceKeyMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::string& SequenceKey() {
  static auto* k = new std::string;
  return *k;
}
}  // namespace

std::string TrackASequenceKey() {
  std::lock_guard<std::mutex> lock(SequenceKeyMutex());
  return SequenceKey();
}

void TrackAMedia::SetSequenceKey(const std::string& key) {
  seq = key;
  std::lock_guard<std::mutex> lock(SequenceKeyMutex());
  SequenceKey() = key;
}

void TrackAMedia::ShowMovie(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    g_video_path = path;
  }
  g_is_video.store(!path.empty());
  AskMovieReopen(0);  // shown again: a file that failed before gets one more try
  // Movie thread A, napping until the next turn, opens it now: the turn
  // that shows a launch movie is the first frame's, the longest of all.
  if (!path.empty()) NoteLoopTurn();
  // The whole-clip sound of the row on screen (rows keep no waveform yet).
  OnTrackAMovieChanged(path, std::max(0, g_current_playlist_idx.load()), false);
  movie = path.empty() ? std::string() : FrameID(path, 0).path;
  if (!path.empty()) SetSequenceKey(std::string());
  known_count = -1;
  st_.playhead = 0;
  uploader_.ForgetUploads();
  LogMsg(path.empty() ? std::string("[MainLoop] no movie on track A")
                      : "[MainLoop] track A shows \"" + path + "\"");
}

void TrackAMedia::InstallSequence(const std::vector<std::string>& frames, const std::string& key) {
  const std::int32_t keep = st_.playhead;
  ShowMovie(std::string());
  st_.playhead = keep;
  std::vector<std::string> list = frames;
  {
    // The decode workers find each frame's file under the clip's key.
    std::lock_guard<std::mutex> lock(g_sequence_cache_mut);
    g_sequence_cache[key] = list;
  }
  g_sequence_store_a.Install(std::move(list));
  g_video_total_frames.store(0);
  g_streaming_seek_requested.store(false);
  SetSequenceKey(key);
  known_count = -1;
  LogMsg("[MainLoop] track A shows the sequence \"" + key + "\" (" + std::to_string(frames.size()) + " frame(s))");
}

void TrackAMedia::TakeRowRate(std::int32_t row) {
  PlaylistItem item;
  if (!g_playlist.GetItemCopy(static_cast<size_t>(row), item)) return;
  st_.fps_idx = item.target_fps_idx;
  st_.custom_fps = item.custom_fps;
  rate_row = row;
  LogMsg("[MainLoop] row " + std::to_string(row) + " plays at " +
         std::to_string(PlaybackRateFor(st_.fps_idx, st_.custom_fps)) + " frames per second");
}

std::int32_t TrackAMedia::FrameCount() const {
  if (movie.empty()) {
    if (seq.empty()) return 0;
    return static_cast<std::int32_t>(std::min<size_t>(g_sequence_store_a.Size(), 0x7fffffff));
  }
  const std::int64_t n = g_video_total_frames.load();
  return n > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(n, 0x7fffffff)) : 0;
}
