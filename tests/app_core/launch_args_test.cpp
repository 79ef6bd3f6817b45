/*
 * Checks how a command line becomes a launch request: ParseLaunchArgs sorts arguments into files,
 * links, numbers and switches, and the path helpers compare, complete and take apart file names.
 * Most tests run tables of inputs and expected values and share no state. No files are created, so
 * the expected values follow from the text alone. Where path rules differ by platform a flag
 * selects them, so both sets are checked in one run.
 */
#include "app/core/launch_args.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Rows are filled by position: the arguments first, then what parsing must yield. A row that
// expects no change ends in the defaults -1, 5556, false and an empty folder.
struct ParseCase {
  const char* name;
  Strings args;
  Strings files;
  Strings links;
  int32_t frame;
  int32_t ipc_port;
  // True once the option has a value, even an unusable one: "--ipc-port 0" yields 5556 and true,
  // while a trailing "--ipc-port" yields 5556 and false.
  bool ipc_port_given;
  std::string review_dir;
};

TEST(LaunchArgs, DefaultsWithNoArguments) {
  const LaunchArgs a = ParseLaunchArgs({});
  EXPECT_TRUE(a.files.empty());
  EXPECT_TRUE(a.links.empty());
  EXPECT_EQ(a.frame, -1);
  EXPECT_EQ(a.ipc_port, 5556);
  EXPECT_FALSE(a.ipc_port_given);
  EXPECT_FALSE(a.export_mode);
  EXPECT_FALSE(a.fullscreen_test);
  EXPECT_FALSE(a.self_crash);
  EXPECT_FALSE(a.singleshot_child);
  EXPECT_TRUE(a.review_dir.empty());
}

TEST(LaunchArgs, ParseTable) {
  // Numbers are read as far as they go, so "  +42x" gives 42. A frame beyond 32 bits is held at
  // the nearest end: 4294967296, which would wrap to 0, gives INT32_MAX. A port outside 1 to 65535
  // falls back to 5556. An option that needs a value takes the next argument whatever it looks
  // like. One link empties the files and the review folder, including those given after it.
  const std::vector<ParseCase> cases = {
      {"plain paths in order", {"b.mov", "a.exr"}, {"b.mov", "a.exr"}, {}, -1, 5556, false, ""},
      {"--video adds its value between paths",
       {"x.mov", "--video", "v.mov", "y.mov"},
       {"x.mov", "v.mov", "y.mov"},
       {},
       -1,
       5556,
       false,
       ""},
      {"--video takes an option-looking value",
       {"--video", "--frame", "12"},
       {"--frame", "12"},
       {},
       -1,
       5556,
       false,
       ""},
      {"trailing --video ignored", {"a.mov", "--video"}, {"a.mov"}, {}, -1, 5556, false, ""},
      {"unknown option dropped", {"--nope", "a.mov"}, {"a.mov"}, {}, -1, 5556, false, ""},
      {"--singleshot is not a path here", {"--singleshot", "a.mov"}, {"a.mov"}, {}, -1, 5556, false, ""},
      {"single dash and short option are paths", {"-", "-v"}, {"-", "-v"}, {}, -1, 5556, false, ""},
      {"frame number", {"--frame", "120", "a.mov"}, {"a.mov"}, {}, 120, 5556, false, ""},
      {"negative frame", {"--frame", "-3"}, {}, {}, -3, 5556, false, ""},
      {"frame with blanks, sign and tail", {"--frame", "  +42x"}, {}, {}, 42, 5556, false, ""},
      {"non-numeric frame consumed", {"--frame", "x12", "a.mov"}, {"a.mov"}, {}, -1, 5556, false, ""},
      {"sign alone is no number", {"--frame", "-"}, {}, {}, -1, 5556, false, ""},
      {"absurd frame held at the 32-bit end",
       {"--frame", "99999999999999"},
       {},
       {},
       INT32_MAX,
       5556,
       false,
       ""},
      {"absurd negative frame", {"--frame", "-99999999999999"}, {}, {}, INT32_MIN, 5556, false, ""},
      {"frame past 64 bits",
       {"--frame", "123456789012345678901234567890"},
       {},
       {},
       INT32_MAX,
       5556,
       false,
       ""},
      {"2^32 does not wrap to 0", {"--frame", "4294967296"}, {}, {}, INT32_MAX, 5556, false, ""},
      {"trailing --frame ignored", {"a.mov", "--frame"}, {"a.mov"}, {}, -1, 5556, false, ""},
      {"port 65535", {"--ipc-port", "65535"}, {}, {}, -1, 65535, true, ""},
      {"port 1", {"--ipc-port", "1"}, {}, {}, -1, 1, true, ""},
      {"port 0", {"--ipc-port", "0"}, {}, {}, -1, 5556, true, ""},
      {"port 70000", {"--ipc-port", "70000"}, {}, {}, -1, 5556, true, ""},
      {"port 65536", {"--ipc-port", "65536"}, {}, {}, -1, 5556, true, ""},
      {"port -5", {"--ipc-port", "-5"}, {}, {}, -1, 5556, true, ""},
      {"port abc", {"--ipc-port", "abc"}, {}, {}, -1, 5556, true, ""},
      {"port absurd", {"--ipc-port", "99999999999999999999999"}, {}, {}, -1, 5556, true, ""},
      {"port 4294972852 does not wrap into range", {"--ipc-port", "4294972852"}, {}, {}, -1, 5556, true, ""},
      {"trailing --ipc-port not given", {"--ipc-port"}, {}, {}, -1, 5556, false, ""},
      {"review dir taken as it stands",
       {"--review-dir", "/no/such", "a.mov"},
       {"a.mov"},
       {},
       -1,
       5556,
       false,
       "/no/such"},
      {"link empties files and review dir",
       {"a.mov", "VESTRELREVIEW:playlist/42", "--review-dir", "/r", "b.mov"},
       {},
       {"VESTRELREVIEW:playlist/42"},
       -1,
       5556,
       false,
       ""},
      {"links in order, unchanged",
       {"vestrelreview:a", "VestrelReview:b?x=1"},
       {},
       {"vestrelreview:a", "VestrelReview:b?x=1"},
       -1,
       5556,
       false,
       ""},
      {"scheme needs all 14 characters",
       {"vestrelreview", "vestrelreviewx:a"},
       {"vestrelreview", "vestrelreviewx:a"},
       {},
       -1,
       5556,
       false,
       ""},
      {"options are case-sensitive",
       {"--VIDEO", "a.mov", "--Frame", "3"},
       {"a.mov", "3"},
       {},
       -1,
       5556,
       false,
       ""},
  };
  for (const ParseCase& c : cases) {
    // Names the row in a failure message. The checks are EXPECT, so one failing row doesn't hide
    // the others.
    SCOPED_TRACE(c.name);
    const LaunchArgs a = ParseLaunchArgs(c.args);
    EXPECT_EQ(a.files, c.files);
    EXPECT_EQ(a.links, c.links);
    EXPECT_EQ(a.frame, c.frame);
    EXPECT_EQ(a.ipc_port, c.ipc_port);
    EXPECT_EQ(a.ipc_port_given, c.ipc_port_given);
    EXPECT_EQ(a.review_dir, c.review_dir);
  }
}

