/*
 * Keeps the player's memory within bounds from two sides: threads whose allocation was refused,
 * and a regular tick. A refused thread enters RelieveForCache, which advances that thread's own
 * streak and a pace shared between threads, asks the RAM cache for memory, waits briefly for it
 * and then pauses. MemoryLedgerTick works out who holds how much, publishes the table under
 * g_mem_ledger_mut, reads the kernel's pressure and RAM figures, and turns them into a cap on the
 * cache. That cap shrinks in steps while pressure lasts and is lifted after a calm spell.
 * InstallCacheRelief has to run before refusals can reach the first path.
 */
#include "media/memory_ledger.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/core/app_state.h"
#include "app/core/log.h"
#include "app/core/memory_relief.h"
#include "media/disk_cache.h"
#include "media/frame_queues.h"
#include "media/memory_ceiling.h"
#include "media/memory_pool.h"
#include "media/out_of_memory.h"
#include "media/ram_cache.h"

MemPsi g_mem_psi;
MemInfo g_mem_info;
MemPressure g_mem_pressure;
std::uint64_t g_mem_process_resident_bytes = 0;
std::uint64_t g_mem_process_private_bytes = 0;
std::uint64_t g_mem_process_counted_bytes = 0;
std::uint64_t g_mem_process_peak_private_bytes = 0;
std::uint64_t g_mem_process_peak_counted_bytes = 0;
bool g_precache_whole_playlist = false;
bool g_precache_ceiling_said = false;

