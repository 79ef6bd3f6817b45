/*
 * Checks the single-instance channel with real locks, sockets and forked processes. Fixture tests
 * point XDG_RUNTIME_DIR and HOME into a temporary folder and derive the lock and socket paths from
 * them; those that need a server run it in this process and send to it from here or from a child.
 * The server's callbacks fill a log and an arrival counter under one mutex, and tests wait on
 * those, because an answer can reach the client before its batch is queued. Hence the usual order:
 * Start, Forward, WaitForArrivals, PopBatch, Stop.
 */
#include "app/core/instance_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using SingleInstance::ExchangeResult;
using SingleInstance::InstanceNames;

// Runs `fn` in a forked child and returns what it wrote, with its exit code.
struct ChildOutcome {
  int exit_code = -1;
  std::string text;
};
// The parent learns only the text and the exit code: a gtest assertion that fails inside `fn` is
// recorded in the child alone. Callers therefore return text and compare it in the parent. A
// failed pipe gives -1 and no text.
ChildOutcome RunInChild(const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  // Only the forking thread exists in the child, so a running server stays in the parent and is
  // reached through its socket. Leaving by _exit skips exit handlers and the destructors of the
  // inherited fixture.
  if (pid == 0) {
    ::close(fds[0]);
    const std::string out = fn();
    [[maybe_unused]] ssize_t w = ::write(fds[1], out.data(), out.size());
    ::close(fds[1]);
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildOutcome outcome;
  // Reading to the end comes before waitpid, so a child with more output than the pipe holds can't
  // block on its write. The end is seen only because the parent closed its own write end first.
  char buf[4096];
  ssize_t got;
  while ((got = ::read(fds[0], buf, sizeof(buf))) > 0) outcome.text.append(buf, static_cast<size_t>(got));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// Flattens a result into one comparable string that can also cross the pipe: status 0, two added,
// one ignored and no error give "0|2|1|", with the last bar kept.
std::string Describe(const ExchangeResult& r) {
  return std::to_string(r.status) + "|" + std::to_string(r.added) + "|" +
         std::to_string(r.ignored) + "|" + r.error;
}

// Puts a variable back as it was at construction. `had_` tells an unset variable from one set to
// an empty value. Only the pointer to the name is kept, so the name must outlive the guard, as a
// string literal does.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    had_ = v != nullptr;
    // Copied, because a later setenv may invalidate the pointer from getenv.
    if (had_) old_ = v;
  }
  ~EnvGuard() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }
 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class InstanceChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("instance_channel_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "run");
    fs::create_directories(root_ / "home");
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    // Must follow the two setenv calls, since the names are built from those variables. The call
    // also creates the private folder, which tests that place a file or socket there rely on.
    names_ = SingleInstance::NamesForThisUser("t1");
    ASSERT_FALSE(names_.Empty());
  }
  void TearDown() override {
    // The callbacks use the mutex, condition variable and log, which are declared after the server
    // and so destroyed before it. Stopping here ends the serving while they still exist.
    server_.Stop();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  SingleInstance::ServerOptions Options(int timeout_ms = 2000) {
    SingleInstance::ServerOptions o;
    o.lock_path = names_.lock_path;
    o.socket_path = names_.socket_path;
    o.timeout_ms = timeout_ms;
    o.log = [this](const std::string& line) {
      // The test thread reads the same state while it waits. The mutex is not recursive, so a test
      // must not hold it while calling a server method that may log.
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back(line);
      cv_.notify_all();
    };
    o.on_arrival = [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      ++arrivals_;
      cv_.notify_all();
    };
    return o;
  }

  // Searches the whole log for an exact match, so a line written before the call counts too, and a
  // repeated line can't be told from its first appearance. Returns false after 10 seconds.
  bool WaitForLog(const std::string& line) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const auto& l : log_) if (l == line) return true;
      return false;
    });
  }

  // The batch is queued after the answer went out: wait for the arrival call.
  bool WaitForArrivals(int n) {
    // The counter is not reset within a test, so `n` is a running total: after two earlier
    // messages, the third is awaited with 3.
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return arrivals_ >= n; });
  }

  std::string MakeFile(const std::string& name) {
    const fs::path p = root_ / name;
    std::ofstream(p) << "x";
    return p.string();
  }

  // Members are built before SetUp runs, so the guards save the values from before the fixture's
  // own setenv calls and restore them after TearDown.
  EnvGuard runtime_guard_{"XDG_RUNTIME_DIR"};
  EnvGuard home_guard_{"HOME"};
  fs::path root_;
  InstanceNames names_;
  SingleInstance::Server server_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> log_;
  int arrivals_ = 0;
};

