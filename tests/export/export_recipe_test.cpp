/*
 * Checks export recipes, which are named lists of outputs, each a preset with overrides, a path
 * and a watermark. One route goes from a recipe to JSON, to a file in a folder and back; another
 * goes from a run request or a command line to one job per clip and output. Between them lie the
 * checks that say why a recipe cannot run yet. Several tests start from the same two-output recipe
 * and bend one field at a time. Messages are compared word for word or by their beginning, so
 * rewording one means changing it here as well.
 */
#include "export/export_recipe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/core/log.h"
#include "export/headless_recipe.h"
#include "vp_test_paths.h"

using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// Calling this wipes the leaf, so a test that needs two folders at once has to use two leaves.
std::string TempDir(const std::string& leaf) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "export_recipe" / leaf;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the next line reads it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The log takes a plain function as its sink, which cannot carry state, so the captured lines have
// to be global. The mutex allows for lines logged from another thread.
std::mutex g_lines_mut;
std::vector<std::string> g_lines;
void Capture(std::string&& line, bool, const char*) {
  std::lock_guard<std::mutex> lock(g_lines_mut);
  g_lines.push_back(std::move(line));
}

// Collects log lines for as long as it lives. Use one at a time: a second one clears the shared
// lines, and the first to go takes the sink away from both.
struct LogCapture {
  LogCapture() {
    {
      std::lock_guard<std::mutex> lock(g_lines_mut);
      // Emptied before the sink is set, so lines of an earlier test are not counted.
      g_lines.clear();
    }
    logdetail::SetConsoleSink(&Capture);
  }
  ~LogCapture() { logdetail::SetConsoleSink(nullptr); }
  std::vector<std::string> With(const std::string& part) const {
    std::lock_guard<std::mutex> lock(g_lines_mut);
    std::vector<std::string> out;
    for (const std::string& l : g_lines)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }
};

// Lays a built-in preset over an empty job and sets the path afterwards, as presets do not fix
// one. The expectation makes a renamed preset show up here instead of as an odd failure later.
RecipeOutput PresetOutput(const char* preset, const std::string& output) {
  RecipeOutput o;
  o.preset = preset;
  EXPECT_TRUE(FindExportPreset(preset, {}, o.job)) << preset;
  o.job.output = output;
  return o;
}

// An output without a preset: everything it fixes has to be kept as overrides.
RecipeOutput PngPlates(const std::string& output) {
  RecipeOutput o;
  o.name = "Plates";
  o.job.format = ExportFormat::Png;
  o.job.output = output;
  return o;
}

// The watermark's default text asks for the recipient, which is why the recipe built from this
// cannot run until one is given.
RecipeOutput WatermarkedJpeg(const std::string& output) {
  RecipeOutput o = PresetOutput("jpg_review", output);
  o.name = "Client stills";
  o.job.watermark.enabled = true;
  return o;
}

// The defaults left alone here matter to the tests: source 0 means the playlist, and start_from is
// on.
ExportRecipe TwoOutputRecipe() {
  ExportRecipe r;
  r.name = "Dailies";
  r.studio = "North Lot";
  r.outputs = {PngPlates("/out/plates/<clip>/"), WatermarkedJpeg("/out/stills/<clip>.####.jpg")};
  return r;
}

}  // namespace

