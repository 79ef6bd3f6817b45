// Relief after a refused allocation (the RAM cache gives memory back, the
// refused thread pauses) and the per-frame memory ledger with the kernel's
// memory-pressure watch.
#pragma once

#include <cstdint>
#include <string>

class RAMCache;
class MemoryPool;

namespace MemoryRelief {

// The relief the player registers through app/core's SetMemoryReliefHandler.
void RelieveForCache(const std::string& tag, int frame, const std::string& path, std::uint64_t shown_frame_bytes);
// Registers RelieveForCache as the process's handler.
void InstallCacheRelief();

struct Streak {
  std::uint64_t progress = 0;
  std::int64_t last_ms = -1000000;
  std::int32_t count = 0;
};
struct Pace {
  std::int64_t since_ms = 0;
  std::int64_t last_ms = -1000000;
  std::int64_t interval_ms = 0;
};
struct StreakStep {
  bool relieve = false;
  int pause_ms = 0;
  bool stuck_line = false;
};

// One refusal of a thread whose progress counter reads `progress` at `now`.
StreakStep NextStreakStep(Streak& s, std::uint64_t progress, std::int64_t now_ms);
// Whether the pace lets a relief through at `now`.
bool PaceLetsThrough(Pace& p, std::int64_t now_ms);
// The bytes asked of the cache: max(8 x the shown frame, 512 MiB).
std::uint64_t AskBytes(std::uint64_t shown_frame_bytes);

void SetClockForTests(std::int64_t (*now_ms)());
void SetSleepForTests(void (*sleep_ms)(int));
void ResetPaceForTests();

}  // namespace MemoryRelief

struct MemPsi {
  bool present = false;
  double some_avg10 = 0, some_avg60 = 0, full_avg10 = 0, full_avg60 = 0;
};
struct MemInfo {
  bool known = false;
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};
struct MemPressure {
  std::uint64_t cap_bytes = 0;
  double last_shed_s = -1e9;
  double calm_since_s = -1;
  std::uint64_t sheds = 0;
  std::int32_t level = 0;  // 0 none, 1 moderate, 2 severe
};

extern MemPsi g_mem_psi;
extern MemInfo g_mem_info;
extern MemPressure g_mem_pressure;
extern std::uint64_t g_mem_process_resident_bytes;
extern std::uint64_t g_mem_process_private_bytes;
extern std::uint64_t g_mem_process_counted_bytes;
extern std::uint64_t g_mem_process_peak_private_bytes;
extern std::uint64_t g_mem_process_peak_counted_bytes;
extern bool g_precache_whole_playlist;
extern bool g_precache_ceiling_said;

// What the ledger reads from the layers above (the main loop fills it; the
// fields it does not know stay 0).
struct LedgerInputs {
  std::uint64_t decode_workers = 0;
  std::uint64_t fill_extras_running = 0;
  std::uint64_t pipette_bytes = 0;
  std::uint64_t gpu_yuv_staging_bytes = 0;
  std::uint64_t gpu_shared_bytes = 0;  // VRAM ring, YUV and ProRes routes, decode engine (not NVDEC)
  std::uint64_t raw_thumbnail_bytes = 0;
  std::uint64_t contact_sheet_bytes = 0;
  double ui_now_s = 0;
  bool pipette_holds_decoder = false;
  void (*release_pipette_decoder)(const char* reason) = nullptr;
  // Whole-playlist precache: rows wanted and rows not entirely resident.
  bool (*precache_counts)(std::uint64_t& wanted, std::uint64_t& missing) = nullptr;
  void (*notify)(const std::string& text) = nullptr;
};

void MemoryLedgerTick(RAMCache* cache, MemoryPool* pool, std::uint64_t shown_frame_bytes, const LedgerInputs& in);

namespace MemoryLedgerDetail {
MemPsi ParsePsi(const std::string& text);
int PressureLevel(const MemInfo& info, const MemPsi& psi);
// One tick of the pressure state; true when it cut the cache this tick.
bool PressureStep(MemPressure& p, int level, std::uint64_t cache_bytes, double now_s);
std::uint64_t SpillBudget(std::uint64_t allowance);
}  // namespace MemoryLedgerDetail
