// The path rules every outside path passes: the shapes no file system takes
// and the files that are no media file, as a table of cases.
#include "app/core/path_checks.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "vp_test_paths.h"

namespace {

namespace fs = std::filesystem;

// Each case names a fragment the message must contain, mostly the broken limit. The 255-byte limit
// holds for every name in the path, so a long folder name in the middle fails as well.
TEST(PathChecks, ShapesNoFileSystemTakes) {
  struct Case {
    std::string path;
    const char* says;  // nullptr: no problem
  };
  // The length is given because construction from a plain literal would stop at the zero byte and
  // leave just "a".
  const std::string nul("a\0b.mov", 7);
  const Case cases[] = {
      {"/shows/a/sh010_v003.mov", nullptr},
      {"relative/../up.mov", nullptr},
      {"/" + std::string(255, 'n'), nullptr},
      {"/" + std::string(256, 'n'), "(255)"},
      {"/a/" + std::string(300, 'n') + "/b.mov", "(255)"},
      {std::string(4095, 'p'), "(255)"},  // one long name fails first on its name
      {"/" + std::string(4094 / 2 - 1, 'x') + "/" + std::string(4094 / 2 - 1, 'y'), "(255)"},
      {nul, "NUL"},
  };
  for (const Case& c : cases) {
    const std::string problem = PathShapeProblem(c.path);
    if (!c.says) {
      EXPECT_EQ(problem, "") << c.path.substr(0, 40);
    } else {
      EXPECT_NE(problem.find(c.says), std::string::npos) << c.path.substr(0, 40) << ": " << problem;
    }
  }
  // Many short names: the length of the whole path is the limit.
  std::string deep;
  while (deep.size() <= kMaxPathBytes) deep += "/abcdefgh";
  EXPECT_NE(PathShapeProblem(deep).find("(4095)"), std::string::npos) << PathShapeProblem(deep);
  // Cut to exactly the limit the path passes, so the limit itself is still allowed.
  deep.resize(kMaxPathBytes);
  EXPECT_EQ(PathShapeProblem(deep), "");
  // A shown name is cut short.
  EXPECT_LT(PathShapeProblem("/" + std::string(50000, 'a')).size(), 200u);
}

TEST(PathChecks, OnlyRegularFilesAreMediaFiles) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "path_checks";
  // The folder lies in the build tree and is not removed at the end, so leftovers would make the
  // link and pipe calls below fail.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "clip.mov";
  std::ofstream(file) << "x";
  const fs::path link = dir / "link.mov";
  fs::create_symlink(file, link);
  const fs::path dangling = dir / "dangling.mov";
  fs::create_symlink(dir / "gone.mov", dangling);
  const fs::path fifo = dir / "pipe.mov";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path fifo_link = dir / "pipe_link.mov";
  // A link is judged by what it leads to, so this one must be reported as a pipe.
  fs::create_symlink(fifo, fifo_link);
  const fs::path sock = dir / "s.mov";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
  // Binding is what creates the socket file. Where it fails, the socket check further down is left
  // out and the other cases still run.
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;

  struct Case {
    std::string path;
    const char* says;
  };
  // The last case starts with the path of a real file. A system call would stop at the zero byte
  // and find clip.mov, so the check has to look at the full length of the string.
  const Case cases[] = {
      {file.string(), nullptr},
      {link.string(), nullptr},
      {dangling.string(), "does not exist"},
      {(dir / "missing.mov").string(), "does not exist"},
      {dir.string(), "folder"},
      {fifo.string(), "named pipe"},
      {fifo_link.string(), "named pipe"},
      {"/dev/zero", "device"},
      {"/dev/null", "device"},
      {"", "no file"},
      {(dir / std::string(300, 'z')).string(), "(255)"},
      {file.string() + std::string("\0.png", 5), "NUL"},
  };
  for (const Case& c : cases) {
    const std::string problem = MediaFileProblem(c.path);
    if (!c.says) {
      EXPECT_EQ(problem, "") << c.path;
      EXPECT_TRUE(IsRegularMediaFile(c.path));
    } else {
      EXPECT_NE(problem.find(c.says), std::string::npos) << c.path.substr(0, 80) << ": " << problem;
      // Both functions must agree: a file counts as regular exactly when there is no problem text.
      EXPECT_FALSE(IsRegularMediaFile(c.path));
    }
  }
  if (bound) {
    EXPECT_NE(MediaFileProblem(sock.string()).find("socket"), std::string::npos);
  }
  if (fd >= 0) ::close(fd);
}

}  // namespace
