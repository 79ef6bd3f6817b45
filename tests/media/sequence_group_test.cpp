/*
 * Checks how file names alone are split into sequences, without touching the disk. Frames and
 * Range build the name lists, and GroupSequenceFrames answers with one group id per name, in input
 * order. The launch test then follows those groups one step further: GroupLaunchSequenceFrames
 * filters by extension, lets a callback accept or refuse a group, and replaces an accepted group
 * with one path.
 */
#include "media/sequence_group.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "media/frame_numbers.h"

namespace {

// Keeps the order of `numbers`, so a caller can pass them descending or with gaps. The pattern
// must hold exactly one int conversion, and a name longer than 127 characters would be cut.
std::vector<std::string> Frames(const char* pattern, const std::vector<int>& numbers) {
  std::vector<std::string> out;
  for (int n : numbers) {
    char buf[128];
    std::snprintf(buf, sizeof buf, pattern, n);
    out.push_back(buf);
  }
  return out;
}

// Both ends are included, and b below a gives an empty list.
std::vector<int> Range(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

size_t GroupCount(const std::vector<uint64_t>& g) { return std::set<uint64_t>(g.begin(), g.end()).size(); }

// expected[i] is the id of names[i]. Ids start at 0 and are given out by first appearance, so
// swapping names in a case changes the expected numbers too.
struct GroupCase {
  const char* what;
  std::vector<std::string> names;
  std::vector<uint64_t> expected;
};

TEST(SequenceGroup, GroupsByPatternPaddingAndRuns) {
  std::vector<int> gap_40_49;
  for (int i = 1; i <= 100; ++i)
    if (i < 40 || i > 49) gap_40_49.push_back(i);

  std::vector<GroupCase> cases;
  cases.push_back({"every other frame, delimited", Frames("r.%04d.exr", {1, 3, 5, 7}), {0, 0, 0, 0}});
  // The same numbers as above, but the letter before the digits takes away the tolerance for gaps.
  cases.push_back({"every other frame behind a letter", Frames("rA%04d.exr", {1, 3, 5, 7}), {0, 1, 2, 3}});
  cases.push_back({"two loose frames stay apart", Frames("r.%04d.exr", {1, 3}), {0, 1}});
  cases.push_back({"step 10 is too sparse", Frames("r.%04d.exr", {10, 20, 30}), {0, 1, 2}});
  // Seven frames are missing between 2 and 10, behind a run of only two, and the group splits. In
  // the next case five are missing behind a run of four, and it holds.
  cases.push_back({"1-2 then 10-15", Frames("p_%04d.exr", {1, 2, 10, 11, 12, 13, 14, 15}), {0, 0, 1, 1, 1, 1, 1, 1}});
  cases.push_back({"1-4 then 10 within the allowance", Frames("p_%04d.exr", {1, 2, 3, 4, 10}), {0, 0, 0, 0, 0}});
  cases.push_back({"unpadded against padded",
                   {"shot_1.exr", "shot_2.exr", "shot_0001.exr", "shot_0002.exr"}, {0, 0, 1, 1}});
  // The field stays four wide from 0999 to 1000; losing the leading zero must not look like a
  // change of padding.
  cases.push_back({"padding grows past 999", Frames("x_%04d.exr", {998, 999, 1000, 1001}), {0, 0, 0, 0}});
  cases.push_back({"same names in two folders",
                   {"/a/s_0001.exr", "/a/s_0002.exr", "/b/s_0001.exr", "/b/s_0002.exr"}, {0, 0, 1, 1}});
  // Without a number the whole name is the key, so the repeated a.exr gets id 0 again instead of a
  // new one.
  cases.push_back({"names without numbers", {"a.exr", "b.exr", "a.exr"}, {0, 1, 0}});
  cases.push_back({"negative-looking names keep their dash as delimiter",
                   Frames("neg_-%04d.exr", {3, 2, 1}), {0, 0, 0}});
  for (const GroupCase& c : cases) EXPECT_EQ(GroupSequenceFrames(c.names, false), c.expected) << c.what;
}

// Frames 1 to 39 and 50 to 100 make 39 + 51 = 90 names. A single hole between long runs is
// bridged, while the step of 10 in the test above, with no two neighbours, is not.
TEST(SequenceGroup, AGapOfTenFramesKeepsOneGroup) {
  std::vector<int> numbers;
  for (int i = 1; i <= 100; ++i)
    if (i < 40 || i > 49) numbers.push_back(i);
  std::vector<uint64_t> g = GroupSequenceFrames(Frames("x.%04d.exr", numbers), false);
  ASSERT_EQ(g.size(), 90u);
  EXPECT_EQ(GroupCount(g), 1u);
}

// b_ is pushed first and so gets id 0 although a_ sorts before it; even positions are b_, odd ones
// a_.
TEST(SequenceGroup, TwoPatternsInOneFolderAreTwoGroups) {
  std::vector<std::string> names = Frames("/f/a_%04d.exr", Range(1, 10));
  std::vector<std::string> b = Frames("/f/b_%04d.exr", Range(1, 10));
  // Interleaved, as a listing returns them.
  std::vector<std::string> mixed;
  for (size_t i = 0; i < 10; ++i) {
    mixed.push_back(b[i]);
    mixed.push_back(names[i]);
  }
  std::vector<uint64_t> g = GroupSequenceFrames(mixed, false);
  EXPECT_EQ(GroupCount(g), 2u);
  EXPECT_EQ(g[0], 0u);  // numbered by first appearance
  EXPECT_EQ(g[1], 1u);
  for (size_t i = 0; i < mixed.size(); ++i) EXPECT_EQ(g[i], i % 2) << mixed[i];
}

// The two paths differ in slash direction as well as in letter case, so the folded comparison has
// to treat both separators alike.
TEST(SequenceGroup, CaseFoldingJoinsOnlyWhenAsked) {
  std::vector<std::string> names = {"C:\\Shots\\A_0001.EXR", "c:/shots/a_0002.exr"};
  EXPECT_EQ(GroupCount(GroupSequenceFrames(names, false)), 2u);
  EXPECT_EQ(GroupCount(GroupSequenceFrames(names, true)), 1u);
}

TEST(SequenceGroup, LaunchListCollapsesCheckedSequences) {
  ExtensionTest ext = [](const std::string& e) { return IsDropSequenceFrameExtension(e); };
  std::vector<std::string> launch = {"/in/s_0002.exr", "/in/notes.txt", "/in/s_0001.exr", "/in/s_0003.exr"};
  int checks = 0;
  GroupCheck accept = [&](const std::vector<std::string>& g) {
    ++checks;
    EXPECT_EQ(g.size(), 3u);
    return true;
  };
  std::vector<std::string> out = GroupLaunchSequenceFrames(launch, ext, false, true, accept);
  const std::vector<std::string> expected = {"/in/s_0001.exr", "/in/notes.txt"};
  EXPECT_EQ(out, expected);  // the byte-smallest member, where the first member stood
  // Read before `accept` is passed again below. One call shows that notes.txt never reached the
  // callback as a group of its own.
  EXPECT_EQ(checks, 1);

  GroupCheck refuse = [](const std::vector<std::string>&) { return false; };
  EXPECT_EQ(GroupLaunchSequenceFrames(launch, ext, false, true, refuse), launch);
  EXPECT_EQ(GroupLaunchSequenceFrames(launch, ext, false, false, accept), launch);

  std::vector<std::string> stills = {"/in/a.exr", "/in/b.exr"};
  // Unnumbered names form no group to check; a call to `accept` with fewer than three names would
  // fail the size expectation inside it.
  EXPECT_EQ(GroupLaunchSequenceFrames(stills, ext, false, true, accept), stills);

  // Nine digits refuse the group; upper-case extensions are lowered before the test.
  std::vector<std::string> nine = {"/in/n_100000001.exr", "/in/n_100000002.exr"};
  EXPECT_EQ(GroupLaunchSequenceFrames(nine, ext, false, true, nullptr), nine);
  std::vector<std::string> upper = {"/in/U_0001.EXR", "/in/U_0002.EXR"};
  // A null check means no callback is consulted and the group collapses on its names alone. The
  // returned path keeps its upper case, since lowering serves only the extension test.
  EXPECT_EQ(GroupLaunchSequenceFrames(upper, ext, false, true, nullptr),
            std::vector<std::string>{"/in/U_0001.EXR"});
}

}  // namespace
