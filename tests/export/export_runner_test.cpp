/*
 * Checks the export that runs within the caller's own call, from its small rules up to whole jobs
 * and batches, and the parser that turns a command line into jobs. The picture cases follow one
 * path: Ramp makes pixels with known values, WriteStill stores them as an EXR sequence,
 * RunExportJob converts that, and Read brings the output back as floats for comparison. Source
 * sequences go through the same still writer that is under test, so a fault there can also show in
 * the runner cases. Progress and cancel requests travel through an ExportProgress owned by the
 * caller, not through globals.
 */
#include "export/export_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <OpenImageIO/imageio.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "export/burn_in_text.h"
#include "export/export_frame_source.h"
#include "export/flatten_annotations.h"
#include "export/headless_export.h"
#include "export/still_writer.h"

namespace {

namespace fs = std::filesystem;
using exportdetail::FloatFrame;

// Has its own root folder, apart from that of the run tests, so neither set deletes the other's
// files when both are running.
fs::path Scratch(const std::string& leaf) {
  const fs::path d = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "export_runner" / leaf;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A frame whose red channel is `value` everywhere and whose green falls
// from left to right, so a wrong frame or a mirrored copy shows.
FloatFrame Ramp(int w, int h, float value) {
  FloatFrame f;
  f.width = w;
  f.height = h;
  f.pixels.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float* p = f.pixels.data() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = value;
      // Divides by w - 1 so that the last column is exactly 0: at w = 64, x = 63 gives 1 - 63/63.
      // The width must therefore be at least 2.
      p[1] = 1.0f - static_cast<float>(x) / static_cast<float>(w - 1);
      p[2] = 0.25f;
      p[3] = 1.0f;
    }
  return f;
}

// `pixels` is meaningful only when `ok` is true. It is interleaved by the file's own channel
// count, so a JPEG has a stride of 3 and a PNG here one of 4; index it through spec.nchannels.
struct ReadBack {
  bool ok = false;
  OIIO::ImageSpec spec;
  std::vector<float> pixels;
};

ReadBack Read(const std::string& path) {
  ReadBack r;
  auto in = OIIO::ImageInput::open(path);
  if (!in) return r;
  r.spec = in->spec();
  r.pixels.resize(static_cast<size_t>(r.spec.width) * r.spec.height * r.spec.nchannels);
  // Asking for FLOAT lets OpenImageIO scale integer samples to 0..1, so one set of expected values
  // serves the 8-bit, 16-bit and float files. The zeros select the first subimage, mip level and
  // channel.
  r.ok = in->read_image(0, 0, 0, r.spec.nchannels, OIIO::TypeDesc::FLOAT, r.pixels.data());
  return r;
}

// An EXR sequence of `n` frames whose red channel is the frame index / 100.
std::string ExrSequence(const fs::path& dir, int n, int w = 32, int h = 16) {
  ExportJob job;
  job.format = ExportFormat::Exr;
  // Full floats keep the ramp exact. Half floats near 1.0 are about 0.0005 apart, far coarser than
  // the 1e-5 that the drawing case allows.
  job.bit_depth = 32;
  for (int i = 0; i < n; ++i) {
    std::string error;
    const std::string p = (dir / ("plate." + std::to_string(1001 + i) + ".exr")).string();
    EXPECT_TRUE(exportdetail::WriteStill(p, Ramp(w, h, static_cast<float>(i) / 100.0f), job, error, std::nullopt))
        << error;
  }
  return (dir / "plate.1001.exr").string();
}

}  // namespace

