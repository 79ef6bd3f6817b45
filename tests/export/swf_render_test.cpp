/*
 * Follows a Flash file on its way to a numbered PNG sequence: reading the header, finding an
 * exporter, running it as a child process, renaming its frames and recording them for reuse. The
 * first tests take these steps one at a time; the Rasterize fixture then runs them together
 * through RasterizeSwf. Scripts from swftest take the exporter's place and log their arguments, so
 * the tests can count runs and compare command lines. The exporter search depends on process-wide
 * environment variables, which its test must put back before another one runs.
 */
#include "export/swf_render.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export/swf_test_files.h"

namespace {

namespace fs = std::filesystem;
using swftest::VectorSwf;
using swftest::WriteBytes;

// Empties the folder before use, not after, so results stay on disk once a test ends. The path
// holds no process id, so two tests that could run at the same time need different leaves.
fs::path Scratch(const std::string& leaf) {
  const fs::path d = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "swf_render" / leaf;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// One SWF file each; what its header must read as.
struct HeaderCase {
  const char* name;
  std::vector<unsigned char> bytes;
  bool ok;
  std::string error;
  int width, height, frames;
  double fps;
  bool compressed, lzma;
};

// Stage sizes are stored in twentieths of a pixel, so 11000 by 8000 reads as 550 by 400. The rate
// is two bytes with the fraction in 256ths first: 0x80, 0x0c is 12 + 128/256 = 12.5. A rate of
// zero, or one that can't be read, comes back as 24.
TEST(SwfHeader, ReadsStageRateAndFrameCountOrSaysWhyNot) {
  const std::vector<unsigned char> body = swftest::Body(11000, 8000, 0x00, 0x0c, 250);
  std::vector<unsigned char> damaged = swftest::CompressedSwf(body);
  // Starting at byte 10 spares the eight-byte SWF header and the two-byte zlib header, so the file
  // is still recognised as compressed and the failure comes from inflating it.
  for (size_t i = 10; i < damaged.size(); ++i) damaged[i] = 0xff;
  std::vector<unsigned char> zws = VectorSwf();
  // Just the signature changes; the body is not LZMA data. The case still expects ok, with zero
  // sizes, so the reader must not try to unpack such a file.
  zws[0] = 'Z';
  std::vector<unsigned char> bad = VectorSwf();
  bad[0] = 'G';
  // The fixed eight bytes are complete but the stage rectangle is absent, which gives a different
  // error from a file too short to hold even those bytes.
  const std::vector<unsigned char> eight = {'F', 'W', 'S', 10, 8, 0, 0, 0};
  std::vector<unsigned char> short_rect = {'F', 'W', 'S', 10, 20, 0, 0, 0};
  const std::vector<unsigned char> r = swftest::Rect(15, 0, 11000, 0, 8000);
  short_rect.insert(short_rect.end(), r.begin(), r.end());
  short_rect.push_back(0);  // the rate's fraction only

  const std::vector<HeaderCase> cases = {
      {"plain", VectorSwf(3), true, "", 550, 400, 3, 12.0, false, false},
      {"rate_of_zero", swftest::WithSignature("FWS", swftest::Body(11000, 8000, 0, 0, 5), 40), true, "", 550, 400, 5,
       24.0, false, false},
      {"fractional_rate", swftest::WithSignature("FWS", swftest::Body(640, 480, 0x80, 0x0c, 1), 40), true, "", 32, 24,
       1, 12.5, false, false},
      {"zlib", swftest::CompressedSwf(body), true, "", 550, 400, 250, 12.0, true, false},
      {"lzma", zws, true, "", 0, 0, 0, 24.0, true, true},
      {"damaged_zlib", damaged, false, "cannot inflate the compressed SWF header", 0, 0, 0, 24.0, true, false},
      {"eight_bytes", eight, false, "SWF header truncated", 0, 0, 0, 24.0, false, false},
      {"rect_without_rate", short_rect, false, "SWF header truncated", 0, 0, 0, 24.0, false, false},
      {"too_short", {'F', 'W', 'S'}, false, "file too short for a SWF header", 0, 0, 0, 24.0, false, false},
      {"not_swf", bad, false, "not a SWF file (no FWS/CWS/ZWS signature)", 0, 0, 0, 24.0, false, false},
  };
  const fs::path dir = Scratch("headers");
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir / (std::string(c.name) + ".swf");
    WriteBytes(p, c.bytes);
    const SwfHeader h = ReadSwfHeader(p.string());
    EXPECT_EQ(h.ok, c.ok);
    EXPECT_EQ(h.error, c.error);
    EXPECT_EQ(h.compressed, c.compressed);
    EXPECT_EQ(h.lzma, c.lzma);
    // A refused header is compared by its error and its two compression flags alone; the size and
    // rate columns of those rows go unchecked.
    if (!c.ok) continue;
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
    EXPECT_EQ(h.frame_count, c.frames);
    EXPECT_DOUBLE_EQ(h.fps, c.fps);
    EXPECT_EQ(h.version, 10);
  }
  const SwfHeader missing = ReadSwfHeader((dir / "absent.swf").string());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "cannot open " + (dir / "absent.swf").string());
}

