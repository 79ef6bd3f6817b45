// The thread "vp-thumb-list": one card picture per playlist row (a movie's
// middle frame, a sequence's middle file, a still) and one per entry of the
// import-folder popup. Frames already in the RAM cache are used first;
// anything that needs decoding waits while the player plays.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "playlist/thumbnail_records.h"

class PlaylistManager;
class RAMCache;

struct PlaylistThumbnailEnv {
  PlaylistManager* store = nullptr;              // null: the one playlist
  std::function<bool()> playing;                 // null: g_is_playing_state
  std::function<RAMCache*()> cache;              // null: g_ram_cache_ptr
  std::function<void(ThumbnailResult&&)> push;   // null: thumbnail_result_queue
};

// The raw picture of frame `target` of `path` from the RAM cache (layer 0),
// 160 wide; false when it is not there in plain pixels.
bool ThumbnailFromRamCache(RAMCache* cache, const std::string& path, int32_t target, bool force_four,
                           std::vector<float>& raw, int32_t& width, int32_t& height);
// Frame `target` of a movie (the decoder's middle frame when duration < 1),
// decoded at one eighth of its size. `stop` returning true abandons the seek,
// which in a long group of pictures can decode hundreds of frames.
bool ThumbnailFromMovie(const std::string& path, int32_t target, int32_t duration, std::vector<float>& raw,
                        int32_t& width, int32_t& height, const std::function<bool()>& stop = {});
// The middle file of a sequence, or the still itself, decoded at proxy 0.15.
bool ThumbnailFromPicture(const std::string& path, std::vector<float>& raw, int32_t& width, int32_t& height);

// One turn of the worker: takes a request (the queue first, then the
// deferred list) and serves, defers or drops it. False when there was none.
bool PlaylistThumbnailTurn(const PlaylistThumbnailEnv& env, std::deque<ThumbnailRequest>& deferred);

// Body of "vp-thumb-list"; returns once g_application_running turns false.
void PlaylistThumbnailWorker();
