// `vestrelplayer --export` as a render farm script runs it: no display, the
// frames asked for under the names asked for, read back by the image tools,
// and a bad command line or job file stopped before anything is written.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "export/swf_test_files.h"
#include "headless_run.h"
#include "player_harness.h"

namespace {

namespace fs = std::filesystem;

// Only builds the path. The tests pass it through FreshDir before they use it.
std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

const auto Q = &e2e::ShellQuote;

using RunOutcome = e2e::HeadlessOutcome;

using e2e::Headless;

// The text goes to info.txt two levels above the picture, so for root/f0/x.exr it is
// root/info.txt. That keeps it out of the export's own folder, and each call overwrites the last
// one. Error output is included, so a failing oiiotool shows up in the message of the test that
// searches the text.
std::string Info(const std::string& path) {
  const std::string out = fs::path(path).parent_path().parent_path().string() + "/info.txt";
  std::system(("oiiotool --info -v " + Q(path) + " > " + Q(out) + " 2>&1").c_str());
  return e2e::Slurp(out);
}

// The frame code a written picture carries, read along its middle row.
int CodeOf(const std::string& path) {
  auto in = OIIO::ImageInput::open(path);
  // The negative results tell apart a file that does not open (-2) from one whose pixels cannot be
  // read (-3). Both also fail any comparison with a frame number, which starts at 0.
  if (!in) return -2;
  const OIIO::ImageSpec spec = in->spec();
  // The cast comes first so that the product is computed in size_t and not in int.
  std::vector<float> px(static_cast<size_t>(spec.width) * spec.height * spec.nchannels);
  if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, px.data())) return -3;
  std::vector<unsigned char> rgb(static_cast<size_t>(spec.width) * spec.height * 3);
  // Every format is brought to 8-bit RGB so that one reader serves them all. The pixels were read
  // as floats, with integer formats scaled to 0 to 1. A fourth channel is dropped, and a picture
  // with fewer than three repeats its last one.
  for (size_t i = 0; i < static_cast<size_t>(spec.width) * spec.height; ++i)
    for (int c = 0; c < 3; ++c)
      rgb[i * 3 + c] = static_cast<unsigned char>(
          std::clamp(px[i * spec.nchannels + std::min(c, spec.nchannels - 1)] * 255.0f + 0.5f, 0.0f, 255.0f));
  return e2e::FrameCodeOnRow(rgb, spec.width, spec.height, spec.height / 2);
}

// The colour at the middle of the viewer.
bool ViewerMiddle(e2e::Player& p, e2e::Rgb& c) {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // On failure the caller's colour is left untouched.
  if (!p.ReadViewer(w, h, rgb) || w <= 0 || h <= 0) return false;
  c = p.WindowPixel(rgb, w, w / 2, h / 2);
  return true;
}

// Waits until the viewer's middle is mostly the channel `dominant` (0 red,
// 1 green, 2 blue).
bool ShowsMostly(e2e::Player& p, int dominant, double seconds, e2e::Rgb& seen) {
  // The last colour read stays in `seen` when the time runs out, so the caller can print what was
  // there instead.
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds) {
    if (ViewerMiddle(p, seen)) {
      const int v[3] = {seen.r, seen.g, seen.b};
      // The channel must beat both others by more than 80 codes, so black, grey and white never
      // pass. The remainders pick the other two: for blue (2) they are red (0) and green (1).
      if (v[dominant] > v[(dominant + 1) % 3] + 80 && v[dominant] > v[(dominant + 2) % 3] + 80) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A multi-part EXR whose parts are flat red, green and blue.
bool ThreeLayerExr(const std::string& path, int w, int h) {
  auto out = OIIO::ImageOutput::create("openexr");
  if (!out) return false;
  const char* names[3] = {"beauty", "diffuse", "specular"};
  std::vector<OIIO::ImageSpec> specs;
  for (const char* n : names) {
    OIIO::ImageSpec s(w, h, 4, OIIO::TypeDesc::HALF);
    // These names, in this order, are what the layer test expects the player to list.
    s.attribute("oiio:subimagename", n);
    specs.push_back(s);
  }
  // A multi-part EXR needs the specs of all its parts at the first open. That open also starts
  // part 0, which is why only the later parts are opened with AppendSubimage.
  if (!out->open(path, 3, specs.data())) return false;
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && !out->open(path, specs[static_cast<size_t>(i)], OIIO::ImageOutput::AppendSubimage)) return false;
    std::vector<float> px(static_cast<size_t>(w) * h * 4);
    for (size_t k = 0; k < static_cast<size_t>(w) * h; ++k) {
      // Part i gets 0.8 in channel i and full alpha. The other channels keep the zeros the vector
      // starts with.
      px[k * 4 + static_cast<size_t>(i)] = 0.8f;
      px[k * 4 + 3] = 1.0f;
    }
    if (!out->write_image(OIIO::TypeDesc::FLOAT, px.data())) return false;
  }
  // Closing can still fail while the last data is written, so its result decides the outcome.
  return out->close();
}

}  // namespace