TEST(ExportRunnerRules, FrameListFromInOutAndStep) {
  // A value of -1 leaves that end open. `out` is inclusive, so 4 to 20 by 4 ends on 20, and it is
  // clamped to the last frame: 100 in a clip of 5 stops at 4. An empty clip gives an empty list,
  // not frame 0.
  const struct {
    int in, out, step, count;
    std::vector<int> frames;
  } cases[] = {
      {-1, -1, 1, 4, {0, 1, 2, 3}},
      {-1, -1, 3, 10, {0, 3, 6, 9}},
      {20, -1, 1, 10, {9}},  // in beyond the end: the last frame only
      {2, 100, 1, 5, {2, 3, 4}},
      {4, 20, 4, 30, {4, 8, 12, 16, 20}},
      {0, 0, 1, 30, {0}},
      {-1, -1, 1, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exportdetail::ExportFrameList(c.in, c.out, c.step, c.count), c.frames)
        << c.in << " " << c.out << " " << c.step;
}

TEST(ExportRunnerRules, OutputSizeRounding) {
  // A zero side follows from the source's shape: 1000 wide from 1920x1080 is 562.5 high, which
  // becomes 563 for a still but 562 for a movie, whose sides must be even. For the same reason an
  // untouched 1921x1081 stays as it is in EXR and loses a row and a column in MP4. No side goes
  // below 2, whether the request or the source is that small.
  const struct {
    ExportFormat format;
    int rw, rh, sw, sh, w, h;
  } cases[] = {
      {ExportFormat::Png, 1000, 0, 1920, 1080, 1000, 563},
      {ExportFormat::Mov, 1000, 0, 1920, 1080, 1000, 562},
      {ExportFormat::Exr, 0, 540, 1920, 1080, 960, 540},
      {ExportFormat::Exr, 1, 1, 1920, 1080, 2, 2},
      {ExportFormat::Exr, 0, 0, 1921, 1081, 1921, 1081},
      {ExportFormat::Mp4, 0, 0, 1921, 1081, 1920, 1080},
      {ExportFormat::Exr, 0, 0, 1, 1, 2, 2},
  };
  for (const auto& c : cases) {
    ExportJob job;
    job.format = c.format;
    job.resize_w = c.rw;
    job.resize_h = c.rh;
    int w = 0, h = 0;
    exportdetail::ExportOutputSize(job, c.sw, c.sh, w, h);
    EXPECT_EQ(w, c.w) << c.rw << "x" << c.rh;
    EXPECT_EQ(h, c.h) << c.rw << "x" << c.rh;
  }
}

TEST(ExportRunnerRules, LayerMatchingAndSmartTier) {
  // Names are compared without regard to case or to the separators '.', '_' and '-', so "SPEC-1"
  // fits both of the last two entries. The whole name must match: "diffuse" does not find
  // "diffuse.direct".
  const std::vector<std::string> names = {"beauty", "diffuse.direct", "Z", "spec_1", "spec1"};
  EXPECT_EQ(exportdetail::MatchLayer(names, "Diffuse_Direct"), 1);
  EXPECT_EQ(exportdetail::MatchLayer(names, "z"), 2);
  EXPECT_EQ(exportdetail::MatchLayer(names, "SPEC-1"), 4);  // the last match wins
  EXPECT_EQ(exportdetail::MatchLayer(names, "diffuse"), -1);
  EXPECT_EQ(exportdetail::MatchLayer({}, "beauty"), -1);

  // Picks the smallest reduced size that still covers the request. For 3840 to 1280, half gives
  // 1920 and is enough, while a quarter gives 960 and is not. One pixel over half, 961 of 1920,
  // rules out every tier and returns 0. A requested side of 0 sets no limit.
  EXPECT_FLOAT_EQ(exportdetail::SmartTierFor(3840, 2160, 1280, 0), 0.5f);
  EXPECT_FLOAT_EQ(exportdetail::SmartTierFor(1920, 1080, 960, 540), 0.5f);
  EXPECT_FLOAT_EQ(exportdetail::SmartTierFor(1920, 1080, 961, 540), 0.0f);
  EXPECT_FLOAT_EQ(exportdetail::SmartTierFor(1920, 1080, 0, 135), 0.125f);
  EXPECT_FLOAT_EQ(exportdetail::SmartTierFor(1920, 1080, 0, 0), 0.0f);
}

// The movie bytes become v / 255 for every code, alpha 1 without an alpha
// byte, over every row whether one band or many take them.
TEST(ExportRunnerRules, PackedPixelsToFloats) {
  for (const int bpp : {3, 4})
    for (const int height : {1, 63, 64, 1081}) {
      const int width = 256;
      std::vector<std::uint8_t> bytes(static_cast<size_t>(width) * height * bpp);
      // The factor 7 shares no divisor with 256, so any 256 bytes within one thousand take every
      // code. A row is a multiple of 256 bytes long, so without i / 1000 all rows would be alike
      // and swapped rows would pass unseen.
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 1000);
      // Starts at -1, which no byte can produce, so a pixel that is never written counts as wrong.
      std::vector<float> out(static_cast<size_t>(width) * height * 4, -1.0f);
      exportdetail::PackedToFloats(bytes.data(), bpp, width, height, out.data());
      int wrong = 0;
      for (size_t p = 0; p < static_cast<size_t>(width) * height; ++p)
        for (size_t c = 0; c < 4; ++c) {
          // Compared exactly, since the expected value uses the same float division. Mismatches
          // are counted so that a broken conversion gives one message and not one per sample.
          const float want = c < 3 || bpp == 4 ? bytes[p * bpp + c] / 255.0f : 1.0f;
          wrong += out[p * 4 + c] != want;
        }
      EXPECT_EQ(wrong, 0) << "bpp " << bpp << ", " << height << " rows";
    }
}

