// The single-instance channel: the first player of a user holds an exclusive
// lock on a file in a private folder and serves a Unix-domain socket beside
// it; later launches send it their files as one line and read one line back.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/open_files_messages.h"

namespace InstanceHandoff {

using Batch = std::vector<std::string>;

// The server's queue of received batches with the one-way closing flag.
template <class Mutex>
struct ClosingQueue {
  Mutex mutex;
  bool closing = false;
  std::deque<Batch> batches;
};

}  // namespace InstanceHandoff

namespace SingleInstance {

using Deadline = std::chrono::steady_clock::time_point;

struct InstanceNames {
  std::string lock_path;
  std::string socket_path;
  // Set when the socket cannot sit beside the lock (its path would not fit a
  // Unix-domain address): says where it went instead, or why it could not.
  std::string socket_note;
  bool Empty() const { return lock_path.empty() && socket_path.empty(); }
};

bool Supported();

// The channel's folder ("vestrel-review" under XDG_RUNTIME_DIR, else under
// ~/.cache), made or tightened to 0700 on the way; empty names when there is
// no private place. A non-empty suffix selects test names.
InstanceNames NamesForThisUser(const std::string& suffix);
// The same with the folder under which a socket whose path would be too long
// goes instead: "vestrel-review-" and the user id inside `short_root`, a
// private folder of this user, and a name hashed from the long path, so that
// every place keeps a socket of its own.
InstanceNames NamesForThisUser(const std::string& suffix, const std::string& short_root);

// The place: an exclusive flock on the lock file, held while the descriptor is open.
class PrimaryClaim {
 public:
  PrimaryClaim() = default;
  ~PrimaryClaim();
  PrimaryClaim(const PrimaryClaim&) = delete;
  PrimaryClaim& operator=(const PrimaryClaim&) = delete;

  bool Claim(const InstanceNames& names);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct ServerOptions {
  std::string lock_path;
  std::string socket_path;
  std::string owner_user;  // decimal uid; empty: the current real user
  std::string peer_user;   // decimal uid a client must run as; empty: the current real user
  std::function<void(const std::string&)> log;  // lines already prefixed "[Instance] "
  std::function<void()> on_arrival;             // on the server thread, after a batch was queued
  int timeout_ms = 2000;                        // one connection, acceptance to close
};

// Serves each connection on a thread of its own ("vp-single-conn", at most
// 16 at once), each bounded by `timeout_ms`, so silent peers cannot keep a
// launch from being answered.
class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool Start(const ServerOptions& options);
  // Ends the thread and removes the socket. Never call it on the server thread.
  void Stop();
  bool Running() const;

  // The oldest batch, unless closing has begun.
  bool PopBatch(std::vector<std::string>& out);
  // Sets closing (for good) and returns every queued batch, oldest first.
  std::vector<InstanceHandoff::Batch> BeginClosing();
  // Every batch queued since, oldest first.
  std::vector<InstanceHandoff::Batch> TakeRest();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

ExchangeResult ExchangeBytes(const InstanceNames& names, const std::string& message,
                             int timeout_ms, const std::string& expected_user);

ExchangeResult Forward(const InstanceNames& names, const std::vector<std::string>& files,
                       int timeout_ms, const std::string& expected_user);

// Socket routines shared by both sides; a wake descriptor of -1 means none.
bool WaitFd(int fd, int wake_fd, Deadline deadline);

enum ReadLineResult : int { kLineRead = 0, kLineTooLong = 1, kLineClosed = 2, kLineTimedOut = 3 };
int ReadLine(int fd, int wake_fd, size_t limit, Deadline deadline, std::string& out);

bool WriteAll(int fd, int wake_fd, const std::string& text, Deadline deadline);

// The current real user id in decimal.
std::string CurrentUserText();

}  // namespace SingleInstance

// The process's place and server (built before main, stopped at exit).
extern SingleInstance::PrimaryClaim g_instance_claim;
extern SingleInstance::Server g_instance_server;
