#include "app/core/log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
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

struct LogState {
  std::mutex mut;  // g_log_mut: not recursive; nothing inside LogMsg may log
  std::ofstream out;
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

bool Healthy(const std::ofstream& out) { return out.is_open() && !out.fail() && !out.bad(); }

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
    s.out.setstate(std::ios::failbit);  // no profile folder: standard output and console only
    return;
  }
  s.log_path = dir + "/player_debug.log";
  RotateIfLarger(s.log_path);
  s.out.open(s.log_path, std::ios::out | std::ios::app | std::ios::binary);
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

  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);

  char hhmmss[9];
  FormatClock(std::time(nullptr), hhmmss);
  ToConsole(s, logdetail::ConsoleCopyOf(text), t_log_line_is_trace, hhmmss);

  const auto now = std::chrono::steady_clock::now();
  const bool flush_due = now - s.last_flush > kFlushInterval;
  if (Healthy(s.out)) {
    s.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    s.out.put('\n');
    s.written_since_check += text.size() + 1;
    if (flush_due) {
      s.out.flush();
      std::fflush(stdout);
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
          s.out.clear();
          s.out.open(s.log_path, std::ios::out | std::ios::app | std::ios::binary);
        }
      }
    }
  } else if (flush_due) {
    // Without a file, standard output is still pushed out at the same pace.
    std::fflush(stdout);
    s.last_flush = now;
  }
}

}  // namespace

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
  if (Healthy(s.out)) s.out.flush();
  std::fflush(stdout);
}

void FlushLogBlocking() {
  LogState& s = L();
  std::lock_guard<std::mutex> lock(s.mut);
  if (Healthy(s.out)) s.out.flush();
  std::fflush(stdout);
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
  if (s.out.is_open()) s.out.close();
  s.out = std::ofstream();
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
