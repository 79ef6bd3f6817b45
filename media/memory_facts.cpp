/*
 * Reads memory figures from sysinfo and the text files under /proc, and lets environment variables
 * pretend a smaller machine. ReadSystemMemory chains the steps: parse, shrink to the simulated
 * RAM, then apply the simulated commit limit, which is the one source of the commit fields here.
 * It relies on g_total_ram_bytes and g_ram_simulated having been set at start-up.
 * LargestProgramNow works apart from this, answering from the last finished scan while a detached
 * thread walks the processes.
 */
#include "media/memory_facts.h"

#include <dirent.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "app/core/thread_names.h"

std::atomic<std::uint64_t> g_total_ram_bytes{0};
std::atomic<bool> g_ram_simulated{false};
std::mutex g_system_memory_mut;
SystemMemoryFacts g_system_memory;
std::uint64_t g_system_margin_bytes = 0;
std::atomic<std::uint64_t> g_out_of_memory_refusals{0};

namespace {

constexpr std::uint64_t kGiB = 1ull << 30;

// The skip is the length of the label, such as 9 for "MemTotal:". strtoull passes over the blanks
// that follow and stops at the unit, so callers multiply the kB figure by 1024.
std::uint64_t NumberAfter(const std::string& line, std::size_t skip) {
  if (line.size() <= skip) return 0;
  return std::strtoull(line.c_str() + skip, nullptr, 10);
}

bool ReadWhole(const char* path, std::string& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace

std::uint64_t GetTotalPhysicalRAM() {
  struct sysinfo si {};
  if (::sysinfo(&si) != 0) return 16 * kGiB;
  // totalram counts blocks of mem_unit bytes; both are widened first so that the product is formed
  // in 64 bits.
  return std::uint64_t(si.totalram) * std::uint64_t(si.mem_unit);
}

std::uint64_t SimulatedTotal(std::uint64_t real_total, const char* v, bool& simulated) {
  simulated = false;
  if (!v || !*v) return real_total;
  char* end = nullptr;
  const double gb = std::strtod(v, &end);
  // Written as a negation so that NaN is refused too. Text after the number is ignored, so "8GB"
  // reads as 8.
  if (end == v || !(gb >= 1.0)) return real_total;
  const std::uint64_t s = std::uint64_t(gb * double(kGiB));
  if (s >= real_total) return real_total;
  simulated = true;
  return s;
}

namespace SystemMemory {

std::string Gb(std::uint64_t bytes) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", double(bytes) / double(kGiB));
  return b;
}

SystemMemoryFacts ParseMeminfo(const std::string& text) {
  SystemMemoryFacts f;
  bool total = false, avail = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemTotal:", 0) == 0) {
      f.total_bytes = NumberAfter(line, 9) * 1024;
      total = true;
    } else if (line.rfind("MemAvailable:", 0) == 0) {
      f.available_bytes = NumberAfter(line, 13) * 1024;
      avail = true;
    }
  }
  // Both lines are required, because a total without the available bytes would look like a machine
  // with no free RAM.
  if (!total || !avail || f.total_bytes == 0) return SystemMemoryFacts{};
  f.known = true;
  return f;
}

bool ParseProcStatus(const std::string& text, std::uint64_t& anon, std::uint64_t& resident) {
  anon = resident = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("RssAnon:", 0) == 0) anon = NumberAfter(line, 8) * 1024;
    else if (line.rfind("VmRSS:", 0) == 0) resident = NumberAfter(line, 6) * 1024;
  }
  // One of the two figures is enough for success; the other then stays 0.
  return anon != 0 || resident != 0;
}