// What is written is what comes back, and only the differences from the
// preset are kept as its overrides.
TEST(ExportRecipe, JsonRoundTripThroughTheFolder) {
  const std::string dir = TempDir("round_trip");
  ExportRecipe r = TwoOutputRecipe();
  r.source = 1;
  r.start_from = false;
  r.outputs[0].job.resize_w = 1280;
  r.outputs[0].job.start_number = 1001;  // typed by the user: kept although it is the default
  // Auto off is what marks the number as typed. After loading, this output still has it off while
  // the other has it on.
  r.outputs[0].job.start_number_auto = false;
  r.outputs[1].job.watermark.opacity = 70;
  r.outputs[1].job.quality = 75;

  const json j = ExportRecipeToJson(r);
  EXPECT_EQ(j["vestrel_export_recipe"], 1);
  EXPECT_EQ(j["source"], "clip");
  EXPECT_EQ(j["start_from"], "source");
  EXPECT_EQ(j["studio"], "North Lot");
  ASSERT_EQ(j["outputs"].size(), 2u);
  EXPECT_EQ(j["outputs"][0]["preset"], "");
  EXPECT_EQ(j["outputs"][0]["overrides"]["format"], "png");
  EXPECT_EQ(j["outputs"][0]["overrides"]["resize_w"], 1280);
  EXPECT_EQ(j["outputs"][0]["overrides"]["start_number"], 1001);
  EXPECT_EQ(j["outputs"][1]["preset"], "jpg_review");
  // Format, color and depth come from jpg_review and so are not repeated. The path and the
  // watermark sit beside the overrides, because a preset does not fix them.
  EXPECT_EQ(j["outputs"][1]["overrides"], (json{{"quality", 75}})) << "only what differs from the preset";
  EXPECT_EQ(j["outputs"][1]["watermark"]["enabled"], true);
  EXPECT_EQ(j["outputs"][1]["output"], "/out/stills/<clip>.####.jpg");

  std::string path, error;
  ASSERT_TRUE(SaveExportRecipeTo(dir, r, path, error)) << error;
  EXPECT_EQ(path, dir + "/Dailies.json");
  const std::vector<SavedExportRecipe> saved = LoadExportRecipesFrom(dir, {});
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].name, "Dailies");
  EXPECT_EQ(saved[0].path, path);
  const ExportRecipe& back = saved[0].recipe;
  // Comparing JSON with JSON would miss a field that is neither written nor read, so the fields
  // that matter are checked one by one below.
  EXPECT_EQ(ExportRecipeToJson(back), j);
  EXPECT_EQ(back.source, 1);
  EXPECT_FALSE(back.start_from);
  EXPECT_EQ(back.outputs[0].job.format, ExportFormat::Png);
  EXPECT_FALSE(back.outputs[0].job.start_number_auto);
  EXPECT_TRUE(back.outputs[1].job.start_number_auto);
  EXPECT_EQ(back.outputs[1].job.preset, "jpg_review");
  EXPECT_EQ(back.outputs[1].job.bit_depth, 8) << "the preset's own fields";
  EXPECT_EQ(back.outputs[1].job.watermark.opacity, 70);
  EXPECT_EQ(back.outputs[1].name, "Client stills");

  // Saving under the same name overwrites; a user preset resolves too.
  std::vector<NamedExportJob> user;
  ExportJob house;
  house.format = ExportFormat::Tiff;
  house.bit_depth = 16;
  user.emplace_back("house_tiff", house);
  r.outputs[1] = RecipeOutput{};
  r.outputs[1].preset = "house_tiff";
  r.outputs[1].job = house;
  r.outputs[1].job.preset = "house_tiff";
  r.outputs[1].job.output = "/out/tiff/<clip>/";
  // The recipe is still called "Dailies" and so goes to the same file, which is why one recipe is
  // loaded afterwards and not two.
  ASSERT_TRUE(SaveExportRecipeTo(dir, r, path, error)) << error;
  const std::vector<SavedExportRecipe> again = LoadExportRecipesFrom(dir, user);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].recipe.outputs[1].job.format, ExportFormat::Tiff);
  EXPECT_EQ(again[0].recipe.outputs[1].job.bit_depth, 16);
  // The file holds the preset's name and not its settings, so the output cannot be rebuilt without
  // it. The whole recipe is then left out, not just that output.
  EXPECT_TRUE(LoadExportRecipesFrom(dir, {}).empty()) << "without the user preset the recipe does not read";
}