// Exports one coded clip many times and reads the source frame back from the pixels, so a picture
// with the right name but the wrong content is caught too.
TEST(HeadlessExportE2E, FramesAskedForUnderTheirNumbersInEveryStillFormat) {
  const std::string clip = e2e::FrameCodedClip("export_coded.mp4", 280, 160, "24", 30);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("headless_png"));
  const RunOutcome r = Headless(root, {"--export", "--source", clip, "--output", root + "/out/", "--format", "png", "--in",
                                "4", "--out", "20", "--step", "4"});
  ASSERT_EQ(r.code, 0) << r.output;
  // From 4 to 20 with both ends included, a step of 4 takes the frames 4, 8, 12, 16 and 20, which
  // makes five.
  EXPECT_NE(r.output.find("export: frame 5/5\r\n"), std::string::npos) << r.output;
  // The numbers follow the source frames from the start number on.
  for (int source = 4; source <= 20; source += 4) {
    // The first frame asked for gets 1001 and the gaps of the step are kept: source 8 becomes 1005
    // and source 20 becomes 1017.
    const std::string p = root + "/out/export_coded." + std::to_string(1001 + source - 4) + ".png";
    ASSERT_TRUE(fs::exists(p)) << p << "\n" << r.output;
    EXPECT_EQ(CodeOf(p), source) << p;
  }
  // 1002 would exist if the pictures were numbered without gaps, and 1021 if the export ran one
  // step past frame 20.
  EXPECT_FALSE(fs::exists(root + "/out/export_coded.1002.png"));
  EXPECT_FALSE(fs::exists(root + "/out/export_coded.1021.png"));

  // Each row adds its options to a common command line and lists texts that must all appear in the
  // description of the written file. Rows with few options pin the defaults: half and zip for EXR,
  // 10 bits for DPX, 4:4:4 for JPEG.
  const struct {
    std::vector<std::string> options;
    const char* ext;
    std::vector<const char*> info;  // all in oiiotool's description
  } formats[] = {
      {{"--format", "exr"}, "exr", {"4 channel, half openexr", "compression: \"zip\""}},
      {{"--format", "exr", "--bit_depth", "32", "--compression", "piz"}, "exr",
       {"4 channel, float openexr", "compression: \"piz\""}},
      {{"--format", "dpx"}, "dpx", {"3 channel, uint10 dpx"}},
      {{"--format", "dpx", "--bit_depth", "12"}, "dpx", {"3 channel, uint12 dpx"}},
      {{"--format", "dpx", "--bit_depth", "16"}, "dpx", {"3 channel, uint16 dpx"}},
      {{"--format", "tiff", "--bit_depth", "8"}, "tiff", {"4 channel, uint8 tiff"}},
      {{"--format", "tiff", "--bit_depth", "16"}, "tiff", {"4 channel, uint16 tiff"}},
      {{"--format", "tiff", "--bit_depth", "32"}, "tiff", {"4 channel, float tiff"}},
      {{"--format", "jpg", "--quality", "95", "--chroma", "420"}, "jpg",
       {"3 channel, uint8 jpeg", "jpeg:subsampling: \"4:2:0\""}},
      {{"--format", "jpg", "--quality", "20"}, "jpg", {"3 channel, uint8 jpeg", "jpeg:subsampling: \"4:4:4\""}},
  };
  // Numbers the output folders f0, f1 and so on in the order of the rows. The size comparison at
  // the end names f8 and f9, the two JPEG rows, so a row added before them means changing those
  // names.
  int n = 0;
  for (const auto& f : formats) {
    const std::string out = root + "/f" + std::to_string(n++) + "/";
    std::vector<std::string> args = {"--export", "--source", clip, "--output", out, "--in", "7", "--out", "8",
                                     "--start_number", "1"};
    args.insert(args.end(), f.options.begin(), f.options.end());
    const RunOutcome fr = Headless(root, args);
    ASSERT_EQ(fr.code, 0) << fr.output;
    for (int i = 0; i < 2; ++i) {
      // The zeros are fixed text, which works because the two numbers, 1 and 2, have a single
      // digit.
      const std::string p = out + "export_coded.000" + std::to_string(1 + i) + "." + f.ext;
      ASSERT_TRUE(fs::exists(p)) << p << "\n" << fr.output;
      const std::string info = Info(p);
      for (const char* want : f.info) EXPECT_NE(info.find(want), std::string::npos) << p << " lacks " << want << "\n" << info;
      EXPECT_NE(info.find("Software: \"Vestrel Review\""), std::string::npos) << info;
      // The frame code has to survive every format, JPEG at quality 20 included.
      EXPECT_EQ(CodeOf(p), 7 + i) << p;
    }
  }
  // The JPEG quality is not recorded in the file: it shows in the size.
  EXPECT_GT(fs::file_size(root + "/f8/export_coded.0001.jpg"), fs::file_size(root + "/f9/export_coded.0001.jpg"));
}

