#include "app/core/log.h"
#include "app/core/log_signal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>

#include "app/core/profile.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kRotateAbove = 8388608;      // 8 MiB
constexpr std::uint64_t kSizeCheckAbove = 262144;     // 256 KiB
constexpr auto kFlushInterval = std::chrono::milliseconds(250);
constexpr size_t kConsoleLimit = 2048;
constexpr size_t kConsoleCap = 10000;

struct KeptLine {
  std::string copy;
  bool trace = false;
  char hhmmss[9] = {};
};

// Standard output is gathered here and written out at the flush pace; the
// crash handler writes what is left with write(2) alone, so the buffer is a
// plain array with an atomic fill mark rather than stdio's.
constexpr size_t kStdoutBuffer = 65536;
char g_stdout_buf[kStdoutBuffer];
std::atomic<size_t> g_stdout_used{0};

void WriteFully(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Set while the buffer is being written out, so a crash flush on another
// thread (or on this one, inside the write) leaves it alone instead of
// writing its lines twice. A lock-free flag: a signal handler may test it.
std::atomic<bool> g_stdout_writing{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free,
              "the crash flush reads these from a signal handler");

// Under the log lock.
void FlushStdoutBuffer() {
  std::fflush(stdout);  // whatever others printed through stdio goes first
  g_stdout_writing.store(true);
  const size_t n = g_stdout_used.load();
  WriteFully(STDOUT_FILENO, g_stdout_buf, n);
  g_stdout_used.store(0);
  g_stdout_writing.store(false);
}

// From a signal handler: write(2) of the lines already gathered, nothing
// else (no stdio, no lock, no allocation). Lines are appended to the buffer
// before its fill mark moves, so only whole lines are seen.
void WriteStdoutBufferFromSignal() {
  if (g_stdout_writing.exchange(true)) return;
  size_t n = g_stdout_used.load();
  if (n > kStdoutBuffer) n = kStdoutBuffer;
  WriteFully(STDOUT_FILENO, g_stdout_buf, n);
  g_stdout_used.store(0);
  g_stdout_writing.store(false);
}

// Under the log lock.
void ToStdout(const std::string& text) {
  const size_t need = text.size() + 1;
  if (g_stdout_used.load() + need > kStdoutBuffer) FlushStdoutBuffer();
  if (need > kStdoutBuffer) {
    const iovec parts[2] = {{const_cast<char*>(text.data()), text.size()}, {const_cast<char*>("\n"), 1}};
    ssize_t w;
    do {
      w = ::writev(STDOUT_FILENO, parts, 2);
    } while (w < 0 && errno == EINTR);
    if (w >= 0 && static_cast<size_t>(w) < need) {
      // A short write of a huge line: the rest goes out piece by piece.
      const size_t done = static_cast<size_t>(w);
      if (done < text.size()) WriteFully(STDOUT_FILENO, text.data() + done, text.size() - done);
      WriteFully(STDOUT_FILENO, "\n", 1);
    }
    return;
  }
  const size_t used = g_stdout_used.load();
  std::memcpy(g_stdout_buf + used, text.data(), text.size());
  g_stdout_buf[used + text.size()] = '\n';
  g_stdout_used.store(used + need);
}

// The log file: an append-only descriptor, every line written through.
struct LogFile {
  int fd = -1;
  bool failed = false;
  bool healthy() const { return fd >= 0 && !failed; }
  void open(const std::string& path) {
    close();
    failed = false;
    // A link planted in the profile is never written through, and a log
    // left readable by others by an older version is closed to them.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      failed = true;
      return;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd, st.st_mode & 0600);
  }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // One write per line, so lines of two processes sharing the file do not mix.
  void line(const std::string& text) {
    const iovec parts[2] = {{const_cast<char*>(text.data()), text.size()}, {const_cast<char*>("\n"), 1}};
    ssize_t w;
    do {
      w = ::writev(fd, parts, 2);
    } while (w < 0 && errno == EINTR);
    if (w < 0) {
      failed = true;
      return;
    }
    const size_t done = static_cast<size_t>(w);
    if (done < text.size() + 1) {
      if (done < text.size()) WriteFully(fd, text.data() + done, text.size() - done);
      WriteFully(fd, "\n", 1);
    }
  }
};

