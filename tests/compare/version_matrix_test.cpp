// Filing rows into the version matrix by the naming rule and the fallback,
// board versions through fake playlist hooks, forgetting a path elsewhere
// and relinking.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "compare/version_matrix.h"

using nlohmann::json;

namespace {

// The matrix is a template over its row type, so a small row with just these members is enough to
// test it.
struct Row {
  std::string path, display_name, version_tag;
  bool is_video = false;
  int32_t duration_frames = 0;
  TrackingMetadata x_tracking;
};
using M = BasicMatrix<Row>;

// The display name is the file name without its folder and its last extension:
// "/s/abc_010_comp_v3.exr" gives "abc_010_comp_v3". Without a slash the search returns npos, and
// npos + 1 wraps to 0, so the whole name is kept.
Row RowOf(const std::string& path, const std::string& tag = "") {
  const size_t slash = path.find_last_of('/');
  std::string name = path.substr(slash + 1);
  name = name.substr(0, name.rfind('.'));
  Row r;
  r.path = path;
  r.display_name = name;
  r.version_tag = tag;
  return r;
}

// Returns the names in stored order, so one comparison covers both content and order.
std::vector<std::string> Names(const BasicMatrixDepartment<Row>& d) {
  std::vector<std::string> out;
  for (const auto& v : d.versions) out.push_back(v.name);
  return out;
}

TEST(MatrixFiling, NamingRuleAndFallbackShots) {
  M m;
  NamingRules rules;
  ShotSteps::CompiledRegex re;
  std::atomic<uint64_t> gen{0};
  // The result tells whether the naming rule read the name, not whether anything was added. The
  // second call with the same path also returns true, though it leaves the generation alone.
  EXPECT_TRUE(IngestRowIntoMatrix(m, RowOf("/s/abc_010_comp_v3.exr"), rules, re, gen, nullptr));
  // operator[] creates what it does not find, so a row filed elsewhere would show up here as an
  // empty department. The size is asserted before the first version is read.
  ASSERT_EQ(m["abc"].shots["010"].departments["comp"].versions.size(), 1u);
  EXPECT_EQ(m["abc"].shots["010"].departments["comp"].versions[0].name, "v3");
  EXPECT_EQ(gen.load(), 1u);
  // The same path twice: one version, no change.
  EXPECT_TRUE(IngestRowIntoMatrix(m, RowOf("/s/abc_010_comp_v3.exr"), rules, re, gen, nullptr));
  EXPECT_EQ(gen.load(), 1u);
  EXPECT_EQ(m["abc"].shots["010"].departments["comp"].versions.size(), 1u);

  // Unversioned names the rule does not read: one shot per folder, counted on.
  const struct {
    const char* path;
    const char* shot;
  } fallback[] = {{"/a/x.mov", "x"}, {"/b/x.mov", "x (b)"}, {"/b2/b/x.mov", "x (b) 2"}, {"/a/shot_v001.mov", "shot_v001"}};
  for (const auto& f : fallback) {
    EXPECT_FALSE(IngestRowIntoMatrix(m, RowOf(f.path), rules, re, gen, nullptr)) << f.path;
    const auto& shots = m["DefaultSeq"].shots;
    ASSERT_TRUE(shots.count(f.shot)) << f.path;
    EXPECT_EQ(shots.at(f.shot).departments.at("Base").versions.back().item.path, f.path);
  }
  // Versioned rows of one shot share its "Base" department.
  IngestRowIntoMatrix(m, RowOf("/a/plate.mov", "v001"), rules, re, gen, nullptr);
  // Another folder but the same shot: with a version tag, the equal names are taken as versions of
  // one thing instead of being split by folder.
  IngestRowIntoMatrix(m, RowOf("/b/plate.mov", "v002"), rules, re, gen, nullptr);
  EXPECT_EQ(Names(m["DefaultSeq"].shots["plate"].departments["Base"]), (std::vector<std::string>{"v001", "v002"}));

  // A rule whose groups outnumber its captures files everything as fallback.
  M w;
  NamingRules wide;
  // The default pattern captures four groups, so group 7 does not exist and the row must take the
  // fallback instead of reading past the match.
  wide.version = 7;
  ShotSteps::CompiledRegex re2;
  EXPECT_FALSE(IngestRowIntoMatrix(w, RowOf("/s/abc_010_comp_v3.exr"), wide, re2, gen, nullptr));
  EXPECT_TRUE(w.count("DefaultSeq"));
}

TEST(MatrixBoard, SpecsAndDepartmentVersions) {
  // Reading specs: defaults, "playlist" off when not here, dropped entries.
  const std::vector<BoardVersionSpec> specs = BoardVersionSpecsFromJson(json::parse(
      R"([{"path": "/p/a.mov"}, 3, {"available": true}, {"available": false, "path": "/p/b.mov", "playlist": true,
          "version": "v7", "version_id": "id7", "active": true}])"));
  // The number is no object, and the available entry has no path to open, so two of the four
  // remain. An entry that is not available may lack a path, as v4 below does.
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0].version, "v01");
  EXPECT_TRUE(specs[0].playlist);
  EXPECT_FALSE(specs[1].playlist);
  EXPECT_TRUE(specs[1].active);
  // A single object is read like an array of one, and a version that is not a string gets the
  // default "v01".
  EXPECT_EQ(BoardVersionSpecsFromJson(json::parse(R"({"path": "/one.mov", "version": 5})"))[0].version, "v01");

  // Plays the playlist: the hooks below read and extend this list, so its content shows which
  // paths were added as rows.
  std::vector<std::string> rows = {"/p/a.mov"};
  std::vector<std::array<std::string, 4>> forgets;
  BoardRowsHooks<Row> h;
  h.normalize_path = [](std::string p) {
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
  };
  h.row_count = [&] { return int(rows.size()); };
  h.row_path = [&](int i) { return rows[size_t(i)]; };
  // A path that cannot be opened adds no row and reports nothing, so the caller can only learn of
  // the failure by looking for the row afterwards.
  h.add_row = [&](const std::string& p) {
    if (p.find("unreadable") == std::string::npos) rows.push_back(p);
  };
  h.row_has_tracking = [](int) { return false; };
  h.set_row_tracking = [](int, const TrackingMetadata&) {};
  h.row_copy = [&](int i) { return RowOf(rows[size_t(i)]); };
  h.board_only_row = [](const BoardVersionSpec& s, const std::string& shot) {
    Row r;
    r.path = s.path;
    r.display_name = s.path.empty() ? shot : RowOf(s.path).display_name;
    r.version_tag = s.version;
    return r;
  };
  M m;
  h.forget_path_elsewhere = [&](const std::string& p, const std::string& s, const std::string& sh,
                                const std::string& d) {
    forgets.push_back({p, s, sh, d});
    // Runs the real removal on the same matrix that is being filled, so filing and forgetting are
    // tested together.
    MatrixForgetPathElsewhereIn(m, p, s, sh, d);
  };
  std::atomic<uint64_t> gen{0};
  // Four cases in one call: a.mov is already a row, c.mov is added as one, the unreadable file
  // fails, and v4 is not here and gets a board-only row. Three versions are filed, and the
  // generation rises by 3.
  TakeDepartmentVersions(m, "sq", "sh", "comp",
                         json::parse(R"([{"path": "/p/a.mov", "version": "v1", "version_id": "i1"},
                                         {"path": "/p/c.mov", "version": "v2", "version_id": "i2", "active": true},
                                         {"path": "/p/unreadable.mov", "version": "v3"},
                                         {"available": false, "version": "v4", "version_id": "i4", "id": "D"}])"),
                         h, gen);
  auto& d = m["sq"].shots["sh"].departments["comp"];
  EXPECT_EQ(Names(d), (std::vector<std::string>{"v1", "v2", "v4"})) << "a row that cannot be added is left out";
  // The second entry carries the active flag and lands at index 1.
  EXPECT_EQ(d.active, 1);
  // The department's id comes from an entry's "id"; "version_id" belongs to the version.
  EXPECT_EQ(d.id, "D");
  EXPECT_EQ(rows, (std::vector<std::string>{"/p/a.mov", "/p/c.mov"}));
  EXPECT_FALSE(d.versions[2].available);
  EXPECT_EQ(gen.load(), 3u);
  // The same id again replaces the version; later specs leave active alone.
  TakeDepartmentVersions(m, "sq", "sh", "comp", json::parse(R"({"version_id": "i4", "available": false, "version": "v4b"})"),
                         h, gen);
  EXPECT_EQ(Names(d), (std::vector<std::string>{"v1", "v2", "v4b"}));
  EXPECT_EQ(d.active, 1);
  // A spec with neither id nor path is always appended.
  TakeDepartmentVersions(m, "sq", "sh", "comp", json::parse(R"({"available": false})"), h, gen);
  TakeDepartmentVersions(m, "sq", "sh", "comp", json::parse(R"({"available": false})"), h, gen);
  EXPECT_EQ(d.versions.size(), 5u);

  // A board version elsewhere takes the path: only the department just filed holds it.
  TakeDepartmentVersions(m, "sq", "sh", "light", json::parse(R"({"path": "/p/c.mov", "version": "L1"})"), h, gen);
  EXPECT_EQ(Names(m["sq"].shots["sh"].departments["comp"]), (std::vector<std::string>{"v1", "v4b", "v01", "v01"}));
  EXPECT_EQ(m["sq"].shots["sh"].departments["comp"].active, 0) << "the active version left: the first is shown";
  EXPECT_EQ(m["sq"].shots["sh"].departments["light"].versions[0].item.path, "/p/c.mov");
}

