#include "app/core/desktop_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/core/log.h"
#include "app/core/thread_names.h"

extern char** environ;

std::vector<std::string> ExplorerCommandFor(const std::string& folder) { return {"xdg-open", folder}; }

std::vector<std::string> TerminalCommand() { return {"x-terminal-emulator"}; }

std::string TerminalFolderFor(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return path;
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool StartDetached(const std::vector<std::string>& argv, const std::string& folder) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    LogMsg("[Desktop] \"" + argv[0] + "\" could not start: " + std::strerror(rc));
    return false;
  }
  // Reaped off the UI thread so the desktop program leaves no zombie.
  ThreadNames::StartNamedThread("vp-desktop-reap", [pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool OpenExplorerAt(const std::string& folder) {
  if (folder.empty()) return false;
  return StartDetached(ExplorerCommandFor(folder), std::string());
}

bool OpenTerminalAt(const std::string& path) {
  const std::string folder = TerminalFolderFor(path);
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    LogMsg("[Desktop] no terminal opened: the folder of \"" + path + "\" is not there");
    return false;
  }
  return StartDetached(TerminalCommand(), folder);
}
