// The version facts of the Essential panels and the neighbours the RAM
// prefetch warms, over small hand-made matrices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/versions/essential_facts.h"
#include "compare/versions/version_matrix_state.h"

namespace {

MatrixVersion V(const std::string& name, const std::string& path, bool here = true, const std::string& id = "") {
  MatrixVersion v;
  v.id = id;
  v.name = name;
  v.item.path = path;
  v.available = here;
  return v;
}

void Put(VersionMatrix& m, const std::string& seq, const std::string& shot, const std::string& dept,
         std::vector<MatrixVersion> versions, int active) {
  MatrixDepartment& d = m[seq].shots[shot].departments[dept];
  d.versions = std::move(versions);
  d.active = active;
}

TEST(EssentialFacts, DepartmentsInMatrixOrderFirstPathWinsAndRowsResolve) {
  VersionMatrix m;
  Put(m, "sq1", "sh1", "comp", {V("v001", "/m/a1.mov", true, "C1"), V("v002", "/m/a2.mov", false, "C2")}, 1);
  // A second department holding the same path: listed, but the row goes to the first.
  Put(m, "sq1", "sh1", "light", {V("v007", "/m/a1.mov")}, 0);
  Put(m, "sq1", "sh2", "anim", {}, 0);
  EssentialFactsCache c;
  c.RebuildMatrixFrom(m, 7);
  ASSERT_EQ(c.facts.size(), 3u);
  EXPECT_EQ(c.facts[0].department, "comp");
  EXPECT_EQ(c.facts[1].department, "light");
  EXPECT_TRUE(c.facts[2].versions.empty()) << "a department without versions is still listed";
  EXPECT_EQ(c.built_generation, 7u);
  EXPECT_FALSE(c.labels_current);

  c.RefreshRows({"/m/other.mov", "\\m\\a2.mov", "/m/a1.mov", ""});
  EXPECT_EQ(c.rows[0].fact, -1);
  EXPECT_EQ(c.rows[1].fact, 0) << "backslashes read as slashes";
  EXPECT_EQ(c.rows[1].version, 1);
  EXPECT_EQ(c.rows[2].fact, 0);
  EXPECT_EQ(c.rows[2].version, 0);
  EXPECT_EQ(c.rows[3].fact, -1);
  EXPECT_EQ(c.row_by_norm.at("/m/a1.mov"), 2);

  // An unchanged playlist costs nothing; a changed path is looked up again.
  const std::uint64_t revision = c.revision;
  c.RefreshRows({"/m/other.mov", "\\m\\a2.mov", "/m/a1.mov", ""});
  EXPECT_EQ(c.revision, revision);
  c.RefreshRows({"/m/a1.mov", "\\m\\a2.mov", "/m/a1.mov", ""});
  EXPECT_EQ(c.rows[0].fact, 0);
  EXPECT_EQ(c.row_by_norm.at("/m/a1.mov"), 0) << "the first row of a path wins";
  EXPECT_GT(c.revision, revision);

  // A rebuild marks every row for a new lookup.
  c.RebuildMatrixFrom(VersionMatrix{}, 8);
  for (const auto& r : c.rows) EXPECT_FALSE(r.valid);
  c.RefreshRows({"/m/a1.mov", "\\m\\a2.mov", "/m/a1.mov", ""});
  EXPECT_EQ(c.rows[0].fact, -1);
}

TEST(EssentialFacts, MenuLabelsFollowTheRequests) {
  VersionMatrix m;
  Put(m, "sq1", "sh1", "comp",
      {V("v001", "/m/a1.mov", true, "C1"), V("v002", "", false, "C2"), V("v003", "", false, "C3")}, 0);
  EssentialFactsCache c;
  c.RebuildMatrixFrom(m, 1);
  VersionRequests r;
  r.pending["C2"] = {};
  r.generation = 4;
  c.Relabel(r);
  EXPECT_EQ(c.facts[0].menu_labels, (std::vector<std::string>{"v001", "v002 (downloading)", "v003 (not here)"}));
  EXPECT_TRUE(c.labels_current);
  EXPECT_EQ(c.requests_generation, 4u);
  r.pending.clear();
  c.Relabel(r);
  EXPECT_EQ(c.facts[0].menu_labels[1], "v002 (not here)");
}

TEST(EssentialFacts, ReviewContextFromFactsRowAndTracker) {
  EssentialMatrixFacts f;
  f.sequence = "sq1";
  f.shot = "sh1";
  f.department = "comp";
  f.versions = {"v001", "v002"};
  PlaylistItem row;
  row.display_name = "clip";
  row.version_tag = "v9";
  EssentialReviewContext d = DerivedReviewContext(&f, 1, row);
  EXPECT_EQ(d.sequence, "sq1");
  EXPECT_EQ(d.shot, "sh1");
  EXPECT_EQ(d.version, "v002");
  EXPECT_EQ(d.department, "comp");
  // Filed where unmatched rows go: shot and version only.
  f.sequence = "DefaultSeq";
  f.department = "Base";
  d = DerivedReviewContext(&f, 0, row);
  EXPECT_EQ(d.sequence, "");
  EXPECT_EQ(d.department, "");
  EXPECT_EQ(d.version, "v001");
  // No facts: the row's own names; the tracker overrides shot and department.
  row.x_tracking.shot_name = "SH_T";
  row.x_tracking.task = "lighting";
  row.x_tracking.artist = "ana";
  d = DerivedReviewContext(nullptr, -1, row);
  EXPECT_EQ(d.shot, "SH_T");
  EXPECT_EQ(d.version, "v9");
  EXPECT_EQ(d.department, "lighting");
  EXPECT_EQ(d.artist, "ana");
  // A stored context with only the project keeps the rest derived.
  EssentialReviewContext stored;
  stored.project = "show";
  const EssentialReviewContext laid = LayReviewContext(stored, d);
  EXPECT_EQ(laid.project, "show");
  EXPECT_EQ(laid.shot, "SH_T");
  EXPECT_EQ(laid.artist, "ana");
}

TEST(MatrixNeighbours, OtherDepartmentsThenTheShotsAroundInPlaylistOrder) {
  VersionMatrix m;
  Put(m, "sq1", "sh010", "comp", {V("v001", "/m/010c1.mov"), V("v002", "/m/010c2.mov")}, 1);
  Put(m, "sq1", "sh020", "anim", {V("v001", "/m/020a1.mov")}, 0);
  Put(m, "sq1", "sh020", "comp", {V("v001", "/m/020c1.mov"), V("v002", "/m/020c2.mov")}, 0);
  Put(m, "sq1", "sh020", "light", {V("v001", "/m/020l1.mov")}, 5);  // active outside: nothing
  Put(m, "sq1", "sh030", "comp", {V("v003", "/m/030c3.mov")}, 0);
  Put(m, "sq2", "only", "comp", {V("v001", "/m/only1.mov")}, 0);
  Put(m, "sq2", "only", "fx", {V("v001", "/m/onlyfx.mov")}, 0);

  struct Case {
    const char* shown;
    std::vector<std::string> rows;
    std::vector<std::string> want;
  } cases[] = {
      // Name order with an empty playlist: sh010 before, sh030 after.
      {"/m/020c1.mov", {}, {"/m/020a1.mov", "/m/010c2.mov", "/m/030c3.mov"}},
      // The shown version itself is left out even when active elsewhere.
      {"\\m\\020a1.mov", {}, {"/m/020c1.mov", "/m/010c2.mov", "/m/030c3.mov"}},
      // The playlist shows sh030 first, then sh020: sh030 is before it, sh010 after.
      {"/m/020c2.mov", {"/m/030c3.mov", "/m/020c2.mov"}, {"/m/020a1.mov", "/m/020c1.mov", "/m/030c3.mov",
                                                          "/m/010c2.mov"}},
      // First shot of the order: only the next one.
      {"/m/010c1.mov", {}, {"/m/010c2.mov", "/m/020a1.mov", "/m/020c1.mov"}},
      // The only shot of its sequence: the other departments alone.
      {"/m/only1.mov", {}, {"/m/onlyfx.mov"}},
      {"/m/nowhere.mov", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(MatrixNeighbourPathsIn(m, c.shown, c.rows), c.want) << c.shown;
}

}  // namespace
