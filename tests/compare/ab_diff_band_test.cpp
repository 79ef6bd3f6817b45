/*
 * Tests the band that marks where tracks A and B differ, from single pictures up to the background
 * worker. A frame is reduced to a kSide x kSide luma signature, two signatures give a distance,
 * the distance decides whether the frames differ, and differing indices are joined into runs. The
 * worker tests drive that whole path through a fake cache and poll for results, because the
 * comparing happens on another thread. Whatever the callbacks share with the test is therefore
 * atomic or behind a mutex.
 */
#include "compare/ab_diff_band.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include "app/core/half_float.h"

using namespace AbDifference;

namespace {

// Sets valid by hand, since a default BandSignature is invalid and would never count as differing.
BandSignature Flat(std::uint8_t v) {
  BandSignature s;
  s.valid = true;
  s.luma.assign(std::size_t(kSide) * kSide, v);
  return s;
}

// Does no bounds check: the rectangle must lie inside the kSide square. The sum is cut to 8 bits,
// so level plus delta must stay at or below 255, as 100 + 40 does.
void Fill(BandSignature& s, int r0, int c0, int rows, int cols, int delta) {
  for (int r = r0; r < r0 + rows; ++r)
    for (int c = c0; c < c0 + cols; ++c) s.luma[std::size_t(r) * kSide + c] = std::uint8_t(s.luma[std::size_t(r) * kSide + c] + delta);
}

TEST(AbDiffBand, DistanceThresholdsDecideWhichFramesDiffer) {
  // The cases sit on both sides of each limit. Shape matters as well as amount: the 1x4 line adds
  // up to 120 levels and passes as equal, while the 2x2 square adds up to only 104 and differs.
  struct Case {
    const char* name;
    int r0, c0, rows, cols, delta;
    bool differs;
  } cases[] = {
      {"identical", 0, 0, 0, 0, 0, false},
      {"one 8x8 block 40 levels apart", 8, 16, 8, 8, 40, true},
      {"one level everywhere", 0, 0, kSide, kSide, 1, false},
      {"a 2x2 square 26 apart", 100, 100, 2, 2, 26, true},
      {"a 2x2 square 25 apart", 100, 100, 2, 2, 25, false},
      {"a 1x4 line 30 apart", 100, 100, 1, 4, 30, false},
      {"two levels everywhere", 0, 0, kSide, kSide, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BandSignature a = Flat(100), b = Flat(100);
    Fill(b, c.r0, c.c0, c.rows, c.cols, c.delta);
    const BandDistance d = BandDistanceOf(a, b);
    EXPECT_EQ(FrameDiffers(d), c.differs) << d.mean << " " << d.max << " " << d.block_flag;
  }
  const BandDistance same = BandDistanceOf(Flat(7), Flat(7));
  EXPECT_EQ(same.mean, 0.0f);
  EXPECT_EQ(same.max, 0.0f);
  BandSignature a = Flat(100), b = Flat(100);
  Fill(b, 8, 16, 8, 8, 40);
  // The maximum is a block's summed difference over the largest possible sum, 64 x 255 = 16320, so
  // 40 levels across a whole 8x8 block give about 0.157.
  EXPECT_NEAR(BandDistanceOf(a, b).max, 40.0f * 64 / 16320, 1e-6);
  EXPECT_FALSE(FrameDiffers(BandDistanceOf(a, BandSignature()))) << "an invalid signature decides nothing";
}

// A 4 x 2 frame whose left half is one colour and right half another, in
// each sample type the band reads.
struct Frame {
  std::vector<std::uint8_t> bytes;
  // Points into bytes. Moving a Frame keeps that buffer and the pointer stays good; a copy would
  // still point at the buffer of the original.
  ImageView view;
};
// Writes tightly packed, interleaved pixels with the same value in every channel. For kU8 and kU16
// the values must lie in 0..1, because nothing is clamped before the cast; the cases with -1 and 2
// use float and half.
Frame Make(int type, int channels, float left, float right) {
  Frame f;
  const int w = 4, h = 2;
  const int bps = type == kU8 ? 1 : type == kFloat ? 4 : 2;
  f.bytes.resize(std::size_t(w * h * channels * bps));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < channels; ++k) {
        const float v = x < w / 2 ? left : right;
        std::uint8_t* p = f.bytes.data() + ((y * w + x) * channels + k) * bps;
        if (type == kU8) *p = std::uint8_t(v * 255.0f + 0.5f);
        if (type == kHalf) {
          const std::uint16_t hv = FloatToHalf(v);
          std::memcpy(p, &hv, 2);
        }
        if (type == kU16) {
          const std::uint16_t u = std::uint16_t(v * 65535.0f + 0.5f);
          std::memcpy(p, &u, 2);
        }
        if (type == kFloat) std::memcpy(p, &v, 4);
      }
  f.view = {f.bytes.data(), f.bytes.size(), w, h, channels, type};
  return f;
}

TEST(AbDiffBand, SignaturesReadEverySampleTypeAndRefuseWhatTheyCannot) {
  struct Case {
    // Expected luma is the value clamped to 0..1, times 255 and rounded: 0.25 gives 63.75, so 64,
    // and 2.0 gives 255. Equal channels keep the luma weights out of the result.
    int type, channels;
    float left, right;
    int luma_left, luma_right;
  } cases[] = {
      {kU8, 3, 0.0f, 1.0f, 0, 255},       {kU8, 4, 0.5f, 0.2f, 128, 51},
      {kHalf, 4, 0.25f, 2.0f, 64, 255},   {kFloat, 3, -1.0f, 0.5f, 0, 128},
      {kU16, 3, 0.5f, 1.0f, 128, 255},    {kU16, 4, 0.2f, 0.0f, 51, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.channels));
    const Frame f = Make(c.type, c.channels, c.left, c.right);
    const BandSignature s = BandSignatureOf(f.view);
    ASSERT_TRUE(s.valid) << s.why_invalid;
    ASSERT_EQ(s.luma.size(), std::size_t(kSide) * kSide);
    EXPECT_EQ(s.luma[0], c.luma_left);                 // column 0 samples pixel 0
    EXPECT_EQ(s.luma[kSide - 1], c.luma_right);        // column 255 samples pixel 3
    // The halves meet between columns 127 and 128: 127 x 4 / 256 is 1.98, still pixel 1 on the
    // left, and 128 x 4 / 256 is pixel 2.
    EXPECT_EQ(s.luma[kSide * (kSide - 1) + 127], c.luma_left);
    EXPECT_EQ(s.luma[kSide * (kSide - 1) + 128], c.luma_right);
  }
  // Unreadable: a NaN gives 0, the rest invalid with a reason.
  Frame nan = Make(kFloat, 3, std::nanf(""), 0.0f);
  EXPECT_EQ(BandSignatureOf(nan.view).luma[0], 0);
  Frame two = Make(kU8, 2, 0.5f, 0.5f);
  Frame unknown = Make(kU8, 3, 0.5f, 0.5f);
  unknown.view.sample_type = 7;
  Frame short_buf = Make(kHalf, 4, 0.5f, 0.5f);
  // The picture needs 4 x 2 x 4 x 2 = 64 bytes and the view now claims 63, so it must be refused
  // rather than read past its end.
  short_buf.view.bytes -= 1;
  for (const ImageView& v : {two.view, unknown.view, short_buf.view, ImageView()}) {
    const BandSignature s = BandSignatureOf(v);
    EXPECT_FALSE(s.valid);
    EXPECT_FALSE(s.why_invalid.empty());
  }
}

