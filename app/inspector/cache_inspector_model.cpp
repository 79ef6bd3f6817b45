/*
 * Gathers playback metrics, memory counters, preferences and the current playlist row into one
 * value that can be read without further locking. Each shared source is locked only for its own
 * short block, and what is needed from it is copied out before the lock goes. The system memory
 * reading is kept in a file-level record between builds because it is renewed on a timer, while
 * the other values are fetched anew. The preference and detail parts are filled only when their
 * section is unfolded at the complete level.
 */
#include "app/inspector/cache_inspector_model.h"

#include <imgui.h>

#include <algorithm>
#include <mutex>

#include <GLFW/glfw3.h>

#include "app/playback_globals.h"
#include "app/player_context.h"
#include "media/clip_scale.h"
#include "media/decode_workers.h"
#include "media/disk_cache.h"
#include "media/frame_data.h"
#include "media/memory_ceiling.h"
#include "media/memory_facts.h"
#include "media/memory_ledger.h"
#include "media/memory_pool.h"
#include "media/presentation.h"
#include "media/ram_cache.h"
#include "media/ram_fit.h"
#include "media/ram_fit_banner.h"
#include "playlist/playlist_manager.h"
#include "render/vram_budget.h"
#include "render/vram_ring.h"
#include "ui/shell/interface_level.h"

std::atomic<unsigned> g_current_gpu_texture{0};
std::atomic<unsigned> g_current_gpu_texture_b{0};

namespace {

// Readings that outlive one model: each is taken again only after its period.
struct KeptReadings {
  // Negative means not read yet, which forces a reading in the next build whatever the clock says.
  double memory_at = -1.0;
  SystemMemoryFacts memory;
};
KeptReadings g_kept;

// Counts 3 bytes per pixel for a frame without alpha and 4 with alpha or without a frame. 1920 x
// 1080 without alpha gives 6,220,800 bytes. Negative sizes count as 0, and widening before the
// product keeps it from overflowing 32 bits.
std::uint64_t TextureBytes(std::int32_t w, std::int32_t h, const std::shared_ptr<FrameData>& frame) {
  const std::uint64_t bpp = !frame ? 4 : frame->has_alpha ? 4 : 3;
  return static_cast<std::uint64_t>(std::max(0, w)) * static_cast<std::uint64_t>(std::max(0, h)) * bpp;
}

}  // namespace

CiDecodeSnapshot CacheInspectorDecodeNow() { return CacheInspectorDecodeNow(glfwGetTime()); }

CiDecodeSnapshot CacheInspectorDecodeNow(double ui_now) {
  const PlaybackMetricsState& m = g_playback_metrics;
  CiDecodeSnapshot d;
  d.a = m.reading_a;
  d.b = m.reading_b;
  d.ab_mode = g_ab_mode_on.load();
  d.fps = m.target_fps;
  d.from_ram = m.too_slow;
  d.skipping = m.warning;
  // The 0.001 margin keeps float noise from counting as a lowering: base 1.0 with cap 0.5 is
  // lowered, base 1.0 with cap 1.0 is not.
  d.lowered = m.rule_active && m.base_scale - 0.001f > m.tier_cap;
  d.speed_tier = m.tier_cap;
  d.fit_tier = m.base_scale;
  d.lowering_off = g_slow_decode_tier.load() != kSlowDecodeTierAuto;
  d.last_event = m.last_notice;
  // The change time is on the steady clock, so the age is taken from that clock and not from
  // `ui_now`. -1 means no change has happened yet.
  d.last_event_age_s = m.last_change_at >= 0.0 ? SteadyNowSeconds() - m.last_change_at : -1.0;
  PresentationMetrics& p = g_presentation_metrics;
  d.frames_due = static_cast<std::int64_t>(p.frames_due);
  d.frames_late = static_cast<std::int64_t>(p.late_frames);
  d.frames_lost = static_cast<std::int64_t>(p.lost_frames);
  while (!p.longest.empty() && p.longest.front().first <= ui_now - p.longest_window) p.longest.pop_front();
  // Samples older than the window have just been dropped from the front. Reading the front as the
  // longest relies on the queue being filled so that its largest remaining value comes first.
  // Seconds become milliseconds: 0.042 gives 42.
  d.longest_loop_ms = p.longest.empty() ? 0.0 : 1000.0 * p.longest.front().second;
  d.late_tolerance_s = p.late_tolerance;
  d.display_hz = p.display_hz;
  return d;
}

