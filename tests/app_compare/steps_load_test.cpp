/*
 * Loads playlists from small files written to a temporary folder and builds a stack of steps from
 * them. StepsReadPlaylistFile turns one file into a step with rows, name and source, or returns
 * false with an error text that names the file. StepsBuildJob works a level higher: it takes a
 * list of specs, each with inline rows, the current step or a playlist file, and returns either
 * the stack or the error.
 */
#include "app/compare/steps_load.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The process id keeps test processes running side by side apart. Tests within one process share
// the path, so each must remove the folder before the next one starts.
struct Folder {
  fs::path dir = fs::temp_directory_path() / ("vp_steps_load_" + std::to_string(::getpid()));
  Folder() { fs::create_directories(dir); }
  ~Folder() { fs::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& text) const {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is handed out.
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
};

}  // namespace

// Rows without a path keep their place as empty ones, but a list with no path at all is refused.
// The step name comes from the media names, as "shots.CSV" gives "Layout" through its "lay" file;
// when they tell nothing, as with "/x/a.mov", the file's own name is used.
TEST(StepsPlaylistFiles, ReadByKindWithTheirRefusals) {
  Folder f;
  const auto syn = ShotSteps::DefaultSynonyms();
  const std::string media = f.Write("sh010_lay_v001.mov", "x");
  struct Case {
    const char* file;
    std::string text;
    bool ok;
    std::string error;  // "{}" stands for the file's path
    std::vector<std::string> rows;
    const char* name;
  } cases[] = {
      {"lay.json", R"({"playlist":[{"path":")" + media + R"("},{"title":"gap"},{"path":"/x/sh020_lay.mov"}]})", true, "",
       {media, "", "/x/sh020_lay.mov"}, "Layout"},
      {"noext", R"({"playlist":[{"path":"/x/a.mov"}]})", true, "", {"/x/a.mov"}, "noext"},
      {"bad.json", "{not json", false, "no \"playlist\" rows in {}", {}, ""},
      {"none.json", R"({"playlist":[{"title":"a"},{}]})", false, "{} names no media", {}, ""},
      {"rows.json", R"({"rows":[]})", false, "no \"playlist\" rows in {}", {}, ""},
      {"shots.CSV", "path\n" + media + "\n", true, "", {media}, "Layout"},
  };
  for (const Case& c : cases) {
    const std::string path = f.Write(c.file, c.text);
    StepsStack::Step step;
    std::string error;
    const bool ok = StepsReadPlaylistFile(path, "", syn, step, error);
    EXPECT_EQ(ok, c.ok) << c.file << ": " << error;
    std::string want = c.error;
    // The path depends on the temporary folder, so it is filled in at run time.
    if (const std::size_t at = want.find("{}"); at != std::string::npos) want.replace(at, 2, path);
    EXPECT_EQ(error, want) << c.file;
    if (!ok) continue;
    std::vector<std::string> rows;
    for (const auto& r : step.rows) rows.push_back(r.path);
    EXPECT_EQ(rows, c.rows) << c.file;
    EXPECT_EQ(step.name, c.name) << c.file;
    EXPECT_EQ(step.source, path) << c.file;
  }
  StepsStack::Step step;
  std::string error;
  const std::string missing = (f.dir / "missing.otio").string();
  EXPECT_FALSE(StepsReadPlaylistFile(missing, "", syn, step, error));
  EXPECT_EQ(error, "cannot read " + missing);
  // A folder where a file is expected.
  EXPECT_FALSE(StepsReadPlaylistFile(f.dir.string(), "", syn, step, error));
  // Finding the text at position 0 is a prefix test; what follows the path is left open.
  EXPECT_EQ(error.rfind("cannot read " + f.dir.string(), 0), 0u) << error;
  // The size limit: exactly 64 MiB is read, one byte more is refused.
  const std::string big = (f.dir / "big.json").string();
  { std::ofstream(big, std::ios::binary) << std::string(67108865, ' '); }
  EXPECT_FALSE(StepsReadPlaylistFile(big, "", syn, step, error));
  EXPECT_EQ(error, big + " is larger than 64 MiB");
  // Now at the limit, the file of blanks passes the size check and fails on its missing rows
  // instead, which shows that it was read.
  fs::resize_file(big, 67108864);
  EXPECT_FALSE(StepsReadPlaylistFile(big, "", syn, step, error));
  EXPECT_EQ(error, "no \"playlist\" rows in " + big);
  // The given name is kept as given.
  const std::string named = f.Write("n.json", R"({"playlist":[{"path":"/x/a.mov"}]})");
  ASSERT_TRUE(StepsReadPlaylistFile(named, " Mine ", syn, step, error));
  EXPECT_EQ(step.name, " Mine ");
}

TEST(StepsPlaylistFiles, BuildJobAppliesWholeOrReportsTheFirstFault) {
  Folder f;
  const auto syn = ShotSteps::DefaultSynonyms();
  const std::string list = f.Write("comp.json", R"({"playlist":[{"path":"/x/sh010_comp.mov"},{"path":"/x/sh020_comp.mov"}]})");
  StepsStack::Step current{"Anim", "current", {{"/p/sh010_anim.mov", "a", 10, 1001}}};
  std::vector<StepsIpc::StepSpec> specs(3);
  specs[0].rows = {"/x/sh010_lay.mov"};
  specs[1].current = true;
  specs[2].playlist = list;
  // 9 is the step wanted as current and 7 the serial, which comes back unchanged in the result.
  StepsLoaded r = StepsBuildJob(specs, current, 9, 7, syn);
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_TRUE(r.whole_stack);
  EXPECT_EQ(r.serial, 7u);
  ASSERT_EQ(r.stack.steps.size(), 3u);
  EXPECT_EQ(r.stack.steps[0].name, "Layout");
  EXPECT_EQ(r.stack.steps[0].source, "api");
  EXPECT_EQ(r.stack.steps[2].name, "Comp");
  EXPECT_EQ(r.stack.steps[2].rows.size(), 2u);
  // The clock is the index of the spec marked as current, here the second of three.
  EXPECT_EQ(r.stack.clock, 1);
  EXPECT_EQ(r.stack.current, 1);  // step 9 does not exist: the clock step
  // Only the last spec fails now, and its read error becomes the error of the job.
  specs[2].playlist = (f.dir / "gone.csv").string();
  r = StepsBuildJob(specs, current, 0, 8, syn);
  EXPECT_EQ(r.error, "cannot read " + specs[2].playlist);
}