TEST_F(InstanceChannel, NamesLiveInAPrivateFolderUnderTheRuntimeDir) {
  const std::string folder = (root_ / "run" / "vestrel-review").string();
  EXPECT_EQ(names_.lock_path, folder + "/instance-test-t1.lock");
  EXPECT_EQ(names_.socket_path, folder + "/instance-test-t1.sock");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(SingleInstance::NamesForThisUser("").lock_path, folder + "/instance.lock");

  // A loose mode is tightened.
  ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
  EXPECT_FALSE(SingleInstance::NamesForThisUser("").Empty());
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A relative runtime dir is ignored: the folder goes under HOME/.cache.
  ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
  EXPECT_EQ(SingleInstance::NamesForThisUser("").socket_path,
            (root_ / "home" / ".cache" / "vestrel-review" / "instance.sock").string());
  ::setenv("HOME", "also-relative", 1);
  // With both variables relative no base is left, and the result is empty names rather than a
  // folder under the working directory.
  EXPECT_TRUE(SingleInstance::NamesForThisUser("").Empty());
  ::unsetenv("HOME");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(SingleInstance::NamesForThisUser("").Empty());
}

TEST_F(InstanceChannel, FolderThatIsALinkOrNotOursGivesNoNames) {
  const fs::path real = root_ / "elsewhere";
  fs::create_directories(real);
  fs::create_directories(root_ / "run2");
  fs::create_symlink(real, root_ / "run2" / "vestrel-review");
  ::setenv("XDG_RUNTIME_DIR", (root_ / "run2").c_str(), 1);
  // The link leads to a real folder of this user, so it is the link itself that is refused.
  EXPECT_TRUE(SingleInstance::NamesForThisUser("").Empty());

  // Without root the test ends here as skipped, after the link check above has run.
  if (::getuid() != 0) GTEST_SKIP() << "changing a folder's owner needs root";
  fs::create_directories(root_ / "run3" / "vestrel-review");
  ASSERT_EQ(::chown((root_ / "run3" / "vestrel-review").c_str(), 65534, 65534), 0);
  ::setenv("XDG_RUNTIME_DIR", (root_ / "run3").c_str(), 1);
  EXPECT_TRUE(SingleInstance::NamesForThisUser("").Empty());
}