SystemMemoryFacts ApplySimulatedRam(SystemMemoryFacts f, bool simulated, std::uint64_t s) {
  if (!simulated || s == 0 || !f.known || f.total_bytes <= s) return f;
  const std::uint64_t t = f.total_bytes;
  // The bytes in use stay real and only the free part shrinks: 32 GiB with 20 available, simulated
  // as 16, has 12 in use and so 4 available. Use beyond the simulated total gives 0.
  const std::uint64_t used = t - std::min(f.available_bytes, t);
  f.available_bytes = used >= s ? 0 : s - used;
  f.total_bytes = s;
  if (f.commit_limit_bytes != 0) {
    const std::uint64_t d = t - s;
    f.commit_limit_bytes = f.commit_limit_bytes > d ? f.commit_limit_bytes - d : 0;
    f.commit_free_bytes = f.commit_free_bytes > d ? f.commit_free_bytes - d : 0;
  }
  return f;
}

std::uint64_t SimulatedCommitBytes(const char* v) {
  if (!v || !*v) return 0;
  char* end = nullptr;
  const double gb = std::strtod(v, &end);
  if (end == v || !(gb >= 1.0)) return 0;
  return std::uint64_t(gb * double(kGiB));
}

SystemMemoryFacts ApplySimulatedCommit(SystemMemoryFacts f, std::uint64_t c, std::uint64_t anon) {
  if (c == 0 || !f.known) return f;
  // With a simulated commit of 8 GiB and 3 GiB anonymous, 5 GiB are free.
  const std::uint64_t free = anon >= c ? 0 : c - anon;
  const bool had = f.commit_limit_bytes != 0;
  // A limit that is already there can only be tightened by the simulation, not raised.
  f.commit_limit_bytes = had ? std::min(f.commit_limit_bytes, c) : c;
  f.commit_free_bytes = had ? std::min(f.commit_free_bytes, free) : free;
  return f;
}

std::string MemoryLine(const LineInput& in) {
  std::string s = "[Memory] playing: cache " + Gb(in.cache_bytes) + " of " + Gb(in.cache_ceiling_bytes) + " GB";
  // All bits set means that no system cap has been set yet.
  if (in.system_cap_bytes != ~0ull) s += " (held by the system's margin)";
  s += ", process " + Gb(in.process_bytes) + " GB";
  if (in.system.known) {
    s += "; system: RAM free " + Gb(in.system.available_bytes) + " of " + Gb(in.system.total_bytes) + " GB";
    if (in.system.commit_limit_bytes != 0) {
      s += ", commit free " + Gb(in.system.commit_free_bytes) + " of " + Gb(in.system.commit_limit_bytes) + " GB";
    }
    s += ", margin " + Gb(in.margin_bytes) + " GB";
  }
  s += "; refused allocations " + std::to_string(in.refused_allocations);
  return s;
}

}  // namespace SystemMemory

bool ProcessMemoryNow(std::uint64_t& anon, std::uint64_t& resident) {
  anon = resident = 0;
  std::string text;
  if (!ReadWhole("/proc/self/status", text)) return false;
  return SystemMemory::ParseProcStatus(text, anon, resident);
}

SystemMemoryFacts ReadSystemMemory() {
  SystemMemoryFacts f;
  try {
    std::string text;
    if (!ReadWhole("/proc/meminfo", text)) return SystemMemoryFacts{};
    f = SystemMemory::ParseMeminfo(text);
  } catch (...) {
    return SystemMemoryFacts{};
  }
  // The RAM step comes before the commit step, since it lowers any commit fields it finds by the
  // RAM taken away and would shrink the simulated limit as well.
  f = SystemMemory::ApplySimulatedRam(f, g_ram_simulated.load(), g_total_ram_bytes.load());
  // Static, so the variable is read once; changing it later in the run has no effect.
  static const std::uint64_t c = SystemMemory::SimulatedCommitBytes(std::getenv("VP_SIMULATED_COMMIT_GB"));
  if (c == 0) return f;
  std::uint64_t anon = 0, rss = 0;
  // If this fails, anon stays 0 and the whole simulated commit counts as free.
  ProcessMemoryNow(anon, rss);
  return SystemMemory::ApplySimulatedCommit(f, c, anon);
}

