/*
 * Turns a link or a path into an argument vector for a desktop program and starts it as a child
 * process. The browser, file manager and terminal entry points check their text first and then
 * reach the one spawning helper; empty text is turned down silently, other refusals are logged.
 * StartDetached makes no such checks and only needs a non-empty vector. A thread per started child
 * waits for its exit, so a caller learns whether the program started, not how it ended. The help
 * link functions start nothing and only choose between a local page and a web address.
 */
#include "app/core/desktop_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/core/companion_redaction.h"
#include "app/core/log.h"
#include "app/core/thread_names.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A leading "-" would be read as an option by the program it is given to.
bool LooksLikeOption(const std::string& s) { return !s.empty() && s[0] == '-'; }

// Starts the program and reaps it; the process id, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& folder, int* error) {
  // The pointers borrow from argv, which outlives the spawn call, and the closing null marks the
  // end of the list.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The folder change applies in the child only, so the player's own working directory stays as it
  // is.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  // Searches PATH for a bare program name. The error number is the return value, not errno, so rc
  // is what the caller gets.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error) *error = rc;
  if (rc != 0 || pid <= 0) return -1;
  // Reaped off the UI thread so the desktop program leaves no zombie.
  ThreadNames::StartNamedThread("vp-reap", [pid] {
    int status = 0;
    // Waits for this one child, and again when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

}  // namespace

std::vector<std::string> ExplorerCommandFor(const std::string& folder) { return {"xdg-open", folder}; }

std::vector<std::string> TerminalCommandFor(const std::string& folder) {
  // The folder shares one argument with its option, so "/a b" stays whole without quoting.
  return {"x-terminal-emulator", "--working-directory=" + folder};
}

std::string TerminalFolderFor(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return path;
  // "/home/u/a.txt" gives "/home/u", "/a.txt" gives "/" and "a.txt" gives nothing. The cut is
  // purely textual, so the result may not exist.
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool BrowserTargetAccepted(const std::string& text) {
  if (StartsWith(text, "http://") || StartsWith(text, "https://") || StartsWith(text, "mailto:")) return true;
  const fs::path p(text);
  if (!p.has_root_directory()) return false;
  // Only ASCII capitals are lowered, so "/a/B.HTM" passes whatever the locale.
  std::string ext = p.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext != ".html" && ext != ".htm") return false;
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::string BrowserRefusalLogLine(const std::string& text) {
  std::string line =
      "[OpenURLInBrowser] Refused: expected an http/https/mailto URL or an absolute path to an existing .html/.htm "
      "file: ";
  const size_t cut = text.find_first_of("?#");
  if (cut == std::string::npos) return line + RedactCompanionLogLine(text);
  return line + RedactCompanionLogLine(text.substr(0, cut)) + " (query not logged)";
}

bool TerminalFolderSafe(const std::string& folder) {
  for (const char c : folder) {
    // Where char is signed, bytes from 0x80 up are negative and would fall below 0x20; the cast
    // lets UTF-8 names through.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    // strchr also finds the closing zero of its list, but a zero byte has already been refused
    // above.
    if (std::strchr("\"$%&;<>^`|", c) != nullptr) return false;
  }
  return true;
}

bool StartDetached(const std::vector<std::string>& argv, const std::string& folder) {
  if (argv.empty()) return false;
  int error = 0;
  if (Spawn(argv, folder, &error) < 0) {
    // ECHILD stands in when no error number came back although no child was started.
    LogMsg("[Desktop] \"" + argv[0] + "\" could not start: " + std::strerror(error ? error : ECHILD));
    return false;
  }
  return true;
}

bool OpenURLInBrowser(const std::string& text) {
  if (text.empty()) return false;
  if (!BrowserTargetAccepted(text)) {
    LogMsg(BrowserRefusalLogLine(text));
    return false;
  }
  // A browser that is missing is not reported: the link simply stays unopened.
  return Spawn({"xdg-open", text}, std::string(), nullptr) > 0;
}

bool OpenExplorerAt(const std::string& path) {
  if (path.empty()) return false;
  const std::string folder = TerminalFolderFor(path);
  if (folder.empty()) {
    LogMsg("[OpenExplorerAt] no folder to open for \"" + path + "\"");
    return false;
  }
  if (LooksLikeOption(folder)) {
    LogMsg("[OpenExplorerAt] Refused: a path that starts with \"-\" would be read as an option: " + folder);
    return false;
  }
  if (Spawn(ExplorerCommandFor(folder), std::string(), nullptr) <= 0) {
    LogMsg("[OpenExplorerAt] could not start xdg-open");
    return false;
  }
  return true;
}

bool OpenTerminalAt(const std::string& path) {
  if (path.empty()) return false;
  const std::string folder = TerminalFolderFor(path);
  std::error_code ec;
  // The parent folder came from the text alone, so it is looked up here before a terminal starts
  // in it.
  if (folder.empty() || !fs::is_directory(folder, ec)) {
    LogMsg("[OpenTerminalAt] no terminal opened: the folder of \"" + path + "\" is not there");
    return false;
  }
  if (!TerminalFolderSafe(folder)) {
    LogMsg("[OpenTerminalAt] Refused: path contains unsafe characters: " + folder);
    return false;
  }
  if (LooksLikeOption(folder)) {
    LogMsg("[OpenTerminalAt] Refused: a path that starts with \"-\" would be read as an option: " + folder);
    return false;
  }
  int error = 0;
  // The folder goes in twice, as the option and as the child's working directory.
  if (Spawn(TerminalCommandFor(folder), folder, &error) <= 0) {
    LogMsg("[OpenTerminalAt] could not start x-terminal-emulator: " + std::string(std::strerror(error ? error : ECHILD)));
    return false;
  }
  return true;
}

namespace HelpLinks {

bool IsFileOnDisk(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  return !ec && fs::is_regular_file(st);
}

std::string ResolveHelpPage(const HelpPage& page, const std::function<std::string(const std::string&)>& find,
                            const std::function<bool(const std::string&)>& exists) {
  // Either callback may be empty; the web page is then the answer.
  const std::string local = find ? find(page.resource) : std::string();
  if (!local.empty() && exists && exists(local)) return local;
  return page.web;
}

}  // namespace HelpLinks