// Each case must end with code 2, its own messages and nothing on disk. Code 1 is for exports that
// were well asked for but failed, as the next test shows.
TEST(HeadlessExportE2E, BadCommandLinesAndJobFilesWriteNothing) {
  const std::string clip = e2e::FrameCodedClip("export_coded.mp4", 280, 160, "24", 30);
  const std::string root = e2e::FreshDir(Root("headless_bad"));
  // The comma after "png" is left out on purpose. The parser notices at the end of the unexpected
  // string "step", whose closing quote is byte 23, and one case expects that number.
  std::ofstream(root + "/broken.json") << "{\"format\": \"png\" \"step\": 2}";
  std::ofstream(root + "/list.json") << "[]";
  // Writing the path as a JSON value quotes and escapes it. The file holds two mistakes, a
  // negative step and a padding that is no number, because both have to be reported in one run.
  std::ofstream(root + "/bad.json") << "{\"source\": " << nlohmann::json(clip) << ", \"step\": -1, \"padding\": \"x\"}";
  const std::string out = root + "/out/";
  // All texts in `said` must appear, so a case with two of them also checks that the command does
  // not stop at the first problem.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> said;
  } cases[] = {
      {{"--export", root + "/none.json", "--output", out}, {"cannot read the job file " + root + "/none.json"}},
      {{"--export", root + "/broken.json", "--output", out},
       {"the job file " + root + "/broken.json is not JSON (at byte 23)"}},
      {{"--export", root + "/list.json", "--output", out}, {"does not hold a JSON object"}},
      {{"--export", root + "/bad.json", "--output", out},
       {"padding: a whole number", "step must be at least 1"}},
      {{"--export", "--source", clip, "--output", out, "--fromat", "png"}, {"unknown option '--fromat'"}},
      {{"--export", "--source", clip, "--output"}, {"--output needs a value"}},
      {{"--export", "--source", clip, "--output", root + "/shot.png", "--format", "png"},
       {"a sequence needs a pattern such as shot.####.png, or a folder"}},
      {{"--export", "--source", clip, "--output", out + "a.mp4", "--format", "mp4"},
       {"mp4 cannot hold prores_hq video: export it as mov", "mp4 cannot hold pcm audio: set audio to aac"}},
      {{"--export", "--source", clip, "--output", out + "a.mov", "--format", "mov", "--codec", "prores"},
       {"--codec: prores_proxy, prores_lt, prores_422, prores_hq, prores_4444, dnxhr_lb, dnxhr_sq, dnxhr_hq, "
        "dnxhr_hqx, dnxhr_444, h264, h265 or mjpeg"}},
      {{"--export", "--source", clip, "--output", out + "a.mov", "--format", "mov", "--audio", "wav"},
       {"--audio: none, pcm or aac"}},
  };
  for (const auto& c : cases) {
    const RunOutcome r = Headless(root, c.args);
    EXPECT_EQ(r.code, 2) << r.output;
    for (const std::string& s : c.said) EXPECT_NE(r.output.find(s), std::string::npos) << s << "\n" << r.output;
    EXPECT_NE(r.output.find("[Export] nothing was exported"), std::string::npos) << r.output;
    // The cases share one output folder, so one that created it would make those after it fail as
    // well. The first failure is the one to look at.
    EXPECT_FALSE(fs::exists(out)) << c.args.back();
    // This path lies outside the output folder and is the target of the case that gives a sequence
    // a plain file name.
    EXPECT_FALSE(fs::exists(root + "/shot.png"));
  }
}