// A bad file is left out with its reason; the others still load, sorted by
// list name (the stem when the recipe has no name).
TEST(ExportRecipe, BadFilesAreLeftOutWithTheirReason) {
  const std::string dir = TempDir("bad_files");
  const struct {
    const char* file;
    const char* text;
    const char* log;
  } bad[] = {
      {"broken.json", "{\"vestrel_export_recipe\": 1,", "[Export] recipe broken.json is not valid JSON: "},
      {"v2.json", "{\"vestrel_export_recipe\": 2, \"name\": \"Later\"}",
       "[Export] recipe v2.json ignored: version 2 of the recipe file: this player reads version 1"},
      {"bare.json", "{\"name\": \"No version\"}",
       "[Export] recipe bare.json ignored: not a recipe: \"vestrel_export_recipe\" is missing"},
      {"list.json", "[1, 2]", "[Export] recipe list.json ignored: not a recipe: the file holds no JSON object"},
      {"gone.json",
       "{\"vestrel_export_recipe\": 1, \"outputs\": [{\"preset\": \"no_such_preset\", \"output\": \"/o/<clip>/\"}]}",
       "[Export] recipe gone.json ignored: output 1: unknown preset 'no_such_preset'"},
      {"where.json", "{\"vestrel_export_recipe\": 1, \"source\": \"bin\"}",
       "[Export] recipe where.json ignored: source: \"playlist\" or \"clip\""},
      {"field.json",
       "{\"vestrel_export_recipe\": 1, \"outputs\": [{\"overrides\": {\"format\": \"gif\"}, \"output\": \"/o/\"}]}",
       "[Export] recipe field.json ignored: output 1: overrides: "},
  };
  for (const auto& b : bad) WriteText(dir + "/" + b.file, b.text);
  // The names run against the file names: zeta.json holds "Alpha" and alpha.json holds "Zed", so
  // sorting by file would be noticed.
  WriteText(dir + "/zeta.json", "{\"vestrel_export_recipe\": 1, \"name\": \"Alpha\"}");
  WriteText(dir + "/alpha.json", "{\"vestrel_export_recipe\": 1, \"name\": \"Zed\"}");
  WriteText(dir + "/b_unnamed.json", "{\"vestrel_export_recipe\": 1}");
  WriteText(dir + "/notes.txt", "not a recipe, not read");
  // A folder whose name ends in .json must not be taken for a recipe.
  fs::create_directories(dir + "/folder.json");

  // Has to be in place before the load, as the reasons are logged while the files are read.
  LogCapture log;
  const std::vector<SavedExportRecipe> saved = LoadExportRecipesFrom(dir, {});
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].name, "Alpha");
  EXPECT_EQ(saved[0].path, dir + "/zeta.json");
  // Capitals sort before small letters, so "Zed" comes before "b_unnamed"; sorting without regard
  // to case would swap them.
  EXPECT_EQ(saved[1].name, "Zed");
  EXPECT_EQ(saved[2].name, "b_unnamed") << "the stem names a recipe without a name";
  // Each reason is logged once. It is matched as a part of the line, since some reasons go on with
  // a detail that is not fixed here.
  for (const auto& b : bad) EXPECT_EQ(log.With(b.log).size(), 1u) << b.log;
  EXPECT_TRUE(log.With("notes.txt").empty());
}

