/*
 * Tests the technical check stage by stage: measuring the pixels of one frame, turning
 * measurements and file numbers into a list of problems, reading frames out of the RAM cache, and
 * the background checker that joins these steps as frames arrive. Synthetic frames are raw byte
 * buffers with a type code, 0 for 8-bit, 1 for half and 2 for float samples. The checker tests
 * replace the cache with a source that the test fills while the worker reads it. They mostly wait
 * for a condition with a time limit, because the worker runs at its own pace.
 */
#include "media/technical_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "app/core/half_float.h"
#include "media/frame_data.h"
#include "media/memory_pool.h"
#include "media/ram_cache.h"

namespace {

using Pixels = std::shared_ptr<const std::vector<std::uint8_t>>;

TcFrameRead Frame8(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, int channels = 4) {
  // Filling with 255 first leaves the fourth channel opaque, since the loop writes only three.
  auto px = std::make_shared<std::vector<std::uint8_t>>(std::size_t(w) * h * channels, 255);
  for (int i = 0; i < w * h; ++i) {
    (*px)[std::size_t(i) * channels + 0] = r;
    (*px)[std::size_t(i) * channels + 1] = g;
    (*px)[std::size_t(i) * channels + 2] = b;
  }
  return {px, w, h, channels, 0};
}

TcFrameRead FrameFloat(int w, int h, float v) {
  // Four channels of four bytes each; the value goes into alpha as well as the colours.
  auto px = std::make_shared<std::vector<std::uint8_t>>(std::size_t(w) * h * 4 * 4);
  for (int i = 0; i < w * h * 4; ++i) std::memcpy(px->data() + std::size_t(i) * 4, &v, 4);
  return {px, w, h, 4, 2};
}

// A half-float RGB frame of value `v` whose pixel (nx, ny) is `odd`.
TcFrameRead FrameHalf(int w, int h, float v, int nx = -1, int ny = -1, float odd = 0.0f) {
  auto px = std::make_shared<std::vector<std::uint8_t>>(std::size_t(w) * h * 3 * 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        // The default position of -1 matches no pixel, so without one the frame is uniform.
        const std::uint16_t hv = FloatToHalf(x == nx && y == ny ? odd : v);
        // A pixel takes 3 x 2 = 6 bytes. In a frame 3 wide, pixel (1, 1) starts at (1 x 3 + 1) x 6
        // = 24, and its channels sit at 24, 26 and 28.
        std::memcpy(px->data() + (std::size_t(y) * w + x) * 6 + c * 2, &hv, 2);
      }
  return {px, w, h, 3, 1};
}

// Mimics a decoder that replaced bad values with 0 and passed on only their count. The read is
// taken by value, but its pixels stay shared.
TcFrameRead Zeroed(TcFrameRead r, std::int64_t nonfinite) {
  r.nonfinite_pixels = nonfinite;
  return r;
}

TcFrameStats Measured(const TcFrameRead& r) {
  TcFrameStats s;
  // The check does not abort, so the helper can still return its statistics and the failure shows
  // up in the calling test.
  EXPECT_TRUE(MeasureTcFrame(r, s));
  return s;
}

TEST(TechnicalCheckMeasure, SyntheticFrames) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    TcFrameRead read;
    float peak, clipped, black;
    int bad;
  };
  // Peaks are weighted luma: yellow is 0.2126 + 0.7152 = 0.9278, and cyan is 0.7152 + 0.0722 =
  // 0.7874. A pixel counts as clipped only with all three 8-bit channels at 255, so one step less
  // of blue gives 0 percent. Its peak of about 0.9997 still passes as 1.0 within the tolerance.
  // Percentages are taken over all samples, bad ones included, which is why eight black pixels of
  // nine give 800 / 9.
  const Case cases[] = {
      {"8-bit white", Frame8(16, 9, 255, 255, 255), 1.0f, 100.0f, 0.0f, 0},
      {"8-bit black", Frame8(16, 9, 0, 0, 0), 0.0f, 0.0f, 100.0f, 0},
      {"8-bit mid grey, RGB", Frame8(5, 5, 128, 128, 128, 3), 128.0f / 255.0f, 0.0f, 0.0f, 0},
      // Saturated colour bars reach 1.0 in one or two channels: not clipped whites.
      {"8-bit full red", Frame8(4, 4, 255, 0, 0), 0.2126f, 0.0f, 0.0f, 0},
      {"8-bit full yellow", Frame8(4, 4, 255, 255, 0), 0.9278f, 0.0f, 0.0f, 0},
      {"8-bit full cyan", Frame8(4, 4, 0, 255, 255), 0.7874f, 0.0f, 0.0f, 0},
      {"8-bit white but one step of blue", Frame8(4, 4, 255, 255, 254), 1.0f, 0.0f, 0.0f, 0},
      {"float 4.0 is not clipped", FrameFloat(8, 8, 4.0f), 4.0f, 0.0f, 0.0f, 0},
      {"float 0 is black", FrameFloat(8, 8, 0.0f), 0.0f, 0.0f, 100.0f, 0},
      // 3 x 3 samples of a 3 x 3 frame: one of nine is NaN and counts nowhere else.
      {"half NaN among black", FrameHalf(3, 3, 0.0f, 1, 1, nan), 0.0f, 0.0f, 800.0f / 9.0f, 1},
      {"half infinity", FrameHalf(2, 2, 0.5f, 0, 0, std::numeric_limits<float>::infinity()), 0.5f, 0.0f, 0.0f, 1},
      // Zeroed by the decoder: the samples read black, the decoder's count makes them bad.
      {"NaN the decoder wrote as 0", Zeroed(FrameFloat(4, 4, 0.0f), 3), 0.0f, 0.0f, 100.0f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TcFrameStats s = Measured(c.read);
    EXPECT_TRUE(s.read);
    EXPECT_NEAR(s.peak_luma, c.peak, 1e-3);
    EXPECT_NEAR(s.clipped_percent, c.clipped, 1e-3);
    EXPECT_NEAR(s.black_percent, c.black, 1e-3);
    EXPECT_EQ(s.bad_samples, c.bad);
  }
}

