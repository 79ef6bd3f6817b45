// `vestrelplayer --export` as a render farm script runs it: no display, the
// frames asked for under the names asked for, read back by the image tools,
// and a bad command line or job file stopped before anything is written.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player_harness.h"

namespace {

namespace fs = std::filesystem;

std::string Root(const std::string& leaf) {
  return (fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "e2e" / leaf).string();
}

std::string Q(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct RunOutcome {
  int code = -1;
  std::string output;
};

// The player with DISPLAY unset and a private home, its output captured.
RunOutcome Headless(const std::string& root, const std::vector<std::string>& args) {
  fs::create_directories(fs::path(root) / "home");
  const std::string log = root + "/run.log";
  std::string cmd = "cd " + Q(root) + " && env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + Q(root + "/home") +
                    " XDG_CONFIG_HOME=" + Q(root + "/home/config") + " " +
                    Q(std::string(VP_BINARY_DIR) + "/vestrelplayer");
  for (const std::string& a : args) cmd += " " + Q(a);
  cmd += " > " + Q(log) + " 2>&1";
  RunOutcome r;
  const int status = std::system(cmd.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.output = e2e::Slurp(log);
  return r;
}

std::string Info(const std::string& path) {
  const std::string out = fs::path(path).parent_path().parent_path().string() + "/info.txt";
  std::system(("oiiotool --info -v " + Q(path) + " > " + Q(out) + " 2>&1").c_str());
  return e2e::Slurp(out);
}

// The frame code a written picture carries, read along its middle row.
int CodeOf(const std::string& path) {
  auto in = OIIO::ImageInput::open(path);
  if (!in) return -2;
  const OIIO::ImageSpec spec = in->spec();
  std::vector<float> px(static_cast<size_t>(spec.width) * spec.height * spec.nchannels);
  if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, px.data())) return -3;
  std::vector<unsigned char> rgb(static_cast<size_t>(spec.width) * spec.height * 3);
  for (size_t i = 0; i < static_cast<size_t>(spec.width) * spec.height; ++i)
    for (int c = 0; c < 3; ++c)
      rgb[i * 3 + c] = static_cast<unsigned char>(
          std::clamp(px[i * spec.nchannels + std::min(c, spec.nchannels - 1)] * 255.0f + 0.5f, 0.0f, 255.0f));
  return e2e::FrameCodeOnRow(rgb, spec.width, spec.height, spec.height / 2);
}

}  // namespace