TEST(LaunchArgs, Switches) {
  const LaunchArgs a =
      ParseLaunchArgs({"--export", "--self-crash", "a.mov", "--fullscreen-test", "--singleshot-child"});
  EXPECT_TRUE(a.export_mode);
  EXPECT_TRUE(a.self_crash);
  EXPECT_TRUE(a.fullscreen_test);
  EXPECT_TRUE(a.singleshot_child);
  EXPECT_EQ(a.files, Strings{"a.mov"});

  // Switches must match as a whole. These two don't, so they are dropped like any unknown option
  // and don't become files.
  const LaunchArgs b = ParseLaunchArgs({"--export=1", "--self-crash2"});
  EXPECT_FALSE(b.export_mode);
  EXPECT_FALSE(b.self_crash);
  EXPECT_TRUE(b.files.empty());
}

TEST(LaunchArgs, ProgramArgumentsSkipsNameAndKeepsNullAsEmpty) {
  const char* argv[] = {"vestrelplayer", "a.mov", nullptr, "--frame"};
  // The count decides where the list ends, not the null pointer. The null becomes an empty string,
  // so the arguments after it keep their positions.
  EXPECT_EQ(ProgramArguments(4, argv), (Strings{"a.mov", "", "--frame"}));
  EXPECT_TRUE(ProgramArguments(1, argv).empty());
  EXPECT_TRUE(ProgramArguments(0, nullptr).empty());
}