TEST(MatrixForget, KeepsActiveAndPrunesWhatItEmptied) {
  const auto version = [](const std::string& path) {
    BasicMatrixVersion<Row> v;
    v.name = path;
    v.item.path = path;
    return v;
  };
  M m;
  auto& keep = m["s"].shots["a"].departments["keep"];
  keep.versions = {version("/x"), version("/x")};
  auto& other = m["s"].shots["a"].departments["other"];
  other.versions = {version("/x"), version("/y"), version("/z")};
  // Removing "/x" at index 0 moves "/z" from 2 to 1, and the index has to follow it.
  other.active = 2;  // "/z"
  m["s"].shots["b"].departments["only"].versions = {version("/x")};
  m["t"].shots["c"].departments["only"].versions = {version("/x")};
  // Naming the department is enough to create it. Pruning may only remove what the call itself
  // emptied, so this one has to survive.
  m["t"].shots["d"].departments["empty"];  // empty before: stays
  // Only the path being searched for has its backslashes turned round. A stored path needs forward
  // slashes to be found, which is why this entry outlives both calls.
  m["u"].shots["e"].departments["slash"].versions = {version("C:\\x")};

  // "\x" is turned into "/x" first. The three removed copies are in other, b and c; the two in the
  // kept department are not counted.
  EXPECT_EQ(MatrixForgetPathElsewhereIn(m, "\\x", "s", "a", "keep"), 3);
  EXPECT_EQ(keep.versions.size(), 2u) << "the kept place keeps both copies";
  ASSERT_EQ(other.versions.size(), 2u);
  EXPECT_EQ(other.versions[size_t(other.active)].item.path, "/z") << "the active version stays the shown one";
  EXPECT_FALSE(m["s"].shots.count("b")) << "an emptied shot goes";
  EXPECT_TRUE(m.count("t"));
  EXPECT_FALSE(m["t"].shots.count("c"));
  EXPECT_TRUE(m["t"].shots.count("d"));
  EXPECT_EQ(MatrixForgetPathElsewhereIn(m, "C:/x", "s", "a", "keep"), 0) << "stored backslashes are compared as they are";

  // A version located by id, the first in key order.
  m["a"].shots["z"].departments["d"].versions = {version("/p")};
  m["a"].shots["z"].departments["d"].versions[0].id = "dup";
  m["b"].shots["y"].departments["d"].versions = {version("/q")};
  m["b"].shots["y"].departments["d"].versions[0].id = "dup";
  std::string seq, shot;
  ASSERT_NE(MatrixLocateVersionIn(m, "dup", &seq, &shot), nullptr);
  EXPECT_EQ(seq, "a");
  EXPECT_EQ(shot, "z");
  // Most versions in this matrix have no id, so an empty query must be refused before it matches
  // one of them.
  EXPECT_EQ(MatrixLocateVersionIn(m, "", &seq), nullptr);
}

