// The desktop's light or dark preference. The queries run outside programs
// with a fixed argument vector (never a shell), each limited to one second
// and 255 bytes of output; the calling thread waits, so the player asks
// from a worker (SystemThemeQuery).
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Runs argv[0] (searched on PATH) with stdin and stderr on /dev/null and
// returns at most `max_bytes` of its standard output. The child is killed
// after `timeout_s`. Empty when it could not be started.
std::string RunForOutput(const std::vector<std::string>& argv, double timeout_s, std::size_t max_bytes);

// The portal's "color-scheme" answer: the first "uint32 " followed by
// exactly one digit; "1" dark, "2" light, anything else 0.
int PortalColorSchemeAnswer(const std::string& output);
// GNOME's "color-scheme": "'prefer-dark'" 1, "'prefer-light'" 2, else 0.
int GsettingsColorSchemeAnswer(const std::string& output);

// 0 no preference found, 1 dark, 2 light. Blocks for up to about 2 s.
int ReadSystemTheme();

// One ReadSystemTheme at a time on a worker named "vp-theme-query".
class SystemThemeQuery {
 public:
  ~SystemThemeQuery();
  // Starts a query unless one is running; returns -1 while the answer is
  // not in yet, else the answer of the finished query (and forgets it).
  int Poll();
  // Starts (if needed) and waits for the answer.
  int Wait();

 private:
  void Start();
  std::thread worker_;
  std::atomic<int> answer_{-1};
  bool running_ = false;
};
