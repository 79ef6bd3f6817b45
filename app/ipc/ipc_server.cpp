/*
 * Runs a TCP line server on the loopback address that serves one client at a time. A reader thread
 * accepts a connection, checks the peer's owner, cuts the input into lines and queues them. The
 * serving thread takes a line with TakeNextRequest, answers through BroadcastEvent or SendReply,
 * and ends it with FinishRequest; the reader then sends the queued answers. Connection ids tie
 * lines and answers to their client, so that those of a client that left do not reach the next
 * one. The functions at the end choose the port and retry it.
 */
#include "app/ipc/ipc_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/core/launch_args.h"
#include "app/core/log.h"
#include "app/core/thread_names.h"
#include "app/ipc/ipc_request.h"

IPCServer g_ipc_server;
std::atomic<std::uint64_t> g_pipeline_link{0};
IpcPortRetry g_ipc_port_retry;
int g_ipc_port_wanted = 0;

namespace {

// The longest the reader sleeps in poll, and so the longest it takes to notice a cleared running_
// flag or a passed time limit when no descriptor wakes it.
constexpr int kWaitMs = 100;
constexpr int kLingerMs = 1000;
// How long the stop step lets the reader write what is queued (the reply to
// "quit", the close plan's last event) before the sockets close.
constexpr int kStopFlushMs = 500;

// Written out by hand so that the result does not depend on the process locale, as tolower would.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(line[i]) != AsciiLower(prefix[i])) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAsciiAlnumOrDash(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A line the UI thread sends back as it is: an event object does not answer
// the request being served.
bool IsEventLine(const std::string& line) {
  // Text that is not JSON counts as no event, so while a request is served BroadcastEvent takes it
  // for the answer. An object with both "event" and "status" is an answer too.
  try {
    const nlohmann::json j = nlohmann::json::parse(line);
    return j.is_object() && j.contains("event") && !j.contains("status");
  } catch (...) {
    return false;
  }
}

std::string ReadProcFile(const char* path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Hex8(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

std::string Hex4(std::uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// "ADDR:PORT" of /proc/net/tcp for a v4 end, or of tcp6 for its mapped form.
bool EndMatches(std::string_view token, std::uint32_t addr, std::uint16_t port) {
  const std::string v4 = Hex8(addr) + ":" + Hex4(port);
  const std::string mapped = "0000000000000000FFFF0000" + v4;
  return SameNoCase(token, v4) || SameNoCase(token, mapped);
}

}  // namespace

// ---------------------------------------------------------------------------
// Lines and the web-page guard

IpcLineVerdict IpcLineReader::Feed(std::string_view bytes, std::vector<std::string>& lines) {
  // A refusal is final: once a bad byte has been seen, later input is ignored and the same verdict
  // comes back, so the reader cannot pick up again in the middle of a broken line.
  if (verdict != IpcLineVerdict::Reading) return verdict;
  for (char c : bytes) {
    if (c == '\n') {
      // Both "\n" and "\r\n" end a line, and blank lines are skipped without an answer. Just one
      // '\r' is removed, and it has already counted towards the limit.
      if (!buffer.empty() && buffer.back() == '\r') buffer.pop_back();
      if (!buffer.empty()) lines.push_back(std::move(buffer));
      buffer.clear();
    } else if (c == '\0') {
      verdict = IpcLineVerdict::HasNul;
      // Swapping with an empty string gives the memory back, which clear() need not do; the buffer
      // may have grown to the full limit. Lines completed earlier in the same chunk stay in the
      // output and are still served.
      std::string().swap(buffer);
      // A line of exactly the limit passes if its newline comes next; one more byte of any other
      // kind is refused.
      break;
    } else if (buffer.size() >= limit) {
      verdict = IpcLineVerdict::TooLong;
      std::string().swap(buffer);
      break;
    } else {
      buffer.push_back(c);
    }
  }
  return verdict;
}

std::string IpcLineRefusalReason(IpcLineVerdict verdict) {
  return verdict == IpcLineVerdict::TooLong ? "a line longer than 16 MiB without a newline"
                                            : "a line holding a NUL byte";
}

std::string IpcLineRefusalLogLine(IpcLineVerdict verdict, std::uint64_t refusals) {
  return "[IPC] connection closed unanswered: " + IpcLineRefusalReason(verdict) +
         ", nothing of it was run; refused connections so far: " + std::to_string(refusals);
}

// Each entry ends in a space, so that a word which merely begins like a method, such as "GETTER",
// does not match.
const char* const* IpcHttpMethods(std::size_t* size) {
  static const char* const kMethods[] = {"GET ",     "POST ",    "PUT ",   "DELETE ", "PATCH ",
                                         "HEAD ",    "OPTIONS ", "CONNECT ", "TRACE ", "PRI "};
  if (size) *size = sizeof kMethods / sizeof kMethods[0];
  return kMethods;
}

bool IpcLineIsHttpRequestLine(std::string_view line) {
  std::size_t count = 0;
  const char* const* methods = IpcHttpMethods(&count);
  for (std::size_t i = 0; i < count; ++i) {
    if (StartsWithNoCase(line, methods[i])) return true;
  }
  // Methods outside the table are caught by the shape of the line: at least two spaces and a last
  // word like "HTTP/1.1". "BREW /pot HTTP/1.1" matches; a JSON object does not, because its last
  // word ends in a brace.
  std::size_t spaces = 0;
  for (char c : line) spaces += (c == ' ');
  if (spaces < 2) return false;
  const std::size_t last = line.rfind(' ');
  if (last == 0) return false;
  const std::string_view tail = line.substr(last + 1);
  if (tail.size() < 6 || tail.substr(0, 5) != "HTTP/" || !IsDigit(tail[5])) return false;
  for (char c : tail.substr(6)) {
    if (!IsDigit(c) && c != '.') return false;
  }
  return true;
}

bool IpcLineIsHttpHeader(std::string_view line) {
  static const char* const kNames[] = {"host",           "origin",     "referer", "user-agent", "content-type",
                                       "content-length", "connection", "cookie",  "upgrade",    "accept"};
  for (const char* name : kNames) {
    const std::string_view n(name);
    // The colon must follow the name directly, so "Host: x" matches and "hostname: x" does not.
    if (StartsWithNoCase(line, n) && line.size() > n.size() && line[n.size()] == ':') return true;
  }
  for (const char* family : {"sec-", "accept-", "access-control-"}) {
    const std::string_view f(family);
    if (!StartsWithNoCase(line, f)) continue;
    std::size_t i = f.size();
    const std::size_t start = i;
    while (i < line.size() && IsAsciiAlnumOrDash(line[i])) ++i;
    // At least one character must stand between the prefix and the colon: "Sec-Fetch-Mode:"
    // matches, "sec-:" does not.
    if (i > start && i < line.size() && line[i] == ':') return true;
  }
  return false;
}

bool IpcIsPowerOfTen(std::uint64_t n) {
  // Zero must leave here, because 0 % 10 is 0 and the loop below would never end.
  if (n == 0) return false;
  while (n % 10 == 0) n /= 10;
  // Used to thin out log lines: the 1st, 10th, 100th and 1000th refusal are logged. 1000 is
  // divided down to 1 and passes, 20 stops at 2 and does not.
  return n == 1;
}

std::optional<uid_t> TcpSocketOwnerFromTable(std::string_view table, std::uint32_t local_addr,
                                             std::uint16_t local_port, std::uint32_t remote_addr,
                                             std::uint16_t remote_port) {
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the column titles
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid_text, timeout, inode;
    // The owner is the eighth column, so all the fields before it have to be read; the inode is
    // needed too. A line with fewer fields is skipped.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid_text >> timeout >>
          inode)) {
      continue;
    }
    // Both ends must match, since one local port can appear in several entries with different
    // remote ends.
    if (!EndMatches(local, local_addr, local_port) || !EndMatches(remote, remote_addr, remote_port)) continue;
    if (inode == "0") continue;  // no socket file owns it any more
    try {
      std::size_t used = 0;
      const unsigned long uid = std::stoul(uid_text, &used, 10);
      // stoul stops quietly at the first character that is no digit, so a number that does not
      // fill the whole field is passed over.
      if (used != uid_text.size()) continue;
      return static_cast<uid_t>(uid);
    } catch (...) {
      continue;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The server

IPCServer::IPCServer() : required_uid_(getuid()) {}

IPCServer::~IPCServer() {
  // The reader thread is joined first; after that it can no longer add to the queues cleared
  // below.
  CloseSockets();
  std::lock_guard<std::mutex> q(queue_mutex_);
  socket_queue_.clear();
  std::lock_guard<std::mutex> c(console_mutex_);
  console_requests_.clear();
  console_replies_.clear();
}

// A thread_local inside the function gives each thread its own counter, shared by all server
// objects used on that thread. Write raises it even for a line that is dropped later.
std::uint64_t& IPCServer::BroadcastsOnThisThreadRef() {
  thread_local std::uint64_t count = 0;
  return count;
}

std::uint64_t& IPCServer::RepliesOnThisThreadRef() {
  thread_local std::uint64_t count = 0;
  return count;
}

// Names the server whose console request this thread is serving, or null. It is a pointer and not
// a flag so that another server used on the same thread does not take the turn for its own.
IPCServer*& IPCServer::LocalTurnOnThisThreadRef() {
  thread_local IPCServer* turn = nullptr;
  return turn;
}

// The connection whose request this thread is serving, or 0 outside such a turn. WriteToSocket
// compares it with the current connection to drop answers to a client that has left.
std::uint64_t& IPCServer::SocketTurnOnThisThreadRef() {
  thread_local std::uint64_t connection = 0;
  return connection;
}

// While this is set, BroadcastEvent counts a line that is no event as the answer. It starts false
// on each thread, so lines from threads that never set it are plain events.
bool& IPCServer::ServingOnThisThreadRef() {
  thread_local bool serving = false;
  return serving;
}

double IpcIdleSecondsFromText(const char* text, double fallback) {
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // The whole text must be a number above 0 and at most 86400: "90" gives 90, while "90s", "0" and
  // "-5" give the fallback. Writing the test as !(v > 0.0) also turns away NaN, for which each
  // comparison is false.
  if (end == text || *end != '\0' || !(v > 0.0) || v > 86400.0) return fallback;
  return v;
}

bool IPCServer::Start(int port) {
  // A thread that has not been joined means the server was started before; assigning a new thread
  // over it would end the process.
  if (reader_.joinable()) return false;
  idle_seconds_.store(IpcIdleSecondsFromText(std::getenv(kIpcIdleSecondsVariable), kIpcIdleSeconds));
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int one = 1;
  // Lets the port be bound again while connections of an earlier run are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 128) != 0) {
    close(fd);
    std::lock_guard<std::mutex> lock(socket_mutex_);
    listen_fd_ = -1;
    return false;
  }
  const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    close(fd);
    return false;
  }
  socklen_t len = sizeof addr;
  // Reads the port back from the socket, since with port 0 the system picks one.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) port_.store(ntohs(addr.sin_port));
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    listen_fd_ = fd;
    wake_fd_ = wake;
  }
  // Set before the thread starts, because RunLoop returns at once when it finds the flag false.
  running_.store(true);
  reader_ = ThreadNames::StartNamedThread("vp-ipc", [this] { RunLoop(); });
  return true;
}

