// A loopback download site for the update tests: every connection's request
// head is recorded (method, target, User-Agent, Range, Accept-Encoding) and
// answered by the test's handler with raw bytes, so an answer may be cut,
// stalled or wrong on purpose. One request per connection.
#pragma once

#include <poll.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/app_core/http_test_peers.h"

namespace fake_site {

struct Seen {
  std::string method, target, user_agent, range, accept_encoding;
  std::string head, rest;  // the whole head, and the body bytes read with it
};

// "HTTP/1.1 <status>" with Content-Length of `announced` (the body's own size
// when negative), the extra header lines, and `body` as it is.
inline std::string Answer(int status, const std::string& body, const std::string& extra = "",
                          long long announced = -1) {
  const long long length = announced < 0 ? static_cast<long long>(body.size()) : announced;
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(length) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

class Site {
 public:
  // handler(fd, request, index of the request from 0)
  using Handler = std::function<void(int fd, const Seen& seen, int index)>;
  explicit Site(Handler handler)
      : handler_(std::move(handler)), server_([this](int fd) { Handle(fd); }) {}
  int port() const { return server_.port(); }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Waits up to `ms` or until the site is stopped: a stalled answer.
  void Stall(int ms) {
    pollfd p{server_.wake_fd(), POLLIN, 0};
    ::poll(&p, 1, ms);
  }

 private:
  void Handle(int fd) {
    std::string head, rest;
    if (!http_peers::ReadHead(fd, head, rest)) return;
    const size_t sp1 = head.find(' ');
    const size_t sp2 = head.find(' ', sp1 + 1);
    Seen s{head.substr(0, sp1), head.substr(sp1 + 1, sp2 - sp1 - 1), http_peers::HeaderValue(head, "User-Agent"),
           http_peers::HeaderValue(head, "Range"), http_peers::HeaderValue(head, "Accept-Encoding"), head, rest};
    int index = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index = static_cast<int>(seen_.size());
      seen_.push_back(s);
    }
    handler_(fd, s, index);
  }
  Handler handler_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  http_peers::RawServer server_;  // last: its threads stop before the rest goes
};

}  // namespace fake_site