TEST(StillWriter, EachFormatWithItsSettings) {
  const fs::path dir = Scratch("formats");
  // Depth 0 asks for the format's own default: half for EXR, 16 bits for TIFF. A depth that a
  // format does not offer is replaced, so DPX turns 8 into 10 and PNG turns 16 into 8. Compression
  // names ignore case, and the JPEG qualities 150 and 0 lie outside the range yet still write a
  // file. An empty `attr` or a `bits` of 0 skips that check.
  const struct {
    ExportFormat format;
    int bit_depth;
    const char* compression;
    int quality;
    const char* chroma;
    int channels;
    OIIO::TypeDesc::BASETYPE type;
    const char* attr;
    const char* attr_value;
    int bits;
  } cases[] = {
      {ExportFormat::Exr, 0, "", 90, "", 4, OIIO::TypeDesc::HALF, "compression", "zip", 0},
      {ExportFormat::Exr, 32, "PIZ", 90, "", 4, OIIO::TypeDesc::FLOAT, "compression", "piz", 0},
      {ExportFormat::Dpx, 8, "", 90, "", 3, OIIO::TypeDesc::UINT16, "", "", 10},
      {ExportFormat::Dpx, 12, "", 90, "", 3, OIIO::TypeDesc::UINT16, "", "", 12},
      {ExportFormat::Dpx, 16, "", 90, "", 3, OIIO::TypeDesc::UINT16, "", "", 16},
      {ExportFormat::Tiff, 8, "", 90, "", 4, OIIO::TypeDesc::UINT8, "compression", "zip", 0},
      {ExportFormat::Tiff, 0, "lzw", 90, "", 4, OIIO::TypeDesc::UINT16, "compression", "lzw", 0},
      {ExportFormat::Tiff, 32, "", 90, "", 4, OIIO::TypeDesc::FLOAT, "", "", 0},
      {ExportFormat::Jpg, 0, "", 150, "", 3, OIIO::TypeDesc::UINT8, "jpeg:subsampling", "4:4:4", 0},
      {ExportFormat::Jpg, 0, "", 0, "4:2:2", 3, OIIO::TypeDesc::UINT8, "jpeg:subsampling", "4:2:2", 0},
      {ExportFormat::Png, 16, "", 90, "", 4, OIIO::TypeDesc::UINT8, "", "", 0},
  };
  int i = 0;
  for (const auto& c : cases) {
    ExportJob job;
    job.format = c.format;
    job.bit_depth = c.bit_depth;
    job.compression = c.compression;
    job.quality = c.quality;
    job.chroma = c.chroma;
    // The running index keeps the names apart, because several rows share a format and so an
    // extension.
    const std::string path = (dir / ("f" + std::to_string(i++) + "." + ExportFormatExtension(c.format))).string();
    std::string error;
    ASSERT_TRUE(exportdetail::WriteStill(path, Ramp(64, 32, 0.75f), job, error, std::nullopt)) << path << error;
    // The frame is built under the `.part` name and renamed when complete, so a finished write
    // leaves no such name behind.
    EXPECT_FALSE(fs::exists(path + ".part")) << path;
    const ReadBack r = Read(path);
    ASSERT_TRUE(r.ok) << path;
    EXPECT_EQ(r.spec.nchannels, c.channels) << path;
    EXPECT_EQ(r.spec.format.basetype, c.type) << path;
    EXPECT_EQ(r.spec.get_string_attribute("Software"), "Vestrel Review") << path;
    if (*c.attr) {
      EXPECT_EQ(r.spec.get_string_attribute(c.attr), c.attr_value) << path;
    }
    // OpenImageIO reports UINT16 for each of the DPX depths, so only this attribute tells 10, 12
    // and 16 bits apart.
    if (c.bits) {
      EXPECT_EQ(r.spec.get_int_attribute("oiio:BitsPerSample"), c.bits) << path;
    }
    // The values arrive as written, not mirrored or shifted: red, then the
    // green ramp at both ends.
    const int ch = r.spec.nchannels;
    const float tolerance = c.format == ExportFormat::Jpg ? 0.2f : 0.03f;  // quality 1 is coarse
    EXPECT_NEAR(r.pixels[0], 0.75f, tolerance) << path;
    EXPECT_NEAR(r.pixels[1], 1.0f, tolerance) << path;
    // Column 63 of the first row, channel 1: the right end of the ramp, where green has fallen to
    // 0.
    EXPECT_NEAR(r.pixels[static_cast<size_t>(63 * ch + 1)], 0.0f, tolerance) << path;
    if (ch == 4) {
      EXPECT_NEAR(r.pixels[3], 1.0f, 0.01f) << path;
    }
  }
}

