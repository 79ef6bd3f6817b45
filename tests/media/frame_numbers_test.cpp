/*
 * Pins down how a frame number is read from a file name and what is built on that reading: whole
 * paths, sort order and sequence keys. The first tests take bare names and check positions inside
 * the string; the later ones pass paths, so the folder separator matters as well. The tests share
 * no state and can run in any order.
 */
#include "media/frame_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// start and length count characters of name. Rows with found set to false carry zeros there, which
// are not compared.
struct SpanCase {
  const char* name;
  bool found;
  size_t start;
  size_t length;
};

TEST(FrameNumbers, FindsTheNumberInFrontOfTheLastDot) {
  const SpanCase cases[] = {
      {"shot_0101.exr", true, 5, 4},
      {"frame 12.png", true, 6, 2},
      {"a-7.jpg", true, 2, 1},
      {"0001.exr", true, 0, 4},
      {"render1001.exr", true, 6, 4},     // four digits behind a letter
      {"plate010.exr", false, 0, 0},      // three digits behind a letter
      {"shot_v0012.exr", false, 0, 0},    // the digits close a version token
      {"shot_v0012.1001.exr", true, 11, 4},
      {"shotv0012.exr", true, 5, 4},      // "v" not at a token start: no version token
      {"123456789.exr", true, 0, 9},
      {"1234567890.exr", false, 0, 0},    // ten digits
      {".exr", false, 0, 0},
      {"name.", false, 0, 0},
      {"name1001", false, 0, 0},
      {"name.1001", false, 0, 0},
      {"plate.1001.exr.gz", false, 0, 0}, // read at the final dot only
      {"x[0042].exr", false, 0, 0},       // digits do not reach the dot
      {"x#0042.exr", true, 2, 4},
      {"x.0042.exr", true, 2, 4},
  };
  for (const SpanCase& c : cases) {
    FrameNumberSpan span;
    bool found = FindSequenceFrameNumber(c.name, &span);
    EXPECT_EQ(found, c.found) << c.name;
    // The span is compared only when a number was both found and expected; a disagreement on found
    // is already reported above.
    if (found && c.found) {
      EXPECT_EQ(span.start, c.start) << c.name;
      EXPECT_EQ(span.length, c.length) << c.name;
    }
  }
}

TEST(FrameNumbers, VersionTokenIsTheLastOneAtATokenStart) {
  size_t s = 0, l = 0;
  ASSERT_TRUE(FindVersionToken("shot_v003_comp_v12.exr", &s, &l));
  // The span covers the "v" and its digits: the last "v" sits at index 15 and "v12" is 3 long.
  EXPECT_EQ(s, 15u);
  EXPECT_EQ(l, 3u);
  ASSERT_TRUE(FindVersionToken("V7", &s, &l));
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(l, 2u);
  // Here the "v" follows a letter, so no token starts; in the next name the "v" has no digits
  // behind it.
  EXPECT_FALSE(FindVersionToken("dev12.exr", &s, &l));
  EXPECT_FALSE(FindVersionToken("shot_v.exr", &s, &l));
}

TEST(FrameNumbers, PathOperationsSplitAtTheirSeparators) {
  EXPECT_EQ(SequenceFileFrameNumber("/a/b/shot.0007.exr"), 7);
  EXPECT_EQ(SequenceFileFrameNumber("/a/b/readme.txt"), -1);
  EXPECT_EQ(SequenceFileFrameNumber("C:\\x\\0003.exr"), 3);
  EXPECT_EQ(FrameNumberDigitsOfPath("/a/b/shot.0007.exr"), "0007");
  EXPECT_EQ(FrameNumberDigitsOfPath("/a/b/readme.txt"), "");
  // No number gives 0 here but -1 from SequenceFileFrameNumber, so this value alone cannot tell
  // frame 0 from a name without a number.
  EXPECT_EQ(StillsLogic::FrameNumberValue("/a/notes.txt", false), 0u);
  EXPECT_EQ(StillsLogic::FrameNumberValue("C:\\shots\\x_0005.exr", false), 5u);
  EXPECT_EQ(StillsLogic::FrameNumberValue("C:\\shots\\x_0005.exr", true), 5u);
  // Split only at "/": the part after "\" decides with the flag.
  EXPECT_EQ(StillsLogic::FrameNumberValue("dir\\005.exr", false), 0u);  // 3 digits behind "\\"
  // With the flag set, "\" splits too: the name becomes "005.exr", and digits that open the name
  // may be fewer than four.
  EXPECT_EQ(StillsLogic::FrameNumberValue("dir\\005.exr", true), 5u);
}

TEST(FrameNumbers, FrameOrderSortsByValueThenText) {
  std::vector<std::string> names = {"x_10.png", "x_2.png", "notes.txt", "x_1.png", "x_01.png", "x_100.png"};
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return StillsLogic::FrameOrderLess(a, b, false);
  });
  // "notes.txt" counts as 0 and leads. "x_01" and "x_1" both have the value 1, so their text
  // decides, and "0" sorts before "1".
  const std::vector<std::string> expected = {"notes.txt", "x_01.png", "x_1.png", "x_2.png", "x_10.png", "x_100.png"};
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(StillsLogic::FrameOrderLess("a_1.exr", "a_1.exrx", false));  // prefix first
  // Equal names must compare false both ways, because std::sort needs a strict ordering.
  EXPECT_FALSE(StillsLogic::FrameOrderLess("a_1.exr", "a_1.exr", false));
}

TEST(FrameNumbers, DropSequenceKeyIgnoresDigitsAndPadding) {
  EXPECT_EQ(DropSequenceKey("/shots/a/plate_1001.exr"), "/shots/a|plate_|.exr");
  EXPECT_EQ(DropSequenceKey("plate_1001.exr"), "|plate_|.exr");
  // Without a frame number the whole name follows the folder, so the key has one bar instead of
  // two.
  EXPECT_EQ(DropSequenceKey("/in/notes.txt"), "/in|notes.txt");
  EXPECT_EQ(DropSequenceKey("/s/p_7.exr"), DropSequenceKey("/s/p_0099.exr"));
  EXPECT_NE(DropSequenceKey("/s/p_7.exr"), DropSequenceKey("/t/p_7.exr"));
}

TEST(FrameNumbers, DropExtensionsAreExactLowerCase) {
  for (const char* e : {"exr", "jpg", "jpeg", "png", "dpx", "tif", "tiff", "kvfx", "cr2", "arw", "dng", "nef"})
    EXPECT_TRUE(IsDropSequenceFrameExtension(e)) << e;
  for (const char* e : {"EXR", ".exr", "mov", "txt", "", "ex"})
    EXPECT_FALSE(IsDropSequenceFrameExtension(e)) << e;
}

}  // namespace
