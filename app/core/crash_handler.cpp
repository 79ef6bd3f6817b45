/*
 * Writes a report and a log line when a fatal signal hits, then lets the signal end the process.
 * Installation does what needs the heap: it puts the paths and the version into static buffers,
 * prunes old reports and registers the handler. The handler works from those buffers, formats by
 * hand into stack arrays and writes through descriptors. The helpers it calls for date, file name
 * and signal name must keep to that too, while PruneReports allocates and belongs to installation.
 */
#include "app/core/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

bool g_crash_installed = false;
CrashLogFlush g_crash_log_flush = nullptr;
char g_crash_dir[1024];
char g_crash_log_path[1024];
char g_crash_version[64];
// A stack of its own lets the handler run even when the thread's stack has overflowed.
alignas(16) char g_crash_alt_stack[65536];

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Cuts longer text at `size` - 1 bytes; `size` must be at least 1.
void CopyBounded(char* out, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// write may take only part of the text, so the loop goes on from there; an error or a zero ends it
// silently.
void WriteAll(int fd, const char* text, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// Digits by hand: no library formatting inside the handler.
void WriteUnsigned(int fd, unsigned long long v, unsigned base) {
  static const char kDigits[] = "0123456789abcdef";
  // A 64-bit value needs at most 20 decimal digits; they are filled in from the end.
  char buf[24];
  int i = 24;
  do {
    buf[--i] = kDigits[v % base];
    v /= base;
  } while (v != 0 && i > 0);
  WriteAll(fd, buf + i, static_cast<std::size_t>(24 - i));
}

void WriteSigned(int fd, long long v) {
  if (v < 0) {
    WriteAll(fd, "-", 1);
    // Negating v + 1 keeps the lowest long long from overflowing: -5 gives 4, then 5.
    WriteUnsigned(fd, static_cast<unsigned long long>(-(v + 1)) + 1, 10);
  } else {
    WriteUnsigned(fd, static_cast<unsigned long long>(v), 10);
  }
}

// Needs room for the text and its NUL; when it does not fit, `out` stays as it was.
bool Append(char* out, std::size_t size, std::size_t& at, const char* text) {
  const std::size_t n = std::strlen(text);
  if (at + n >= size) return false;
  std::memcpy(out + at, text, n);
  at += n;
  out[at] = '\0';
  return true;
}

}  // namespace

// Has external linkage and is not const, so the compiler cannot take it for null and drop the
// write.
int* g_self_crash_target = nullptr;

namespace crash_detail {

CivilTime CivilFromSeconds(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division rounds toward zero, so earlier times are moved down a day: -1 becomes day -1 at
  // 23:59:59.
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  // Counts days from 1 March of year 0 in eras of 400 years (146097 days), which puts the leap day
  // at the end of a year. Second 0 gives era 4, yoe 369, doy 306 and mp 10: 1 January of 369 +
  // 1600 + 1 = 1970.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  CivilTime t;
  t.year = yoe + era * 400 + (m <= 2 ? 1 : 0);
  t.month = m;
  t.day = d;
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest % 3600 / 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

bool ReportName(char* out, std::size_t size, const CivilTime& t, const char* version) {
  std::size_t at = 0;
  out[0] = '\0';
  char stamp[32];
  std::size_t k = 0;
  // Digits come out lowest first, are padded with zeros and then copied in reverse: month 3
  // becomes "03".
  const auto put = [&](std::int64_t v, int width) {
    char digits[20];
    int n = 0;
    std::uint64_t u = v < 0 ? 0 : static_cast<std::uint64_t>(v);
    do {
      digits[n++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0 && n < 20);
    while (n < width) digits[n++] = '0';
    while (n > 0 && k + 1 < sizeof stamp) stamp[k++] = digits[--n];
  };
  put(t.year, 4);
  put(t.month, 2);
  put(t.day, 2);
  stamp[k++] = '-';
  put(t.hour, 2);
  put(t.minute, 2);
  put(t.second, 2);
  stamp[k] = '\0';
  if (!Append(out, size, at, "crash-") || !Append(out, size, at, stamp) || !Append(out, size, at, "-") ||
      !Append(out, size, at, version) || !Append(out, size, at, ".txt"))
    return false;
  // Starts after the fixed "crash-". A "/" left in the version would point into another folder:
  // "1.2/b" becomes "1.2_b".
  for (std::size_t i = 6; i < at; ++i) {
    const char c = out[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) out[i] = '_';
  }
  return true;
}

const char* SignalName(int sig) {
  switch (sig) {
    case 4: return "SIGILL";
    case 6: return "SIGABRT";
    case 7: return "SIGBUS";
    case 8: return "SIGFPE";
    case 11: return "SIGSEGV";
    default: return "signal";
  }
}

void PruneReports(const std::string& dir, std::size_t keep) {
  std::error_code ec;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    const std::string name = it->path().filename().string();
    if (name.rfind("crash-", 0) == 0) names.push_back(name);
  }
  // The stamp has a fixed width, so name order is time order, oldest first. With 7 names and
  // `keep` 5 the first two go.
  std::sort(names.begin(), names.end());
  if (names.size() <= keep) return;
  for (std::size_t i = 0; i + keep < names.size(); ++i) std::filesystem::remove(dir + "/" + names[i], ec);
}

}  // namespace crash_detail

extern "C" void VestrelPosixCrashHandler(int sig, siginfo_t* info, void*) {
  static int in_handler = 0;
  // Another of these signals while the handler works ends the process at once instead of starting
  // a second report.
  if (in_handler) _exit(128 + sig);
  in_handler = 1;
  if (g_crash_log_flush) g_crash_log_flush();
  const std::time_t now = std::time(nullptr);
  const crash_detail::CivilTime t = crash_detail::CivilFromSeconds(static_cast<std::int64_t>(now));
  char name[256];
  // 1023 bytes of folder, a slash, 255 of name and the NUL make exactly 1280.
  char path[1280];
  bool have_path = crash_detail::ReportName(name, sizeof name, t, g_crash_version);
  if (have_path) {
    std::size_t at = 0;
    path[0] = '\0';
    have_path = Append(path, sizeof path, at, g_crash_dir) && Append(path, sizeof path, at, "/") &&
                Append(path, sizeof path, at, name);
  }
  const char* signame = crash_detail::SignalName(sig);
  if (have_path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      WriteText(fd, "Vestrel Review ");
      WriteText(fd, g_crash_version);
      WriteText(fd, " crashed\nsignal: ");
      WriteText(fd, signame);
      WriteText(fd, " (");
      WriteSigned(fd, sig);
      WriteText(fd, ")\nfault address: 0x");
      WriteUnsigned(fd, info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0ull, 16);
      WriteText(fd, "\nsignal code: ");
      WriteSigned(fd, info ? info->si_code : 0);
      WriteText(fd, "\nbacktrace:\n");
      void* frames[64];
      const int n = backtrace(frames, 64);
      // Writes straight to the descriptor; backtrace_symbols would call malloc, whose lock the
      // crashed code may hold.
      backtrace_symbols_fd(frames, n, fd);
      WriteText(fd, "\n");
      ::close(fd);
    }
  }
  const int log = ::open(g_crash_log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (log >= 0) {
    WriteText(log, "[Crash] ");
    WriteText(log, signame);
    if (have_path) {
      WriteText(log, " -- report written to ");
      WriteText(log, path);
    } else {
      WriteText(log, " -- no report written; path too long");
    }
    WriteText(log, "\n");
    ::close(log);
  }
  // The signal is blocked while its handler runs, so this one waits for the return. SA_RESETHAND
  // has restored the default action by then, and that ends the process.
  raise(sig);
}

void InstallCrashHandler(const std::string& profile_dir, const std::string& version, CrashLogFlush flush) {
  if (g_crash_installed) return;
  g_crash_installed = true;
  g_crash_log_flush = flush;
  const std::string dir = profile_dir + "/crashes";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  CopyBounded(g_crash_dir, sizeof g_crash_dir, dir);
  CopyBounded(g_crash_log_path, sizeof g_crash_log_path, profile_dir + "/player_debug.log");
  CopyBounded(g_crash_version, sizeof g_crash_version, version.empty() ? std::string("unknown") : version);
  // Pruning happens only here, so a sixth report can stay until the next start.
  crash_detail::PruneReports(dir, 5);
  stack_t ss{};
  ss.ss_sp = g_crash_alt_stack;
  ss.ss_size = sizeof g_crash_alt_stack;
  ss.ss_flags = 0;
  // Holds for the calling thread alone, not for threads that already run or start later.
  sigaltstack(&ss, nullptr);
  // Comes after the buffers are filled, since a signal may arrive as soon as the first one is
  // registered.
  for (const int sig : kSignals) {
    struct sigaction action {};
    action.sa_sigaction = &VestrelPosixCrashHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
  // The first backtrace may load the unwinder and allocate: not in the handler.
  void* warm[4];
  (void)backtrace(warm, 4);
}

// Other text turns the handler off, "00" and "false" included.
bool CrashHandlerWanted(const char* no_crash_handler) {
  return no_crash_handler == nullptr || no_crash_handler[0] == '\0' || std::strcmp(no_crash_handler, "0") == 0;
}

// The crash on purpose must reach the player's own handler in the sanitizer
// builds too, not the sanitizers' reports.
__attribute__((noinline, no_sanitize("undefined"), no_sanitize("address"))) void TriggerSelfCrash() {
  volatile int* target = g_self_crash_target;
  *target = 42;
}