TEST(StillWriter, FailuresNameTheFileAndTheReasonAndLeaveNoFinalName) {
  const fs::path dir = Scratch("failures");
  ExportJob job;
  job.format = ExportFormat::Png;
  std::string error;
  // A full disk: the frame's temporary name leads to /dev/full.
  fs::create_symlink("/dev/full", dir / "a.png.part");
  EXPECT_FALSE(exportdetail::WriteStill((dir / "a.png").string(), Ramp(8, 8, 0.5f), job, error, std::nullopt));
  // The message carries the final name, which the user knows, and not the `.part` name that
  // failed.
  EXPECT_EQ(error, "cannot write " + (dir / "a.png").string() + ": No space left on device");
  EXPECT_FALSE(fs::exists(dir / "a.png"));
  // A file where the folder should be.
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(
      exportdetail::WriteStill((dir / "file" / "b.png").string(), Ramp(8, 8, 0.5f), job, error, std::nullopt));
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  // A movie format is refused outright, and the message has no path in it because no file was
  // attempted.
  job.format = ExportFormat::Mov;
  EXPECT_FALSE(exportdetail::WriteStill((dir / "c.mov").string(), Ramp(8, 8, 0.5f), job, error, std::nullopt));
  EXPECT_EQ(error, "not a still format");
}

TEST(ExportRunner, SequenceToStillsWithRangeStepResizeAndNumbers) {
  const fs::path dir = Scratch("sequence");
  fs::create_directories(dir / "in");
  ExportJob job;
  job.source = ExrSequence(dir / "in", 10);
  // <clip> becomes "plate", the sequence name without its number, and the four # signs take the
  // frame number.
  job.output = (dir / "out" / "<clip>_v.####.tiff").string();
  job.format = ExportFormat::Tiff;
  job.bit_depth = 32;
  // Indices 1 to 7 by 3 select frames 1, 4 and 7, counted from 0. Index 1 is the source file
  // plate.1002.exr, but output numbers start at 1001 for the first frame taken and then advance by
  // the step: 1001, 1004, 1007.
  job.in = 1;
  job.out = 7;
  job.step = 3;
  // Only the width is given, so the 32x16 source keeps its shape and comes out as 16x8.
  job.resize_w = 16;
  ExportProgress progress;
  std::vector<std::pair<int, int>> calls;
  const ExportResult r = RunExportJob(job, &progress, [&](int d, int t) { calls.emplace_back(d, t); });
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.frames_written, 3);
  EXPECT_EQ(r.width, 16);
  EXPECT_EQ(r.height, 8);
  const std::vector<std::string> want = {(dir / "out" / "plate_v.1001.tiff").string(),
                                         (dir / "out" / "plate_v.1004.tiff").string(),
                                         (dir / "out" / "plate_v.1007.tiff").string()};
  EXPECT_EQ(r.outputs, want);
  // The callback comes after each frame with the count done so far, and the total is the number of
  // selected frames, 3, not the 10 in the source.
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(progress.frames_done.load(), 3);
  EXPECT_FALSE(progress.running.load());
  // Red is the source index / 100, so the outputs must read 0.01, 0.04 and 0.07. It is constant
  // across a frame, so resizing does not change it.
  const int sources[] = {1, 4, 7};
  for (int k = 0; k < 3; ++k) {
    const ReadBack b = Read(want[static_cast<size_t>(k)]);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.spec.width, 16);
    EXPECT_NEAR(b.pixels[0], sources[k] / 100.0f, 1e-4f) << want[static_cast<size_t>(k)];
  }
}