TEST(HeadlessExportE2E, FramesAskedForUnderTheirNumbersInEveryStillFormat) {
  const std::string clip = e2e::FrameCodedClip("export_coded.mp4", 280, 160, "24", 30);
  ASSERT_FALSE(clip.empty());
  const std::string root = e2e::FreshDir(Root("headless_png"));
  const RunOutcome r = Headless(root, {"--export", "--source", clip, "--output", root + "/out/", "--format", "png", "--in",
                                "4", "--out", "20", "--step", "4"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("export: frame 5/5\r\n"), std::string::npos) << r.output;
  // The numbers follow the source frames from the start number on.
  for (int source = 4; source <= 20; source += 4) {
    const std::string p = root + "/out/export_coded." + std::to_string(1001 + source - 4) + ".png";
    ASSERT_TRUE(fs::exists(p)) << p << "\n" << r.output;
    EXPECT_EQ(CodeOf(p), source) << p;
  }
  EXPECT_FALSE(fs::exists(root + "/out/export_coded.1002.png"));
  EXPECT_FALSE(fs::exists(root + "/out/export_coded.1021.png"));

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
  int n = 0;
  for (const auto& f : formats) {
    const std::string out = root + "/f" + std::to_string(n++) + "/";
    std::vector<std::string> args = {"--export", "--source", clip, "--output", out, "--in", "7", "--out", "8",
                                     "--start_number", "1"};
    args.insert(args.end(), f.options.begin(), f.options.end());
    const RunOutcome fr = Headless(root, args);
    ASSERT_EQ(fr.code, 0) << fr.output;
    for (int i = 0; i < 2; ++i) {
      const std::string p = out + "export_coded.000" + std::to_string(1 + i) + "." + f.ext;
      ASSERT_TRUE(fs::exists(p)) << p << "\n" << fr.output;
      const std::string info = Info(p);
      for (const char* want : f.info) EXPECT_NE(info.find(want), std::string::npos) << p << " lacks " << want << "\n" << info;
      EXPECT_NE(info.find("Software: \"Vestrel Review\""), std::string::npos) << info;
      EXPECT_EQ(CodeOf(p), 7 + i) << p;
    }
  }
  // The JPEG quality is not recorded in the file: it shows in the size.
  EXPECT_GT(fs::file_size(root + "/f8/export_coded.0001.jpg"), fs::file_size(root + "/f9/export_coded.0001.jpg"));
}

TEST(HeadlessExportE2E, BadCommandLinesAndJobFilesWriteNothing) {
  const std::string clip = e2e::FrameCodedClip("export_coded.mp4", 280, 160, "24", 30);
  const std::string root = e2e::FreshDir(Root("headless_bad"));
  std::ofstream(root + "/broken.json") << "{\"format\": \"png\" \"step\": 2}";
  std::ofstream(root + "/list.json") << "[]";
  std::ofstream(root + "/bad.json") << "{\"source\": " << nlohmann::json(clip) << ", \"step\": -1, \"padding\": \"x\"}";
  const std::string out = root + "/out/";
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
      {{"--export", "--source", clip, "--output", out, "--format", "mov"}, {"this build cannot export movies yet"}},
      {{"--export", "--source", clip, "--output", out, "--color", "viewer"}, {"this build cannot grade"}},
  };
  for (const auto& c : cases) {
    const RunOutcome r = Headless(root, c.args);
    EXPECT_EQ(r.code, 2) << r.output;
    for (const std::string& s : c.said) EXPECT_NE(r.output.find(s), std::string::npos) << s << "\n" << r.output;
    EXPECT_NE(r.output.find("[Export] nothing was exported"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out)) << c.args.back();
    EXPECT_FALSE(fs::exists(root + "/shot.png"));
  }
}

TEST(HeadlessExportE2E, SourceAndDiskFailuresExitOneWithTheReason) {
  const std::string clip = e2e::FrameCodedClip("export_coded.mp4", 280, 160, "24", 30);
  const std::string root = e2e::FreshDir(Root("headless_fail"));
  // A missing source, a truncated one and one that cannot be read.
  std::ofstream(root + "/cut.mp4") << e2e::Slurp(clip).substr(0, 600);
  std::ofstream(root + "/locked.mp4") << e2e::Slurp(clip);
  fs::create_directories(root + "/afolder.mov");
  for (const std::string& source : {root + "/gone.mov", root + "/cut.mp4", root + "/afolder.mov"}) {
    const RunOutcome r = Headless(root, {"--export", "--source", source, "--output", root + "/o/", "--format", "png"});
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("failed: cannot open " + source), std::string::npos) << r.output;
  }
  // A file where the output folder should be.
  std::ofstream(root + "/taken") << "x";
  RunOutcome r = Headless(root, {"--export", "--source", clip, "--output", root + "/taken/", "--format", "png"});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("Not a directory"), std::string::npos) << r.output;
  // A full disk at the third frame: the two before stay and are named.
  fs::create_directories(root + "/full");
  fs::create_symlink("/dev/full", root + "/full/export_coded.1003.png.part");
  r = Headless(root, {"--export", "--source", clip, "--output", root + "/full/", "--format", "png", "--out", "5"});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("cannot write " + root + "/full/export_coded.1003.png: No space left on device"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("2 frame(s) written before that stay on disk"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(root + "/full/export_coded.1002.png"), std::string::npos) << r.output;
  EXPECT_EQ(CodeOf(root + "/full/export_coded.1002.png"), 1);
  EXPECT_FALSE(fs::exists(root + "/full/export_coded.1003.png"));
}
