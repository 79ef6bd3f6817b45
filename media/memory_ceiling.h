// How much the RAM cache may hold: the user's ceiling (whole GB, at most 80 %
// of RAM), the cache's allowance inside it after the ledger's other holders,
// and the system cap that follows the RAM the kernel reports as available.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "media/memory_facts.h"

class RAMCache;

extern std::atomic<std::uint64_t> g_mem_hard_ceiling_bytes;
extern std::atomic<std::int32_t> g_available_ram_gb;
extern std::atomic<std::int32_t> g_ram_limit_gb;
extern std::atomic<bool> g_gpu_shares_ram;
extern std::atomic<std::uint64_t> g_vram_ring_budget_bytes;
extern std::atomic<std::uint64_t> g_mem_ceiling_bytes;
extern std::atomic<std::uint64_t> g_cache_allowance_bytes;
extern std::atomic<std::uint64_t> g_mem_pressure_cap_bytes;
extern std::atomic<std::int64_t> g_memory_said_ms;

// The memory ledger: cache, pool idle, decoding, spill buffer, GPU shared,
// raw thumbnails, contact sheet, unaccounted.
constexpr int kLedgerEntries = 8;
using MemLedger = std::array<std::uint64_t, kLedgerEntries>;
extern std::mutex g_mem_ledger_mut;
extern MemLedger g_mem_ledger;          // what the ceiling is computed from
extern MemLedger g_mem_ledger_counted;  // what was measured

// Start-up: total RAM (VP_SIMULATED_RAM_GB applied), the hard ceiling, the
// GPU-share decision from the renderer text, the preference (<= 0 or an
// unchosen 16 means all), then the first ceiling. Logs the "[Memory]" lines.
void StartMemoryCeiling(RAMCache* cache, const std::string& gl_renderer, int ram_limit_gb_pref,
                        bool limit_chosen);

void ApplyMemoryCeiling(RAMCache* cache, bool only_if_changed);
void RefreshSystemCap(bool force);

namespace MemoryBudget {
bool GpuSharesSystemRam(const std::string& renderer, std::uint64_t dedicated_bytes);
}

namespace MemoryCeilingDetail {
// Steps 1 to 3 of the ceiling.
std::uint64_t Ceiling(std::int32_t limit_gb, std::uint64_t total_ram);
// Steps 4 to 7: the allowance from a ceiling and a copy of the ledger.
std::uint64_t Allowance(std::uint64_t ceiling, MemLedger ledger, bool gpu_shares, std::uint64_t vram_budget,
                        std::uint64_t pressure_cap);
// The system margin for a total.
std::uint64_t Margin(std::uint64_t base_total);
// The system cap from a reading and the bytes the cache holds (reaper included).
std::uint64_t SystemCap(const SystemMemoryFacts& facts, std::uint64_t held, std::uint64_t margin);
// The preference clamp of the start-up step 4.
std::int32_t ClampLimitGb(std::int32_t pref, bool chosen, std::int32_t available_gb);
// A time source in ms for RefreshSystemCap's pacing (tests).
void SetClockForTests(std::int64_t (*now_ms)());
void ResetForTests();
}  // namespace MemoryCeilingDetail
