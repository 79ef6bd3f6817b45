// Shared pieces of the automation tests: a private profile folder, captured
// log lines and a small TCP client on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/log.h"

namespace automation_test {

// The log writes into a folder of the build tree, never the user's profile.
inline void UsePrivateProfile() {
  static const bool done = [] {
    const std::string dir = std::string(VP_BINARY_DIR) + "/tests/automation-profile";
    std::filesystem::create_directories(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    return true;
  }();
  (void)done;
}

struct CapturedLog {
  std::mutex mutex;
  std::vector<std::string> lines;
};

inline CapturedLog& Log() {
  static CapturedLog log;
  return log;
}

inline void CaptureSink(std::string&& copy, bool, const char*) {
  std::lock_guard<std::mutex> lock(Log().mutex);
  Log().lines.push_back(std::move(copy));
}

// Starts capturing (and forgets lines captured so far).
inline void CaptureLog() {
  UsePrivateProfile();
  logdetail::SetConsoleSink(&CaptureSink);
  std::lock_guard<std::mutex> lock(Log().mutex);
  Log().lines.clear();
}

inline void StopCapturingLog() { logdetail::SetConsoleSink(nullptr); }

inline std::vector<std::string> LogLinesWith(const std::string& part) {
  std::lock_guard<std::mutex> lock(Log().mutex);
  std::vector<std::string> out;
  for (const std::string& l : Log().lines) {
    if (l.find(part) != std::string::npos) out.push_back(l);
  }
  return out;
}

// Waits for `condition` up to `bound_ms`, checking every millisecond.
template <class F>
bool WaitFor(F condition, int bound_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(1000);
  }
  return true;
}

class Client {
 public:
  // rcvbuf > 0 shrinks the receive buffer before connecting.
  explicit Client(int port, int rcvbuf = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (rcvbuf > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() { Close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  bool Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // One line without its newline; false on end of stream or after `bound_ms`.
  bool ReadLine(std::string& line, int bound_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    for (;;) {
      const size_t nl = pending_.find('\n');
      if (nl != std::string::npos) {
        line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return true;
      }
      if (eof_) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (!Fill(static_cast<int>(left.count()))) return false;
    }
  }

  // True once the server has closed the connection (bounded); bytes read
  // meanwhile stay in pending().
  bool WaitForEof(int bound_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (!eof_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      Fill(static_cast<int>(left.count()));
    }
    return true;
  }

  // True when bytes (or the end) are readable right now.
  bool Readable() {
    if (!pending_.empty()) return true;
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

  const std::string& pending() const { return pending_; }
  bool eof() const { return eof_; }

 private:
  bool Fill(int wait_ms) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, wait_ms);
    if (ready <= 0) return ready == 0;
    char buf[65536];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    pending_.append(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool eof_ = false;
  std::string pending_;
};

}  // namespace automation_test
