// The automation server against real TCP clients on 127.0.0.1: line rules,
// refusals that close the connection, one client at a time, same-user
// admission, whole-line writes, events and the console's queues.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "app/ipc/ipc_commands.h"
#include "app/ipc/ipc_dispatch.h"
#include "app/ipc/ipc_server.h"
#include "app/automation_test_support.h"

using automation_test::Client;
using automation_test::WaitFor;
using nlohmann::json;

namespace {

// A server on a free port and a thread that plays the UI thread's pump.
class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    automation_test::CaptureLog();
    handlers_.Set("status", [this](IpcCall& call) {
      call.Reply(json{{"status", "ok"}, {"cmd", "status"}, {"n", ++served_}});
    });
    handlers_.Set("seek", [](IpcCall& call) {
      if (!call.request().contains("frame")) return;  // missing-field reply
      call.Reply(json{{"status", "ok"}, {"cmd", "seek"}, {"frame", call.request().at("frame").get<int>()}});
    });
    // Sends an event and no reply: the event must not count as the answer.
    handlers_.Set("pause", [](IpcCall& call) { call.Event("{\"event\":\"pause\"}"); });
    handlers_.Set("fit", [](IpcCall& call) {
      call.Event("{\"event\":\"view-changed\"}");
      throw std::runtime_error(std::string(1000, 'x'));
    });
    handlers_.Set("screenshot", [this](IpcCall& call) {
      ++screenshots_;
      call.Reply(big_reply_);
    });
    handlers_.Set("build-matrix", [](IpcCall& call) { call.Reply(std::string("{\"status\":\"ok\",\"cmd\":\"build-matrix\"}")); });
    handlers_.Set("playlist-add", [](IpcCall& call) { call.Reply(std::string("{\"status\":\"ok\",\"cmd\":\"playlist-add\"}")); });
    // The idle limit is read as the server starts.
    if (const char* idle = IdleSeconds()) {
      setenv(kIpcIdleSecondsVariable, idle, 1);
    } else {
      unsetenv(kIpcIdleSecondsVariable);
    }
    ASSERT_TRUE(server_.Start(0));
    unsetenv(kIpcIdleSecondsVariable);
    port_ = server_.Port();
    ASSERT_GT(port_, 0);
  }

  virtual const char* IdleSeconds() const { return nullptr; }

  void TearDown() override {
    StopPump();
    server_.Stop();
    automation_test::StopCapturingLog();
  }

  void StartPump() {
    pumping_ = true;
    pump_ = std::thread([this] {
      while (pumping_.load()) {
        ServeIpcRequests(server_, handlers_);
        usleep(500);
      }
    });
  }

  void StopPump() {
    pumping_ = false;
    if (pump_.joinable()) pump_.join();
  }

  IPCServer server_;
  IpcCommandHandlers handlers_;
  int port_ = 0;
  std::atomic<int> served_{0};
  std::string big_reply_;
  int screenshots_ = 0;
  std::atomic<bool> pumping_{false};
  std::thread pump_;
};

json Parse(const std::string& line) { return json::parse(line); }

TEST_F(ServerFixture, AnswersOneLinePerRequestInOrderAndStaysOpen) {
  StartPump();
  Client c(port_);
  ASSERT_TRUE(c.connected());
  // CR LF and LF alike, blank lines ignored, all lines of one write served.
  ASSERT_TRUE(c.Send("{\"cmd\":\"status\"}\r\n\n\r\n{\"cmd\":\"Play\"}\n{}\n{\"cmd\":\"\"}\n{\"cmd\":5}\n"
                     "{\"cmd\":\"seek\"}\n{\"cmd\":\"seek\",\"frame\":\"ten\"}\n"));
  std::string line;
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(Parse(line), (json{{"status", "ok"}, {"cmd", "status"}, {"n", 1}}));
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line, "{\"cmd\":\"Play\",\"reason\":\"unknown command: Play\",\"status\":\"error\"}");
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line,
            "{\"reason\":\"missing \\\"cmd\\\": a request must be a JSON object with a \\\"cmd\\\" string\","
            "\"status\":\"error\"}");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(c.ReadLine(line));
    EXPECT_EQ(line, "{\"reason\":\"\\\"cmd\\\" must be a non-empty string\",\"status\":\"error\"}");
  }
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(Parse(line)["reason"],
            "seek: a required field is missing, nothing was done (see api/README.md)");
  ASSERT_TRUE(c.ReadLine(line));
  const std::string reason = Parse(line)["reason"];
  EXPECT_EQ(reason.rfind("seek failed: ", 0), 0u) << reason;
  // Still connected: a later request is answered.
  ASSERT_TRUE(c.Send("{\"cmd\":\"seek\",\"frame\":12}\n"));
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line, "{\"cmd\":\"seek\",\"frame\":12,\"status\":\"ok\"}");
  EXPECT_FALSE(c.Readable());
}

