// A fake model mirror on 127.0.0.1 for the speech-model download: files
// under "/REPO/resolve/REV/FILE", answered 206 for a Range, or in the ways a
// real host misbehaves (a 200 that ignores the Range, 416, a body cut short
// or sent slowly, redirects of every kind); every request is recorded. Also
// serves HTTPS with a given certificate.
#pragma once

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace model_mirror {

struct Seen {
  std::string path;
  std::string range;  // empty when none
  std::string user_agent;
  std::string accept_encoding;
};

// How a path is answered (kWrongRange: a 206 whose Content-Range names
// another first byte than the one asked for).
struct Rule {
  enum Kind { kServe, kIgnoreRange, k416, kRedirect, k404, kWrongRange };
  Kind kind = kServe;
  std::string location;        // kRedirect
  int redirect_status = 302;   // kRedirect
  std::uint64_t cut_after = 0; // kServe/kIgnoreRange: close after this many body bytes (0: never)
  int chunk_delay_ms = 0;      // between 64 KiB pieces
  int times = -1;              // rule holds for this many requests, then plain serving (-1: always)

  static Rule Of(Kind k) {
    Rule r;
    r.kind = k;
    return r;
  }
  static Rule Redirect(std::string to, int status = 302) {
    Rule r;
    r.kind = kRedirect;
    r.location = std::move(to);
    r.redirect_status = status;
    return r;
  }
};

class Mirror {
 public:
  // An HTTP mirror, or HTTPS with the certificate and key files given.
  explicit Mirror(const std::string& cert = "", const std::string& key = "", int port = 0)
      : cert_(cert), key_(key) {
    Start(port);
  }
  ~Mirror() { Stop(); }

  int port() const { return port_; }
  std::string Origin() const {
    return std::string(cert_.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_);
  }
  static std::string PathOf(const std::string& repo, const std::string& rev, const std::string& file) {
    return "/" + repo + "/resolve/" + rev + "/" + file;
  }

  void Put(const std::string& path, std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[path] = std::make_shared<const std::string>(std::move(bytes));
  }
  void SetRule(const std::string& path, Rule rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_[path] = rule;
  }
  std::vector<Seen> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  std::uint64_t BytesSent() const { return sent_.load(); }

  // Stops answering (a transfer in progress is cut) and frees the port.
  void Stop() {
    stopping_ = true;
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
  }
  // Listens again on the same port.
  void Restart() {
    Stop();
    Start(port_);
  }

 private:
  void Start(int port) {
    stopping_ = false;
    if (cert_.empty()) server_ = std::make_unique<httplib::Server>();
    else server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
    server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      // The mirror answers ranges itself (or ignores them); the library's own
      // range handling must not cut the body a second time.
      const_cast<httplib::Request&>(req).ranges.clear();
      Answer(req, res);
    });
    if (port == 0) {
      port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
      // The old socket may linger a moment after a stop.
      for (int i = 0; i < 200 && !server_->bind_to_port("127.0.0.1", port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      port_ = port;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 200 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  void Answer(const httplib::Request& req, httplib::Response& res) {
    Rule rule;
    std::shared_ptr<const std::string> body;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back({req.path, req.get_header_value("Range"), req.get_header_value("User-Agent"),
                       req.get_header_value("Accept-Encoding")});
      const auto r = rules_.find(req.path);
      if (r != rules_.end() && r->second.times != 0) {
        rule = r->second;
        if (r->second.times > 0) --r->second.times;
      }
      const auto f = files_.find(req.path);
      if (f != files_.end()) body = f->second;
    }
    if (rule.kind == Rule::kRedirect) {
      res.status = rule.redirect_status;
      res.set_header("Location", rule.location);
      res.set_content("moved", "text/plain");
      return;
    }
    if (!body || rule.kind == Rule::k404) {
      res.status = 404;
      res.set_content("not here", "text/plain");
      return;
    }
    std::uint64_t from = 0;
    const std::string range = req.get_header_value("Range");
    if (!range.empty() && rule.kind != Rule::kIgnoreRange) {
      if (rule.kind == Rule::k416) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
        return;
      }
      from = std::stoull(range.substr(range.find('=') + 1));
      if (rule.kind == Rule::kWrongRange && from > 0) --from;
      if (from >= body->size()) {
        res.status = 416;
        return;
      }
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body->size() - 1) +
                                          "/" + std::to_string(body->size()));
    } else {
      res.status = 200;
    }
    const std::uint64_t length = body->size() - from;
    res.set_content_provider(
        static_cast<std::size_t>(length), "application/octet-stream",
        [this, body, from, rule](std::size_t offset, std::size_t length_left, httplib::DataSink& sink) {
          if (stopping_) return false;
          if (rule.cut_after && offset >= rule.cut_after) return false;
          std::size_t n = std::min<std::size_t>(length_left, 65536);
          if (rule.cut_after) n = std::min<std::size_t>(n, static_cast<std::size_t>(rule.cut_after - offset));
          if (rule.chunk_delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(rule.chunk_delay_ms));
          if (!sink.write(body->data() + from + offset, n)) return false;
          sent_ += n;
          return true;
        });
  }

  std::string cert_, key_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const std::string>> files_;
  std::map<std::string, Rule> rules_;
  std::vector<Seen> seen_;
};

}  // namespace model_mirror

namespace model_mirror {

// A self-signed certificate for 127.0.0.1 and its key in `dir` (made with
// the openssl program); false when it could not be made.
inline bool SelfSignedCert(const std::string& dir, std::string* cert, std::string* key) {
  *cert = dir + "/mirror-cert.pem";
  *key = dir + "/mirror-key.pem";
  const std::string cmd = "mkdir -p '" + dir + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + *key +
                          "' -out '" + *cert +
                          "' -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace model_mirror
