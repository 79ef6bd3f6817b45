// Loopback peers for the HTTP transport tests: a raw TCP server whose
// behaviour each test writes, a small HTTP proxy with CONNECT, and a test
// certificate authority made by the openssl program.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http_peers {

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back into
// `port`, so parallel tests don't collide. The caller owns the returned descriptor. On failure the
// result is -1 and `port` keeps its old value.
inline int ListenLoopback(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof(addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

inline int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads up to the end of a request or response head ("\r\n\r\n"); the bytes
// read past it stay in `rest`.
inline bool ReadHead(int fd, std::string& head, std::string& rest, int timeout_ms = 10000) {
  std::string buf;
  for (;;) {
    // The whole buffer is searched again after each recv, so an end mark split between two reads
    // is still found.
    const size_t end = buf.find("\r\n\r\n");
    if (end != std::string::npos) {
      // `head` keeps its closing blank line, so even the last header line ends in "\r\n", which
      // HeaderValue needs to find where a value stops.
      head = buf.substr(0, end + 4);
      rest = buf.substr(end + 4);
      return true;
    }
    pollfd p{fd, POLLIN, 0};
    // The time-out covers each wait for more bytes, not the whole head. A time-out, a close or an
    // error returns false and leaves `head` and `rest` as they were.
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
  }
}

// send may take only part of the data, so the loop goes on from `off`. MSG_NOSIGNAL turns a write
// to a closed peer into an error instead of a SIGPIPE that would end the test process. Failure
// isn't reported to the caller.
inline void SendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    const ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

// The search starts after the first "\r\n", which skips the request or status line. Names compare
// without regard to case and the first match wins. A missing header and an empty one both give an
// empty string.
inline std::string HeaderValue(const std::string& head, const std::string& name) {
  size_t pos = 0;
  while ((pos = head.find("\r\n", pos)) != std::string::npos) {
    pos += 2;
    const size_t colon = head.find(':', pos);
    const size_t eol = head.find("\r\n", pos);
    // A line without a colon of its own, such as the closing blank line, is skipped. `pos` already
    // stands past the line break, so the next find moves on.
    if (colon == std::string::npos || eol == std::string::npos || colon > eol) continue;
    std::string key = head.substr(pos, colon - pos);
    bool same = key.size() == name.size();
    for (size_t i = 0; same && i < key.size(); ++i) {
      same = std::tolower(static_cast<unsigned char>(key[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) {
      size_t v = colon + 1;
      while (v < eol && head[v] == ' ') ++v;
      return head.substr(v, eol - v);
    }
  }
  return {};
}

// A TCP server on 127.0.0.1 that runs `handler` for each connection on its own thread.
class RawServer {
 public:
  // The handler runs on several threads at once when connections overlap, so state it shares needs
  // a lock. The accept thread starts last because Loop uses the listening socket and the pipe at
  // once.
  explicit RawServer(std::function<void(int)> handler) : handler_(std::move(handler)) {
    listen_fd_ = ListenLoopback(16, port_);
    ::pipe(wake_);
    thread_ = std::thread([this] { Loop(); });
  }
  // The order matters: the byte in the pipe wakes Loop, and joining it first means `workers_` can
  // no longer grow while it is walked. Handlers must end by themselves or by watching wake_fd(),
  // or the joins block. The descriptors close last because handlers may still poll them.
  ~RawServer() {
    stopping_ = true;
    [[maybe_unused]] ssize_t w = ::write(wake_[1], "x", 1);
    thread_.join();
    for (auto& t : workers_) t.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }
  int port() const { return port_; }
  // Becomes readable when the server is being destroyed. Handlers should only poll it: the single
  // byte is left unread so that it wakes Loop and every handler that waits on it.
  int wake_fd() const { return wake_[0]; }
  bool stopping() const { return stopping_; }

 private:
  void Loop() {
    for (;;) {
      pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      const int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // The worker closes the socket once the handler returns, so a handler must not close it and
      // can drop a connection just by returning.
      workers_.emplace_back([this, c] {
        handler_(c);
        ::close(c);
      });
    }
  }
  std::function<void(int)> handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> workers_;
};

// Copies bytes both ways until one side closes.
inline void Pipe(int a, int b, int wake) {
  for (;;) {
    pollfd p[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(p, 3, 20000) <= 0 || p[2].revents) return;
    for (int i = 0; i < 2; ++i) {
      // poll reports hang-ups and errors even though only POLLIN was asked for. They go to recv as
      // well, whose result of zero or less ends the copying in both directions.
      if (!p[i].revents) continue;
      char buf[16384];
      const ssize_t n = ::recv(i == 0 ? a : b, buf, sizeof(buf), 0);
      if (n <= 0) return;
      SendAll(i == 0 ? b : a, std::string(buf, static_cast<size_t>(n)));
    }
  }
}

// An HTTP proxy on 127.0.0.1: CONNECT tunnels, and absolute-form requests
// rewritten to origin form and passed through (127.0.0.1 and localhost only).
class TestProxy {
 public:
  // The mode changes only how CONNECT is answered; absolute-form requests are passed on in every
  // mode.
  enum class Mode { Normal, RefuseConnect, CloseOnConnect };
  struct Seen {
    std::string method;
    std::string target;
    std::string proxy_authorization;
  };

  explicit TestProxy(Mode mode = Mode::Normal)
      : mode_(mode), server_([this](int fd) { Handle(fd); }) {}
  int port() const { return server_.port(); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  static int TargetPort(const std::string& hostport) {
    const size_t colon = hostport.rfind(':');
    return colon == std::string::npos ? 80 : std::atoi(hostport.c_str() + colon + 1);
  }
  void Handle(int fd) {
    std::string head, rest;
    if (!ReadHead(fd, head, rest)) return;
    // For "CONNECT localhost:8443 HTTP/1.1" the spaces are at 7 and 22, so the target is the 14
    // characters from position 8.
    const size_t sp1 = head.find(' ');
    const size_t sp2 = head.find(' ', sp1 + 1);
    Seen s{head.substr(0, sp1), head.substr(sp1 + 1, sp2 - sp1 - 1),
           HeaderValue(head, "Proxy-Authorization")};
    {
      // The request is recorded before any answer goes out, so a client that has its answer will
      // find the entry in seen().
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(s);
    }
    if (s.method == "CONNECT") {
      if (mode_ == Mode::CloseOnConnect) return;
      if (mode_ == Mode::RefuseConnect) {
        SendAll(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        return;
      }
      const int up = ConnectLoopback(TargetPort(s.target));
      if (up < 0) {
        SendAll(fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        return;
      }
      // The client starts its TLS handshake only after this answer, so it has to go out before the
      // raw copying begins.
      SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
      Pipe(fd, up, server_.wake_fd());
      ::close(up);
      return;
    }
    // http://host:port/path -> /path, sent on to the origin.
    const size_t scheme = s.target.find("://");
    const size_t path = s.target.find('/', scheme + 3);
    const std::string hostport = s.target.substr(scheme + 3, path - scheme - 3);
    const int up = ConnectLoopback(TargetPort(hostport));
    if (up < 0) return;
    // Starting at the second space keeps the HTTP version and all the headers as they came; `rest`
    // adds body bytes that were read along with the head.
    std::string line_end = head.substr(sp2);
    SendAll(up, s.method + " " + s.target.substr(path) + line_end + rest);
    Pipe(fd, up, server_.wake_fd());
    ::close(up);
  }
  Mode mode_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  // Declared last on purpose: its threads call Handle, which uses the mutex and the list. It is
  // therefore built after them and destroyed, with its threads joined, before them.
  RawServer server_;
};

// A test authority and server certificates made by the openssl program.
struct TestPki {
  // Becomes true only when every command has succeeded; until then the certificate and key paths
  // stay empty.
  bool ok = false;
  std::string dir, ca, other_ca, server_cert, server_key, wrong_name_cert, wrong_name_key,
      self_cert, self_key;

  static TestPki Make(const std::string& folder) {
    TestPki p;
    p.dir = folder;
    std::filesystem::create_directories(folder);
    // The quotes keep a folder name with spaces as one shell word; a name with a single quote in
    // it would break the commands.
    const std::string d = "'" + folder + "'";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string q = " >/dev/null 2>&1";
    // The authority comes first because it signs both the "srv" and "wrong" certificates, and each
    // .ext file is written before the command that reads it. "wrong" has a valid chain but another
    // host name, while "self" has the right names but no authority behind it.
    std::vector<std::string> cmds = {
        "openssl req -x509" + key + " -keyout " + d + "/ca.key -out " + d +
            "/ca.pem -days 2 -subj /CN=VestrelTestCA" + q,
        "openssl req -x509" + key + " -keyout " + d + "/other.key -out " + d +
            "/other.pem -days 2 -subj /CN=OtherCA" + q,
        "openssl req" + key + " -keyout " + d + "/srv.key -out " + d +
            "/srv.csr -subj /CN=localhost" + q,
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > " + d + "/san.ext",
        "openssl x509 -req -in " + d + "/srv.csr -CA " + d + "/ca.pem -CAkey " + d +
            "/ca.key -CAcreateserial -out " + d + "/srv.pem -days 2 -extfile " + d + "/san.ext" + q,
        "openssl req" + key + " -keyout " + d + "/wrong.key -out " + d +
            "/wrong.csr -subj /CN=other.test" + q,
        "printf 'subjectAltName=DNS:other.test\\n' > " + d + "/wrong.ext",
        "openssl x509 -req -in " + d + "/wrong.csr -CA " + d + "/ca.pem -CAkey " + d +
            "/ca.key -CAcreateserial -out " + d + "/wrong.pem -days 2 -extfile " + d + "/wrong.ext" + q,
        "openssl req -x509" + key + " -keyout " + d + "/self.key -out " + d +
            "/self.pem -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1" + q,
    };
    for (const std::string& c : cmds) {
      if (std::system(c.c_str()) != 0) return p;
    }
    p.ca = folder + "/ca.pem";
    p.other_ca = folder + "/other.pem";
    p.server_cert = folder + "/srv.pem";
    p.server_key = folder + "/srv.key";
    p.wrong_name_cert = folder + "/wrong.pem";
    p.wrong_name_key = folder + "/wrong.key";
    p.self_cert = folder + "/self.pem";
    p.self_key = folder + "/self.key";
    p.ok = true;
    return p;
  }
};

}  // namespace http_peers
