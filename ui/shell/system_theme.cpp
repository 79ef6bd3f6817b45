/*
 * Finds the desktop's light or dark preference by running command-line tools and reading their
 * printed answers. RunForOutput starts a child, collects its output up to a time and size limit
 * and reaps it; two small parsers turn the text into 0, 1 or 2. SystemThemeQuery runs this on a
 * worker thread and hands the result over through an atomic, where -1 means not in yet. Its other
 * members are unlocked, so one thread should own the object.
 */
#include "ui/shell/system_theme.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

#include "app/core/thread_names.h"

extern char** environ;

std::string RunForOutput(const std::vector<std::string>& argv, double timeout_s, std::size_t max_bytes) {
  if (argv.empty()) return std::string();
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy dup2 makes on
  // descriptor 1 stays open across exec.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::string();
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read would never report the end of the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::string();
  }
  std::string out;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(timeout_s * 1000.0));
  bool timed_out = false;
  char buf[256];
  while (out.size() < max_bytes) {
    // Worked out afresh on each pass, so the limit covers the whole run and not each read.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int pr = poll(&p, 1, static_cast<int>(left));
    if (pr < 0 && errno == EINTR) continue;
    if (pr <= 0) {
      timed_out = pr == 0;
      break;
    }
    const std::size_t want = std::min(sizeof buf, max_bytes - out.size());
    const ssize_t n = read(fds[0], buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // A child that is still running (too slow, or more output than we read)
  // is not waited for beyond the limit.
  int status = 0;
  // WNOHANG returns 0 while the child still runs. If it reaps the child here, the loop below fails
  // with ECHILD and ends; otherwise that loop collects the child, leaving no zombie.
  if (timed_out || waitpid(pid, &status, WNOHANG) == 0) kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return out;
}

// "uint32 1" gives 1, while "uint32 12" gives 0 because a second digit follows.
int PortalColorSchemeAnswer(const std::string& output) {
  const std::size_t at = output.find("uint32 ");
  if (at == std::string::npos) return 0;
  const std::size_t d = at + 7;
  if (d >= output.size() || !std::isdigit(static_cast<unsigned char>(output[d]))) return 0;
  if (d + 1 < output.size() && std::isdigit(static_cast<unsigned char>(output[d + 1]))) return 0;
  if (output[d] == '1') return 1;
  if (output[d] == '2') return 2;
  return 0;
}

int GsettingsColorSchemeAnswer(const std::string& output) {
  if (output.find("'prefer-dark'") != std::string::npos) return 1;
  if (output.find("'prefer-light'") != std::string::npos) return 2;
  return 0;
}

// The second program runs only when the portal gives no preference.
int ReadSystemTheme() {
  const int portal = PortalColorSchemeAnswer(
      RunForOutput({"gdbus", "call", "--session", "--timeout", "1", "--dest", "org.freedesktop.portal.Desktop",
                    "--object-path", "/org/freedesktop/portal/desktop", "--method",
                    "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance", "color-scheme"},
                   1.0, 255));
  if (portal != 0) return portal;
  return GsettingsColorSchemeAnswer(
      RunForOutput({"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"}, 1.0, 255));
}

// Destroying a joinable std::thread ends the program, and the worker writes to this object, so
// destruction waits for it.
SystemThemeQuery::~SystemThemeQuery() {
  if (worker_.joinable()) worker_.join();
}

void SystemThemeQuery::Start() {
  if (running_) return;
  if (worker_.joinable()) worker_.join();
  // Reset before the thread starts, so a quick answer cannot be overwritten.
  answer_.store(-1);
  running_ = true;
  worker_ = ThreadNames::StartNamedThread("vp-theme-query", [this] { answer_.store(ReadSystemTheme()); });
}

// After an answer is returned, the next call starts a new query.
int SystemThemeQuery::Poll() {
  if (!running_) {
    Start();
    return -1;
  }
  const int a = answer_.load();
  if (a < 0) return -1;
  running_ = false;
  worker_.join();
  return a;
}

// Start does nothing while a query runs, so this then joins that one.
int SystemThemeQuery::Wait() {
  Start();
  worker_.join();
  running_ = false;
  return answer_.load();
}