void IPCServer::RunLoop() {
  for (;;) {
    int lfd = -1;
    {
      std::lock_guard<std::mutex> lock(socket_mutex_);
      lfd = listen_fd_;
    }
    if (!running_.load() || lfd < 0) return;
    // Further clients wait in the listen backlog, because the next accept comes only after
    // ServeConnection has returned.
    pollfd p{lfd, POLLIN, 0};
    const int ready = poll(&p, 1, kWaitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!running_.load() || (p.revents & POLLNVAL)) return;
    if (ready == 0) continue;
    if (!(p.revents & POLLIN)) {
      if (p.revents & (POLLERR | POLLHUP)) return;
      continue;
    }
    const int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (!running_.load()) {
      close(fd);
      return;
    }
    std::string why;
    // The check comes before a single byte is read, and a refused peer gets no answer.
    if (!PeerIsSameUser(fd, &why)) {
      const std::uint64_t n = ++peer_refusals_;
      if (IpcIsPowerOfTen(n)) {
        LogMsg("[IPC] connection refused: " + why + "; refused connections so far: " + std::to_string(n));
      }
      shutdown(fd, SHUT_RDWR);
      close(fd);
      continue;
    }
    // Writes never block the reader: a client that stops reading only fills
    // its own queue.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::uint64_t id = 0;
    {
      // What the last client left is reset in one locked step, together with the new id, so other
      // threads do not see the new descriptor with old queue counts. Ids start at 1, which leaves
      // 0 to mean no connection.
      std::lock_guard<std::mutex> lock(socket_mutex_);
      client_fd_ = fd;
      client_broken_.store(false);
      close_requested_.store(false);
      write_queue_full_.store(false);
      out_lines_.clear();
      out_bytes_ = 0;
      out_offset_ = 0;
      pending_ = 0;
      last_request_ = Clock::now();
      last_write_progress_ = last_request_;
      id = ++connection_counter_;
      connection_id_.store(id);
    }
    ServeConnection(fd, id);
  }
}

