// Handing folders to the desktop: the commands, the folder of a media path,
// and a detached start that runs in the folder given, or says why not.
#include "app/core/desktop_open.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(DesktopOpen, CommandsTakeThePathAsOneArgument) {
  EXPECT_EQ(ExplorerCommandFor("/shows/a b; rm -rf x"), (std::vector<std::string>{"xdg-open", "/shows/a b; rm -rf x"}));
  EXPECT_EQ(TerminalCommand().size(), 1u);
}

TEST(DesktopOpen, TerminalFolderOfAPath) {
  const std::string d = std::string(VP_BINARY_DIR) + "/tests/tmp/desktop_open/" + std::to_string(::getpid());
  fs::create_directories(d);
  EXPECT_EQ(TerminalFolderFor(d), d);  // a folder is its own
  EXPECT_EQ(TerminalFolderFor(d + "/clip.mov"), d);
  EXPECT_EQ(TerminalFolderFor("/clip.mov"), "/");
  EXPECT_EQ(TerminalFolderFor("clip.mov"), "");
  EXPECT_FALSE(OpenTerminalAt("/no/such/folder/clip.mov"));
}

TEST(DesktopOpen, StartsDetachedInTheFolder) {
  const std::string d = std::string(VP_BINARY_DIR) + "/tests/tmp/desktop_open/run" + std::to_string(::getpid());
  fs::remove_all(d);
  fs::create_directories(d);
  ASSERT_TRUE(StartDetached({"sh", "-c", "pwd > where.txt.part && mv where.txt.part where.txt"}, d));
  const auto t0 = std::chrono::steady_clock::now();
  while (!fs::exists(d + "/where.txt") && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(d + "/where.txt"));
  std::ifstream in(d + "/where.txt");
  std::string where;
  std::getline(in, where);
  EXPECT_EQ(fs::canonical(where), fs::canonical(d));
  EXPECT_FALSE(StartDetached({"vp-no-such-program-here"}, d));
  EXPECT_FALSE(StartDetached({}, d));
}

}  // namespace
