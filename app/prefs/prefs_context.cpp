// What the Preferences read from and ask of the loop's context: track B's
// share of the RAM cache, the pixel-buffer pool, the picture textures, and
// a fresh upload of the pictures on screen.
#include "app/prefs/prefs_values.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "app/inspector/cache_inspector_model.h"
#include "app/player_context.h"
#include "app/playback_globals.h"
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