TEST_F(ServerFixture, LineThatIsNotAJsonObjectIsAnsweredThenCloses) {
  StartPump();
  const struct {
    const char* line;
    const char* reason_start;
  } cases[] = {
      {"hello world", "invalid JSON at byte "},
      {"[1,2,3]", "a request must be a JSON object with a \"cmd\" string"},
      {"\"cmd\"", "a request must be a JSON object with a \"cmd\" string"},
      {"{\"cmd\":\"status\",}", "invalid JSON at byte "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    Client c(port_);
    ASSERT_TRUE(c.Send(std::string("{\"cmd\":\"status\"}\n") + k.line + "\n{\"cmd\":\"status\"}\n"));
    std::string line;
    ASSERT_TRUE(c.ReadLine(line));
    EXPECT_EQ(Parse(line)["cmd"], "status");
    ASSERT_TRUE(c.ReadLine(line));
    const json refusal = Parse(line);
    EXPECT_FALSE(refusal.contains("cmd"));
    EXPECT_EQ(refusal["status"], "error");
    EXPECT_EQ(refusal["reason"].get<std::string>().rfind(k.reason_start, 0), 0u) << line;
    // The request after it is never run or answered.
    EXPECT_TRUE(c.WaitForEof());
    EXPECT_EQ(c.pending(), "");
  }
}

TEST_F(ServerFixture, WebPageLinesCloseTheConnectionAndAreCountedInTheLog) {
  StartPump();
  const char* first_lines[] = {
      "GET / HTTP/1.1",
      "post /x HTTP/1.1",
      "Host: 127.0.0.1:5556",
      "Sec-Fetch-Mode: no-cors",
      "BREW /pot HTTP/2",
      "Origin: http://example.invalid",
      "accept-language: en",
      "PRI * HTTP/2.0",
      "User-Agent: test",
      "GET / HTTP/1.1",
  };
  int n = 0;
  for (const char* first : first_lines) {
    SCOPED_TRACE(first);
    Client c(port_);
    ASSERT_TRUE(c.Send(std::string(first) + "\r\n{\"cmd\":\"status\"}\r\n\r\n"));
    std::string line;
    ASSERT_TRUE(c.ReadLine(line));
    EXPECT_EQ(Parse(line)["status"], "error");
    EXPECT_FALSE(Parse(line).contains("cmd"));
    EXPECT_TRUE(c.WaitForEof());
    EXPECT_EQ(c.pending(), "");
    EXPECT_EQ(server_.GuardRefusals(), static_cast<std::uint64_t>(++n));
  }
  EXPECT_EQ(served_.load(), 0);
  // Logged at the 1st and the 10th refusal only.
  const auto logged = automation_test::LogLinesWith("[IPC] connection closed: an HTTP ");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0],
            "[IPC] connection closed: an HTTP request line before any command (a web page, not an IPC client); "
            "refused connections so far: 1");
  EXPECT_NE(logged[1].find("refused connections so far: 10"), std::string::npos);
}

TEST_F(ServerFixture, HeaderLikeLinesThatAreNotHeadersAreTreatedAsJsonErrors) {
  StartPump();
  // "hostname:" is not the Host header; it is still not JSON, so it closes,
  // but the guard does not count it.
  Client c(port_);
  ASSERT_TRUE(c.Send("hostname: x\n"));
  std::string line;
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(Parse(line)["reason"].get<std::string>().rfind("invalid JSON at byte ", 0), 0u);
  EXPECT_TRUE(c.WaitForEof());
  EXPECT_EQ(server_.GuardRefusals(), 0u);
}