TEST(SwfExporter, CandidatesInOrderOfPreference) {
  ::setenv("VESTREL_RUFFLE_EXPORTER", "/env/exporter", 1);
  // The preference comes first, then the environment variable, the tools folder beside the player,
  // and last PATH. The empty entry in "/a::/b" is skipped and not taken as the current folder.
  const std::vector<std::string> all = SwfExporterCandidates("/pref/ruffle", "/opt/vr", std::string("/a::/b"));
  const std::vector<std::string> want = {
      "/pref/ruffle",       "/env/exporter",     "/opt/vr/tools/ruffle/exporter", "/opt/vr/tools/ruffle/ruffle-exporter",
      "/opt/vr/tools/ruffle/ruffle_exporter",    "/a/ruffle-exporter",            "/a/ruffle_exporter",
      "/b/ruffle-exporter", "/b/ruffle_exporter"};
  EXPECT_EQ(all, want);
  ::unsetenv("VESTREL_RUFFLE_EXPORTER");
  // No PATH at all and an empty PATH both add nothing. The environment variable has to be unset by
  // now, or it would appear in these lists.
  EXPECT_TRUE(SwfExporterCandidates("", "", std::nullopt).empty());
  EXPECT_TRUE(SwfExporterCandidates("", "", std::string()).empty());

  // Only a regular file is taken: a folder of that name is passed over.
  const fs::path dir = Scratch("find");
  fs::create_directories(dir / "first" / "exporter");
  swftest::WriteScript(dir / "second" / "ruffle-exporter", "exit 0\n");
  const char* old = std::getenv("PATH");
  // Copied into a string because the pointer from getenv may no longer be valid after the setenv
  // below.
  const std::string saved = old ? old : "";
  ::setenv("PATH", ((dir / "first").string() + ":" + (dir / "second").string()).c_str(), 1);
  EXPECT_EQ(FindRuffleExporter("", ""), (dir / "second" / "ruffle-exporter").string());
  // A program merely called "exporter" on PATH is never taken; beside the
  // player or named in the preferences it is.
  swftest::WriteScript(dir / "third" / "exporter", "exit 0\n");
  {
    const char* path_now = std::getenv("PATH");
    const std::string keep = path_now ? path_now : "";
    ::setenv("PATH", (dir / "third").string().c_str(), 1);
    EXPECT_EQ(FindRuffleExporter("", ""), "");
    EXPECT_EQ(FindRuffleExporter((dir / "third" / "exporter").string(), ""), (dir / "third" / "exporter").string());
    swftest::WriteScript(dir / "vr" / "tools" / "ruffle" / "exporter", "exit 0\n");
    EXPECT_EQ(FindRuffleExporter("", (dir / "vr").string()), (dir / "vr" / "tools" / "ruffle" / "exporter").string());
    ::setenv("PATH", keep.c_str(), 1);
  }
  // A preference that names no existing file doesn't end the search: it goes on to PATH, which the
  // block above has restored.
  EXPECT_EQ(FindRuffleExporter((dir / "nothing").string(), ""), (dir / "second" / "ruffle-exporter").string());
  ::setenv("PATH", (dir / "first").string().c_str(), 1);
  EXPECT_EQ(FindRuffleExporter("", ""), "");
  ::setenv("PATH", saved.c_str(), 1);
}

