// What travels between the thumbnail workers and the UI thread: requests and
// results, the queues that carry them, and the regrade generation counters by
// which a picture made under an old grade or colour configuration is dropped.
// Pictures are RGBA rows from the top row down.
#pragma once

#include <concurrentqueue.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/frame_queues.h"
#include "media/redraw.h"
#include "playlist/playlist_item.h"

// One picture per playlist row; a negative row -1 - k names entry k of the
// import-folder popup.
struct ThumbnailRequest {
  std::string path;
  int32_t row = -1;
};

struct ThumbnailResult {
  std::string path;
  int32_t row = -1;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  std::vector<float> raw_pixels;
  int32_t raw_width = 0;
  int32_t raw_height = 0;
};

struct TimelineThumbnailRequest {
  TimelineThumbnailRequest() = default;
  std::string path;
  // 0 track A, 1 track B, 100 and above a key of another view.
  int32_t track = 0;
  int32_t frame = 0;
  bool is_video = false;
  int32_t layer = 0;
  PlaylistItem item;
  int32_t row = -1;
  int64_t generation = 0;
  bool replace_existing = false;
};

struct TimelineThumbnailResult {
  std::string path;
  int32_t track = 0;
  int32_t frame = 0;
  int32_t layer = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  std::vector<float> raw_pixels;
  int32_t raw_width = 0;
  int32_t raw_height = 0;
  int32_t row = -1;
  std::string item_path;
  bool failed = false;
  bool held_back = false;
  int64_t generation = 0;
  bool drop_if_late = false;
};

enum class ThumbnailRegradeKind : int32_t { Row = 0, TrackB = 1, CardPass = 2 };

struct ThumbnailRegradeJob {
  ThumbnailRegradeJob() = default;
  std::vector<float> raw_pixels;
  int32_t raw_width = 0;
  int32_t raw_height = 0;
  PlaylistItem item;
  uint32_t texture = 0;
  int64_t generation = 0;
  int32_t row = -1;
  std::string path;
  // -1 (both): the row's own playlist thumbnail.
  int32_t layer = -1;
  int32_t frame = -1;
  ThumbnailRegradeKind kind = ThumbnailRegradeKind::Row;
};

struct ThumbnailRegradeResult {
  std::vector<uint8_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t texture = 0;
  int64_t generation = 0;
  int32_t row = -1;
  std::string path;
  int32_t layer = -1;
  int32_t frame = -1;
  ThumbnailRegradeKind kind = ThumbnailRegradeKind::Row;
};

// Strip thumbnails of the pre-generation threads; held by shared ownership.
struct ThumbnailData {
  int32_t frame = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  std::vector<float> raw_pixels;
  int32_t raw_width = 0;
  int32_t raw_height = 0;
  // GL sample type of `pixels`: 5121 bytes, 5126 float, 5131 half float.
  int32_t pixel_type = 5121;
  int32_t row = -1;
  std::string path;
  int32_t layer = 0;
  int64_t generation = 0;
  // Track B's strip: the strip generation the picture was made for (-1 for
  // pictures of track A); an older one is dropped.
  int64_t strip_generation = -1;
};

struct RegradeGenerations {
  int64_t rows = 0;
  int64_t track_b = 0;
  int64_t cards = 0;
};

// Raised only by the UI thread, one at a time; read anywhere.
extern std::atomic<int64_t> g_regrade_generation;
extern std::atomic<int64_t> g_regrade_generation_b;
extern std::atomic<int64_t> g_regrade_generation_cards;

// The three counters, each read once.
RegradeGenerations RegradeGenerationsNow();
// The counter a result of `kind` is judged against.
int64_t RegradeGenerationOf(const RegradeGenerations& g, ThumbnailRegradeKind kind);

template <class T>
using ThumbnailQueue = moodycamel::ConcurrentQueue<T>;
template <class T>
using WakingThumbnailQueue = RedrawLogic::WakingQueue<ThumbnailQueue<T>, RedrawLogic::WakeReason::Thumbnail>;

extern ThumbnailQueue<ThumbnailRequest> thumbnail_request_queue;
extern WakingThumbnailQueue<ThumbnailResult> thumbnail_result_queue;
extern ThumbnailQueue<TimelineThumbnailRequest> timeline_thumbnail_request_queue;
extern WakingThumbnailQueue<TimelineThumbnailResult> timeline_thumbnail_result_queue;
extern ThumbnailQueue<ThumbnailRegradeJob> thumbnail_regrade_queue;
extern WakingThumbnailQueue<ThumbnailRegradeResult> thumbnail_regrade_result_queue;
extern WakingThumbnailQueue<std::shared_ptr<ThumbnailData>> thumbnail_queue;
extern WakingThumbnailQueue<std::shared_ptr<ThumbnailData>> thumbnail_queue_b;

// The one push of a row's request onto thumbnail_request_queue: nothing for an
// empty path. The thumbnail workers' start sets it as RequestPlaylistThumbnail's
// hook (SetThumbnailRequestHook, playlist_manager.h).
void PushThumbnailRequest(int32_t row, const std::string& path);