// A runtime folder so deep that the socket beside the lock would not fit a
// Unix-domain address: the lock stays, the socket moves to a short private
// folder under its own hashed name, and the channel works from there.
TEST_F(InstanceChannel, ADeepRuntimeFolderPutsTheSocketInAShortPrivateFolder) {
  // Adds 11 bytes at a time until the path has at least 120, already past what a socket address
  // holds. The tag is part of the path, so different tags give different places.
  auto deep = [this](const std::string& tag) {
    std::string d = (root_ / ("deep" + tag)).string();
    while (d.size() < 120) d += "/abcdefghij";
    fs::create_directories(d);
    return d;
  };
  const std::string short_root = (root_ / "t").string();
  fs::create_directories(short_root);
  const std::string uid = std::to_string(::getuid());
  const std::string short_folder = short_root + "/vestrel-review-" + uid;

  const std::string deep_a = deep("a");
  ::setenv("XDG_RUNTIME_DIR", deep_a.c_str(), 1);
  const InstanceNames a = SingleInstance::NamesForThisUser("t1", short_root);
  EXPECT_EQ(a.lock_path, deep_a + "/vestrel-review/instance-test-t1.lock");
  EXPECT_EQ(a.socket_path.rfind(short_folder + "/", 0), 0u) << a.socket_path;
  // On Linux sun_path has 108 bytes, one of them for the closing null.
  EXPECT_LE(a.socket_path.size(), 107u);
  EXPECT_NE(a.socket_note.find("is too long"), std::string::npos) << a.socket_note;
  EXPECT_NE(a.socket_note.find("the socket is " + a.socket_path + " instead"), std::string::npos) << a.socket_note;
  struct stat st {};
  ASSERT_EQ(::lstat(short_folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The same place gives the same socket; another place another one; a
  // short place keeps its socket beside the lock.
  EXPECT_EQ(SingleInstance::NamesForThisUser("t1", short_root).socket_path, a.socket_path);
  EXPECT_NE(SingleInstance::NamesForThisUser("t2", short_root).socket_path, a.socket_path);
  ::setenv("XDG_RUNTIME_DIR", deep("b").c_str(), 1);
  EXPECT_NE(SingleInstance::NamesForThisUser("t1", short_root).socket_path, a.socket_path);
  ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
  EXPECT_EQ(SingleInstance::NamesForThisUser("t1", short_root).socket_path, names_.socket_path);
  EXPECT_TRUE(SingleInstance::NamesForThisUser("t1", short_root).socket_note.empty());

  // The channel works through the moved socket.
  names_ = a;
  ASSERT_TRUE(server_.Start(Options()));
  const std::string file = MakeFile("deep.mov");
  const ChildOutcome child = RunInChild([&] { return Describe(SingleInstance::Forward(a, {file}, 2000, "")); });
  EXPECT_EQ(child.text, "0|1|0|");
  ASSERT_TRUE(WaitForArrivals(1));
  server_.Stop();

  // A loose short folder is tightened; one that is a link, a file or
  // another user's is no private place: the socket stays where it would
  // not fit, so the server says "too long" and the launch runs alone.
  ::setenv("XDG_RUNTIME_DIR", deep_a.c_str(), 1);
  ASSERT_EQ(::chmod(short_folder.c_str(), 0777), 0);
  EXPECT_EQ(SingleInstance::NamesForThisUser("t1", short_root).socket_path, a.socket_path);
  ASSERT_EQ(::lstat(short_folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"link", [this](const std::string& f) { fs::create_symlink(root_ / "run", f); }, "it is not a folder"},
      {"file", [](const std::string& f) { std::ofstream(f) << "x"; }, "it is not a folder"},
      {"other user",
       [](const std::string& f) {
         fs::create_directories(f);
         ASSERT_EQ(::chown(f.c_str(), ::getuid() == 0 ? 65534 : 0, ::getgid()), 0);
       },
       "it belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "other user" && ::getuid() != 0) continue;  // chown needs root
    // Each case has its own root (t-link, t-file, t-o), so the obstacle of one is not in the way
    // of the next.
    const std::string root = (root_ / ("t-" + std::string(c.name == std::string("other user") ? "o" : c.name))).string();
    fs::create_directories(root);
    c.make(root + "/vestrel-review-" + uid);
    const InstanceNames n = SingleInstance::NamesForThisUser("t1", root);
    EXPECT_EQ(n.socket_path, deep_a + "/vestrel-review/instance-test-t1.sock");
    EXPECT_NE(n.socket_note.find(std::string("is no private place: ") + c.why), std::string::npos) << n.socket_note;
  }
}

TEST_F(InstanceChannel, ThePlaceIsHeldAgainstOtherProcessesUntilReleased) {
  SingleInstance::PrimaryClaim claim;
  ASSERT_TRUE(claim.Claim(names_));
  EXPECT_TRUE(claim.Held());
  auto try_claim = [this] {
    SingleInstance::PrimaryClaim other;
    return std::string(other.Claim(names_) ? "took" : "taken");
  };
  EXPECT_EQ(RunInChild(try_claim).text, "taken");
  claim.Release();
  EXPECT_FALSE(claim.Held());
  EXPECT_EQ(RunInChild(try_claim).text, "took");

  // The place is free again once the holder process ends in any way.
  const pid_t holder = ::fork();
  // _exit runs no destructor, so `c` is not released by its own code: the place becomes free
  // through the end of the process alone.
  if (holder == 0) {
    SingleInstance::PrimaryClaim c;
    ::_exit(c.Claim(names_) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(holder, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(claim.Claim(names_));
  struct stat st {};
  ASSERT_EQ(::stat(names_.lock_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InstanceChannel, AnotherProcessForwardsFilesAndTheServerQueuesThem) {
  // A stale socket file is replaced by the server.
  std::ofstream(names_.socket_path) << "stale";
  ASSERT_TRUE(server_.Start(Options()));
  EXPECT_TRUE(server_.Running());
  struct stat st {};
  ASSERT_EQ(::stat(names_.socket_path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string a = MakeFile("a.mov");
  const std::string b = MakeFile("b.exr");
  // Never created, so it is the one counted as ignored, while the files around it keep their
  // order.
  const std::string missing = (root_ / "missing.mov").string();
  const ChildOutcome child = RunInChild([&] {
    return Describe(SingleInstance::Forward(names_, {a, missing, b}, 2000, ""));
  });
  EXPECT_EQ(child.text, "0|2|1|");
  ASSERT_TRUE(WaitForLog("[Instance] received 2 file(s) (1 ignored)"));
  ASSERT_TRUE(WaitForArrivals(1));

  std::vector<std::string> batch;
  ASSERT_TRUE(server_.PopBatch(batch));
  EXPECT_EQ(batch, (std::vector<std::string>{a, b}));
  EXPECT_FALSE(server_.PopBatch(batch));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(arrivals_, 1);
  }

  // A bare launch sends an empty list: taken with nothing added.
  EXPECT_EQ(Describe(SingleInstance::Forward(names_, {}, 2000, "")), "0|0|0|");
  ASSERT_TRUE(WaitForLog("[Instance] received 0 file(s)"));
  ASSERT_TRUE(WaitForArrivals(2));
  // The return value says that a batch was there, not that it has entries, so a launch without
  // files can still be noticed.
  ASSERT_TRUE(server_.PopBatch(batch));
  EXPECT_TRUE(batch.empty());

  // A link goes through as one entry, an unknown command is refused and logged.
  EXPECT_EQ(Describe(SingleInstance::ExchangeBytes(
                names_, SingleInstance::OpenLinkLine("vestrelreview://playlist/9"), 2000, "")),
            "0|1|0|");
  ASSERT_TRUE(WaitForArrivals(3));
  ASSERT_TRUE(server_.PopBatch(batch));
  EXPECT_EQ(batch, (std::vector<std::string>{"vestrelreview://playlist/9"}));
  EXPECT_EQ(Describe(SingleInstance::ExchangeBytes(names_, "{\"cmd\":\"open\"}\r\n", 2000, "")),
            "3|0|0|unknown cmd");
  EXPECT_TRUE(WaitForLog("[Instance] refused a message: unknown cmd"));

  server_.Stop();
  EXPECT_FALSE(server_.Running());
  EXPECT_FALSE(fs::exists(names_.socket_path));
}

TEST_F(InstanceChannel, LineLimitOnTheServer) {
  ASSERT_TRUE(server_.Start(Options()));
  const std::string head = "{\"cmd\":\"open-files\",\"files\":[\"/";
  const std::string tail = "\"]}";
  // The filler brings the line to exactly 65536 bytes, the longest accepted. The \r\n sent after
  // it does not count towards the limit. The path names no existing file, hence one ignored.
  std::string line = head + std::string(65536 - head.size() - tail.size(), 'a') + tail;
  EXPECT_EQ(Describe(SingleInstance::ExchangeBytes(names_, line + "\r\n", 2000, "")), "0|0|1|");
  line.insert(head.size(), "a");
  EXPECT_EQ(Describe(SingleInstance::ExchangeBytes(names_, line + "\n", 2000, "")),
            "3|0|0|message too long");
  EXPECT_TRUE(WaitForLog("[Instance] refused a message over 65536 bytes"));
}

TEST_F(InstanceChannel, PeersOfAnotherUserAreRefusedOnBothSides) {
  // The server accepts only the user it was told to.
  SingleInstance::ServerOptions o = Options();
  // User ids are passed as decimal text. This one is not the test's own id, so its own client
  // counts as another user.
  o.peer_user = "4000000000";
  ASSERT_TRUE(server_.Start(o));
  EXPECT_EQ(Describe(SingleInstance::Forward(names_, {}, 2000, "")), "3|0|0|refused");
  EXPECT_TRUE(WaitForLog("[Instance] refused client (other user)"));
  std::vector<std::string> batch;
  EXPECT_FALSE(server_.PopBatch(batch));
  server_.Stop();

  // The client checks whom it reached.
  ASSERT_TRUE(server_.Start(Options()));
  // This refusal comes from the client, which was told to expect user 65534 behind the socket.
  EXPECT_EQ(Describe(SingleInstance::Forward(names_, {}, 2000, "65534")),
            "3|0|0|the channel belongs to another user");

  // A real process of another user cannot even reach the socket.
  if (::getuid() != 0) GTEST_SKIP() << "running a client as another user needs root";
  const ChildOutcome child = RunInChild([&] {
    // The group goes first: once setuid has dropped root, the process may no longer change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("no setuid");
    return Describe(SingleInstance::Forward(names_, {}, 2000, ""));
  });
  // The text differs from the server's "refused", because the permissions stop the connection
  // before the server can answer.
  EXPECT_EQ(child.text, "3|0|0|the channel refused this user");
  EXPECT_FALSE(server_.PopBatch(batch));
}

TEST_F(InstanceChannel, ClosingAnswersWithTheClosingLineAndQueuesNothing) {
  ASSERT_TRUE(server_.Start(Options()));
  const std::string a = MakeFile("a.mov");
  ASSERT_EQ(SingleInstance::Forward(names_, {a}, 2000, "").status, ExchangeResult::Accepted);
  // An accepted answer doesn't yet mean a queued batch. Without this wait BeginClosing could find
  // nothing to hand over.
  ASSERT_TRUE(WaitForArrivals(1));

  // Returns the batches not popped yet, one inner list per message. The server goes on answering
  // until Stop, so later senders are told to open their files themselves.
  const auto first = server_.BeginClosing();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], (std::vector<std::string>{a}));
  EXPECT_EQ(Describe(SingleInstance::Forward(names_, {a}, 2000, "")), "4|0|0|closing");
  EXPECT_TRUE(WaitForLog("[Instance] closing: 1 file(s) refused, the sender opens them itself"));
  std::vector<std::string> batch;
  EXPECT_FALSE(server_.PopBatch(batch));
  server_.Stop();
  EXPECT_TRUE(server_.TakeRest().empty());
}

TEST_F(InstanceChannel, SilentClientGetsNoAnswerAndStopEndsAWaitingConnection) {
  // The raw client sets no time-out of its own, so the read loop below ends only when the server
  // closes the connection at its 300 ms deadline.
  ASSERT_TRUE(server_.Start(Options(300)));
  auto connect_raw = [this] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, names_.socket_path.c_str(), sizeof(addr.sun_path) - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    return fd;
  };
  int fd = connect_raw();
  std::string got;
  char buf[64];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof(buf))) > 0) got.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(n, 0) << "the server closes the connection at its deadline";
  EXPECT_TRUE(got.empty());
  ::close(fd);

  // With a long deadline, Stop still ends the connection in progress.
  server_.Stop();
  // 600000 ms are ten minutes, so a quick end of the connection can only come from Stop, not from
  // the deadline.
  ASSERT_TRUE(server_.Start(Options(600000)));
  fd = connect_raw();
  server_.Stop();
  while ((n = ::read(fd, buf, sizeof(buf))) > 0) {
  }
  EXPECT_LE(n, 0);  // closed, or reset when it was never accepted
  ::close(fd);
}

TEST_F(InstanceChannel, LaunchIsAnsweredWhileSilentConnectionsAreOpen) {
  // A long deadline, so the silent peers hold their connections throughout.
  ASSERT_TRUE(server_.Start(Options(600000)));
  auto connect_raw = [this] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, names_.socket_path.c_str(), sizeof(addr.sun_path) - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    return fd;
  };
  // Both connections stay open during the launches below. A server that handled one connection at
  // a time would be stuck on the first, and the launches would time out after 2000 ms.
  const int silent_a = connect_raw();
  const int half_sent = connect_raw();
  ASSERT_EQ(::send(half_sent, "open-files", 10, MSG_NOSIGNAL), 10);  // a line never finished
  const std::string a = MakeFile("a.mov");
  const std::string b = MakeFile("b.mov");
  EXPECT_EQ(Describe(SingleInstance::Forward(names_, {a}, 2000, "")), "0|1|0|");
  EXPECT_EQ(Describe(SingleInstance::Forward(names_, {b}, 2000, "")), "0|1|0|");
  ASSERT_TRUE(WaitForArrivals(2));
  std::vector<std::string> batch;
  ASSERT_TRUE(server_.PopBatch(batch));
  // The second pop replaces the contents of `batch` and yields the later launch, so batches come
  // out in order of arrival.
  ASSERT_TRUE(server_.PopBatch(batch));
  EXPECT_EQ(batch, (std::vector<std::string>{b}));
  // Stop ends the connections still waiting.
  server_.Stop();
  char buf[16];
  EXPECT_LE(::read(silent_a, buf, sizeof(buf)), 0);
  EXPECT_LE(::read(half_sent, buf, sizeof(buf)), 0);
  ::close(silent_a);
  ::close(half_sent);
}

TEST_F(InstanceChannel, ClientWithNobodyListening) {
  // A socket file that nobody listens on: the client retries for its whole time-out.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, names_.socket_path.c_str(), sizeof(addr.sun_path) - 1);
  // bind creates the socket file, but without listen a connect to it is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Describe(SingleInstance::Forward(names_, {}, 300, "")),
            "1|0|0|nothing answered on the channel");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(299));
  ::close(fd);

  EXPECT_EQ(Describe(SingleInstance::Forward(InstanceNames{}, {}, 300, "")), "1|0|0|no channel name");
}