TEST(TechnicalCheckMeasure, GridZonesAndUnusableReads) {
  // 1 x 1: one sample, everything in zone 0.
  const TcFrameStats one = Measured(Frame8(1, 1, 255, 255, 255));
  // Zones form an 8 x 8 grid, and a single sample can reach only the first; the other 63 must stay
  // at 0.
  EXPECT_FLOAT_EQ(one.zone_luma[0], 1.0f);
  for (int z = 1; z < 64; ++z) EXPECT_EQ(one.zone_luma[z], 0.0f) << z;

  // Left half white, right half black: the zone columns split at 4; zone
  // contributions are clamped to 1 even for bright float pixels.
  auto px = std::make_shared<std::vector<std::uint8_t>>(std::size_t(128) * 64 * 4 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      const float v = x < 64 ? 3.0f : 0.0f;
      for (int c = 0; c < 4; ++c) std::memcpy(px->data() + ((std::size_t(y) * 128 + x) * 4 + c) * 4, &v, 4);
    }
  const TcFrameStats split = Measured({px, 128, 64, 4, 2});
  // Zones run row by row, so z % 8 is the column. Each zone is 128 / 8 = 16 pixels wide, and x
  // below 64 fills columns 0 to 3.
  for (int z = 0; z < 64; ++z) EXPECT_FLOAT_EQ(split.zone_luma[z], (z % 8) < 4 ? 1.0f : 0.0f) << z;
  EXPECT_NEAR(split.black_percent, 50.0f, 1e-3);

  TcFrameStats s;
  // The buffer holds 4 x 4 x 4 = 64 bytes, but a height of 5 claims 80. The frame must be refused,
  // or measuring would read past the end.
  TcFrameRead short_buffer = Frame8(4, 4, 1, 2, 3);
  short_buffer.height = 5;
  EXPECT_FALSE(MeasureTcFrame(short_buffer, s));
  TcFrameRead two_channels = Frame8(4, 4, 1, 2, 3);
  two_channels.channels = 2;
  EXPECT_FALSE(MeasureTcFrame(two_channels, s));
  EXPECT_FALSE(MeasureTcFrame(TcFrameRead(), s));
  TcFrameRead zero_width = Frame8(4, 4, 1, 2, 3);
  zero_width.width = 0;
  EXPECT_FALSE(MeasureTcFrame(zero_width, s));
  // The same statistics object went through all the refused reads, and none of them marked it as
  // read.
  EXPECT_FALSE(s.read);
}

