// The player run as a headless export would be: DISPLAY unset, a private
// home, its output captured in the root folder.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "player_harness.h"

namespace e2e {

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct HeadlessOutcome {
  int code = -1;
  std::string output;
};

// `env` entries ("NAME=value") are set for this run only.
inline HeadlessOutcome Headless(const std::string& root, const std::vector<std::string>& args,
                                const std::vector<std::string>& env = {}) {
  namespace fs = std::filesystem;
  const auto Q = &ShellQuote;
  fs::create_directories(fs::path(root) / "home");
  const std::string log = root + "/run.log";
  std::string cmd = "cd " + Q(root) + " && env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + Q(root + "/home") +
                    " XDG_CONFIG_HOME=" + Q(root + "/home/config") + " ";
  for (const std::string& e : env) cmd += Q(e) + " ";
  cmd += Q(std::string(VP_BINARY_DIR) + "/vestrelplayer");
  for (const std::string& a : args) cmd += " " + Q(a);
  cmd += " > " + Q(log) + " 2>&1";
  HeadlessOutcome r;
  const int status = std::system(cmd.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.output = Slurp(log);
  return r;
}

}  // namespace e2e
