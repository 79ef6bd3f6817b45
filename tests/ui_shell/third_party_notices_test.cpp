/*
 * Checks how licence notices are found, read, made displayable, sorted and searched. Finding
 * yields a folder and an ordered list of names; selecting an index reads that file into the window
 * state's text, and the search then moves a byte offset through that text. Reading reports its
 * result as a state number with a message, so the tests tell one refusal from another by exact
 * wording. The tests that need real files build them in a scratch folder under the build
 * directory.
 */
#include "ui/shell/third_party_notices.h"

#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The process id in the folder name keeps test processes running at the same time out of each
// other's files. SetUp also deletes the folder first, because a run that crashed never reached
// TearDown and a later process can get the same id.
struct NoticesTest : ::testing::Test {
  void SetUp() override {
    root = fs::path(VP_BINARY_DIR) / "test-home" / ("notices-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // code under test sees the complete file. Binary mode keeps the bytes as given.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  fs::path root;
};

TEST(Notices, PathInside) {
  EXPECT_FALSE(NoticesPathInside("/a/b", "/a/b"));
  EXPECT_TRUE(NoticesPathInside("/a/b", "/a/b/c"));
  // The comparison works on resolved components, not on characters: /a/b/../c is really /a/c, and
  // /a/bc merely shares its first letters with /a/b. The folder itself does not count as inside,
  // and an empty folder contains nothing.
  EXPECT_FALSE(NoticesPathInside("/a/b", "/a/b/../c"));
  EXPECT_TRUE(NoticesPathInside("/a/b/", "/a/b/c"));
  EXPECT_FALSE(NoticesPathInside("/a/b", "/a/bc"));
  EXPECT_FALSE(NoticesPathInside("", "/a/b/c"));
}

TEST(Notices, DisplayText) {
  EXPECT_EQ(NoticesDisplayText("a\r\nb\rc\td"), "a\nb\nc    d");
  EXPECT_EQ(NoticesDisplayText("\xEF\xBB\xBFhi"), "hi");
  // E0 must be followed by A0 to BF, so 80 cannot continue it: each of the two bytes gets its own
  // replacement character and the A survives. The expected literal is split because "\xBDA" would
  // be read as one longer hex escape.
  EXPECT_EQ(NoticesDisplayText("\xE0\x80\x41"), "\xEF\xBF\xBD\xEF\xBF\xBD" "A");
  // A sequence that is valid so far but cut off by the end of the text becomes one replacement
  // character, not one per byte.
  EXPECT_EQ(NoticesDisplayText("x\xE2\x82"), "x\xEF\xBF\xBD");
  EXPECT_EQ(NoticesDisplayText("caf\xC3\xA9\x01"), "caf\xC3\xA9\xEF\xBF\xBD");
  EXPECT_EQ(NoticesDisplayText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

TEST_F(NoticesTest, ReadingRefusesWhatIsNotAPlainSmallTextFile) {
  Write(root / "ok.txt", "MIT");
  Write(root / "caf\xC3\xA9.txt", "accent");
  // None of these names exists on disk, yet the message differs from the one for gone.txt below,
  // which shows that the name is judged before the file is looked for.
  for (const char* bad : {".hidden", "a..b", "a/b", "a:b", ""}) {
    const NoticesText t = ReadNoticesFileOnDisk(root.string(), bad, kNoticesReadLimit);
    EXPECT_EQ(t.state, 5) << bad;
    EXPECT_EQ(t.message, "Not shown: this name is not a file of the notices folder.") << bad;
  }
  EXPECT_EQ(ReadNoticesFileOnDisk(root.string(), "caf\xC3\xA9.txt", kNoticesReadLimit).text, "accent");
  EXPECT_EQ(ReadNoticesFileOnDisk(root.string(), "gone.txt", kNoticesReadLimit).message,
            "This file can no longer be read.");
  EXPECT_EQ(ReadNoticesFileOnDisk((root / "nope").string(), "ok.txt", kNoticesReadLimit).message,
            "The notices' folder can no longer be read.");
  // The target has to exist, so that the link is refused for where it leads and not for being
  // broken. It lies beside root, out of TearDown's reach, which is why the test removes it itself.
  Write(root.parent_path() / ("outside-" + std::to_string(getpid())), "secret");
  fs::create_symlink(root.parent_path() / ("outside-" + std::to_string(getpid())), root / "link.txt");
  EXPECT_EQ(ReadNoticesFileOnDisk(root.string(), "link.txt", kNoticesReadLimit).message,
            "Not shown: this entry is a link to a file outside the notices' folder.");
  fs::remove(root.parent_path() / ("outside-" + std::to_string(getpid())));
}

TEST_F(NoticesTest, SizeLimitAndBinaryTest) {
  // The limit is inclusive: 2097152 bytes are still shown and one byte more is refused, with both
  // numbers in the message.
  Write(root / "max.txt", std::string(kNoticesReadLimit, 'a'));
  Write(root / "big.txt", std::string(kNoticesReadLimit + 1, 'a'));
  EXPECT_EQ(ReadNoticesFileOnDisk(root.string(), "max.txt", kNoticesReadLimit).state, 1);
  const NoticesText big = ReadNoticesFileOnDisk(root.string(), "big.txt", kNoticesReadLimit);
  EXPECT_EQ(big.state, 2);
  EXPECT_EQ(big.message, "File too large: 2097153 bytes. The viewer shows files of up to 2097152 bytes.");
  // A zero byte marks a file as binary when it lies in the first 8192 bytes. Index 8191 is the
  // last one examined; a zero at 8192 goes unnoticed, so the file counts as text and the zero is
  // displayed as the three-byte replacement character.
  std::string zero_early(9000, 'a'), zero_late(9000, 'a');
  zero_early[8191] = '\0';
  zero_late[8192] = '\0';
  Write(root / "early.bin", zero_early);
  Write(root / "late.txt", zero_late);
  EXPECT_EQ(ReadNoticesFileOnDisk(root.string(), "early.bin", kNoticesReadLimit).message, "Binary file, not shown.");
  const NoticesText late = ReadNoticesFileOnDisk(root.string(), "late.txt", kNoticesReadLimit);
  EXPECT_EQ(late.state, 1);
  EXPECT_EQ(late.text.substr(8192, 3), "\xEF\xBF\xBD");
}

TEST(Notices, SortOrder) {
  // The main notices file leads whatever its letters; the rest sort without regard to case, a
  // shorter name before a longer one that starts with it.
  std::vector<std::string> names = {"zlib.txt", "Apache.txt", "THIRD_PARTY_LICENSES.md", "apache.txt", "ab", "a"};
  NoticesSortFiles(names);
  EXPECT_EQ(names, (std::vector<std::string>{"THIRD_PARTY_LICENSES.md", "a", "ab", "Apache.txt", "apache.txt",
                                             "zlib.txt"}));
}

TEST(Notices, FindAndCount) {
  NoticesWindowState w;
  w.text.state = 1;
  // Matches ignore case and may lie inside a word: they start at 0 (MIT), 20 (the end of Submit)
  // and 28 (mit).
  w.text.text = "MIT licence, see Submit and mit";
  std::strcpy(w.find_buf, "mit");
  EXPECT_EQ(NoticesCountMatches(w.text.text, "mit"), 3u);
  // Overlapping matches count, at offsets 0 and 1, so the count advances by one byte and not by
  // the length of the needle.
  EXPECT_EQ(NoticesCountMatches("aaa", "aa"), 2u);
  NoticesWindowFind(w, true);
  EXPECT_EQ(w.match, 0u);
  NoticesWindowFind(w, true);
  EXPECT_EQ(w.match, 20u);
  // Backward from the first match wraps to the last.
  w.match = 0;
  NoticesWindowFind(w, false);
  EXPECT_EQ(w.match, 28u);
  EXPECT_FALSE(w.not_found);

  // With a single match, searching on wraps round to the same offset instead of reporting a
  // failure.
  NoticesWindowState once;
  once.text.text = "only one here";
  std::strcpy(once.find_buf, "ONE");
  NoticesWindowFind(once, true);
  EXPECT_EQ(once.match, 5u);
  NoticesWindowFind(once, true);
  EXPECT_EQ(once.match, 5u);

  // The needle has 31 bytes and the text 13, so an unsigned "text size minus needle size" would
  // wrap to a huge bound. The failed search must also drop the earlier match at 5.
  std::strcpy(once.find_buf, "longer than the whole page text");
  NoticesWindowFind(once, true);
  EXPECT_EQ(once.match, kNoticesNoMatch);
  EXPECT_TRUE(once.not_found);
}

TEST_F(NoticesTest, WhereTheNoticesAreFound) {
  // Installed beside the program: every regular, plainly named file of licenses/.
  const fs::path bin = root / "install/bin";
  Write(bin / "licenses/THIRD_PARTY_LICENSES.md", "notices");
  Write(bin / "licenses/zlib.txt", "zlib");
  Write(bin / "licenses/Geist-OFL.txt", "ofl");
  // These two are regular files left out for their names, while sub is left out for being a
  // folder.
  Write(bin / "licenses/.hidden", "x");
  Write(bin / "licenses/bad:name", "x");
  fs::create_directories(bin / "licenses/sub");
  NoticesFound f = FindThirdPartyNoticesFrom(bin.string());
  EXPECT_EQ(f.files, (std::vector<std::string>{"THIRD_PARTY_LICENSES.md", "Geist-OFL.txt", "zlib.txt"}));
  EXPECT_EQ(fs::path(f.folder).filename(), "licenses");

  // A build folder two levels below the source tree finds the tree's file;
  // five levels below finds nothing.
  const fs::path src = root / "src";
  Write(src / "CMakeLists.txt", "");
  Write(src / "main.cpp", "");
  Write(src / "THIRD_PARTY_LICENSES.md", "tree");
  Write(src / "other.txt", "not listed outside a licenses folder");
  fs::create_directories(src / "build/app");
  f = FindThirdPartyNoticesFrom((src / "build/app").string());
  EXPECT_EQ(f.files, std::vector<std::string>{"THIRD_PARTY_LICENSES.md"});
  fs::create_directories(src / "a/b/c/d/e");
  f = FindThirdPartyNoticesFrom((src / "a/b/c/d/e").string());
  EXPECT_TRUE(f.folder.empty());
  EXPECT_TRUE(f.files.empty());
}

TEST_F(NoticesTest, SelectingReadsAndClosingFrees) {
  Write(root / "licenses/THIRD_PARTY_LICENSES.md", "hello");
  NoticesWindowState w;
  w.folder = (root / "licenses").string();
  w.files = {"THIRD_PARTY_LICENSES.md"};
  std::strcpy(w.find_buf, "he");
  NoticesWindowSelect(w, 0);
  EXPECT_EQ(w.selected, 0);
  EXPECT_EQ(w.text.text, "hello");
  EXPECT_STREQ(w.find_buf, "he");  // the find box keeps its text
  // An index past the list clears the selection and the text instead of keeping the previous file
  // on show.
  NoticesWindowSelect(w, 3);
  EXPECT_EQ(w.selected, -1);
  EXPECT_EQ(w.text.state, 0);
  // Closed: the next draw lets go of everything.
  NoticesWindowSelect(w, 0);
  w.open = false;
  // No ImGui context is created in this test, so the closed path has to release the state without
  // drawing anything.
  DrawThirdPartyNoticesWindow(w, 1.0f);
  EXPECT_TRUE(w.files.empty());
  EXPECT_EQ(w.selected, -1);
  EXPECT_TRUE(w.text.text.empty());
}

}  // namespace
