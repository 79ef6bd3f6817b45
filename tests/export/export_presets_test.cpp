/*
 * Checks the built-in export presets, the lookup that lays a preset over a job, and the saving and
 * loading of user presets as JSON files. The built-in table is compared by position and size, so
 * adding, removing or moving a built-in means editing the rows here too. The lookup test gives a
 * job its own source, range and output and checks both what the preset changed and what it left.
 * The disk tests write below the build folder and read back through the loader.
 */
#include "export/export_presets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vp_test_paths.h"

using nlohmann::json;

namespace {

namespace fs = std::filesystem;

// Wipes the folder before making it, so files from an aborted run cannot change a result. A second
// call with the same leaf would delete what the first caller wrote.
std::string TempDir(const std::string& leaf) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "export_presets" / leaf;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

}  // namespace

// The 14 names in the window's order, each with what its name says, and
// every one a job the checks accept once it has a source and an output.
TEST(ExportPresets, BuiltInTable) {
  const struct {
    const char* name;
    const char* format;
    const char* codec;  // movies only
    int depth;
    const char* compression;
    const char* color;
    const char* audio;  // movies only
  } table[] = {
      {"dailies_prores_lt", "mov", "prores_lt", 0, "", "viewer", "pcm"},
      {"dailies_dnxhr_sq", "mov", "dnxhr_sq", 0, "", "viewer", "pcm"},
      {"jpg_review", "jpg", "", 8, "", "viewer", ""},
      {"kvfx_review", "kvfx", "", 0, "wavelet", "viewer", ""},
      {"master_prores_hq", "mov", "prores_hq", 0, "", "viewer", "pcm"},
      {"master_prores_4444", "mov", "prores_4444", 0, "", "viewer", "pcm"},
      {"master_dnxhr_444", "mov", "dnxhr_444", 0, "", "viewer", "pcm"},
      {"tiff_16bit_viewer", "tiff", "", 16, "", "viewer", ""},
      {"plates_exr_half_zip", "exr", "", 16, "zip", "source", ""},
      {"plates_exr_float_piz", "exr", "", 32, "piz", "source", ""},
      {"dpx_10bit", "dpx", "", 10, "", "source", ""},
      {"kvfx_lossless", "kvfx", "", 0, "lossless", "source", ""},
      {"client_h264", "mp4", "h264", 0, "", "viewer", "aac"},
      {"client_h265", "mp4", "h265", 0, "", "viewer", "aac"},
  };
  const auto& presets = BuiltInExportPresets();
  // Stops the test on a size mismatch, because the loop uses the preset's position as an index
  // into the table.
  ASSERT_EQ(presets.size(), std::size(table));
  for (size_t i = 0; i < presets.size(); ++i) {
    const auto& row = table[i];
    const ExportJob& job = presets[i].second;
    EXPECT_EQ(presets[i].first, row.name);
    EXPECT_EQ(job.preset, row.name);
    // Format, color, codec and audio are compared through the JSON, so the rows hold the words a
    // preset file uses rather than enum values.
    const json j = ExportJobToJson(job);
    EXPECT_EQ(j["format"], row.format) << row.name;
    EXPECT_EQ(j["color"], row.color) << row.name;
    EXPECT_EQ(job.bit_depth, row.depth) << row.name;
    EXPECT_EQ(job.compression, row.compression) << row.name;
    if (IsMovieFormat(job.format)) {
      EXPECT_EQ(j["codec"], row.codec) << row.name;
      EXPECT_EQ(j["audio"], row.audio) << row.name;
    }
    ExportJob runnable = job;
    runnable.source = "/media/a.mov";
    // A movie needs a file name and a still format takes a folder here: client_h264 gets
    // "/out/<clip>.mp4", jpg_review gets "/out/".
    runnable.output = IsMovieFormat(job.format) ? "/out/<clip>." + std::string(row.format) : "/out/";
    EXPECT_EQ(ValidateExportJob(runnable, false), std::vector<std::string>{}) << row.name;
  }
}

TEST(ExportPresets, FieldsLeaveOutWhatAPresetDoesNotFix) {
  // The fields to be left out hold real values, so their absence below cannot come from an empty
  // job.
  ExportJob job;
  job.source = "/a.mov";
  job.sources = {"/b.mov"};
  job.in = 3;
  job.out = 9;
  job.output = "/out/";
  job.preset = "x";
  job.watermark.enabled = true;
  job.step = 2;
  job.format = ExportFormat::Png;
  const json fields = ExportPresetFields(job);
  for (const char* key : {"source", "sources", "in", "out", "output", "preset", "watermark"})
    EXPECT_FALSE(fields.contains(key)) << key;
  EXPECT_EQ(fields["step"], 2);
  EXPECT_EQ(fields["format"], "png");
  EXPECT_TRUE(fields.contains("burn_in"));
  // The 7 is the number of keys in the loop above. A new job field therefore counts as fixed by
  // presets, unless it is left out on purpose and both the list and the 7 are changed.
  EXPECT_EQ(fields.size(), ExportJobToJson(job).size() - 7);
}