TEST_F(ServerFixture, LineLimitIsSixteenMebibytes) {
  StartPump();
  // Reading 16 MiB takes seconds in a sanitizer build on a busy machine.
  constexpr int kReadMs = 120000;
  const std::string head = "{\"cmd\":\"status\",\"pad\":\"";
  const std::string tail = "\"}";
  std::string exact = head + std::string(kIpcLineLimit - head.size() - tail.size(), 'p') + tail;
  ASSERT_EQ(exact.size(), kIpcLineLimit);
  {
    Client c(port_);
    ASSERT_TRUE(c.Send(exact + "\n"));
    std::string line;
    ASSERT_TRUE(c.ReadLine(line, kReadMs));
    EXPECT_EQ(Parse(line)["status"], "ok");
  }
  {
    // One byte more before the newline: refused, answered, closed.
    Client c(port_);
    ASSERT_TRUE(c.Send("{\"cmd\":\"status\"}\n" + exact + "p\n"));
    std::string line;
    ASSERT_TRUE(c.ReadLine(line, kReadMs));
    EXPECT_EQ(Parse(line)["status"], "ok");
    ASSERT_TRUE(c.ReadLine(line, kReadMs));
    EXPECT_EQ(line,
              "{\"reason\":\"a line longer than 16 MiB without a newline, nothing of it was run\","
              "\"status\":\"error\"}");
    EXPECT_TRUE(c.WaitForEof(kReadMs));
  }
  EXPECT_EQ(server_.LineRefusals(), 1u);
  EXPECT_EQ(served_.load(), 2);
  const auto logged = automation_test::LogLinesWith("[IPC] connection closed unanswered");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0],
            "[IPC] connection closed unanswered: a line longer than 16 MiB without a newline, nothing of it was "
            "run; refused connections so far: 1");
}

TEST_F(ServerFixture, NulByteClosesAfterTheLinesBeforeIt) {
  StartPump();
  Client c(port_);
  ASSERT_TRUE(c.Send(std::string("{\"cmd\":\"status\"}\n{\"cmd\":\"sta\0tus\"}\n{\"cmd\":\"status\"}\n", 51)));
  std::string line;
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(Parse(line)["n"], 1);
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(Parse(line)["reason"], "a line holding a NUL byte, nothing of it was run");
  EXPECT_TRUE(c.WaitForEof());
  EXPECT_EQ(served_.load(), 1);
}

TEST_F(ServerFixture, SecondClientWaitsUntilTheFirstLeaves) {
  StartPump();
  Client first(port_);
  std::string line;
  ASSERT_TRUE(first.Send("{\"cmd\":\"status\"}\n"));
  ASSERT_TRUE(first.ReadLine(line));
  const std::uint64_t first_id = server_.ConnectionId();
  EXPECT_EQ(first_id, 1u);

  Client second(port_);
  ASSERT_TRUE(second.connected());  // in the listen backlog
  ASSERT_TRUE(second.Send("{\"cmd\":\"status\"}\n{\"cmd\":\"seek\",\"frame\":3}\n"));
  // The first client is still served; the second's lines are not read yet.
  ASSERT_TRUE(first.Send("{\"cmd\":\"status\"}\n"));
  ASSERT_TRUE(first.ReadLine(line));
  EXPECT_EQ(Parse(line)["n"], 2);
  EXPECT_FALSE(second.Readable());
  EXPECT_EQ(server_.ConnectionId(), first_id);

  first.Close();
  ASSERT_TRUE(second.ReadLine(line));
  EXPECT_EQ(Parse(line)["n"], 3);
  ASSERT_TRUE(second.ReadLine(line));
  EXPECT_EQ(Parse(line)["frame"], 3);
  EXPECT_EQ(server_.ConnectionId(), 2u);
}

