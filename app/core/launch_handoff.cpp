/*
 * Decides at start-up what a launch becomes. HandLaunchToRunningPlayer parses the arguments,
 * applies the reasons to run alone, then tries the lock: the winner starts the server, and a loser
 * sends its files and links over the socket or waits for the place. The claim and the server are
 * process-wide globals, so they outlive the call, and the arrival hook must be set before it. The
 * remaining functions serve the close: they merge received batches, build the arguments for a new
 * player, start it and word the log line.
 */
#include "app/core/launch_handoff.h"

#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "app/core/launch_args.h"
#include "app/core/log.h"
#include "app/core/profile.h"
#include "app/core/singleshot.h"

bool g_open_in_running_player = true;
std::vector<std::string> g_launch_links;
bool g_instance_ipc_port_given = false;
int g_instance_ipc_port = 5556;
std::function<void()> g_instance_on_arrival;

namespace {

// Bounds one exchange on both sides: the server's connections and this launch's own sends.
constexpr int kExchangeTimeoutMs = 2000;
// Shorter than a normal exchange because the waiting loop cannot try the lock while a hand-over is
// in progress.
constexpr int kWaitHandOverTimeoutMs = 200;
constexpr const char* kSuffixVariable = "VP_INSTANCE_NAME_SUFFIX";

// A missing file or a profile folder that throws gives empty text, which
// OpenInRunningPlayerFromText reads as the setting being on.
std::string ReadSessionConfigText() {
  try {
    std::ifstream in(GetUserDataDir() + "/session_config.json", std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  } catch (const std::exception&) {
    return {};
  }
}

std::string CurrentFolder() {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

std::string ForwardedLine(size_t files, const SingleInstance::ExchangeResult& r) {
  return "[Instance] forwarded " + std::to_string(files) + " file(s) to the running player (" +
         std::to_string(r.added) + " added, " + std::to_string(r.ignored) + " ignored)";
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepWholeMs(int64_t ms) {
  if (ms <= 0) return;
  struct timespec req {};
  req.tv_sec = static_cast<time_t>(ms / 1000);
  req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // Receives the unslept time when a signal interrupts the sleep; the loop goes on with that rest,
  // so signals do not shorten the wait.
  struct timespec rem {};
  while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

// Becoming primary: the server takes files for this process from now on.
void BecomePrimary(const SingleInstance::InstanceNames& names, const LaunchArgs& args,
                   bool test_names) {
  SingleInstance::ServerOptions options;
  options.lock_path = names.lock_path;
  options.socket_path = names.socket_path;
  options.log = [](const std::string& line) { LogMsg(line); };
  // Looks the hook up at each arrival, on the server thread, and does nothing while it is empty.
  options.on_arrival = [] {
    if (g_instance_on_arrival) g_instance_on_arrival();
  };
  options.timeout_ms = kExchangeTimeoutMs;
  // Stored before Start, so the values are in place before the server's thread can run.
  g_instance_ipc_port_given = args.ipc_port_given;
  g_instance_ipc_port = args.ipc_port;
  if (g_instance_server.Start(options)) {
    LogMsg(std::string("[Instance] became primary") + (test_names ? " (test names)" : ""));
  }
}

}  // namespace

namespace SingleInstance {

bool OpenInRunningPlayerFromText(const std::string& text) {
  // With exceptions off, bad JSON yields a discarded value that is not an object, so it counts as
  // on. A 0 or the string "false" does not switch the setting off either; only a boolean false
  // does.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return true;
  auto it = j.find("open_in_running_player");
  return !(it != j.end() && it->is_boolean() && !it->get<bool>());
}

bool ValidInstanceSuffix(const std::string& suffix) {
  if (suffix.empty() || suffix.size() > 32) return false;
  return std::all_of(suffix.begin(), suffix.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
  });
}

// True means that the fork succeeded. A failing execv shows only as the child's exit code 127, and
// this function does not wait for it.
bool StartDetachedPlayer(const std::vector<std::string>& args, int* pid, std::string* error) {
  char exe[PATH_MAX] = {};
  // readlink adds no terminator; asking for at most 4095 bytes leaves room for the one written
  // below.
  const ssize_t len = ::readlink("/proc/self/exe", exe, 4095);
  if (len <= 0) {
    if (error) *error = "the program's path could not be read";
    return false;
  }
  exe[len] = '\0';
  // Everything the child needs is built before the fork.
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.emplace_back(exe);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into `owned`, which must not be changed or resized from here until the
  // execv.
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  struct rlimit lim {};
  // Upper bound for the child's fallback closing loop, worked out before the fork. A limit of 1024
  // closes 3 to 1023; an unlimited or larger one stops at 65535.
  int max_fd = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    max_fd = static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 65536));
  }

  const pid_t child = ::fork();
  if (child < 0) {
    if (error) *error = "fork errno " + std::to_string(errno);
    return false;
  }
  // Between fork and execv the child keeps to plain system calls: another thread may have held the
  // allocator's or the log's lock at the fork, and nobody would release it here. The new session
  // takes the child off the controlling terminal.
  if (child == 0) {
    ::setsid();
    // Leaves only the three standard streams. An flock belongs to the open file description, so an
    // inherited copy of the lock's descriptor could keep the place taken after this process closes
    // its own.
    if (::close_range(3, ~0U, 0) != 0) {
      for (int fd = 3; fd < max_fd; ++fd) ::close(fd);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid) *pid = static_cast<int>(child);
  return true;
}

}  // namespace SingleInstance

namespace InstanceHandoff {

// Each turn tries the lock first and hands over only when that fails and a try is due. Started at
// 1000 ms, it first hands over at 1250 and gives up at 11000.
PlaceWait WaitForPlace(const PlaceWaitOps& ops) {
  const int64_t start = ops.now_ms();
  const int64_t deadline = start + 10000;
  int64_t next_hand_over = start + 250;
  for (;;) {
    if (ops.take()) return PlaceWait::Took;
    if (ops.now_ms() >= next_hand_over) {
      if (ops.hand_over()) return PlaceWait::Handed;
      // Counted from the end of the try, so slow ones do not follow back to back: one running from
      // 1250 to 1450 puts the next at 1700.
      next_hand_over = ops.now_ms() + 250;
    }
    const int64_t left = deadline - ops.now_ms();
    if (left <= 0) return PlaceWait::StayedTaken;
    // With 30 ms left it sleeps 30 rather than 50, then tries the lock once more before giving up.
    ops.sleep_ms(std::min<int64_t>(50, left));
  }
}

std::vector<std::string> HandoffFiles(const std::vector<Batch>& batches) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const Batch& b : batches) {
    for (const std::string& f : b) {
      // Compares exact text, not LaunchPathKey, so two spellings of one path both stay.
      if (seen.insert(f).second) out.push_back(f);
    }
  }
  return out;
}