TEST_F(InstanceChannel, SocketPathLengthLimit) {
  // 107 bytes bind; 108 do not fit a Unix-domain address.
  const std::string dir = (root_ / "run" / "vestrel-review").string() + "/";
  // Pads the file name until the whole path has `total` bytes. The subtraction is unsigned, so
  // `total` must not be below the folder's length.
  auto path_of = [&](size_t total) { return dir + std::string(total - dir.size(), 's'); };
  SingleInstance::ServerOptions o = Options();
  o.socket_path = path_of(107);
  ASSERT_LT(dir.size(), 100u);
  EXPECT_TRUE(server_.Start(o));
  server_.Stop();
  o.socket_path = path_of(108);
  EXPECT_FALSE(server_.Start(o));
  EXPECT_TRUE(WaitForLog("[Instance] the socket path is too long: no channel"));
  // The parent folder doesn't exist, so creating the socket fails with ENOENT, the errno 2 in the
  // expected line.
  o.socket_path = root_.string() + "/no/such/folder/x.sock";
  EXPECT_FALSE(server_.Start(o));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Start logs the failure before it returns, so the last line can be read without waiting.
    EXPECT_EQ(log_.back(), "[Instance] the channel could not be created (errno 2): files opened "
                           "elsewhere start their own player");
  }
}