TEST(ExportRunner, StopsFailuresAndBatches) {
  const fs::path dir = Scratch("stops");
  fs::create_directories(dir / "in");
  ExportJob job;
  job.source = ExrSequence(dir / "in", 4);
  job.output = (dir / "out").string();
  job.format = ExportFormat::Png;

  // A stop asked before the start: nothing written, not ok.
  ExportProgress stopped;
  // The request is made before the job starts, so the runner must not clear the cancel flag when
  // it begins.
  stopped.RequestCancel();
  ExportResult r = RunExportJob(job, &stopped, {});
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.frames_written, 0);

  // A stop during the run keeps what was written and still is not ok.
  ExportProgress during;
  r = RunExportJob(job, &during, [&](int done, int) {
    // Asked from within the callback after the second of four frames. The runner has to look at
    // the flag before it starts the next frame, which is why exactly two outputs remain.
    if (done == 2) during.RequestCancel();
  });
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.outputs.size(), 2u);
  for (const std::string& o : r.outputs) EXPECT_TRUE(fs::exists(o)) << o;

  // A failure on the third frame: the two before stay and are listed.
  fs::remove_all(dir / "out");
  // A folder already holds the third frame's final name, so the file cannot be renamed onto it and
  // that frame fails.
  fs::create_directories(dir / "out" / "plate.1003.png");
  // Both the progress record and the callback are optional.
  r = RunExportJob(job, nullptr, {});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("cannot write " + (dir / "out" / "plate.1003.png").string()), std::string::npos)
      << r.error;
  EXPECT_EQ(r.outputs.size(), 2u);
  EXPECT_TRUE(fs::exists(dir / "out" / "plate.1002.png"));
  // The failed frame's temporary file must be cleaned up as well, although the earlier frames
  // stay.
  EXPECT_FALSE(fs::exists(dir / "out" / "plate.1003.png.part"));

  ExportJob missing = job;
  missing.source = (dir / "nothing.0001.exr").string();
  r = RunExportJob(missing, nullptr, {});
  EXPECT_EQ(r.error, "no image sequence found at " + missing.source);

  // Three problems at once: all are reported in one text joined by "; ", so a user can correct
  // them together. The check comes before the output is opened, so no file appears.
  ExportJob refused = job;
  refused.step = 0;
  refused.format = ExportFormat::Mp4;
  refused.output = (dir / "m.mp4").string();
  r = RunExportJob(refused, nullptr, {});
  EXPECT_EQ(r.error,
            "step must be at least 1; mp4 cannot hold prores_hq video: export it as mov, or choose mjpeg for mp4; "
            "mp4 cannot hold pcm audio: set audio to aac, or export as mov");
  EXPECT_FALSE(fs::exists(dir / "m.mp4"));

  // A batch runs in order under one record and clears `running` only at its end.
  ExportProgress batch_progress;
  std::vector<bool> running_seen;
  ExportJob second = job;
  second.output = (dir / "out2").string();
  // The same job stands first and last, so the third run writes over the files of the first and
  // must still succeed. The missing source between them fails alone: the batch goes on, and
  // jobs_done counts the failure too.
  const ExportBatchResult b = RunExportBatch({second, missing, second}, &batch_progress, [&](int, int) {
    running_seen.push_back(batch_progress.running.load());
  });
  EXPECT_FALSE(b.all_ok);
  EXPECT_EQ(b.jobs_done, 3);
  ASSERT_EQ(b.results.size(), 3u);
  EXPECT_TRUE(b.results[0].ok);
  EXPECT_FALSE(b.results[1].ok);
  EXPECT_TRUE(b.results[2].ok);
  EXPECT_EQ(batch_progress.jobs_done.load(), 3);
  EXPECT_FALSE(batch_progress.running.load());
  // The last job's callbacks must also see true, which fails if an individual job clears the flag
  // when it ends.
  for (bool seen : running_seen) EXPECT_TRUE(seen);
  // With no jobs there is no failure, so an empty batch counts as all ok.
  const ExportBatchResult empty = RunExportBatch({}, nullptr, {});
  EXPECT_TRUE(empty.all_ok);
  EXPECT_TRUE(empty.results.empty());
}