TEST(ExportRecipe, SaveNamesTheFileAndReportsAFailedWrite) {
  const std::string dir = TempDir("save");
  const struct {
    const char* name;
    const char* file;
  } names[] = {
      {"Client dailies", "Client dailies.json"},
      {"../../etc/passwd", "etc_passwd.json"},
      {"  _Über-cut_  ", "ber-cut.json"},
      {"", "recipe.json"},
      {"///", "recipe.json"},
  };
  for (const auto& n : names) {
    ExportRecipe r;
    r.name = n.name;
    std::string path, error;
    ASSERT_TRUE(SaveExportRecipeTo(dir, r, path, error)) << error;
    // Separators and non-ASCII bytes become underscores, and dots, spaces and underscores go from
    // the ends. "../../etc/passwd" gives "etc_passwd" and so stays in the folder; a name with
    // nothing left becomes "recipe".
    EXPECT_EQ(path, dir + "/" + n.file) << n.name;
    EXPECT_TRUE(fs::is_regular_file(path));
  }
  EXPECT_EQ(ExportRecipeFileStem("a/b\\c:d"), "a_b_c_d");

  // A file where the folder should be: nothing written, the target named.
  const std::string blocked = TempDir("blocked") + "/export_recipes";
  WriteText(blocked, "a file, not a folder");
  ExportRecipe r = TwoOutputRecipe();
  // The path is filled in only when the save worked, so a failure must leave this word alone.
  std::string path = "untouched", error;
  EXPECT_FALSE(SaveExportRecipeTo(blocked, r, path, error));
  // rfind with position 0 is a test for the beginning; the reason for the failure may follow the
  // path.
  EXPECT_EQ(error.rfind("cannot write " + blocked + "/Dailies.json", 0), 0u) << error;
  EXPECT_EQ(path, "untouched");
  // A full disk fails the same way.
  EXPECT_FALSE(SaveExportRecipeTo("/dev/full", r, path, error));
  EXPECT_EQ(error.rfind("cannot write /dev/full/Dailies.json", 0), 0u) << error;
}

TEST(ExportRecipe, UniqueNames) {
  // These count as taken by the file name they lead to and not by their spelling, since two
  // recipes with one file name would overwrite each other.
  const std::vector<std::string> saved = {"Dailies", "Dailies 2", "Client/cut", "Dailies copy"};
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"Weekly", "Weekly"},
      {"Dailies", "Dailies 3"},
      {"Client:cut", "Client:cut 2"},  // the same file name as "Client/cut"
      {"_Dailies_", "_Dailies_ 2"},  // "Dailies_ 2" is free
      {"Dailies copy", "Dailies copy 2"},
      {"Dailies 2", "Dailies 2 2"},
  };
  // Numbers start at 2 and go up until the file name is free, so "Dailies" skips the taken 2 and
  // gets 3. A number already in the name is not counted up: "Dailies 2" becomes "Dailies 2 2".
  for (const auto& c : cases) EXPECT_EQ(RecipeUniqueName(c.name, saved), c.want) << c.name;
  EXPECT_EQ(RecipeUniqueName("New Recipe", {}), "New Recipe");
}

TEST(ExportRecipe, OutputProblems) {
  // Changes only the format, path and watermark. The rest keeps the job's defaults, which is why
  // the Mp4 row complains about prores_hq, a codec nobody chose here.
  auto with = [](ExportFormat f, const char* output, bool mark = false) {
    RecipeOutput o;
    o.job.format = f;
    o.job.output = output;
    o.job.watermark.enabled = mark;
    return o;
  };
  // The path is a good one, so the step is the only thing left to complain about.
  RecipeOutput bad_step = with(ExportFormat::Png, "/o/<clip>/");
  bad_step.job.step = 0;
  const struct {
    RecipeOutput output;
    const char* want;
  } cases[] = {
      {with(ExportFormat::Png, ""), "No path: choose where the files go."},
      {with(ExportFormat::Mov, "/o/shot.mov"), "Put <clip> in the file name, so that each clip gets its own file."},
      {with(ExportFormat::Mov, "/o/<clip>.mov"), ""},
      {with(ExportFormat::Mp4, "/o/<clip>.mp4"),
       "Mp4 cannot hold prores_hq video: export it as mov, or choose mjpeg for mp4."},
      {with(ExportFormat::Exr, "/o/shot.####.exr"),
       "Put <clip> in the pattern, or give a folder, so that each clip gets its own files."},
      {with(ExportFormat::Dpx, "/o/shot.%04d.dpx"),
       "Put <clip> in the pattern, or give a folder, so that each clip gets its own files."},
      {with(ExportFormat::Exr, "/o/plates/"), ""},
      {with(ExportFormat::Exr, "/o/<clip>/", true), "Watermarks are for review formats; plates stay clean."},
      {with(ExportFormat::Jpg, "/o/<clip>.####.jpg", true), ""},
      {bad_step, "Step must be at least 1."},
  };
  // The answer is one text, empty when the output can run. A folder passes without <clip> because
  // the file names inside it are made from the clip's name.
  for (const auto& c : cases) EXPECT_EQ(RecipeOutputProblem(c.output), c.want) << c.output.job.output;
}

