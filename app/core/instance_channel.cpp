/*
 * Lets one running player per user take over the files of later launches, through a Unix stream
 * socket. NamesForThisUser derives the lock and socket paths, PrimaryClaim holds the lock, a
 * Server answers at the socket and Forward sends to it. One thread accepts; a thread for each
 * connection checks the peer's user ID, reads one line and queues a batch, which PopBatch hands
 * out. A mutex guards that queue, and a wake pipe ends the server's waits. For shutdown, call
 * BeginClosing, then Stop, then TakeRest, so that batches accepted in between are still found.
 */
#include "app/core/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <thread>

#include "app/core/thread_names.h"

// Globals of one file are destroyed in reverse order, so at exit the server stops and removes its
// socket before the lock is let go. Swapped, a new player could take the lock and bind its own
// socket, which this server's Stop would then unlink.
SingleInstance::PrimaryClaim g_instance_claim;
SingleInstance::Server g_instance_server;

namespace SingleInstance {

namespace {

// Linux gives sun_path 108 bytes; 107 leaves one for the closing NUL.
constexpr size_t kMaxSocketPathBytes = 107;
constexpr size_t kReadChunk = 4096;
// Connections are served side by side, so silent peers cannot keep a launch
// waiting; each still ends at its own deadline. Past this many at once the
// next waits in the backlog until one ends.
constexpr size_t kMaxConnectionsAtOnce = 16;

// The -1 makes a second call do nothing, so a descriptor number the system has since reused is not
// closed by mistake.
void CloseFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// The time left as a poll timeout, from 0 to 1000000000. A passed deadline gives 0, never a
// negative number, which poll would take as a wait without end; 0.9 ms is cut to 0 too. The upper
// cap keeps a far deadline within an int.
int MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  if (left.count() > 1000000000) return 1000000000;
  return static_cast<int>(left.count());
}

// Sleeps the whole interval even when a signal interrupts it.
void SleepMs(int ms) {
  if (ms <= 0) return;
  struct timespec req {};
  // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a nanosecond part of 1000000000 or
  // more.
  req.tv_sec = ms / 1000;
  req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  struct timespec rem {};
  while (::nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

// The kernel supplies this ID, not the peer's message. `uid` is written only on success, so
// callers must test the result first.
bool PeerUid(int fd, uid_t& uid) {
  struct ucred cred {};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) {
    return false;
  }
  uid = cred.uid;
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  if (path.empty() || path.size() > kMaxSocketPathBytes) return false;
  // Zeroing first also supplies the NUL after the path, which the copy below leaves out.
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

const char* EnvOrNull(const char* name) { return std::getenv(name); }

}  // namespace

bool Supported() { return true; }

// Peer IDs are turned into the same decimal form before they are compared with this text.
std::string CurrentUserText() { return std::to_string(static_cast<unsigned long>(::getuid())); }

namespace {

// Makes `folder` with mode 0700 when missing; true when it is then a folder
// (not a link) of the real user with no group or other bits, tightening a
// loose mode on the way.
bool PrivateFolder(const std::string& folder, std::string* why) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (why) *why = std::string("it cannot be made (") + std::strerror(errno) + ")";
    return false;
  }
  struct stat st {};
  // lstat looks at the entry itself, so a link to a folder fails the test. The mkdir above accepts
  // EEXIST for whatever already has the name, which is why type, owner and mode are checked here.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (why) *why = "it is not a folder";
    return false;
  }
  if (st.st_uid != ::getuid()) {
    if (why) *why = "it belongs to another user";
    return false;
  }
  // Mode 0755 leaves 055 under the mask and is tightened; 0700 leaves 0 and skips the chmod.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    if (why) *why = "its mode cannot be made 0700";
    return false;
  }
  return true;
}