// The stem keeps the folder readable, and eight characters of hash keep files with the same name
// in different folders apart. Backslashes and slashes count as the same separator, so both
// spellings of a path share one cache folder.
TEST(SwfCache, FolderNamedByStemAndPathHash) {
  EXPECT_EQ(SwfRenderDir("/p", ""), "/p/swf_cache/_67f80c33");
  const std::string a = SwfRenderDir("/p", "/shots/intro.swf");
  EXPECT_EQ(a.rfind("/p/swf_cache/intro_", 0), 0u) << a;
  EXPECT_EQ(a.size(), std::string("/p/swf_cache/intro_").size() + 8);
  EXPECT_EQ(SwfRenderDir("/p", "\\shots\\intro.swf"), a);
  EXPECT_NE(SwfRenderDir("/p", "/other/intro.swf"), a);
}

TEST(SwfOutput, NumberedFramesTakeSequenceNamesInNumberOrder) {
  const fs::path dir = Scratch("normalize");
  // Each file holds its own name as its text, so after the renaming the content still tells where
  // a frame came from. Sorted as text, "10.png" would come before "2.png"; the expected order is
  // 1, 2, 10. The upper-case extension counts, while "a1.png" and "3.jpg" do not.
  for (const char* n : {"10.png", "2.png", "1.PNG", "notes.txt", "a1.png", "3.jpg"}) std::ofstream(dir / n) << n;
  fs::create_directories(dir / "5.png");  // a folder is no frame
  EXPECT_EQ(NormalizeRuffleOutput(dir.string(), "intro"), 3);
  auto text = [&](const char* name) {
    std::ifstream in(dir / name);
    std::string s;
    std::getline(in, s);
    return s;
  };
  EXPECT_EQ(text("intro.0001.png"), "1.PNG");
  EXPECT_EQ(text("intro.0002.png"), "2.png");
  EXPECT_EQ(text("intro.0003.png"), "10.png");
  EXPECT_TRUE(fs::exists(dir / "a1.png"));
  EXPECT_EQ(SwfRenderedFirstFrame(dir.string(), "intro"), (dir / "intro.0001.png").string());
  // A folder that doesn't exist counts as zero frames and is not an error to the caller.
  EXPECT_EQ(NormalizeRuffleOutput((dir / "absent").string(), "intro"), 0);
  EXPECT_EQ(SwfRenderedFirstFrame(dir.string(), "other"), "");
}

TEST(SwfOutput, ManyFramesWidenTheDigits) {
  const fs::path dir = Scratch("wide");
  // 12345 frames don't fit the usual four digits, so the whole sequence moves to five and frame 1
  // becomes "00001". With one width throughout, the names still sort in frame order. The files can
  // be empty because only their names matter here.
  for (int i = 1; i <= 12345; ++i) std::ofstream(dir / (std::to_string(i) + ".png"));
  EXPECT_EQ(NormalizeRuffleOutput(dir.string(), "long"), 12345);
  EXPECT_TRUE(fs::exists(dir / "long.00001.png"));
  EXPECT_TRUE(fs::exists(dir / "long.12345.png"));
  // The lookup has to accept the wider number too, not just "0001".
  EXPECT_EQ(SwfRenderedFirstFrame(dir.string(), "long"), (dir / "long.00001.png").string());
}

TEST(SwfProcess, ArgumentsPassWholeAndStatusComesBack) {
  const fs::path dir = Scratch("process");
  const fs::path out = dir / "args.txt";
  // Prints its arguments one to a line in brackets, so a split argument would show up as an extra
  // line. The output goes to the file named by the first argument, and exit code 3 is there to be
  // told apart from success and from a failed start.
  swftest::WriteScript(dir / "echo.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$1\"\nexit 3\n");
  // Passed through a shell, this text would be split, expanded, or would run the touch command. It
  // must arrive unchanged, and the file "pwned" must not appear.
  const std::string odd = "it's a \"name\"; $(touch " + (dir / "pwned").string() + ") `x` *";
  EXPECT_EQ(SwfRunProcess({(dir / "echo.sh").string(), out.string(), odd}), 3);
  std::ifstream in(out);
  std::string l1, l2, l3;
  std::getline(in, l1);
  std::getline(in, l2);
  EXPECT_EQ(l1, "[" + out.string() + "]");
  EXPECT_EQ(l2, "[" + odd + "]");
  EXPECT_FALSE(std::getline(in, l3));
  EXPECT_FALSE(fs::exists(dir / "pwned"));

  // The codes follow the shell's custom: 127 for a program that isn't found, 126 for one that
  // exists but can't be executed. An empty argument list gives -1, as there is nothing to start.
  EXPECT_EQ(SwfRunProcess({(dir / "absent").string()}), 127);
  std::ofstream(dir / "plain.txt") << "not a program";
  EXPECT_EQ(SwfRunProcess({(dir / "plain.txt").string()}), 126);
  EXPECT_EQ(SwfRunProcess({}), -1);
}

