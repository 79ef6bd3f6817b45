/*
 * Table tests fix the exact text of timecodes, "closed ... ago" messages, scale labels and
 * frame-rate labels. Each row holds the inputs and the wanted string, and a trace names the
 * failing row. Two tests go beyond the tables: one walks more than an hour of drop-frame labels
 * and derives each from the one before, the other feeds extreme values that could overflow. Day
 * builds the calendar values for the closing messages, including the day of the year.
 */
#include "app/core/timecode.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Drop-frame skips labels, not frames. At 29.97, ten minutes hold 10 * 60 * 30 = 18000 labels less
// 9 * 2 skipped ones, so frame 17982 reads 00:10:00;00. The rate is rounded to whole frames per
// second for counting: 23.976 counts 24, and 0.6 counts 1, which makes frame 48 read 48 seconds. A
// semicolon marks a label that really uses drop-frame, not merely one for which it was requested.
TEST(SmpteTimecode, Table) {
  const double ntsc = 30000.0 / 1001.0;
  const double ntsc60 = 60000.0 / 1001.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int64_t frame;
    double rate;
    bool drop;
    const char* text;
  };
  const Case cases[] = {
      // Drop-frame at 29.97: labels 00 and 01 are skipped at each minute but every tenth.
      {0, 29.97, true, "00:00:00;00"},
      {1799, 29.97, true, "00:00:59;29"},
      {1800, 29.97, true, "00:01:00;02"},
      {1801, 29.97, true, "00:01:00;03"},
      {3597, 29.97, true, "00:01:59;29"},
      {3598, 29.97, true, "00:02:00;02"},
      {17981, 29.97, true, "00:09:59;29"},
      {17982, 29.97, true, "00:10:00;00"},
      {17983, 29.97, true, "00:10:00;01"},
      {19782, ntsc, true, "00:11:00;02"},
      {107892, ntsc, true, "01:00:00;00"},
      // The same frames without drop count 30 per second.
      {1800, 29.97, false, "00:01:00:00"},
      {17982, 29.97, false, "00:09:59:12"},
      // 59.94: four labels per minute.
      {3596, 59.94, true, "00:00:59;56"},
      {3600, ntsc60, true, "00:01:00;04"},
      {35964, 59.94, true, "00:10:00;00"},
      {3600, 59.94, false, "00:01:00:00"},
      // Drop wished at rates that do not drop.
      {1800, 30, true, "00:01:00:00"},
      {1800, 29.5, true, "00:01:00:00"},
      {1440, 23.976, true, "00:01:00:00"},
      {1439, 23.976, false, "00:00:59:23"},
      {25, 25, false, "00:00:01:00"},
      {49, 50, false, "00:00:00:49"},
      // Negative frames and long runs.
      {-5, 25, false, "00:00:00:00"},
      {-5, 29.97, true, "00:00:00;00"},
      {INT64_MIN, 25, false, "00:00:00:00"},
      {100LL * 3600 * 25, 25, false, "100:00:00:00"},
      {100LL * 3600 * 24 + 23, 24, false, "100:00:00:23"},
      // No usable rate: 24 frames per second and ":".
      {48, 0, false, "00:00:02:00"},
      {48, 0, true, "00:00:02:00"},
      {48, -30, false, "00:00:02:00"},
      {48, nan, true, "00:00:02:00"},
      {48, inf, false, "00:00:02:00"},
      {48, 0.4, false, "00:00:02:00"},  // rounds to 0
      {48, 0.6, false, "00:00:48:00"},  // rounds to 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame) + " @ " + std::to_string(c.rate) + (c.drop ? " drop" : ""));
    EXPECT_EQ(SmpteTimecode(c.frame, c.rate, c.drop), c.text);
  }
}

TEST(SmpteTimecode, DropFrameLabelsNeverRepeatOrSkipWrongly) {
  // Walk an hour at 29.97 drop: each frame's label is the previous one plus a
  // frame, except at a minute that is not a tenth, where ;00 and ;01 are skipped.
  auto parse = [](const std::string& tc) {
    int h = 0, m = 0, s = 0, f = 0;
    char sep = 0;
    EXPECT_EQ(std::sscanf(tc.c_str(), "%d:%d:%d%c%d", &h, &m, &s, &sep, &f), 5) << tc;
    EXPECT_EQ(sep, ';');
    return std::array<int, 4>{h, m, s, f};
  };
  auto prev = parse(SmpteTimecode(0, 29.97, true));
  // Goes ten frames past 107892, the first frame of the second hour, so the carry into the hours
  // is covered too.
  for (int64_t frame = 1; frame < 107892 + 10; ++frame) {
    const auto cur = parse(SmpteTimecode(frame, 29.97, true));
    auto next = prev;
    // Carries from frames up to hours. After 00:00:59;29 the minute becomes 1 and the frame field
    // jumps to 2, giving 00:01:00;02; after 00:09:59;29 the minute becomes 10 and the field stays
    // 0.
    if (++next[3] == 30) {
      next[3] = 0;
      if (++next[2] == 60) {
        next[2] = 0;
        if (++next[1] == 60) {
          next[1] = 0;
          ++next[0];
        }
        if (next[1] % 10 != 0) next[3] = 2;
      }
    }
    // Stops at the first mismatch, so one wrong rule does not print thousands of failures.
    ASSERT_EQ(cur, next) << "frame " << frame;
    prev = cur;
  }
}