// Here the command line is in order and the failure comes from the files, so the exit code is 1
// and the message has to name the path or the system's reason.
TEST(HeadlessExportE2E, SourceAndDiskFailuresExitOneWithTheReason) {
  const std::string clip = e2e::FrameCodedClip("export_coded.mp4", 280, 160, "24", 30);
  const std::string root = e2e::FreshDir(Root("headless_fail"));
  // A missing source, a truncated one and one that cannot be read.
  std::ofstream(root + "/cut.mp4") << e2e::Slurp(clip).substr(0, 600);
  std::ofstream(root + "/locked.mp4") << e2e::Slurp(clip);
  // A folder with a movie's name: the path exists, yet it cannot be opened as a movie.
  fs::create_directories(root + "/afolder.mov");
  for (const std::string& source : {root + "/gone.mov", root + "/cut.mp4", root + "/afolder.mov"}) {
    const RunOutcome r = Headless(root, {"--export", "--source", source, "--output", root + "/o/", "--format", "png"});
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("failed: cannot open " + source), std::string::npos) << r.output;
  }
  // A file where the output folder should be.
  std::ofstream(root + "/taken") << "x";
  // The slash at the end asks for a folder, but the path is a regular file, so the system's own
  // error text is expected.
  RunOutcome r = Headless(root, {"--export", "--source", clip, "--output", root + "/taken/", "--format", "png"});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("Not a directory"), std::string::npos) << r.output;
  // A full disk at the third frame: the two before stay and are named.
  fs::create_directories(root + "/full");
  // On Linux a write to /dev/full always fails with "No space left on device". The link sits at
  // the name the third picture has while it is being written, so this depends on the exporter
  // writing to the final name plus ".part".
  fs::create_symlink("/dev/full", root + "/full/export_coded.1003.png.part");
  // No start is given, so source frames 0, 1 and 2 map to 1001, 1002 and 1003, and the third one
  // meets the link.
  r = Headless(root, {"--export", "--source", clip, "--output", root + "/full/", "--format", "png", "--out", "5"});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("cannot write " + root + "/full/export_coded.1003.png: No space left on device"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("2 frame(s) written before that stay on disk"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(root + "/full/export_coded.1002.png"), std::string::npos) << r.output;
  // The second picture is complete and holds source frame 1.
  EXPECT_EQ(CodeOf(root + "/full/export_coded.1002.png"), 1);
  // The failed picture must not appear under its final name.
  EXPECT_FALSE(fs::exists(root + "/full/export_coded.1003.png"));
}