CacheInspectorModel BuildCacheInspectorModel(const PlayerContext& ctx, double ui_now) {
  CacheInspectorModel m;
  // A build without an ImGui context is allowed: the font then stays null and the interface rate
  // 0.
  const bool have_ui = ImGui::GetCurrentContext() != nullptr;

  // Appearance.
  m.ui_scale = g_dpi_scale.load();
  if (have_ui) m.fonts.regular = ImGui::GetIO().FontDefault;

  m.decode = CacheInspectorDecodeNow(ui_now);

  // The RAM cache and the other holders.
  const PrefsValues prefs = ReadPrefsValues();
  CiMemoryState& mem = m.memory;
  if (ctx.ram_cache) {
    // The cache's mutex must be held for the `_locked` getter; the block releases it before the
    // other sources are read.
    std::lock_guard<std::mutex> lock(ctx.ram_cache->mutex());
    mem.cache_bytes = ctx.ram_cache->used_bytes_locked();
  }
  mem.track_b_bytes = TrackBRamBytes(ctx, ui_now);
  mem.ab_mode = g_ab_mode_on.load();
  mem.ram_limit_gb = prefs.ram_limit_gb;
  mem.vram_used = g_vram_ring_bytes_used;
  mem.vram_budget = g_vram_ring_budget_bytes.load();
  mem.vram_budget_source = g_vram_ring_budget_source;
  mem.vram_limit_gb = prefs.vram_ring_manual_gb;
  mem.disk_cache_on = prefs.disk_cache_enabled;
  mem.disk_cache_limit_gb = prefs.disk_cache_max_gb;
  // The pointer is loaded once and used throughout the block. Without a disk cache the byte, frame
  // and refusal fields keep their defaults.
  if (DiskCache* disk = g_disk_cache.load()) {
    mem.disk_cache_bytes = disk->disk_bytes();  // under the disk cache's lock
    mem.disk_frames_written = disk->files_written();
    if (!disk->refusal_reason().empty()) {
      mem.disk_cache_refused = disk->folder() + ": " + disk->refusal_reason();
      mem.disk_cache_refused_reason = disk->refusal_reason();
    }
  }
  // Texture id 0 means nothing is displayed, so no bytes are counted. Track B is added only in A/B
  // mode, with the same texture size but its own frame's alpha.
  if (g_current_gpu_texture.load() != 0) mem.display_texture_bytes = TextureBytes(ctx.texture_width, ctx.texture_height, ctx.frame_a);
  if (mem.ab_mode && g_current_gpu_texture_b.load() != 0)
    mem.display_texture_bytes += TextureBytes(ctx.texture_width, ctx.texture_height, ctx.frame_b);
  if (ctx.memory_pool) {
    mem.pool_idle_bytes = ctx.memory_pool->idle_bytes();
    mem.pool_idle_cap = ctx.memory_pool->idle_cap_bytes();
  }
  mem.ui_fps = have_ui ? ImGui::GetIO().Framerate : 0.0f;

  // The machine and this process.
  if (g_kept.memory_at < 0.0 || ui_now - g_kept.memory_at >= 0.5) {
    // Taken at most every half second of `ui_now`: after a reading at 10.0, builds before 10.5
    // reuse it.
    g_kept.memory = ReadSystemMemory();
    g_kept.memory_at = ui_now;
  }
  CiMemoryCardState& card = mem.card;
  // A total of 0 is treated as unknown, even if the reading itself reports success.
  card.known = g_kept.memory.known && g_kept.memory.total_bytes != 0;
  card.player_counted = g_mem_process_counted_bytes;
  card.player_resident = g_mem_process_resident_bytes;
  card.free_now = g_kept.memory.available_bytes;
  card.total = g_kept.memory.total_bytes;
  const ProcessRamScan::LargestProgram largest = ProcessRamScan::LargestProgramNow();
  card.largest_app = largest.name;
  card.largest_app_bytes = largest.bytes;

  // The RAM fit and decoding.
  const double allowance = 0.85 * static_cast<double>(g_cache_allowance_bytes.load());
  // The smaller of the fit cap and 85 % of the cache allowance applies. With an allowance of 100
  // GB, a cap of 60 gives 60 and counts as held; a cap of 90 gives 85 and does not.
  const double fit_budget = std::min(static_cast<double>(g_ram_fit_cap.load()), allowance);
  m.held = fit_budget < allowance;
  m.held_at_bytes = static_cast<std::uint64_t>(fit_budget);
  m.ram_limit_gb = prefs.ram_limit_gb;
  m.ram_limit_max_gb = g_available_ram_gb.load();
  // This build has no GPU YUV or ProRes hand-off route: it holds no video
  // memory out of system RAM and stages nothing.
  m.gpu_textures_bytes = 0;
  m.gpu_upload_bytes = 0;
  m.gpu_engine = false;
  m.settings_digest.ram_gb = prefs.ram_limit_gb;
  m.settings_digest.preload = prefs.preload_all_to_ram;
  m.settings_digest.look_ahead = prefs.video_lookahead_frames;
  m.settings_digest.vram_gb = prefs.vram_ring_manual_gb;
  m.settings_digest.disk_cache_on = prefs.disk_cache_enabled;
  m.settings_digest.disk_cache_gb = prefs.disk_cache_max_gb;
  const std::int32_t row = g_current_playlist_idx.load();
  std::string row_path;
  std::int64_t row_frames = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    // The negative test must come before the cast, since -1 as size_t would be a huge index. Path
    // and length are copied because the item reference may not be used once the lock is released.
    m.has_clip = row >= 0 && static_cast<size_t>(row) < g_playlist.size();
    if (m.has_clip) {
      const PlaylistItem& item = g_playlist[static_cast<size_t>(row)];
      row_path = item.path;
      row_frames = item.duration_frames;
    }
  }
  m.tier_chosen = g_proxy_idx.load();
  m.essential_decides = g_essential_decides_decoding.load();
  // When the essential level decides, tier 4 is in effect, while `tier_chosen` still keeps the
  // user's own choice.
  m.tier_in_effect = m.essential_decides ? 4 : m.tier_chosen;
  m.proxy_scale = g_proxy_scale.load();
  m.settings_folded = g_cache_inspector_prefs.settings_folded;
  m.details_folded = g_cache_inspector_prefs.details_folded;
  m.complete_level = g_ui_level.load() > 0;

  m.prefs = prefs;
  if (m.complete_level && !m.settings_folded) m.prefs_model = BuildPrefsModel(ctx);
  if (m.complete_level && !m.details_folded) {
    CiDetailsState& d = m.details;
    d.has_clip = m.has_clip;
    if (m.has_clip) {
      d.frames_in_ram = RamFitRowFor(row_path).resident;
      d.clip_frames = row_frames;
    }
    {
      // One lock around all five reads, so the verdict and its byte counts belong to the same fit.
      std::lock_guard<std::mutex> lock(g_ram_fit_mut);
      d.fit_verdict = g_ram_fit.status;
      d.unmeasured_count = g_ram_fit.unmeasured_count;
      d.estimated_bytes = g_ram_fit.estimated_bytes;
      d.budget_bytes = g_ram_fit.budget_bytes;
      d.fit_measured = g_ram_fit.count > 0;
    }
    d.decode_threads = g_decode_worker_count.load();
  }
  return m;
}

CacheInspectorModel BuildCacheInspectorModel(const PlayerContext& ctx) {
  return BuildCacheInspectorModel(ctx, glfwGetTime());
}

void ResetCacheInspectorReadings() {
  // Puts the reading time back to -1, so the next build reads the system memory at once.
  g_kept = KeptReadings();
  ResetTrackBRamReading();
}