TEST(LaunchArgs, UniqueLaunchFiles) {
  EXPECT_EQ(UniqueLaunchFiles({"a.mov", "./a.mov", "dir/../a.mov"}, false), Strings{"a.mov"});
  EXPECT_EQ(UniqueLaunchFiles({"a.mov", "A.MOV"}, false), (Strings{"a.mov", "A.MOV"}));
  // Files are compared by their cleaned-up path, but the first spelling is kept: "x//b.mov" stays
  // as written and "x/b.mov" is dropped as its duplicate.
  EXPECT_EQ(UniqueLaunchFiles({"b.mov", "a.mov", "x//b.mov", "b.mov", "x/b.mov"}, false),
            (Strings{"b.mov", "a.mov", "x//b.mov"}));
  // Under Windows rules both spellings of the first file reduce to c:/shots/a.mov, so one remains.
  EXPECT_EQ(UniqueLaunchFiles({"C:\\Shots\\A.mov", "c:/shots/a.MOV", "c:/shots/b.mov"}, true),
            (Strings{"C:\\Shots\\A.mov", "c:/shots/b.mov"}));
  EXPECT_EQ(UniqueLaunchFiles({"C:\\Shots\\A.mov", "c:/shots/a.MOV"}, false),
            (Strings{"C:\\Shots\\A.mov", "c:/shots/a.MOV"}));
}

TEST(LaunchArgs, LaunchPathKey) {
  struct Case {
    const char* path;
    bool windows;
    const char* key;
  };
  // In the first row "." and the empty part vanish and ".." cancels "c", leaving /a/b/d.mov. A
  // ".." at the root has nothing to cancel and stays there. Only the Windows rules turn
  // backslashes into slashes and lower the case.
  const Case cases[] = {
      {"/a/./b//c/../d.mov", false, "/a/b/d.mov"},
      {"/..", false, "/"},
      {"/", false, "/"},
      {"///", false, "/"},
      {"a\\b.mov", false, "a\\b.mov"},
      {"A\\..\\B.MOV", true, "b.mov"},
      {"/Shots/ÉTÉ.MOV", true, "/shots/ÉtÉ.mov"},  // ASCII letters only
      {"/Shots/A.mov", false, "/Shots/A.mov"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LaunchPathKey(c.path, c.windows), c.key);
  }
}

TEST(LaunchArgs, AbsoluteLaunchFiles) {
  EXPECT_EQ(AbsoluteLaunchFiles({"shots/../a.mov"}, "/home/u"), Strings{"/home/u/a.mov"});
  // The slash at the end of the base is not doubled, ".." may climb out of the base, and "./d/."
  // keeps a closing slash.
  EXPECT_EQ(AbsoluteLaunchFiles({"/x/./y//z.mov", "b.mov", "../c.mov", "./d/."}, "/home/u/"),
            (Strings{"/x/y/z.mov", "/home/u/b.mov", "/home/c.mov", "/home/u/d/"}));
}

TEST(LaunchArgs, StemAndExtension) {
  struct StemCase {
    const char* path;
    bool windows;
    const char* stem;
  };
  // The cut is at the last dot, except that a leading dot belongs to the name. Without the Windows
  // flag a backslash is an ordinary character, so the whole "C:\shots\a" remains.
  const StemCase stems[] = {
      {"/x/.hidden", false, ".hidden"},
      {"/x/shot.final.exr", false, "shot.final"},
      {"C:\\shots\\a.mov", true, "a"},
      {"C:\\shots\\a.mov", false, "C:\\shots\\a"},
      {"noext", false, "noext"},
      {"/x/name.", false, "name"},
      {"/x/", false, ""},
  };
  for (const StemCase& c : stems) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LaunchPathStem(c.path, c.windows), c.stem);
  }
  struct ExtCase {
    const char* path;
    const char* ext;
  };
  // The result is lower case and without the dot. A dot in a folder name, as in "/x.d/noext",
  // doesn't count.
  const ExtCase exts[] = {
      {"/x/A.EXR", "exr"}, {"/x/name.", ""},          {"/x/.hidden", ""},       {"/x/noext", ""},
      {"/x.d/noext", ""},  {"/x/.hidden.Dpx", "dpx"}, {"shot.0001.exr", "exr"},
  };
  for (const ExtCase& c : exts) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LaunchFileExtension(c.path), c.ext);
  }
}

TEST(LaunchArgs, RefusedFileNames) {
  // Each line is cut after its last slash or backslash, with no platform flag. Blank lines and the
  // final line end add no entry.
  EXPECT_EQ(RefusedFileNames("/a/b/one.r3d\n\nC:\\x\\two.braw\nthree.ari\n"),
            (Strings{"one.r3d", "two.braw", "three.ari"}));
  EXPECT_TRUE(RefusedFileNames("").empty());
  EXPECT_TRUE(RefusedFileNames("\n\n").empty());
}

}  // namespace
