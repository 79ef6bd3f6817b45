#include "app/core/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct AtomicTmp {
  fs::path dir;
  AtomicTmp() {
    std::string t = (fs::temp_directory_path() / "vp-atomic-XXXXXX").string();
    dir = mkdtemp(t.data());
  }
  ~AtomicTmp() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Names in `dir` other than `keep`.
std::set<std::string> OthersIn(const fs::path& dir, const std::set<std::string>& keep) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!keep.count(name)) out.insert(name);
  }
  return out;
}

// Back-dates an entry (a link itself, not its target) by `seconds`.
void Age(const fs::path& p, int seconds) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// A document of `size` bytes that names its writer and version on every line,
// so a file mixed from two writes, or cut short, equals none of them.
std::string Version(char writer, int n, size_t size) {
  std::string line = std::string("writer ") + writer + " version " + std::to_string(n) + "\n";
  std::string out;
  while (out.size() + line.size() <= size) out += line;
  return out + "end\n";
}

}  // namespace

TEST(AtomicFile, WritesNewAndReplacesExistingLeavingNoTemporary) {
  AtomicTmp t;
  const std::string path = (t.dir / "config.json").string();
  std::string err;
  ASSERT_TRUE(WriteFileAtomic(path, "{\"a\":1}", &err)) << err;
  EXPECT_EQ(Slurp(path), "{\"a\":1}");
  ASSERT_TRUE(WriteFileAtomic(path, "second", &err)) << err;
  EXPECT_EQ(Slurp(path), "second");
  ASSERT_TRUE(WriteFileAtomic(path, "", &err)) << err;
  EXPECT_EQ(Slurp(path), "");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(OthersIn(t.dir, {"config.json"}), std::set<std::string>{});
}

TEST(AtomicFile, TemporaryNamesAreOursAndLinksPlantedThereAreNeverFollowed) {
  AtomicTmp t;
  const fs::path victim = t.dir / "victim.txt";
  Put(victim, "precious");
  const std::string path = (t.dir / "layout.ini").string();
  // Links at every name this process could pick next, and at the fixed name
  // older versions used.
  std::vector<std::string> planted;
  for (unsigned long long seq = 1; seq <= 60; ++seq)
    planted.push_back(atomic_file_detail::TempPathFor(path, ::getpid(), seq));
  planted.push_back(path + ".tmp");
  for (const std::string& p : planted) fs::create_symlink(victim, p);
  std::string err;
  ASSERT_TRUE(WriteFileAtomic(path, "new layout", &err)) << err;
  EXPECT_EQ(Slurp(victim), "precious");
  EXPECT_EQ(Slurp(path), "new layout");
  EXPECT_FALSE(fs::is_symlink(path));
  // Our own process is alive, and the links are fresh: all of them stay.
  for (const std::string& p : planted) EXPECT_TRUE(fs::is_symlink(p)) << p;
}

TEST(AtomicFile, TemporaryNameForm) {
  EXPECT_EQ(atomic_file_detail::TempPathFor("/p/index.json", 4242, 7), "/p/index.json.4242-7.tmp");
  struct Case {
    const char* name;
    bool ours;
    long pid;
  } cases[] = {{"a.vpl.4242-7.tmp", true, 4242}, {"a.vpl.1-1.tmp", true, 1},   {"a.vpl.tmp", false, 0},
               {"a.vpl.-7.tmp", false, 0},       {"a.vpl.42-.tmp", false, 0}, {"a.vpl.4x-7.tmp", false, 0},
               {"b.vpl.42-7.tmp", false, 0},     {"a.vpl.42-7.tmpx", false, 0}, {"a.vpl.42-7-1.tmp", false, 0},
               {"a.vpl.4242-7.part", false, 0}};
  for (const Case& c : cases) {
    long pid = 0;
    EXPECT_EQ(atomic_file_detail::IsTempNameOf(c.name, "a.vpl", &pid), c.ours) << c.name;
    if (c.ours) {
      EXPECT_EQ(pid, c.pid) << c.name;
    }
  }
}

