// The automation server of the real player against clients that misbehave:
// lines the JSON library throws on, a client that half-closes, one that goes
// quiet, one that never reads; and the single-instance channel with silent
// connections open while a new launch hands its file over.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A raw client of the automation port, beside the harness's own connection.
class RawClient {
 public:
  // A positive rcvbuf is set before connect because TCP settles its window scaling during the
  // handshake. With the default 0 the kernel's own buffer size stays.
  explicit RawClient(int port, int rcvbuf = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (rcvbuf > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  // The destructor closes fd_, so a copy would close the same descriptor twice.
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  // send may take only part of the bytes, so the loop goes on from where the last call stopped. An
  // empty string returns true without touching the socket. MSG_NOSIGNAL turns a write to a closed
  // connection into a false result instead of a SIGPIPE that would end the test program.
  bool Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The next line within `seconds`; false at the end of the stream or the time.
  bool ReadLine(std::string& line, double seconds = 10) {
    const auto t0 = Clock::now();
    for (;;) {
      const std::size_t nl = pending_.find('\n');
      if (nl != std::string::npos) {
        line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return true;
      }
      // Lines already in pending_ are handed out before eof_ is looked at, so replies received
      // ahead of a close can still be read. Each pass gives Fill just the time left, which keeps
      // the whole call within `seconds` however many pieces the line comes in.
      if (eof_ || !Fill(seconds - Since(t0))) return false;
    }
  }

  // The next reply (a line with "status"); events met on the way are skipped.
  json ReadReply(double seconds = 10) {
    const auto t0 = Clock::now();
    std::string line;
    while (ReadLine(line, seconds - Since(t0))) {
      // With exceptions switched off, a line that is not JSON parses to a discarded value, which
      // is_object() rejects like any event line. If no reply comes in time the result is a null
      // json, which is why callers test is_object() first.
      const json j = json::parse(line, nullptr, false);
      if (j.is_object() && j.contains("status")) return j;
    }
    return json();
  }

  // True once the player has closed the connection within `seconds`.
  bool WaitForEof(double seconds) {
    const auto t0 = Clock::now();
    while (!eof_) {
      if (Since(t0) >= seconds) return false;
      // Bytes that arrive while waiting for the close are kept in pending_, so ReadLine can still
      // return them afterwards.
      Fill(seconds - Since(t0));
    }
    return true;
  }

 private:
  bool Fill(double seconds) {
    if (seconds <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // The cast rounds down, so 0.0004 s left would become 0 and poll would return at once. The
    // added millisecond makes it wait at least 1 ms.
    const int ready = poll(&p, 1, static_cast<int>(seconds * 1000) + 1);
    if (ready <= 0) return false;
    char buf[65536];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    // Zero is an orderly close by the player and a negative result is an error such as a reset.
    // Both count as the end of the stream.
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool eof_ = false;
  std::string pending_;
};

// Connects a raw client, retrying while the player starts.
bool ConnectWithin(std::unique_ptr<RawClient>& c, int port, double seconds, int rcvbuf = 0) {
  const auto t0 = Clock::now();
  while (Since(t0) < seconds) {
    // Each attempt gets a fresh socket, and assigning it closes the one that failed. On success
    // the connected client is left in c for the caller.
    c = std::make_unique<RawClient>(port, rcvbuf);
    if (c->connected()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

json Status(RawClient& c) {
  if (!c.Send("{\"cmd\":\"status\"}\n")) return json();
  return c.ReadReply();
}

TEST(AutomationServerE2E, LinesTheJsonLibraryThrowsOnAreAnsweredAndThePlayerGoesOn) {
  e2e::Player p(Root("ipc-exceptions"), {e2e::FixtureClip()});
  std::unique_ptr<RawClient> c;
  ASSERT_TRUE(ConnectWithin(c, p.port(), 30)) << p.Output();
  ASSERT_TRUE(Status(*c).is_object()) << p.Output();
  // The server takes clients one after another, so this connection has to be closed before the
  // next client can be answered. In the loop below, `bad` goes out of scope at the end of each
  // pass for the same reason.
  c.reset();

  // The case that uses this closes all 200000 brackets again, so the line is well-formed JSON and
  // it is the depth alone that gets it refused.
  const std::string nesting(200000, '[');
  const struct {
    std::string line;
    std::string reason_start;
  } cases[] = {
      {"{\"cmd\":\"status\",\"x\":1e400}", "invalid JSON: number overflow parsing '1e400'"},
      {"{\"cmd\":\"seek\",\"frame\":-1e400}", "invalid JSON: number overflow parsing '-1e400'"},
      {"{\"cmd\":\"status\",\"x\":" + std::string(20000, '7') + "e99999}", "invalid JSON: number overflow parsing '777"},
      {"{\"cmd\":\"status\",\"x\":" + nesting + std::string(nesting.size(), ']') + "}",
       "a request nests deeper than 64 levels"},
      {"{\"cmd\":\"status\",\"x\":\"\xC3\x28\"}", "invalid JSON at byte "},
      {"{\"cmd\":\"sta\xFFtus\"}", "invalid JSON at byte "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line.substr(0, 60));
    RawClient bad(p.port());
    ASSERT_TRUE(bad.connected());
    ASSERT_TRUE(bad.Send(k.line + "\n"));
    const json reply = bad.ReadReply();
    ASSERT_TRUE(reply.is_object()) << p.Output();
    EXPECT_EQ(reply.value("status", ""), "error");
    EXPECT_FALSE(reply.contains("cmd"));
    // rfind with position 0 matches only at the start of the string, so this is a prefix test. The
    // rest of the reason, such as a byte position or the remaining digits of a long number, may
    // vary.
    EXPECT_EQ(reply.value("reason", "").rfind(k.reason_start, 0), 0u) << reply.dump();
    ASSERT_TRUE(p.Running()) << p.Output();
  }
  // Still answering.
  RawClient after(p.port());
  const json status = Status(after);
  ASSERT_TRUE(status.is_object()) << p.Output();
  EXPECT_EQ(status.value("status", ""), "ok");
  EXPECT_TRUE(p.Running());
}

TEST(AutomationServerE2E, HalfClosedClientGetsTheReplyOfEverySeek) {
  e2e::Player p(Root("ipc-half-close"), {e2e::FixtureClip()});
  std::unique_ptr<RawClient> c;
  ASSERT_TRUE(ConnectWithin(c, p.port(), 30)) << p.Output();
  std::string seeks;
  for (int i = 0; i < 20; ++i) seeks += "{\"cmd\":\"seek\",\"frame\":" + std::to_string(i + 1) + "}\n";
  ASSERT_TRUE(c->Send(seeks));
  // Only the sending direction is shut. The player sees the end of the requests while this side
  // can still receive the 20 replies.
  ASSERT_EQ(shutdown(c->fd(), SHUT_WR), 0);
  std::vector<int> frames;
  for (int i = 0; i < 20; ++i) {
    const json reply = c->ReadReply();
    ASSERT_TRUE(reply.is_object()) << "reply " << i << " lost";
    EXPECT_EQ(reply.value("cmd", ""), "seek");
    EXPECT_EQ(reply.value("status", ""), "ok") << reply.dump();
    frames.push_back(reply.value("frame", -1));
  }
  std::vector<int> want;
  for (int i = 0; i < 20; ++i) want.push_back(i + 1);
  // Comparing whole vectors checks the order as well as the values: the replies must name frames
  // 1, 2, up to 20 in the order the seeks were sent.
  EXPECT_EQ(frames, want);
  // Then the player closes its end, and serves the next client.
  EXPECT_TRUE(c->WaitForEof(10));
  RawClient next(p.port());
  EXPECT_TRUE(Status(next).is_object());
}

TEST(AutomationServerE2E, IdleClientIsClosedAndTheNextIsServed) {
  const std::string home = Root("ipc-idle-home");
  fs::remove_all(home);
  e2e::Player p(Root("ipc-idle"), home, {"VP_TEST_IPC_IDLE_SECONDS=2"}, {e2e::FixtureClip()}, true);
  std::unique_ptr<RawClient> c;
  ASSERT_TRUE(ConnectWithin(c, p.port(), 30)) << p.Output();
  ASSERT_TRUE(Status(*c).is_object()) << p.Output();
  c.reset();

  // The empty opening sends nothing at all, and the other is a request cut off before its newline.
  // An unfinished line must not count as a request, so both connections have to run into the 2 s
  // limit.
  for (const std::string opening : {"", "{\"cmd\":\"sta"}) {
    SCOPED_TRACE(opening);
    RawClient idle(p.port());
    ASSERT_TRUE(idle.connected());
    ASSERT_TRUE(idle.Send(opening));
    // A second client waits behind the silent one...
    RawClient next(p.port());
    ASSERT_TRUE(next.Send("{\"cmd\":\"status\"}\n"));
    // ...until the silent one has been closed.
    EXPECT_TRUE(idle.WaitForEof(15)) << p.Log();
    const json reply = next.ReadReply(15);
    ASSERT_TRUE(reply.is_object()) << p.Log();
    EXPECT_EQ(reply.value("status", ""), "ok");
  }
  EXPECT_NE(p.Log().find("[IPC] connection closed: no request for 2 s"), std::string::npos) << p.Log();
}

TEST(AutomationServerE2E, ClientThatNeverReadsStopsNeitherDrawingNorTheNextClient) {
  const std::string home = Root("ipc-never-reads-home");
  fs::remove_all(home);
  const std::string clip = e2e::FrameCodedClip("ipc_coded_640x360_240f.mp4", 640, 360, "24", 240);
  e2e::Player p(Root("ipc-never-reads"), home, {"VP_TEST_IPC_IDLE_SECONDS=4"}, {clip}, true);
  std::unique_ptr<RawClient> c;
  ASSERT_TRUE(ConnectWithin(c, p.port(), 30)) << p.Output();
  // Until the movie is open (its frame count is known) and on screen.
  const auto t_open = Clock::now();
  int code = -1;
  json windows;  // where the viewer is; the layout does not change in this test
  // Waits for both signs of readiness: a known frame count and code 0 read from the window,
  // meaning the first picture is really on screen. Play is sent only after that.
  while (code != 0 && Since(t_open) < 20) {
    const json s = Status(*c);
    if (s.is_object() && s.contains("decode") && s["decode"]["read_a"].value("frames", 0) > 0) {
      int w = 0, h = 0;
      std::vector<unsigned char> rgb;
      if (c->Send("{\"cmd\":\"windows\"}\n")) windows = c->ReadReply();
      if (p.ReadViewerIn(windows, w, h, rgb)) code = e2e::FrameCodeOnScreen(rgb, w, h);
    }
    if (code != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(code, 0) << p.Log();
  ASSERT_TRUE(c->Send("{\"cmd\":\"play\"}\n"));
  ASSERT_TRUE(c->ReadReply().is_object()) << p.Output();
  const json before = Status(*c);
  ASSERT_TRUE(before.is_object());
  // Taken before the flood as the baseline for the redraw count checked at the end.
  const long frames_before = before["redraw"].value("frames", 0L);
  c.reset();

  // A client with a tiny receive window asks for many status reports and
  // reads none of them.
  RawClient flood(p.port(), 4096);
  ASSERT_TRUE(flood.connected());
  std::string burst;
  for (int i = 0; i < 3000; ++i) burst += "{\"cmd\":\"status\"}\n";
  // Once the player stops reading, a blocking send could hang for good. Non-blocking, it fails at
  // once and the loop retries every 10 ms for at most 5 s. The burst is 3000 lines of 17 bytes,
  // 51000 bytes, and the test does not require all of it to go out.
  fcntl(flood.fd(), F_SETFL, fcntl(flood.fd(), F_GETFL) | O_NONBLOCK);
  std::size_t sent = 0;
  const auto t0 = Clock::now();
  while (sent < burst.size() && Since(t0) < 5) {
    const ssize_t n = send(flood.fd(), burst.data() + sent, burst.size() - sent, MSG_NOSIGNAL);
    if (n > 0) sent += static_cast<std::size_t>(n);
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Meanwhile the picture goes on changing: the UI thread is not held.
  std::set<int> codes;
  const auto t1 = Clock::now();
  // The window is read with the layout saved in `windows`, so no request is needed while the flood
  // client holds the server. Four entries are collected because one may be -1, which is erased
  // below: {-1, 5, 9, 14} still leaves the three that the check asks for.
  while (codes.size() < 4 && Since(t1) < 3.5) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (p.ReadViewerIn(windows, w, h, rgb)) codes.insert(e2e::FrameCodeOnScreen(rgb, w, h));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  codes.erase(-1);
  EXPECT_GE(codes.size(), 3u) << "the window stopped changing while a client did not read";

  // The client that never reads is closed; the next one is answered, and the
  // frame counters went on advancing.
  RawClient next(p.port());
  ASSERT_TRUE(next.Send("{\"cmd\":\"status\"}\n"));
  // The request above may sit unanswered until the flood client's 4 s limit has run out, so the
  // reply is given 20 s.
  const json after = next.ReadReply(20);
  ASSERT_TRUE(after.is_object()) << p.Log();
  // The clip runs at 24 frames per second, so more than 24 further redraws is over a second's
  // worth of pictures.
  EXPECT_GT(after["redraw"].value("frames", 0L), frames_before + 24);
  EXPECT_NE(p.Log().find("[IPC] connection closed: the client read none of its replies for 4 s"), std::string::npos)
      << p.Log();
  EXPECT_TRUE(p.Running());
}

// A raw connection to the single-instance socket that says nothing.
int SilentInstanceConnection(const std::string& socket_path) {
  // The caller owns the returned descriptor and has to close it. A failed connect gives -1, with
  // the socket already closed.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr starts zeroed and the copy stops one byte short of the array, so the path stays
  // NUL-terminated.
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof(addr.sun_path) - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(AutomationServerE2E, LaunchIsHandedOverWhileTwoSilentInstanceConnectionsAreOpen) {
  const std::string clip = e2e::FixtureClip();
  const std::string home = Root("silent-handoff-home");
  fs::remove_all(home);
  // Declared before the players, so it is destroyed after both of them.
  const e2e::ShortRuntimeDir run;
  ASSERT_FALSE(run.path().empty());
  // The process id keeps this run's instance channel apart from that of any other player on the
  // machine. Both launches get the same env, which is how the second finds the first.
  const std::string suffix = "e2es" + std::to_string(getpid());
  const std::vector<std::string> env = {run.Env(), "VP_INSTANCE_NAME_SUFFIX=" + suffix};

  e2e::Player first(Root("silent-handoff-first"), home, env, {}, true);
  ASSERT_TRUE(first.Connect(30)) << first.Output();
  ASSERT_TRUE(first.Request({{"cmd", "status"}}).is_object()) << first.Output();
  const auto t0 = Clock::now();
  // The raw connections below do not retry, so the first player must have taken the primary role
  // before they are made.
  while (first.Log().find("[Instance] became primary") == std::string::npos && Since(t0) < 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(first.Log().find("[Instance] became primary"), std::string::npos) << first.Log();

  const std::string socket_path = run.path() + "/vestrel-review/instance-test-" + suffix + ".sock";
  const int silent_a = SilentInstanceConnection(socket_path);
  const int silent_b = SilentInstanceConnection(socket_path);
  ASSERT_GE(silent_a, 0);
  ASSERT_GE(silent_b, 0);
  ASSERT_EQ(send(silent_b, "open-fi", 7, MSG_NOSIGNAL), 7);  // a line begun, never ended

  e2e::Player second(Root("silent-handoff-second"), home, env, {clip}, false);
  // No quit is sent to the second player: it has to end by itself after passing its file on. The
  // output checks that follow are needed because exit code 0 alone does not show that the file was
  // handed over.
  EXPECT_EQ(second.WaitExit(30), 0) << second.Output();
  EXPECT_NE(second.Output().find("[Instance] forwarded 1 file(s) to the running player (1 added, 0 ignored)"),
            std::string::npos)
      << second.Output();
  EXPECT_EQ(second.Output().find("does not answer"), std::string::npos) << second.Output();
  EXPECT_EQ(second.Output().find("starts alone"), std::string::npos) << second.Output();
  // The silent connections are held until the second player has exited, so the whole hand-over
  // happens while they are open.
  close(silent_a);
  close(silent_b);

  first.Request({{"cmd", "quit"}});
  EXPECT_EQ(first.WaitExit(30), 0) << first.Output();
}

}  // namespace
