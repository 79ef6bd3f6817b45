// A loopback support endpoint: reads each POST whole, splits its multipart
// form into parts in the order they came, keeps the headers that matter and
// answers with the test's raw bytes.
#pragma once

#include <string>
#include <vector>

#include "tests/app_update/fake_site.h"

namespace fake_support {

struct Part {
  std::string name, file_name, content_type, data;
};

// One request as it arrived: body_bytes counts the bytes received, not the length the header
// promised.
struct Upload {
  std::string target, authorization, content_type;
  std::size_t body_bytes = 0;
  std::vector<Part> parts;
};

// Text after the first a up to the next b. Without a it is empty; without b it is the rest of s.
inline std::string Between(const std::string& s, const std::string& a, const std::string& b) {
  const std::size_t i = s.find(a);
  if (i == std::string::npos) return std::string();
  const std::size_t j = s.find(b, i + a.size());
  return s.substr(i + a.size(), j == std::string::npos ? std::string::npos : j - i - a.size());
}

inline std::vector<Part> SplitForm(const std::string& body, const std::string& boundary) {
  std::vector<Part> parts;
  const std::string delim = "--" + boundary;
  std::size_t pos = body.find(delim);
  while (pos != std::string::npos) {
    pos += delim.size();
    // The last delimiter is followed by "--" and ends the form.
    if (body.compare(pos, 2, "--") == 0) break;
    pos += 2;  // CRLF
    const std::size_t head_end = body.find("\r\n\r\n", pos);
    const std::size_t next = body.find("\r\n" + delim, head_end);
    if (head_end == std::string::npos || next == std::string::npos) break;
    // The cut dropped the line end of the last header; it is put back so that Between can find
    // where that header's value stops.
    const std::string head = body.substr(pos, head_end - pos) + "\r\n";
    Part p;
    // This pattern would also match inside filename=", so it relies on the name coming first in
    // the header.
    p.name = Between(head, "name=\"", "\"");
    p.file_name = Between(head, "filename=\"", "\"");
    p.content_type = Between(head, "Content-Type: ", "\r\n");
    p.data = body.substr(head_end + 4, next - head_end - 4);
    parts.push_back(std::move(p));
    // Skips the CRLF that belongs to the delimiter, leaving pos on the delimiter itself as the
    // loop expects.
    pos = next + 2;
  }
  return parts;
}

class Endpoint {
 public:
  // answer(index of the upload) -> raw answer bytes; empty: close without one.
  explicit Endpoint(std::function<std::string(int)> answer)
      : answer_(std::move(answer)), site_([this](int fd, const fake_site::Seen& seen, int index) {
          Handle(fd, seen, index);
        }) {}
  std::string Url() const { return site_.Url("/api/v1/support/logs"); }
  // Returns a copy taken under the lock, because Handle may add an upload while the test reads.
  std::vector<Upload> uploads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return uploads_;
  }
  fake_site::Site& site() { return site_; }

 private:
  void Handle(int fd, const fake_site::Seen& seen, int index);
  std::function<std::string(int)> answer_;
  std::mutex mutex_;
  std::vector<Upload> uploads_;
  // Declared last, so it is built after the members Handle uses and destroyed before them.
  fake_site::Site site_;
};

inline void Endpoint::Handle(int fd, const fake_site::Seen& seen, int index) {
  Upload u;
  u.target = seen.target;
  u.authorization = http_peers::HeaderValue(seen.head, "Authorization");
  u.content_type = http_peers::HeaderValue(seen.head, "Content-Type");
  // The leading "0" turns a missing header into 0; stoull would throw on an empty string.
  const std::size_t length = std::stoull("0" + http_peers::HeaderValue(seen.head, "Content-Length"));
  std::string body = seen.rest;
  // Starts from the bytes that came along with the head. It gives up after 10 seconds of silence
  // or when the peer closes, and the short body is still recorded.
  while (body.size() < length) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    char buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    body.append(buf, static_cast<std::size_t>(n));
  }
  u.body_bytes = body.size();
  u.parts = SplitForm(body, Between(u.content_type + ";", "boundary=", ";"));
  {
    // Stored before the answer goes out, so a test that has its answer already finds the upload in
    // uploads().
    std::lock_guard<std::mutex> lock(mutex_);
    uploads_.push_back(std::move(u));
  }
  const std::string answer = answer_(index);
  if (answer == "stall") {
    site_.Stall(4000);
    return;
  }
  if (!answer.empty()) http_peers::SendAll(fd, answer);
}

}  // namespace fake_support