struct LogState {
  std::mutex mut;  // g_log_mut: not recursive; nothing inside LogMsg may log
  LogFile out;
  std::string log_path;
  bool tried_open = false;
  std::uint64_t written_since_check = 0;
  std::chrono::steady_clock::time_point last_flush{};  // clock zero: the first line flushes at once
  logdetail::ConsoleSink sink = nullptr;
  logdetail::ConsoleDropSink drops = nullptr;
  // Console lines logged before the inbox registered.
  std::deque<KeptLine> kept;
  std::uint64_t kept_dropped = 0;
};

// Never destroyed, so lines logged from static destructors still work.
LogState& L() {
  static LogState* s = new LogState;
  return *s;
}

thread_local bool t_log_line_is_trace = false;

bool Healthy(const LogFile& out) { return out.healthy(); }

void RotateIfLarger(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size <= kRotateAbove) return;
  fs::rename(path, path + ".1", ec);  // replaces an older ".1"; a failure keeps appending
}

void FlushAtExit() { FlushLog(); }

void OpenOnce(LogState& s) {
  s.tried_open = true;
  // The state is never destroyed, so nothing else would push out the last
  // lines of a process that returns from main.
  static const bool flush_registered = std::atexit(&FlushAtExit) == 0;
  (void)flush_registered;
  std::string dir;
  try {
    dir = GetUserDataDir();
  } catch (...) {
    s.out.failed = true;  // no profile folder: standard output and console only
    return;
  }
  s.log_path = dir + "/player_debug.log";
  RotateIfLarger(s.log_path);
  s.out.open(s.log_path);
  if (s.out.fd < 0 && errno == ELOOP) ToStdout("[Log] " + s.log_path + " is a link: the log is not written through it");
}

void FormatClock(std::time_t t, char out[9]) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) {
    std::snprintf(out, 9, "00:00:00");
    return;
  }
  const int h = tm.tm_hour < 0 ? 0 : (tm.tm_hour > 23 ? 23 : tm.tm_hour);
  const int m = tm.tm_min < 0 ? 0 : (tm.tm_min > 59 ? 59 : tm.tm_min);
  const int sec = tm.tm_sec < 0 ? 0 : (tm.tm_sec > 59 ? 59 : tm.tm_sec);
  std::snprintf(out, 9, "%02d:%02d:%02d", h, m, sec);
}

void ToConsole(LogState& s, std::string&& copy, bool trace, const char* hhmmss) {
  if (s.sink) {
    s.sink(std::move(copy), trace, hhmmss);
    return;
  }
  if (s.kept.size() >= kConsoleCap) {
    s.kept.pop_front();
    s.kept_dropped += 1;
  }
  KeptLine line;
  line.copy = std::move(copy);
  line.trace = trace;
  std::snprintf(line.hhmmss, sizeof line.hhmmss, "%s", hhmmss);
  s.kept.push_back(std::move(line));
}

void LogLocked(LogState& s, const std::string& text) {
  if (!s.tried_open) OpenOnce(s);

  ToStdout(text);

  char hhmmss[9];
  FormatClock(std::time(nullptr), hhmmss);
  ToConsole(s, logdetail::ConsoleCopyOf(text), t_log_line_is_trace, hhmmss);

  const auto now = std::chrono::steady_clock::now();
  const bool flush_due = now - s.last_flush > kFlushInterval;
  if (Healthy(s.out)) {
    s.out.line(text);
    s.written_since_check += text.size() + 1;
    if (flush_due) {
      FlushStdoutBuffer();
      s.last_flush = now;
      if (s.written_since_check > kSizeCheckAbove) {
        s.written_since_check = 0;
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(s.log_path, ec);
        if (!ec && size > kRotateAbove) {
          s.out.close();
          try {
            fs::rename(s.log_path, s.log_path + ".1", ec);
          } catch (...) {
          }
          s.out.open(s.log_path);
        }
      }
    }
  } else if (flush_due) {
    // Without a file, standard output is still pushed out at the same pace.
    FlushStdoutBuffer();
    s.last_flush = now;
  }
}

