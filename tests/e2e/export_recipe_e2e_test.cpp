// Export recipes run for real: headless over two frame-coded clips (PNG
// plates per clip, watermarked JPEG stills under the recipient's folder) with
// its refusals, and over automation ("export-recipe" list and run) into the
// export queue. The recipient's name shows only in the watermark and the
// path that ask for it, never in a log, a reply or the status.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "headless_run.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test passes its own leaf, so the recipes, exports and player folders of one test stay apart
// from those of another.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e-export-recipe" / leaf).string();
}

// The leak checks search for "Acme" alone, so a change of this name must change those searches
// too, or they would pass without proving anything. The space in it also exercises the name as a
// folder in the output path.
const char* const kRecipient = "Acme Post";
// Headless runs must contain this sentence in their output, while the automation reply must equal
// it exactly, so both routes are held to the same wording.
const char* const kNeedsRecipient =
    "Say who receives the export: a watermark or a file name asks for the recipient.";

// 8-bit RGB, interleaved, top row first with no padding between rows: rgb holds w * h * 3 bytes
// once Load has set the size.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // No bounds check: the caller keeps x below w, y below h and c within 0 to 2. In a picture 448
  // wide, x 2, y 1, c 0 is byte (448 + 2) * 3 = 1350.
  unsigned char At(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * w + x) * 3 + c]; }
};

// False when the file cannot be opened or its pixels cannot be read. After a failed read the size
// is already set and the pixels are not to be relied on.
bool Load(const std::string& path, Picture& p) {
  auto in = OIIO::ImageInput::open(path);
  if (!in) return false;
  p.w = in->spec().width;
  p.h = in->spec().height;
  p.rgb.assign(static_cast<size_t>(p.w) * p.h * 3, 0);
  // Channels 0 up to but not including 3 are read, so an alpha channel would be dropped, and OIIO
  // converts other depths to 8 bits. That makes PNG and JPEG comparable and fits the buffer sized
  // above.
  return in->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT8, p.rgb.data());
}

// Pixels whose red rose by more than 60 over the other picture's: white
// watermark text over the clip's blue.
int Lighter(const Picture& out, const Picture& src, int x0, int y0, int x1, int y1) {
  // The rectangle excludes x1 and y1 and must lie inside both pictures. The margin of 60 absorbs
  // small JPEG differences. The sum is an int and does not wrap, so a source red of 195 or more
  // can never count.
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (out.At(x, y, 0) > src.At(x, y, 0) + 60) ++n;
  return n;
}

// The code is read on the middle row, above the bottom quarter where the watermark is expected, so
// plates and stills are read the same way.
int CodeOf(const Picture& p) { return e2e::FrameCodeOnRow(p.rgb, p.w, p.h, p.h / 2); }

// PNG plates per clip and JPEG stills with the default watermark
// ("{recipient} · {date} · CONFIDENTIAL") under the recipient's folder.
json TwoOutputRecipe(const std::string& out, const std::string& start_from) {
  // The placeholders stay in the paths for the player to fill in. The first output ends in a slash
  // and so names only a folder, the second gives a whole file pattern. With its watermark off, the
  // plate serves as the reference the still is compared with.
  return json{{"vestrel_export_recipe", 1},
              {"name", "Dailies"},
              {"source", "playlist"},
              {"start_from", start_from},
              {"studio", "North Lot"},
              {"outputs",
               {{{"name", "Plates"},
                 {"preset", ""},
                 {"overrides", {{"format", "png"}}},
                 {"watermark", {{"enabled", false}}},
                 {"output", out + "/plates/<clip>/"}},
                {{"name", "Stills"},
                 {"preset", "jpg_review"},
                 {"overrides", {{"quality", 95}}},
                 {"watermark", {{"enabled", true}, {"size", 8}}},
                 {"output", out + "/stills/<recipient>/<clip>.####.jpg"}}}}};
}

// Replaces a file already there. The stream is a temporary that closes at the end of its
// statement, so the file is complete before a player is asked to read it.
void WriteJson(const std::string& path, const json& j) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << j.dump(2);
}