TEST(ExportRecipe, BlockerOrder) {
  ExportRecipe none;
  // Outputs, clips and recipient are all lacking here, so the answer shows which is asked for
  // first.
  EXPECT_EQ(RecipeBlocker(none, 0, false), "Add an output: each one is a file per clip.") << "outputs come first";

  ExportRecipe r = TwoOutputRecipe();
  EXPECT_EQ(RecipeBlocker(r, 0, true), "Tick a clip of the playlist.");
  // With source 1 the clip is the one on screen, so the same count of 0 gets another sentence.
  r.source = 1;
  EXPECT_EQ(RecipeBlocker(r, 0, true), "No clip on screen.");
  r.source = 0;

  // An output's problem, titled, comes before the shared path and the recipient.
  ExportRecipe p = r;
  p.outputs[1].name.clear();
  p.outputs[1].job.output = "";
  // The copy also makes two outputs share a path, yet the missing path of the second output is
  // still what is reported.
  p.outputs.push_back(p.outputs[0]);
  // The title is the output's name, then its preset, then "Custom"; the next lines clear them in
  // that order.
  EXPECT_EQ(RecipeBlocker(p, 2, false), "jpg_review: No path: choose where the files go.");
  p.outputs[1].preset.clear();
  EXPECT_EQ(RecipeBlocker(p, 2, false), "Custom: No path: choose where the files go.");

  ExportRecipe same = r;
  same.outputs.push_back(PngPlates("/out/stills/<clip>.####.jpg"));
  same.outputs.back().name = "Copy";
  // The path is that of the client stills and the format has to match as well, so that both
  // outputs lead to the same files.
  same.outputs.back().job.format = ExportFormat::Jpg;
  EXPECT_EQ(RecipeBlocker(same, 2, false),
            "Client stills and Copy write the same files: give one another path.")
      << "before the recipient";

  EXPECT_EQ(RecipeBlocker(r, 2, false),
            "Say who receives the export: a watermark or a file name asks for the recipient.");
  EXPECT_EQ(RecipeBlocker(r, 2, true), "");
  // The token in the file name asks for the recipient too; a watermark that is
  // off, or prints no recipient, does not.
  ExportRecipe path_only = r;
  path_only.outputs[1].job.watermark.enabled = false;
  EXPECT_EQ(RecipeBlocker(path_only, 1, false), "");
  path_only.outputs[0].job.output = "/out/<recipient>/<clip>/";
  // The watermark is off here, so the token in the folder name is enough to need a recipient.
  EXPECT_NE(RecipeBlocker(path_only, 1, false), "");
  ExportRecipe upper = r;
  upper.outputs[1].job.watermark.text = "For {RECIPIENT}";
  EXPECT_NE(RecipeBlocker(upper, 1, false), "") << "the token in any case";
  upper.outputs[1].job.watermark.text = "CONFIDENTIAL";
  EXPECT_EQ(RecipeBlocker(upper, 1, false), "");
}