TEST(AbDiffBand, RunsJoinConsecutiveDifferingFrames) {
  // Only state 2 makes a run, and both ends are inclusive. States 1 and 0 each break one, as in
  // the last case, where the 0 at index 2 separates {1, 1} from {3, 4}.
  EXPECT_EQ(RunsOfStates({2, 2, 1, 2}), (Runs{{0, 1}, {3, 3}}));
  EXPECT_EQ(RunsOfStates({0, 1, 1}), Runs{});
  EXPECT_EQ(RunsOfStates({1, 2, 0, 2, 2}), (Runs{{1, 1}, {3, 4}}));
}

// A fake RAM cache: frames by (key, frame), each a flat 8-bit frame of one
// grey level; the worker only ever sees what it holds.
struct FakeCache {
  // Guards both maps: the worker calls Get while the test thread adds frames or reads the counts.
  std::mutex mut;
  std::map<std::pair<std::string, int>, std::shared_ptr<Frame>> frames;
  std::map<std::pair<std::string, int>, int> fetches;
  void Put(const std::string& key, int frame, float level) {
    std::lock_guard<std::mutex> lock(mut);
    frames[{key, frame}] = std::make_shared<Frame>(Make(kU8, 3, level, level));
  }
  // Hands out the shared pointer along with the view, so the pixels outlive a later Put that
  // replaces the entry. Misses are counted as well and return an empty AbBandFrame.
  AbBandFrame Get(const std::string& key, std::int32_t frame, std::int32_t) {
    std::lock_guard<std::mutex> lock(mut);
    ++fetches[{key, frame}];
    auto it = frames.find({key, frame});
    if (it == frames.end()) return {};
    return {it->second, it->second->view};
  }
};