// Every frame of both clips: the plate carries the source's code, the still
// the same picture with the watermark in its bottom right corner.
void ExpectBothSets(const std::string& out, const std::string& clip, int frames, int width) {
  {
    // File numbers start at 1001 while frame codes start at 0: a clip of 3 frames gives 1001 to
    // 1003 with codes 0 to 2.
    for (int f = 0; f < frames; ++f) {
      const std::string n = std::to_string(1001 + f);
      const std::string png = out + "/plates/" + clip + "/" + clip + "." + n + ".png";
      // On disk the folder carries the real name, although the player's output shows the
      // placeholder in its place.
      const std::string jpg = out + "/stills/" + kRecipient + "/" + clip + "." + n + ".jpg";
      Picture plate, still;
      // A failed ASSERT leaves only this helper, which must return void for it; the calling test
      // carries on with its next check.
      ASSERT_TRUE(Load(png, plate)) << png;
      ASSERT_TRUE(Load(jpg, still)) << jpg;
      EXPECT_EQ(CodeOf(plate), f) << png;
      EXPECT_EQ(CodeOf(still), f) << jpg;
      // Both clips have codes counting from 0, so the codes alone could not tell them apart. The
      // width does: 448 for one, 336 for the other.
      ASSERT_EQ(plate.w, width) << png;
      // Lighter reads both pictures with the still's coordinates, so a different width has to stop
      // the check first.
      ASSERT_EQ(still.w, plate.w);
      EXPECT_GT(Lighter(still, plate, still.w / 2, still.h * 3 / 4, still.w, still.h), 50) << "watermark " << jpg;
      // The top left corner must show no lighter pixel at all. This rules out a still that is
      // brighter overall, which would also pass the count above.
      EXPECT_EQ(Lighter(still, plate, 0, 0, still.w / 2, still.h / 4), 0) << "nothing but the mark " << jpg;
    }
    // The number just past the end must be missing: for 3 frames that is 1004.
    EXPECT_FALSE(fs::exists(out + "/plates/" + clip + "/" + clip + "." + std::to_string(1001 + frames) + ".png"));
  }
}

}  // namespace

TEST(ExportRecipeE2E, HeadlessRunWritesEachOutputPerClip) {
  // The two clips differ in size and length, so files written from the wrong clip or with the
  // wrong frame count show up.
  const std::string a = e2e::FrameCodedClip("recipe_a.mp4", 448, 252, "24", 3);
  const std::string b = e2e::FrameCodedClip("recipe_b.mp4", 336, 190, "24", 4);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  const std::string root = e2e::FreshDir(Root("headless"));
  const std::string out = root + "/out";
  const std::string recipe = root + "/r.json";
  WriteJson(recipe, TwoOutputRecipe(out, "source"));

  const e2e::HeadlessOutcome run = e2e::Headless(
      root, {"--export", "--recipe", recipe, "--source", a, "--source", b, "--recipient", kRecipient});
  ASSERT_EQ(run.code, 0) << run.output;
  ExpectBothSets(out, "recipe_a", 3, 448);
  ExpectBothSets(out, "recipe_b", 4, 336);
  EXPECT_EQ(run.output.find("Acme"), std::string::npos) << run.output;
  // Without this, the check above would also pass if the output named no files at all.
  EXPECT_NE(run.output.find("<recipient>"), std::string::npos) << "the written files are named, redacted\n"
                                                                << run.output;

  // The plates are clean: the same pixels as a plain export of the clip.
  const e2e::HeadlessOutcome plain =
      e2e::Headless(root, {"--export", "--source", a, "--format", "png", "--output", root + "/plain/"});
  ASSERT_EQ(plain.code, 0) << plain.output;
  // PNG is lossless, so the pixels can be compared for exact equality rather than within a margin.
  for (int f = 0; f < 3; ++f) {
    const std::string n = std::to_string(1001 + f);
    Picture mine, theirs;
    ASSERT_TRUE(Load(out + "/plates/recipe_a/recipe_a." + n + ".png", mine));
    ASSERT_TRUE(Load(root + "/plain/recipe_a." + n + ".png", theirs));
    EXPECT_EQ(mine.rgb, theirs.rgb) << n;
  }

  // A source that cannot be read fails its runs (exit 1); the others still write.
  const e2e::HeadlessOutcome missing = e2e::Headless(root, {"--export", "--recipe", recipe, "--source", a,
                                                            "--source", root + "/gone.mov", "--recipient", "X"});
  EXPECT_EQ(missing.code, 1) << missing.output;
  EXPECT_NE(missing.output.find("gone.mov"), std::string::npos) << missing.output;
  // The first run already left plates for recipe_a. The recipient "X" gives the stills a new
  // folder, so this file can only come from this run.
  EXPECT_TRUE(fs::exists(out + "/stills/X/recipe_a.1001.jpg"));
}

