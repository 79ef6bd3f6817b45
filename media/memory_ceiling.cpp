/*
 * Turns the user's limit and the kernel's readings into two bounds on the RAM cache: an allowance
 * inside the ceiling and a cap that follows free system memory. StartMemoryCeiling comes first,
 * since it stores the total RAM and the limit that ApplyMemoryCeiling reads back. RefreshSystemCap
 * can then be called often, because unforced calls are paced and compete for each reading. Results
 * are published in atomics, while the ledger is copied under its mutex.
 */
#include "media/memory_ceiling.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/core/log.h"
#include "media/ram_cache.h"
#include "media/redraw.h"

std::atomic<std::uint64_t> g_mem_hard_ceiling_bytes{0};
std::atomic<std::int32_t> g_available_ram_gb{1};
std::atomic<std::int32_t> g_ram_limit_gb{16};
std::atomic<bool> g_gpu_shares_ram{false};
std::atomic<std::uint64_t> g_vram_ring_budget_bytes{0};
std::atomic<std::uint64_t> g_mem_ceiling_bytes{0};
std::atomic<std::uint64_t> g_cache_allowance_bytes{0};
std::atomic<std::uint64_t> g_mem_pressure_cap_bytes{0};
std::atomic<std::int64_t> g_memory_said_ms{-1000000};
std::mutex g_mem_ledger_mut;
MemLedger g_mem_ledger{};
MemLedger g_mem_ledger_counted{};