// Gives each test a folder named after it, holding a three-frame SWF, three small source files for
// the fake exporter to hand out and a log of its runs. The cache goes under base_, inside the same
// folder, so no render carries over from another test.
class Rasterize : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    base_ = (dir_ / "profile").string();
    swf_ = dir_ / "intro.swf";
    WriteBytes(swf_, VectorSwf(3));
    for (int i = 0; i < 3; ++i) {
      frames_.push_back(dir_ / ("src" + std::to_string(i) + ".png"));
      // The text is no real image; it marks which source ended up under which frame name.
      std::ofstream(frames_.back()) << "frame " << i;
    }
    log_ = dir_ / "runs.txt";
  }
  SwfRenderResult Run(const std::string& exporter) {
    // lines_ describes just the latest Run, whereas the log on disk keeps growing through a test.
    // Expected run counts are therefore totals.
    lines_.clear();
    return RasterizeSwf(swf_.string(), exporter, base_, [this](const std::string& l) { lines_.push_back(l); });
  }
  fs::path dir_, swf_, log_;
  std::string base_;
  std::vector<fs::path> frames_;
  std::vector<std::string> lines_;
};

TEST_F(Rasterize, RendersOnceIntoTheCacheAndReusesIt) {
  const fs::path exporter = dir_ / "exporter";
  swftest::WriteFakeExporter(exporter, log_, frames_);
  const SwfRenderResult r = Run(exporter.string());
  ASSERT_TRUE(r.ok) << r.error;
  const std::string folder = SwfRenderDir(base_, swf_.string());
  EXPECT_EQ(r.frames, 3);
  EXPECT_DOUBLE_EQ(r.fps, 12.0);
  EXPECT_FALSE(r.from_cache);
  EXPECT_EQ(r.first_frame, folder + "/intro.0001.png");
  std::ifstream third(folder + "/intro.0003.png");
  std::string content;
  std::getline(third, content);
  // Sources count from 0 and rendered frames from 1, so the third frame holds "frame 2".
  EXPECT_EQ(content, "frame 2");

  const auto runs = swftest::ExporterRuns(log_);
  ASSERT_EQ(runs.size(), 1u);
  // The frame count passed on is the one read from the SWF header.
  EXPECT_EQ(runs[0], (std::vector<std::string>{swf_.string(), folder, "--frames", "3", "--silent"}));
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], "[SWF] rendering " + swf_.string() + " -> " + exporter.string() + " " + swf_.string() + " " +
                           folder + " --frames 3 --silent");
  EXPECT_EQ(lines_[1], "[SWF] 3 frames at 12.000000 fps -> " + folder);

  std::string text;
  ASSERT_TRUE(std::ifstream(folder + "/render.json").good());
  std::ifstream in(folder + "/render.json");
  const nlohmann::json rec = nlohmann::json::parse(in);
  EXPECT_EQ(rec["source"], swf_.string());
  EXPECT_EQ(rec["size"], fs::file_size(swf_));
  EXPECT_EQ(rec["frames"], 3);
  EXPECT_EQ(rec["width"], 550);
  EXPECT_EQ(rec["height"], 400);
  EXPECT_EQ(rec["exporter"], exporter.string());

  // Found again without running the exporter.
  SwfRenderResult cached;
  ASSERT_TRUE(SwfCachedRender(swf_.string(), base_, cached));
  EXPECT_TRUE(cached.from_cache);
  EXPECT_EQ(cached.first_frame, r.first_frame);
  EXPECT_EQ(cached.frames, 3);
  const SwfRenderResult again = Run(exporter.string());
  EXPECT_TRUE(again.ok && again.from_cache);
  // Still one logged run: neither the direct lookup nor the second Run started the exporter.
  EXPECT_EQ(swftest::ExporterRuns(log_).size(), 1u);

  // A changed file is rendered afresh into an emptied folder.
  std::ofstream(folder + "/stale.png") << "old";
  WriteBytes(swf_, VectorSwf(2));
  // Moves the time stamp well past the recorded one, so the change doesn't depend on how finely
  // the file system keeps time.
  fs::last_write_time(swf_, fs::last_write_time(swf_) + std::chrono::hours(1));
  EXPECT_FALSE(SwfCachedRender(swf_.string(), base_, cached));
  const SwfRenderResult fresh = Run(exporter.string());
  ASSERT_TRUE(fresh.ok) << fresh.error;
  EXPECT_FALSE(fresh.from_cache);
  EXPECT_FALSE(fs::exists(folder + "/stale.png"));
  ASSERT_EQ(swftest::ExporterRuns(log_).size(), 2u);
  // Argument 3 follows "--frames"; its new value shows that the header was read again and not
  // taken from the old record.
  EXPECT_EQ(swftest::ExporterRuns(log_)[1][3], "2");
}