TEST(HeadlessRequest, CommandLineAndJobFile) {
  const fs::path dir = Scratch("headless");
  std::ofstream(dir / "job.json") << R"({"source": "/m/a.mov", "format": "exr", "output": "/o/", "step": 2})";
  // The second comma is the 12th byte counted from 1, the position that the message below must
  // name.
  std::ofstream(dir / "broken.json") << "{\"step\": 2,, }";
  std::ofstream(dir / "list.json") << "[1, 2]";
  // Holds two mistakes, a text where a number belongs and a misspelt key, to check that reading
  // goes on after the first.
  std::ofstream(dir / "bad.json") << R"({"step": "x", "frmat": "png", "output": "/o/"})";
  const std::string job = (dir / "job.json").string();

  // A value directly after --export is the job file. Settings merge one by one: format comes from
  // the command line, while source and step, which are not repeated there, stay as in the file.
  auto req = exportdetail::ReadHeadlessRequest({"--export", job, "--format", "png", "--in", "4", "--start-number", "1"});
  // gtest evaluates the streamed part only on failure, so problems[0] is not touched while the
  // list is empty.
  ASSERT_TRUE(req.problems.empty()) << req.problems[0];
  ASSERT_EQ(req.jobs.size(), 1u);
  EXPECT_EQ(req.jobs[0].source, "/m/a.mov");
  EXPECT_EQ(req.jobs[0].format, ExportFormat::Png);  // the option wins over the file
  EXPECT_EQ(req.jobs[0].step, 2);
  EXPECT_EQ(req.jobs[0].in, 4);
  EXPECT_EQ(req.jobs[0].start_number, 1);

  // Each --source makes a job of its own, in the order given, and the other options apply to all
  // of them.
  req = exportdetail::ReadHeadlessRequest({"--export", "--source", "/m/a.mov", "--source", "/m/b.mov", "--output", "/o/"});
  ASSERT_EQ(req.jobs.size(), 2u);
  EXPECT_EQ(req.jobs[1].source, "/m/b.mov");

  const struct {
    std::vector<std::string> args;
    std::vector<std::string> problems;
  } cases[] = {
      {{"--export", "--source", "/m/a.mov", "--output", "/o/", "--colour", "x"}, {"unknown option '--colour'"}},
      {{"--export", "--source", "/m/a.mov", "--output"}, {"--output needs a value"}},
      {{"--export", "--source", "/m/a.mov", "--output", "/o/", "--step", "0"}, {"step must be at least 1"}},
      {{"--export", "--source", "/m/a.mov", "--output", "/o/", "--step", "two"}, {"--step: a whole number"}},
      {{"--export", (dir / "none.json").string()},
       {"cannot read the job file " + (dir / "none.json").string() + ": "}},
      {{"--export", (dir / "broken.json").string()},
       {"the job file " + (dir / "broken.json").string() + " is not JSON (at byte 12): "}},
      {{"--export", (dir / "list.json").string()},
       {"the job file " + (dir / "list.json").string() + " does not hold a JSON object of settings"}},
      {{"--export", (dir / "bad.json").string(), "--source", "/m/a.mov"},
       {"the job file " + (dir / "bad.json").string() + ": unknown key 'frmat'",
        "the job file " + (dir / "bad.json").string() + ": step: a whole number"}},
  };
  for (const auto& c : cases) {
    req = exportdetail::ReadHeadlessRequest(c.args);
    EXPECT_TRUE(req.jobs.empty()) << c.args.back();
    // Further problems may follow the expected ones, but fewer would make the indexing below run
    // past the end.
    ASSERT_GE(req.problems.size(), c.problems.size()) << c.args.back();
    // Only the beginning is compared, because the tail of some messages comes from the system or
    // the JSON parser and may vary.
    for (size_t k = 0; k < c.problems.size(); ++k)
      EXPECT_EQ(req.problems[k].substr(0, c.problems[k].size()), c.problems[k]) << req.problems[k];
  }
}