bool IPCServer::PeerIsSameUser(int fd, std::string* why) {
  sockaddr_in peer{}, local{};
  socklen_t peer_len = sizeof peer, local_len = sizeof local;
  // Anything that keeps the owner from being found counts as a refusal, here and below, never as a
  // pass.
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 || peer.sin_family != AF_INET) {
    *why = "the owner of its peer could not be established";
    return false;
  }
  // The peer's socket is the entry whose local end is the peer's address.
  std::optional<uid_t> owner;
  // A peer that opened an IPv6 socket and connected to the mapped IPv4 address is listed in the
  // second table only.
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    owner = TcpSocketOwnerFromTable(ReadProcFile(table), peer.sin_addr.s_addr, ntohs(peer.sin_port),
                                    local.sin_addr.s_addr, ntohs(local.sin_port));
    if (owner) break;
  }
  if (!owner) {
    *why = "the owner of its peer could not be established";
    return false;
  }
  if (*owner != required_uid_.load()) {
    *why = "its peer runs as another user (uid " + std::to_string(*owner) + ")";
    return false;
  }
  return true;
}

void IPCServer::ServeConnection(int fd, std::uint64_t id) {
  IpcLineReader reader;
  // The web-page guard applies until the first line that ReadIpcRequest accepts; after that, lines
  // that look like HTTP are handled as any others.
  bool armed = true;
  bool closing = false;      // answered to the end: the rest of the input is dropped
  bool input_ended = false;  // the client half-closed: no more requests, answers still go out
  bool lingering = false;
  Clock::time_point linger_end{};
  std::vector<std::string> lines;
  char chunk[4096];
  const auto idle_limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(idle_seconds_.load()));
  int wake = -1;
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    wake = wake_fd_;
  }
  while (running_.load()) {
    bool want_write = false;
    std::int64_t pending = 0;
    Clock::time_point last_request{}, last_write{};
    {
      std::lock_guard<std::mutex> lock(socket_mutex_);
      want_write = !out_lines_.empty();
      pending = pending_;
      last_request = last_request_;
      last_write = last_write_progress_;
    }
    // FlushSome found the client gone, so nothing more can be delivered.
    if (client_broken_.load()) break;
    const auto now = Clock::now();
    if (close_requested_.load() && !want_write) {
      // Our side is done: read what the peer still sends until it closes, so
      // that closing with unread bytes does not reset the replies in flight.
      if (!lingering) {
        lingering = true;
        closing = true;
        linger_end = now + std::chrono::milliseconds(kLingerMs);
        shutdown(fd, SHUT_WR);
      } else if (now > linger_end || input_ended) {
        break;
      }
    }
    if (input_ended && pending <= 0 && !want_write) break;  // every request answered
    // Silent while owed nothing, or not reading what waits for it.
    const bool silent = pending <= 0 && now - last_request >= idle_limit;
    // The clock runs from the last byte the client took, so a slow client that keeps reading is
    // not cut off however long its queue is.
    const bool not_reading = want_write && now - last_write >= idle_limit;
    if (!lingering && (silent || not_reading)) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", idle_seconds_.load());
      LogMsg(not_reading ? std::string("[IPC] connection closed: the client read none of its replies for ") + seconds +
                              " s; the next client is served"
                        : std::string("[IPC] connection closed: no request for ") + seconds +
                              " s (an idle or stopped client); the next client is served");
      break;
    }
    // Back-pressure: a client whose replies pile up is not read from.
    const bool want_read = !input_ended && (lingering || !write_queue_full_.load());
    pollfd p[2] = {{fd, static_cast<short>((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0)), 0},
                   {wake, POLLIN, 0}};
    const int ready = poll(p, wake >= 0 ? 2 : 1, kWaitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Reading resets the event counter; left as it is, it would make each later poll return at
    // once and the loop would spin.
    if (wake >= 0 && (p[1].revents & POLLIN)) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t r = read(wake, &count, sizeof count);
    }
    if (ready == 0) continue;
    const short revents = p[0].revents;
    if (revents & POLLNVAL) break;
    // Errors and hang-ups lead here too, since the send then reports that the client has gone.
    // Writing comes before reading, so answers leave before new requests are taken in.
    if (want_write && (revents & (POLLOUT | POLLERR | POLLHUP))) {
      if (!FlushSome(fd)) break;
    }
    if (!want_read || !(revents & (POLLIN | POLLERR | POLLHUP))) {
      // A peer that has gone shows as an error or hang-up; with replies to
      // write the write above has told, without them nothing can be lost.
      if ((revents & (POLLERR | POLLHUP)) && !want_write) break;
      continue;
    }
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) break;
    // End of input. While lingering it is what the loop waits for; otherwise the client may have
    // closed only its sending side, and the answers it is owed still go out.
    if (n == 0) {
      if (lingering) break;
      input_ended = true;
      continue;
    }
    // Input after the closing line is read and thrown away, so that none is left unread in the
    // socket when it is closed.
    if (closing) continue;
    lines.clear();
    const IpcLineVerdict verdict = reader.Feed(std::string_view(chunk, static_cast<std::size_t>(n)), lines);
    for (std::string& line : lines) {
      IpcQueuedLine entry;
      entry.connection = id;
      if (armed) {
        const bool request_line = IpcLineIsHttpRequestLine(line);
        // A browser's request starts with a request line, but header lines are checked as well, in
        // case the first line was not recognised.
        if (request_line || IpcLineIsHttpHeader(line)) {
          const std::uint64_t count = ++guard_refusals_;
          if (IpcIsPowerOfTen(count)) {
            LogMsg(std::string("[IPC] connection closed: ") +
                   (request_line ? "an HTTP request line" : "an HTTP header line") +
                   " before any command (a web page, not an IPC client); refused connections so far: " +
                   std::to_string(count));
          }
          entry.line = std::move(line);
          // The line is queued like a request, so its answer comes after those to earlier lines;
          // FinishRequest then asks for the close.
          entry.close_after = true;
          Queue(std::move(entry));
          closing = true;
          break;
        }
      }
      nlohmann::json request;
      std::string command, refusal;
      if (ReadIpcRequest(line, request, command, refusal)) {
        // A JSON object that is refused gets here neither way: it is queued for its answer, the
        // connection stays open and the guard stays on.
        armed = false;
      } else if (!request.is_object()) {
        // Not a JSON object: answered, then the connection ends.
        entry.close_after = true;
        closing = true;
      }
      entry.line = std::move(line);
      Queue(std::move(entry));
      if (closing) break;
    }
    // Complete lines from the same chunk were queued above, so this refusal is answered after
    // them. If one of those already ends the connection, no second closing answer is added.
    if (!closing && verdict != IpcLineVerdict::Reading) {
      const std::uint64_t count = ++line_refusals_;
      if (IpcIsPowerOfTen(count)) LogMsg(IpcLineRefusalLogLine(verdict, count));
      IpcQueuedLine entry;
      entry.connection = id;
      entry.close_after = true;
      // The text of the bad line has been discarded, so the entry carries its finished answer
      // instead.
      entry.preset_reply = IpcErrorReply("", IpcLineRefusalReason(verdict) + ", nothing of it was run");
      Queue(std::move(entry));
      closing = true;
    }
  }
  CloseConnection(fd);
}