// What cannot run exits 2 with its reason and writes nothing.
TEST(ExportRecipeE2E, HeadlessRefusalsExitTwo) {
  const std::string a = e2e::FrameCodedClip("recipe_a.mp4", 448, 252, "24", 3);
  ASSERT_FALSE(a.empty());
  const std::string root = e2e::FreshDir(Root("headless_refusals"));
  const std::string out = root + "/out";
  // This recipe is sound; the cases that use it go wrong through their arguments instead.
  WriteJson(root + "/r.json", TwoOutputRecipe(out, "grade_as_shown"));
  // Cut off inside the outputs array, so it fails as JSON before any field can matter.
  std::ofstream(root + "/broken.json") << "{\"vestrel_export_recipe\": 1, \"outputs\": [";
  json later = TwoOutputRecipe(out, "source");
  later["vestrel_export_recipe"] = 2;
  WriteJson(root + "/later.json", later);
  json unknown = TwoOutputRecipe(out, "source");
  // Index 1 here is reported as "output 2", since the message counts outputs from 1.
  unknown["outputs"][1]["preset"] = "no_such_preset";
  WriteJson(root + "/unknown.json", unknown);
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--export", "--recipe", root + "/r.json", "--source", a}, kNeedsRecipient},
      {{"--export", "--recipe", root + "/broken.json", "--source", a, "--recipient", "X"}, "is not valid JSON"},
      {{"--export", "--recipe", root + "/later.json", "--source", a, "--recipient", "X"},
       "version 2 of the recipe file: this player reads version 1"},
      {{"--export", "--recipe", root + "/unknown.json", "--source", a, "--recipient", "X"},
       "output 2: unknown preset 'no_such_preset'"},
      {{"--export", "--recipe", root + "/r.json", "--recipient", "X"}, "no clip: give each clip with --source"},
      {{"--export", "--recipe", root + "/r.json", "--source", a, "--recipient"}, "--recipient needs a value"},
  };
  for (const auto& c : cases) {
    const e2e::HeadlessOutcome r = e2e::Headless(root, c.args);
    EXPECT_EQ(r.code, 2) << c.says << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("nothing was exported"), std::string::npos) << r.output;
  }
  // All the recipes write below this one folder, so a single check after the loop covers every
  // case.
  EXPECT_FALSE(fs::exists(out));
}