// A cache record is accepted only when it parses as an object, matches the source and names at
// least one frame. Each row breaks one of these conditions and must lead to a refusal, not an
// exception.
TEST_F(Rasterize, CacheRecordsThatDoNotMatchAreNotTrusted) {
  const fs::path exporter = dir_ / "exporter";
  swftest::WriteFakeExporter(exporter, log_, frames_);
  ASSERT_TRUE(Run(exporter.string()).ok);
  const std::string folder = SwfRenderDir(base_, swf_.string());
  const std::string record = folder + "/render.json";
  std::ifstream in(record);
  const nlohmann::json good = nlohmann::json::parse(in);
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    std::string text;  // replaces the record when not empty
  };
  const std::vector<Case> cases = {
      {"no_size", [](nlohmann::json& j) { j.erase("size"); }, ""},
      {"other_size", [](nlohmann::json& j) { j["size"] = j["size"].get<std::int64_t>() + 1; }, ""},
      {"no_mtime", [](nlohmann::json& j) { j.erase("mtime"); }, ""},
      {"no_frames", [](nlohmann::json& j) { j.erase("frames"); }, ""},
      {"zero_frames", [](nlohmann::json& j) { j["frames"] = 0; }, ""},
      {"not_json", nullptr, "{ torn"},
      {"not_object", nullptr, "[1, 2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts again from the good record, so a row never inherits the change made by the one
    // before.
    nlohmann::json j = good;
    if (c.change) c.change(j);
    std::ofstream(record, std::ios::trunc) << (c.text.empty() ? j.dump(2) : c.text);
    SwfRenderResult out;
    EXPECT_FALSE(SwfCachedRender(swf_.string(), base_, out));
  }
  // Writing the good record back must make the lookup succeed again. This shows that the refusals
  // above came from the changes and not from rewriting the file.
  std::ofstream(record, std::ios::trunc) << good.dump(2);
  SwfRenderResult out;
  EXPECT_TRUE(SwfCachedRender(swf_.string(), base_, out));
  // A matching record is not enough: the first frame it stands for must still be on disk.
  fs::remove(folder + "/intro.0001.png");
  EXPECT_FALSE(SwfCachedRender(swf_.string(), base_, out));
}

TEST_F(Rasterize, AnExporterThatNeedsOpenGlIsRetriedWithIt) {
  const fs::path exporter = dir_ / "exporter";
  swftest::WriteFakeExporter(exporter, log_, frames_, 1, true);
  const SwfRenderResult r = Run(exporter.string());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.frames, 3);
  const auto runs = swftest::ExporterRuns(log_);
  ASSERT_EQ(runs.size(), 2u);
  // The retry repeats the five usual arguments and appends "-g gl", which makes seven.
  EXPECT_EQ(runs[1].size(), 7u);
  EXPECT_EQ(runs[1][5], "-g");
  EXPECT_EQ(runs[1][6], "gl");
  ASSERT_GE(lines_.size(), 2u);
  EXPECT_EQ(lines_[1], "[SWF] Vulkan unavailable, retrying with OpenGL");
}

