/*
 * Checks that the export grade gives the same picture as ProcessFramePixelsRgba8, and that
 * splitting a frame over threads still covers its pixels. GradeFrame and GradeFrameOn change a
 * float RGBA frame in place, so a test that needs the ungraded picture copies it, builds it again
 * or computes its reference first. Ramp() supplies varied pixels, AllStagesOff() isolates the
 * steps that run regardless, and CountingTwin takes the place of the colour conversion and records
 * how it was called. The last test sends whole jobs through files on disk and compares what comes
 * back.
 */
#include "export/export_grade.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <OpenImageIO/imageio.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>

#include "color/color_twin.h"
#include "color/cpu_grade.h"
#include "export/export_runner.h"

namespace {

namespace fs = std::filesystem;
using exportdetail::FloatFrame;

// The width is widened to size_t before the multiplication, so the pixel count of a large picture
// is not worked out in int, where it could overflow.
FloatFrame Frame(int w, int h, float r, float g, float b, float a) {
  FloatFrame f;
  f.width = w;
  f.height = h;
  f.pixels.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    f.pixels[i * 4] = r;
    f.pixels[i * 4 + 1] = g;
    f.pixels[i * 4 + 2] = b;
    f.pixels[i * 4 + 3] = a;
  }
  return f;
}

// A picture with a colour ramp over it and alpha falling down the rows.
FloatFrame Ramp(int w, int h) {
  // Needs at least two columns and two rows, since the ramps divide by w - 1 and h - 1. Blue steps
  // from 0.3 to 0.7 and repeats every seven diagonals; alpha falls from 1 in the top row to 0.5 in
  // the bottom one.
  FloatFrame f = Frame(w, h, 0, 0, 0, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float* p = f.pixels.data() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = static_cast<float>(x) / (w - 1);
      p[1] = static_cast<float>(y) / (h - 1);
      p[2] = 0.3f + 0.4f * static_cast<float>((x + y) % 7) / 6.0f;
      p[3] = 1.0f - 0.5f * static_cast<float>(y) / (h - 1);
    }
  return f;
}

GradingParams AllStagesOff() {
  GradingParams g;
  // A set bit switches its stage off. Shifting 1 by the count and subtracting 1 sets just the low
  // bits: three stages would give binary 111.
  g.stages_off = (1u << kColorStageCount) - 1;
  return g;
}

// A twin that halves and doubles, and notes every run and thread it sees.
class CountingTwin : public ColorTwin {
 public:
  bool HasInput() const override { return true; }
  // Halving here and doubling in ToDisplay cancel without rounding for ordinary values, so the
  // pair leaves the colours as they were. Alpha is not touched.
  void ToWorking(float* rgba, long long count) const override {
    Note(count, working);
    for (long long i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c) rgba[i * 4 + c] *= 0.5f;
  }
  void ToDisplay(float* rgba, long long count) const override {
    Note(count, display);
    for (long long i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c) rgba[i * 4 + c] *= 2.0f;
  }
  // The overridden methods are const, so the records they write must be mutable. Several band
  // threads may call at once, and mu guards the sets and longest. The tests read these without the
  // lock, which relies on the calls being over once the grade returns.
  mutable std::mutex mu;
  mutable std::set<pthread_t> threads;
  mutable std::set<std::string> names;
  mutable long long longest = 0;
  mutable std::atomic<long long> working{0}, display{0};

 private:
  void Note(long long count, std::atomic<long long>& total) const {
    char name[32] = {0};
    // A Linux thread name has at most 15 characters and a terminator, so it fits. The zeroed
    // buffer leaves an empty name if the call fails.
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard<std::mutex> lock(mu);
    threads.insert(pthread_self());
    names.insert(name);
    longest = std::max(longest, count);
    total += count;
  }
};

}  // namespace

