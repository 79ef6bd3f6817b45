// app/ipc holds the automation server: request reading, dispatch, the command
// families and the wiring that registers the panels' commands. It may use every
// folder of app but the loop itself.
//
// The automation server: one client at a time on a TCP port of 127.0.0.1,
// one JSON object per line each way. The reader thread "vp-ipc" splits,
// checks and queues lines and writes the client's bounded reply queue; the UI
// thread answers the lines (see ipc_dispatch.h) and never waits for a client.
// The console window is a second client inside the process, with queues of
// its own and no socket.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct LaunchArgs;

// The state of a connection's line reader.
enum class IpcLineVerdict : int {
  Reading = 0,
  TooLong = 1,  // a line grew past kIpcLineLimit bytes without a newline
  HasNul = 2,   // a line holds a NUL byte
};

inline constexpr std::size_t kIpcLineLimit = 16777216;  // 16 MiB

// A client that sends no complete line for this long (a partial one counts as
// nothing) while it is owed no answer, or that reads nothing of its waiting
// replies for this long, is closed so the next client can be served.
inline constexpr double kIpcIdleSeconds = 30.0;
// Tests may shorten it through this variable, read by Start.
inline constexpr const char* kIpcIdleSecondsVariable = "VP_TEST_IPC_IDLE_SECONDS";

// The write queue of a connection: past either bound it counts as full, the
// client's requests are no longer read or served, and events for it are
// dropped. A reply is always queued (its request was served while the queue
// had room), so one reply may pass the byte bound.
inline constexpr std::size_t kIpcWriteQueueBytes = 8u << 20;
inline constexpr std::size_t kIpcWriteQueueLines = 1024;

// The idle limit from the variable's text; `fallback` when it is not a
// positive number of seconds.
double IpcIdleSecondsFromText(const char* text, double fallback);

// Splits a connection's bytes into lines: LF ends a line, one CR before it is
// dropped, empty lines are skipped. Stops at the first byte that sets a
// verdict; the lines completed before it are kept.
struct IpcLineReader {
  std::string buffer;
  std::size_t limit = kIpcLineLimit;
  IpcLineVerdict verdict = IpcLineVerdict::Reading;

  // Appends the complete lines of `bytes` to `lines` and returns the verdict.
  IpcLineVerdict Feed(std::string_view bytes, std::vector<std::string>& lines);
};

// "[IPC] connection closed unanswered: ..." for a line verdict and the count
// of refused connections so far.
std::string IpcLineRefusalLogLine(IpcLineVerdict verdict, std::uint64_t refusals);

// The reason sent to the client before such a connection is closed.
std::string IpcLineRefusalReason(IpcLineVerdict verdict);

// The ten request-line method prefixes ("GET " ... "PRI "), each with its space.
const char* const* IpcHttpMethods(std::size_t* size);

// A web page's request line: a method prefix (ASCII case ignored), or a line
// with two spaces or more whose last word is "HTTP/" and a version.
bool IpcLineIsHttpRequestLine(std::string_view line);

// A web page's header line: one of the ten header names or the "sec-",
// "accept-", "access-control-" families, directly followed by ":".
bool IpcLineIsHttpHeader(std::string_view line);

// True for 1, 10, 100, ...: refusals are logged at those counts only.
bool IpcIsPowerOfTen(std::uint64_t n);

// The owner of a TCP socket from the text of /proc/net/tcp (or tcp6): the
// entry whose local end is local_addr:local_port and whose remote end is
// remote_addr:remote_port (IPv4 addresses as in sockaddr_in, ports in host
// order; IPv4-mapped entries of tcp6 match too). None when no live entry
// (inode not 0) matches.
std::optional<uid_t> TcpSocketOwnerFromTable(std::string_view table, std::uint32_t local_addr,
                                             std::uint16_t local_port, std::uint32_t remote_addr,
                                             std::uint16_t remote_port);