namespace {

constexpr std::uint64_t kMiB = 1ull << 20, kGiB = 1ull << 30;

// Null means the real clock and the real sleep; the test setters below replace them so streaks and
// pauses can be stepped without waiting.
std::int64_t (*g_relief_clock)() = nullptr;
void (*g_relief_sleep)(int) = nullptr;
std::mutex g_relief_pace_mut;
MemoryRelief::Pace g_relief_pace;
// One streak per thread, because it measures whether this thread decodes anything between
// refusals; the pace above is shared and needs its mutex.
thread_local MemoryRelief::Streak t_streak;

std::int64_t NowMs() {
  if (g_relief_clock) return g_relief_clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMs(int ms) {
  if (g_relief_sleep) {
    g_relief_sleep(ms);
    return;
  }
  // Sleeps in slices of at most 10 ms so that a pause of 2 s ends soon after the application stops
  // running.
  while (ms > 0 && g_application_running.load()) {
    const int step = std::min(ms, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    ms -= step;
  }
}

std::string FileNameOf(const std::string& path) {
  const std::size_t s = path.find_last_of("/\\");
  return s == std::string::npos ? path : path.substr(s + 1);
}

std::string Six(double v) {
  char b[48];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

}  // namespace

namespace MemoryRelief {

// Refusals with unchanged progress climb a ladder: the 1st relieves without a pause, the 2nd to
// 6th relieve and pause 250, 500, 1000, 2000 and 2000 ms, the 7th sets stuck_line once and stops
// asking the cache, and later ones only pause 2000 ms.
StreakStep NextStreakStep(Streak& s, std::uint64_t progress, std::int64_t now) {
  StreakStep step;
  // New progress or 10 s without a refusal starts a fresh streak. last_ms moves on every refusal,
  // so the ladder's own pauses of up to 2 s don't count as such a gap.
  if (progress != s.progress || now - s.last_ms >= 10000) {
    s.progress = progress;
    s.last_ms = now;
    s.count = 1;
    step.relieve = true;
    return step;
  }
  s.last_ms = now;
  if (s.count >= 7) {
    step.pause_ms = 2000;
    return step;
  }
  ++s.count;
  if (s.count == 7) {
    step.stuck_line = true;
    step.pause_ms = 2000;
    return step;
  }
  step.relieve = true;
  step.pause_ms = std::min(2000, 250 << (s.count - 2));
  return step;
}

// Limits how often threads together may ask the cache: after one request passes, the next must
// come 250 ms later, then 500, 1000 and at most 2000 ms. Blocked calls also refresh last_ms, so
// only 10 s with no call at all brings the interval back to 250 ms.
bool PaceLetsThrough(Pace& p, std::int64_t now) {
  if (now - p.last_ms >= 10000) {
    p.last_ms = p.since_ms = now;
    p.interval_ms = 250;
    return true;
  }
  p.last_ms = now;
  if (p.interval_ms == 0) {
    p.interval_ms = 250;
    p.since_ms = now;
    return true;
  }
  if (now - p.since_ms < p.interval_ms) return false;
  p.interval_ms = std::min<std::int64_t>(p.interval_ms * 2, 2000);
  p.since_ms = now;
  return true;
}

// The two sides meet at a 64 MiB frame: a 32 MiB frame still asks for 512 MiB, a 100 MiB frame
// asks for 800 MiB.
std::uint64_t AskBytes(std::uint64_t shown) { return std::max(8 * shown, 512 * kMiB); }

void RelieveForCache(const std::string& tag, int frame, const std::string& path, std::uint64_t shown_bytes) {
  const std::uint64_t n = g_out_of_memory_refusals.fetch_add(1) + 1;
  StreakStep step;
  bool through = false;
  const std::int64_t now = NowMs();
  {
    std::lock_guard<std::mutex> lock(g_relief_pace_mut);
    step = NextStreakStep(t_streak, OutOfMemory::ThreadProgress, now);
    if (step.relieve) through = PaceLetsThrough(g_relief_pace, now);
  }
  const std::uint64_t ask = AskBytes(shown_bytes);
  if (step.relieve) {
    RAMCache* cache = g_ram_cache_ptr.load();
    if (cache) {
      // The counter is read before the request is made, so relief served right after the request
      // still ends the wait. A thread held back by the pace waits too, since another thread's
      // request may free what it needs. The wait is at most 50 rounds of 5 ms, about 250 ms.
      const std::uint64_t served = cache->relief_served();
      if (through) cache->request_relief(ask);
      for (int i = 0; i < 50 && cache->relief_served() == served && g_application_running.load(); ++i) {
        if (g_relief_sleep) {
          g_relief_sleep(5);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
    }
  }
  RefreshSystemCap(true);
  if (through) {
    std::int64_t said = g_memory_said_ms.load();
    // The exchange lets one thread win when several get here together, which keeps this line to
    // one per second. The refusal total in it still includes the silent ones.
    if (now - said >= 1000 && g_memory_said_ms.compare_exchange_strong(said, now)) {
      SystemMemoryFacts f;
      {
        std::lock_guard<std::mutex> lock(g_system_memory_mut);
        f = g_system_memory;
      }
      char commit[48];
      std::snprintf(commit, sizeof commit, "commit free %.1f GB", double(f.commit_free_bytes) / double(kGiB));
      LogMsg("[Memory] " + tag + ": memory refused at frame " + std::to_string(frame) + " of " + FileNameOf(path) +
             ": the cache gives back " + SystemMemory::Gb(ask) +
             " GB (the frames read last first), the frame is tried again or skipped; RAM free " +
             SystemMemory::Gb(f.available_bytes) + " GB, " + commit + "; " + std::to_string(n) + " refusals so far");
    }
  }
  if (step.stuck_line) {
    LogMsg("[Memory] " + tag + ": memory refused " + std::to_string(7) + " times in a row at " + FileNameOf(path) +
           " with nothing decoded between: the cache is left alone, tried again every " + std::to_string(2) + " s");
  }
  // The pause comes last and with no lock held, so other refused threads can go through their own
  // steps meanwhile.
  if (step.pause_ms > 0) SleepMs(step.pause_ms);
}

void InstallCacheRelief() { SetMemoryReliefHandler(&RelieveForCache); }

void SetClockForTests(std::int64_t (*now_ms)()) { g_relief_clock = now_ms; }
void SetSleepForTests(void (*sleep_ms)(int)) { g_relief_sleep = sleep_ms; }
void ResetPaceForTests() {
  std::lock_guard<std::mutex> lock(g_relief_pace_mut);
  g_relief_pace = Pace{};
  t_streak = Streak{};
}

}  // namespace MemoryRelief

namespace MemoryLedgerDetail {

// Reads lines of the form "some avg10=1.50 avg60=0.80 ...", where the offset 6 skips the length of
// "avg10=". Lines lacking either average are ignored, and only a valid "some" line sets present,
// so empty text yields an absent reading.
MemPsi ParsePsi(const std::string& text) {
  MemPsi p;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const bool some = line.rfind("some ", 0) == 0, full = line.rfind("full ", 0) == 0;
    if (!some && !full) continue;
    const std::size_t a10 = line.find("avg10="), a60 = line.find("avg60=");
    if (a10 == std::string::npos || a60 == std::string::npos) continue;
    const double v10 = std::strtod(line.c_str() + a10 + 6, nullptr);
    const double v60 = std::strtod(line.c_str() + a60 + 6, nullptr);
    if (some) {
      p.present = true;
      p.some_avg10 = v10;
      p.some_avg60 = v60;
    } else {
      p.full_avg10 = v10;
      p.full_avg60 = v60;
    }
  }
  return p;
}

int PressureLevel(const MemInfo& info, const MemPsi& psi) {
  const double ratio = info.known ? double(info.available_bytes) / double(info.total_bytes) : 1.0;
  if (info.known && psi.present) {
    if (psi.full_avg10 >= 10 || ratio < 0.05) return 2;
    if (psi.some_avg10 >= 10 || psi.full_avg10 >= 2 || ratio < 0.1) return 1;
    return 0;
  }
  if (info.known) return ratio < 0.05 ? 2 : ratio < 0.1 ? 1 : 0;
  if (psi.present) {
    if (psi.full_avg10 >= 10) return 2;
    if (psi.some_avg10 >= 10 || psi.full_avg10 >= 2) return 1;
  }
  return 0;
}

// A cap of 0 means no cap. Under severe pressure a 10 GiB cache is capped at 7.5 GiB, and 2 s
// later at 5.6 GiB, since each cut starts from the smaller of the cache's use and the present cap.
// The 2 s gap gives a cut time to show in the kernel's figures; 64 MiB is the floor.
bool PressureStep(MemPressure& p, int level, std::uint64_t cache_bytes, double now) {
  p.level = level;
  if (level >= 1) {
    // Any pressure restarts the calm period, so the cap is lifted only after 10 unbroken seconds
    // at level 0.
    p.calm_since_s = -1;
    if (now - p.last_shed_s >= 2.0) {
      std::uint64_t base = cache_bytes;
      if (p.cap_bytes != 0) base = std::min(base, p.cap_bytes);
      p.cap_bytes = std::max<std::uint64_t>(std::uint64_t(double(base) * (level == 2 ? 0.75 : 0.9)), 64 * kMiB);
      p.last_shed_s = now;
      ++p.sheds;
      return true;
    }
    return false;
  }
  if (p.calm_since_s < 0) p.calm_since_s = now;
  if (p.cap_bytes != 0 && now - p.calm_since_s >= 10.0) p.cap_bytes = 0;
  return false;
}

// An allowance up to 2 GiB gives 128 MiB, 8 GiB gives 512 MiB, and 16 GiB or more gives 1 GiB.
std::uint64_t SpillBudget(std::uint64_t allowance) {
  return std::clamp<std::uint64_t>(allowance / 16, 128 * kMiB, kGiB);
}

}  // namespace MemoryLedgerDetail

void MemoryLedgerTick(RAMCache* cache, MemoryPool* pool, std::uint64_t shown, const LedgerInputs& in) {
  // Slots: 0 RAM cache, 1 idle pool buffers, 2 decoding, 3 pending disk writes, 4 GPU memory taken
  // from RAM, 5 raw thumbnails, 6 contact sheets, 7 remaining private memory. The order is shared
  // with whoever reads g_mem_ledger.
  MemLedger counted{};
  counted[0] = cache ? cache->used_bytes() : 0;
  counted[1] = pool ? pool->idle_bytes() : 0;
  // Decoding memory is an estimate: one frame for each queued upload, worker and running extra,
  // with 8 MiB as the least frame size so the estimate holds before a frame is shown.
  std::uint64_t decoding = std::max(shown, 8 * kMiB) *
                               (std::uint64_t(upload_queue.size_approx()) + in.decode_workers + in.fill_extras_running) +
                           in.pipette_bytes + in.gpu_yuv_staging_bytes;
  DiskCache* disk = g_disk_cache.load();
  counted[3] = disk ? disk->pending_bytes() : 0;
  counted[4] = g_gpu_shares_ram.load() ? in.gpu_shared_bytes : 0;
  counted[5] = in.raw_thumbnail_bytes;
  counted[6] = in.contact_sheet_bytes;
  std::uint64_t anon = 0, rss = 0;
  // If the process figures can't be read, the process globals keep their last values, the decoding
  // estimate stands unchecked and slot 7 stays 0.
  if (ProcessMemoryNow(anon, rss)) {
    g_mem_process_resident_bytes = rss;
    g_mem_process_private_bytes = anon;
    g_mem_process_counted_bytes = anon;
    g_mem_process_peak_private_bytes = std::max(g_mem_process_peak_private_bytes, anon);
    g_mem_process_peak_counted_bytes = std::max(g_mem_process_peak_counted_bytes, anon);
    const std::uint64_t sum = counted[0] + counted[1] + counted[3] + counted[5] + counted[6];
    // The estimate may not exceed what the measured slots leave of private memory. With 10 GiB
    // private and 8 GiB measured, an estimate of 3 GiB is cut to 2 and slot 7 is 0; an estimate of
    // 1 GiB stays and slot 7 gets the other 1. Slot 4 takes no part in this sum.
    if (sum < anon) {
      decoding = std::min(decoding, anon - sum);
      counted[7] = anon - sum - decoding;
    } else {
      decoding = 0;
      counted[7] = 0;
    }
  }
  counted[2] = decoding;
  // From here the two tables differ: counted holds present use, while ledger raises some slots to
  // the room they may grow into, so that room is set aside before it is used.
  MemLedger ledger = counted;
  if (g_gpu_shares_ram.load()) {
    const std::uint64_t ceiling = MemoryCeilingDetail::Ceiling(g_ram_limit_gb.load(), g_total_ram_bytes.load());
    ledger[4] = std::max(ledger[4], std::min(ceiling / 8, g_vram_ring_budget_bytes.load()));
  }
  const std::uint64_t b = MemoryLedgerDetail::SpillBudget(g_cache_allowance_bytes.load());
  ledger[1] = std::max(ledger[1], b);
  ledger[3] = std::max(ledger[3], b);
  if (disk) disk->set_pending_limit(b);
  {
    std::lock_guard<std::mutex> lock(g_mem_ledger_mut);
    g_mem_ledger = ledger;
    g_mem_ledger_counted = counted;
  }

  std::string text;
  {
    std::ifstream f("/proc/pressure/memory");
    if (f) {
      std::ostringstream ss;
      ss << f.rdbuf();
      text = ss.str();
    }
  }
  g_mem_psi = MemoryLedgerDetail::ParsePsi(text);
  const SystemMemoryFacts facts = [] {
    std::ifstream f("/proc/meminfo");
    if (!f) return SystemMemoryFacts{};
    std::ostringstream ss;
    ss << f.rdbuf();
    return SystemMemory::ParseMeminfo(ss.str());
  }();
  g_mem_info = MemInfo{facts.known, facts.total_bytes, facts.available_bytes};
  const int level = MemoryLedgerDetail::PressureLevel(g_mem_info, g_mem_psi);

  bool skip_pressure = false;
  // The pipette's decoder is given up before any cached frames. The pressure step is skipped for
  // this tick, so the cache is cut only if a later tick still finds pressure.
  if (level >= 1 && in.pipette_holds_decoder && in.release_pipette_decoder) {
    in.release_pipette_decoder("memory pressure");
    skip_pressure = true;
  }
  if (!skip_pressure) {
    const bool cut = MemoryLedgerDetail::PressureStep(g_mem_pressure, level, counted[0], in.ui_now_s);
    // The cap is published before the ceiling is applied below, and on ticks without a cut too,
    // which is how a lifted cap (0) gets out.
    g_mem_pressure_cap_bytes.exchange(g_mem_pressure.cap_bytes);
    if (cut) {
      LogMsg(std::string("[Memory] pressure ") + (level == 2 ? "severe" : "moderate") + ": the cache sheds to " +
             Six(double(g_mem_pressure.cap_bytes) / 1e9) + " GB (PSI some " + Six(g_mem_psi.some_avg10) +
             " %, full " + Six(g_mem_psi.full_avg10) + " %, available " +
             Six(double(g_mem_info.available_bytes) / 1e9) + " GB)");
      // The ceiling comes first so that heap memory freed by it can be among the pages malloc_trim
      // hands back to the kernel.
      ApplyMemoryCeiling(cache, false);
      ::malloc_trim(0);
    }
  }

  // Said once, until g_precache_ceiling_said is cleared elsewhere. The cache counts as full at 97
  // % because the next frame may not fit in the remainder. With 10 clips wanted and 3 missing, the
  // text reads "7 of 10".
  if (g_precache_whole_playlist && !g_precache_ceiling_said && in.precache_counts && cache) {
    std::uint64_t wanted = 0, missing = 0;
    if (in.precache_counts(wanted, missing) && missing > 0) {
      const std::uint64_t max = cache->get_max_bytes();
      if (max != 0 && double(cache->used_bytes()) >= 0.97 * double(max)) {
        g_precache_ceiling_said = true;
        const std::string t = "Memory ceiling reached: " + std::to_string(wanted - missing) + " of " +
                              std::to_string(wanted) + " clips are entirely in RAM, the others play from disk";
        if (in.notify) in.notify(t);
        LogMsg("[Memory] precache whole playlist: " + t);
      }
    }
  }
  ApplyMemoryCeiling(cache, true);
}
