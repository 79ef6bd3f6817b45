#include "app/startup.h"

#include <malloc.h>

#include <algorithm>

namespace Startup {

namespace {
constexpr std::uint64_t kGiB = 1ull << 30;
}

bool TuneAllocator() {
  bool ok = mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024) == 1;
  ok = mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024) == 1 && ok;
  ok = mallopt(M_ARENA_MAX, 4) == 1 && ok;
  return ok;
}

bool SingleShotLaunch(const std::vector<std::string>& args) {
  bool single = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--singleshot-child") return false;
    if (args[i] == "--singleshot") single = true;
  }
  return single;
}

bool HeadlessExportRequested(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--export") return true;
  return false;
}

bool CrashHandlerWanted(const char* value) {
  if (!value || !*value) return true;
  return std::string(value) == "0";
}

std::uint64_t RamCacheLimitBytes(std::uint64_t hard_ceiling, std::int32_t ram_limit_gb) {
  const std::uint64_t limit = ram_limit_gb > 0 ? std::uint64_t(ram_limit_gb) * kGiB : 0;
  return std::min(hard_ceiling, limit);
}

int SequenceDecodeWorkers(int hardware_threads) {
  return std::clamp(hardware_threads - 2, 4, 24);
}

int ContactSheetWorkers(int processors, std::uint64_t ram_bytes) {
  int n = processors >= 4 ? processors / 2 : 2;
  n = std::min(n, 6);
  if (ram_bytes == 0) return n;
  const std::uint64_t with_margin = ram_bytes + 2 * kGiB;
  if (with_margin < 8 * kGiB) return 1;
  return std::min<int>(n, static_cast<int>(with_margin / (4 * kGiB)));
}

}  // namespace Startup