bool IPCServer::FlushSome(int fd) {
  std::unique_lock<std::mutex> lock(socket_mutex_);
  bool progressed = false;
  while (!out_lines_.empty()) {
    const std::string& front = out_lines_.front();
    // The offset marks how much of the front line has gone out, so a partial send resumes at the
    // next byte. MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE
    // that would end the process.
    const ssize_t n = send(fd, front.data() + out_offset_, front.size() - out_offset_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      progressed = true;
      out_offset_ += static_cast<std::size_t>(n);
      if (out_offset_ == front.size()) {
        // The byte total keeps the full size of a line until its last byte is sent. With 40 of 100
        // bytes gone it still says 100, and WriteQueueBytes subtracts the 40.
        out_bytes_ -= front.size();
        out_lines_.pop_front();
        out_offset_ = 0;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The socket's buffer is full; the rest waits until poll reports it writable.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The client has gone: what is queued for it can never arrive.
    const std::size_t lost = out_lines_.size();
    out_lines_.clear();
    out_bytes_ = 0;
    out_offset_ = 0;
    client_broken_.store(true);
    UpdateFullLocked();
    // The lock is released before the waiters are woken and the log is written, so neither has to
    // wait for this thread.
    lock.unlock();
    drained_.notify_all();
    LogMsg("[IPC] the client has gone: " + std::to_string(lost) +
           " line(s) not delivered, its waiting requests are dropped");
    return false;
  }
  if (progressed) last_write_progress_ = Clock::now();
  const bool was_full = write_queue_full_.load();
  UpdateFullLocked();
  const bool empty = out_lines_.empty();
  lock.unlock();
  // CloseSockets may be waiting for the queue to run empty.
  if (empty) drained_.notify_all();
  // Requests held back while the queue was full may be served now.
  if (was_full && !write_queue_full_.load()) {
    if (WakeFn w = wake_.load()) w();
  }
  return true;
}

void IPCServer::UpdateFullLocked() {
  // The caller must hold socket_mutex_. Either limit is enough, so many tiny lines fill the queue
  // as well as a few large ones. The flag is atomic, so it can also be read without the lock.
  write_queue_full_.store(out_bytes_ >= kIpcWriteQueueBytes || out_lines_.size() >= kIpcWriteQueueLines);
}

void IPCServer::WakeReader() {
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    fd = wake_fd_;
  }
  if (fd >= 0) {
    // Raises the counter of the eventfd the reader polls, so that a new answer or a finished
    // request is acted on at once and not after up to 100 ms.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = write(fd, &one, sizeof one);
  }
}

void IPCServer::CloseConnection(int fd) {
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    if (client_fd_ == fd) {
      shutdown(fd, SHUT_RDWR);
      close(fd);
      client_fd_ = -1;
    }
    out_lines_.clear();
    out_bytes_ = 0;
    out_offset_ = 0;
    pending_ = 0;
    client_broken_.store(false);
    write_queue_full_.store(false);
    // With no current id, lines of this client still in the request queue are dropped by
    // TakeNextRequest.
    connection_id_.store(0);
  }
  drained_.notify_all();
}

