/*
 * Answers questions about the host through direct system calls and the environment, and runs
 * outside programs without a shell. RunCommandAndGetOutput resolves the program first, forks,
 * sends the child's standard output into a pipe, drains it and then reaps the child. Everything
 * that allocates is done before the fork, because another thread may hold the allocator's lock at
 * that moment. The code keeps no state between calls.
 */
#include "app/core/system_facts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/core/text.h"

std::string AddressKindLabel(AddressKind kind) {
  switch (kind) {
    case AddressKind::Loopback:
      return "This machine";
    case AddressKind::LinkLocal:
      return "Link-local";
    case AddressKind::Vpn:
      return "VPN (Tailscale)";
    case AddressKind::Lan:
      return "LAN";
    case AddressKind::Public:
      return "Public";
  }
  return {};
}

// Kept apart from the labels so that display wording can change without altering what programs
// read.
std::string AddressKindToken(AddressKind kind) {
  switch (kind) {
    case AddressKind::Loopback:
      return "loopback";
    case AddressKind::LinkLocal:
      return "link_local";
    case AddressKind::Vpn:
      return "vpn";
    case AddressKind::Lan:
      return "lan";
    case AddressKind::Public:
      return "public";
  }
  return {};
}

std::string GetSystemUsername() {
  const char* user = std::getenv("USER");
  if (user == nullptr || *user == '\0') return "User";
  return Utf8Sanitize(user);
}

std::vector<std::string> LocalIPv4Addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    // Interfaces without an address have a null ifa_addr, so that test must come before the family
    // is read.
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) out.emplace_back(text);
  }
  freeifaddrs(list);
  return out;
}

namespace systemfactsdetail {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program to exec: a name with a "/" as given, a bare name from PATH
// (the C library's default search list when PATH is unset). Resolved before
// fork, since the child may only make async-signal-safe calls.
std::string ResolveProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/bin:/usr/bin";
  size_t start = 0;
  // The comparison includes the end so that a trailing colon counts as an empty entry: "/bin:"
  // tries /bin and then the current folder.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty PATH entry means the current folder.
    std::string candidate = end > start ? path.substr(start, end - start) : std::string(".");
    candidate.push_back('/');
    candidate.append(name);
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

// Closes every descriptor from 3 up in the child. Only async-signal-safe calls.
void CloseInheritedDescriptors() {
#ifdef SYS_close_range
  // Fails on kernels without this call, and the loop below then does the work.
  if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
#endif
  rlimit lim{};
  long max_fd = 4096;
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    max_fd = static_cast<long>(lim.rlim_cur);
  }
  // Bounds the time spent closing when the limit is very high; descriptors above the cap are not
  // visited.
  if (max_fd > 65536) max_fd = 65536;
  for (long fd = 3; fd < max_fd; ++fd) close(static_cast<int>(fd));
}

}  // namespace systemfactsdetail

std::string RunCommandAndGetOutput(const std::vector<std::string>& argv) {
  if (argv.empty()) return {};
  const std::string program = systemfactsdetail::ResolveProgram(argv[0]);
  if (program.empty()) return {};

  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  // execv takes non-const pointers but does not modify the strings, which argv keeps alive.
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);

  int fds[2];
  // Close-on-exec keeps both ends out of programs that other threads start meanwhile.
  if (pipe2(fds, O_CLOEXEC) != 0) return {};

  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  if (pid == 0) {
    // Child: standard output into the pipe, nothing else beyond 0..2.
    if (fds[1] == STDOUT_FILENO) {
      // The pipe lands on descriptor 1 if standard output was closed. dup2 onto itself would leave
      // close-on-exec set, so the flag is cleared by hand; a real dup2 copy does not carry it.
      fcntl(STDOUT_FILENO, F_SETFD, 0);
    } else if (dup2(fds[1], STDOUT_FILENO) < 0) {
      _exit(127);
    }
    systemfactsdetail::CloseInheritedDescriptors();
    // A fresh program starts with the default signal state, whatever the
    // calling thread had blocked or the player ignores.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execv(program.c_str(), cargv.data());
    // _exit skips exit handlers and buffered output inherited from the parent.
    _exit(127);
  }

  // While the parent holds a write end, read would never report the end of the output.
  close(fds[1]);
  std::string out;
  char buf[16384];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      break;
    }
  }
  // Closed before waiting, so a child still writing after a read error gets a broken pipe instead
  // of blocking both sides.
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return out;
}