TEST(InstanceSocketRoutines, ReadLineResults) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(200); };
  std::string out;
  ASSERT_TRUE(SingleInstance::WriteAll(sv[1], -1, "one\r\ntwo\n", soon()));
  EXPECT_EQ(SingleInstance::ReadLine(sv[0], -1, 10, soon(), out), SingleInstance::kLineRead);
  EXPECT_EQ(out, "one");  // bytes after the first line are dropped with the buffer
  EXPECT_EQ(SingleInstance::ReadLine(sv[0], -1, 10, soon(), out), SingleInstance::kLineTimedOut);
  ASSERT_TRUE(SingleInstance::WriteAll(sv[1], -1, "0123456789AB", soon()));
  // Twelve bytes already exceed the limit of 10, so the call reports the length without needing a
  // line end.
  EXPECT_EQ(SingleInstance::ReadLine(sv[0], -1, 10, soon(), out), SingleInstance::kLineTooLong);

  // A readable wake descriptor cuts a wait short; -1 stands for none. The byte is never read, so
  // the pipe stays readable for the calls below.
  int wake[2];
  ASSERT_EQ(::pipe(wake), 0);
  ASSERT_EQ(::write(wake[1], "w", 1), 1);
  const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The deadline is a minute away, so this result comes from the wake pipe: a wake is reported as
  // a time-out.
  EXPECT_EQ(SingleInstance::ReadLine(sv[0], wake[0], 10, later, out), SingleInstance::kLineTimedOut);
  EXPECT_FALSE(SingleInstance::WriteAll(sv[1], wake[0], "x", later));
  // With nothing to send, the write succeeds even though the wake pipe is readable.
  EXPECT_TRUE(SingleInstance::WriteAll(sv[1], wake[0], "", later));
  ::close(sv[1]);
  EXPECT_EQ(SingleInstance::ReadLine(sv[0], -1, 10, soon(), out), SingleInstance::kLineClosed);
  ::close(sv[0]);
  ::close(wake[0]);
  ::close(wake[1]);
}

}  // namespace
