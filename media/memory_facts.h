// What Linux says about memory: total and available RAM, this process's
// resident and anonymous memory, the largest other program, and the text of
// the memory log lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct SystemMemoryFacts {
  bool known = false;
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
  std::uint64_t commit_limit_bytes = 0;
  std::uint64_t commit_free_bytes = 0;
};

extern std::atomic<std::uint64_t> g_total_ram_bytes;
extern std::atomic<bool> g_ram_simulated;
extern std::mutex g_system_memory_mut;
extern SystemMemoryFacts g_system_memory;         // under g_system_memory_mut
extern std::uint64_t g_system_margin_bytes;       // under g_system_memory_mut
extern std::atomic<std::uint64_t> g_out_of_memory_refusals;

// sysinfo's total, or 16 GiB when it fails.
std::uint64_t GetTotalPhysicalRAM();
// The total after VP_SIMULATED_RAM_GB (decimal GB, used when >= 1 and below
// the real total); `simulated` tells whether it applied.
std::uint64_t SimulatedTotal(std::uint64_t real_total, const char* env_value, bool& simulated);

bool ProcessMemoryNow(std::uint64_t& anon_bytes, std::uint64_t& resident_bytes);
SystemMemoryFacts ReadSystemMemory();

namespace SystemMemory {

struct LineInput {
  std::uint64_t cache_bytes = 0;
  std::uint64_t cache_ceiling_bytes = 0;
  std::uint64_t system_cap_bytes = ~0ull;
  std::uint64_t process_bytes = 0;
  SystemMemoryFacts system;
  std::uint64_t margin_bytes = 0;
  std::uint64_t refused_allocations = 0;
};

std::string Gb(std::uint64_t bytes);  // units of 2^30, "%.1f"
std::string MemoryLine(const LineInput& in);

// Pure steps of the readings, for the tests.
SystemMemoryFacts ParseMeminfo(const std::string& text);
bool ParseProcStatus(const std::string& text, std::uint64_t& anon, std::uint64_t& resident);
SystemMemoryFacts ApplySimulatedRam(SystemMemoryFacts f, bool simulated, std::uint64_t simulated_total);
// C = simulated commit bytes (0 off), anon = the process's anonymous bytes.
SystemMemoryFacts ApplySimulatedCommit(SystemMemoryFacts f, std::uint64_t c, std::uint64_t anon);
std::uint64_t SimulatedCommitBytes(const char* env_value);

}  // namespace SystemMemory

namespace ProcessRamScan {

struct Proc {
  std::uint64_t pid = 0;
  std::string name;
  std::uint64_t rss_bytes = 0;
};
struct LargestProgram {
  std::string name;
  std::uint64_t bytes = 0;
};

std::vector<Proc> ReadProcesses();
LargestProgram Largest(const std::vector<Proc>& procs, std::uint64_t self_pid);
// The last finished scan; starts a background scan ("vp-ramscan") at most
// every 2 s, one at a time.
LargestProgram LargestProgramNow();
// Scans started so far.
std::uint64_t ScansStarted();

}  // namespace ProcessRamScan
