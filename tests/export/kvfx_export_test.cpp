/*
 * Exercises the .kvfx export from the job's options up to finished files on disk. The tests make
 * their own input, either float frames in memory or multi-part EXR sequences, send it through
 * WriteStill or a whole RunExportJob, and read the files back with Decode. Expected pixels come
 * from PartValue, the same formula MultiPartExr paints with, so a change to it moves input and
 * expectation together. Files go under a Scratch directory that is wiped at the start of the test.
 */
#include "export/kvfx_export.h"

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cmath>
#include <filesystem>

#include "export/export_runner.h"
#include "export/still_writer.h"
#include "kevo/kevo_reader.h"
#include "kevo/player/kvfx_decode.h"

namespace {

namespace fs = std::filesystem;

// Empties the directory first, so files left by an earlier run can't satisfy an existence or
// sequence check. Two tests must not share a leaf, since the second call would delete the first
// one's files.
fs::path Scratch(const std::string& leaf) {
  const fs::path d = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "kvfx_export" / leaf;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// What came out of one decode. Pixels are interleaved RGBA floats, four per pixel even for a
// one-channel layer, and stay empty when ok is false, so check ok before indexing.
struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<float> rgba;
  std::vector<std::string> layers;
  std::map<std::string, std::string> metadata;
  std::string error;
};

// Asks for 32-bit output and copies the byte buffer into floats. The buffer must hold width *
// height * 16 bytes: a 64 x 32 frame is 8192 floats or 32768 bytes.
Decoded Decode(const std::string& path, int layer) {
  Decoded d;
  std::vector<uint8_t> bytes;
  unsigned type = 0;
  bool alpha = false;
  float remaining = 1.f;
  d.ok = DecodeKvfx(path, bytes, layer, 1.0f, 32, true, d.width, d.height, type, d.layers, d.metadata, alpha,
                    remaining, d.error, false);
  if (d.ok) {
    d.rgba.resize(static_cast<size_t>(d.width) * d.height * 4);
    // A copy instead of a pointer cast, because a byte vector may not be read as floats under the
    // aliasing rules.
    std::memcpy(d.rgba.data(), bytes.data(), d.rgba.size() * sizeof(float));
  }
  return d;
}

// Parts of a multi-part EXR: name, channel count and the value of frame f.
struct Part {
  const char* name;
  int channels;
  float base;
};
// The order is part of the tests: an index here is also the layer number passed to Decode. The
// bases lie far enough apart that, over the three frames of the layered test, the ranges don't
// meet (beauty ends at 0.247, diffuse starts at 0.4), so a swapped layer shows up.
const Part kParts[] = {{"beauty", 4, 0.1f}, {"diffuse", 4, 0.4f}, {"depth", 1, 2.0f}};

float PartValue(const Part& p, int frame, int x) { return p.base + 0.05f * static_cast<float>(frame) + 0.001f * x; }

// Writes one file with a subimage per entry of kParts. Returns false as soon as any OpenImageIO
// call fails, so callers must assert on the result.
bool MultiPartExr(const std::string& path, int frame, int w, int h) {
  auto out = OIIO::ImageOutput::create("openexr");
  if (!out) return false;
  std::vector<OIIO::ImageSpec> specs;
  for (const Part& p : kParts) {
    OIIO::ImageSpec s(w, h, p.channels, OIIO::TypeDesc::FLOAT);
    // The channel name ends up in the layer's name, which is why the layered test expects
    // "depth.Z" and not "depth".
    if (p.channels == 1) s.channelnames = {"Z"};
    s.attribute("oiio:subimagename", p.name);
    specs.push_back(s);
  }
  // OpenEXR needs the headers of all parts before any pixels, so the full list of specs goes into
  // the first open. That call also selects part 0, and the loop appends from part 1 on.
  if (!out->open(path, static_cast<int>(specs.size()), specs.data())) return false;
  for (size_t i = 0; i < specs.size(); ++i) {
    if (i > 0 && !out->open(path, specs[i], OIIO::ImageOutput::AppendSubimage)) return false;
    std::vector<float> px(static_cast<size_t>(w) * h * kParts[i].channels);
    // Later colour channels are 0.1 higher each and the fourth is opaque alpha: beauty at frame 0,
    // x 0 is 0.1, 0.2, 0.3, 1.0.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < kParts[i].channels; ++c)
          px[(static_cast<size_t>(y) * w + x) * kParts[i].channels + c] =
              c == 3 ? 1.0f : PartValue(kParts[i], frame, x) + 0.1f * c;
    if (!out->write_image(OIIO::TypeDesc::FLOAT, px.data())) return false;
  }
  return out->close();
}

}  // namespace

