// What the Preferences read from and ask of the loop's context: track B's
// share of the RAM cache, the pixel-buffer pool, the picture textures, and
// a fresh upload of the pictures on screen.
#include "app/prefs_values.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "app/cache_inspector_model.h"
#include "app/player_context.h"
#include "app/prefs_window.h"
#include "app/timeline_context.h"
#include "app/playback_globals.h"
#include "app/viewport_picture.h"
#include "media/ram_cache.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_layers.h"
#include "media/frame_data.h"
#include "media/memory_pool.h"

void FillPrefsModelFromContext(PrefsModel& m, const PlayerContext& ctx) {
  m.track_b_ram_bytes = static_cast<std::int64_t>(TrackBRamBytes(ctx));
  if (MemoryPool* pool = ctx.memory_pool) {
    // Each getter takes the pool's lock on its own.
    m.pool_idle_bytes = static_cast<std::int64_t>(pool->idle_bytes());
    m.pool_idle_cap_bytes = static_cast<std::int64_t>(pool->idle_cap_bytes());
  }
  // RGBA when the shown frame has alpha or none is known, else RGB.
  auto texture = [&ctx](const std::shared_ptr<FrameData>& frame) {
    const std::int64_t px = std::int64_t(std::max(ctx.texture_width, 0)) * std::max(ctx.texture_height, 0);
    return px * ((!frame || frame->has_alpha) ? 4 : 3);
  };
  m.texture_bytes = texture(ctx.frame_a);
  if (m.ab_mode && ctx.frame_b) m.texture_bytes += texture(ctx.frame_b);
}

void ForcePictureUploads(PlayerContext& ctx) {
  if (ctx.last_uploaded_a) *ctx.last_uploaded_a = -1;
  if (ctx.last_uploaded_b) *ctx.last_uploaded_b = -1;
}

namespace {

PlayerContext PrefsLoopContext(const PlayerContext& base, RAMCache* cache, MemoryPool* pool,
                               PictureUploader& pictures) {
  PlayerContextFacts f;
  f.ab_compare = g_ab_mode_on.load();
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    f.movie_a = g_is_video.load();
    f.movie_b = g_is_video_b.load();
    f.movie_path_a = g_video_path;
    f.movie_path_b = g_video_path_b;
  }
  f.layer = g_active_layer_idx.load();
  if (cache && pictures.a.last_index >= 0 && !pictures.a.last_clip.empty())
    f.frame_a = cache->get(FrameID(pictures.a.last_clip, pictures.a.last_index, f.layer));
  if (cache && pictures.b.last_index >= 0 && !pictures.b.last_clip.empty())
    f.frame_b = cache->get(FrameID(pictures.b.last_clip, pictures.b.last_index, g_active_layer_idx_b.load()));
  f.texture_width = pictures.a.tex_width;
  f.texture_height = pictures.a.tex_height;
  PlayerContext ctx = base;
  ctx.ram_cache = cache;
  ctx.memory_pool = pool;
  // A change of the decoded form uploads the pictures on screen again.
  ctx.last_uploaded_a = &pictures.a.last_index;
  ctx.last_uploaded_b = &pictures.b.last_index;
  const std::int64_t timeline = ctx.timeline_frames;
  RefreshPlayerContext(ctx, f);
  ctx.timeline_frames = timeline;
  return ctx;
}

}  // namespace

void DrawPreferencesForLoop(RAMCache* cache, MemoryPool* pool, PictureUploader& pictures) {
  PlayerContext ctx = PrefsLoopContext(TimelinePlayerContext(), cache, pool, pictures);
  DrawPreferencesWindow(ctx);
}
