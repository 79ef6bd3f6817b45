// When a close asks about unsaved notes, and when the clean fingerprint is
// retaken.
#include <gtest/gtest.h>

#include <vector>

#include "app/shell/close_question.h"

namespace {

// The values run in the order review folder, dirty, fingerprint taken, saved fingerprint, present
// fingerprint. A dirty flag alone is not enough to ask: 7 against 7 closes, 7 against 8 asks.
// Without a taken fingerprint, the equal zeros prove nothing, so the answer is Ask.
TEST(CloseQuestion, AsksOnlyWhenADirtyReviewDiffersFromItsCleanState) {
  struct Case {
    const char* name;
    bool review_dir, dirty, taken;
    uint64_t saved, now;
    CloseAnswer want;
  };
  const std::vector<Case> cases = {
      {"clean review", false, false, true, 1, 2, CloseAnswer::Close},
      {"review folder", true, true, true, 1, 2, CloseAnswer::Close},
      {"edited and put back", false, true, true, 7, 7, CloseAnswer::Close},
      {"edited", false, true, true, 7, 8, CloseAnswer::Ask},
      {"never clean", false, true, false, 0, 0, CloseAnswer::Ask},
  };
  for (const Case& c : cases) EXPECT_EQ(DecideClose(c.review_dir, c.dirty, c.taken, c.saved, c.now), c.want) << c.name;
}

TEST(CloseQuestion, CleanFingerprintIsRetakenOncePerSecondAfterAChange) {
  SavedNotes s;
  EXPECT_TRUE(CleanFingerprintDue(s, false, 0, 0, 0.0)) << "none taken yet";
  EXPECT_FALSE(CleanFingerprintDue(s, true, 0, 0, 0.0)) << "never while dirty";
  s.taken = true;
  s.change_count = 5;
  s.rows = 2;
  // With a fingerprint taken at 10.0, a change seen at 10.5 has to wait, while 11.0 is due, so the
  // full second itself counts.
  s.taken_at = 10.0;
  EXPECT_FALSE(CleanFingerprintDue(s, false, 5, 2, 30.0)) << "nothing moved";
  EXPECT_FALSE(CleanFingerprintDue(s, false, 6, 2, 10.5)) << "within the second";
  EXPECT_TRUE(CleanFingerprintDue(s, false, 6, 2, 11.0));
  EXPECT_TRUE(CleanFingerprintDue(s, false, 5, 3, 11.0)) << "a row came without a review change";
  // This flag skips the wait: 10.1 is just 0.1 seconds after the last fingerprint.
  s.dirty_since = true;
  EXPECT_TRUE(CleanFingerprintDue(s, false, 6, 2, 10.1)) << "clean again after being dirty: at once";
}

}  // namespace