TEST_F(ServerFixture, ClientOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  StartPump();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls here: the child of a threaded process.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(4);
    const char req[] = "{\"cmd\":\"status\"}\n";
    send(fd, req, sizeof req - 1, MSG_NOSIGNAL);
    char buf[256];
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) _exit(5);  // neither an answer nor a close
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    _exit(n <= 0 ? 0 : 1);  // 0: closed without a word
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(server_.PeerRefusals(), 1u);
  EXPECT_EQ(served_.load(), 0);
  const auto logged = automation_test::LogLinesWith("[IPC] connection refused: ");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "[IPC] connection refused: its peer runs as another user (uid 65534); refused connections so far: 1");

  // The same user is still admitted afterwards.
  Client c(port_);
  ASSERT_TRUE(c.Send("{\"cmd\":\"status\"}\n"));
  std::string line;
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(Parse(line)["n"], 1);
}

TEST_F(ServerFixture, RequiredUserDecidesAdmission) {
  // This process's own clients are refused when another user is required.
  StartPump();
  server_.SetRequiredPeerUser(getuid() + 1);
  Client c(port_);
  ASSERT_TRUE(c.Send("{\"cmd\":\"status\"}\n"));
  EXPECT_TRUE(c.WaitForEof());
  EXPECT_EQ(c.pending(), "");
  EXPECT_EQ(server_.PeerRefusals(), 1u);
}

TEST_F(ServerFixture, LongRepliesArriveWholeThroughPartialWrites) {
  StartPump();
  big_reply_ = "{\"cmd\":\"screenshot\",\"data\":\"" + std::string(2 << 20, 'z') + "\",\"status\":\"ok\"}";
  Client c(port_, 4096);
  ASSERT_TRUE(c.Send("{\"cmd\":\"screenshot\"}\n{\"cmd\":\"status\"}\n"));
  std::string line;
  ASSERT_TRUE(c.ReadLine(line, 20000));
  EXPECT_EQ(line, big_reply_);
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(Parse(line)["cmd"], "status");
}

TEST_F(ServerFixture, EventsReachTheClientFromAnyThread) {
  StartPump();
  server_.BroadcastEvent("{\"event\":\"play\"}");  // nobody connected: dropped
  Client c(port_);
  ASSERT_TRUE(c.Send("{\"cmd\":\"status\"}\n"));
  std::string line;
  ASSERT_TRUE(c.ReadLine(line));
  std::thread worker([this] { server_.BroadcastEvent("{\"event\":\"export-done\",\"ok\":true}"); });
  worker.join();
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line, "{\"event\":\"export-done\",\"ok\":true}");
}

TEST_F(ServerFixture, JsonEventSenderWritesCompactLinesFromWorkers) {
  StartPump();
  Client c(port_);
  ASSERT_TRUE(WaitFor([&] { return server_.ConnectionId() != 0; }));
  const auto send = IpcJsonEventSender(&server_);
  std::thread worker([&] {
    send(json{{"event", "tracker-projects"}, {"projects", json::array({"a"})}});
    send(json{{"event", "tracker-loaded"}, {"reason", "bad \xFF"}});
  });
  worker.join();
  std::string line;
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line, "{\"event\":\"tracker-projects\",\"projects\":[\"a\"]}");
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line, "{\"event\":\"tracker-loaded\",\"reason\":\"bad \xEF\xBF\xBD\"}");
}

TEST_F(ServerFixture, EventSentWhileServingIsNotTheAnswer) {
  StartPump();
  Client c(port_);
  ASSERT_TRUE(c.Send("{\"cmd\":\"pause\"}\n{\"cmd\":\"fit\"}\n"));
  std::string line;
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line, "{\"event\":\"pause\"}");
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(Parse(line)["reason"], "pause: a required field is missing, nothing was done (see api/README.md)");
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line, "{\"event\":\"view-changed\"}");
  ASSERT_TRUE(c.ReadLine(line));
  const std::string reason = Parse(line)["reason"];
  EXPECT_EQ(reason, "fit failed: " + std::string(237, 'x') + "...");
}

TEST_F(ServerFixture, PipelineLinkFollowsTheRequestsThatIdentifyIt) {
  StartPump();
  g_pipeline_link.store(0);
  Client c(port_);
  std::string line;
  ASSERT_TRUE(c.Send("{\"cmd\":\"playlist-add\",\"path\":\"a.mov\",\"x_tracking\":\"text\"}\n"));
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(g_pipeline_link.load(), 0u);
  // Refused by the limits, yet it still links.
  ASSERT_TRUE(c.Send("{\"cmd\":\"build-matrix\",\"sequence\":\"" + std::string(4097, 's') + "\"}\n"));
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(line, "{\"cmd\":\"build-matrix\",\"reason\":\"sequence is 4097 bytes, more than 4096\",\"status\":\"error\"}");
  EXPECT_EQ(g_pipeline_link.load(), server_.ConnectionId());
  g_pipeline_link.store(0);
}

