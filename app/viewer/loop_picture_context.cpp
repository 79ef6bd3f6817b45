#include "app/viewer/loop_picture_context.h"

#include <mutex>

#include "app/playback_globals.h"
#include "app/viewer/viewport_picture.h"
#include "media/frame_data.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/sequence_layers.h"

PlayerContext LoopPictureContext(const PlayerContext& base, RAMCache* cache, MemoryPool* pool,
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