// The exported sequences, opened in the running player, show after each seek
// the frame of the source they were taken from.
TEST(HeadlessExportE2E, ExportedSequencesShowTheirSourceFramesInThePlayer) {
  const std::string clip = e2e::FrameCodedClip("export_coded.mp4", 280, 160, "24", 30);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("headless_open"));
  // `more` holds the options a format needs beyond the common ones. The two kvfx rows differ in
  // compression, so both ways of storing the frames are played.
  const struct {
    const char* format;
    std::vector<std::string> more;
  } formats[] = {{"png", {}},
                 {"exr", {}},
                 {"dpx", {"--bit_depth", "10"}},
                 // The kvfx files say what their values are, and the player reads them so.
                 {"kvfx", {"--input_space", "sRGB"}},
                 {"kvfx", {"--input_space", "sRGB", "--compression", "htj2k", "--temporal_gop", "8"}}};
  std::vector<std::string> firsts;
  int n = 0;
  for (const auto& f : formats) {
    // One folder for each row, because both kvfx rows write the same file names.
    const std::string out = root + "/s" + std::to_string(n++) + "/";
    std::vector<std::string> args = {"--export", "--source", clip, "--output", out, "--format", f.format,
                                     "--in", "3", "--out", "12"};
    args.insert(args.end(), f.more.begin(), f.more.end());
    const RunOutcome r = Headless(root, args);
    ASSERT_EQ(r.code, 0) << r.output;
    firsts.push_back(out + "export_coded.1001." + f.format);
    ASSERT_TRUE(fs::exists(firsts.back())) << r.output;
  }
  // The first sequence is opened from the command line, the others through the open command of the
  // same running player, so both ways in are covered.
  e2e::Player p(root + "/player", {firsts[0]});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  for (size_t i = 0; i < firsts.size(); ++i) {
    if (i > 0) {
      const nlohmann::json opened = p.Request({{"cmd", "open"}, {"path", firsts[i]}});
      ASSERT_EQ(opened.value("status", ""), "ok") << opened.dump();
    }
    // The EXR frames hold the movie's sRGB values as they stand: read them so.
    const bool exr = firsts[i].size() > 4 && firsts[i].compare(firsts[i].size() - 4, 4, ".exr") == 0;
    // Set for each sequence, because the sRGB chosen for the EXR would otherwise be able to carry
    // over to the DPX that follows.
    ASSERT_EQ(p.Request({{"cmd", "set-colorspace"}, {"value", exr ? "sRGB" : "Auto"}}).value("status", ""), "ok");
    // Source frames 3 to 12 make ten pictures. Counted from 0, the last one is 9, which is where
    // the out point has to be.
    const nlohmann::json s = p.RequestUntil(
        {{"cmd", "status"}},
        [](const nlohmann::json& st) { return st["playback"].value("out_point", -1) == 9; }, 20);
    ASSERT_EQ(s["playback"].value("out_point", -1), 9) << firsts[i];
    // Takes both ends and the middle, then jumps backwards, so that plain forward playing could
    // not pass.
    for (int k : {0, 5, 9, 2}) {
      ASSERT_EQ(p.Request({{"cmd", "seek"}, {"frame", k}})["status"], "ok");
      // Picture 0 was taken from source frame 3, so picture 5 must show code 8.
      EXPECT_TRUE(e2e::ShowsFrameCode(p, 3 + k, 30)) << firsts[i] << " frame " << k;
    }
  }
}

