/*
 * Gathers the live settings from the globals and the disk cache that hold them into one record,
 * and builds the facts displayed beside them, including a throttled search for the exporter.
 */
#include "app/prefs_values.h"

#include <chrono>

#include "app/core/profile.h"
#include "app/swf_wiring.h"
#include "export/swf_render.h"
#include "media/disk_cache.h"
#include "media/memory_ceiling.h"
#include "media/movie_thread_a.h"
#include "render/vram_budget.h"
#include "ui/shell/interface_level.h"

PrefsValues g_prefs_factory;

PrefsValues ReadPrefsValues() {
  PrefsValues v;
  v.ram_limit_gb = g_ram_limit_gb.load();
  v.preload_all_to_ram = g_preload_all_to_ram.load();
  v.look_ahead_frames = g_video_lookahead_frames.load();
  v.vram_ring_gb = g_vram_ring_manual_gb;
  // Without a disk cache both fields keep their PrefsValues defaults. The shift rounds down to
  // whole GiB: a quota of 1.5 GiB reads as 1.
  if (DiskCache* disk = g_disk_cache.load()) {
    v.disk_cache_enabled = disk->enabled();
    v.disk_cache_limit_gb = static_cast<std::int32_t>(disk->quota_bytes() >> 30);
  }
  return v;
}

PrefsModel BuildPrefsModel(const PlayerContext&) {
  PrefsModel m;
  m.dpi_scale = g_dpi_scale.load();
  // The search looks at every PATH folder: once a second is enough for a
  // model built every frame.
  static std::string found;
  static auto found_at = std::chrono::steady_clock::time_point::min();
  const auto now = std::chrono::steady_clock::now();
  // The comparison with min() must come first, since subtracting that time point from now would
  // overflow.
  if (found_at == std::chrono::steady_clock::time_point::min() || now - found_at >= std::chrono::seconds(1)) {
    found = FindRuffleExporter(RuffleExporterPath(), GetExecutableDir());
    found_at = now;
  }
  m.ruffle_exporter_found = found;
  return m;
}