// A writer that died leaves its temporary; the next write sweeps it once the
// writer is gone and the file has sat for a while, and never a live writer's.
TEST(AtomicFile, LeftoversOfDeadWritersAreSweptLiveOnesKept) {
  AtomicTmp t;
  const std::string path = (t.dir / "review.vpl").string();
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const fs::path old_dead = atomic_file_detail::TempPathFor(path, dead, 1);
  const fs::path young_dead = atomic_file_detail::TempPathFor(path, dead, 2);
  const fs::path old_live = atomic_file_detail::TempPathFor(path, ::getppid(), 1);
  const fs::path old_fixed = path + ".tmp";
  const fs::path other_file = atomic_file_detail::TempPathFor((t.dir / "other.vpl").string(), dead, 1);
  for (const fs::path& p : {old_dead, young_dead, old_live, old_fixed, other_file}) Put(p, "half");
  Age(old_dead, 3600);
  Age(old_live, 3600);
  Age(old_fixed, 3600);
  Age(other_file, 3600);
  std::string err;
  ASSERT_TRUE(WriteFileAtomic(path, "whole", &err)) << err;
  EXPECT_EQ(Slurp(path), "whole");
  EXPECT_FALSE(fs::exists(old_dead));
  EXPECT_FALSE(fs::exists(old_fixed));
  EXPECT_TRUE(fs::exists(young_dead));
  EXPECT_TRUE(fs::exists(old_live));
  EXPECT_TRUE(fs::exists(other_file));  // another file's business
}

TEST(AtomicFile, FailuresLeaveTheTargetAsItWasAndSayWhy) {
  AtomicTmp t;
  std::string err;
  const std::string in_missing = (t.dir / "no-such-folder" / "x.json").string();
  EXPECT_FALSE(WriteFileAtomic(in_missing, "x", &err));
  EXPECT_EQ(err.rfind("cannot create " + in_missing + ".", 0), 0u) << err;
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;

  // A folder where the file should go: the rename fails, the temporary goes.
  const fs::path folder = t.dir / "target";
  fs::create_directory(folder);
  Put(folder / "inside.txt", "kept");
  err.clear();
  EXPECT_FALSE(WriteFileAtomic(folder.string(), "x", &err));
  EXPECT_NE(err.find("cannot replace " + folder.string()), std::string::npos) << err;
  EXPECT_EQ(OthersIn(t.dir, {"target"}), std::set<std::string>{});
  EXPECT_EQ(Slurp(folder / "inside.txt"), "kept");

  EXPECT_FALSE(WriteFileAtomic("", "x", nullptr));
}

// A path the user picks may be a device or a pipe: renaming a file over it
// would replace the node itself (as root, even /dev/full), so it is refused.
TEST(AtomicFile, TargetsThatAreNotFilesAreRefusedAndKept) {
  AtomicTmp t;
  const std::string fifo = (t.dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/full"), std::string("/dev/null")}) {
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0) << path;
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(path, "x", &err)) << path;
    EXPECT_EQ(err, "cannot replace " + path + ": it is not a regular file");
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0) << path;
    EXPECT_EQ(after.st_mode, before.st_mode) << path;
    EXPECT_EQ(after.st_rdev, before.st_rdev) << path;
  }
  EXPECT_EQ(OthersIn(t.dir, {"pipe"}), std::set<std::string>{}) << "no temporary is left";
  // A link to a file is replaced by the file, as before.
  const fs::path real = t.dir / "real.json";
  Put(real, "old");
  const fs::path link = t.dir / "link.json";
  fs::create_symlink(real, link);
  EXPECT_TRUE(WriteFileAtomic(link.string(), "new", nullptr));
  EXPECT_EQ(Slurp(link), "new");
}

TEST(AtomicFile, OwnerOnlyModeIsApplied) {
  AtomicTmp t;
  const std::string path = (t.dir / "secret.json").string();
  ASSERT_TRUE(WriteFileAtomic(path, "s", nullptr, 0600));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicFile, ReadWholeFileRoundTripsBinaryAndReportsFailures) {
  AtomicTmp t;
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) & 0xFF);
  const std::string path = (t.dir / "blob.bin").string();
  ASSERT_TRUE(WriteFileAtomic(path, bytes, nullptr));
  std::string back, err;
  ASSERT_TRUE(ReadWholeFile(path, &back, &err)) << err;
  EXPECT_EQ(back, bytes);

  back = "stale";
  EXPECT_FALSE(ReadWholeFile((t.dir / "missing").string(), &back, &err));
  EXPECT_TRUE(back.empty());
  EXPECT_NE(err.find("cannot open " + (t.dir / "missing").string()), std::string::npos) << err;

  EXPECT_FALSE(ReadWholeFile(t.dir.string(), &back, &err));
  EXPECT_NE(err.find("Is a directory"), std::string::npos) << err;
}