void IPCServer::Queue(IpcQueuedLine entry) {
  if (entry.connection != 0) {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    // Counted before the line can be taken. The other way round, LineDone could run first, find
    // nothing to subtract, and leave a count that never returns to 0, so the client would never be
    // seen as idle.
    ++pending_;
    last_request_ = Clock::now();
  }
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    socket_queue_.push_back(std::move(entry));
  }
  // Called after both locks are released, so the callback can call back into the server.
  if (WakeFn wake = wake_.load()) wake();
}

void IPCServer::LineDone(std::uint64_t id) {
  if (id == 0) return;
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    // A request finished after its client left must not lower the count of the client that came
    // next.
    if (client_fd_ < 0 || connection_id_.load() != id) return;
    if (pending_ > 0) --pending_;
    // Idle time is measured from the end of the last request, so a long-running one does not use
    // up the client's allowance.
    last_request_ = Clock::now();
  }
  WakeReader();
}

std::size_t IPCServer::SocketRequestsWaiting() const {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return socket_queue_.size();
}

std::size_t IPCServer::WriteQueueBytes() const {
  std::lock_guard<std::mutex> lock(socket_mutex_);
  return out_bytes_ - out_offset_;
}

std::size_t IPCServer::WriteQueueLines() const {
  std::lock_guard<std::mutex> lock(socket_mutex_);
  return out_lines_.size();
}

