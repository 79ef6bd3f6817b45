// Runs the player stand-in (app_core_launch_peer) as a real process with its
// own environment, working folder and captured output.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace peer_test {

namespace fs = std::filesystem;
using nlohmann::json;

inline const std::string kPeer = std::string(VP_BINARY_DIR) + "/tests/app_core_launch_peer";

// A file that cannot be opened gives an empty string and no error, which lets WaitForOutput poll
// before the peer has created its output.
inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Expects one JSON value per line and skips blank lines. json::parse throws on a half-written
// line, so read the report once the peer has finished writing it.
inline std::vector<json> ReadReport(const fs::path& p) {
  std::vector<json> out;
  std::istringstream in(ReadFile(p));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(json::parse(line));
  }
  return out;
}

// One run of the player stand-in: its own environment, working folder and
// captured output.
struct Peer {
  pid_t pid = -1;
  fs::path out;
  fs::path err;

  // Gives the exit code, or 128 plus the signal number, so a peer ended by SIGKILL (9) gives 137.
  // The call reaps the process, so it works once per peer.
  int Wait() const {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

class PeerFixture : public ::testing::Test {
 protected:
  virtual std::string Prefix() const { return "peer_"; }
  void SetUp() override {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folders.
    root_ = fs::path(::testing::TempDir()) / (Prefix() + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d : {"run", "config", "work", "tmp", "home"}) fs::create_directories(root_ / d);
    // This is the peer's whole environment: nothing is inherited from the test program, so a
    // variable it needs must be here or in extra_env.
    env_ = {{"XDG_RUNTIME_DIR", (root_ / "run").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"HOME", (root_ / "home").string()},
            {"TMPDIR", (root_ / "tmp").string()},
            {"VP_INSTANCE_NAME_SUFFIX", "h1"},
            {"PATH", "/usr/bin:/bin"}};
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // `stdin_fd` (when not -1) becomes the peer's standard input.
  Peer Start(const std::string& name, const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::string>>& extra_env = {},
             int stdin_fd = -1) {
    Peer p;
    p.out = root_ / (name + ".out");
    p.err = root_ / (name + ".err");
    // A map, so an entry of extra_env replaces the default of the same name; the value "<unset>"
    // removes it. env_ itself stays as it is for the next peer.
    std::map<std::string, std::string> env(env_.begin(), env_.end());
    env["VP_TEST_REPORT"] = (root_ / (name + ".report")).string();
    for (const auto& [k, v] : extra_env) {
      if (v == "<unset>") env.erase(k);
      else env[k] = v;
    }
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<std::string> argv_text = {kPeer};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These arrays point into the strings above, so both text lists must be complete first: a
    // later push_back could move the strings. execve needs the closing null pointers.
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string work = (root_ / "work").string();
    // Everything that allocates is done before the fork, so the child only makes system calls and
    // cannot hang on a lock another thread held.
    p.pid = ::fork();
    if (p.pid == 0) {
      const int out = ::open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      if (stdin_fd >= 0) ::dup2(stdin_fd, 0);
      // Exit codes 120 and 121 tell a failed chdir from a failed execve. _exit keeps the child
      // from running the test program's exit handlers or flushing its buffers twice.
      if (::chdir(work.c_str()) != 0) ::_exit(120);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(121);
    }
    // The peer is still running here; the caller has to call Wait on it, as TearDown does not.
    return p;
  }

  int Run(const std::string& name, const std::vector<std::string>& args,
          const std::vector<std::pair<std::string, std::string>>& extra_env = {}) {
    return Start(name, args, extra_env).Wait();
  }

  // Waits, with a bound, until a peer's output holds `text`.
  bool WaitForOutput(const Peer& p, const std::string& text) {
    // The time limit is the only other way out: a peer that ends without printing the text still
    // costs the full 20 seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      if (ReadFile(p.out).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  fs::path Report(const std::string& name) { return root_ / (name + ".report"); }

  std::string WorkFile(const std::string& name) {
    std::ofstream(root_ / "work" / name) << "x";
    return (root_ / "work" / name).string();
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::string>> env_;
};

}  // namespace peer_test