// An evenly lit frame: peak and every zone share one value, and the two percentages keep their
// defaults.
TcFrameStats Grey(float v) {
  TcFrameStats s;
  s.read = true;
  s.peak_luma = v;
  for (float& z : s.zone_luma) z = v;
  return s;
}

TcFrameStats Percent(float clipped, float black) {
  // Mid grey underneath keeps the black-frame and outlier rules quiet, so only the percentages can
  // raise a problem.
  TcFrameStats s = Grey(0.5f);
  s.clipped_percent = clipped;
  s.black_percent = black;
  return s;
}

TEST(TechnicalCheckProblems, Table) {
  // Default statistics stand for a frame that has not been measured.
  const TcFrameStats unread;
  // Dark enough to count as black, but the one bad sample must take precedence and be the only
  // thing reported.
  TcFrameStats nan_black = Grey(0.0f);
  nan_black.bad_samples = 1;
  // The file numbers name frames in the texts; where there are none, a frame is named by the first
  // number plus its index. Spans are always indices into the frame list, not file numbers.
  struct Case {
    const char* name;
    std::vector<TcFrameStats> stats;
    std::vector<std::int32_t> numbers;
    std::int32_t first;
    std::vector<std::string> texts;
    std::vector<std::pair<int, int>> spans;  // first and last index
  };
  // A gap is placed on the frame after it: 1001, 1002, 1005 reports at index 2. Neighbouring
  // frames with the same problem merge into one run that shows its worst value, so 12, 37.4 and 10
  // percent become 37 %. An unread frame splits a run in two. In the last case index 2 has no file
  // number, so it is named 100 + 2 = 102, and the missing frame is listed first.
  const Case cases[] = {
      {"gap of two", {Grey(.5f), Grey(.5f), Grey(.5f)}, {1001, 1002, 1005}, 1001,
       {"Frames 1003-1004 missing"}, {{2, 2}}},
      {"gap of one", {}, {7, 9}, 0, {"Frame 8 missing"}, {{1, 1}}},
      {"one number gives no gap", {}, {1005}, 0, {}, {}},
      {"one white 8-bit frame", {Measured(Frame8(4, 4, 255, 255, 255))}, {}, 1001,
       {"Frame 1001: clipped whites (100 %)"}, {{0, 0}}},
      {"float 4.0 everywhere", {Measured(FrameFloat(4, 4, 4.0f))}, {}, 1001, {}, {}},
      {"NaN among black is not black", {nan_black}, {}, 1, {"Frame 1: NaN or infinite pixels"}, {{0, 0}}},
      {"outlier between equal frames", {Grey(.5f), Grey(.5f), Grey(.9f), Grey(.5f), Grey(.5f)}, {}, 1001,
       {"Frame 1003: unlike both neighbors (a broken frame?)"}, {{2, 2}}},
      {"first and last are never outliers", {Grey(.9f), Grey(.5f), Grey(.5f), Grey(.9f)}, {}, 1, {}, {}},
      {"outlier needs measured neighbours", {Grey(.5f), Grey(.9f), unread}, {}, 1, {}, {}},
      {"black run uses file numbers", {Grey(.5f), Grey(0), Grey(0), Grey(0.01f), Grey(.5f)}, {10, 11, 12, 13, 14},
       0, {"Frames 11-13: black or empty"}, {{1, 3}}},
      {"clipped run carries its worst frame",
       {Percent(12, 0), Percent(37.4f, 0), Percent(10, 0), Percent(0, 30), Percent(0, 25.6f)}, {}, 12,
       {"Frames 12-14: clipped whites (37 %)", "Frames 15-16: crushed blacks (30 %)"}, {{0, 2}, {3, 4}}},
      {"unread frames break runs", {Grey(0), unread, Grey(0)}, {}, 5,
       {"Frame 5: black or empty", "Frame 7: black or empty"}, {{0, 0}, {2, 2}}},
      {"missing first, numbers then first number", {Grey(.5f), Grey(.5f), Grey(0)}, {1, 3}, 100,
       {"Frame 2 missing", "Frame 102: black or empty"}, {{1, 1}, {2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TcProblem> got = TcProblemsOf(c.stats, c.numbers, c.first);
    // The sizes must agree before the loop, which indexes the results, texts and spans together.
    ASSERT_EQ(got.size(), c.texts.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.texts[i]);
      EXPECT_EQ(got[i].frame, c.spans[i].first);
      EXPECT_EQ(got[i].end_frame, c.spans[i].second);
    }
  }
  // Gaps come from the file numbers alone, so they are found before any frame is measured. The
  // problem carries the missing range as numbers, here 1003 to 1004.
  const std::vector<TcProblem> gap = TcProblemsOf({}, {1001, 1002, 1005}, 0);
  ASSERT_EQ(gap.size(), 1u);
  EXPECT_EQ(gap[0].kind, 0);
  EXPECT_EQ(gap[0].first_number, 1003);
  EXPECT_EQ(gap[0].last_number, 1004);
}


SharedFrame CachedFrame(const std::string& clip, int index, std::uint32_t gl_type, std::size_t bytes_per_pixel,
                        bool alpha, std::uint32_t gpu_tag = 0, bool placeholder = false) {
  SharedFrame f = MakeFrame();
  f->id = FrameID(clip, index, 0);
  f->state = FrameData::kComplete;
  f->width = 2;
  f->height = 2;
  f->gl_type = gl_type;
  f->gpu_tag = gpu_tag;
  f->has_alpha = alpha;
  f->placeholder = placeholder;
  // The picture is 2 x 2, so four pixels times the bytes per pixel.
  f->pixels = std::make_shared<PixelBuffer>(4 * bytes_per_pixel, 0);
  f->byte_count = f->pixels->size();
  return f;
}

TEST(TechnicalCheckReader, ReadsOnlyCompletePlainFramesOfTheCache) {
  MemoryPool pool;
  RAMCache cache(1ull << 30, &pool);
  // Eight bytes per half-float pixel mean four channels, even though the frame says it has no
  // alpha.
  SharedFrame zeroed = CachedFrame("/m/a.exr", 0, GlType::kHalfFloat, 8, false);  // RGBA without alpha
  zeroed->nonfinite_pixels = 7;
  cache.put(FrameID("/m/a.exr", 0), zeroed);
  cache.put(FrameID("/m/a.exr", 1), CachedFrame("/m/a.exr", 1, GlType::kFloat, 12, false));     // a movie's RGB
  cache.put(FrameID("/m/a.exr", 2), CachedFrame("/m/a.exr", 2, GlType::kUnsignedByte, 4, true, GpuTag::kYuvPlanes));
  cache.put(FrameID("/m/a.exr", 3), CachedFrame("/m/a.exr", 3, GlType::kUnsignedByte, 4, true, 0, true));
  SharedFrame filling = CachedFrame("/m/a.exr", 4, GlType::kUnsignedByte, 4, true);
  filling->state = FrameData::kFilling;
  cache.put(FrameID("/m/a.exr", 4), filling);

  const TcFrameRead half = TcReadFromCache(cache, "/m/a.exr", 0, 0);
  ASSERT_TRUE(half.pixels);
  EXPECT_EQ(half.type, 1);
  // The channel count has to follow the stored layout, not the alpha flag; counting three here
  // would misplace every pixel after the first.
  EXPECT_EQ(half.channels, 4);
  EXPECT_EQ(half.nonfinite_pixels, 7);
  const TcFrameRead rgb = TcReadFromCache(cache, "/m/a.exr", 1, 0);
  ASSERT_TRUE(rgb.pixels);
  EXPECT_EQ(rgb.type, 2);
  EXPECT_EQ(rgb.channels, 3);
  // In order: planar YUV data, a placeholder, a frame still filling, and an index never put in the
  // cache.
  for (int i : {2, 3, 4, 5}) EXPECT_FALSE(TcReadFromCache(cache, "/m/a.exr", i, 0).pixels) << i;
  // The same clip and index with 1 as the last argument finds nothing, so that value is part of
  // the lookup.
  EXPECT_FALSE(TcReadFromCache(cache, "/m/a.exr", 0, 1).pixels);

  // A clip whose frames another clip holds is read through that one.
  cache.set_alias("/m/b.exr", "/m/a.exr");
  EXPECT_TRUE(TcReadFromCache(cache, "/m/b.exr", 0, 0).pixels);
}

// A reader whose frames the test puts in and takes out, counting reads.
struct FakeSource {
  // Guards the frame map, which the test fills while the worker looks things up. The counters are
  // atomic so the test can read them without the lock.
  std::mutex mutex;
  std::map<std::pair<std::string, int>, TcFrameRead> frames;
  std::atomic<int> reads{0};
  std::atomic<int> problem_calls{0};

  void Put(const std::string& clip, int index, TcFrameRead r) {
    std::lock_guard<std::mutex> lock(mutex);
    frames[{clip, index}] = std::move(r);
  }
  TcFrameRead Read(const std::string& clip, int index) {
    // Counted before the lookup, so misses count too; the total of 90 reads in a later test
    // depends on that.
    ++reads;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = frames.find({clip, index});
    // A missing frame gives a read without pixels, which the checker takes as not there yet and
    // tries again.
    return it == frames.end() ? TcFrameRead() : it->second;
  }
};

std::unique_ptr<TechnicalChecker> MakeChecker(FakeSource& src, std::chrono::milliseconds interval) {
  // The callbacks hold a reference to the source, so it must outlive the checker. The tests
  // declare the source first, and locals are destroyed in reverse order.
  return std::make_unique<TechnicalChecker>([&src](const std::string& c, std::int32_t i) { return src.Read(c, i); },
                                            [&src] { ++src.problem_calls; }, [] {}, interval);
}

bool WaitUntil(const std::function<bool()>& cond, double seconds = 20.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last try after the deadline, so a condition met during the final sleep still passes.
  return cond();
}

TEST(TechnicalChecker, ReportsFramesAsTheyReachTheCache) {
  FakeSource src;
  auto checker = MakeChecker(src, std::chrono::milliseconds(5));
  src.Put("seq", 0, Frame8(8, 8, 120, 120, 120));
  src.Put("seq", 2, Frame8(8, 8, 0, 0, 0));
  // Four frames are expected but only indices 0 and 2 exist so far; the other two are left for
  // later passes.
  checker->Watch({"seq", 4, {1001, 1002, 1004, 1005}, 1001});
  ASSERT_TRUE(WaitUntil([&] { return checker->Read().analysed == 2; }));
  // The count and the problem list are waited for separately, so the test does not assume that
  // they change together.
  ASSERT_TRUE(WaitUntil([&] { return checker->Read().problems.size() == 2; }));
  TechnicalChecker::Results r = checker->Read();
  EXPECT_EQ(r.frames, 4);
  EXPECT_EQ(r.problems[0].text, "Frame 1003 missing");
  EXPECT_EQ(r.problems[1].text, "Frame 1004: black or empty");
  const int calls = src.problem_calls.load();

  // A frame that adds no problem does not bump the generation or redraw.
  const std::uint64_t generation = r.generation;
  // One step away from frame 0, and neither dark nor clipped, so it adds to the count without
  // adding a problem.
  src.Put("seq", 1, Frame8(8, 8, 121, 121, 121));
  ASSERT_TRUE(WaitUntil([&] { return checker->Read().analysed == 3; }));
  EXPECT_EQ(checker->Generation(), generation);
  EXPECT_EQ(src.problem_calls.load(), calls);

  // A frame with NaN pixels joins the list.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  src.Put("seq", 3, FrameHalf(4, 4, 0.3f, 2, 2, nan));
  ASSERT_TRUE(WaitUntil([&] { return checker->Read().problems.size() == 3; }));
  EXPECT_EQ(checker->Read().problems[2].text, "Frame 1005: NaN or infinite pixels");
  // With all four frames measured the worker has nothing left to do.
  EXPECT_TRUE(WaitUntil([&] { return checker->Read().idle; }));
}

TEST(TechnicalChecker, NewShotOrFrameCountRestartsAndDismissLastsUntilThen) {
  FakeSource src;
  auto checker = MakeChecker(src, std::chrono::milliseconds(5));
  src.Put("a.mov", 0, Frame8(4, 4, 255, 255, 255));
  src.Put("a.mov", 1, Frame8(4, 4, 255, 255, 255));
  // The source holds two frames, but the count of 1 limits the check to the first.
  checker->Watch({"a.mov", 1, {}, 0});
  ASSERT_TRUE(WaitUntil([&] { return checker->Read().problems.size() == 1; }));
  checker->Dismiss();
  EXPECT_TRUE(checker->Read().dismissed);
  // Same path and count: nothing changes.
  const std::uint64_t g = checker->Generation();
  // Watching the same shot again must be harmless: a restart would bring back the list the user
  // has dismissed.
  checker->Watch({"a.mov", 1, {}, 0});
  EXPECT_EQ(checker->Generation(), g);
  EXPECT_TRUE(checker->Read().dismissed);
  // Same path, another count: from zero again.
  checker->Watch({"a.mov", 2, {}, 0});
  // Read straight after the call without waiting, so the restart has to be visible by the time
  // Watch returns.
  TechnicalChecker::Results r = checker->Read();
  EXPECT_FALSE(r.dismissed);
  EXPECT_EQ(r.frames, 2);
  ASSERT_TRUE(WaitUntil([&] { return checker->Read().analysed == 2; }));
  ASSERT_TRUE(WaitUntil([&] { return !checker->Read().problems.empty(); }));
  // Without file numbers and with a first number of 0, names equal indices, and the two clipped
  // frames form one run.
  EXPECT_EQ(checker->Read().problems[0].text, "Frames 0-1: clipped whites (100 %)");
  // A negative count is no frames.
  checker->Watch({"b.mov", -3, {}, 0});
  EXPECT_EQ(checker->Read().frames, 0);
}

TEST(TechnicalChecker, PauseHoldsReadsAndFreshFramesWakeASleepingChecker) {
  FakeSource src;
  auto checker = MakeChecker(src, std::chrono::milliseconds(1));
  // The pause comes before the shot is given, so the worker has no chance to read anything and the
  // count of 0 below is exact.
  checker->SetPaused(true);
  checker->Watch({"cold", 3, {}, 1});
  ASSERT_TRUE(WaitUntil([&] { return checker->Read().idle; }));
  EXPECT_EQ(src.reads.load(), 0);

  // A cold cache: after thirty passes without progress the worker sleeps.
  checker->SetPaused(false);
  ASSERT_TRUE(WaitUntil([&] { return checker->PassesWithoutProgress() == 30 && checker->Read().idle; }));
  const int reads = src.reads.load();
  // Thirty passes over three missing frames make 30 x 3 = 90 reads; any more would mean the worker
  // had not gone to sleep.
  EXPECT_EQ(reads, 90);

  // Frames that reach the cache wake it for good.
  src.Put("cold", 1, Frame8(4, 4, 0, 0, 0));
  checker->NoteFramesArrived();
  ASSERT_TRUE(WaitUntil([&] { return checker->Read().analysed == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return checker->Read().problems.size() == 1; }));
  EXPECT_EQ(checker->Read().problems[0].text, "Frame 2: black or empty");
  // The frame just found counted as progress, so the worker gets a new run of thirty empty passes
  // before it sleeps again.
  ASSERT_TRUE(WaitUntil([&] { return checker->PassesWithoutProgress() == 30 && checker->Read().idle; }));

  // Playback filled the cache while paused: ending the pause checks it.
  checker->SetPaused(true);
  src.Put("cold", 0, Frame8(4, 4, 0, 0, 0));
  src.Put("cold", 2, Frame8(4, 4, 0, 0, 0));
  // No arrival is announced this time; ending the pause alone must wake the sleeping worker.
  checker->SetPaused(false);
  ASSERT_TRUE(WaitUntil([&] { return checker->Read().analysed == 3; }));
  // The earlier single-frame problem is not kept beside the new ones: all three frames merge into
  // one run, named 1 to 3 from the first number of 1.
  ASSERT_TRUE(WaitUntil([&] { return checker->Read().problems.size() == 1 &&
                                     checker->Read().problems[0].text == "Frames 1-3: black or empty"; }));
}

TEST(TechnicalChecker, StopJoinsAndLaterWatchesStartNothing) {
  FakeSource src;
  auto checker = MakeChecker(src, std::chrono::milliseconds(1));
  checker->Watch({"x", 2, {}, 0});
  checker->Stop();
  // Taken after Stop has joined the worker, so the number can no longer change unless a later
  // Watch starts reading again.
  const int reads = src.reads.load();
  checker->Watch({"y", 2, {}, 0});
  // Twenty times the 1 ms interval, so a worker started by mistake would have had time for several
  // passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // would-be reads have time to show
  EXPECT_EQ(src.reads.load(), reads);
}


}  // namespace