TEST(ExportRecipe, JobForAClipTakesTheRecipesStartAndStudio) {
  ExportRecipe r = TwoOutputRecipe();
  ExportWatermarkFacts facts;
  facts.recipient = "Acme Post";
  ExportJob graded = RecipeJobFor(r, r.outputs[0], facts);
  // With start_from on, the job takes the viewer's color; with it off, the source's.
  EXPECT_EQ(graded.color, ExportColor::Viewer);
  EXPECT_EQ(graded.watermark_facts.recipient, "Acme Post");
  EXPECT_EQ(graded.watermark_facts.studio, "North Lot");
  r.start_from = false;
  // The recipe's studio only fills an empty fact. A studio given for the run wins over "North
  // Lot".
  facts.studio = "Given";
  const ExportJob plain = RecipeJobFor(r, r.outputs[1], facts);
  // The jpg_review preset says viewer, so this shows that the recipe's start overrides the color
  // of the output's preset.
  EXPECT_EQ(plain.color, ExportColor::Source);
  EXPECT_EQ(plain.watermark_facts.studio, "Given");
  EXPECT_EQ(plain.preset, "jpg_review");

  graded.source = "/media/shot_010_v003.mov";
  // <clip> becomes the source's name without its extension, and as the path is a folder, the file
  // is named after the clip as well, with the first frame number and the extension added.
  EXPECT_EQ(RecipeJobFirstFile(graded), "/out/plates/shot_010_v003/shot_010_v003.1001.png");
  graded.format = ExportFormat::Mov;
  graded.output = "/out/<clip>_<version>.mov";
  // The version is read from the clip's name, which already ends in v003, so it appears twice.
  EXPECT_EQ(RecipeJobFirstFile(graded), "/out/shot_010_v003_v003.mov");
}

TEST(ExportRecipe, LineBuilders) {
  const struct {
    int clips, outputs;
    const char* want;
  } totals[] = {
      {1, 1, "1 clip \xC3\x97 1 output = 1 file"},
      {2, 2, "2 clips \xC3\x97 2 outputs = 4 files"},
      {0, 3, "0 clips \xC3\x97 3 outputs = 0 files"},
      {-1, 2, "-1 clips \xC3\x97 2 outputs = 0 files"},
  };
  // The word is singular only for 1. A negative count is printed as it came, but the number of
  // files does not go below 0.
  for (const auto& t : totals) EXPECT_EQ(RecipeTotalLine(t.clips, t.outputs), t.want);

  EXPECT_EQ(RecipeSelectionLine(10, 10, 3), "3 of 10 selected");
  // The arguments are the clips shown, the clips in total and those selected: 6 of 10 shown leaves
  // "+ 4 more", a part that is dropped when nothing is hidden.
  EXPECT_EQ(RecipeSelectionLine(6, 10, 2), "+ 4 more \xC2\xB7 2 of 10 selected");
  EXPECT_EQ(RecipeSelectionLine(0, 0, 0), "0 of 0 selected");

  const struct {
    std::vector<std::string> spaces;
    const char* want;
  } spaces[] = {
      {{}, "As each clip"},
      {{"", ""}, "As each clip"},
      {{"ARRI LogC4", "ARRI LogC4"}, "As each clip \xC2\xB7 LogC4"},
      {{"", "Linear ACEScg", "ARRI LogC3 (EI 800)"}, "As each clip \xC2\xB7 ACEScg, LogC3"},
      {{"Linear sRGB / Rec.709", "ACES2065-1 (AP0)", "sRGB"}, "As each clip \xC2\xB7 Linear sRGB, ACES2065-1..."},
      {{"Camera X", "Camera X", "Camera Y"}, "As each clip \xC2\xB7 Camera X, Camera Y"},
  };
  // Empty names are skipped and repeated ones merged, known spaces are shortened, and unknown ones
  // such as "Camera X" stay as they are. Two are listed at most: with three different spaces the
  // line ends in dots.
  for (const auto& s : spaces) EXPECT_EQ(RecipeInputSpaceLine(s.spaces), s.want);
}

