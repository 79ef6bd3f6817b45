// The review change marker's counts and row lists, and the joining of two
// note texts of one clip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "review/review_notes.h"

namespace {

// Checks the bookkeeping of changed review rows and two helpers for note texts and shot names.
// ReviewDirtyFlag keeps two independent row lists, one for the review and one for the room, each
// with a flag that means all rows. A mark goes to both lists, but a list that already holds 4,096
// entries is emptied and its flag set instead. Marks and assignments raise the same two counters.
TEST(ReviewDirtyFlag, RowMarksListRowsUntilTheListGivesWayToItsFlag) {
  ReviewDirtyFlag f;
  f.MarkRow(3);
  f.MarkRow(3);
  EXPECT_EQ(f.reviewRows, (std::vector<uint64_t>{3, 3})) << "duplicates are kept";
  EXPECT_EQ(f.roomRows, (std::vector<uint64_t>{3, 3}));
  EXPECT_FALSE(f.dirty.load()) << "a mark leaves the flag to its caller";
  EXPECT_EQ(f.changeCount.load(), 2u);
  EXPECT_EQ(f.drawCount.load(), 2u);
  // The broadcaster of the room took its rows; the other list keeps growing.
  f.roomRows.clear();
  // Two marks plus i = 2..4095 make 4,096 in reviewRows, exactly the limit. roomRows was emptied
  // first and holds 4,094, so the next mark overflows one list and takes the other to 4,095.
  for (int i = 2; i < 4096; ++i) f.MarkRow(static_cast<uint64_t>(i));
  EXPECT_EQ(f.reviewRows.size(), 4096u);
  EXPECT_FALSE(f.reviewAllRows);
  f.MarkRow(9);  // the 4,097th mark
  EXPECT_TRUE(f.reviewAllRows);
  EXPECT_TRUE(f.reviewRows.empty());
  EXPECT_FALSE(f.roomAllRows);
  EXPECT_EQ(f.roomRows.size(), 4095u);
  f.MarkRow(10);
  EXPECT_TRUE(f.reviewRows.empty()) << "the all-rows flag stands for every row";
}

TEST(ReviewDirtyFlag, AssignmentsCountAndTrueMakesEveryRowChanged) {
  ReviewDirtyFlag f;
  f.MarkRow(1);
  f = true;
  EXPECT_TRUE(f.dirty.load());
  EXPECT_TRUE(f.reviewAllRows && f.roomAllRows);
  EXPECT_TRUE(f.reviewRows.empty() && f.roomRows.empty());
  EXPECT_EQ(f.changeCount.load(), 2u);
  EXPECT_EQ(f.drawCount.load(), 2u);
  // False keeps what the broadcasters still have to send.
  f.reviewAllRows = false;
  // reviewAllRows was just cleared, so this mark is listed again; roomAllRows is still up from the
  // assignment of true.
  f.MarkRow(5);
  f = false;
  EXPECT_FALSE(f.dirty.load());
  EXPECT_EQ(f.reviewRows, std::vector<uint64_t>{5});
  EXPECT_TRUE(f.roomAllRows);
  // MarkRow(1), true, MarkRow(5) and false make four.
  EXPECT_EQ(f.changeCount.load(), 4u);
  EXPECT_EQ(f.drawCount.load(), 4u);
  f.MarkSaved();
  EXPECT_EQ(f.changeCount.load(), 5u) << "a save counts as an assignment";
}

TEST(MergeMediaNoteTexts, KeepsBothTextsAndNeverRepeatsOne) {
  struct Case {
    const char* name;
    std::string kept, incoming, want;
  };
  // An arrival found inside the kept text, compared with case, is dropped; otherwise it follows
  // after a blank line with its own spaces untouched. Blank means whitespace only, with carriage
  // return, vertical tab and form feed included.
  const std::vector<Case> cases = {
      {"blank arrival keeps the first exactly", "  Roto edge\n\n", " \t\n", "  Roto edge\n\n"},
      {"blank arrival keeps a blank first", " \n", "\r\n\v\f", " \n"},
      {"empty arrival keeps an empty first", "", "", ""},
      {"blank first takes the arrival", " \n", "Grain too strong", "Grain too strong"},
      {"contained arrival", "Fix the key. Grain too strong.", "Grain too strong", "Fix the key. Grain too strong."},
      {"different texts join", "Fix the key", "Grain too strong", "Fix the key\n\nGrain too strong"},
      {"case differs: appended", "Fix the key", "fix the key", "Fix the key\n\nfix the key"},
      {"arrival's spaces are kept", "A", " B ", "A\n\n B "},
  };
  for (const Case& c : cases) EXPECT_EQ(MergeMediaNoteTexts(c.kept, c.incoming), c.want) << c.name;
  const std::string once = MergeMediaNoteTexts("A", "B");
  EXPECT_EQ(MergeMediaNoteTexts(once, "B"), "A\n\nB") << "merging B twice adds it once";
}

}  // namespace

TEST(NotesOffShotName, ShotNameFileNameOrDownloadedPreview) {
  const std::string hex64 = "0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789";
  // The cases with 63 and 65 digits below depend on this length.
  ASSERT_EQ(hex64.size(), 64u);
  struct Case {
    std::string shot, path, want;
  };
  // A shot name wins. Without one, a file name of exactly 64 hex digits before its first dot is
  // shown as a downloaded preview with its folder's name; 63 digits, 65, or a g among them leave
  // the file name as it is.
  const Case cases[] = {
      {"SH010", "/x/42/" + hex64 + ".jpg", "SH010"},
      {"", "/x/42/" + hex64 + ".jpg", "Downloaded preview (42)"},
      {"", "C:\\cache\\42\\" + hex64 + ".jpg", "Downloaded preview (42)"},
      {"", "42/" + hex64 + ".jpg", "Downloaded preview (42)"},
      {"", hex64 + ".jpg", "Downloaded preview"},         // no folder
      {"", "/" + hex64 + ".jpg", "Downloaded preview"},   // its only separator leads
      {"", "a//" + hex64 + ".jpg", "Downloaded preview"},  // an empty folder name
      {"", "/x/42/" + hex64.substr(1) + ".jpg", hex64.substr(1) + ".jpg"},  // 63 digits
      {"", "/x/42/" + hex64.substr(0, 63) + "g.jpg", hex64.substr(0, 63) + "g.jpg"},
      {"", "/x/42/" + hex64 + "0.jpg", hex64 + "0.jpg"},  // its first dot is not at 64
      {"", "/shows/sh010_v002.mov", "sh010_v002.mov"},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NotesOffShotName(c.shot, c.path), c.want) << c.path;
}