std::vector<std::string> RelaunchArgs(const std::vector<std::string>& files, bool port_given,
                                      int port) {
  std::vector<std::string> out;
  // Files alone would make ParseLaunchArgs report no given port; passing it on keeps
  // ipc_port_given true in the new process.
  if (port_given) {
    out.push_back("--ipc-port");
    out.push_back(std::to_string(port));
  }
  out.insert(out.end(), files.begin(), files.end());
  return out;
}

std::string HandoffLogLine(size_t count, bool started, int pid, const std::string& error) {
  std::string line = "[Instance] " + std::to_string(count) + " file(s) received during the close";
  if (started) return line + " handed to a new player (pid " + std::to_string(pid) + ")";
  return line + " NOT opened: the new player could not start (" + error + ")";
}

}  // namespace InstanceHandoff

// False means this process goes on as a player, either primary or alone; g_instance_claim.Held()
// tells which.
bool HandLaunchToRunningPlayer(int argc, char** argv) {
  using SingleInstance::ExchangeResult;
  const LaunchArgs args = ParseLaunchArgs(ProgramArguments(argc, argv));
  // Leaves before the configuration, the globals or the lock are touched.
  if (args.singleshot_child) return false;
  // Set ahead of the later returns, so a primary and a lone player both find their links here.
  g_launch_links = args.links;

  const char* suffix_env = std::getenv(kSuffixVariable);
  // A variable that is set but empty still counts as test names; it then fails the suffix check,
  // and the player runs alone.
  const bool test_names = suffix_env != nullptr;
  const std::string suffix = suffix_env ? suffix_env : "";
  const bool suffix_ok = test_names && SingleInstance::ValidInstanceSuffix(suffix);

  g_open_in_running_player = SingleInstance::OpenInRunningPlayerFromText(ReadSessionConfigText());
  if (test_names && !suffix_ok) {
    LogMsg(std::string("[Instance] ") + kSuffixVariable +
           " refused (1 to 32 of A-Z a-z 0-9 _ -): this player runs alone");
  }
  // None of these cases touches the lock. An explicit port means running alone, except under valid
  // test names.
  if (!SingleInstance::Supported() || !g_open_in_running_player || args.export_mode ||
      (test_names && !suffix_ok) || (!test_names && args.ipc_port_given)) {
    return false;
  }

  const SingleInstance::InstanceNames names =
      SingleInstance::NamesForThisUser(suffix_ok ? suffix : std::string());
  if (names.Empty()) {
    LogMsg("[Instance] no private place for the channel: this player runs alone");
    return false;
  }
  if (!names.socket_note.empty()) LogMsg("[Instance] " + names.socket_note);
  // The lock alone decides who is primary. Past this block another process held it at the time of
  // the try.
  if (g_instance_claim.Claim(names)) {
    BecomePrimary(names, args, suffix_ok);
    return false;
  }

  if (!args.review_dir.empty()) {
    // A launch with a review folder is refused here rather than forwarded. _exit skips atexit
    // handlers and stdio flushing, so the log and stderr are pushed out by hand first.
    const std::string line = ReviewDirRefusalLine(args.review_dir);
    LogMsg("[Instance] " + line);
    FlushLogBlocking();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    ::_exit(kReviewDirRefusedExitCode);
  }

  // Made absolute here because the running player may have a different current folder. Without
  // Windows rules, letter case distinguishes files.
  const std::vector<std::string> files =
      AbsoluteLaunchFiles(UniqueLaunchFiles(args.files, false), CurrentFolder());
  ExchangeResult result;
  // Links alone need no file message; the preset status lets the loop below start. A launch with
  // neither files nor links still forwards its empty list.
  if (files.empty() && !args.links.empty()) {
    result.status = ExchangeResult::Accepted;
  } else {
    result = SingleInstance::Forward(names, files, kExchangeTimeoutMs, "");
  }
  for (const std::string& link : args.links) {
    // Each link is an exchange of its own, and the first one not accepted stops the rest, leaving
    // its status and error for the branches below.
    if (result.status != ExchangeResult::Accepted) break;
    const ExchangeResult r = SingleInstance::ExchangeBytes(
        names, SingleInstance::OpenLinkLine(link), kExchangeTimeoutMs, "");
    result.status = r.status;
    result.error = r.error;
    result.added += r.added;
    result.ignored += r.ignored;
  }

  if (result.status == ExchangeResult::Accepted) {
    LogMsg(ForwardedLine(files.size(), result));
    // The caller ends the process on true, so buffered lines go out now; unlike FlushLog, this
    // waits for the log's lock.
    FlushLogBlocking();
    return true;
  }
  if (result.status == ExchangeResult::NoAnswer || result.status == ExchangeResult::Closing) {
    LogMsg(std::string("[Instance] the running player") +
           (result.status == ExchangeResult::NoAnswer ? " does not answer" : " is closing") +
           ": waiting for its place");
    InstanceHandoff::PlaceWaitOps ops;
    // Captures by reference are enough: WaitForPlace calls these functions only before it returns,
    // while `names` and `files` still live.
    ops.take = [&names] { return g_instance_claim.Claim(names); };
    ops.now_ms = SteadyMs;
    ops.sleep_ms = SleepWholeMs;
    ops.hand_over = [&names, &files] {
      return SingleInstance::Forward(names, files, kWaitHandOverTimeoutMs, "").status ==
             ExchangeResult::Accepted;
    };
    const int64_t wait_start = SteadyMs();
    const InstanceHandoff::PlaceWait outcome = InstanceHandoff::WaitForPlace(ops);
    const std::string after = " after " + std::to_string(SteadyMs() - wait_start) + " ms";
    switch (outcome) {
      case InstanceHandoff::PlaceWait::Took:
        LogMsg("[Instance] took the place" + after);
        // The former holder has let go, so this launch serves the channel just as if its first
        // claim had succeeded.
        BecomePrimary(names, args, suffix_ok);
        return false;
      case InstanceHandoff::PlaceWait::Handed:
        LogMsg("[Instance] handed its files to the new player" + after);
        LogMsg(ForwardedLine(files.size(), result));
        FlushLogBlocking();
        return true;
      case InstanceHandoff::PlaceWait::StayedTaken:
        LogMsg("[Instance] the place stayed taken" + after + ": this one starts alone");
        break;
    }
  }
  // Reached after a wait that ended with the place still taken, and for statuses that are not
  // waited on. The lock is not held here, so no server is started.
  LogMsg("[Instance] the running player did not take the file(s) (" + result.error +
         "): this one starts alone");
  return false;
}