// Polls every 5 ms and returns at the first success, so the limit only costs time when a test
// fails. The predicate runs repeatedly and may change its captures, as RunsIfNew does with seen
// and runs.
template <class F>
bool WaitFor(F pred, double seconds = 10) {
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(AbDiffBand, WorkerComparesCachedFramesWithTheShiftAndLocksAndStartsOverOnNewInputs) {
  FakeCache cache;
  for (int f = 0; f < 6; ++f) cache.Put("a", f, 0.5f);
  // B's frames 2..7 against A's 0..5 (B starts two frames later); B's 5 differs.
  for (int f = 0; f < 8; ++f) cache.Put("b", f, f == 5 ? 0.9f : 0.5f);
  // Declared before band, like the cache, so both are destroyed after it and its callbacks do not
  // outlive what they refer to.
  std::atomic<int> notified{0};
  AbDifferenceBand band([&](const std::string& k, std::int32_t f, std::int32_t l) { return cache.Get(k, f, l); },
                        [&] { ++notified; });
  // 6 and 8 are the track lengths and 2 is the shift, so index i pairs A's frame i with B's frame
  // i + 2.
  AbBandPair pair{"a", "b", 0, 0, 6, 8, 2, false, false, 0, 0};
  band.Watch(pair);
  std::uint64_t seen = 0;
  Runs runs;
  ASSERT_TRUE(WaitFor([&] { return band.RunsIfNew(seen, runs) && !runs.empty(); }));
  // Index 3 compares A 3 with B 5; indices 6 and 7 compare A's last frame
  // with B's last (7).
  EXPECT_EQ(runs, (Runs{{3, 3}}));
  ASSERT_TRUE(WaitFor([&] { return band.FactsNow().decided == 8 && band.FactsNow().idle; }));
  EXPECT_GE(notified.load(), 1);
  EXPECT_FALSE(band.RunsIfNew(seen, runs)) << "nothing new until the inputs change";

  // B locked at its frame 5: every index differs, and B's frame is reduced once.
  {
    std::lock_guard<std::mutex> lock(cache.mut);
    // Done only once the worker is idle, so that fetches for the first pair cannot leak into the
    // count checked below.
    cache.fetches.clear();
  }
  pair.lock_b = true;
  pair.locked_b = 5;
  band.Watch(pair);
  ASSERT_TRUE(WaitFor([&] { return band.RunsIfNew(seen, runs) && runs == Runs{{0, 7}}; })) << runs.size();
  {
    std::lock_guard<std::mutex> lock(cache.mut);
    // All eight indices use this frame, yet it is fetched once.
    EXPECT_EQ((cache.fetches[{"b", 5}]), 1);
  }
  band.Stop();
}

TEST(AbDiffBand, FramesNotInTheCacheStayUndecidedUntilTheyArriveAndAPauseHoldsTheWorker) {
  FakeCache cache;
  cache.Put("a", 0, 0.5f);
  cache.Put("b", 0, 0.5f);
  std::vector<std::string> logged;
  std::mutex log_mut;
  AbDifferenceBand band([&](const std::string& k, std::int32_t f, std::int32_t l) { return cache.Get(k, f, l); }, [] {},
                        [&](const std::string& line) {
                          std::lock_guard<std::mutex> lock(log_mut);
                          logged.push_back(line);
                        });
  // Paused before Watch, so the worker has no moment in which it could compare frame 0.
  band.SetPaused(true);
  band.Watch({"a", "b", 0, 0, 2, 2, 0, false, false, 0, 0});
  // Gives a worker that ignored the pause time to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(band.FactsNow().decided, 0) << "paused: nothing compared";
  band.SetPaused(false);
  ASSERT_TRUE(WaitFor([&] { return band.FactsNow().decided == 1; }));
  EXPECT_EQ(band.FactsNow().undecided, 1);
  // Frame 1 arrives as a 2-channel frame: unreadable, logged once, still undecided.
  {
    std::lock_guard<std::mutex> lock(cache.mut);
    // Stored directly because Put can only make 3-channel frames.
    cache.frames[{"a", 1}] = std::make_shared<Frame>(Make(kU8, 2, 0.1f, 0.1f));
  }
  cache.Put("b", 1, 0.1f);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(log_mut);
    return !logged.empty();
  }, 10));
  EXPECT_NE(logged[0].find("2 channels"), std::string::npos) << logged[0];
  EXPECT_EQ(band.FactsNow().undecided, 1);
  // A readable frame in its place is picked up by a later pass (every 2 s).
  cache.Put("a", 1, 0.9f);
  std::uint64_t seen = 0;
  Runs runs;
  // 0.9 against 0.1 makes index 1 differ. The 10 second limit leaves room for several of the 2
  // second passes.
  ASSERT_TRUE(WaitFor([&] { return band.RunsIfNew(seen, runs) && runs == Runs{{1, 1}}; }, 10));
}

TEST(AbDiffBand, AnEmptyTrackNeverStartsTheWorker) {
  std::atomic<int> fetches{0};
  AbDifferenceBand band([&](const std::string&, std::int32_t, std::int32_t) {
    ++fetches;
    return AbBandFrame();
  }, [] {});
  // B has no key and no frames. No wait is needed before the checks, since the worker must not
  // have been started by the time Watch returns.
  band.Watch({"a", "", 0, 0, 10, 0, 0, false, false, 0, 0});
  EXPECT_FALSE(band.FactsNow().worker);
  EXPECT_EQ(fetches.load(), 0);
}

}  // namespace