TEST(MatrixRelink, RetargetsOrRemovesAndPrunes) {
  const auto version = [](const std::string& name, const std::string& path) {
    BasicMatrixVersion<Row> v;
    v.name = name;
    v.id = "id-" + name;
    v.item.path = path;
    return v;
  };
  M m;
  auto& d = m["s"].shots["a"].departments["comp"];
  d.versions = {version("v1", "/old/v1.mov"), version("v2", "/old/v2.mov")};
  d.active = 1;
  EXPECT_FALSE(RelinkVersionTable(m, "/nowhere.mov", RowOf("/new/v1.mov")));
  // The entry is changed in place: path and row are new, while its id, its index and the
  // department's active index stay.
  EXPECT_TRUE(RelinkVersionTable(m, "/old/v2.mov", RowOf("/new/v2.mov")));
  EXPECT_EQ(d.versions[1].item.path, "/new/v2.mov");
  EXPECT_EQ(d.versions[1].id, "id-v2");
  EXPECT_EQ(d.active, 1);
  // Relinking onto a path already held removes the old entry.
  m["t"].shots["b"].departments["x"].versions = {version("v9", "/old/v9.mov")};
  // The target path now exists under "s" and the old path under "t". Retargeting the old entry
  // would leave the file in the matrix twice, so it is removed, and the places it empties go with
  // it up to the sequence.
  m["s"].shots["a"].departments["comp"].versions.push_back(version("v9b", "/new/v9.mov"));
  EXPECT_TRUE(RelinkVersionTable(m, "/old/v9.mov", RowOf("/new/v9.mov")));
  EXPECT_FALSE(m.count("t")) << "the emptied department, shot and sequence go";
}

TEST(MatrixEvents, MediaRequestEvent) {
  TrackingMetadata t;
  t.version_id = "V1";
  // The id passed in and the one in the tracking data differ on purpose: the event's version_id
  // has to be "id3", not "V1".
  const json e = MediaRequestEvent("sq", "sh", "comp", "v3", "id3", 1, t);
  EXPECT_EQ(e["event"], "media-request");
  EXPECT_EQ(e["track"], "B");
  EXPECT_EQ(MediaRequestEvent("sq", "sh", "comp", "v3", "id3", 2, t)["track"], "A");
  // Only slot 1 is reported as B; other values tried here, even -1, come out as A.
  EXPECT_EQ(MediaRequestEvent("sq", "sh", "comp", "v3", "id3", -1, t)["track"], "A");
  EXPECT_EQ(e["version_id"], "id3");
  EXPECT_TRUE(e["x_tracking"].is_object());
}

}  // namespace
