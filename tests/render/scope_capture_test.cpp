// The scope worker driven without OpenGL, and the capture's size and rate rules.
#include <gtest/gtest.h>

#include <vector>

#include "render/scope_capture.h"

namespace {

TEST(ScopeCapture, CapturedSizeKeepsTheLongerSideWithinTheEdge) {
  struct Case {
    int w, h, want_w, want_h;
  };
  for (const Case& c : std::vector<Case>{{1920, 1080, 512, 288}, {1080, 1920, 288, 512}, {400, 300, 400, 300},
                                         {10000, 1, 512, 1}}) {
    int w = 0, h = 0;
    ScopeCaptureSize(512, c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
  }
  int w = 5, h = 5;
  ScopeCaptureSize(0, 100, 100, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST(ScopeCapture, RateLimitHasANanosecondTolerance) {
  const double last = 100.0, period = 1.0 / 15.0;
  EXPECT_TRUE(ScopeCaptureDue(last + period - 0.5e-9, last, 15.0));
  EXPECT_FALSE(ScopeCaptureDue(last + period - 2e-9, last, 15.0));
  EXPECT_FALSE(ScopeCaptureDue(1e9, last, 0.0));
  EXPECT_TRUE(ScopeCaptureDue(0.0, -1e30, 15.0));
}

TEST(ScopeCapture, WorkerComputesPostedJobsAndResultsAreTakenOnce) {
  ScopeCapture cap;
  std::vector<std::uint8_t> px(8 * 2 * 4, 0);
  for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 200;
  EXPECT_FALSE(cap.SubmitForTest(px.data(), 0, 2));
  EXPECT_FALSE(cap.TakeResults());
  cap.SetVisible(true, kScopeWaveform);
  ASSERT_TRUE(cap.SubmitForTest(px.data(), 8, 2));
  cap.WaitIdleForTest();
  EXPECT_EQ(cap.GetStatus().computes, 1u);
  EXPECT_TRUE(cap.GetStatus().worker);
  ASSERT_TRUE(cap.TakeResults());
  const ScopeResults& r = cap.Taken();
  EXPECT_EQ(r.samples, 16u);
  // The histogram always comes with the shown scope.
  EXPECT_EQ(r.computed, kScopeWaveform | kScopeHistogram);
  EXPECT_EQ(r.histogram[0][200], 16u);
  EXPECT_EQ(cap.GetStatus().computed_width, 8);
  EXPECT_FALSE(cap.TakeResults());  // nothing new
  EXPECT_EQ(cap.Taken().samples, 16u);

  // A second job with other pixels replaces the taken record on the next take.
  std::fill(px.begin(), px.end(), 0);
  ASSERT_TRUE(cap.SubmitForTest(px.data(), 4, 1));
  cap.WaitIdleForTest();
  ASSERT_TRUE(cap.TakeResults());
  EXPECT_EQ(cap.Taken().samples, 4u);
  EXPECT_EQ(cap.Taken().black, 4u);
  EXPECT_EQ(cap.TakenGeneration(), 2u);

  // Hiding stops the worker; the taken results stay for the next show.
  cap.SetVisible(false, kScopeWaveform);
  EXPECT_FALSE(cap.GetStatus().worker);
  EXPECT_FALSE(cap.GetStatus().visible);
  EXPECT_TRUE(cap.HasResults());
  cap.ClearResults();
  EXPECT_FALSE(cap.HasResults());
}

}  // namespace