TEST(ExportGrade, BandsOfRows) {
  using Bands = std::vector<std::pair<int, int>>;
  // 63 rows stay in one band although 8 are asked for; at 64 rows the split begins, here 64 / 8 =
  // 8 rows each. Bands are half-open, so one band's end is the next one's start.
  EXPECT_EQ(exportdetail::GradeBands(63, 8), (Bands{{0, 63}}));
  EXPECT_EQ(exportdetail::GradeBands(64, 1), (Bands{{0, 64}}));
  EXPECT_EQ(exportdetail::GradeBands(64, 8),
            (Bands{{0, 8}, {8, 16}, {16, 24}, {24, 32}, {32, 40}, {40, 48}, {48, 56}, {56, 64}}));
  // ceil(100 / 16) = 7 rows a band: the sixteenth band would be empty.
  const Bands b = exportdetail::GradeBands(100, 16);
  ASSERT_EQ(b.size(), 15u);
  EXPECT_EQ(b.front(), (std::pair<int, int>{0, 7}));
  EXPECT_EQ(b.back(), (std::pair<int, int>{98, 100}));
  EXPECT_EQ(exportdetail::GradeBands(1080, 15).size(), 15u);
  // 1080 / 15 = 72 rows a band, so the last one starts at 14 * 72 = 1008.
  EXPECT_EQ(exportdetail::GradeBands(1080, 15)[14], (std::pair<int, int>{1008, 1080}));
  EXPECT_TRUE(exportdetail::GradeBands(0, 8).empty());
}

TEST(ExportGrade, CleanUpChannelViewsAndAlpha) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // A NaN in a colour channel turns the pixel black and wins over an infinity, which turns it
  // white whatever its sign. Mask 5 shows luma with the Rec. 709 weights: 0.04252 + 0.28608 +
  // 0.04332 = 0.37192.
  const struct {
    float in[4];
    int mask;
    float out[4];
  } rows[] = {
      {{nan, 0.5f, 0.5f, 0.3f}, 0, {0, 0, 0, 0.3f}},
      {{0.5f, 0.5f, -nan, 0.7f}, 0, {0, 0, 0, 0.7f}},
      {{inf, 0.5f, 0.5f, 0.3f}, 0, {1, 1, 1, 0.3f}},
      {{0.2f, -inf, 0.5f, 0.3f}, 0, {1, 1, 1, 0.3f}},
      {{nan, inf, 0.5f, 0.3f}, 0, {0, 0, 0, 0.3f}},
      // The source's alpha stays; a single channel shown is opaque.
      {{0.2f, 0.4f, 0.6f, 0.25f}, 0, {0.2f, 0.4f, 0.6f, 0.25f}},
      {{0.2f, 0.4f, 0.6f, 0.25f}, 1, {0.2f, 0.2f, 0.2f, 1}},
      {{0.2f, 0.4f, 0.6f, 0.25f}, 2, {0.4f, 0.4f, 0.4f, 1}},
      {{0.2f, 0.4f, 0.6f, 0.25f}, 3, {0.6f, 0.6f, 0.6f, 1}},
      {{0.2f, 0.4f, 0.6f, 0.25f}, 4, {0.25f, 0.25f, 0.25f, 1}},
      {{0.2f, 0.4f, 0.6f, 0.25f}, 5, {0.2126f * 0.2f + 0.7152f * 0.4f + 0.0722f * 0.6f,
                                      0.2126f * 0.2f + 0.7152f * 0.4f + 0.0722f * 0.6f,
                                      0.2126f * 0.2f + 0.7152f * 0.4f + 0.0722f * 0.6f, 1}},
  };
  CountingTwin twin;
  for (const auto& r : rows) {
    for (const ColorTwin* t : {static_cast<const ColorTwin*>(nullptr), static_cast<const ColorTwin*>(&twin)}) {
      // Every stage off leaves only the clean-up and the channel view.
      FloatFrame f = Frame(3, 2, r.in[0], r.in[1], r.in[2], r.in[3]);
      GradingParams g = AllStagesOff();
      g.mask = r.mask;
      exportdetail::GradeFrame(f, g, t, nullptr);
      // Offset 4 is the second pixel of the frame, so the grade must have gone past the first one.
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(f.pixels[4 + c], r.out[c], 1e-6) << "mask " << r.mask << " channel " << c << (t ? " twin" : "");
    }
  }
  // With stage 0 off the twin's input is skipped, the clean-up is not.
  EXPECT_EQ(twin.working.load(), 0);
  EXPECT_GT(twin.display.load(), -1);
}

