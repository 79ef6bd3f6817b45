/*
 * Checks address labels, the user name, the local address list and the command runner, mostly
 * against the real system. The command tests start ordinary programs and judge them by the text
 * that comes back or by the files they leave. ScopedEnv changes a variable for one scope and
 * TempDir hands out an emptied folder, so a test does not depend on what an earlier one left.
 */
#include "app/core/system_facts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    // An unset variable and an empty one must be restored differently, so this is remembered apart
    // from the text.
    had_ = old != nullptr;
    // The value is copied because the pointer from getenv may stop being valid once setenv or
    // unsetenv runs.
    if (had_) old_ = old;
    // A null value asks for the variable to be removed for the scope.
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Restoring in the destructor also covers a test that returns early from a failed ASSERT.
  ~ScopedEnv() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// The folder is wiped on each call, so every test needs a leaf of its own; two tests sharing one
// would delete each other's files.
std::filesystem::path TempDir(const std::string& leaf) {
  const auto dir = std::filesystem::path(VP_BINARY_DIR) / "tests" / "tmp" / leaf;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(AddressKind, LabelsAndTokens) {
  struct Case {
    int value;
    const char* label;
    const char* token;
  };
  // The last two values lie outside the named kinds and must give empty text.
  const Case cases[] = {
      {0, "This machine", "loopback"},
      {1, "Link-local", "link_local"},
      {2, "VPN (Tailscale)", "vpn"},
      {3, "LAN", "lan"},
      {4, "Public", "public"},
      {5, "", ""},
      {-1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(AddressKindLabel(static_cast<AddressKind>(c.value)), c.label);
    EXPECT_EQ(AddressKindToken(static_cast<AddressKind>(c.value)), c.token);
  }
}

TEST(SystemFacts, GetSystemUsername) {
  {
    ScopedEnv env("USER", "anna");
    EXPECT_EQ(GetSystemUsername(), "anna");
  }
  {
    // 0xC3 starts a two-byte character, but "(" cannot continue it, so only that one byte is
    // replaced and "(" survives. 0xFF is never valid in UTF-8.
    ScopedEnv env("USER", "bad\xC3(x\xFF");
    EXPECT_EQ(GetSystemUsername(), "bad\xEF\xBF\xBD(x\xEF\xBF\xBD");
  }
  {
    ScopedEnv env("USER", "");
    EXPECT_EQ(GetSystemUsername(), "User");
  }
  {
    ScopedEnv env("USER", nullptr);
    EXPECT_EQ(GetSystemUsername(), "User");
  }
}

TEST(SystemFacts, LocalIPv4AddressesAreDottedAndNeverLoopback) {
  // A machine without a network may give an empty list, and the test then passes without checking
  // an address.
  for (const std::string& a : LocalIPv4Addresses()) {
    SCOPED_TRACE(a);
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, a.c_str(), &parsed), 1);
    EXPECT_NE(a.rfind("127.", 0), 0u);
  }
}

TEST(RunCommand, CollectsStandardOutputWhateverTheExitStatus) {
  EXPECT_EQ(RunCommandAndGetOutput({"echo", "hello", "world"}), "hello world\n");
  // No newline is printed here, and none may be added to the result.
  EXPECT_EQ(RunCommandAndGetOutput({"/bin/echo", "-n", "abs"}), "abs");
  // Text on standard error is left out, and exit status 3 does not discard what was printed before
  // it.
  EXPECT_EQ(RunCommandAndGetOutput({"sh", "-c", "printf out; printf err >&2; exit 3"}), "out");
  EXPECT_EQ(RunCommandAndGetOutput({"false"}), "");
}