TEST(ExportRecipe, RunRequestRefusals) {
  const json good = ExportRecipeToJson(TwoOutputRecipe());
  // Takes the place of the saved recipes. Returning false means not found, which is a different
  // refusal from a recipe that was found but does not read.
  const RecipeJsonLoader names = [&](const std::string& name, json& value) {
    if (name != "Dailies") return false;
    value = good;
    return true;
  };
  // Knows one file, of version 3, so the cases can tell a file that cannot be read from one that
  // is read and refused.
  const RecipeJsonLoader files = [&](const std::string& path, json& value) {
    if (path == "/r/bad.json") {
      value = json{{"vestrel_export_recipe", 3}};
      return true;
    }
    return false;
  };
  // Exactly one of the three keys must be there: none, two, or a request that is not an object get
  // this same answer.
  const std::string once =
      "give the recipe once: \"name\" (a saved recipe), \"file\" (a recipe file) or \"recipe\" (the object)";
  const std::string clips = "clips: an array of playlist indices (0-based)";
  const struct {
    json request;
    std::string want;
  } cases[] = {
      {json::object(), once},
      {json{{"name", "Dailies"}, {"recipe", good}}, once},
      {json{{"name", "Dailies"}, {"file", "/r/x.json"}}, once},
      {json::array(), once},
      {json{{"name", "Weekly"}}, "no saved recipe named 'Weekly'"},
      {json{{"name", 7}}, "no saved recipe named '?'"},
      {json{{"file", "/r/missing.json"}}, "cannot read the recipe file"},
      {json{{"file", 3}}, "cannot read the recipe file"},
      {json{{"file", "/r/bad.json"}}, "version 3 of the recipe file: this player reads version 1"},
      {json{{"recipe", "Dailies"}}, "not a recipe: the file holds no JSON object"},
      {json{{"name", "Dailies"}, {"clips", 1}}, clips},
      {json{{"name", "Dailies"}, {"clips", {0, -1}}}, clips},
      {json{{"name", "Dailies"}, {"clips", {0, 1.5}}}, clips},
      {json{{"name", "Dailies"}, {"clips", {"0"}}}, clips},
  };
  // A wrong type is refused like a missing value: the name 7 is reported as '?', and one bad entry
  // in clips, such as -1 or 1.5, refuses the whole request.
  for (const auto& c : cases) {
    RecipeRunRequest run;
    std::string error;
    EXPECT_FALSE(ReadRecipeRunRequest(c.request, {}, names, files, run, error)) << c.request.dump();
    EXPECT_EQ(error, c.want) << c.request.dump();
  }

  RecipeRunRequest run;
  std::string error;
  ASSERT_TRUE(ReadRecipeRunRequest(
      json{{"name", "Dailies"}, {"clips", {2, 0}}, {"recipient", "Acme"}, {"studio", 4}, {"session", "Wed"}}, {},
      names, files, run, error))
      << error;
  EXPECT_EQ(run.recipe.name, "Dailies");
  EXPECT_EQ(run.recipe.outputs.size(), 2u);
  EXPECT_TRUE(run.clips_given);
  // The clips keep the order of the request and are not sorted.
  EXPECT_EQ(run.clips, (std::vector<std::int32_t>{2, 0}));
  EXPECT_EQ(run.facts.recipient, "Acme");
  EXPECT_EQ(run.facts.studio, "") << "a studio that is not a text is not taken";
  EXPECT_EQ(run.facts.session, "Wed");
  // The same run object is used again on purpose: clips_given was true from the request before and
  // has to be reset.
  ASSERT_TRUE(ReadRecipeRunRequest(json{{"recipe", good}}, {}, names, files, run, error)) << error;
  EXPECT_FALSE(run.clips_given);
}

