// What the Preferences read from and ask of the loop's context: track B's
// share of the RAM cache, the pixel-buffer pool, the picture textures, and
// a fresh upload of the pictures on screen.
#include "app/prefs/prefs_values.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include <GLFW/glfw3.h>

#include "app/player_context.h"
#include "app/playback_globals.h"
#include "media/ram_cache.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_layers.h"
#include "media/frame_data.h"
#include "media/memory_pool.h"

namespace {

// The last reading of track B's bytes and when it was taken (-1 none).
struct TrackBReading {
  double at = -1.0;
  std::uint64_t bytes = 0;
};
TrackBReading g_track_b_reading;

}  // namespace

std::uint64_t TrackBRamBytes(const PlayerContext& ctx, double ui_now) {
  const bool compare = g_ab_mode_on.load();
  if (!compare || ctx.clip_key_b.empty() || ctx.clip_key_b == ctx.clip_key_a || !ctx.ram_cache) {
    g_track_b_reading.bytes = 0;
    g_track_b_reading.at = -1.0;
    return 0;
  }
  if (g_track_b_reading.at < 0.0 || ui_now - g_track_b_reading.at >= 0.25) {
    g_track_b_reading.bytes = ctx.ram_cache->bytes_of_clip(ctx.clip_key_b);
    g_track_b_reading.at = ui_now;
  }
  return g_track_b_reading.bytes;
}

std::uint64_t TrackBRamBytes(const PlayerContext& ctx) { return TrackBRamBytes(ctx, glfwGetTime()); }

void ResetTrackBRamReading() { g_track_b_reading = TrackBReading(); }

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
