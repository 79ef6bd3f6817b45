// The "memory" block of the status reply (also carried by "ram-info"): the
// machine's RAM as counted, the ceilings the player set, what the process
// uses by ledger category, memory pressure and the viewer's resolution
// facts. Everything is copied from the memory budget's records.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "media/memory_ceiling.h"
#include "media/memory_ledger.h"

struct MemoryStatusFacts {
  std::uint64_t total_ram_bytes = 0;
  bool ram_simulated = false;
  std::uint64_t hard_ceiling_bytes = 0;
  std::uint64_t ceiling_bytes = 0;
  bool gpu_shares_ram = false;
  std::uint64_t cache_allowance_bytes = 0;
  std::uint64_t process_private_bytes = 0;
  std::uint64_t process_resident_bytes = 0;
  std::uint64_t process_counted_bytes = 0;
  std::uint64_t process_peak_counted_bytes = 0;
  std::uint64_t process_peak_private_bytes = 0;
  std::uint64_t vram_ring_used_bytes = 0;
  MemLedger posts{};
  MemLedger reserved{};
  std::uint64_t disk_spills_skipped_queue_full = 0;
  std::string disk_cache_folder;
  std::string disk_cache_refused;  // why the spill folder was not taken; empty when it was
  std::int32_t pressure_level = 0;
  std::uint64_t pressure_cap_bytes = 0;
  std::uint64_t pressure_sheds = 0;
  MemPsi psi;
  std::uint64_t mem_available_bytes = 0;
  // "smart": the resolution facts this player keeps.
  float screen_tier = 0.0f;  // the screen tier of the clip on screen, from the RAM fit
  float proxy_scale = 1.0f;
  float shown_frame_scale = 1.0f;
  std::uint64_t forced_full_clips = 0;
};

// The ledger categories in ledger order, the keys of "posts" and "reserved".
const char* MemoryLedgerKey(int index);

nlohmann::json MemoryStatusJson(const MemoryStatusFacts& f);

// The facts from the memory records as the last tick left them (ledger
// under its mutex, the forced-full set under its own), and the block.
MemoryStatusFacts MemoryStatusFactsNow(float proxy_scale);
nlohmann::json MemoryStatusBlock(float proxy_scale);