void IPCServer::BroadcastEvent(const std::string& line) {
  // Outside a request each line is an event, which may be dropped when the queue is full. During
  // one, a line that is no event is the answer and is kept.
  Write(line, ServingOnThisThreadRef() && !IsEventLine(line));
}

void IPCServer::SendReply(const std::string& line) { Write(line, true); }

void IPCServer::Write(const std::string& line, bool reply) {
  ++BroadcastsOnThisThreadRef();
  if (reply) ++RepliesOnThisThreadRef();
  // During a console turn everything this thread writes, events included, goes to the console list
  // and not to the socket client. When the list is full the oldest entry makes room.
  if (LocalTurnOnThisThreadRef() == this) {
    std::lock_guard<std::mutex> lock(console_mutex_);
    while (console_replies_.size() >= kConsoleReplyLimit) console_replies_.pop_front();
    console_replies_.push_back(line);
    return;
  }
  WriteToSocket(line, reply);
}

void IPCServer::WriteToSocket(const std::string& line, bool reply) {
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    if (client_fd_ < 0 || client_broken_.load()) return;
    const std::uint64_t turn = SocketTurnOnThisThreadRef();
    if (turn != 0 && turn != connection_id_.load()) return;  // its client has gone
    // Events are dropped and counted when the queue is full, but an answer is queued beyond the
    // limit, because the client is waiting for it.
    if (!reply && write_queue_full_.load()) {
      ++dropped_events_;
      return;
    }
    // The time a client may take to read starts when something waits for it.
    if (out_lines_.empty()) last_write_progress_ = Clock::now();
    out_lines_.push_back(line + "\n");
    out_bytes_ += out_lines_.back().size();
    UpdateFullLocked();
  }
  WakeReader();
}