// The rows cover the fallbacks and the limits: an empty compression means wavelet, a bit depth of
// 0 means 16, and quality is held to 1..100, so 0 becomes 1 and 150 becomes 100 while 50 passes
// through.
TEST(KvfxExport, OptionsFromTheJob) {
  const struct {
    const char* compression;
    int quality, bit_depth;
    const char* profile;
    int want_quality, bits;
  } cases[] = {
      {"", 0, 0, "wavelet", 1, 16},
      {"htj2k", 150, 16, "htj2k", 100, 16},
      {"lossless", 50, 32, "lossless", 50, 32},
  };
  for (const auto& c : cases) {
    ExportJob job;
    job.compression = c.compression;
    job.quality = c.quality;
    job.bit_depth = c.bit_depth;
    job.source = "/m/a.exr";
    // Set on purpose: with false as the last argument below, the companion stays off even though
    // the job asks for it.
    job.bc6h = true;
    const KvfxWriteOptions o = exportdetail::KvfxOptionsFor(job, {}, false);
    EXPECT_EQ(o.profile, c.profile);
    EXPECT_EQ(o.quality, c.want_quality);
    EXPECT_EQ(o.bits, c.bits);
    EXPECT_EQ(o.source, "/m/a.exr");
    EXPECT_FALSE(o.bc6hCompanion);
  }
  // Ungraded with no input space: the colour space stays empty for the
  // writer's own default.
  EXPECT_EQ(exportdetail::KvfxColorTagFor(ExportJob{}, false, 0, false).colorspace, "");
}

TEST(KvfxExport, SingleLayerIsBeautyAndReadsBack) {
  const fs::path dir = Scratch("single");
  exportdetail::FloatFrame f;
  f.width = 64;
  f.height = 32;
  // Red climbs from 0.25 at the left edge to 0.75 at column 63; green, blue and alpha are flat at
  // 0.5, 0.75 and 1.
  for (int i = 0; i < 64 * 32; ++i)
    for (float v : {0.25f + 0.5f * static_cast<float>(i % 64) / 63.0f, 0.5f, 0.75f, 1.0f}) f.pixels.push_back(v);
  ExportJob job;
  job.format = ExportFormat::Kvfx;
  std::string error;
  const std::string path = (dir / "a.0001.kvfx").string();
  ASSERT_TRUE(exportdetail::WriteStill(path, f, job, error, std::nullopt)) << error;
  // No partial file may remain beside the finished one, or a later scan of the folder could pick
  // it up.
  EXPECT_FALSE(fs::exists(path + ".part"));
  const Decoded d = Decode(path, 0);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, 64);
  EXPECT_EQ(d.height, 32);
  // A file with a single layer may list no layers at all or just "beauty"; both are accepted.
  EXPECT_TRUE(d.layers.size() <= 1 && (d.layers.empty() || d.layers[0] == "beauty"));
  double worst = 0;
  for (size_t i = 0; i < d.rgba.size(); ++i) worst = std::max(worst, std::fabs(double(d.rgba[i]) - f.pixels[i]));
  EXPECT_LT(worst, 0.02) << "wavelet at quality 90";

  // A default frame has no pixels. The writer has to refuse it and give a reason.
  exportdetail::FloatFrame empty;
  EXPECT_FALSE(exportdetail::WriteStill((dir / "b.kvfx").string(), empty, job, error, std::nullopt));
  EXPECT_EQ(error, "nothing to write");
}

