/*
 * Checks the step that turns two key and value maps into the rows of the metadata panel, before
 * any drawing. MetadataAlignedRows gives one row for each key of the shown sides, with both
 * values, its group and whether the sides differ. MetadataRowsFor returns rows in groups, narrowed
 * by the search and the differences-only flag, with counts and a reason when nothing is left.
 * Pinned rows go to group 0, the others to groups 1 to 4.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/panels/metadata_rows.h"

namespace {

// Flattens the groups in the order they are shown, so a comparison covers the order of the groups
// as well as that of the rows.
std::vector<std::string> KeysOf(const MetadataRowsResult& r) {
  std::vector<std::string> keys;
  for (const auto& g : r.groups)
    for (const auto& row : g.rows) keys.push_back(row.key);
  return keys;
}

// Reason 0 means there are rows, 1 and 2 that the shown side has no keys, 3 that a search left
// nothing and 4 that differences only did. An active search wins over differences only: "k"
// matches the key of the identical maps, yet the reason is 3.
TEST(MetadataRows, EmptyReasons) {
  const MetadataMap some{{"k", "v"}}, none;
  struct Case {
    MetadataMap a, b;
    int mode;
    std::string search;
    bool diff_only;
    int empty, shown;
  } cases[] = {
      {some, none, 1, "", false, 2, 0},            // B shown, B has nothing although A has keys
      {none, some, 0, "", false, 1, 0},            // A shown, A empty although B has keys
      {none, none, 2, "", false, 1, 0},            // both empty
      {none, some, 2, "", false, 0, 1},            // A|B with keys on one side only
      {some, some, 2, "", true, 4, 0},             // identical, differences only
      {some, some, 2, "k", true, 3, 0},            // identical, differences only, a search
      {some, none, 0, "zzz", false, 3, 0},         // the search matches nothing
      {some, some, 0, "", true, 0, 1},             // differences only means nothing in mode A
      {some, some, 1, "", true, 0, 1},             // nor in mode B
  };
  for (const Case& c : cases) {
    const MetadataRowsResult r = MetadataRowsFor(c.a, c.b, c.mode, {}, c.search, c.diff_only);
    EXPECT_EQ(r.empty, c.empty) << c.mode << " '" << c.search << "'";
    EXPECT_EQ(r.shown, c.shown) << c.mode << " '" << c.search << "'";
  }
  EXPECT_STREQ(MetadataEmptyText(2), "No metadata available for track B.");
  EXPECT_STREQ(MetadataEmptyText(0), "");
}

TEST(MetadataRows, AlignsAandBAndCountsDifferences) {
  const MetadataMap a{{"a", "1"}, {"b", "2"}}, b{{"b", "3"}, {"c", "4"}};
  const auto rows = MetadataAlignedRows(a, b, 2, {});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].key, "a");
  EXPECT_EQ(rows[1].key, "b");
  EXPECT_EQ(rows[2].key, "c");
  // A key on one side only counts as a difference, just like "b" with 2 against 3, so all three
  // rows differ.
  for (const auto& r : rows) EXPECT_TRUE(r.differs) << r.key;
  EXPECT_TRUE(rows[0].in_a && !rows[0].in_b);
  EXPECT_EQ(rows[1].value_a, "2");
  EXPECT_EQ(rows[1].value_b, "3");
  const MetadataRowsResult r = MetadataRowsFor(a, b, 2, {}, "", true);
  EXPECT_EQ(r.differing, 3);
  EXPECT_EQ(r.shown, 3);
  EXPECT_EQ(r.total, 3);
  // Equal values do not differ; nothing differs outside A|B.
  EXPECT_FALSE(MetadataAlignedRows(a, a, 2, {})[0].differs);
  EXPECT_EQ(MetadataRowsFor(a, b, 0, {}, "", false).differing, 0);
  // Mode B lists B's keys alone, "b" and "c".
  EXPECT_EQ(MetadataAlignedRows(a, b, 1, {}).size(), 2u);
}

TEST(MetadataRows, SearchLooksOnlyAtTheShownSides) {
  const MetadataMap a{{"Owner", "Alice"}}, b{{"Other", "BOB"}};
  struct Case {
    int mode;
    std::string search;
    std::vector<std::string> keys;
  } cases[] = {
      {0, "owner", {"Owner"}},  // key, ignoring case
      {0, "alice", {"Owner"}},  // A's value
      {0, "bob", {}},           // mode A never reads B's values
      {1, "bob", {"Other"}},
      {1, "alice", {}},         // mode B never reads A's values
      {2, "bob", {"Other"}},
      {2, "o", {"Other", "Owner"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeysOf(MetadataRowsFor(a, b, c.mode, {}, c.search, false)), c.keys) << c.mode << " " << c.search;
}

TEST(MetadataRows, GroupsByRuleAndPins) {
  struct Case {
    std::string key;
    int group;
  } cases[] = {
      {"SCREENWINDOWCENTER", 1}, {"screenWindowWidth", 1}, {"isoSpeed", 4}, {"ISO", 2},       {"FNUMBER", 2},
      {"dateTime", 3},           {"openexr:chunkCount", 3}, {"camera_model", 2}, {"Width", 1}, {"widths", 4},
      {"vestrel:test", 4},       {"compression", 3},
  };
  // A rule has to match the whole key, ignoring case: "Width" is in group 1, but "widths" and
  // "isoSpeed" match no rule and fall into group 4.
  for (const Case& c : cases) EXPECT_EQ(MetadataRuleGroupOf(c.key), c.group) << c.key;
  EXPECT_EQ(MetadataGroupRules().size(), 28u);

  const MetadataMap a{{"Owner", "x"}, {"width", "5"}};
  // Pins compare bytes exactly: "owner" does not pin "Owner".
  auto rows = MetadataAlignedRows(a, {}, 0, {"owner", "width"});
  EXPECT_FALSE(rows[0].pinned);
  EXPECT_EQ(rows[0].group, 4);
  EXPECT_TRUE(rows[1].pinned);
  EXPECT_EQ(rows[1].group, 0);
  // The pin changes only the group shown; rule_group keeps the one the key has without its pin.
  EXPECT_EQ(rows[1].rule_group, 1);
  const MetadataRowsResult r = MetadataRowsFor(a, {}, 0, {"width"}, "", false);
  // Groups without rows are left out, so only the pinned group and group 4 come back.
  ASSERT_EQ(r.groups.size(), 2u);
  EXPECT_EQ(r.groups[0].group, 0);
  EXPECT_EQ(r.groups[1].group, 4);
}

TEST(MetadataRows, KeyOrderIgnoresCaseThenUpperFirst) {
  const MetadataMap a{{"b", ""}, {"B", ""}, {"a", ""}, {"ab", ""}};
  // "B" and "b" are equal when case is ignored, so the tie goes to the upper case letter. A
  // shorter key comes before a longer one that begins with it.
  EXPECT_EQ(KeysOf(MetadataRowsFor(a, {}, 0, {}, "", false)), (std::vector<std::string>{"a", "ab", "B", "b"}));
  // Sorting needs a strict order, in which a key is not less than itself.
  EXPECT_FALSE(MetadataKeyLess("x", "x"));
  EXPECT_TRUE(MetadataKeyLess("Zed", "zee"));
  EXPECT_EQ(MdLowered("AbC\xC3\x89"), "abc\xC3\x89");  // UTF-8 untouched
}

TEST(MetadataRows, NumberListsAndMatrixSizes) {
  struct Case {
    std::string value;
    int matrix;
  } cases[] = {
      {"[1 0 0 0 1 0 0 0 1]", 3},
      {"1,0;0, 0,1;0 ,0;0,1", 3},
      {"(1 2 3 4 5 6 7 8 9)", 3},
      {"  { 1e3 -2.5 +.5 5. 1.E-2 0 0 0 1 }  ", 3},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", 4},
      {"1 2 3", 0},
      {"1 2 3 4 word 6 7 8 9", 0},
      {"1 2 3\n4 5 6\n7 8 9", 0},
      {"1 2 3 4 5 6 7 8 .", 0},
      {"1 2 3 4 5 6 7 8 0x1", 0},
      {"1 2 3 4 5 6 7 8 nan", 0},
      {"1 2 3 4 5 6 7 8 1e", 0},
      {"1 2 3 4 5 6 7 8 +", 0},
      {"", 0},
  };
  // Nine numbers make a 3x3 matrix and sixteen a 4x4 one; other counts give 0. Spaces, commas and
  // semicolons separate numbers and a pair of brackets may surround them, but a line break is
  // refused. One token that is not a plain decimal number spoils the whole value.
  for (const Case& c : cases) {
    const auto rows = MetadataAlignedRows({{"m", c.value}}, {}, 0, {});
    EXPECT_EQ(rows[0].matrix_a, c.matrix) << c.value;
  }
  EXPECT_EQ(MetadataNumbers("[1, 2]"), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(MetadataNumbers("[]").empty());
  // Absent on a side: no matrix there.
  const auto rows = MetadataAlignedRows({{"m", "1 2 3 4 5 6 7 8 9"}}, {}, 2, {});
  // Mode 2 shows both sides, but each has its own matrix size.
  EXPECT_EQ(rows[0].matrix_a, 3);
  EXPECT_EQ(rows[0].matrix_b, 0);
}

}  // namespace
