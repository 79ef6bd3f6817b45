/*
 * Gathers the process's memory figures and turns them into one JSON object. MemoryStatusFactsNow
 * copies the shared records into a plain MemoryStatusFacts, taking the ledger mutex and the
 * forced-full mutex one after the other. MemoryStatusJson then formats that copy without touching
 * a global, and MemoryStatusBlock runs both and adds the viewer badge's entries. A new figure
 * needs a field, a read in the first step and a key in the second.
 */
#include "app/status/status_memory.h"

#include <mutex>

#include "app/viewer/viewer_badge_overlay.h"
#include "app/viewer/viewer_badge_wiring.h"
#include "app/viewer/viewport_picture.h"
#include "media/disk_cache.h"
#include "media/memory_facts.h"
#include "media/movie_thread_a.h"
#include "media/ram_fit.h"
#include "render/vram_ring.h"

using nlohmann::json;

const char* MemoryLedgerKey(int index) {
  // The order must follow the ledger's index order, since index i names entry i of both posts and
  // reserved. Raising kLedgerEntries without adding a name here would leave a null pointer in the
  // table.
  static const char* const kKeys[kLedgerEntries] = {"cache",           "pool_idle",  "decode_in_flight",
                                                    "disk_write_queue", "shared_vram_ring", "thumbnails",
                                                    "contact_sheet",   "other"};
  return (index >= 0 && index < kLedgerEntries) ? kKeys[index] : "";
}

json MemoryStatusJson(const MemoryStatusFacts& f) {
  json m = json::object();
  m["total_ram_bytes"] = f.total_ram_bytes;
  m["ram_simulated"] = f.ram_simulated;
  m["hard_ceiling_bytes"] = f.hard_ceiling_bytes;
  m["ceiling_bytes"] = f.ceiling_bytes;
  m["system_share"] = 0.2;
  m["gpu_shares_ram"] = f.gpu_shares_ram;
  m["cache_allowance_bytes"] = f.cache_allowance_bytes;
  m["process_private_bytes"] = f.process_private_bytes;
  m["process_resident_bytes"] = f.process_resident_bytes;
  m["process_counted_bytes"] = f.process_counted_bytes;
  m["process_peak_counted_bytes"] = f.process_peak_counted_bytes;
  m["vram_ring_used_bytes"] = f.vram_ring_used_bytes;
  m["process_peak_private_bytes"] = f.process_peak_private_bytes;
  json posts = json::object();
  json reserved = json::object();
  // Sums posts only; reserved amounts stay out. With posts of 3 and 5 bytes and 10 bytes reserved,
  // the total is 8.
  std::uint64_t total = 0;
  for (int i = 0; i < kLedgerEntries; ++i) {
    posts[MemoryLedgerKey(i)] = f.posts[std::size_t(i)];
    reserved[MemoryLedgerKey(i)] = f.reserved[std::size_t(i)];
    total += f.posts[std::size_t(i)];
  }
  m["posts"] = posts;
  m["reserved"] = reserved;
  m["counted_total_bytes"] = total;
  m["disk_spills_skipped_queue_full"] = f.disk_spills_skipped_queue_full;
  m["disk_cache"] = {{"folder", f.disk_cache_folder}, {"refused", f.disk_cache_refused}};
  const char* level = f.pressure_level == 2 ? "severe" : f.pressure_level == 1 ? "moderate" : "none";
  // Without PSI figures both averages are sent as 0.0, so a reader must check psi_valid before
  // taking zero as a measured value.
  m["pressure"] = {{"level", level},
                   {"cap_bytes", f.pressure_cap_bytes},
                   {"sheds", f.pressure_sheds},
                   {"psi_valid", f.psi.present},
                   {"psi_some_avg10", f.psi.present ? f.psi.some_avg10 : 0.0},
                   {"psi_full_avg10", f.psi.present ? f.psi.full_avg10 : 0.0},
                   {"mem_available_bytes", f.mem_available_bytes}};
  // shown_reduced compares with 0.999999 so that a tiny rounding error in a full scale does not
  // count as reduced: 0.5 gives true, 1.0 gives false.
  m["smart"] = {{"screen_tier", static_cast<double>(f.screen_tier)},
                {"proxy_scale", static_cast<double>(f.proxy_scale)},
                {"shown_frame_scale", static_cast<double>(f.shown_frame_scale)},
                {"shown_reduced", f.shown_frame_scale < 0.999999f},
                {"forced_full_clips", f.forced_full_clips}};
  return m;
}

MemoryStatusFacts MemoryStatusFactsNow(float proxy_scale) {
  MemoryStatusFacts f;
  f.total_ram_bytes = g_total_ram_bytes.load();
  f.ram_simulated = g_ram_simulated.load();
  f.hard_ceiling_bytes = g_mem_hard_ceiling_bytes.load();
  f.ceiling_bytes = g_mem_ceiling_bytes.load();
  f.gpu_shares_ram = g_gpu_shares_ram.load();
  f.cache_allowance_bytes = g_cache_allowance_bytes.load();
  f.process_private_bytes = g_mem_process_private_bytes;
  f.process_resident_bytes = g_mem_process_resident_bytes;
  f.process_counted_bytes = g_mem_process_counted_bytes;
  f.process_peak_counted_bytes = g_mem_process_peak_counted_bytes;
  f.process_peak_private_bytes = g_mem_process_peak_private_bytes;
  f.vram_ring_used_bytes = g_vram_ring_bytes_used;
  {
    // Both ledgers are copied under one hold of the mutex, so posts and reserved belong to the
    // same moment.
    std::lock_guard<std::mutex> lock(g_mem_ledger_mut);
    f.posts = g_mem_ledger_counted;
    f.reserved = g_mem_ledger;
  }
  // The pointer is loaded once, so the null test and the calls use the same object. With no disk
  // cache the count stays 0 and both strings stay empty.
  if (DiskCache* disk = g_disk_cache.load()) {
    f.disk_spills_skipped_queue_full = disk->dropped_full();
    f.disk_cache_folder = disk->folder();
    f.disk_cache_refused = disk->refusal_reason();
  }
  f.pressure_level = g_mem_pressure.level;
  f.pressure_cap_bytes = g_mem_pressure_cap_bytes.load();
  f.pressure_sheds = g_mem_pressure.sheds;
  f.psi = g_mem_psi;
  f.mem_available_bytes = g_mem_info.known ? g_mem_info.available_bytes : 0;
  f.screen_tier = g_on_screen_screen_tier.load();
  f.proxy_scale = proxy_scale;
  f.shown_frame_scale = g_shown_frame_scale.load();
  {
    std::lock_guard<std::mutex> lock(g_forced_full_mut);
    f.forced_full_clips = g_forced_full_keys.size();
  }
  return f;
}

json MemoryStatusBlock(float proxy_scale) {
  json m = MemoryStatusJson(MemoryStatusFactsNow(proxy_scale));
  // The badge entries join the "smart" object, so MemoryStatusJson has to run first: it assigns
  // that key as a whole.
  ViewerBadgeRectInto(m["smart"]);
  m["smart"]["badge"] = ViewerBadgeJson();
  return m;
}