// Gives a path of any length a fixed 16 digits. The same text gives the same digits in every
// process, so a launch and the running player reach the same short socket without talking first.
std::string Fnv1a64Hex(const std::string& text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace

InstanceNames NamesForThisUser(const std::string& suffix) { return NamesForThisUser(suffix, "/tmp"); }

InstanceNames NamesForThisUser(const std::string& suffix, const std::string& short_root) {
  std::string folder;
  const char* runtime = EnvOrNull("XDG_RUNTIME_DIR");
  const char* home = EnvOrNull("HOME");
  if (runtime != nullptr && runtime[0] == '/') {
    folder = std::string(runtime) + "/vestrel-review";
  } else if (home != nullptr && home[0] == '/') {
    folder = std::string(home) + "/.cache/vestrel-review";
  } else {
    return {};
  }
  std::error_code ec;
  // Only the parent is made here, and its error is dropped: if the parent is missing, the mkdir in
  // PrivateFolder fails and the names come back empty. Both choices above start with '/', so rfind
  // always finds one.
  std::filesystem::create_directories(folder.substr(0, folder.rfind('/')), ec);
  if (!PrivateFolder(folder, nullptr)) return {};

  std::string base = folder + "/instance";
  if (!suffix.empty()) base += "-test-" + suffix;
  InstanceNames names{base + ".lock", base + ".sock", {}};
  // With XDG_RUNTIME_DIR at /run/user/1000 and no suffix the path is 14 + 15 + 14 = 43 bytes, well
  // within the limit.
  if (names.socket_path.size() <= kMaxSocketPathBytes) return names;

  // A deep runtime or home folder: the lock stays where it is (a lock file
  // has no length limit), the socket moves to a short private folder.
  const std::string long_socket = names.socket_path;
  const std::string short_folder = short_root + "/vestrel-review-" + CurrentUserText();
  std::string why;
  // On this failure and the next, the names keep the overlong socket path. The lock can still be
  // claimed, but FillAddress refuses the path, so neither Start nor ExchangeBytes gets a channel.
  if (!PrivateFolder(short_folder, &why)) {
    names.socket_note = "the socket path " + long_socket + " is too long (" + std::to_string(long_socket.size()) +
                        " bytes) and " + short_folder + " is no private place: " + why;
    return names;
  }
  // For user 1000 under /tmp this is 24 + 1 + 16 + 5 = 46 bytes. Hashing the whole long path keeps
  // different runtime folders and suffixes apart.
  const std::string short_socket = short_folder + "/" + Fnv1a64Hex(long_socket) + ".sock";
  if (short_socket.size() > kMaxSocketPathBytes) {
    names.socket_note = "the socket path " + long_socket + " is too long (" + std::to_string(long_socket.size()) +
                        " bytes) and so is " + short_socket;
    return names;
  }
  names.socket_note = "the socket path " + long_socket + " is too long (" + std::to_string(long_socket.size()) +
                      " bytes): the socket is " + short_socket + " instead";
  names.socket_path = short_socket;
  return names;
}

PrimaryClaim::~PrimaryClaim() { Release(); }

void PrimaryClaim::Release() { CloseFd(fd_); }

// Any earlier claim is dropped first, since a second open of the same file would conflict with
// this object's own lock. A failed call therefore leaves no claim at all.
bool PrimaryClaim::Claim(const InstanceNames& names) {
  Release();
  if (names.lock_path.empty()) return false;
  // O_CLOEXEC matters for the lock: an flock lives as long as any copy of its descriptor, so a
  // program started from here could otherwise keep it after the player ends.
  int fd = ::open(names.lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // LOCK_NB makes a held lock fail at once instead of waiting for the other player to exit. The
  // system drops the lock when the process dies, so a leftover lock file does not block the next
  // claim.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

// ---- socket routines ----

// Waits until `fd` is ready for `events`; false on the deadline, on a wake of
// `wake_fd` (when given) or on a poll failure.
static bool WaitReady(int fd, short events, int wake_fd, Deadline deadline) {
  for (;;) {
    struct pollfd fds[2] = {};
    fds[0].fd = fd;
    fds[0].events = events;
    nfds_t n = 1;
    if (wake_fd >= 0) {
      fds[1].fd = wake_fd;
      fds[1].events = POLLIN;
      n = 2;
    }
    // The time left is worked out anew on each turn, so signals cannot stretch the wait.
    const int rc = ::poll(fds, n, MillisecondsLeft(deadline));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (rc == 0) return false;
    // The wake is tested before `fd`, so a stop wins even when data is waiting.
    if (n == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return false;
    // An error or hang-up counts as ready: the caller's next recv or send then reports what
    // happened.
    return (fds[0].revents & (events | POLLERR | POLLHUP)) != 0;
  }
}

bool WaitFd(int fd, int wake_fd, Deadline deadline) { return WaitReady(fd, POLLIN, wake_fd, deadline); }

// Reads one line without its ending. `out` changes only once a line feed arrives; a peer that
// closes earlier gives kLineClosed, even after part of a line. Bytes after the line feed are lost
// with the local buffer, so a connection carries one line each way. With a limit of 5, "hello"
// plus a carriage return (6 bytes) waits for more, while "hello!" is refused at once.
int ReadLine(int fd, int wake_fd, size_t limit, Deadline deadline, std::string& out) {
  std::string buffer;
  for (;;) {
    const size_t lf = buffer.find('\n');
    if (lf != std::string::npos) {
      out.assign(buffer, 0, lf);
      if (!out.empty() && out.back() == '\r') out.pop_back();
      return out.size() > limit ? kLineTooLong : kLineRead;
    }
    // A line may end in "\r\n", so one byte over the limit is kept until the
    // line feed shows whether it is the carriage return.
    if (buffer.size() > limit + 1 || (buffer.size() == limit + 1 && buffer.back() != '\r')) {
      return kLineTooLong;
    }
    // This result also covers a wake and a poll failure, not just the deadline.
    if (!WaitFd(fd, wake_fd, deadline)) return kLineTimedOut;
    char chunk[kReadChunk];
    // Accepted connections are blocking sockets, so MSG_DONTWAIT is what keeps a false readiness
    // from hanging past the deadline.
    const ssize_t got = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return kLineClosed;
    }
    if (got == 0) return kLineClosed;
    buffer.append(chunk, static_cast<size_t>(got));
  }
}

// True once the whole text is handed to the socket, which does not mean that the peer has read it.
// A send may take only part, so the loop goes on from `sent`.
bool WriteAll(int fd, int wake_fd, const std::string& text, Deadline deadline) {
  size_t sent = 0;
  while (sent < text.size()) {
    if (!WaitReady(fd, POLLOUT, wake_fd, deadline)) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE would
    // by default end the player.
    const ssize_t put =
        ::send(fd, text.data() + sent, text.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    if (put == 0) return false;
    sent += static_cast<size_t>(put);
  }
  return true;
}

// ---- server ----

struct Server::Impl {
  struct Connection {
    std::thread thread;
    // Set as the connection thread's last act, so JoinConnections can join it with hardly any
    // wait.
    std::atomic<bool> done{false};
  };

  // Filled by Start before the thread exists and read without a lock afterwards. Several
  // connection threads may call `log` and `on_arrival` at the same time.
  ServerOptions options;
  std::thread thread;
  std::list<Connection> connections;  // the server thread's alone
  // Filled by connection threads and emptied by callers of the Server methods; its mutex guards
  // both `closing` and `batches`.
  InstanceHandoff::ClosingQueue<std::mutex> queue;
  std::atomic<bool> running{false};
  int listen_fd = -1;
  // Stop writes one byte that nobody reads, so this end stays readable for every thread polling
  // it.
  int wake_read = -1;
  int wake_write = -1;
  std::string bound_path;

  void Log(const std::string& line) const {
    if (options.log) options.log("[Instance] " + line);
  }
  void Loop();
  void JoinConnections(bool all);
  void Serve(int conn, Deadline deadline);
  void Answer(int conn, const OpenFilesRequest& request, Deadline deadline);
};

Server::Server() : impl_(std::make_unique<Impl>()) {}

Server::~Server() { Stop(); }

bool Server::Running() const { return impl_->running.load(); }

// Stops an earlier run, then binds anew. It removes whatever holds the socket path, because bind
// fails on an existing name, and it does not check the claim itself: a caller without the lock
// would take the name from a running player.
bool Server::Start(const ServerOptions& options) {
  Stop();
  Impl& im = *impl_;
  im.options = options;
  if (im.options.socket_path.empty()) return false;
  if (im.options.owner_user.empty()) im.options.owner_user = CurrentUserText();
  if (im.options.peer_user.empty()) im.options.peer_user = CurrentUserText();
  sockaddr_un addr {};
  if (!FillAddress(im.options.socket_path, addr)) {
    im.Log("the socket path is too long: no channel");
    return false;
  }
  ::unlink(im.options.socket_path.c_str());
  im.listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (im.listen_fd < 0) return false;

  // The mask keeps group and others out from the moment bind creates the socket file, before the
  // chmod below. It applies to the whole process, so it is put back right after.
  const mode_t old_mask = ::umask(077);
  const bool bound =
      ::bind(im.listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
  int err = bound ? 0 : errno;
  ::umask(old_mask);
  bool ok = bound;
  // Each step runs only if the ones before it worked, so `err` keeps the first failure for the log
  // line.
  if (ok && ::chmod(im.options.socket_path.c_str(), 0600) != 0) ok = false, err = errno;
  if (ok && ::listen(im.listen_fd, 8) != 0) ok = false, err = errno;
  int pipe_fds[2] = {-1, -1};
  if (ok && ::pipe2(pipe_fds, O_CLOEXEC) != 0) ok = false, err = errno;
  if (!ok) {
    im.Log("the channel could not be created (errno " + std::to_string(err) +
           "): files opened elsewhere start their own player");
    if (bound) ::unlink(im.options.socket_path.c_str());
    CloseFd(im.listen_fd);
    return false;
  }
  im.wake_read = pipe_fds[0];
  im.wake_write = pipe_fds[1];
  im.bound_path = im.options.socket_path;
  im.running = true;
  im.thread = ThreadNames::StartNamedThread("vp-single-inst", [&im] { im.Loop(); });
  return true;
}

// Can be called repeatedly or without a Start. The order counts: wake, join, then close, because
// the server and connection threads use these descriptors until the join returns.
void Server::Stop() {
  Impl& im = *impl_;
  if (im.wake_write >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t w = ::write(im.wake_write, &byte, 1);
  }
  if (im.thread.joinable()) im.thread.join();
  im.running = false;
  if (im.listen_fd >= 0) {
    CloseFd(im.listen_fd);
    if (!im.bound_path.empty()) ::unlink(im.bound_path.c_str());
    im.bound_path.clear();
  }
  CloseFd(im.wake_read);
  CloseFd(im.wake_write);
}

// False, with `out` untouched, when nothing waits or closing has begun; from then on batches are
// left for TakeRest.
bool Server::PopBatch(std::vector<std::string>& out) {
  std::lock_guard<std::mutex> lock(impl_->queue.mutex);
  if (impl_->queue.closing || impl_->queue.batches.empty()) return false;
  out = std::move(impl_->queue.batches.front());
  impl_->queue.batches.pop_front();
  return true;
}

// Sets the flag and empties the queue under one lock, so each batch is either returned here or
// still to be found by TakeRest. Later requests get kClosingLine, and their senders open the files
// themselves.
std::vector<InstanceHandoff::Batch> Server::BeginClosing() {
  std::lock_guard<std::mutex> lock(impl_->queue.mutex);
  impl_->queue.closing = true;
  std::vector<InstanceHandoff::Batch> out(std::make_move_iterator(impl_->queue.batches.begin()),
                                          std::make_move_iterator(impl_->queue.batches.end()));
  impl_->queue.batches.clear();
  return out;
}

// Finds batches whose connection passed the closing test in Answer before BeginClosing but queued
// them after it. Only after Stop has joined the threads is it certain that no more will come.
std::vector<InstanceHandoff::Batch> Server::TakeRest() {
  std::lock_guard<std::mutex> lock(impl_->queue.mutex);
  std::vector<InstanceHandoff::Batch> out(std::make_move_iterator(impl_->queue.batches.begin()),
                                          std::make_move_iterator(impl_->queue.batches.end()));
  impl_->queue.batches.clear();
  return out;
}

void Server::Impl::Loop() {
  for (;;) {
    // Runs on every turn, so ended threads are joined and their places freed before the room is
    // counted.
    JoinConnections(false);
    const bool room = connections.size() < kMaxConnectionsAtOnce;
    struct pollfd fds[2] = {};
    fds[0].fd = room ? listen_fd : -1;  // a negative descriptor is not polled
    fds[0].events = POLLIN;
    fds[1].fd = wake_read;
    fds[1].events = POLLIN;
    // At the limit, look again shortly for a connection that has ended.
    const int rc = ::poll(fds, 2, room ? -1 : 50);
    if (rc < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) break;
    if (!room || (fds[0].revents & POLLIN) == 0) continue;
    // The listening socket is non-blocking, so a client that left after the poll cannot hold up
    // this thread.
    const int conn = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    // One deadline covers the whole connection: reading, answering and the final drain.
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
    // The thread keeps a reference to this entry. A std::list never moves its elements when others
    // are added or erased; a vector could.
    Connection& c = connections.emplace_back();
    c.thread = ThreadNames::StartNamedThread("vp-single-conn", [this, conn, deadline, &c] {
      Serve(conn, deadline);
      c.done = true;
    });
  }
  // The wake pipe stays readable, so every connection still served ends now.
  JoinConnections(true);
  running = false;
}

void Server::Impl::JoinConnections(bool all) {
  for (auto it = connections.begin(); it != connections.end();) {
    if (all || it->done.load()) {
      if (it->thread.joinable()) it->thread.join();
      it = connections.erase(it);
    } else {
      ++it;
    }
  }
}

void Server::Impl::Serve(int conn, Deadline deadline) {
  uid_t uid = 0;
  // The user is checked before any byte of the request is read. A failed lookup counts as another
  // user.
  if (!PeerUid(conn, uid) || std::to_string(static_cast<unsigned long>(uid)) != options.peer_user) {
    Log("refused client (other user)");
    WriteAll(conn, wake_read, kRefusedPeerLine, deadline);
  } else {
    std::string line;
    const int got = ReadLine(conn, wake_read, kMaxRequestLineBytes, deadline, line);
    if (got == kLineTooLong) {
      Log("refused a message over " + std::to_string(kMaxRequestLineBytes) + " bytes");
      WriteAll(conn, wake_read, kTooLongLine, deadline);
    } else if (got == kLineRead) {
      const OpenFilesRequest request = ParseOpenFilesLine(line, PathExistsForChannel);
      if (!request.ok) {
        Log("refused a message: " + request.error);
        WriteAll(conn, wake_read, OpenFilesReply(request), deadline);
      } else {
        Answer(conn, request, deadline);
      }
    }
  }
  // Let the peer read the answer to its end before the connection goes.
  ::shutdown(conn, SHUT_WR);
  // Leftover input, such as the rest of an overlong message, is read and thrown away: on Linux,
  // closing a Unix socket with unread bytes resets the peer, which could cost it the answer. The
  // loop ends when the peer closes, on the deadline or on a wake.
  for (;;) {
    if (!WaitFd(conn, wake_read, deadline)) break;
    char sink[256];
    const ssize_t got = ::recv(conn, sink, sizeof(sink), MSG_DONTWAIT);
    if (got > 0) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    break;
  }
  ::close(conn);
}

void Server::Impl::Answer(int conn, const OpenFilesRequest& request, Deadline deadline) {
  bool closing = false;
  {
    std::lock_guard<std::mutex> lock(queue.mutex);
    // The flag is copied and the lock released before writing, so a slow peer cannot block
    // PopBatch or BeginClosing.
    closing = queue.closing;
  }
  const size_t n = request.files.size();
  if (closing) {
    Log("closing: " + std::to_string(n) + " file(s) refused, the sender opens them itself");
    WriteAll(conn, wake_read, kClosingLine, deadline);
    return;
  }
  // The answer goes out before the batch is queued. If it cannot be sent, the files are dropped
  // here, since a sender left without an answer may open them itself.
  if (!WriteAll(conn, wake_read, OpenFilesReply(request), deadline)) return;
  InstanceHandoff::Batch batch(request.files.begin(), request.files.end());
  std::string line = "received " + std::to_string(n) + " file(s)";
  if (request.ignored > 0) line += " (" + std::to_string(request.ignored) + " ignored)";
  Log(line);
  {
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.batches.push_back(std::move(batch));
  }
  // Called after the lock is released, so the callback may call PopBatch; with the mutex held that
  // would deadlock.
  if (options.on_arrival) options.on_arrival();
}

// ---- client ----

ExchangeResult ExchangeBytes(const InstanceNames& names, const std::string& message,
                             int timeout_ms, const std::string& expected_user) {
  ExchangeResult result;
  sockaddr_un addr {};
  if (!FillAddress(names.socket_path, addr)) {
    result.error = "no channel name";
    return result;
  }
  // Limits the connecting alone; the exchange gets a fresh deadline later, so a timeout of 2000 ms
  // can take about 4 seconds in all.
  const Deadline connect_deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int fd = -1;
  for (;;) {
    // A new socket for each try. Being non-blocking, connect fails at once when the backlog is
    // full, and that is retried like a missing socket.
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return result;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) break;
    const int err = errno;
    CloseFd(fd);
    // Waiting cannot cure a permission error, so it ends the tries. Other errors are retried, as
    // the primary may hold the lock and not have bound its socket yet.
    if (err == EACCES || err == EPERM) {
      result.status = ExchangeResult::Refused;
      result.error = "the channel refused this user";
      return result;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        connect_deadline - std::chrono::steady_clock::now());
    if (left.count() < 1) {
      result.status = ExchangeResult::NoAnswer;
      result.error = "nothing answered on the channel";
      return result;
    }
    // With 20 ms left it sleeps 20, not 50, and then tries one last time.
    SleepMs(static_cast<int>(std::min<long long>(50, left.count())));
  }

  const std::string expected = expected_user.empty() ? CurrentUserText() : expected_user;
  uid_t uid = 0;
  // Checked before sending, so the file names do not reach a server run by another user.
  if (!PeerUid(fd, uid) || std::to_string(static_cast<unsigned long>(uid)) != expected) {
    CloseFd(fd);
    result.status = ExchangeResult::Refused;
    result.error = "the channel belongs to another user";
    return result;
  }

  const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  const bool sent = WriteAll(fd, -1, message, deadline);
  std::string answer;
  // Read even after a failed send, because the server may refuse and answer without taking the
  // whole message.
  const int got = ReadLine(fd, -1, kMaxAnswerLineBytes, deadline, answer);
  CloseFd(fd);
  if (got != kLineRead) {
    result.status = ExchangeResult::NoUsableAnswer;
    result.error = sent ? "no answer in time" : "the message could not be sent in time";
    return result;
  }
  ReadAnswerLine(answer, result);
  return result;
}

ExchangeResult Forward(const InstanceNames& names, const std::vector<std::string>& files,
                       int timeout_ms, const std::string& expected_user) {
  // All the files go in one exchange, so the server queues them as one batch.
  return ExchangeBytes(names, OpenFilesLine(files), timeout_ms, expected_user);
}

}  // namespace SingleInstance