TEST(ExportRunner, DrawingsBurnInAndWatermarkGoIntoTheirFrames) {
  const fs::path dir = Scratch("drawn");
  fs::create_directories(dir / "in");
  ExportJob job;
  job.source = ExrSequence(dir / "in", 6, 200, 100);
  job.output = (dir / "out" / "f.####.exr").string();
  job.format = ExportFormat::Exr;
  job.bit_depth = 32;
  job.annotations = true;
  AnnotationStroke line;
  // Positions are fractions of the picture: from 10% to 90% of the width at half height, so the
  // stroke passes through column 100 of row 50 in a 200x100 frame.
  line.points = {{0.1f, 0.5f, 1.0f}, {0.9f, 0.5f, 1.0f}};
  line.color[0] = 1.0f;
  line.color[3] = 1.0f;
  line.size = 20.0f;
  // The key is the source frame index counted from 0, so this stroke belongs to the file numbered
  // 1004. The empty list for frame 4 must draw nothing and raise no warning.
  job.annotation_strokes[3] = {line};
  job.annotation_strokes[4] = {};
  ExportResult r = RunExportJob(job, nullptr, {});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.warnings.empty());
  for (int k = 0; k < 6; ++k) {
    const ReadBack b = Read((dir / "out" / ("f." + std::to_string(1001 + k) + ".exr")).string());
    ASSERT_TRUE(b.ok);
    FloatFrame want = Ramp(200, 100, static_cast<float>(k) / 100.0f);
    if (k == 3) {
      // Where the same strokes land on the source picture by themselves.
      BurnInFontCache fonts;
      // The canvas points into want.pixels, so the strokes land directly in the expected picture.
      BurnInCanvas c{want.width, want.height, want.pixels.data()};
      FlattenAnnotations(c, {line}, fonts, false, false);
    }
    ASSERT_EQ(b.pixels.size(), want.pixels.size());
    double worst = 0;
    for (size_t i = 0; i < want.pixels.size(); ++i) worst = std::max(worst, std::fabs(double(b.pixels[i]) - want.pixels[i]));
    // The largest difference over all samples, so a single stray pixel is enough to fail.
    EXPECT_LT(worst, 1e-5) << "frame " << k;
    // Row 50, column 100, with 4 floats per pixel. Undrawn red is at most 0.05 here, well apart
    // from the stroke's 1.0.
    const float* mid = b.pixels.data() + (static_cast<size_t>(50) * 200 + 100) * 4;
    if (k == 3) {
      EXPECT_GT(mid[0], 0.9f) << "the red line crosses the middle";
    } else {
      EXPECT_LT(mid[0], 0.1f) << "frame " << k << " carries no drawing";
    }
  }

  // Burn-in facts per frame: the bottom-left {frame} differs between frames.
  ExportJob burnt = job;
  // A copy of `job` brings the strokes along, so they are switched off to leave the burn-in as the
  // only overlay.
  burnt.annotations = false;
  burnt.burn_in = true;
  burnt.burn_in_spec = BurnInSpec{};
  burnt.burn_in_spec.slots[3] = "{frame} {file_number}";
  burnt.output = (dir / "burnt" / "f.####.exr").string();
  burnt.in = 0;
  burnt.out = 1;
  r = RunExportJob(burnt, nullptr, {});
  ASSERT_TRUE(r.ok) << r.error;
  const ReadBack a = Read((dir / "burnt" / "f.1001.exr").string());
  const ReadBack c = Read((dir / "burnt" / "f.1002.exr").string());
  ASSERT_TRUE(a.ok && c.ok);
  EXPECT_NE(a.pixels, c.pixels);
  // The numbers and the size are those of each frame written: the same
  // pixels as the literal texts.
  for (int k = 0; k < 2; ++k) {
    // Renders one frame with its text typed out. For k = 1 the slot reads "1 1002", and the start
    // number is 1002 so that the file gets the same number as in the token run.
    ExportJob literal = burnt;
    literal.burn_in_spec.slots[3] = std::to_string(k) + " " + std::to_string(1001 + k);
    literal.burn_in_spec.slots[5] = "200x100";
    literal.in = literal.out = k;
    literal.start_number = 1001 + k;
    literal.output = (dir / ("literal" + std::to_string(k)) / "f.####.exr").string();
    ExportJob tokens = burnt;
    // The literal run spells this slot as 200x100, so equal pixels prove that the token gives the
    // size of the frame written.
    tokens.burn_in_spec.slots[5] = "{resolution}";
    tokens.output = (dir / "tokens" / "f.####.exr").string();
    // One token run covers both frames, so the second pass only reads its file.
    if (k == 0) {
      ASSERT_TRUE(RunExportJob(tokens, nullptr, {}).ok);
    }
    ASSERT_TRUE(RunExportJob(literal, nullptr, {}).ok);
    const ReadBack want = Read((dir / ("literal" + std::to_string(k)) / ("f." + std::to_string(1001 + k) + ".exr")).string());
    const ReadBack got = Read((dir / "tokens" / ("f." + std::to_string(1001 + k) + ".exr")).string());
    ASSERT_TRUE(want.ok && got.ok);
    EXPECT_EQ(got.pixels, want.pixels) << "frame " << k;
  }
  // Rows in the middle are untouched.
  EXPECT_NEAR(a.pixels[(static_cast<size_t>(50) * 200 + 100) * 4 + 2], 0.25f, 1e-6);

  // A watermark job on JPEG with the export's recipient.
  ExportJob marked = job;
  marked.annotations = false;
  marked.format = ExportFormat::Jpg;
  marked.output = (dir / "marked" / "f.####.jpg").string();
  marked.watermark.enabled = true;
  marked.watermark.text = "{recipient} {frame}";
  marked.watermark_facts.recipient = "Acme";
  marked.in = 0;
  marked.out = 1;
  r = RunExportJob(marked, nullptr, {});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.frames_written, 2);
}

