// The original-frame reader driven through its UI-thread step with frames of
// an image sequence written for the test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "media/frame_data.h"
#include "render/original_frame.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The reader's clock stands at 10.0 while the facts say 5.0, so read_at and shown_at show which of
// the two each was taken from.
double FakeClock() { return 10.0; }

// Writes a 64 x 32 single-colour picture with ffmpeg and returns its path, or an empty string if
// ffmpeg fails. Numbers start at 1000, so n = 0 gives orig.1000.png. A file that exists is reused,
// so later calls and runs do not start ffmpeg again.
std::string SequenceFile(int n) {
  const fs::path dir = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "original_frame";
  fs::create_directories(dir);
  const fs::path file = dir / ("orig." + std::to_string(1000 + n) + ".png");
  if (!fs::exists(file)) {
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x" + std::string(n == 0 ? "336699" : "996633") +
                            ":s=64x32 -frames:v 1 '" + file.string() + "'";
    if (std::system(cmd.c_str()) != 0) return std::string();
  }
  return file.string();
}

// The default size is the 64 x 32 file at half scale. `scale` sets only the field, so a frame said
// to be full size is still 32 x 16 here.
std::shared_ptr<FrameData> Shown(int frame, float scale) {
  auto f = std::make_shared<FrameData>();
  f->id = FrameID("/shots/orig.####.png", frame, 0);
  f->state = FrameData::kComplete;
  f->width = 32;
  f->height = 16;
  f->scale = scale;
  return f;
}

// Facts under which an original is requested when the scale is below 1; the tests change one of
// them at a time.
OriginalFrameStepFacts Facts(int frame, float scale) {
  OriginalFrameStepFacts f;
  f.shown = Shown(frame, scale);
  f.playhead = frame;
  f.clip_on_screen = "/shots/orig.####.png";
  f.automatic = true;
  f.probing = true;
  f.now = 5.0;
  // The sequence has only files 0 and 1; a later number gives an empty path, meaning there is
  // nothing to read.
  f.sequence_file = [](std::int32_t n) { return n <= 1 ? SequenceFile(n) : std::string(); };
  return f;
}

// Copies the slot under its mutex, because the reader changes it from its own thread.
OriginalFrame::Slot SlotNow() {
  std::lock_guard<std::mutex> lock(g_original_frame_mut);
  return g_original_frame;
}

// Steps until the slot reaches `state` (bounded).
bool StepUntil(const OriginalFrameStepFacts& f, int state) {
  const auto t0 = Clock::now();
  while (Clock::now() - t0 < std::chrono::seconds(20)) {
    StepOriginalFrame(f);
    if (SlotNow().state == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class OriginalFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(SequenceFile(0).empty());
    SetOriginalFrameClock(&FakeClock);
  }
  void TearDown() override {
    // The reader stamps its reads with the test clock, so the clock is put back only after the
    // reader has stopped.
    DropOriginalFrame(true);
    StopOriginalFrameReader();
    SetOriginalFrameClock(nullptr);
  }
};

TEST_F(OriginalFrameTest, ReducedProbedFrameGetsItsOriginal) {
  const OriginalFrameStepFacts f = Facts(0, 0.5f);
  // The counters run on across tests, so each check compares with a value taken beforehand.
  const std::uint64_t requests = SlotNow().requests;
  ASSERT_TRUE(StepUntil(f, 2));
  const OriginalFrame::Slot s = SlotNow();
  EXPECT_EQ(s.requests, requests + 1);  // one request, not one a step
  EXPECT_EQ(s.reading, OriginalTargetOf(f.shown.get()));
  EXPECT_EQ(s.read_at, 10.0);
  EXPECT_EQ(s.shown_at, 5.0);
  const auto px = OriginalPixelsFor(s.reading);
  ASSERT_TRUE(px);
  EXPECT_EQ(px->width, 64);  // full size, while the screen shows 32
  EXPECT_EQ(px->height, 32);
  EXPECT_GT(g_original_frame_bytes.load(), 0u);
  EXPECT_EQ(OriginalProbeStateFor(s.reading), 2);

  // Another frame supersedes it; the old one is gone from the slot.
  const OriginalFrameStepFacts g = Facts(1, 0.5f);
  ASSERT_TRUE(StepUntil(g, 2));
  EXPECT_EQ(SlotNow().reading.frame, 1);
  EXPECT_FALSE(OriginalPixelsFor(OriginalTargetOf(f.shown.get())));
}

TEST_F(OriginalFrameTest, IneligibleFramesDropTheSlotAndNeverRequest) {
  // The slot starts out filled, so state 0 in a case below means that it was dropped, not that it
  // was empty all along.
  ASSERT_TRUE(StepUntil(Facts(0, 0.5f), 2));
  struct Case {
    const char* name;
    OriginalFrameStepFacts facts;
  };
  OriginalFrameStepFacts full = Facts(0, 1.0f);
  OriginalFrameStepFacts compare = Facts(0, 0.5f);
  compare.compare = true;
  OriginalFrameStepFacts ring = Facts(0, 0.5f);
  ring.from_ring = true;
  OriginalFrameStepFacts fixed = Facts(0, 0.5f);
  fixed.automatic = false;
  OriginalFrameStepFacts off_playhead = Facts(0, 0.5f);
  off_playhead.playhead = 3;
  for (const Case& c : {Case{"full size", full}, Case{"compare", compare}, Case{"ring", ring},
                        Case{"fixed scale", fixed}, Case{"off the playhead", off_playhead}}) {
    const std::uint64_t requests = SlotNow().requests;
    StepOriginalFrame(c.facts);
    EXPECT_EQ(SlotNow().state, 0) << c.name;
    EXPECT_EQ(SlotNow().requests, requests) << c.name;
    // Without this refill the next case would find state 0 already and prove nothing.
    ASSERT_TRUE(StepUntil(Facts(0, 0.5f), 2)) << c.name;  // ready again for the next case
  }
  // Probing stopped on the same frame keeps it; a sequence shorter than the frame requests nothing.
  OriginalFrameStepFacts resting = Facts(0, 0.5f);
  resting.probing = false;
  StepOriginalFrame(resting);
  EXPECT_EQ(SlotNow().state, 2);
  const std::uint64_t requests = SlotNow().requests;
  // The playhead is on frame 5 too, so the missing file is the only thing that stops the request.
  StepOriginalFrame(Facts(5, 0.5f));
  EXPECT_EQ(SlotNow().state, 0);
  EXPECT_EQ(SlotNow().requests, requests);
}

TEST_F(OriginalFrameTest, FailedReadIsNotAskedAgainWhileTheProbeStays) {
  OriginalFrameStepFacts f = Facts(0, 0.5f);
  f.sequence_file = [](std::int32_t) { return std::string("/nonexistent/orig.1000.png"); };
  const std::uint64_t failures = SlotNow().failures;
  // A single step makes the request; the loop below only waits, so the failure is recorded by the
  // reader without another step.
  StepOriginalFrame(f);
  const auto t0 = Clock::now();
  while (SlotNow().failures == failures && Clock::now() - t0 < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const OriginalFrame::Slot s = SlotNow();
  EXPECT_EQ(s.failures, failures + 1);
  EXPECT_EQ(s.state, 0);
  EXPECT_EQ(s.failed, OriginalTargetOf(f.shown.get()));
  const std::uint64_t requests = s.requests;
  // The slot is back at state 0, as if nothing had been read; the target kept in `failed` is what
  // tells these steps not to ask again.
  for (int i = 0; i < 5; ++i) StepOriginalFrame(f);
  EXPECT_EQ(SlotNow().requests, requests);
}

}  // namespace