void IPCServer::SubmitConsoleRequest(std::string line) {
  {
    std::lock_guard<std::mutex> lock(console_mutex_);
    console_requests_.push_back(std::move(line));
  }
  if (WakeFn wake = wake_.load()) wake();
}

std::size_t IPCServer::ConsoleRequestsWaiting() const {
  std::lock_guard<std::mutex> lock(console_mutex_);
  return console_requests_.size();
}

std::vector<std::string> IPCServer::TakeConsoleReplies() {
  std::lock_guard<std::mutex> lock(console_mutex_);
  std::vector<std::string> out(std::make_move_iterator(console_replies_.begin()),
                               std::make_move_iterator(console_replies_.end()));
  console_replies_.clear();
  return out;
}

bool IPCServer::TakeNextRequest(IpcQueuedLine& out) {
  // The last turn ends here, before the next line is looked for, so that what is written between
  // requests is not taken for part of the previous one.
  LocalTurnOnThisThreadRef() = nullptr;
  SocketTurnOnThisThreadRef() = 0;
  {
    std::lock_guard<std::mutex> lock(console_mutex_);
    // Console requests go first, and they are served even while the socket client's queue is full.
    if (!console_requests_.empty()) {
      out = IpcQueuedLine{};
      out.line = std::move(console_requests_.front());
      console_requests_.pop_front();
      LocalTurnOnThisThreadRef() = this;
      return true;
    }
  }
  for (;;) {
    std::uint64_t dropped = 0;
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      if (socket_queue_.empty()) return false;
      IpcQueuedLine& front = socket_queue_.front();
      const bool current = front.connection != 0 && front.connection == connection_id_.load();
      if (current && !client_broken_.load()) {
        // Its replies would only pile up: it waits until the client reads.
        if (write_queue_full_.load()) return false;
        out = std::move(front);
        socket_queue_.pop_front();
        SocketTurnOnThisThreadRef() = out.connection;
        return true;
      }
      // Nobody will read the answer: the line is dropped unserved.
      dropped = front.connection;
      socket_queue_.pop_front();
    }
    // Called after queue_mutex_ is released, so the two mutexes are not held together here.
    LineDone(dropped);
  }
}

void IPCServer::FinishRequest(const IpcQueuedLine& served) {
  if (served.connection == 0) return;
  if (served.close_after) {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    // Set before LineDone wakes the reader, so that the round this starts finds the request to
    // close.
    if (client_fd_ >= 0 && connection_id_.load() == served.connection) close_requested_.store(true);
  }
  LineDone(served.connection);
}

