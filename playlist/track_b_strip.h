// Track B's strip: its textures per layer, the active layer's view, and the
// raw pictures kept for regrades, all under g_thumbnails_mut_b. UI thread
// writes; readers take the mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

extern std::mutex g_thumbnails_mut_b;
extern std::map<int32_t, std::map<int32_t, uint32_t>> g_layer_thumbnails_b;  // layer -> strip index -> texture
extern std::map<int32_t, uint32_t> g_thumbnails_b;                           // the active layer's view

struct TrackBRawThumbnail {
  std::vector<float> pixels;
  int32_t width = 0;
  int32_t height = 0;
};
struct TrackBRawThumbnails {
  std::string clip;
  std::map<int32_t, std::map<int32_t, TrackBRawThumbnail>> layers;
  uint64_t bytes = 0;  // pixel bytes of every kept picture
};
// Kept raw pictures are at most this wide and this many bytes in all: past
// the cap new frames are not kept (a regrade skips them).
constexpr int32_t kTrackBRawMaxWidth = 160;
constexpr uint64_t kTrackBRawMaxBytes = 268435456ull;
extern TrackBRawThumbnails g_track_b_raw_thumbnails;

namespace StripTextures {
// The distinct non-zero candidates neither map holds any more, ascending.
std::vector<uint32_t> TrackBDisplacedToFree(const std::vector<uint32_t>& candidates,
                                            const std::map<int32_t, std::map<int32_t, uint32_t>>& layers,
                                            const std::map<int32_t, uint32_t>& view);
}  // namespace StripTextures

// The caller holds g_thumbnails_mut_b.
void ReleaseTrackBStripTextures();
void ClearTrackBRawThumbnails();
// Keeps a raw picture for track B's clip; a picture of another clip starts
// the store afresh. Refuses (and counts) a picture whose size does not match;
// a wider one is kept at 160 wide; a new frame past the byte cap is not kept,
// a replaced one always is.
void StoreTrackBRawThumbnail(const std::string& clip, int32_t layer, int32_t index, std::vector<float> pixels,
                             int32_t width, int32_t height);
// Track B's strip texture at (layer, index); 0 when none.
uint32_t TrackBStripTexture(int32_t layer, int32_t index);

struct PlaylistItem;

// Track B's clip now: its movie, else the first file of its sequence.
std::string CurrentTrackBClipIdentity();
// The row-like record a track-B thumbnail is coloured with: track B's grade
// and whether its input colour space is known.
PlaylistItem TrackBThumbnailItem(const std::string& clip_identity);

// Track B's strip generation: raised each time track B is given a clip, so
// that pictures made for an earlier clip are dropped.
extern std::atomic<int64_t> g_track_b_strip_generation;
// Raises the generation and returns the new one.
int64_t NextTrackBStripGeneration();

// One movie strip of track B: every frame up to 399 and every (n / 200)-th
// beyond, onto thumbnail_queue_b, each picture stamped with `generation` and
// the movie's path. Ends early once the generation moves on, track B shows
// another clip or the application stops.
void RunTrackBMovieThumbnails(std::string path, int64_t generation);
// A 160-wide RGBA 8-bit picture of frame `frame` of the job's movie:
// coloured like track B's picture and pushed. `generation` -1: the current one.
void EnqueueTrackBVideoThumbnail(std::vector<uint8_t> pixels, int32_t height, int32_t frame, const std::string& path,
                                 int64_t generation = -1);
// Hands the movie to the one track-B strip worker "vp-thumb-b" (started on
// the first job) under a new generation; a job still running for an older
// generation stops at its next frame. The caller has cleared the old strip.
void StartTrackBMovieStripJob(const std::string& path);
// Stops and joins the worker (after g_application_running turned false, or
// at any time: a later job starts it again).
void StopTrackBStripWorker();

// What "dump-thumbnails" of track B reads: the active layer's textures by
// frame (non-zero only) and whether raw pixels of each are kept. Takes
// g_thumbnails_mut_b itself.
struct TrackBSheetEntry {
  int32_t frame = 0;
  uint32_t texture = 0;
  bool has_raw = false;
};
std::vector<TrackBSheetEntry> TrackBSheetNow();