namespace {

constexpr std::uint64_t kMiB = 1ull << 20, kGiB = 1ull << 30;

std::int64_t (*g_clock)() = nullptr;
// Starts far in the past, so that the first call passes the age tests even on a test clock that
// begins at 0.
std::atomic<std::int64_t> g_last_reading_ms{-1000000};
std::atomic<std::uint64_t> g_bytes_at_reading{0};
std::atomic<std::uint64_t> g_refusals_at_reading{0};

std::int64_t NowMs() {
  if (g_clock) return g_clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Six(double v) {
  char b[48];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

namespace MemoryBudget {

bool GpuSharesSystemRam(const std::string& renderer, std::uint64_t dedicated) {
  if (dedicated >= 512 * kMiB) return false;
  std::string r = renderer;
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (Has(r, "llvmpipe") || Has(r, "softpipe") || Has(r, "swiftshader") || Has(r, "software") || Has(r, "apple m")) {
    return true;
  }
  if (Has(r, "apple gpu")) return true;
  if (Has(r, "intel")) {
    // Arc names with a model letter, such as "arc(tm) a770", count as cards with their own memory;
    // a plain "arc(tm) graphics" falls through to sharing.
    if (Has(r, "arc(tm) a") || Has(r, "arc a") || Has(r, " arc b")) return false;
    return !Has(r, "arc(tm) b");
  }
  if (Has(r, "amd") || Has(r, "radeon")) {
    if (Has(r, "radeon graphics") || Has(r, "vega") || Has(r, "780m") || Has(r, "760m") || Has(r, "680m")) {
      return true;
    }
    return Has(r, "660m");
  }
  // An unmatched name counts as sharing only if a dedicated size below 512 MiB was given; start-up
  // passes 0, so there it means no sharing.
  return dedicated != 0;
}

}  // namespace MemoryBudget

namespace MemoryCeilingDetail {

// With 16 GiB of RAM a limit of 20 gives 12.8 GiB, and a limit of 0 counts as 1. The floor is
// itself held to 80 % of RAM, so a 1 GiB machine gets 0.8 GiB.
std::uint64_t Ceiling(std::int32_t limit_gb, std::uint64_t total) {
  const std::uint64_t limit = std::uint64_t(std::max(1, limit_gb)) * kGiB;
  std::uint64_t top, floor;
  if (total != 0) {
    top = std::uint64_t(0.8 * double(total));
    floor = std::min(top, kGiB);
  } else {
    top = 4 * kGiB;
    floor = kGiB;
  }
  return std::max(std::min(limit, top), floor);
}

std::uint64_t Allowance(std::uint64_t ceiling, MemLedger ledger, bool gpu_shares, std::uint64_t vram_budget,
                        std::uint64_t pressure_cap) {
  const std::uint64_t share = gpu_shares ? std::min(ceiling / 8, vram_budget) : 0;
  // The larger of the measured and the reserved size counts, not their sum; the ledger is a copy,
  // so the global one stays unchanged.
  ledger[4] = std::max(ledger[4], share);
  std::uint64_t others = 256 * kMiB;
  // Entry 0 is the cache itself and is left out. With a ceiling of 8 GiB, a sharing GPU with a 2
  // GiB budget and an otherwise empty ledger, the others take 1.25 GiB and 6.75 GiB remain.
  for (int i = 1; i < kLedgerEntries; ++i) others += ledger[std::size_t(i)];
  const std::uint64_t room = others < ceiling ? ceiling - others : 0;
  const std::uint64_t half = ceiling >= kGiB ? 512 * kMiB : ceiling / 2;
  // The cache keeps 512 MiB, or half of a ceiling below 1 GiB, even when the others fill the
  // ceiling. The pressure cap can go lower, but counts as at least 128 MiB.
  std::uint64_t allowance = std::max(room, half);
  if (pressure_cap != 0) allowance = std::min(allowance, std::max(pressure_cap, 128 * kMiB));
  return allowance;
}

// A quarter of RAM up to 16 GiB, then a flat 4 GiB until 12 % exceeds it: 8 GiB gives 2, 32 gives
// 4 and 64 gives 7.68.
std::uint64_t Margin(std::uint64_t base) {
  return std::min(std::max(std::uint64_t(0.12 * double(base)), 4 * kGiB), std::uint64_t(0.25 * double(base)));
}

std::uint64_t SystemCap(const SystemMemoryFacts& f, std::uint64_t held, std::uint64_t margin) {
  std::uint64_t cap;
  if (f.commit_limit_bytes == 0) {
    // Held bytes are already missing from the available ones, so they are added back before the
    // margin comes off: 6 GiB held, 3 available and a margin of 4 give a cap of 5. The test keeps
    // the unsigned subtraction from wrapping.
    cap = f.available_bytes + held <= margin ? 0 : held + f.available_bytes - margin;
  } else {
    const std::uint64_t by_commit = held + f.commit_free_bytes > margin ? held + f.commit_free_bytes - margin : 0;
    const std::uint64_t floor = std::max(std::uint64_t(0.12 * double(f.total_bytes)), std::uint64_t(1.5 * double(kGiB)));
    // Below the floor the RAM side stops growth at the held bytes but asks nothing back; only the
    // commit side can push the cap under them.
    const std::uint64_t by_ram = f.available_bytes > floor ? held + f.available_bytes - floor : held;
    cap = std::min(by_commit, by_ram);
  }
  return std::max(cap, 128 * kMiB);
}

std::int32_t ClampLimitGb(std::int32_t pref, bool chosen, std::int32_t available_gb) {
  const std::int32_t top = std::max(1, available_gb);
  // With 50 GB available an unchosen 16 gives 50, while a chosen 16 stays 16.
  if (pref <= 0 || (!chosen && pref == 16)) return top;
  return std::clamp(pref, 1, top);
}

void SetClockForTests(std::int64_t (*now_ms)()) { g_clock = now_ms; }

void ResetForTests() {
  g_last_reading_ms.store(-1000000);
  g_bytes_at_reading.store(0);
  g_refusals_at_reading.store(0);
  g_memory_said_ms.store(-1000000);
}

}  // namespace MemoryCeilingDetail

void StartMemoryCeiling(RAMCache* cache, const std::string& renderer, int pref, bool chosen) {
  bool simulated = false;
  const std::uint64_t total = SimulatedTotal(GetTotalPhysicalRAM(), std::getenv("VP_SIMULATED_RAM_GB"), simulated);
  g_total_ram_bytes.store(total);
  g_ram_simulated.store(simulated);
  const std::uint64_t hard = std::uint64_t(0.8 * double(total));
  g_mem_hard_ceiling_bytes.store(hard);
  // Rounded down to whole GB, so 16 GiB of RAM offers 12.
  g_available_ram_gb.store(std::int32_t(std::max<std::uint64_t>(1, hard / kGiB)));
  LogMsg("[Memory] RAM " + Six(double(total) / 1e9) + " GB" + (simulated ? " (simulated, VP_SIMULATED_RAM_GB)" : "") +
         ", hard ceiling " + Six(double(hard) / 1e9) + " GB (20 % left to the system)");
  const bool shares = MemoryBudget::GpuSharesSystemRam(renderer, 0);
  g_gpu_shares_ram.store(shares);
  LogMsg(std::string("[Memory] GPU ") +
         (shares ? "shares the system RAM: its texture ring is counted in the ceiling" : "has its own memory"));
  g_ram_limit_gb.store(MemoryCeilingDetail::ClampLimitGb(pref, chosen, g_available_ram_gb.load()));
  // Must come last, because it reads the total, the GPU flag and the limit stored above.
  ApplyMemoryCeiling(cache, false);
}

void ApplyMemoryCeiling(RAMCache* cache, bool only_if_changed) {
  const std::uint64_t ceiling = MemoryCeilingDetail::Ceiling(g_ram_limit_gb.load(), g_total_ram_bytes.load());
  g_mem_ceiling_bytes.exchange(ceiling);
  MemLedger ledger;
  {
    std::lock_guard<std::mutex> lock(g_mem_ledger_mut);
    ledger = g_mem_ledger;
  }
  const std::uint64_t allowance = MemoryCeilingDetail::Allowance(
      ceiling, ledger, g_gpu_shares_ram.load(), g_vram_ring_budget_bytes.load(), g_mem_pressure_cap_bytes.load());
  if (only_if_changed && cache) {
    const std::uint64_t cur = cache->get_max_bytes();
    const std::uint64_t diff = cur > allowance ? cur - allowance : allowance - cur;
    // A change of up to 64 MiB leaves the cache and the published allowance as they are, though
    // the new ceiling has already been stored.
    if (diff <= 67108864ull) return;
  }
  g_cache_allowance_bytes.exchange(allowance);
  if (cache) cache->set_max_bytes(allowance);
}

void RefreshSystemCap(bool force) {
  RAMCache* cache = g_ram_cache_ptr.load();
  if (!cache) return;
  const std::int64_t now = NowMs();
  if (force) {
    g_last_reading_ms.store(now);
  } else {
    std::int64_t last = g_last_reading_ms.load();
    if (now - last < 100) return;
    const std::uint64_t cap = cache->system_cap();
    std::uint64_t max_bytes, bytes;
    {
      std::lock_guard<std::mutex> lock(cache->mutex());
      max_bytes = cache->max_bytes_locked();
      bytes = cache->used_bytes_locked();
    }
    const std::uint64_t refusals = g_out_of_memory_refusals.load();
    // A cap that binds the cache is worth reading again after a new refusal, while it is below 512
    // MiB, or after 5 s.
    const bool urgent = cap != ~0ull && cap <= max_bytes &&
                        (refusals != g_refusals_at_reading.load() || cap < 512 * kMiB || now - last >= 5000);
    if (bytes == g_bytes_at_reading.load()) {
      // With an unchanged byte count a reading is due once a second at most, and an empty cache
      // also needs the urgent case; a changed count waits just the 100 ms above.
      if (!((g_bytes_at_reading.load() != 0 || urgent) && now - last >= 1000)) return;
    }
    // Of several threads that saw the same last time, one wins the exchange and reads; the others
    // leave.
    if (!g_last_reading_ms.compare_exchange_strong(last, now)) return;
    g_refusals_at_reading.store(refusals);
  }
  const SystemMemoryFacts facts = ReadSystemMemory();
  const std::uint64_t base = facts.known && facts.total_bytes ? facts.total_bytes : g_total_ram_bytes.load();
  const std::uint64_t margin = MemoryCeilingDetail::Margin(base);
  if (facts.known) {
    std::lock_guard<std::mutex> lock(g_system_memory_mut);
    g_system_margin_bytes = margin;
    g_system_memory = facts;
  }
  std::uint64_t bytes;
  {
    std::lock_guard<std::mutex> lock(cache->mutex());
    bytes = cache->used_bytes_locked();
  }
  // Noted even when the reading failed, so the pacing goes on while the cap stays as it was.
  g_bytes_at_reading.store(bytes);
  const std::uint64_t held = bytes + cache->reaper_pending_bytes();
  if (!facts.known) return;
  const std::uint64_t cap = MemoryCeilingDetail::SystemCap(facts, held, margin);
  const std::uint64_t old = cache->system_cap();
  const bool both = old != ~0ull;
  const std::uint64_t diff = old > cap ? old - cap : cap - old;
  // The first cap is set whatever its size; later ones must differ by more than 64 MiB, so small
  // swings in free memory do not reach the cache.
  if (old == cap || (both && diff <= 64 * kMiB)) return;
  cache->set_system_cap(cap);
  if (cap < held) {
    RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Cache);
    std::int64_t said = g_memory_said_ms.load();
    // Limits the log line to one a second and lets one thread write it; the cap above is set
    // regardless.
    if (now - said >= 1000 && g_memory_said_ms.compare_exchange_strong(said, now)) {
      char commit[48];
      std::snprintf(commit, sizeof commit, "commit free %.1f GB", double(facts.commit_free_bytes) / double(kGiB));
      LogMsg("[Memory] the system is short of memory (RAM free " + SystemMemory::Gb(facts.available_bytes) +
             " GB, " + commit + ", margin " + SystemMemory::Gb(margin) + " GB): the cache gives back " +
             SystemMemory::Gb(held - cap) + " GB, the frames read last first");
    }
  }
}
