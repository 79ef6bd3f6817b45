// A small player stand-in for the launch tests: it starts the way the real
// program does (single-shot launcher first, then the hand-off to a running
// player) and, when it becomes primary, serves the channel for a bounded time
// and writes every batch it receives to a report file.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/launch_handoff.h"
#include "app/core/log.h"
#include "app/core/singleshot.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool HasArg(int argc, char** argv, const std::string& a) {
  for (int i = 1; i < argc; ++i) {
    if (a == argv[i]) return true;
  }
  return false;
}

std::string ArgValue(int argc, char** argv, const std::string& prefix) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
  }
  return "";
}

void WriteJson(const std::string& path, const nlohmann::json& j) {
  std::ofstream(path, std::ios::app) << j.dump() << "\n";
}

// The single-shot child: reports what it sees, then exits as asked.
int RunAsSingleShotChild(int argc, char** argv) {
  nlohmann::json j;
  j["xdg_config_home"] = Env("XDG_CONFIG_HOME");
  j["home_config"] = Env("VESTREL_SINGLESHOT_HOME_CONFIG");
  j["home_config_set"] = std::getenv("VESTREL_SINGLESHOT_HOME_CONFIG") != nullptr;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  j["args"] = args;
  std::vector<std::string> files;
  std::error_code ec;
  const std::filesystem::path home = Env("XDG_CONFIG_HOME");
  for (std::filesystem::recursive_directory_iterator it(home, ec), end; !ec && it != end;
       it.increment(ec)) {
    files.push_back(std::filesystem::relative(it->path(), home).string());
  }
  std::sort(files.begin(), files.end());
  j["files"] = files;
  j["real_profile"] = SingleShotRealProfile().string();
  g_singleshot = true;
  j["real_config_path"] = SingleShotRealConfigPath();
  WriteJson(Env("VP_TEST_REPORT"), j);
  if (HasArg(argc, argv, "--die-by-signal")) ::raise(SIGKILL);
  const std::string code = ArgValue(argc, argv, "--exit-code=");
  return code.empty() ? 0 : std::atoi(code.c_str());
}

// A detached player: tells whether it leads its own session and which
// descriptors it inherited.
int RunAsDetached(const std::string& report) {
  nlohmann::json j;
  j["own_session"] = ::getsid(0) == ::getpid();
  std::vector<int> fds;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') fds.push_back(std::atoi(e->d_name));
    }
    const int own = ::dirfd(d);
    fds.erase(std::remove(fds.begin(), fds.end(), own), fds.end());
    ::closedir(d);
  }
  std::sort(fds.begin(), fds.end());
  j["fds"] = fds;
  WriteJson(report, j);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Start-up as in the player: the single-shot launcher first.
  if (HasArg(argc, argv, "--singleshot") && !HasArg(argc, argv, "--singleshot-child")) {
    ::_exit(RunSingleShotLauncher(argc, argv));
  }
  if (HasArg(argc, argv, "--singleshot-child")) return RunAsSingleShotChild(argc, argv);

  const std::string detached = ArgValue(argc, argv, "--detached-report=");
  if (!detached.empty()) return RunAsDetached(detached);
  const std::string detach_test = ArgValue(argc, argv, "--detach-test=");
  if (!detach_test.empty()) {
    // An inheritable descriptor that the new player must not keep.
    [[maybe_unused]] const int leak = ::dup(1);
    int pid = 0;
    std::string error;
    const bool ok =
        SingleInstance::StartDetachedPlayer({"--detached-report=" + detach_test}, &pid, &error);
    std::printf("started=%d pid=%d error=%s\n", ok ? 1 : 0, pid, error.c_str());
    return ok ? 0 : 1;
  }

  std::mutex mutex;
  std::condition_variable arrived;
  g_instance_on_arrival = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    arrived.notify_all();
  };

  if (HandLaunchToRunningPlayer(argc, argv)) return 0;
  FlushLogBlocking();  // the tests read the log lines as they come

  const std::string report = Env("VP_TEST_REPORT");
  if (!g_instance_server.Running()) {
    WriteJson(report, nlohmann::json{{"role", "alone"}, {"links", g_launch_links}});
    return 10;
  }
  WriteJson(report, nlohmann::json{{"role", "primary"}, {"links", g_launch_links}});

  // Serve for a bounded time: until the expected batches came or the time is up.
  const int want = std::max(1, std::atoi(Env("VP_TEST_BATCHES").c_str()));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int got = 0;
  while (got < want && std::chrono::steady_clock::now() < until) {
    std::vector<std::string> batch;
    if (g_instance_server.PopBatch(batch)) {
      WriteJson(report, nlohmann::json{{"batch", batch}});
      ++got;
      continue;
    }
    std::unique_lock<std::mutex> lock(mutex);
    arrived.wait_for(lock, std::chrono::milliseconds(100));
  }
  if (!Env("VP_TEST_CLOSE_ON_STDIN").empty()) {
    // Closing as the player does: later launches are told "closing" until
    // the place is given up (when standard input ends).
    const size_t early = g_instance_server.BeginClosing().size();
    WriteJson(report, nlohmann::json{{"closing", early}});
    char c;
    while (::read(0, &c, 1) > 0) {
    }
  }
  g_instance_server.Stop();
  g_instance_claim.Release();
  for (const auto& batch : g_instance_server.TakeRest()) {
    WriteJson(report, nlohmann::json{{"late_batch", batch}});
  }
  FlushLogBlocking();
  return got == want ? 0 : 11;
}
