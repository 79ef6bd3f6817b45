// The entries behind the A and B labels' menus and the compare menu's
// "Other Version" list, over small hand-made version facts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/compare/ab_label_menus.h"

namespace {

struct V {
  const char* name;
  const char* path;  // "" none
  bool here;
  const char* id;
};

EssentialMatrixFacts Facts(const std::vector<V>& vs) {
  EssentialMatrixFacts f;
  f.sequence = "sq";
  f.shot = "sh";
  f.department = "comp";
  for (const V& v : vs) {
    f.versions.push_back(v.name);
    f.paths.push_back(v.path);
    f.version_ids.push_back(v.id);
    f.menu_labels.push_back(std::string(v.name) + (v.here ? "" : " (not here)"));
    f.norm_paths.push_back(v.path);
    f.here.push_back(v.here);
  }
  return f;
}

// Rows by version index; absent means no row.
VersionRowOf Rows(std::map<std::int32_t, std::int32_t> rows) {
  return [rows](std::int32_t i) {
    const auto it = rows.find(i);
    return it == rows.end() ? -1 : it->second;
  };
}

struct Line {
  std::string label;
  int kind;
  std::int32_t row;
};

std::vector<Line> Lines(const std::vector<AbLabelMenuEntry>& es) {
  std::vector<Line> out;
  for (const AbLabelMenuEntry& e : es) out.push_back({e.label, e.kind, e.row});
  return out;
}

bool operator==(const Line& a, const Line& b) { return a.label == b.label && a.kind == b.kind && a.row == b.row; }

void PrintTo(const Line& l, std::ostream* os) { *os << "{" << l.label << ", " << l.kind << ", " << l.row << "}"; }

TEST(AbLabelMenus, EntriesByTrackAndWhereEachVersionIs) {
  // v1 on A (row 0); v2 on disk only; v3 in row 4; v4 not on this computer.
  const EssentialMatrixFacts f = Facts({{"v001", "/m/v1.mov", true, ""},
                                        {"v002", "/m/v2.mov", true, ""},
                                        {"v003", "/m/v3.mov", true, ""},
                                        {"v004", "", false, "VER-4"}});
  const VersionRowOf rows = Rows({{0, 0}, {2, 4}});
  const struct {
    const char* what;
    int track;
    std::int32_t v;
    std::vector<Line> want;
  } cases[] = {
      {"A lists every version here or in a row, the one on A first by order", 0, 0,
       {{"v001", 0, -1}, {"v002", 1, -1}, {"v003", 1, 4}}},
      {"any track but 1 is A", 7, 0, {{"v001", 0, -1}, {"v002", 1, -1}, {"v003", 1, 4}}},
      {"B lists rows to put on B and versions to ask for, never disk-only ones", 1, 0,
       {{"v003", 3, 4}, {"v004 (not here)", 4, -1}}},
      {"B leaves out the version on A", 1, 2, {{"v001", 3, 0}, {"v004 (not here)", 4, -1}}},
      {"A's version out of range gives nothing", 0, 4, {}},
      {"no version on A gives nothing", 1, -1, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(AbLabelVersionMenu(f, c.track, c.v, rows)), c.want) << c.what;

  const std::vector<AbLabelMenuEntry> a = AbLabelVersionMenu(f, 0, 0, rows);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_TRUE(a[0].on_a);
  EXPECT_EQ(a[1].media_path, "/m/v2.mov");
  EXPECT_EQ(a[2].version_index, 2);
  const std::vector<AbLabelMenuEntry> b = AbLabelVersionMenu(f, 1, 0, rows);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].media_path, "") << "B's menu carries no path";
  EXPECT_EQ(b[0].version_index, -1);
  EXPECT_EQ(b[1].version_id, "VER-4");
}

TEST(AbLabelMenus, MenusThatHaveNothingToOffer) {
  const VersionRowOf none = Rows({});
  // One version: A's menu is empty.
  EXPECT_TRUE(AbLabelVersionMenu(Facts({{"v001", "/m/v1.mov", true, ""}}), 0, 0, Rows({{0, 0}})).empty());
  // The other version is neither here nor in a row: A's menu is empty too.
  const EssentialMatrixFacts away = Facts({{"v001", "/m/v1.mov", true, ""}, {"v002", "", false, "X"}});
  EXPECT_TRUE(AbLabelVersionMenu(away, 0, 0, none).empty());
  // Every other version on disk but in no row: B's menu is empty.
  const EssentialMatrixFacts disk =
      Facts({{"v001", "/m/v1.mov", true, ""}, {"v002", "/m/v2.mov", true, ""}, {"v003", "/m/v3.mov", true, ""}});
  EXPECT_TRUE(AbLabelVersionMenu(disk, 1, 0, Rows({{0, 0}})).empty());
  // A row index for a version without a path does not count as a row.
  const EssentialMatrixFacts no_path = Facts({{"v001", "/m/v1.mov", true, ""}, {"v002", "", false, ""}});
  EXPECT_TRUE(AbLabelVersionMenu(no_path, 0, 0, Rows({{1, 3}})).empty());
  const std::vector<AbLabelMenuEntry> b = AbLabelVersionMenu(no_path, 1, 0, Rows({{1, 3}}));
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].kind, 4) << "without a path it is asked for, not taken from the row";
  EXPECT_EQ(b[0].row, -1);
}

TEST(AbLabelMenus, OtherVersionsForTheCompareMenuFollowBsRule) {
  const EssentialMatrixFacts f = Facts({{"v001", "/m/v1.mov", true, ""},
                                        {"v002", "/m/v2.mov", true, ""},
                                        {"v003", "/m/v3.mov", true, ""},
                                        {"v004", "", false, "VER-4"}});
  const std::vector<OtherVersionForB> o = OtherVersionsForB(f, 0, Rows({{0, 0}, {2, 4}}));
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].label, "v003");
  EXPECT_EQ(o[0].row, 4);
  EXPECT_EQ(o[1].label, "v004 (not here)");
  EXPECT_EQ(o[1].row, -1);
  EXPECT_EQ(o[1].version_id, "VER-4");
  for (const OtherVersionForB& e : o) EXPECT_EQ(e.for_track, 1);
}

}  // namespace