TEST(HeadlessRequest, BurnInSlotsAndWatermarkOptions) {
  // Both the short slot name TL and the long bottom_right are accepted, and --burn-in may be
  // repeated to fill several slots.
  auto req = exportdetail::ReadHeadlessRequest(
      {"--export", "--source", "/m/a.mov", "--output", "/o/", "--format", "jpg", "--burn-in", "TL={clip}",
       "--burn-in", "bottom_right={frame}", "--watermark", "--watermark-text", "{studio} only", "--watermark-position",
       "Centre", "--watermark-opacity", "80.5", "--watermark-size", "4.5", "--studio", "North", "--recipient", "Ann"});
  ASSERT_TRUE(req.problems.empty()) << req.problems[0];
  ASSERT_EQ(req.jobs.size(), 1u);
  const ExportJob& j = req.jobs[0];
  EXPECT_TRUE(j.burn_in);
  EXPECT_TRUE(j.custom_burn_in);
  // Naming any slot replaces the default layout: slots that were not named are empty, not left at
  // their defaults.
  EXPECT_EQ(j.burn_in_spec.slots, (std::array<std::string, 6>{"{clip}", "", "", "", "", "{frame}"}));
  EXPECT_TRUE(j.watermark.enabled);
  EXPECT_EQ(j.watermark.text, "{studio} only");
  // The name is read without regard to case and stored as an index, 4 for the centre.
  EXPECT_EQ(j.watermark.position, 4);
  // Opacity is kept as a whole percentage, so 80.5 rounds up to 81, while the size below keeps its
  // fraction.
  EXPECT_EQ(j.watermark.opacity, 81);
  EXPECT_EQ(j.watermark.size, 4.5f);
  EXPECT_EQ(j.watermark_facts.studio, "North");
  EXPECT_EQ(j.watermark_facts.recipient, "Ann");

  // "--burn-in true" is the switch; the job file's watermark is turned off.
  req = exportdetail::ReadHeadlessRequest(
      {"--export", "--source", "/m/a.mov", "--output", "/o/", "--burn-in", "true", "--no-watermark"});
  ASSERT_TRUE(req.problems.empty()) << req.problems[0];
  EXPECT_TRUE(req.jobs[0].burn_in);
  EXPECT_FALSE(req.jobs[0].custom_burn_in);
  // The plain switch keeps the default slots, unlike the named slots above.
  EXPECT_EQ(req.jobs[0].burn_in_spec.slots, DefaultBurnInSpec().slots);
  EXPECT_FALSE(req.jobs[0].watermark.enabled);

  // A --burn-in value without '=' is read as the switch, so "maybe" fails as a true or false
  // value. "1e" is an incomplete number, and "nan" is refused although it can be parsed as one.
  // 101 and 0.5 are proper numbers that fail the later range check, whose messages name the
  // setting and not the option.
  const struct {
    std::vector<std::string> more;
    std::string problem;
  } bad[] = {
      {{"--burn-in", "left={clip}"}, "--burn-in: unknown slot 'left'"},
      {{"--burn-in", "maybe"}, "--burn_in: true or false"},
      {{"--watermark-position", "middle"}, "--watermark-position: top_left"},
      {{"--watermark-opacity", "1e"}, "--watermark-opacity: a percentage, 10 to 100"},
      {{"--watermark-size", "nan"}, "--watermark-size: a percentage of the height"},
      {{"--watermark-text"}, "--watermark-text needs a value"},
      {{"--watermark", "--recipient", "A", "--watermark-opacity", "101"}, "watermark opacity is 10 to 100 (percent)"},
      {{"--watermark", "--recipient", "A", "--watermark-size", "0.5"},
       "watermark size is 1 to 20 (percent of the height)"},
  };
  for (const auto& c : bad) {
    // Complete and valid by itself, so a refusal can only come from the options appended to it.
    std::vector<std::string> args = {"--export", "--source", "/m/a.mov", "--output", "/o/", "--format", "jpg"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    req = exportdetail::ReadHeadlessRequest(args);
    EXPECT_TRUE(req.jobs.empty()) << c.problem;
    bool found = false;
    // rfind with position 0 tests for a prefix. All problems are searched, since the expected one
    // need not come first.
    for (const std::string& p : req.problems) found = found || p.rfind(c.problem, 0) == 0;
    EXPECT_TRUE(found) << c.problem << " in " << (req.problems.empty() ? "" : req.problems[0]);
  }
}