// One line waiting for the UI thread.
struct IpcQueuedLine {
  std::string line;
  std::uint64_t connection = 0;  // 0 for the console
  bool close_after = false;      // the connection closes once it is answered
  std::string preset_reply;      // when set: send this and run nothing
};

class IPCServer {
 public:
  IPCServer();
  ~IPCServer();
  IPCServer(const IPCServer&) = delete;
  IPCServer& operator=(const IPCServer&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port, for tests), listens and starts
  // the reader thread. False when the port cannot be bound. Only while no
  // reader thread exists.
  bool Start(int port);
  // The port bound by the last successful Start.
  int Port() const { return port_.load(); }

  // The reader thread's body.
  void RunLoop();

  // The close step: closes both sockets, joins the reader and logs
  // "[IPC] server stopped in N ms".
  void Stop();

  // Sends one event line (no newline) to whoever has the turn on this thread.
  // Any thread. A line sent while a request is served on this thread counts
  // as its answer unless it is an event object.
  void BroadcastEvent(const std::string& line);
  // Sends one reply line; always counts as the answer of the request served.
  void SendReply(const std::string& line);

  // Per-thread counters of lines passed to BroadcastEvent/SendReply, and of
  // those that were replies.
  static std::uint64_t& BroadcastsOnThisThreadRef();
  static std::uint64_t& RepliesOnThisThreadRef();
  // The server whose console has the turn on this thread, null otherwise.
  static IPCServer*& LocalTurnOnThisThreadRef();
  // While the UI thread serves a socket line: the connection it came from.
  // Lines written meanwhile reach the client only if it is still that one.
  static std::uint64_t& SocketTurnOnThisThreadRef();
  // Set while a request is served on this thread (lines are then classified).
  static bool& ServingOnThisThreadRef();

  // The console's side.
  void SubmitConsoleRequest(std::string line);
  std::size_t ConsoleRequestsWaiting() const;
  std::vector<std::string> TakeConsoleReplies();
  static constexpr std::size_t kConsoleReplyLimit = 256;

  // The UI thread's side: the oldest console line, else the oldest socket
  // line. Sets this thread's turn for it. Socket lines of a connection that
  // has gone or broken are dropped unserved; while the client's write queue
  // is full its lines wait (the reader wakes the UI thread once it drains).
  bool TakeNextRequest(IpcQueuedLine& out);
  // After a line was answered: closes its connection when it asked for that.
  void FinishRequest(const IpcQueuedLine& served);

  // 0 while no client is connected.
  std::uint64_t ConnectionId() const { return connection_id_.load(); }
  bool Running() const { return running_.load(); }
  std::uint64_t GuardRefusals() const { return guard_refusals_.load(); }
  std::uint64_t LineRefusals() const { return line_refusals_.load(); }
  std::uint64_t PeerRefusals() const { return peer_refusals_.load(); }
  std::size_t SocketRequestsWaiting() const;

  // The idle limit in force for connections (set by Start).
  double IdleSeconds() const { return idle_seconds_.load(); }
  // Bytes and lines waiting to be written to the current client.
  std::size_t WriteQueueBytes() const;
  std::size_t WriteQueueLines() const;
  // Back-pressure is on: the client's lines are neither read nor served.
  bool WriteQueueFull() const { return write_queue_full_.load(); }
  // Events dropped because a client's write queue was full.
  std::uint64_t DroppedEvents() const { return dropped_events_.load(); }

  // The user a client must run as (default: this process's real user).
  void SetRequiredPeerUser(uid_t uid) { required_uid_.store(uid); }

  // Called (on the queueing thread) after a line was queued for the UI
  // thread: main points it at the redraw request with the automation reason.
  using WakeFn = void (*)();
  void SetWake(WakeFn wake) { wake_.store(wake); }

 private:
  using Clock = std::chrono::steady_clock;

