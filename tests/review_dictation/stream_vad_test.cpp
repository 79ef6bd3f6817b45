/*
 * Checks how speech probabilities become segments, without a model. The helpers build audio whose
 * samples hold the probability wanted for their window, and the fake model given to
 * SpeechSegmenter reads it back, so a case is written as runs of probabilities. Feed takes the
 * samples, TakeFinished hands over closed segments, and End closes one still open. A last test
 * covers StreamVad, which turns the raw answers of the detector into a usable probability.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "review/dictation/stream_vad.h"

using StreamVadLogic::SpeechSegmenter;

namespace {

// Windows whose first sample is the probability the fake model answers.
std::vector<float> Windows(const std::vector<float>& probs) {
  std::vector<float> out;
  for (float p : probs) out.insert(out.end(), 512, p);
  return out;
}

std::vector<float> Span(float p, int n) { return std::vector<float>(static_cast<std::size_t>(n), p); }

std::vector<float> Cat(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

SpeechSegmenter Make(std::int32_t hangover = 500) {
  // Answers silence for a window of any size but 512, so wrong framing would show up as missing
  // segments.
  return SpeechSegmenter(hangover, [](const float* s, int n) { return n == 512 ? s[0] : 0.0f; });
}

}  // namespace

TEST(SpeechSegmenter, StartsOnTwoWindowsAndKeepsTheLeadIn) {
  auto seg = Make();
  const auto samples = Windows(Cat({Span(0.0f, 32), Span(0.6f, 10), Span(0.1f, 15)}));
  seg.Feed(samples.data(), samples.size());
  const auto out = seg.TakeFinished();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].start, 16384);
  // The cut begins 3,200 samples (200 ms) before the speech: 16,384 - 3,200 = 13,184. The end is
  // that of the last voiced window, and the 15 silent windows of the hang-over only move closedAt.
  EXPECT_EQ(out[0].cutStart, 13184);
  EXPECT_EQ(out[0].end, 16384 + 10 * 512);
  EXPECT_EQ(out[0].closedAt, 16384 + 25 * 512);
  EXPECT_EQ(out[0].samples.size(), static_cast<std::size_t>(out[0].end - out[0].cutStart));
  EXPECT_FLOAT_EQ(out[0].samples.front(), 0.0f);  // the lead-in is silence
  EXPECT_FLOAT_EQ(out[0].samples.back(), 0.6f);
}

TEST(SpeechSegmenter, ThresholdsRunsAndLengths) {
  const struct {
    const char* name;
    std::vector<float> probs;
    std::int32_t hangover;
    int segments;
    std::int64_t end;  // of the first segment, in windows
  } cases[] = {
      {"one window alone opens nothing", Cat({Span(0.2f, 4), Span(0.6f, 1), Span(0.2f, 30)}), 500, 0, 0},
      {"exactly 0.5 counts toward a start", Cat({Span(0.5f, 10), Span(0.0f, 20)}), 500, 1, 10},
      {"14 silent windows then 0.4 keep it open",
       Cat({Span(0.9f, 10), Span(0.1f, 14), Span(0.4f, 1), Span(0.1f, 15)}), 500, 1, 25},
      {"exactly 0.35 inside is voiced", Cat({Span(0.9f, 10), Span(0.35f, 3), Span(0.0f, 15)}), 500, 1, 13},
      {"7 windows are dropped", Cat({Span(0.9f, 7), Span(0.0f, 20)}), 500, 0, 0},
      {"8 windows are kept", Cat({Span(0.9f, 8), Span(0.0f, 20)}), 500, 1, 8},
      {"a GPU hang-over ends after 12 windows", Cat({Span(0.9f, 10), Span(0.0f, 12)}), 400, 1, 10},
      {"the CPU hang-over needs 15", Cat({Span(0.9f, 10), Span(0.0f, 14)}), 500, 0, 0},
      {"not a number is silence", Cat({Span(0.9f, 10), Span(std::numeric_limits<float>::quiet_NaN(), 15)}), 500, 1, 10},
  };
  for (const auto& c : cases) {
    auto seg = Make(c.hangover);
    const auto samples = Windows(c.probs);
    seg.Feed(samples.data(), samples.size());
    const auto out = seg.TakeFinished();
    EXPECT_EQ(static_cast<int>(out.size()), c.segments) << c.name;
    if (!out.empty()) {
      // Length runs from the first voiced window to the last. In the 0.4 case that is 10 + 14 + 1
      // = 25 windows: 0.4 could not open a segment, but it restarts the count of silence in an
      // open one.
      EXPECT_EQ(out[0].end - out[0].start, c.end * 512) << c.name;
    }
  }
  // Whole windows, rounded down: 500 ms are 8,000 samples or 15.6 windows, 400 ms are 12.5. 10 ms
  // would give none, so the result is held to at least 1.
  EXPECT_EQ(StreamVadLogic::SilenceWindows(500), 15);
  EXPECT_EQ(StreamVadLogic::SilenceWindows(400), 12);
  EXPECT_EQ(StreamVadLogic::SilenceWindows(10), 1);
}

TEST(SpeechSegmenter, LongSpeechIsCutAtFifteenSeconds) {
  auto seg = Make();
  const auto samples = Windows(Cat({Span(0.9f, 600), Span(0.0f, 20)}));
  seg.Feed(samples.data(), samples.size());
  const auto out = seg.TakeFinished();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].start, 0);
  // 15 s are 240,000 samples, or 468.75 windows, so the cut comes with the 469th. This segment
  // starts at 0, where there is no earlier audio for a lead-in.
  EXPECT_EQ(out[0].end, 469 * 512);  // 240,128 samples
  EXPECT_EQ(out[0].samples.size(), 469u * 512u);
  // The next needs two windows of speech again.
  EXPECT_EQ(out[1].start, 469 * 512);
  EXPECT_EQ(out[1].end, 600 * 512);
}

TEST(SpeechSegmenter, EndOfSourceClosesAndTheRingStaysSmall) {
  auto seg = Make();
  // 2,000 windows are 1,024,000 samples, of which fewer than 8,000 may stay in memory.
  const auto quiet = Windows(Span(0.0f, 2000));
  seg.Feed(quiet.data(), quiet.size());
  EXPECT_LE(seg.RingSize(), 5248u + 2048u + 512u);
  EXPECT_GE(seg.RingSize(), 5248u);
  EXPECT_EQ(seg.Settled(), seg.Position());
  const auto speech = Windows(Span(0.9f, 20));
  seg.Feed(speech.data(), speech.size());
  // Speech under way is not settled: it has not been handed yet.
  EXPECT_EQ(seg.Settled(), 2000 * 512);
  const float partial[100] = {};
  // 100 samples do not fill a window, so they are never judged, and the end below stays on the
  // last full one, at 2,020 windows.
  seg.Feed(partial, 100);
  EXPECT_TRUE(seg.InSpeech());
  seg.End();
  const auto out = seg.TakeFinished();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].start, 2000 * 512);
  EXPECT_EQ(out[0].end, 2020 * 512);
  EXPECT_EQ(out[0].cutStart, 2000 * 512 - 3200);
}

TEST(StreamVad, ProbabilityIsClampedAndFailuresAreSilence) {
  // Static, so that the lambdas below can reach them without captures.
  static float value = 0.0f;
  static bool ok = true;
  static int count = 1;
  DictationRuntime::VadOps ops;
  ops.vadDetect = [](void*, const float*, int) { return ok; };
  ops.vadProbCount = [](void*) { return count; };
  ops.vadProbs = [](void*) -> const float* { return &value; };
  StreamVadLogic::StreamVad vad(ops, nullptr);
  const float w[512] = {};
  const struct {
    float v;
    bool ok;
    int count;
    float p;
  } cases[] = {{0.7f, true, 1, 0.7f}, {1.5f, true, 1, 1.0f}, {-0.2f, true, 1, 0.0f},
               {std::nanf(""), true, 1, 0.0f}, {0.7f, false, 1, 0.0f}, {0.7f, true, 0, 0.0f}};
  for (const auto& c : cases) {
    value = c.v;
    ok = c.ok;
    count = c.count;
    EXPECT_FLOAT_EQ(vad.Probability(w, 512), c.p) << c.v << " " << c.ok << " " << c.count;
  }
}
