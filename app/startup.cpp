/*
 * Turns command-line arguments, an environment value and machine facts into start-up decisions,
 * and prepares the profile's layout files. The rules in the first part depend only on their
 * arguments, apart from the allocator tuning, which changes the whole process. The layout
 * migration works on disk and reports whether a fresh arrangement has to be built.
 */
#include "app/startup.h"

#include <malloc.h>

#include <algorithm>

namespace Startup {

namespace {
constexpr std::uint64_t kGiB = 1ull << 30;
}

bool TuneAllocator() {
  bool ok = mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024) == 1;
  // The call stands left of && so that it still runs after an earlier refusal.
  ok = mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024) == 1 && ok;
  ok = mallopt(M_ARENA_MAX, 4) == 1 && ok;
  return ok;
}

bool SingleShotLaunch(const std::vector<std::string>& args) {
  bool single = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The child flag wins wherever it stands: "--singleshot --singleshot-child" gives false.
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
  // Widening before the multiplication keeps large GiB values from overflowing 32 bits; zero or a
  // negative setting gives a limit of 0.
  const std::uint64_t limit = ram_limit_gb > 0 ? std::uint64_t(ram_limit_gb) * kGiB : 0;
  return std::min(hard_ceiling, limit);
}

int SequenceDecodeWorkers(int hardware_threads) {
  // 4 threads give 4 workers, 16 give 14 and 32 give 24.
  return std::clamp(hardware_threads - 2, 4, 24);
}

int ContactSheetWorkers(int processors, std::uint64_t ram_bytes) {
  int n = processors >= 4 ? processors / 2 : 2;
  n = std::min(n, 6);
  if (ram_bytes == 0) return n;
  const std::uint64_t with_margin = ram_bytes + 2 * kGiB;
  if (with_margin < 8 * kGiB) return 1;
  // With 8 processors n is 4; 8 GiB of RAM plus the 2 GiB margin allows 10 / 4 = 2 workers, and 16
  // GiB allows 4.
  return std::min<int>(n, static_cast<int>(with_margin / (4 * kGiB)));
}

}  // namespace Startup

#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/core/atomic_file.h"

namespace Startup {

namespace {
bool MissingOrEmpty(const std::filesystem::path& p) {
  std::error_code ec;
  return !std::filesystem::is_regular_file(p, ec) || std::filesystem::file_size(p, ec) == 0;
}
}  // namespace

bool MigrateLayoutFiles(const std::string& profile_dir) {
  namespace fs = std::filesystem;
  const fs::path dir(profile_dir);
  const fs::path ini = dir / "imgui.ini";
  const fs::path def = dir / "default_layout.txt";
  const fs::path marker = dir / "layout_migrated_v9.txt";
  bool rebuild = false;
  std::error_code ec;
  if (!fs::exists(marker, ec)) {
    // Both files go, so the restore step below finds no "default_layout.txt" in the run that
    // migrates.
    fs::remove(ini, ec);
    fs::remove(def, ec);
    WriteFileAtomic(marker.string(), "migrated_v9", nullptr);
    rebuild = true;
  }
  if (MissingOrEmpty(ini) && fs::is_regular_file(def, ec)) {
    std::ifstream in(def);
    std::string saved;
    std::getline(in, saved);
    // getline removes only the line feed; a carriage return left by a CRLF file would spoil the
    // path.
    if (!saved.empty() && saved.back() == '\r') saved.pop_back();
    if (!saved.empty() && fs::is_regular_file(saved, ec)) {
      std::string bytes;
      if (ReadWholeFile(saved, &bytes, nullptr)) WriteFileAtomic(ini.string(), bytes, nullptr);
    }
  }
  // Checked after the copy, so a restore that left no layout also asks for a rebuild.
  if (MissingOrEmpty(ini)) rebuild = true;
  return rebuild;
}

}  // namespace Startup