TEST(ExportRecipeE2E, AutomationListsAndRunsASavedRecipe) {
  const std::string a = e2e::FrameCodedClip("recipe_a.mp4", 448, 252, "24", 3);
  const std::string b = e2e::FrameCodedClip("recipe_b.mp4", 336, 190, "24", 4);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  const std::string root = e2e::FreshDir(Root("automation"));
  const std::string out = root + "/out";
  e2e::Player p(root + "/player", {a, b});
  ASSERT_TRUE(p.Connect(30)) << p.Output();
  // The later requests name clips by playlist index, so both must be in the playlist before any
  // recipe runs.
  json st = p.RequestUntil({{"cmd", "status"}}, [](const json& j) { return j["playlist"].size() == 2u; }, 30);
  ASSERT_EQ(st["playlist"].size(), 2u) << st["playlist"].dump();

  json list = p.Request({{"cmd", "export-recipe"}, {"action", "list"}});
  ASSERT_EQ(list.value("status", ""), "ok") << list.dump();
  EXPECT_EQ(list["recipes"], json::array());
  // The folder is taken from the reply, so the test writes where this player really looks.
  const std::string dir = list.value("recipes_dir", "");
  ASSERT_FALSE(dir.empty()) << list.dump();
  WriteJson(dir + "/dailies.json", TwoOutputRecipe(out, "grade_as_shown"));
  // This file must be left out of the next list, without making the request fail, and it causes
  // the log line checked at the end.
  std::ofstream(dir + "/broken.json") << "not json";
  list = p.Request({{"cmd", "export-recipe"}, {"action", "list"}});
  ASSERT_EQ(list["recipes"].size(), 1u) << list.dump();
  // The whole object is compared, so an added or missing key fails too. Here "outputs" is the
  // number of outputs, not the array.
  EXPECT_EQ(list["recipes"][0],
            (json{{"name", "Dailies"}, {"file", dir + "/dailies.json"}, {"source", "playlist"},
                  {"start_from", "grade_as_shown"}, {"outputs", 2}}));

  // Refusals, each with its reason and nothing queued.
  const struct {
    // Holds everything but "cmd", which the loop adds to a copy.
    json request;
    // Compared whole. Where the recipient's name is also given as the recipe name, the expected
    // reason holds the placeholder, so an error must not echo the name either.
    std::string reason;
  } refusals[] = {
      {{{"action", "sing"}}, "action: \"run\" or \"list\""},
      {{{"action", "run"}, {"name", "Dailies"}, {"recipe", TwoOutputRecipe(out, "source")}},
       "give the recipe once: \"name\" (a saved recipe), \"file\" (a recipe file) or \"recipe\" (the object)"},
      {{{"action", "run"}, {"name", "Dailies"}, {"clips", {0, 1}}}, kNeedsRecipient},
      {{{"action", "run"}, {"name", kRecipient}, {"recipient", kRecipient}}, "no saved recipe named '<recipient>'"},
      {{{"action", "run"}, {"name", "Dailies"}, {"clips", {0, "1"}}, {"recipient", kRecipient}},
       "clips: an array of playlist indices (0-based)"},
      {{{"action", "run"}, {"file", "relative.json"}}, "cannot read the recipe file"},
  };
  for (const auto& r : refusals) {
    json req = r.request;
    req["cmd"] = "export-recipe";
    const json reply = p.Request(req);
    EXPECT_EQ(reply.value("status", ""), "error") << reply.dump();
    EXPECT_EQ(reply.value("reason", ""), r.reason) << reply.dump();
    EXPECT_EQ(reply.value("cmd", ""), "export-recipe");
  }
  // An empty queue here also makes the later totals of 4 and 6 exact.
  json es = p.Request({{"cmd", "export-status"}});
  EXPECT_EQ(es["queue"].size(), 0u) << es.dump();

  const json run = p.Request({{"cmd", "export-recipe"},
                              {"action", "run"},
                              {"name", "Dailies"},
                              {"clips", {0, 1}},
                              {"recipient", kRecipient}});
  ASSERT_EQ(run.value("status", ""), "ok") << run.dump();
  // Each clip goes through each output: 2 clips times 2 outputs make 4 jobs.
  EXPECT_EQ(run, (json{{"status", "ok"}, {"cmd", "export-recipe"}, {"action", "run"}, {"recipe", "Dailies"},
                       {"clips", 2}, {"outputs", 2}, {"jobs", 4}}));

  // The queue window opens with the four tasks, clip after clip.
  st = p.RequestUntil({{"cmd", "status"}}, [](const json& j) {
    return j["export_ui"]["queue"].value("open", false) && j["export_ui"]["queue"]["rows"].size() == 4u;
  }, 30);
  ASSERT_EQ(st["export_ui"]["queue"]["rows"].size(), 4u) << st["export_ui"].dump();
  // The card names the file each task writes and the preset it came from.
  const char* const names[] = {"recipe_a.1001.png", "recipe_a.1001.jpg \xC2\xB7 jpg_review", "recipe_b.1001.png",
                               "recipe_b.1001.jpg \xC2\xB7 jpg_review"};
  // Rows are ordered by clip, then output. The plates have an empty preset, so their cards show
  // the file name alone.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(st["export_ui"]["queue"]["rows"][i].value("name", ""), names[i]);

  es = p.RequestUntil({{"cmd", "export-status"}}, [](const json& j) {
    if (j["queue"].size() != 4u) return false;
    // A failed task also ends the wait, so a failure is reported by the check below at once
    // instead of after 120 seconds.
    for (const json& t : j["queue"])
      if (t.value("state", "") != "done" && t.value("state", "") != "failed") return false;
    return true;
  }, 120);
  for (const json& t : es["queue"]) EXPECT_EQ(t.value("state", ""), "done") << t.dump();
  ExpectBothSets(out, "recipe_a", 3, 448);
  ExpectBothSets(out, "recipe_b", 4, 336);

  // A recipe given whole, on the clip on screen alone, from the source.
  json on_screen = TwoOutputRecipe(root + "/screen", "source");
  // The recipe's own source wins over the request: two clips are passed, yet the reply must count
  // 1 clip and 2 jobs.
  on_screen["source"] = "clip";
  const json one = p.Request({{"cmd", "export-recipe"},
                              {"action", "run"},
                              {"recipe", on_screen},
                              {"clips", {0, 1}},
                              {"recipient", kRecipient}});
  EXPECT_EQ(one.value("clips", 0), 1) << one.dump();
  EXPECT_EQ(one.value("jobs", 0), 2) << one.dump();
  es = p.RequestUntil({{"cmd", "export-status"}}, [](const json& j) {
    // Finished tasks stay in the queue, so the two new ones follow the first four and the last has
    // index 5.
    return j["queue"].size() == 6u && j["queue"][5].value("state", "") == "done";
  }, 120);
  ASSERT_EQ(es["queue"].size(), 6u) << es.dump();
  ExpectBothSets(root + "/screen", "recipe_a", 3, 448);
  // The second clip was in the request, so its missing folder shows that only the clip on screen
  // was exported.
  EXPECT_FALSE(fs::exists(root + "/screen/plates/recipe_b"));

  st = p.Request({{"cmd", "status"}});
  EXPECT_EQ(st.dump().find("Acme"), std::string::npos) << "the recipient is not in the status";
  // This reply still lists all six tasks, including those whose paths contain the recipient's
  // folder.
  EXPECT_EQ(es.dump().find("Acme"), std::string::npos) << es.dump();
  const std::string log = p.Log();
  EXPECT_EQ(log.find("Acme"), std::string::npos) << log;
  // Finding this line also shows that the log searched above has the player's export messages in
  // it.
  EXPECT_NE(log.find("[Export] recipe broken.json is not valid JSON: "), std::string::npos) << log;
}
