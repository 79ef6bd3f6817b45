// The file dialog's listing rules: patterns, the order of entries, hidden
// and unreadable folders, and typed names.
#include "ui/shell/file_browser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string Dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string d = std::string(VP_BINARY_DIR) + "/tests/tmp/file_browser/" + std::to_string(::getpid()) + "/" +
                        info->name();
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

void Touch(const std::string& p) { std::ofstream(p) << "x"; }

TEST(FileBrowser, PatternsMatchWholeNamesWithoutCase) {
  struct Case {
    const char* name;
    const char* patterns;
    bool match;
  };
  const Case cases[] = {
      {"review.vpl", "*.vpl", true},      {"REVIEW.VPL", "*.vpl", true},   {"review.vpl.old", "*.vpl", false},
      {"cut.edl", "*.vpl *.otio *.edl", true}, {"cut.otio", "*.vpl *.otio", true}, {"notes.txt", "*.vpl *.otio", false},
      {"anything", "*", true},            {"a.exr", "", false},            {"shot.0001.exr", "*.exr", true},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameMatchesPatterns(c.name, c.patterns), c.match) << c.name << " / " << c.patterns;
}

TEST(FileBrowser, FoldersFirstThenFilteredFilesHiddenLeftOut) {
  const std::string d = Dir();
  fs::create_directories(d + "/zeta");
  fs::create_directories(d + "/alpha");
  fs::create_directories(d + "/.hidden_dir");
  Touch(d + "/b.vpl");
  Touch(d + "/a.vpl");
  Touch(d + "/clip.mov");
  Touch(d + "/.secret.vpl");
  std::vector<FileBrowserEntry> e;
  std::string error;
  ASSERT_TRUE(ListFolderForDialog(d, "*.vpl", false, e, error)) << error;
  std::vector<std::string> names;
  for (const auto& x : e) names.push_back(x.name + (x.folder ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"alpha/", "zeta/", "a.vpl", "b.vpl"}));
  ASSERT_TRUE(ListFolderForDialog(d, "*", true, e, error));
  EXPECT_EQ(e.size(), 2u);  // a folder dialog lists folders only
}

TEST(FileBrowser, AFileWhereAFolderIsExpectedSaysSo) {
  const std::string d = Dir();
  Touch(d + "/plain");
  std::vector<FileBrowserEntry> e = {{"stale", false}};
  std::string error;
  EXPECT_FALSE(ListFolderForDialog(d + "/plain", "*", false, e, error));
  EXPECT_TRUE(e.empty());
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  EXPECT_FALSE(ListFolderForDialog(d + "/missing", "*", false, e, error));
}

TEST(FileBrowser, TypedNamesResolveInTheFolder) {
  EXPECT_EQ(ResolveTypedPath("/shows/a", "review"), "/shows/a/review");
  EXPECT_EQ(ResolveTypedPath("/shows/a", "../b/review.vpl"), "/shows/b/review.vpl");
  EXPECT_EQ(ResolveTypedPath("/shows/a", "/tmp/x.vpl"), "/tmp/x.vpl");
  EXPECT_EQ(ResolveTypedPath("/shows/a", "sub/"), "/shows/a/sub");
  EXPECT_EQ(ResolveTypedPath("/", ".."), "/");
}

}  // namespace