// The command line of a recipe run, read without running anything.
TEST(HeadlessRecipe, CommandLineProblems) {
  const std::string dir = TempDir("headless");
  const std::string file = dir + "/r.json";
  WriteText(file, ExportRecipeToJson(TwoOutputRecipe()).dump());
  // The path is missing as well, but the unknown preset is what gets reported.
  WriteText(dir + "/bad.json", "{\"vestrel_export_recipe\": 1, \"outputs\": [{\"preset\": \"nope\"}]}");
  const std::string need = "Say who receives the export: a watermark or a file name asks for the recipient.";
  const struct {
    std::vector<std::string> args;
    std::string want;  // the first problem; empty: it reads
  } cases[] = {
      {{"--export", "--recipe", file, "--source", "/m/a.mov", "--source", "/m/b.mov"}, need},
      {{"--export", "--recipe", file, "--source", "/m/a.mov", "--recipient", "Acme Post"}, ""},
      {{"--export", "--recipe", file, "--recipient"}, "--recipient needs a value"},
      {{"--export", "--recipe", file, "--recipient", "Acme", "--format", "png"},
       "unknown option '--format' for a recipe run"},
      {{"--export", "--recipe", file, "--recipient", "Acme"}, "no clip: give each clip with --source"},
      {{"--export", "--recipe", dir + "/bad.json", "--source", "/m/a.mov"},
       "the recipe file " + dir + "/bad.json: output 1: unknown preset 'nope'"},
      {{"--export", "--recipe", dir + "/none.json", "--source", "/m/a.mov"},
       "cannot open " + dir + "/none.json: "},
      {{"--export", "--recipe", file, "--source", "/m/a.mov", "--source", "/n/a.mov", "--recipient", "Acme"},
       "/m/a.mov and /n/a.mov would write the same files (/out/plates/a/a.1001.png): give each clip its own name"},
      {{"--export", "job.json", "--recipe", file}, "give a job file or a recipe, not both ('job.json')"},
  };
  // Each want is the beginning of the first problem. The case with /m/a.mov and /n/a.mov clashes
  // because only the file name goes into <clip>, so both lead to /out/plates/a/a.1001.png.
  for (const auto& c : cases) {
    const exportdetail::HeadlessRequest req = exportdetail::ReadHeadlessRecipeRequest(c.args, {});
    if (c.want.empty()) {
      // The message after << is built only on failure, so front() is not called on an empty list.
      EXPECT_TRUE(req.problems.empty()) << req.problems.front();
      continue;
    }
    ASSERT_FALSE(req.problems.empty()) << c.want;
    EXPECT_EQ(req.problems.front().rfind(c.want, 0), 0u) << req.problems.front();
    // One problem stops the whole run: no jobs are handed out, not even for the clips that would
    // work.
    EXPECT_TRUE(req.jobs.empty());
  }
  // A value that looks like an option is still the value.
  const exportdetail::HeadlessRequest dashed = exportdetail::ReadHeadlessRecipeRequest(
      {"--export", "--recipe", file, "--source", "/m/a.mov", "--recipient", "--odd--"}, {});
  ASSERT_TRUE(dashed.problems.empty()) << dashed.problems.front();
  // One clip and two outputs make two jobs, the second being the watermarked one.
  ASSERT_EQ(dashed.jobs.size(), 2u);
  EXPECT_EQ(dashed.jobs[1].watermark_facts.recipient, "--odd--");

  // One job per clip and output, clip after clip.
  const exportdetail::HeadlessRequest two = exportdetail::ReadHeadlessRecipeRequest(
      {"--export", "--recipe", file, "--source", "/m/a.mov", "--source", "/m/b.mov", "--recipient", "Acme Post",
       "--session", "Wed", "--studio", "Lot 9"},
      {});
  ASSERT_TRUE(two.problems.empty()) << two.problems.front();
  ASSERT_EQ(two.jobs.size(), 4u);
  // The outputs alternate within a clip: both jobs for a.mov come before the first for b.mov.
  const char* const want[4][2] = {
      {"/m/a.mov", "png"}, {"/m/a.mov", "jpg"}, {"/m/b.mov", "png"}, {"/m/b.mov", "jpg"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(two.jobs[i].source, want[i][0]);
    EXPECT_STREQ(ExportFormatKey(two.jobs[i].format), want[i][1]);
    EXPECT_EQ(two.jobs[i].watermark_facts.recipient, "Acme Post");
    // The recipe says "North Lot", so this shows that --studio goes before it.
    EXPECT_EQ(two.jobs[i].watermark_facts.studio, "Lot 9");
    EXPECT_EQ(two.jobs[i].watermark_facts.session, "Wed");
  }
}