  void ServeConnection(int fd, std::uint64_t id);
  void CloseConnection(int fd);
  void Queue(IpcQueuedLine entry);
  void Write(const std::string& line, bool reply);
  void WriteToSocket(const std::string& line, bool reply);
  // On the reader thread: writes what the socket takes now. False once the
  // connection is broken.
  bool FlushSome(int fd);
  void UpdateFullLocked();
  void WakeReader();
  // A line of connection `id` left the UI thread's hands (served or dropped).
  void LineDone(std::uint64_t id);
  bool PeerIsSameUser(int fd, std::string* why);
  void CloseSockets();

  std::atomic<bool> running_{false};
  int listen_fd_ = -1;
  int client_fd_ = -1;
  int wake_fd_ = -1;  // eventfd: wakes the reader when lines wait to be written
  std::atomic<bool> client_broken_{false};     // a write failed: nothing more for this client
  std::atomic<bool> close_requested_{false};   // close once the write queue is empty
  std::atomic<bool> write_queue_full_{false};  // back-pressure: stop reading and serving
  mutable std::mutex socket_mutex_;
  std::condition_variable drained_;  // the write queue became empty
  // Guarded by socket_mutex_: the current client's write queue, its requests
  // still owed an answer, the time of its last request (or of the last answer
  // it was owed) and the time its waiting replies last moved.
  std::deque<std::string> out_lines_;
  std::size_t out_bytes_ = 0;
  std::size_t out_offset_ = 0;  // bytes of the first line already sent
  std::int64_t pending_ = 0;
  Clock::time_point last_request_{};
  Clock::time_point last_write_progress_{};
  std::atomic<std::uint64_t> connection_id_{0};
  std::uint64_t connection_counter_ = 0;
  std::deque<IpcQueuedLine> socket_queue_;
  mutable std::mutex queue_mutex_;
  std::deque<std::string> console_requests_;
  std::deque<std::string> console_replies_;
  mutable std::mutex console_mutex_;
  std::thread reader_;
  std::atomic<std::uint64_t> guard_refusals_{0};
  std::atomic<std::uint64_t> line_refusals_{0};
  std::atomic<std::uint64_t> peer_refusals_{0};
  std::atomic<std::uint64_t> dropped_events_{0};
  std::atomic<int> port_{0};
  std::atomic<double> idle_seconds_{kIpcIdleSeconds};
  std::atomic<uid_t> required_uid_;
  std::atomic<WakeFn> wake_{nullptr};
};

// The process's server, built before main.
extern IPCServer g_ipc_server;

// The connection id of the client that named itself the production pipeline.
extern std::atomic<std::uint64_t> g_pipeline_link;

// Once per frame after the events: true when the connection id seen in the
// previous frame was not 0 and differs now (the client went away or another
// connected); `remembered` then takes the current id.
bool IpcClientChanged(std::uint64_t& remembered, std::uint64_t current);

// The start-up retry of a taken port.
struct IpcPortRetry {
  int state = 0;  // 0 not retrying, 1 retrying, 2 listening after a retry, 3 given up
  int retries = 0;
  double next_retry = 0.0;  // seconds of the window clock
};
extern IpcPortRetry g_ipc_port_retry;
extern int g_ipc_port_wanted;

// The port of "--ipc-port" (5556 when absent or out of range), and whether
// the server starts at all (a single-shot child only with a given port).
int IpcPortForLaunch(const LaunchArgs& args, bool* start);

// The first start at launch: logs the outcome and, when the port is taken,
// begins the retry (first retry 0.25 s after `now`).
bool StartIpcServerAtLaunch(IPCServer& server, IpcPortRetry& retry, int port, double now);

// Once per frame on the UI thread: retries when due (0.25, 0.5, 1, 2 s apart;
// gives up after the fourth retry).
void TickIpcPortRetry(IPCServer& server, IpcPortRetry& retry, int port, double now);

// The time the frame loop must wake for the next retry, or -1.
double IpcPortRetryWakeAt(const IpcPortRetry& retry);
