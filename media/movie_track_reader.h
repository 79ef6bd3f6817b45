// The pass loop shared by the movie threads of tracks A and B, and what those
// threads need of the layers around them (scales, colour, media facts, the
// memory line), reached through hooks the main program sets before starting
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "media/clip_media_store.h"

class MemoryPool;


struct MovieThreadHooks {
  // The clip's proxy scale when already known (TryGetMemoizedClipScale).
  std::function<bool(const std::string& path, float& scale)> memoized_scale;
  // Resolves and remembers the clip's proxy scale (default 1).
  std::function<float(const std::string& path)> resolve_scale;
  // Refreshes the RAM cache's system ceiling (every pass of track A).
  std::function<void()> refresh_system_cap;
  // The memory report line logged while playing.
  std::function<std::string()> memory_line;
  // Whether the user chose track A's input colour space for the current row.
  std::function<bool()> color_space_chosen_by_user;
  // Input colour space from metadata: -1 nothing detected, -2 data.
  std::function<int(const std::map<std::string, std::string>& metadata)> detect_input_space;
  // Input colour space of a movie when its metadata says nothing.
  std::function<int(const std::string& path)> resolve_input_space;
  // Writes a track's grade "input_space" (and "display_space" when >= 0).
  std::function<void(int track, int input_space, int display_space)> set_grade_spaces;
  // ClipMediaMetaStore::Record.
  std::function<void(const std::string& path, const ClipMediaMeta& meta)> record_clip_meta;
  // Real-time playback: a reader behind the playhead skips the frames already
  // late (PlanLateRead) instead of handing over every one of them.
  std::function<bool()> drop_late_frames;
};
void SetMovieThreadHooks(MovieThreadHooks hooks);
MovieThreadHooks GetMovieThreadHooks();

namespace movie_reader_detail {

class TrackReader;

// One movie thread's state and pass; track 0 is A, 1 is B.
class Reader {
 public:
  Reader(int track, MemoryPool* pool);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  // One pass of the thread (sleeps included).
  void Pass();
  // Passes until g_application_running turns false.
  void Run();

 private:
  std::unique_ptr<TrackReader> impl_;
};

}  // namespace movie_reader_detail