namespace ProcessRamScan {

std::vector<Proc> ReadProcesses() {
  std::vector<Proc> out;
  DIR* d = ::opendir("/proc");
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const unsigned long long pid = std::strtoull(e->d_name, &end, 10);
    // Keeps the entries whose whole name is a number, which are the processes; "self" or "meminfo"
    // is passed over.
    if (pid == 0 || *end != '\0') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/status");
    // A process may end between the listing and this open, so a missing file is no error.
    if (!in) continue;
    Proc p;
    p.pid = pid;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("Name:", 0) == 0) {
        std::size_t i = 5;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        p.name = line.substr(i);
      } else if (line.rfind("VmRSS:", 0) == 0) {
        p.rss_bytes = NumberAfter(line, 6) * 1024;
      }
    }
    // Kernel threads have no VmRSS line and drop out here.
    if (p.rss_bytes != 0 && !p.name.empty()) out.push_back(std::move(p));
  }
  ::closedir(d);
  return out;
}

// Sums resident memory per program name, ignoring case: "Foo" with 300 MiB and "foo" with 200
// count as one program of 500, shown under the spelling met first. The calling process is skipped
// by pid, so a second instance of it still counts. An empty list gives an empty name and 0 bytes.
LargestProgram Largest(const std::vector<Proc>& procs, std::uint64_t self_pid) {
  std::map<std::string, LargestProgram> groups;
  for (const Proc& p : procs) {
    if (p.pid == self_pid || p.name.empty() || p.rss_bytes == 0) continue;
    std::string key = p.name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto [it, fresh] = groups.try_emplace(key, LargestProgram{p.name, 0});
    it->second.bytes += p.rss_bytes;
  }
  LargestProgram best;
  for (const auto& [k, g] : groups) {
    // The strict comparison keeps the first of equals, in the order of the lower-case names.
    if (g.bytes > best.bytes) best = g;
  }
  return best;
}

namespace {
// The mutex guards last, last_start and started; running is the gate that admits one scan at a
// time.
struct Watch {
  std::mutex mutex;
  LargestProgram last;
  std::atomic<bool> running{false};
  std::chrono::steady_clock::time_point last_start{};
  bool started = false;
  std::atomic<std::uint64_t> scans{0};
};
Watch& TheWatch() {
  static Watch* w = new Watch();  // scan threads may outlive static destruction
  return *w;
}
}  // namespace

// Does not wait for the scan it starts, so the first call usually returns an empty result and
// later calls one from an earlier scan.
LargestProgram LargestProgramNow() {
  Watch& w = TheWatch();
  const auto now = std::chrono::steady_clock::now();
  bool due;
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    due = !w.started || now - w.last_start >= std::chrono::seconds(2);
  }
  // The age is tested first, so a call that is not due leaves the flag alone. A scan longer than 2
  // s still blocks the next one through the flag.
  if (due && !w.running.exchange(true)) {
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.started = true;
      // Set before the thread starts, so a failed start is also retried only after 2 s.
      w.last_start = now;
    }
    try {
      // Capturing w by reference is sound for a detached thread because the Watch is never
      // destroyed.
      std::thread t = ThreadNames::StartNamedThread("vp-ramscan", [&w] {
        try {
          LargestProgram r = Largest(ReadProcesses(), std::uint64_t(::getpid()));
          std::lock_guard<std::mutex> lock(w.mutex);
          w.last = std::move(r);
        } catch (...) {
        }
        // Reached after success and failure alike; if the flag stayed set, no further scan could
        // start.
        w.running.store(false);
      });
      w.scans.fetch_add(1);
      t.detach();
    } catch (...) {
      // No thread exists to clear the flag when its start failed, so it is cleared here.
      w.running.store(false);
    }
  }
  std::lock_guard<std::mutex> lock(w.mutex);
  return w.last;
}

std::uint64_t ScansStarted() { return TheWatch().scans.load(); }

}  // namespace ProcessRamScan
