/*
 * Checks how the versions of one shot become a short list of named steps. FindAll merges a matrix
 * shot's departments and matching playlist rows into a Found list, with versions sorted and a
 * default picked in each step. Select then cuts that list to the steps to show and marks the one
 * the current row belongs to, and ToJson writes the result out. ShotOf builds the input from short
 * strings, while Names and VersionNames flatten the output so that a whole order can be compared
 * at once.
 */
#include "compare/steps/shot_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ShotSteps;

namespace {

// A matrix shot with departments and versions; each department's last
// version is the one its board shows.
MatrixShot ShotOf(const std::vector<std::string>& versions) {
  MatrixShot shot;
  for (const std::string& v : versions) {
    // The text before the slash is the department and the rest is the version, so "comp/v001"
    // gives the path /show/seq010/sh020/comp/v001/sh020_comp_v001.mov.
    const std::string dept = v.substr(0, v.find('/'));
    const std::string name = v.substr(v.find('/') + 1);
    MatrixDepartment& d = shot.departments[dept];
    d.versions.push_back({name, "/show/seq010/sh020/" + v + "/sh020_" + dept + "_" + name + ".mov", true});
    // Set again after each push, so it ends on the index of the last version given for that
    // department.
    d.active = static_cast<std::int32_t>(d.versions.size()) - 1;
  }
  return shot;
}

std::vector<std::string> Names(const Found& f) {
  std::vector<std::string> out;
  for (const ShotStep& s : f) out.push_back(s.name);
  return out;
}

// The department stays in the text because a merged step can hold versions from several of them.
std::vector<std::string> VersionNames(const ShotStep& s) {
  std::vector<std::string> out;
  for (const StepVersion& v : s.versions) out.push_back(v.department + ":" + v.name);
  return out;
}

}  // namespace

// "comp" and "cmp" are two departments but one step, Comp. Steps with a known place come first,
// and "paint" and "zdraw", which have none, follow by name with their spelling kept.
TEST(ShotStepsFinder, MatrixShotGivesStepsInStepOrderWithSynonymsMerged) {
  MatrixShot shot = ShotOf({"comp/v001", "comp/v002", "cmp/v003", "Lighting/v001", "paint/v001", "zdraw/v004",
                            "anim/v003"});
  // A department without versions adds nothing.
  shot.departments["empty"];
  const Params p;
  const Found f = FindAll(&shot, "sh020", {}, p);
  EXPECT_EQ(Names(f), (std::vector<std::string>{"Anim", "Lighting", "Comp", "paint", "zdraw"}));
  // The merged versions are ordered by number across departments, so cmp's v003 follows comp's
  // v002.
  EXPECT_EQ(VersionNames(f[2]), (std::vector<std::string>{"comp:v001", "comp:v002", "cmp:v003"}));
  // The board shows each department's last version.
  EXPECT_TRUE(f[2].versions[1].board_active);
  // Each department has its own active version, so a merged step can hold more than one that is on
  // the board.
  EXPECT_TRUE(f[2].versions[2].board_active);
  EXPECT_FALSE(f[2].versions[0].board_active);
  // No version is in the playlist: the default is the last numbered available one.
  EXPECT_EQ(f[2].default_version, 2);
  EXPECT_EQ(f[2].versions[2].number, 3);
  EXPECT_NE(f[2].versions[2].path.find("cmp/v003/"), std::string::npos);
}

// A version number is an optional v or V and then digits up to the end, with 1000000000 as the
// largest value. Everything else gives -1: no digits, a trailing letter, a sign or a larger
// number. Leading zeros are dropped, so "v012" is 12.
TEST(ShotStepsFinder, VersionNumbers) {
  struct Case {
    const char* name;
    int number;
  } cases[] = {{"v003", 3}, {"V7", 7}, {"12", 12}, {"v012", 12}, {"", -1}, {"v", -1}, {"V", -1}, {"v3a", -1},
               {"final", -1}, {"v1000000000", 1000000000}, {"v1000000001", -1}, {"99999999999999", -1}, {"v-1", -1}};
  for (const Case& c : cases) EXPECT_EQ(VersionNumber(c.name), c.number) << c.name;
}