TEST(RunCommand, ArgumentsReachTheProgramUnchanged) {
  // Metacharacters are plain bytes of one argument: no shell sees them.
  const std::vector<std::string> tricky = {"a b", "$HOME", "`id`", "x;echo no", "*", "'q'\"", ""};
  // printf repeats its format for each remaining argument, so each one appears in its own
  // brackets. The empty argument must still show up, as "[]".
  std::vector<std::string> argv = {"printf", "[%s]\\n"};
  argv.insert(argv.end(), tricky.begin(), tricky.end());
  EXPECT_EQ(RunCommandAndGetOutput(argv), "[a b]\n[$HOME]\n[`id`]\n[x;echo no]\n[*]\n['q'\"]\n[]\n");

  const auto dir = TempDir("run_command_meta");
  const auto marker = dir / "created";
  // If a shell read these arguments, touch would create the marker file. Its absence is the proof,
  // so the output is ignored.
  RunCommandAndGetOutput({"echo", "x; touch " + marker.string()});
  RunCommandAndGetOutput({"echo", "$(touch " + marker.string() + ")"});
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunCommand, ProgramThatCannotStartGivesEmpty) {
  EXPECT_EQ(RunCommandAndGetOutput({}), "");
  EXPECT_EQ(RunCommandAndGetOutput({""}), "");
  EXPECT_EQ(RunCommandAndGetOutput({"vp-no-such-program-3f9a"}), "");
  EXPECT_EQ(RunCommandAndGetOutput({"/no/such/dir/prog"}), "");
  EXPECT_EQ(RunCommandAndGetOutput({"echo hello"}), "");  // a name, not a command line

  // Found but not executable: the child cannot exec and ends without output.
  const auto dir = TempDir("run_command_noexec");
  const auto script = dir / "noexec.sh";
  std::ofstream(script) << "#!/bin/sh\necho should-not-run\n";
  // Neither owner, group nor others may execute the file, so starting it fails for root too.
  std::filesystem::permissions(script,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(RunCommandAndGetOutput({script.string()}), "");
}

TEST(RunCommand, BareNameIsLookedUpOnPath) {
  const auto dir = TempDir("run_command_path");
  const auto script = dir / "vp-path-probe";
  std::ofstream(script) << "#!/bin/sh\necho \"probe:$1\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // The scratch folder goes in front and the old search path is kept behind it.
  const std::string path = dir.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  ScopedEnv env("PATH", path.c_str());
  EXPECT_EQ(RunCommandAndGetOutput({"vp-path-probe", "arg 1"}), "probe:arg 1\n");
}

TEST(RunCommand, ReadsLargeOutputToTheEnd) {
  // Far more than a pipe buffer holds: the parent must read while the child writes.
  const std::string out = RunCommandAndGetOutput({"head", "-c", "1000000", "/dev/zero"});
  EXPECT_EQ(out.size(), 1000000u);
  EXPECT_EQ(out.find_first_not_of('\0'), std::string::npos);
}

TEST(RunCommand, ChildInheritsNoStrayDescriptors) {
  // A descriptor open in the player without close-on-exec must not leak.
  const auto dir = TempDir("run_command_fds");
  // The flags leave out O_CLOEXEC on purpose: a plain fork and exec would hand this descriptor on.
  const int leaked = open((dir / "held").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(leaked, 3);
  const std::string fds = RunCommandAndGetOutput({"ls", "/proc/self/fd"});
  // The descriptor has to stay open until the child has finished, or there would be nothing to
  // leak.
  close(leaked);
  std::vector<std::string> names;
  size_t start = 0;
  // Splits the listing into lines, skips empty ones and accepts a last line without a newline.
  while (start < fds.size()) {
    size_t end = fds.find('\n', start);
    if (end == std::string::npos) end = fds.size();
    if (end > start) names.push_back(fds.substr(start, end - start));
    start = end + 1;
  }
  // 0, 1, 2, and the one ls opens to read the folder.
  EXPECT_LE(names.size(), 4u) << fds;
  for (const std::string& n : names) {
    const int fd = std::atoi(n.c_str());
    // Had descriptor 3 leaked, ls would have opened the folder as 4, and both this check and the
    // count would fail.
    EXPECT_TRUE(fd <= 3) << "descriptor " << fd << " reached the child";
  }
}

}  // namespace
