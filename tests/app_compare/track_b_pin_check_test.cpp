/*
 * Checks whether a clip pinned on track B still exists, and what follows from the answer.
 * StartTrackBPinCheckFor begins the check, TakeTrackBPinCheck is polled until the answer is done,
 * and PinCheckEmptiesTrackB weighs that answer against the clip B shows by then. Taking a finished
 * answer clears the shared record, so it can be had only once.
 */
#include "app/compare/track_b_pin_check.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The result's fields are path, exists and done. The clip now on B is compared because it may have
// changed since the check began.
TEST(TrackBPinCheck, BIsEmptiedOnlyWhenItsOwnClipIsGone) {
  struct Case {
    const char* what;
    TrackBPinCheckResult r;
    std::string b_now;
    bool want;
  } cases[] = {
      {"gone and still on B", {"/shots/a_v002.mov", false, true}, "/shots/a_v002.mov", true},
      {"gone, same file with back slashes", {"\\shots\\a_v002.mov", false, true}, "/shots/a_v002.mov", true},
      {"gone but B shows another clip", {"/shots/a_v002.mov", false, true}, "/shots/a_v003.mov", false},
      {"gone but B is empty", {"/shots/a_v002.mov", false, true}, "", false},
      {"still there", {"/shots/a_v002.mov", true, true}, "/shots/a_v002.mov", false},
      {"no answer yet", {"/shots/a_v002.mov", false, false}, "/shots/a_v002.mov", false},
      {"an answer without a path", {"", false, true}, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PinCheckEmptiesTrackB(c.r, c.b_now), c.want) << c.what;
  EXPECT_EQ(TrackBNotKeptNotice("/s/b.mov"), "Track B not kept: /s/b.mov is no longer there");
}

TrackBPinCheckResult WaitForAnswer() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    TrackBPinCheckResult r = TakeTrackBPinCheck();
    // Must be returned from here, as this take has already cleared the record.
    if (r.done) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // After 20 seconds done is still false, so the caller's assertion fails instead of hanging.
  return {};
}

TEST(TrackBPinCheck, TheWorkerAnswersOnceAndTheRecordIsReset) {
  const fs::path dir = fs::path(testing::TempDir()) / "pin_check_worker";
  fs::create_directories(dir);
  const fs::path here = dir / "b.mov";
  std::ofstream(here) << "x";
  // The parent folder is never created either.
  const fs::path folder_gone = dir / "gone" / "b.mov";

  StartTrackBPinCheckFor(here.string());
  TrackBPinCheckResult r = WaitForAnswer();
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.path, here.string());
  EXPECT_TRUE(r.exists);
  // Taken: the record is empty again.
  const TrackBPinCheckResult after = TakeTrackBPinCheck();
  EXPECT_FALSE(after.done);
  // A cleared record says the clip exists, so it cannot pass for a missing one.
  EXPECT_TRUE(after.exists);
  EXPECT_TRUE(after.path.empty());

  StartTrackBPinCheckFor(folder_gone.string());
  r = WaitForAnswer();
  ASSERT_TRUE(r.done);
  EXPECT_FALSE(r.exists);
  EXPECT_TRUE(PinCheckEmptiesTrackB(r, folder_gone.string()));
  fs::remove_all(dir);
}

}  // namespace