void IPCServer::CloseSockets() {
  {
    // Let the reader write what is queued (the reply to "quit", the last
    // events), for a short bound.
    std::unique_lock<std::mutex> lock(socket_mutex_);
    if (running_.load() && client_fd_ >= 0 && reader_.joinable()) {
      // The wait gives up the lock while it sleeps, which lets the reader send; it ends early once
      // the queue is empty or the client has gone.
      drained_.wait_for(lock, std::chrono::milliseconds(kStopFlushMs),
                        [this] { return out_lines_.empty() || client_fd_ < 0 || client_broken_.load(); });
    }
  }
  running_.store(false);
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    // Shutting the sockets down wakes a poll on them, while the descriptor numbers stay reserved.
    // Closing them here could let another open reuse a number the reader still works with.
    if (listen_fd_ >= 0) shutdown(listen_fd_, SHUT_RDWR);
    if (client_fd_ >= 0) shutdown(client_fd_, SHUT_RDWR);
    connection_id_.store(0);
  }
  WakeReader();
  // The descriptors are closed only after the reader has let go of them.
  if (reader_.joinable()) reader_.join();
  std::lock_guard<std::mutex> lock(socket_mutex_);
  // A second call, as when the destructor follows Stop, finds no thread to join and no descriptor
  // to close.
  if (listen_fd_ >= 0) close(listen_fd_);
  if (client_fd_ >= 0) close(client_fd_);
  if (wake_fd_ >= 0) close(wake_fd_);
  listen_fd_ = -1;
  client_fd_ = -1;
  wake_fd_ = -1;
  client_broken_.store(false);
  out_lines_.clear();
  out_bytes_ = 0;
  out_offset_ = 0;
  pending_ = 0;
}

void IPCServer::Stop() {
  const auto t0 = std::chrono::steady_clock::now();
  CloseSockets();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  LogMsg("[IPC] server stopped in " + std::to_string(ms) + " ms");
}

// ---------------------------------------------------------------------------
// Start-up and the port retry

bool IpcClientChanged(std::uint64_t& remembered, std::uint64_t current) {
  // Tells whether a known client has gone or been replaced. Going from 0 to 3 is no change, 3 to 4
  // is one; 3 to 0 is one as well, and 0 to 4 after it is not counted again.
  const bool changed = remembered != 0 && remembered != current;
  remembered = current;
  return changed;
}

int IpcPortForLaunch(const LaunchArgs& args, bool* start) {
  // A port outside 1 to 65535, such as 0 or 70000, falls back to 5556.
  const int port = (args.ipc_port >= 1 && args.ipc_port <= 65535) ? args.ipc_port : 5556;
  // A singleshot child starts no server of its own unless a port was given.
  if (start) *start = !args.singleshot_child || args.ipc_port_given;
  return port;
}

bool StartIpcServerAtLaunch(IPCServer& server, IpcPortRetry& retry, int port, double now) {
  g_ipc_port_wanted = port;
  if (server.Start(port)) {
    retry = IpcPortRetry{};
    LogMsg("[IPC] listening on 127.0.0.1:" + std::to_string(port));
    return true;
  }
  LogMsg("[IPC] port " + std::to_string(port) + " is taken (a player closing may still hold it): tried again for ~4 s");
  // State 1 means that a further try is due at next_retry, 2 that one has succeeded, and 3 that
  // the tries are used up.
  retry.state = 1;
  retry.retries = 0;
  retry.next_retry = now + 0.25;
  return false;
}

void TickIpcPortRetry(IPCServer& server, IpcPortRetry& retry, int port, double now) {
  // Made to be called often: it does nothing until the next try is due, and nothing at all in the
  // other states.
  if (retry.state != 1 || now < retry.next_retry) return;
  ++retry.retries;
  if (server.Start(port)) {
    retry.state = 2;
    LogMsg("[IPC] listening on 127.0.0.1:" + std::to_string(port) + " (try " + std::to_string(retry.retries) + ")");
    return;
  }
  if (retry.retries >= 4) {
    retry.state = 3;
    LogMsg("[IPC] port " + std::to_string(port) +
           " still taken after ~4 s: this player runs without IPC (start it with --ipc-port to choose another)");
    return;
  }
  static const double kGaps[] = {0.5, 1.0, 2.0};
  // Here retries is 1, 2 or 3, so the index stays within the table. With the first 0.25 s the
  // tries fall about 0.25, 0.75, 1.75 and 3.75 s after launch, or later if the ticks come late.
  retry.next_retry = now + kGaps[retry.retries - 1];
}

// A negative time means that no wake-up is needed for the retry.
double IpcPortRetryWakeAt(const IpcPortRetry& retry) { return retry.state == 1 ? retry.next_retry : -1.0; }
