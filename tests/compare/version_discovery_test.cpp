// Reading file names with the naming rule, planning where a shot's other
// versions lie, listing real folder trees, the scanner's worker, and the
// filing of found versions into a department.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "compare/version_discovery.h"

namespace fs = std::filesystem;
using namespace VersionDiscovery;

namespace {

// The filing test fills this by position as path, display name and tag, so the order of the first
// three members matters.
struct Row {
  std::string path, display_name, version_tag;
  bool is_video = false;
  int32_t duration_frames = 0;
};

const NamingRule kRule = RuleOf(NamingRules{});
// Built from kRule, so it has to stay below it: globals in one source file are initialised in the
// order of their definitions.
const std::regex kRe(kRule.regex, std::regex::ECMAScript);

std::string Tree(const std::string& name) {
  const fs::path p = fs::temp_directory_path() / ("vp_disc_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

// Creates the parent folders first, since opening a stream does not. The content is irrelevant;
// the listing goes by names.
void Touch(const std::string& p) {
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream(p) << "x";
}

TEST(VersionNames, ReadFileNameAndFolderNumbers) {
  // The tail is what follows the version, in lower case and with each run of digits replaced by
  // "#". Frames 1001 and 1002 of one sequence therefore share ".#.exr", while a movie of the same
  // version has ".mov". The shot, department and version keep the case they have in the name.
  const struct {
    const char* file;
    bool ok;
    const char* shot;
    const char* dept;
    const char* version;
    int32_t number;
    const char* tail;
  } cases[] = {
      {"sq010_sh0040_comp_v003.exr", true, "sh0040", "comp", "v003", 3, ".exr"},
      {"sq010_sh0040_comp_v003.1001.exr", true, "sh0040", "comp", "v003", 3, ".#.exr"},
      {"SQ010_SH0040_COMP_v12.MOV", true, "SH0040", "COMP", "v12", 12, ".mov"},
      {"abc_010_comp_v3_final2.exr", true, "010", "comp", "v3", 3, "_final#.exr"},
      {"shot_v001.mov", false, "", "", "", -1, ""},         // no department: the rule does not read it
      {"sq010_sh0040_comp_V003.exr", false, "", "", "", -1, ""},  // the rule's "v" is lower case
      {"sq010_sh0040_comp.exr", false, "", "", "", -1, ""},
  };
  for (const auto& c : cases) {
    const ReadName r = ReadFileName(c.file, kRe, kRule);
    EXPECT_EQ(r.ok, c.ok) << c.file;
    EXPECT_EQ(r.shot, c.shot) << c.file;
    EXPECT_EQ(r.department, c.dept) << c.file;
    EXPECT_EQ(r.version, c.version) << c.file;
    EXPECT_EQ(r.number, c.number) << c.file;
    EXPECT_EQ(r.tail, c.tail) << c.file;
  }
  // A rule whose group numbers exceed its groups reads nothing.
  NamingRule wide = kRule;
  // The default pattern has four groups, so 9 points past the match and must be rejected before it
  // is used as an index.
  wide.version = 9;
  EXPECT_FALSE(ReadFileName("sq010_sh0040_comp_v003.exr", kRe, wide).ok);

  // The last usable token counts: "v2_v5" gives 5. A number above 1000000000 is passed over, so
  // "v2_v1000000001" falls back to 2. A letter directly before the "v" or directly after the
  // digits spoils the token.
  const struct {
    const char* name;
    int32_t number;
  } folders[] = {{"v003", 3},  {"shot_v12", 12}, {"v2_v5", 5},   {"version", -1}, {"abcv2", -1},
                 {"v3b", -1},  {"v3_final", 3},  {"v3.1", 3},    {"v", -1},       {"V07", 7},
                 {"v1000000001", -1}, {"v2_v1000000001", 2}};
  for (const auto& f : folders) EXPECT_EQ(FolderVersionNumber(f.name), f.number) << f.name;

  // A slash is added unless the folder already ends in one of either kind. An empty folder
  // therefore turns into the root, "/b".
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinPath("", "b"), "/b");
}

TEST(VersionPlans, WhereToLook) {
  // The search starts one level up only when the folder's number equals the file's. v003 holding a
  // v003 file gives the shot folder, while v002 holding a v003 file is treated as an ordinary
  // folder and becomes the root itself. Backslashes come out as forward slashes, and "/" and "C:/"
  // keep their final slash. A bare name and a URL give no plan.
  const struct {
    const char* path;
    bool ok;
    const char* root;
    bool in_version_folder;
  } cases[] = {
      {"/show/sh0040/v003/sq010_sh0040_comp_v003.exr", true, "/show/sh0040", true},
      {"/show/sh0040/v002/sq010_sh0040_comp_v003.exr", true, "/show/sh0040/v002", false},
      {"/show/sq010_sh0040_comp_v003.exr", true, "/show", false},
      {"/sq010_sh0040_comp_v003.exr", true, "/", false},
      {"C:/sq010_sh0040_comp_v003.exr", true, "C:/", false},
      {"C:\\v003\\sq010_sh0040_comp_v003.exr", true, "C:/", true},
      {"sq010_sh0040_comp_v003.exr", false, "", false},
      {"http://host/sq010_sh0040_comp_v003.exr", false, "", false},
      {"/show/plate.exr", false, "", false},
  };
  for (const auto& c : cases) {
    const Plan p = PlanFor(c.path, kRe, kRule);
    EXPECT_EQ(p.ok, c.ok) << c.path;
    EXPECT_EQ(p.root, c.root) << c.path;
    EXPECT_EQ(p.in_version_folder, c.in_version_folder) << c.path;
  }
  const Plan p = PlanFor("/show/sq010_sh0040_comp_v003.exr", kRe, kRule);
  // The key joins root, sequence, shot and department by newlines. The version is left out, so two
  // versions of one shot in the same place get equal keys.
  EXPECT_EQ(p.key, "/show\nsq010\nsh0040\ncomp");
}

TEST(VersionListing, FlatFoldersSequencesAndVersionFolders) {
  const std::string flat = Tree("flat");
  // Frame runs of v001 and v002 beside a v003 frame; a movie of v002 (other
  // tail); another shot; a folder named like a version.
  for (int f = 1001; f <= 1010; ++f) {
    Touch(flat + "/sq_sh_comp_v001." + std::to_string(f) + ".exr");
    Touch(flat + "/sq_sh_comp_v002." + std::to_string(f) + ".exr");
  }
  Touch(flat + "/sq_sh_comp_v003.1001.exr");
  Touch(flat + "/sq_sh_comp_v002.mov");
  Touch(flat + "/sq_other_comp_v004.1001.exr");
  // Its name fits the plan's shot and tail, so only the check for a regular file keeps it out.
  fs::create_directories(flat + "/sq_sh_comp_v005.1001.exr");
  Plan plan = PlanFor(flat + "/sq_sh_comp_v003.1001.exr", kRe, kRule);
  ASSERT_TRUE(plan.ok);
  std::vector<FoundVersion> found = ListVersions(plan, [] { return false; });
  // Of all the entries only v001 and v002 remain: v003 is the version the plan came from, the
  // movie's tail ".mov" differs from ".#.exr", and the other shot does not match.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].version, "v001");
  EXPECT_EQ(found[0].path, flat + "/sq_sh_comp_v001.1001.exr") << "the smallest path stands for the frames";
  EXPECT_EQ(found[1].number, 2);
  EXPECT_EQ(found[1].path, flat + "/sq_sh_comp_v002.1001.exr");

  // Sibling version folders; files straight in the shot folder are ignored.
  const std::string shot = Tree("folders");
  Touch(shot + "/v001/sq010_sh0040_comp_v001.exr");
  Touch(shot + "/v002/sq010_sh0040_comp_v002.exr");
  Touch(shot + "/v003/sq010_sh0040_comp_v003.exr");
  Touch(shot + "/sq010_sh0040_comp_v004.exr");
  Touch(shot + "/v005");  // a file named like a version folder
  plan = PlanFor(shot + "/v003/sq010_sh0040_comp_v003.exr", kRe, kRule);
  ASSERT_TRUE(plan.in_version_folder);
  found = ListVersions(plan, [] { return false; });
  // v003 is the plan's own version, v004 lies outside a version folder, and v005 is a file, so two
  // are left.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, shot + "/v001/sq010_sh0040_comp_v001.exr");
  EXPECT_EQ(found[1].path, shot + "/v002/sq010_sh0040_comp_v002.exr");

  // A stop request ends the listing with what it has.
  int asked = 0;
  // The first question is answered with no and later ones with yes, so the listing is cut short
  // after it has begun.
  found = ListVersions(plan, [&] { return ++asked > 1; });
  EXPECT_LT(found.size(), 2u);
  // A vanished folder contributes nothing.
  fs::remove_all(shot);
  EXPECT_TRUE(ListVersions(plan, [] { return false; }).empty());
  fs::remove_all(flat);
}

TEST(VersionListing, KeepsTheHighest256) {
  const std::string dir = Tree("many");
  for (int v = 1; v <= 300; ++v) Touch(dir + "/sq_sh_comp_v" + std::to_string(v) + ".exr");
  // The plan comes from v1, which is left out of its own results, so 299 candidates compete for
  // 256 places. The highest ones run from 300 - 255 = 45 up to 300, in ascending order. The
  // unpadded names also show that numbers are compared, since as text "v10" would sort before
  // "v2".
  const Plan plan = PlanFor(dir + "/sq_sh_comp_v1.exr", kRe, kRule);
  const std::vector<FoundVersion> found = ListVersions(plan, [] { return false; });
  ASSERT_EQ(found.size(), 256u);
  EXPECT_EQ(found.front().number, 45);
  EXPECT_EQ(found.back().number, 300);
  fs::remove_all(dir);
}

TEST(VersionScanner, WorkerFinishesAndAnAbandonedOneStaysSafe) {
  Scanner sc;
  std::atomic<int> woke{0};
  sc.on_done = [&woke] { woke.fetch_add(1); };
  sc.list_folder = nullptr;
  // Holds the worker inside list until the test has given up the job; without it the worker could
  // finish before the job is abandoned.
  std::atomic<bool> release{false};
  sc.list = [&release](const Plan& p, const std::function<bool()>&) {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::vector<FoundVersion>{{"v002", 2, p.path + "2"}};
  };
  sc.pending = PlanFor("/show/sq_sh_comp_v001.exr", kRe, kRule);
  sc.Start(0.0);
  EXPECT_FALSE(sc.pending.ok) << "the pending plan went to the job";
  ASSERT_TRUE(sc.job);
  EXPECT_EQ(sc.running->load(), 1);
  auto job = sc.job;
  // Both shares held by the test must be gone before the release, so that from here on only the
  // worker's own share keeps the job alive.
  sc.job.reset();  // abandoned: the worker keeps its own share
  job.reset();
  release.store(true);
  // One deadline covers the waits below, so a worker that never finishes makes the test fail
  // instead of hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sc.running->load() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(sc.running->load(), 0);
  // Waited for separately, because the running count may reach zero before the callback has been
  // made.
  while (woke.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(woke.load(), 1);

  // release is still true, so this second listing returns at once.
  sc.pending = PlanFor("/show/sq_sh_comp_v001.exr", kRe, kRule);
  sc.Start(1.0);
  job = sc.job;
  while (!job->done.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // found belongs to the worker until done is set; reading it earlier would race with the write.
  ASSERT_TRUE(job->done.load());
  ASSERT_EQ(job->found.size(), 1u);
  EXPECT_EQ(job->found[0].version, "v002");
  EXPECT_EQ(sc.starts, 2u);
}

TEST(VersionFiling, FoundVersionsGoInByNumber) {
  using Dept = BasicMatrixDepartment<Row>;
  const auto make = [](const FoundVersion& f) { return Row{f.path, "sh", f.version}; };
  // The id defaults to empty, which marks a version that did not come from the board.
  const auto version = [](const char* name, const char* path, const char* id = "") {
    BasicMatrixVersion<Row> v;
    v.name = name;
    v.id = id;
    v.item.path = path;
    return v;
  };
  const auto names = [](const Dept& d) {
    std::vector<std::string> out;
    for (const auto& v : d.versions) out.push_back(v.name);
    return out;
  };
  // Between 1 and 3; the active version (3) keeps its place.
  Dept d;
  d.versions = {version("v001", "/a1"), version("v003", "/a3")};
  // Index 1 is v003. Filing v002 in front of it shifts it, so the index has to become 2 to keep
  // showing the same version.
  d.active = 1;
  EXPECT_EQ(FileIntoDepartment(d, {{"v002", 2, "/a2"}}, make), 1);
  EXPECT_EQ(names(d), (std::vector<std::string>{"v001", "v002", "v003"}));
  EXPECT_EQ(d.active, 2);
  // Into an empty department, then by number; -1 stays -1.
  Dept e;
  e.active = -1;
  // Given highest first on purpose: the place comes from the number, not from the order of
  // arrival.
  EXPECT_EQ(FileIntoDepartment(e, {{"v004", 4, "/b4"}, {"v002", 2, "/b2"}}, make), 2);
  EXPECT_EQ(names(e), (std::vector<std::string>{"v002", "v004"}));
  EXPECT_EQ(e.active, -1);
  // Known numbers and known paths are skipped; unnumbered labels do not block.
  const struct {
    // The disk offers number 2 at "/c2". "V002" and "2" both read as 2 and block it, and "final"
    // blocks it by holding the same path. "v002b" and a number above the limit read as no number,
    // so the version is filed beside them.
    const char* label;
    const char* path;
    int filed;
  } skips[] = {{"V002", "/x", 0}, {"2", "/x", 0}, {"v002b", "/x", 1}, {"final", "/c2", 0}, {"v1000000002", "/x", 1}};
  for (const auto& s : skips) {
    Dept k;
    k.versions = {version(s.label, s.path)};
    EXPECT_EQ(FileIntoDepartment(k, {{"v002", 2, "/c2"}}, make), s.filed) << s.label;
  }
  // Active 0 and a version inserted at 0: active follows to 1.
  Dept f;
  f.versions = {version("v005", "/f5")};
  EXPECT_EQ(FileIntoDepartment(f, {{"v001", 1, "/f1"}}, make), 1);
  EXPECT_EQ(f.active, 1);
  EXPECT_EQ(f.versions[0].item.path, "/f1");
  // A department with a board version takes nothing from the disk.
  Dept board;
  // The non-empty id alone makes this a board version and closes the department to files found on
  // disk, even with a new number.
  board.versions = {version("v001", "/g1", "id-1")};
  EXPECT_EQ(FileIntoDepartment(board, {{"v002", 2, "/g2"}}, make), 0);
  EXPECT_EQ(board.versions.size(), 1u);
}

}  // namespace