// The pump below runs on the test thread, so the order of serving is exact.
TEST_F(ServerFixture, ConsoleLinesGoFirstAndTheirRepliesStayInProcess) {
  Client c(port_);
  ASSERT_TRUE(c.Send("{\"cmd\":\"status\"}\n"));
  ASSERT_TRUE(WaitFor([&] { return server_.SocketRequestsWaiting() == 1; }));
  server_.SubmitConsoleRequest("{\"cmd\":\"status\"}");
  server_.SubmitConsoleRequest("{\"cmd\":\"pause\"}");
  EXPECT_EQ(ServeIpcRequests(server_, handlers_), 3u);
  const std::vector<std::string> console = server_.TakeConsoleReplies();
  ASSERT_EQ(console.size(), 3u);
  EXPECT_EQ(Parse(console[0])["n"], 1);
  EXPECT_EQ(console[1], "{\"event\":\"pause\"}");
  EXPECT_EQ(Parse(console[2])["cmd"], "pause");
  std::string line;
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(Parse(line)["n"], 2);
  EXPECT_FALSE(c.Readable());
}

TEST_F(ServerFixture, ConsoleKeepsAtMostTheNewest256Replies) {
  for (int i = 0; i < 300; ++i) server_.SubmitConsoleRequest("{\"cmd\":\"status\"}");
  EXPECT_EQ(ServeIpcRequests(server_, handlers_), 300u);
  const std::vector<std::string> console = server_.TakeConsoleReplies();
  ASSERT_EQ(console.size(), 256u);
  EXPECT_EQ(Parse(console.front())["n"], 45);
  EXPECT_EQ(Parse(console.back())["n"], 300);
}

TEST_F(ServerFixture, RequestsOfAClientThatClosedAreServedBeforeTheNextClient) {
  {
    Client gone(port_);
    ASSERT_TRUE(gone.Send("{\"cmd\":\"status\"}\n"));
    ASSERT_TRUE(WaitFor([&] { return server_.SocketRequestsWaiting() == 1; }));
  }
  // Its end of input only means "no more requests": the connection waits for
  // the answer it is owed, and the next client waits in the backlog.
  Client next(port_);
  ASSERT_TRUE(next.Send("{\"cmd\":\"status\"}\n"));
  EXPECT_EQ(server_.ConnectionId(), 1u);
  ServeIpcRequests(server_, handlers_);  // runs the first client's request
  EXPECT_EQ(served_.load(), 1);
  ASSERT_TRUE(WaitFor([&] { return server_.ConnectionId() == 2 && server_.SocketRequestsWaiting() == 1; }));
  ServeIpcRequests(server_, handlers_);
  std::string line;
  ASSERT_TRUE(next.ReadLine(line));
  EXPECT_EQ(Parse(line)["n"], 2);  // its own reply, not the first client's
  EXPECT_FALSE(next.Readable());
}

TEST_F(ServerFixture, HalfClosedClientGetsEveryReplyThenTheEnd) {
  StartPump();
  Client c(port_);
  std::string requests;
  for (int i = 0; i < 20; ++i) requests += "{\"cmd\":\"seek\",\"frame\":" + std::to_string(i) + "}\n";
  ASSERT_TRUE(c.Send(requests));
  ASSERT_EQ(shutdown(c.fd(), SHUT_WR), 0);
  for (int i = 0; i < 20; ++i) {
    std::string line;
    ASSERT_TRUE(c.ReadLine(line)) << "reply " << i << " lost";
    EXPECT_EQ(Parse(line), (json{{"status", "ok"}, {"cmd", "seek"}, {"frame", i}}));
  }
  EXPECT_TRUE(c.WaitForEof());
  EXPECT_EQ(c.pending(), "");
  EXPECT_TRUE(WaitFor([&] { return server_.ConnectionId() == 0; }));
}