TEST(ShotStepsFinder, OrderingRanksAliasesAndUnknownSteps) {
  MatrixShot shot;
  for (const char* d : {"comp", "cmp", "Lighting", "paint", "Blocking", "fx"})
    shot.departments[d].versions.push_back({"v001", std::string("/m/") + d + ".mov", true});
  Params p;
  EXPECT_EQ(Names(FindAll(&shot, "", {}, p)), (std::vector<std::string>{"Lighting", "FX", "Comp", "Blocking", "paint"}));
  // A given step_order replaces the built-in one: FX loses its rank and falls between Blocking and
  // paint by name. The entries go through the synonyms as well, so "cmp" ranks Comp.
  p.step_order = {"cmp", "lighting"};
  EXPECT_EQ(Names(FindAll(&shot, "", {}, p)), (std::vector<std::string>{"Comp", "Lighting", "Blocking", "FX", "paint"}));
  // The order that takes precedence over the file's.
  p.order = {"paint"};
  EXPECT_EQ(Names(FindAll(&shot, "", {}, p)).front(), "paint");
}

// A row whose version the matrix holds only lends it its row index. Another row becomes a version
// of its own if its shot matches, ignoring case and outer spaces, and it names a step.
TEST(ShotStepsFinder, RowsJoinTheMatrixOnceAndOnlyForTheirShot) {
  MatrixShot shot;
  shot.departments["comp"].versions.push_back({"v001", "/m/sh020_comp_v001.mov", true});
  const std::vector<Row> rows = {
      {"/m/sh020_comp_v001.mov", "sh020", "comp", "v001"},  // held by the matrix
      {"/m/sh020_anim_v002.mov", " SH020 ", "animation", "v002"},
      {"/m/sh030_anim_v001.mov", "sh030", "anim", "v001"},
      {"/m/sh020_x.mov", "sh020", "", "v009"},  // no step name
  };
  const Params p;
  const Found f = FindAll(&shot, "sh020", rows, p);
  ASSERT_EQ(Names(f), (std::vector<std::string>{"Anim", "Comp"}));
  ASSERT_EQ(f[0].versions.size(), 1u);
  // This is the index in rows, not a count of the rows taken. The department is empty because the
  // version did not come from the matrix.
  EXPECT_EQ(f[0].versions[0].playlist_row, 1);
  EXPECT_EQ(f[0].versions[0].department, "");
  ASSERT_EQ(f[1].versions.size(), 1u);
  EXPECT_EQ(f[1].versions[0].playlist_row, 0);
  // With no shot name no row is taken.
  EXPECT_EQ(Names(FindAll(&shot, " ", rows, p)), (std::vector<std::string>{"Comp"}));
  EXPECT_TRUE(FindAll(nullptr, "", rows, p).empty());
}

// Numbered versions sort by value, so v010 comes after v3, and names without a number go last. The
// expected default is an index into that sorted list, not into the order given.
TEST(ShotStepsFinder, VersionSortAndDefaults) {
  struct Case {
    std::vector<MatrixVersion> versions;
    std::vector<int> rows;  // playlist row of each version by name order given, -1 none
    int rule;
    bool prefer_available;
    std::vector<std::string> sorted;
    int default_version;
  } cases[] = {
      {{{"v010", "/a", true}, {"v2", "/b", true}, {"final", "/c", true}, {"v3", "/d", true}},
       {},
       0,
       true,
       {"v2", "v3", "v010", "final"},
       2},
      // Rule 0: nothing in the playlist and nothing available: the last numbered one.
      {{{"v1", "/a", false}, {"v2", "/b", false}, {"temp", "/c", false}}, {}, 0, true, {"v1", "v2", "temp"}, 1},
      // Rule 0: the last numbered one available beats a later one that is not.
      {{{"v1", "/a", true}, {"v2", "/b", false}}, {}, 0, true, {"v1", "v2"}, 0},
      {{{"v1", "/a", true}, {"v2", "/b", false}}, {}, 0, false, {"v1", "v2"}, 1},
      // Rule 0: a version in the playlist wins over later ones.
      {{{"v1", "/a", true}, {"v2", "/b", true}, {"v3", "/c", true}}, {-1, 0, -1}, 0, true, {"v1", "v2", "v3"}, 1},
      // Rule 2: the board's own version.
      {{{"v1", "/a", true}, {"v2", "/b", true}}, {}, 2, true, {"v1", "v2"}, 0},
      {{{"v1", "/a", true}, {"v2", "/b", true}}, {0, -1}, 1, true, {"v1", "v2"}, 1},
  };
  for (const Case& c : cases) {
    MatrixShot shot;
    MatrixDepartment& d = shot.departments["comp"];
    d.versions = c.versions;
    // Pins the board to the first version given, so rule 2 gives 0 where the last version would be
    // 1.
    d.active = 0;
    std::vector<Row> rows;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      if (c.rows[i] < 0) continue;
      // Each case names one row at most, so this resize drops no row filled earlier.
      rows.resize(static_cast<std::size_t>(c.rows[i]) + 1);
      // The row's shot is "x" and FindAll gets an empty shot name, so the row cannot be added as a
      // version. It can only mark the one the matrix already holds.
      rows[static_cast<std::size_t>(c.rows[i])] = {c.versions[i].path, "x", "comp", c.versions[i].name};
    }
    Params p;
    p.default_version_rule = c.rule;
    p.prefer_available = c.prefer_available;
    const Found f = FindAll(&shot, "", rows, p);
    ASSERT_EQ(f.size(), 1u);
    std::vector<std::string> sorted;
    for (const StepVersion& v : f[0].versions) sorted.push_back(v.name);
    EXPECT_EQ(sorted, c.sorted);
    EXPECT_EQ(f[0].default_version, c.default_version) << c.sorted.front() << " rule " << c.rule;
  }
}