TEST(KvfxExport, LayeredSequenceKeepsEveryLayerAndItsName) {
  const fs::path dir = Scratch("layered");
  fs::create_directories(dir / "in");
  // Source frames are numbered 101 to 103, while start_number below makes the outputs count from
  // 1, so the two numberings can't be confused.
  for (int f = 0; f < 3; ++f)
    ASSERT_TRUE(MultiPartExr((dir / "in" / ("render." + std::to_string(101 + f) + ".exr")).string(), f, 48, 24));
  ExportJob job;
  job.source = (dir / "in" / "render.101.exr").string();
  job.output = (dir / "out" / "<clip>.####.kvfx").string();
  job.format = ExportFormat::Kvfx;
  job.compression = "lossless";
  job.start_number = 1;
  const ExportResult r = RunExportJob(job, nullptr, {});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.outputs.size(), 3u);
  for (int f = 0; f < 3; ++f) {
    const std::string& path = r.outputs[static_cast<size_t>(f)];
    // <clip> becomes "render", and #### pads the number to four digits.
    EXPECT_EQ(path, (dir / "out" / ("render.000" + std::to_string(f + 1) + ".kvfx")).string());
    const Decoded main = Decode(path, 0);
    ASSERT_TRUE(main.ok) << main.error;
    // The names the still reader gives the parts, kept as they are.
    ASSERT_EQ(main.layers, (std::vector<std::string>{"beauty", "diffuse", "depth.Z"})) << path;
    for (int layer = 0; layer < 3; ++layer) {
      const Decoded d = Decode(path, layer);
      ASSERT_TRUE(d.ok) << d.error;
      // First and last column of the top row. The value is read from the red slot, also for the
      // one-channel depth layer.
      for (int x : {0, 47}) {
        const float want = PartValue(kParts[layer], f, x);
        EXPECT_NEAR(d.rgba[static_cast<size_t>(x) * 4], want, 2e-3) << path << " " << kParts[layer].name;
      }
    }
  }
  // Asking for one layer by a loose spelling makes it the main one.
  ExportJob one = job;
  one.layer = "DIFFUSE";
  one.all_layers = false;
  one.output = (dir / "one").string();
  const ExportResult o = RunExportJob(one, nullptr, {});
  ASSERT_TRUE(o.ok) << o.error;
  const Decoded d = Decode(o.outputs[0], 0);
  ASSERT_TRUE(d.ok);
  EXPECT_NEAR(d.rgba[0], PartValue(kParts[1], 0, 0), 2e-3);
  // An unknown layer fails the job by name instead of falling back to the main one.
  one.layer = "specular";
  EXPECT_EQ(RunExportJob(one, nullptr, {}).error, "layer 'specular' not in this sequence");

  // A resized export writes the main layer only and says so once.
  ExportJob small = job;
  small.resize_w = 24;
  small.output = (dir / "small").string();
  const ExportResult s = RunExportJob(small, nullptr, {});
  ASSERT_TRUE(s.ok) << s.error;
  // Comparing the whole list proves there is one warning for the three frames, not one per frame.
  EXPECT_EQ(s.warnings, std::vector<std::string>{"resized export: only the main layer is written to the .kvfx frames"});
  const Decoded sd = Decode(s.outputs[0], 0);
  ASSERT_TRUE(sd.ok);
  EXPECT_EQ(sd.width, 24);
  EXPECT_TRUE(sd.layers.size() <= 1);
}

TEST(KvfxExport, TemporalGroupOfEightWithTheDepthLayer) {
  const fs::path dir = Scratch("temporal");
  fs::create_directories(dir / "in");
  // Ten frames run past one group of eight, so the test also sees the second key frame and a frame
  // that depends on it.
  for (int f = 0; f < 10; ++f)
    ASSERT_TRUE(MultiPartExr((dir / "in" / ("shot." + std::to_string(1001 + f) + ".exr")).string(), f, 64, 32));
  ExportJob job;
  job.source = (dir / "in" / "shot.1001.exr").string();
  job.output = (dir / "out").string();
  job.format = ExportFormat::Kvfx;
  job.temporal_gop = 8;
  job.compression = "htj2k";  // the profile that codes against the previous frame
  const ExportResult r = RunExportJob(job, nullptr, {});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.outputs.size(), 10u);
  for (int f = 0; f < 10; ++f) {
    const Decoded d = Decode(r.outputs[static_cast<size_t>(f)], 0);
    ASSERT_TRUE(d.ok) << r.outputs[static_cast<size_t>(f)] << ": " << d.error;
    // Key frames at 0 and 8; the others count up from their key and name
    // the frame before them.
    kevo::KevoReader reader;
    ASSERT_EQ(reader.open(r.outputs[static_cast<size_t>(f)]), kevo::Success);
    const auto gop = reader.metadata.getInt32("temporal.gop_index");
    // Position within the group: frames 0 and 8 give 0, frame 7 gives 7 and frame 9 gives 1.
    const int want = f % 8;
    if (want == 0) {
      // Key frames carry no index at all, not an index of 0.
      EXPECT_FALSE(gop.has_value()) << f;
    } else {
      ASSERT_TRUE(gop.has_value()) << f;
      EXPECT_EQ(*gop, want) << f;
      // The reference is a bare file name without its directory, and it names the output just
      // before this one.
      EXPECT_EQ(reader.metadata.getString("temporal.reference").value_or(""),
                fs::path(r.outputs[static_cast<size_t>(f - 1)]).filename().string());
    }
    // Successive frames differ by 0.05, more than the tolerance, so a decode that returned the
    // previous frame's picture would fail.
    for (int x : {0, 63}) EXPECT_NEAR(d.rgba[static_cast<size_t>(x) * 4], PartValue(kParts[0], f, x), 0.02) << f;
  }
}