// A layered kvfx export keeps the render's layers: the player lists them
// and shows each one.
TEST(HeadlessExportE2E, LayeredKvfxShowsEachLayerInThePlayer) {
  const std::string root = e2e::FreshDir(Root("headless_layers"));
  fs::create_directories(root + "/render");
  // Three frames numbered 1001 to 1003, each with the same three flat layers.
  for (int f = 0; f < 3; ++f)
    ASSERT_TRUE(ThreeLayerExr(root + "/render/beauty_pass." + std::to_string(1001 + f) + ".exr", 160, 96));
  // A single frame is named as the source. The output pattern takes the clip's name and a
  // four-digit number, which gives beauty_pass.1001.kvfx.
  const RunOutcome r = Headless(root, {"--export", "--source", root + "/render/beauty_pass.1001.exr", "--output",
                                       root + "/out/<clip>.####.kvfx", "--format", "kvfx", "--compression",
                                       "lossless"});
  ASSERT_EQ(r.code, 0) << r.output;
  const std::string first = root + "/out/beauty_pass.1001.kvfx";
  ASSERT_TRUE(fs::exists(first)) << r.output;
  e2e::Player p(root + "/player", {first});
  ASSERT_TRUE(p.Connect(20)) << p.Output();
  e2e::Rgb seen;
  // Layer 0, the red one, has to be on screen before any layer is chosen.
  ASSERT_TRUE(ShowsMostly(p, 0, 30, seen)) << e2e::Text(seen) << "\n" << p.Log();
  // Asked repeatedly until three layers are counted. The wait can also run out, so the count is
  // asserted once more below.
  const nlohmann::json info = p.RequestUntil(
      {{"cmd", "layer-info"}}, [](const nlohmann::json& j) { return j.value("layer_count", 0) == 3; }, 20);
  ASSERT_EQ(info.value("layer_count", 0), 3) << info.dump();
  // The order counts as well as the names, since set-layer picks a layer by its index.
  EXPECT_EQ(info["layers"], nlohmann::json({"beauty", "diffuse", "specular"})) << info.dump();
  // Each layer shows on the frame already on screen, with no other request.
  for (int layer : {1, 2, 0}) {
    const nlohmann::json set = p.Request({{"cmd", "set-layer"}, {"layer_idx", layer}});
    ASSERT_EQ(set["status"], "ok") << set.dump();
    EXPECT_EQ(p.Request({{"cmd", "layer-info"}}).value("active_layer_idx", -1), layer);
    // The layer index is also the channel that must dominate: 1 is green and 2 is blue. Going back
    // to 0 last shows that the first layer can be shown again.
    EXPECT_TRUE(ShowsMostly(p, layer, 30, seen)) << "layer " << layer << ": " << e2e::Text(seen);
  }
}