// The crash signals whose default action ends the process, with the actions
// they had before ours: the handler gives the signal back to them (a
// sanitizer's report, a core dump) once the log is out.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous_action[sizeof kCrashSignals / sizeof kCrashSignals[0]];
std::atomic<bool> g_crash_flush_installed{false};

// Only async-signal-safe calls: write(2), sigaction(2), raise(3).
void CrashFlush(int sig) {
  const int saved_errno = errno;
  WriteStdoutBufferFromSignal();
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    if (kCrashSignals[i] == sig) ::sigaction(sig, &g_previous_action[i], nullptr);
  }
  errno = saved_errno;
  // Blocked while this handler runs: delivered to the previous action as soon
  // as it returns (a fault would also strike again on the same instruction).
  ::raise(sig);
}

}  // namespace

void InstallLogCrashFlush() {
  if (g_crash_flush_installed.exchange(true)) return;
  for (size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    struct sigaction action {};
    action.sa_handler = &CrashFlush;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    ::sigaction(kCrashSignals[i], &action, &g_previous_action[i]);
  }
}

void LogMsg(const std::string& text) {
  LogState& s = L();
  try {
    std::lock_guard<std::mutex> lock(s.mut);
    try {
      LogLocked(s, text);
    } catch (...) {
      // A line the log could not write is lost; the caller never sees it fail.
    }
  } catch (...) {
  }
}

void LogTrace(const std::string& text) {
  if (!LogVerboseEnabled()) return;
  t_log_line_is_trace = true;
  LogMsg(text);
  t_log_line_is_trace = false;
}

bool LogVerboseEnabled() {
  static const bool enabled = logdetail::VerboseValueEnabled(std::getenv("VESTRELPLAYER_VERBOSE"));
  return enabled;
}

void FlushLog() {
  LogState& s = L();
  std::unique_lock<std::mutex> lock(s.mut, std::try_to_lock);
  if (!lock.owns_lock()) return;
  FlushStdoutBuffer();  // the file is written through already
}

void FlushLogFromSignal() {
  const int saved_errno = errno;
  WriteStdoutBufferFromSignal();  // the file is written through already
  errno = saved_errno;
}

void FlushLogBlocking() {
  LogState& s = L();
  std::lock_guard<std::mutex> lock(s.mut);
  FlushStdoutBuffer();
}

namespace logdetail {

void SetConsoleSink(ConsoleSink sink, ConsoleDropSink drops) {
  LogState& s = L();
  std::lock_guard<std::mutex> lock(s.mut);
  s.sink = sink;
  s.drops = drops;
  if (!sink) return;
  if (s.kept_dropped > 0 && drops) drops(s.kept_dropped);
  s.kept_dropped = 0;
  for (KeptLine& line : s.kept) sink(std::move(line.copy), line.trace, line.hhmmss);
  s.kept.clear();
}

std::string ConsoleCopyOf(const std::string& text) {
  std::string copy = text;
  if (!copy.empty() && copy.back() == '\r') copy.pop_back();
  if (copy.size() > kConsoleLimit) {
    size_t cut = kConsoleLimit - 3;  // 2,045
    while (cut > 0 && (static_cast<unsigned char>(copy[cut]) & 0xC0) == 0x80) --cut;
    copy.resize(cut);
    copy += "...";
  }
  return copy;
}

bool VerboseValueEnabled(const char* value) {
  return value != nullptr && value[0] != '\0' && std::string(value) != "0";
}

std::string ClockText(long long unix_seconds) {
  char buf[9];
  FormatClock(static_cast<std::time_t>(unix_seconds), buf);
  return buf;
}

void ResetForTests() {
  LogState& s = L();
  std::lock_guard<std::mutex> lock(s.mut);
  FlushStdoutBuffer();
  s.out.close();
  s.out.failed = false;
  s.log_path.clear();
  s.tried_open = false;
  s.written_since_check = 0;
  s.last_flush = {};
  s.kept.clear();
  s.kept_dropped = 0;
}

void ExpireFlushIntervalForTests() {
  LogState& s = L();
  std::lock_guard<std::mutex> lock(s.mut);
  s.last_flush = {};
}

}  // namespace logdetail