TEST(SmpteTimecode, AbsurdValuesGiveTextNotOverflow) {
  const int64_t big = std::numeric_limits<int64_t>::max();
  // The largest frame divided by 25 leaves 7 frames and 368934881474191032 seconds. Those are
  // 102481911520608 hours and 2232 seconds, or 37 minutes and 12 seconds.
  EXPECT_EQ(SmpteTimecode(big, 25, false), "102481911520608:37:12:07");
  // Drop-frame adds labels to the largest frames without wrapping.
  const std::string drop = SmpteTimecode(big, 29.97, true);
  EXPECT_EQ(drop.find('-'), std::string::npos) << drop;
  EXPECT_NE(drop.find(';'), std::string::npos) << drop;
  // A rate far beyond any integer type must still give a label; 5 frames are less than one second
  // of it.
  EXPECT_EQ(SmpteTimecode(5, 1e300, false), "00:00:00:05");
  EXPECT_EQ(SmpteTimecode(99999999999999LL, 24, false), "1157407407:24:26:15");
}

// Takes the year and month as people write them and converts them to std::tm's years since 1900
// and months from 0. Fields not set here, such as the weekday, stay 0.
std::tm Day(int year, int month, int mday, int hour, int min) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = mday;
  t.tm_hour = hour;
  t.tm_min = min;
  // Lets mktime decide whether daylight saving applies, since a wrong fixed value could shift the
  // hour.
  t.tm_isdst = -1;
  std::tm copy = t;
  std::mktime(&copy);  // fills tm_yday (and normalises) without changing the fields we set
  // Needed because the rows depend on neighbouring days: 31 December 2024 is day 365 and 1 January
  // 2025 is day 0.
  t.tm_yday = copy.tm_yday;
  return t;
}

TEST(ClosedWhenText, Table) {
  struct Case {
    std::tm now;
    std::tm closed;
    // Seconds since closing, given separately from the two dates. Anything below 60, negative
    // included, is "just now"; up to 3599 it is whole minutes rounded down, so 3599 gives 59. From
    // 3600 on the calendar dates choose the wording, and the year counts as well: 5 May 2026 and 4
    // May 2025 have adjacent day numbers but are not a day apart.
    int64_t age;
    const char* text;
  };
  const Case cases[] = {
      {Day(2026, 5, 4, 10, 0), Day(2026, 5, 4, 10, 0), 0, "closed just now"},
      {Day(2026, 5, 4, 10, 0), Day(2026, 5, 4, 10, 0), 59, "closed just now"},
      {Day(2026, 5, 4, 10, 0), Day(2026, 5, 4, 10, 0), -400, "closed just now"},
      {Day(2026, 5, 4, 10, 0), Day(2026, 5, 4, 9, 59), 60, "closed 1 min ago"},
      {Day(2026, 5, 4, 10, 0), Day(2026, 5, 4, 9, 0), 3599, "closed 59 min ago"},
      {Day(2026, 5, 4, 10, 0), Day(2026, 5, 4, 7, 5), 3600, "closed today at 07:05"},
      {Day(2026, 5, 4, 10, 0), Day(2026, 5, 3, 23, 9), 39060, "closed yesterday at 23:09"},
      {Day(2026, 5, 4, 10, 0), Day(2026, 5, 2, 23, 9), 125460, "closed on 2026-05-02"},
      // Year boundary: 1 January after 31 December is yesterday.
      {Day(2027, 1, 1, 9, 0), Day(2026, 12, 31, 18, 2), 53880, "closed yesterday at 18:02"},
      {Day(2027, 1, 1, 9, 0), Day(2026, 12, 30, 18, 2), 140280, "closed on 2026-12-30"},
      {Day(2027, 1, 2, 9, 0), Day(2026, 12, 31, 18, 2), 140280, "closed on 2026-12-31"},
      // Leap year: 31 December is day 365, 1 January follows it.
      {Day(2025, 1, 1, 0, 30), Day(2024, 12, 31, 23, 0), 5400, "closed yesterday at 23:00"},
      // Same day of another year is not today.
      {Day(2027, 5, 4, 10, 0), Day(2026, 5, 4, 7, 5), 31536000, "closed on 2026-05-04"},
      {Day(2026, 5, 5, 10, 0), Day(2025, 5, 4, 7, 5), 31536000, "closed on 2025-05-04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ClosedWhenText(c.now, c.closed, c.age), c.text);
  }
}

// The label is the reciprocal rounded to a whole number, and never below 1: 0.3 gives 3.33 and so
// 1/3, while 4.0 gives 0.25 and is raised to 1/1. Zero, negative and NaN scales have no usable
// reciprocal and give "?".
TEST(Labels, TierLabel) {
  struct Case {
    float scale;
    const char* text;
  };
  const Case cases[] = {
      {1.0f, "1/1"},        {0.9f, "1/1"},
      {0.5f, "1/2"},        {0.3f, "1/3"},
      {0.25f, "1/4"},       {0.125f, "1/8"},
      {0.0f, "?"},          {-0.5f, "?"},
      {4.0f, "1/1"},        {std::numeric_limits<float>::quiet_NaN(), "?"},
      {1e-6f, "1/1000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(TierLabel(c.scale), c.text);
  }
  // The reciprocal of the smallest float exceeds the float range, so only the leading "1/" is
  // checked.
  EXPECT_EQ(TierLabel(std::numeric_limits<float>::denorm_min()).rfind("1/", 0), 0u);
}

TEST(Labels, FpsLabel) {
  struct Case {
    double rate;
    const char* text;
  };
  const Case cases[] = {
      {24, "24"},        {23.976, "23.976"}, {29.97, "29.97"},    {30000.0 / 1001.0, "29.97"},
      {0, "0"},          {100, "100"},       {25.5, "25.5"},      {59.94005994, "59.94"},
      {120.0001, "120"}, {1000, "1000"},     {23.9766, "23.977"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(FpsLabel(c.rate), c.text);
  }
  EXPECT_EQ(FpsLabel(1e300).size(), 301u);  // digits only, never cut
}

}  // namespace