// A vector SWF exports through the outside exporter found on PATH, rendered
// in a private folder of the runtime folder; a planted link where a shared
// fixed folder would be is never followed.
TEST(HeadlessExportE2E, SwfSourceRendersInAPrivateFolderAndExports) {
  const std::string clip = e2e::FrameCodedClip("export_coded.mp4", 280, 160, "24", 30);
  const std::string root = e2e::FreshDir(Root("headless_swf"));
  // The exporter's frames: coded pictures 0, 1 and 2 of the clip.
  RunOutcome r = Headless(root, {"--export", "--source", clip, "--output", root + "/frames/", "--format", "png",
                                 "--out", "2", "--start_number", "1"});
  ASSERT_EQ(r.code, 0) << r.output;
  std::vector<fs::path> frames;
  // The names run from 0001 to 0003 because the export above started its numbers at 1. Picture
  // 0001 holds code 0.
  for (int i = 1; i <= 3; ++i) frames.push_back(root + "/frames/export_coded.000" + std::to_string(i) + ".png");
  swftest::WriteBytes(root + "/intro.swf", swftest::VectorSwf(3));

  const std::string bin = root + "/bin";
  const std::string log = root + "/exporter.log";
  swftest::WriteFakeExporter(bin + "/ruffle-exporter", log, frames, 0, true);
  // Also note how the render folder's private parent is kept.
  {
    // The added lines go right after the script's first line, so they run before the rest of it.
    // They record the mode of the folder two levels above the second argument, and the argument
    // itself. Both files are appended to, which leaves one line for each run.
    std::string body = e2e::Slurp(bin + "/ruffle-exporter");
    body.insert(body.find('\n') + 1, "stat -c %a \"$(dirname \"$(dirname \"$2\")\")\" >> " + Q(root + "/modes") +
                                        "\necho \"$2\" >> " + Q(root + "/folders") + "\n");
    swftest::WriteScript(bin + "/ruffle-exporter", body);
  }
  fs::create_directories(root + "/run");
  // The runtime folder is open to its owner alone, as a desktop session would set it up.
  fs::permissions(root + "/run", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(root + "/tmp");
  fs::create_directories(root + "/elsewhere");
  // The link stands in the temporary folder and leads to `elsewhere`. Anything written through it
  // would turn up there, which is checked after the export.
  fs::create_directory_symlink(root + "/elsewhere", root + "/tmp/VestrelReview");
  // The fake exporter's folder comes first on PATH so that it is the one found. The system folders
  // stay because the script itself calls stat and dirname.
  const std::vector<std::string> env = {"PATH=" + bin + ":/usr/bin:/bin", "XDG_RUNTIME_DIR=" + root + "/run",
                                        "TMPDIR=" + root + "/tmp", "VESTREL_RUFFLE_EXPORTER="};
  r = Headless(root, {"--export", "--source", root + "/intro.swf", "--output", root + "/out/", "--format", "png"},
               env);
  ASSERT_EQ(r.code, 0) << r.output;
  // Pictures 1001 to 1003 must carry the codes 0, 1 and 2, so the frames arrive complete and in
  // order.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CodeOf(root + "/out/intro.100" + std::to_string(1 + i) + ".png"), i);
  // Run twice: the first asked for the default renderer, the second for OpenGL.
  EXPECT_EQ(swftest::ExporterRuns(log).size(), 2u);
  const std::string modes = e2e::Slurp(root + "/modes");
  // One line for each of the two runs. Mode 700 means that no other user can enter or list the
  // folder.
  EXPECT_EQ(modes, "700\n700\n") << modes;
  const std::string folders = e2e::Slurp(root + "/folders");
  // A result of 0 from rfind with position 0 means that the text starts with this prefix, so the
  // render folder lies in the runtime folder and not in the temporary one.
  EXPECT_EQ(folders.rfind(root + "/run/vp-export-swf-", 0), 0u) << folders;
  // The private folder is gone with the export; nothing went through the link.
  for (const auto& e : fs::directory_iterator(root + "/run")) ADD_FAILURE() << "left behind: " << e.path();
  // The link itself must also still be there: it was neither followed nor replaced.
  EXPECT_TRUE(fs::is_empty(root + "/elsewhere"));
  EXPECT_TRUE(fs::is_symlink(root + "/tmp/VestrelReview"));

  // An exporter that cannot be started is said to be so, once.
  swftest::WriteScript(bin + "/ruffle-exporter", "");
  {
    // Only the content is replaced, so the file keeps the mode WriteScript gave it. It is found on
    // PATH, but the system cannot start it because its interpreter does not exist.
    std::ofstream(bin + "/ruffle-exporter", std::ios::trunc) << "#!/nonexistent/interpreter\n";
  }
  r = Headless(root, {"--export", "--source", root + "/intro.swf", "--output", root + "/out2/", "--format", "png"},
               env);
  EXPECT_EQ(r.code, 1) << r.output;
  const std::string said = "the Flash renderer could not be started: " + bin + "/ruffle-exporter";
  EXPECT_NE(r.output.find(said), std::string::npos) << r.output;
  // The first and the last place of the message are the same, so it appears exactly once.
  EXPECT_EQ(r.output.find(said), r.output.rfind(said)) << r.output;
  // Another renderer would not help a program that cannot start, so no second try may be
  // announced.
  EXPECT_EQ(r.output.find("retrying"), std::string::npos) << r.output;
  // The failure has to come before the output folder is made.
  EXPECT_FALSE(fs::exists(root + "/out2"));
}
