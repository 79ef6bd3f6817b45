#include "app/prefs/prefs_window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PrefsWidgets, MeterPartsKeepWithinTheBar) {
  struct Case {
    float used, extra, want_used, want_extra;
  };
  const Case cases[] = {
      {1.2f, 0.3f, 1.0f, 0.0f},    // full, nothing extra
      {NAN, 0.3f, 1.0f, 0.0f},     // not a number reads as full
      {-0.1f, 0.3f, 0.0f, 0.3f},   // only the extra part, from the left edge
      {0.0f, 1.5f, 0.0f, 1.0f},
      {0.6f, 0.7f, 0.6f, 0.4f},    // the extra fills what is left
      {0.25f, -1.0f, 0.25f, 0.0f},
      {0.5f, NAN, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    const PrefsViewDetail::MeterParts m = PrefsViewDetail::MeterPartsOf(c.used, c.extra);
    EXPECT_FLOAT_EQ(m.used, c.want_used) << c.used << " " << c.extra;
    EXPECT_NEAR(m.extra, c.want_extra, 1e-6) << c.used << " " << c.extra;
  }
}

TEST(PrefsWidgets, RamMeterGivesTrackBItsShareOnlyInAB) {
  struct Case {
    std::int64_t total, b;
    bool ab;
    std::int64_t want_a, want_b;
  };
  const Case cases[] = {
      {1000, 300, false, 1000, 0},   // outside A/B the whole is A's
      {1000, 300, true, 700, 300},   // A is the rest
      {1000, 5000, true, 0, 1000},   // B never more than the whole
      {1000, -4, true, 1000, 0},     // a count not known yet
      {-1, 10, true, 0, 0},
  };
  for (const Case& c : cases) {
    const PrefsViewDetail::RamMeterSplit r = PrefsViewDetail::RamMeterSplitOf(c.total, c.b, c.ab);
    EXPECT_EQ(r.a_bytes, c.want_a) << c.total << " " << c.b << " " << c.ab;
    EXPECT_EQ(r.b_bytes, c.want_b) << c.total << " " << c.b << " " << c.ab;
  }
}

}  // namespace