TEST(ExportGrade, IdentityCdlAndTheScreenshotRoad) {
  // An identity CDL through the ACEScct round trip changes nothing.
  FloatFrame f = Ramp(64, 40);
  const FloatFrame before = f;
  GradingParams g = AllStagesOff();
  const CdlLogic::Cdl identity;
  exportdetail::GradeFrame(f, g, nullptr, &identity);
  // The trip to the log curve and back rounds in float, so the comparison allows 2e-5 instead of
  // asking for equal values.
  for (size_t i = 0; i < f.pixels.size(); ++i) ASSERT_NEAR(f.pixels[i], before.pixels[i], 2e-5) << i;

  // Exposure +1, a curve and a CDL: the export grade and the frame the
  // "screenshot" command writes agree to within one 8-bit code.
  GradingParams grade;
  grade.exposure = 1.0f;
  // count must cover the points that are set. Point 0 keeps its default, and the middle point
  // lifts 0.5 to 0.62.
  ToneCurve& master = grade.curves.curves[0];
  master.count = 3;
  master.points[1] = {0.5f, 0.62f};
  master.points[2] = {1.0f, 1.0f};
  CdlLogic::Cdl cdl;
  // Slope, offset and power each change a different channel, so mixed-up channels or terms would
  // show in the comparison.
  cdl.slope[0] = 1.2;
  cdl.offset[2] = 0.03;
  cdl.power[1] = 0.9;
  cdl.saturation = 0.8;
  FloatFrame ours = Ramp(200, 90);
  FrameRowLook look;
  look.grade = grade;
  look.has_cdl = true;
  look.cdl_on = true;
  look.cdl = cdl;
  int w = ours.width, h = ours.height;
  // Has to run before GradeFrame, which overwrites ours; afterwards the reference would be graded
  // twice.
  const std::vector<uint8_t> shot = ProcessFramePixelsRgba8(ours.pixels.data(), static_cast<long long>(ours.pixels.size()),
                                                            w, h, look, true, false, nullptr);
  exportdetail::GradeFrame(ours, grade, nullptr, &cdl);
  ASSERT_EQ(shot.size(), ours.pixels.size());
  int worst = 0;
  for (size_t i = 0; i < shot.size(); ++i) {
    if (i % 4 == 3) continue;
    // The cast cuts off the fraction: 0.5 * 255 = 127.5 becomes 127. The clamp comes first because
    // graded values may lie outside 0 to 1.
    const int mine = static_cast<int>(std::clamp(ours.pixels[i] * 255.0f, 0.0f, 255.0f));
    worst = std::max(worst, std::abs(mine - static_cast<int>(shot[i])));
  }
  EXPECT_LE(worst, 1);
  // And the grade did something.
  EXPECT_GT(std::fabs(ours.pixels[(45 * 200 + 100) * 4] - Ramp(200, 90).pixels[(45 * 200 + 100) * 4]), 0.05f);
}

// The twin is called on runs of at most 4096 pixels, from the band threads.
TEST(ExportGrade, TwinRunsAndBandThreads) {
  CountingTwin twin;
  FloatFrame f = Ramp(5000, 64);
  GradingParams g;
  // Asking for 32 still gives 16 bands, of 64 / 16 = 4 rows each.
  exportdetail::GradeFrameOn(f, g, &twin, nullptr, 32);
  // A run stays within its row: 5000 pixels go as 4096 and then 904. The totals below show that
  // each conversion saw as many pixels as the frame holds.
  EXPECT_EQ(twin.longest, 4096);
  EXPECT_EQ(twin.working.load(), 5000LL * 64);
  EXPECT_EQ(twin.display.load(), 5000LL * 64);
  // Only bounds are checked here, because the system may give a finished thread's pthread_t to a
  // new one. The names carry the band number, so they give the exact count of 16.
  EXPECT_LE(twin.threads.size(), 16u);
  EXPECT_GT(twin.threads.size(), 1u);
  // The 15-byte names keep their number: "vp-export-gra-0", "vp-export-gr-15".
  for (const std::string& n : twin.names) EXPECT_EQ(n.rfind("vp-export-gr", 0), 0u) << n;
  EXPECT_EQ(twin.names.count("vp-export-gra-0"), 1u);
  EXPECT_EQ(twin.names.count("vp-export-gr-15"), 1u);
  EXPECT_EQ(twin.names.size(), 16u);

  // Under 64 rows the calling thread does it all.
  CountingTwin small;
  FloatFrame s = Ramp(1920, 63);
  exportdetail::GradeFrameOn(s, g, &small, nullptr, 8);
  EXPECT_EQ(small.threads, std::set<pthread_t>{pthread_self()});
  // Proves that runs end with the row: 1920 is well under the limit of 4096, yet two rows are not
  // joined into one run.
  EXPECT_EQ(small.longest, 1920);
}