TEST_F(ServerFixture, ExceptionsWhileReadingAreRefusalsAndTheConnectionGoesOn) {
  StartPump();
  Client c(port_);
  // Valid JSON objects that the library cannot hold: answered like a line
  // that is no JSON, and the player goes on.
  const std::string deep = "{\"cmd\":\"status\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  ASSERT_TRUE(c.Send("{\"cmd\":\"status\",\"x\":1e400}\n"));
  std::string line;
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(Parse(line)["reason"],
            "invalid JSON: number overflow parsing '1e400': a request is one JSON object per line, with a \"cmd\" string");
  EXPECT_FALSE(Parse(line).contains("cmd"));
  for (const std::string& bad : {deep, std::string("{\"cmd\":\"st\xFFtus\"}")}) {
    Client other(port_);
    ASSERT_TRUE(other.Send("{\"cmd\":\"status\"}\n" + bad + "\n"));
    ASSERT_TRUE(other.ReadLine(line));
    EXPECT_EQ(Parse(line)["cmd"], "status");
    ASSERT_TRUE(other.ReadLine(line));
    EXPECT_EQ(Parse(line)["status"], "error");
  }
  EXPECT_TRUE(server_.Running());
}

TEST_F(ServerFixture, ClientThatNeverReadsHoldsNoRepliesBeyondItsQueue) {
  // The pump runs here, as the UI thread would: it must never wait for the
  // client, and it stops building replies once the queue is full.
  big_reply_ = "{\"cmd\":\"screenshot\",\"data\":\"" + std::string(1 << 20, 'z') + "\",\"status\":\"ok\"}";
  Client c(port_, 4096);
  std::string burst;
  for (int i = 0; i < 64; ++i) burst += "{\"cmd\":\"screenshot\"}\n";
  ASSERT_TRUE(c.Send(burst));
  // The reader thread may still move bytes into the socket for a moment
  // after the queue first fills: wait until the socket takes no more and the
  // queue stays full.
  ASSERT_TRUE(WaitFor(
      [&] {
        ServeIpcRequests(server_, handlers_);
        if (!server_.WriteQueueFull()) return false;
        const std::size_t held = server_.WriteQueueBytes();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return server_.WriteQueueFull() && server_.WriteQueueBytes() == held;
      },
      20000));
  EXPECT_GE(server_.WriteQueueBytes() + 2 * big_reply_.size(), kIpcWriteQueueBytes);
  // The reader may still queue the lines of a chunk it took as the queue
  // filled, so what is held is judged by what was served, not by the count.
  const int served = screenshots_;
  EXPECT_LT(served, 64);
  // Full: further pumps serve none of its lines, events for it are dropped,
  // and the console is still served at once.
  for (int i = 0; i < 5; ++i) ServeIpcRequests(server_, handlers_);
  EXPECT_EQ(screenshots_, served);
  EXPECT_GT(server_.SocketRequestsWaiting(), 0u);
  server_.BroadcastEvent("{\"event\":\"frame_changed\"}");
  EXPECT_EQ(server_.DroppedEvents(), 1u);
  server_.SubmitConsoleRequest("{\"cmd\":\"status\"}");
  EXPECT_EQ(ServeIpcRequests(server_, handlers_), 1u);
  EXPECT_EQ(server_.TakeConsoleReplies().size(), 1u);
  // Once the client reads, the held requests are served in order.
  std::size_t got = 0;
  std::string line;
  while (got < 64) {
    ServeIpcRequests(server_, handlers_);
    if (!c.ReadLine(line, 200)) continue;
    ASSERT_EQ(line, big_reply_) << "reply " << got;
    ++got;
  }
  EXPECT_EQ(screenshots_, 64);
  EXPECT_EQ(server_.SocketRequestsWaiting(), 0u);
}

// Connections with a one-second idle limit.
class ShortIdleFixture : public ServerFixture {
 protected:
  const char* IdleSeconds() const override { return "1"; }
};