// A write that fails part way (a file size limit holds for root too) leaves
// the old file whole and no temporary behind.
TEST(AtomicFile, WriteFailingPartWayKeepsTheOldFile) {
  AtomicTmp t;
  const std::string path = (t.dir / "big.vpl").string();
  const std::string old_text = Version('a', 1, 4096);
  ASSERT_TRUE(WriteFileAtomic(path, old_text, nullptr));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{65536, 65536};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
    std::string err;
    if (WriteFileAtomic(path, Version('b', 2, 1 << 20), &err)) _exit(1);
    _exit(err.find("File too large") != std::string::npos ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write claimed success, 2: the reason was not named";
  EXPECT_EQ(Slurp(path), old_text);
  EXPECT_EQ(OthersIn(t.dir, {"big.vpl"}), std::set<std::string>{});
}

namespace {
int g_rename_pipe = -1;
void SignalAndWait(const char* temp_path) {
  const size_t n = std::strlen(temp_path);
  if (::write(g_rename_pipe, temp_path, n) != static_cast<ssize_t>(n)) _exit(4);
  for (;;) ::pause();
}
}  // namespace

// The real writer, killed after its temporary is complete and synced and
// before the rename: the target keeps the old text, the temporary the new.
TEST(AtomicFile, WriterKilledBeforeRenameLeavesTheOldFile) {
  AtomicTmp t;
  const std::string path = (t.dir / "session.json").string();
  const std::string old_text = Version('a', 1, 100000), new_text = Version('b', 2, 100000);
  ASSERT_TRUE(WriteFileAtomic(path, old_text, nullptr));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    g_rename_pipe = fds[1];
    atomic_file_detail::SetBeforeRenameHookForTests(&SignalAndWait);
    WriteFileAtomic(path, new_text, nullptr);
    _exit(5);  // the hook never returns
  }
  ::close(fds[1]);
  char temp[4096] = {};
  const ssize_t n = ::read(fds[0], temp, sizeof temp - 1);
  ::close(fds[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_GT(n, 0) << "the writer never reached its rename";
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Slurp(path), old_text);
  EXPECT_EQ(Slurp(std::string(temp, static_cast<size_t>(n))), new_text);
  EXPECT_EQ(fs::path(std::string(temp, static_cast<size_t>(n))).parent_path(), t.dir);
}

// Two processes, and threads within one, writing one path at once: no write
// fails, and a reader only ever sees one whole version.
TEST(AtomicFile, ConcurrentWritersOfOnePathNeverFailNorTear) {
  AtomicTmp t;
  const std::string path = (t.dir / "profile.json").string();
  constexpr int kWrites = 150;
  constexpr size_t kSize = 40000;
  std::set<std::string> versions;
  for (char w : {'a', 'b', 'c', 'd'})
    for (int i = 0; i < kWrites; ++i) versions.insert(Version(w, i, kSize));
  ASSERT_TRUE(WriteFileAtomic(path, Version('a', 0, kSize), nullptr));
  std::vector<pid_t> children;
  for (char w : {'a', 'b'}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each process writes from two threads.
      std::atomic<int> failures{0};
      auto run = [&](char writer) {
        for (int i = 0; i < kWrites; ++i)
          if (!WriteFileAtomic(path, Version(writer, i, kSize), nullptr)) failures.fetch_add(1);
      };
      std::thread other(run, static_cast<char>(w + 2));
      run(w);
      other.join();
      _exit(failures.load() == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  std::vector<int> exit_codes(children.size(), -1);
  int torn = 0;
  for (size_t done = 0; done < children.size();) {
    for (size_t i = 0; i < children.size(); ++i) {
      int status = 0;
      if (exit_codes[i] == -1 && waitpid(children[i], &status, WNOHANG) == children[i]) {
        exit_codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
        ++done;
      }
    }
    std::string now;
    // The target never goes missing, and never holds a mix.
    if (!ReadWholeFile(path, &now, nullptr) || !versions.count(now)) ++torn;
  }
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(exit_codes, std::vector<int>(children.size(), 0)) << "a write failed";
  EXPECT_TRUE(versions.count(Slurp(path)));
  EXPECT_EQ(OthersIn(t.dir, {"profile.json"}), std::set<std::string>{});
}

TEST(AtomicFile, CopyIsAtomicAndNeverWritesThroughALink) {
  AtomicTmp t;
  const fs::path src = t.dir / "keymap.json", victim = t.dir / "victim.txt", dst = t.dir / "copy.json";
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  Put(src, big);
  Put(victim, "precious");
  fs::create_symlink(victim, dst);
  std::string err;
  ASSERT_TRUE(CopyFileAtomic(src.string(), dst.string(), &err, 0600)) << err;
  EXPECT_FALSE(fs::is_symlink(dst));
  EXPECT_EQ(Slurp(dst), big);
  EXPECT_EQ(Slurp(victim), "precious");
  struct stat st {};
  ASSERT_EQ(::stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_FALSE(CopyFileAtomic(t.dir.string(), (t.dir / "x").string(), &err));
  EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
  EXPECT_FALSE(CopyFileAtomic((t.dir / "missing").string(), (t.dir / "y").string(), &err));
  EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(t.dir / "x"));
  EXPECT_FALSE(fs::exists(t.dir / "y"));
  EXPECT_EQ(OthersIn(t.dir, {"keymap.json", "victim.txt", "copy.json"}), std::set<std::string>{});
}