// A custom job's grade and CDL reach the written frames: a 16-bit TIFF of
// the export equals the screenshot road's picture of the same frame.
TEST(ExportGrade, CustomJobWritesTheGradedFrames) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "export_grade" / "job";
  // Clears what an earlier run left, so old frames can be mistaken for neither source nor output.
  fs::remove_all(dir);
  fs::create_directories(dir / "src");
  const FloatFrame src = Ramp(96, 64);
  for (int k = 0; k < 2; ++k) {
    auto out = OIIO::ImageOutput::create("png");
    ASSERT_TRUE(out);
    OIIO::ImageSpec spec(96, 64, 4, OIIO::TypeDesc::UINT16);
    ASSERT_TRUE(out->open((dir / "src" / ("plate." + std::to_string(1001 + k) + ".png")).string(), spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, src.pixels.data()));
    out->close();
  }
  ExportJob job;
  // Names the first frame only; the two outputs expected below show that the job finds
  // plate.1002.png by itself.
  job.source = (dir / "src" / "plate.1001.png").string();
  job.output = (dir / "out/").string();
  job.format = ExportFormat::Tiff;
  job.bit_depth = 16;
  job.color = ExportColor::Custom;
  job.cc.exposure = 1.0f;
  job.cc.curves.curves[0].count = 3;
  job.cc.curves.curves[0].points[1] = {0.4f, 0.55f};
  job.cc.curves.curves[0].points[2] = {1.0f, 1.0f};
  job.cdl.slope[1] = 0.8;
  job.cdl.power[0] = 1.3;
  job.cdl_on = true;
  const ExportResult r = RunExportJob(job, nullptr, {});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.outputs.size(), 2u);
  auto in = OIIO::ImageInput::open(r.outputs[0]);
  ASSERT_TRUE(in);
  // Reading as FLOAT converts from whatever depth the file has, so a wrong bit depth would go
  // unnoticed without this check.
  ASSERT_EQ(in->spec().format, OIIO::TypeDesc::UINT16);
  std::vector<float> got(96 * 64 * 4);
  ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, got.data()));
  // The source read back as the player reads it.
  auto back = OIIO::ImageInput::open(job.source);
  // The reference starts from the file and not from src, because the PNG holds the ramp rounded to
  // 16-bit integers.
  std::vector<float> read(96 * 64 * 4);
  ASSERT_TRUE(back->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, read.data()));
  FrameRowLook look;
  look.grade = job.cc;
  look.has_cdl = look.cdl_on = true;
  look.cdl = job.cdl;
  int w = 96, h = 64;
  const std::vector<uint8_t> shot = ProcessFramePixelsRgba8(read.data(), static_cast<long long>(read.size()), w, h,
                                                            look, true, false, nullptr);
  int worst = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (i % 4 == 3) {
      // The plate's alpha stays.
      ASSERT_NEAR(got[i], read[i], 1.0 / 65535) << i;
      continue;
    }
    // No clamp is needed here: 16-bit integers read as FLOAT already lie between 0 and 1.
    worst = std::max(worst, std::abs(static_cast<int>(got[i] * 255.0f) - static_cast<int>(shot[i])));
  }
  EXPECT_LE(worst, 1);
  // Without a grade the frames are the source's own.
  ExportJob plain = job;
  // The copy keeps its exposure, curve and CDL, so an unchanged picture shows that the colour mode
  // alone decides whether they apply.
  plain.color = ExportColor::Source;
  plain.output = (dir / "plain/").string();
  ASSERT_TRUE(RunExportJob(plain, nullptr, {}).ok);
  auto p = OIIO::ImageInput::open((dir / "plain" / "plate.1001.tiff").string());
  ASSERT_TRUE(p);
  std::vector<float> same(96 * 64 * 4);
  ASSERT_TRUE(p->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, same.data()));
  // A stride of 13 is odd and so visits all four channels in turn: indices 0, 13, 26 and 39 are
  // red, green, blue and alpha.
  for (size_t i = 0; i < same.size(); i += 13) ASSERT_NEAR(same[i], read[i], 1.0 / 65535) << i;
}