TEST_F(ShortIdleFixture, SilentOrHalfSendingClientIsClosedAndTheNextServed) {
  StartPump();
  EXPECT_DOUBLE_EQ(server_.IdleSeconds(), 1.0);
  const char* openings[] = {"", "{\"cmd\":\"sta"};
  for (const char* opening : openings) {
    SCOPED_TRACE(opening);
    Client idle(port_);
    ASSERT_TRUE(idle.Send("{\"cmd\":\"status\"}\n" + std::string(opening)));
    std::string line;
    ASSERT_TRUE(idle.ReadLine(line));
    Client next(port_);
    ASSERT_TRUE(next.Send("{\"cmd\":\"status\"}\n"));
    EXPECT_TRUE(idle.WaitForEof(10000));
    ASSERT_TRUE(next.ReadLine(line, 10000));
    EXPECT_EQ(Parse(line)["cmd"], "status");
  }
  EXPECT_EQ(automation_test::LogLinesWith("[IPC] connection closed: no request for 1 s").size(), 2u);
}

TEST_F(ShortIdleFixture, ClientOwedAnAnswerIsNotIdle) {
  Client c(port_);
  ASSERT_TRUE(c.Send("{\"cmd\":\"status\"}\n"));
  ASSERT_TRUE(WaitFor([&] { return server_.SocketRequestsWaiting() == 1; }));
  // The UI thread takes its time: the client waits for its answer, not idly.
  EXPECT_FALSE(c.WaitForEof(2500));
  ServeIpcRequests(server_, handlers_);
  std::string line;
  ASSERT_TRUE(c.ReadLine(line));
  EXPECT_EQ(Parse(line)["n"], 1);
  EXPECT_TRUE(c.WaitForEof(10000));
}

TEST_F(ShortIdleFixture, ClientThatStopsReadingIsClosedNeverLeftHalfWay) {
  StartPump();
  big_reply_ = "{\"cmd\":\"screenshot\",\"data\":\"" + std::string(64 << 20, 'z') + "\",\"status\":\"ok\"}";
  Client c(port_, 4096);
  ASSERT_TRUE(c.Send("{\"cmd\":\"screenshot\"}\n{\"cmd\":\"status\"}\n"));
  // The client reads nothing; once it has taken nothing for the idle limit
  // the connection ends.
  ASSERT_TRUE(WaitFor([&] { return !automation_test::LogLinesWith("read none of its replies").empty(); }, 10000));
  EXPECT_TRUE(WaitFor([&] { return server_.ConnectionId() == 0; }));
  ASSERT_TRUE(c.WaitForEof(20000));
  // What arrived is a piece of the first line: no newline, nothing after it.
  EXPECT_LT(c.pending().size(), big_reply_.size());
  EXPECT_EQ(c.pending().find('\n'), std::string::npos);
  EXPECT_EQ(big_reply_.compare(0, c.pending().size(), c.pending()), 0);
  EXPECT_EQ(served_.load(), 0);  // its status request was never built

  Client next(port_);
  ASSERT_TRUE(next.Send("{\"cmd\":\"status\"}\n"));
  std::string line;
  ASSERT_TRUE(next.ReadLine(line));
  EXPECT_EQ(Parse(line)["cmd"], "status");
}

TEST(IpcIdleSeconds, OnlyAPositiveNumberShortensIt) {
  EXPECT_DOUBLE_EQ(IpcIdleSecondsFromText(nullptr, 30.0), 30.0);
  EXPECT_DOUBLE_EQ(IpcIdleSecondsFromText("", 30.0), 30.0);
  EXPECT_DOUBLE_EQ(IpcIdleSecondsFromText("2", 30.0), 2.0);
  EXPECT_DOUBLE_EQ(IpcIdleSecondsFromText("0.5", 30.0), 0.5);
  for (const char* bad : {"0", "-1", "2s", "abc", "nan", "1e9"}) EXPECT_DOUBLE_EQ(IpcIdleSecondsFromText(bad, 30.0), 30.0) << bad;
}

std::atomic<int> g_wakes{0};
void CountWake() { ++g_wakes; }

TEST_F(ServerFixture, QueuedLinesWakeTheUiThread) {
  g_wakes = 0;
  server_.SetWake(&CountWake);
  server_.SubmitConsoleRequest("{\"cmd\":\"status\"}");
  EXPECT_EQ(g_wakes.load(), 1);
  Client c(port_);
  ASSERT_TRUE(c.Send("{\"cmd\":\"status\"}\n{\"cmd\":\"status\"}\n"));
  ASSERT_TRUE(WaitFor([&] { return server_.SocketRequestsWaiting() == 2; }));
  EXPECT_EQ(g_wakes.load(), 3);
  server_.SetWake(nullptr);
}