// A preset fills the settings it fixes; the job's source, range, output
// and watermark stay, and the start number keeps following the clip.
TEST(ExportPresets, FindTakesBuiltInsThenUserPresets) {
  ExportJob user_job;
  user_job.format = ExportFormat::Tiff;
  user_job.step = 3;
  // The user's "dpx_10bit" is a Tiff with step 3, so if it won over the built-in, both the format
  // and the step would give it away.
  const std::vector<NamedExportJob> user = {{"studio", user_job}, {"dpx_10bit", user_job}};
  const struct {
    const char* name;
    bool found;
    ExportFormat format;
    int step;
  } cases[] = {
      {"plates_exr_float_piz", true, ExportFormat::Exr, 1},
      {"studio", true, ExportFormat::Tiff, 3},
      // A built-in name wins over a user preset of the same name.
      {"dpx_10bit", true, ExportFormat::Dpx, 1},
      {"Studio", false, ExportFormat::Png, 1},
      {"", false, ExportFormat::Png, 1},
  };
  for (const auto& c : cases) {
    ExportJob job;
    job.format = ExportFormat::Png;
    job.source = "/a.mov";
    job.in = 4;
    job.out = 8;
    job.output = "/out/";
    job.watermark.enabled = true;
    // A miss returns false and leaves the job as it was: "Studio" differs from "studio" in case
    // only, and the job stays Png with step 1 and no preset name.
    EXPECT_EQ(FindExportPreset(c.name, user, job), c.found) << c.name;
    EXPECT_EQ(job.format, c.format) << c.name;
    EXPECT_EQ(job.step, c.step) << c.name;
    EXPECT_EQ(job.source, "/a.mov");
    EXPECT_EQ(job.in, 4);
    EXPECT_EQ(job.out, 8);
    EXPECT_EQ(job.output, "/out/");
    EXPECT_TRUE(job.watermark.enabled);
    EXPECT_TRUE(job.start_number_auto) << c.name;
    EXPECT_FALSE(job.custom_burn_in) << c.name;
    EXPECT_EQ(job.preset, c.found ? c.name : "") << c.name;
  }
}

TEST(ExportPresets, FileStemsNeverLeaveTheFolder) {
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {
      {"Studio dailies", "Studio dailies"}, {"../x", "x"},        {"a/b", "a_b"},     {"..", "preset"},
      {"  _ ", "preset"},                   {"né-v2", "n__-v2"},  {"C:\\evil", "C__evil"},
  };
  // Separators, colons and non-ASCII bytes turn into underscores, and dots, spaces and underscores
  // go from the start. "né-v2" gives "n__-v2" because é is two bytes in UTF-8; a name with nothing
  // left becomes "preset".
  for (const auto& c : cases) EXPECT_EQ(ExportPresetFileStem(c.name), c.stem) << c.name;
}

// Saved presets come back by name, with their settings; files that are
// not JSON or not jobs are skipped and the others still load.
TEST(ExportPresets, SaveAndLoadUserPresets) {
  // TempDir does not make the inner folder, so the save has to create it.
  const std::string dir = TempDir("user") + "/export_presets";
  ExportJob job;
  job.format = ExportFormat::Jpg;
  job.quality = 70;
  job.output = "/somewhere/";
  std::string error;
  ASSERT_TRUE(SaveUserExportPresetTo(dir, "../Studio JPEG", job, &error)) << error;
  EXPECT_TRUE(fs::exists(dir + "/Studio JPEG.json"));
  // This is where the file would land if the "../" of the name were used as typed.
  EXPECT_FALSE(fs::exists(fs::path(dir).parent_path() / "Studio JPEG.json"));
  std::ofstream(dir + "/broken.json") << "{nope";
  std::ofstream(dir + "/list.json") << "[1, 2]";
  std::ofstream(dir + "/gif.json") << R"({"format": "gif"})";
  // A readable job under the wrong extension: the loader takes .json files only.
  std::ofstream(dir + "/notes.txt") << R"({"format": "png"})";
  std::ofstream(dir + "/a_png.json") << R"({"format": "png", "step": 2})";
  const std::vector<NamedExportJob> loaded = LoadUserExportPresetsFrom(dir);
  ASSERT_EQ(loaded.size(), 2u);
  // The name comes back as typed although the file is "Studio JPEG.json", while a_png.json, which
  // holds no name, is listed by its stem.
  EXPECT_EQ(loaded[0].first, "../Studio JPEG");
  EXPECT_EQ(loaded[0].second.format, ExportFormat::Jpg);
  EXPECT_EQ(loaded[0].second.quality, 70);
  EXPECT_TRUE(loaded[0].second.output.empty());
  EXPECT_EQ(loaded[1].first, "a_png");
  EXPECT_EQ(loaded[1].second.step, 2);
  EXPECT_TRUE(LoadUserExportPresetsFrom(dir + "/none").empty());
}

TEST(ExportPresets, SaveFailsWhereTheFolderCannotBe) {
  const std::string root = TempDir("blocked");
  std::ofstream(root + "/file") << "x";
  std::string error;
  EXPECT_FALSE(SaveUserExportPresetTo(root + "/file", "p", ExportJob{}, &error));
  EXPECT_FALSE(error.empty());
  // Emptied so that the next check cannot pass on the first failure's message.
  error.clear();
  EXPECT_FALSE(SaveUserExportPresetTo("/dev/full", "p", ExportJob{}, &error));
  EXPECT_FALSE(error.empty());
}