// The last entry is available but has no number, so it is passed over in both calls. Version 2 is
// the latest, yet preferring available media falls back to version 1. An empty list gives -1.
TEST(ShotStepsFinder, LatestIndexPrefersAvailable) {
  std::vector<StepVersion> v(3);
  v[0].number = 1, v[0].available = true;
  v[1].number = 2, v[1].available = false;
  v[2].number = -1, v[2].available = true;
  EXPECT_EQ(detail::LatestIndex(v, true), 0);
  EXPECT_EQ(detail::LatestIndex(v, false), 1);
  EXPECT_EQ(detail::LatestIndex({}, true), -1);
}

TEST(ShotStepsFinder, SelectKeepsTheCurrentStepShown) {
  Found f;
  for (int i = 0; i < 6; ++i) {
    ShotStep s{"S" + std::to_string(i), {}, 0};
    StepVersion a, b;
    a.name = "v1", a.number = 1, a.path = "/s" + std::to_string(i) + "a";
    b.name = "v2", b.number = 2, b.path = "/s" + std::to_string(i) + "b";
    // Only the second version of S5 carries row 7, which puts the current step beyond the four
    // shown by default.
    b.playlist_row = i == 5 ? 7 : -1;
    s.versions = {a, b};
    f.push_back(s);
  }
  Params p;
  // S5 would be cut off as the sixth step, so it takes the last of the four places. Its default
  // moves from 0 to 1, the version that is in row 7.
  Result r = Select(f, 7, "", p);
  ASSERT_EQ(r.steps.size(), 4u);
  EXPECT_EQ(r.steps[3].name, "S5");
  EXPECT_EQ(r.found, 6);
  EXPECT_EQ(r.hidden, 2);
  EXPECT_EQ(r.current_step, 3);
  EXPECT_EQ(r.steps[3].default_version, 1);
  // Found by path as well.
  r = Select(f, 99, "/s1a", p);
  EXPECT_EQ(r.current_step, 1);
  EXPECT_EQ(r.steps[1].default_version, 0);
  // Without a row: nothing current, defaults as found.
  r = Select(f, -1, "/s1a", p);
  EXPECT_EQ(r.current_step, -1);
  EXPECT_EQ(r.steps[1].default_version, 0);
  p.max_steps = 40;
  EXPECT_EQ(Select(f, -1, "", p).steps.size(), 6u);
  // A limit of 0 still shows one step.
  p.max_steps = 0;
  EXPECT_EQ(Select(f, -1, "", p).steps.size(), 1u);
  const nlohmann::json empty = ToJson(Select({}, 3, "", p));
  EXPECT_EQ(empty, (nlohmann::json{{"steps", nlohmann::json::array()}, {"found", 0}, {"hidden", 0}, {"current_step", -1}}));
  // Fresh Params are needed here, since p still has a limit of 0.
  const nlohmann::json j = ToJson(Select(f, 7, "", Params{}));
  EXPECT_EQ(j["steps"][3]["versions"][1]["playlist_row"], 7);
  EXPECT_EQ(j["steps"][3]["versions"][1]["path"], "/s5b");
  EXPECT_EQ(j["hidden"], 2);
}

// A synonym is looked up by its folded name. A name without one is trimmed but keeps its case, as
// "Paint" does.
TEST(ShotStepsFinder, FoldAndCanonicalNames) {
  const auto syn = DefaultSynonyms();
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"CMP", "Comp"}, {" compositing\t", "Comp"}, {"  Paint ", "Paint"}, {"lgt", "Lighting"},
               {"Story", "Animatic"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(CanonicalName(c.in, syn), c.out) << c.in;
  // Only ASCII letters are lowered; the bytes of Ü pass through unchanged.
  EXPECT_EQ(Fold(" \tAbC_Ü "), "abc_Ü");
}