TEST(IpcServerStop, StopsWithinABoundAndFreesThePort) {
  automation_test::CaptureLog();
  IPCServer server;
  ASSERT_TRUE(server.Start(0));
  const int port = server.Port();
  // The reader thread carries its name (it names itself as it starts).
  auto named = [] {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      n += (name == "vp-ipc");
    }
    return n;
  };
  EXPECT_TRUE(WaitFor([&] { return named() == 1; }));
  Client c(port);
  ASSERT_TRUE(WaitFor([&] { return server.ConnectionId() == 1; }));
  server.Stop();
  EXPECT_FALSE(server.Running());
  EXPECT_EQ(server.ConnectionId(), 0u);
  EXPECT_TRUE(c.WaitForEof());
  const auto logged = automation_test::LogLinesWith("[IPC] server stopped in ");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].substr(logged[0].size() - 3), " ms");
  // The port can be taken again at once.
  IPCServer again;
  EXPECT_TRUE(again.Start(port));
  again.Stop();
  automation_test::StopCapturingLog();
}

// A plain listening socket on a free loopback port, so the server finds it
// taken; -1 when the port cannot be held.
int HoldLoopbackPort(int* port) {
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (holder < 0 || bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(holder, 1) != 0) {
    if (holder >= 0) close(holder);
    return -1;
  }
  socklen_t len = sizeof addr;
  getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return holder;
}

TEST(IpcPortRetry, TriesFiveTimesOverFourSecondsThenGivesUp) {
  automation_test::CaptureLog();
  // Hold a port with a plain listening socket.
  int port = 0;
  const int holder = HoldLoopbackPort(&port);
  ASSERT_GE(holder, 0);

  IPCServer server;
  IpcPortRetry retry;
  EXPECT_FALSE(StartIpcServerAtLaunch(server, retry, port, 10.0));
  EXPECT_EQ(retry.state, 1);
  EXPECT_DOUBLE_EQ(IpcPortRetryWakeAt(retry), 10.25);
  TickIpcPortRetry(server, retry, port, 10.2);  // not due yet
  EXPECT_EQ(retry.retries, 0);
  const double due[] = {10.25, 10.75, 11.75, 13.75};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(IpcPortRetryWakeAt(retry), due[i]);
    TickIpcPortRetry(server, retry, port, due[i]);
    EXPECT_EQ(retry.retries, i + 1);
  }
  EXPECT_EQ(retry.state, 3);
  EXPECT_DOUBLE_EQ(IpcPortRetryWakeAt(retry), -1.0);
  EXPECT_FALSE(server.Running());
  const std::string p = std::to_string(port);
  EXPECT_EQ(automation_test::LogLinesWith("[IPC] port " + p + " is taken (a player closing may still hold it): tried again for ~4 s").size(), 1u);
  EXPECT_EQ(automation_test::LogLinesWith("[IPC] port " + p + " still taken after ~4 s: this player runs without IPC (start it with --ipc-port to choose another)").size(), 1u);
  close(holder);
  automation_test::StopCapturingLog();
}

TEST(IpcPortRetry, SucceedsWhenThePortFreesAndSaysWhichTry) {
  automation_test::CaptureLog();
  int port = 0;
  const int holder = HoldLoopbackPort(&port);
  ASSERT_GE(holder, 0);

  IPCServer server;
  IpcPortRetry retry;
  EXPECT_FALSE(StartIpcServerAtLaunch(server, retry, port, 0.0));
  TickIpcPortRetry(server, retry, port, 0.25);
  TickIpcPortRetry(server, retry, port, 0.75);
  close(holder);  // the port frees after about one second
  TickIpcPortRetry(server, retry, port, 1.75);
  EXPECT_EQ(retry.state, 2);
  EXPECT_EQ(retry.retries, 3);
  EXPECT_TRUE(server.Running());
  EXPECT_EQ(automation_test::LogLinesWith("[IPC] listening on 127.0.0.1:" + std::to_string(port) + " (try 3)").size(), 1u);
  server.Stop();
  automation_test::StopCapturingLog();
}

}  // namespace
