// Handing folders to the desktop: the commands, the folder of a media path,
// and a detached start that runs in the folder given, or says why not.
#include "app/core/desktop_open.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(DesktopOpen, CommandsTakeThePathAsOneArgument) {
  EXPECT_EQ(ExplorerCommandFor("/shows/a b; rm -rf x"), (std::vector<std::string>{"xdg-open", "/shows/a b; rm -rf x"}));
  EXPECT_EQ(TerminalCommandFor("/shows/a (b)"),
            (std::vector<std::string>{"x-terminal-emulator", "--working-directory=/shows/a (b)"}));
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

// Fake desktop programs on PATH write their arguments, one a line, into
// a file named after them.
struct FakeDesktop {
  std::string dir;
  std::string old_path;
  explicit FakeDesktop(const std::string& leaf) {
    dir = std::string(VP_BINARY_DIR) + "/tests/tmp/desktop_open/" + leaf + std::to_string(::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir + "/bin");
    for (const char* prog : {"xdg-open", "x-terminal-emulator"}) {
      const std::string script = dir + "/bin/" + prog;
      std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir << "/" << prog
                            << ".part\"\nmv \"" << dir << "/" << prog << ".part\" \"" << dir << "/" << prog << ".args\"\n";
      ::chmod(script.c_str(), 0755);
    }
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir + "/bin:" + old_path).c_str(), 1);
  }
  ~FakeDesktop() { ::setenv("PATH", old_path.c_str(), 1); }
  // The arguments the program got, waited for (bounded); empty when none came.
  std::vector<std::string> Args(const std::string& prog, double seconds = 10) {
    const std::string file = dir + "/" + prog + ".args";
    const auto t0 = std::chrono::steady_clock::now();
    while (!fs::exists(file) && std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(seconds))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    fs::remove(file);
    return out;
  }
};

TEST(DesktopOpen, BrowserTakesWebLinksAndExistingHtmlFilesOnly) {
  FakeDesktop fake("browser");
  const std::string page = fake.dir + "/Guide.HTML";
  std::ofstream(page) << "<html></html>";
  fs::create_directories(fake.dir + "/folder.html");
  struct Case {
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a?b=1", true}, {"http://h/", true},           {"mailto:ann@example.com", true},
      {page, true},                        {"HTTPS://example.com", false}, {"Mailto:ann@example.com", false},
      {"file:///tmp/a.html", false},       {"Guide.html", false},          {fake.dir + "/folder.html", false},
      {fake.dir + "/missing.html", false}, {"-x.html", false},
  };
  for (const Case& c : cases) EXPECT_EQ(BrowserTargetAccepted(c.text), c.accepted) << c.text;
  EXPECT_EQ(BrowserRefusalLogLine("HTTPS://h/join?token=abc#x"),
            "[OpenURLInBrowser] Refused: expected an http/https/mailto URL or an absolute path to an existing "
            ".html/.htm file: HTTPS://h/join (query not logged)");
  EXPECT_EQ(BrowserRefusalLogLine("ftp://h/token=abc"),
            "[OpenURLInBrowser] Refused: expected an http/https/mailto URL or an absolute path to an existing "
            ".html/.htm file: ftp://h/token=[redacted]");

  ASSERT_TRUE(OpenURLInBrowser(page));
  EXPECT_EQ(fake.Args("xdg-open"), std::vector<std::string>{page});
  EXPECT_FALSE(OpenURLInBrowser("file:///etc/passwd"));
  EXPECT_FALSE(OpenURLInBrowser(""));
}

TEST(DesktopOpen, FileManagerAndTerminalGetTheFolderAsOneArgument) {
  FakeDesktop fake("folders");
  const std::string shots = fake.dir + "/shot (v2) 'final'";
  fs::create_directories(shots);
  std::ofstream(shots + "/clip.mov") << "x";
  ASSERT_TRUE(OpenExplorerAt(shots + "/clip.mov"));
  EXPECT_EQ(fake.Args("xdg-open"), std::vector<std::string>{shots});
  ASSERT_TRUE(OpenExplorerAt(shots + "/"));
  EXPECT_EQ(fake.Args("xdg-open"), std::vector<std::string>{shots + "/"});
  ASSERT_TRUE(OpenTerminalAt(shots + "/clip.mov"));
  EXPECT_EQ(fake.Args("x-terminal-emulator"), std::vector<std::string>{"--working-directory=" + shots});

  const std::string unsafe = fake.dir + "/a&b";
  fs::create_directories(unsafe);
  EXPECT_FALSE(OpenTerminalAt(unsafe));
  // A leading "-" would be an option of the program.
  const std::string here = fs::current_path().string();
  fs::current_path(fake.dir);
  fs::create_directories("-rf");
  EXPECT_FALSE(OpenExplorerAt("-rf"));
  EXPECT_FALSE(OpenExplorerAt("-rf/clip.mov"));
  EXPECT_FALSE(OpenTerminalAt("-rf"));
  fs::current_path(here);
  EXPECT_TRUE(fake.Args("xdg-open", 0.3).empty());
  EXPECT_TRUE(fake.Args("x-terminal-emulator", 0.3).empty());
  EXPECT_FALSE(OpenExplorerAt(""));
}

TEST(DesktopOpen, HelpPagesComeFromTheInstalledDocsWhenThere) {
  const std::string d = std::string(VP_BINARY_DIR) + "/tests/tmp/desktop_open/help" + std::to_string(::getpid());
  fs::remove_all(d);
  fs::create_directories(d + "/docs/site");
  const auto find = [&d](const std::string& rel) { return d + "/" + rel; };
  EXPECT_EQ(HelpLinks::ResolveHelpPage(HelpLinks::kUserGuide, find, HelpLinks::IsFileOnDisk),
            HelpLinks::kUserGuide.web);
  std::ofstream(d + "/docs/site/user_guide.html") << "<html></html>";
  EXPECT_EQ(HelpLinks::ResolveHelpPage(HelpLinks::kUserGuide, find, HelpLinks::IsFileOnDisk),
            d + "/docs/site/user_guide.html");
  EXPECT_EQ(HelpLinks::ResolveHelpPage(HelpLinks::kApiGuide, [](const std::string&) { return std::string(); },
                                       HelpLinks::IsFileOnDisk),
            HelpLinks::kApiGuide.web);
  EXPECT_FALSE(HelpLinks::IsFileOnDisk(d + "/docs"));
  EXPECT_TRUE(std::string(HelpLinks::kUserGuide.web).rfind("https://", 0) == 0);
}

}  // namespace