TEST_F(Rasterize, FailuresSayWhyAndLeaveNoRecord) {
  const fs::path silent = dir_ / "silent";
  // Given no frames to write and exit code 5, it starts properly but produces nothing.
  swftest::WriteFakeExporter(silent, log_, {}, 5);
  struct Case {
    const char* name;
    std::string exporter;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"writes_nothing", silent.string(), "the Flash renderer wrote no frames (exit code 5)"},
      // Started nowhere: said once, with no OpenGL retry.
      {"missing_program", (dir_ / "absent").string(), "the Flash renderer could not be started: " + (dir_ / "absent").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    const SwfRenderResult r = Run(c.exporter);
    if (std::string(c.name) == "missing_program") {
      for (const std::string& l : lines_) EXPECT_EQ(l.find("retrying"), std::string::npos) << l;
    }
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    // Without a record, a failed render can't be mistaken for a cached one on the next request.
    EXPECT_FALSE(fs::exists(SwfRenderDir(base_, swf_.string()) + "/render.json"));
  }
  // Both entries belong to the silent exporter. The missing program never ran, so it logged
  // nothing.
  EXPECT_EQ(swftest::ExporterRuns(log_).size(), 2u);  // the first try and the OpenGL retry

  const SwfRenderResult none = Run("");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error,
            "no Flash renderer: this SWF is vector animation, which FFmpeg cannot draw. Install Ruffle's exporter "
            "(https://ruffle.rs, the `exporter` binary) and set its path in Preferences > General > Flash (SWF), or "
            "put it in tools/ruffle next to the player, or on the PATH.");
  // The source is missing here while the exporter exists, so the error must name the SWF. The
  // empty last argument also shows that the log callback is optional.
  const SwfRenderResult gone = RasterizeSwf((dir_ / "gone.swf").string(), silent.string(), base_, {});
  EXPECT_EQ(gone.error, "cannot open " + (dir_ / "gone.swf").string());
}

// When the header gives no frame count, the exporter is asked for "all" instead of a number and
// the rate falls back to 24. A compressed header that can't be inflated therefore doesn't stop the
// render.
TEST_F(Rasterize, LzmaAndDamagedHeadersAskForAllFrames) {
  const fs::path exporter = dir_ / "exporter";
  swftest::WriteFakeExporter(exporter, log_, frames_);
  std::vector<unsigned char> zws = VectorSwf();
  zws[0] = 'Z';
  WriteBytes(swf_, zws);
  SwfRenderResult r = Run(exporter.string());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_DOUBLE_EQ(r.fps, 24.0);  // an LZMA header gives no rate
  std::vector<unsigned char> damaged = swftest::CompressedSwf(swftest::Body(11000, 8000, 0, 12, 3));
  for (size_t i = 10; i < damaged.size(); ++i) damaged[i] = 0xff;
  // A separate name gives this file its own cache folder, apart from the render just made for
  // swf_.
  const fs::path broken = dir_ / "broken.swf";
  WriteBytes(broken, damaged);
  r = RasterizeSwf(broken.string(), exporter.string(), base_, {});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_DOUBLE_EQ(r.fps, 24.0);
  const auto runs = swftest::ExporterRuns(log_);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0][3], "all");
  EXPECT_EQ(runs[1][3], "all");
}

TEST_F(Rasterize, OddFileNamesReachTheExporterAsOneArgument) {
  const fs::path exporter = dir_ / "exporter";
  swftest::WriteFakeExporter(exporter, log_, frames_);
  const fs::path odd = dir_ / "it's $(x) intro.swf";
  WriteBytes(odd, VectorSwf(3));
  const SwfRenderResult r = RasterizeSwf(odd.string(), exporter.string(), base_, {});
  ASSERT_TRUE(r.ok) << r.error;
  const auto runs = swftest::ExporterRuns(log_);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0][0], odd.string());
  // The stem goes into the frame names as it stands, quote, dollar sign and spaces included, so
  // the first frame must be found under exactly that name.
  EXPECT_EQ(r.first_frame, SwfRenderDir(base_, odd.string()) + "/it's $(x) intro.0001.png");
}

}  // namespace
