// The counter's texts and their digit slots: the templates, and runs that
// keep their places while the digits change.
#include <gtest/gtest.h>

#include "app/core/timecode.h"
#include "ui/timeline/timeline_counter.h"

namespace {

// Every byte 10 pixels, digits 7: a proportional font in miniature.
float Measure(const std::string& s) {
  float w = 0;
  for (char c : s) w += (c >= '0' && c <= '9') ? 7.0f : 10.0f;
  return w;
}
// Digits of different widths: "1" narrow, "0" wide.
float Proportional(const std::string& s) {
  float w = 0;
  for (char c : s) w += c == '1' ? 3.0f : (c >= '0' && c <= '9') ? 8.0f : 5.0f;
  return w;
}

TEST(TimelineCounter, Texts) {
  const auto tc = [](std::int64_t n) { return SmpteTimecode(n, 24, false); };
  TimelineCounterText t = TimelineCounter(11, 240, 1001, false, tc);
  EXPECT_EQ(t.text, "1012");
  EXPECT_EQ(t.detail, "frame 1012 \xC2\xB7 12 / 240");
  EXPECT_EQ(t.compact, "1012 \xC2\xB7 12 / 240");
  t = TimelineCounter(11, 240, 1001, true, tc);
  EXPECT_EQ(t.text, "00:00:42:04");
  EXPECT_EQ(t.detail, "frame 1012 \xC2\xB7 12 / 240");
  EXPECT_EQ(t.compact, "00:00:42:04 \xC2\xB7 12 / 240");
  // A negative total reads 0; a negative first number counts down.
  t = TimelineCounter(0, -5, -3, false, tc);
  EXPECT_EQ(t.compact, "-3 \xC2\xB7 1 / 0");
  EXPECT_EQ(std::string(TimelineCounterText::kDot), " \xC2\xB7 ");
}

TEST(TimelineCounter, Reserve) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"", ""},
      {"1012", "0000000"},
      {"7", "0000000"},
      {"123456789", "000000000"},  // never shortened
      {"01:00:00:12", "000:00:00:00"},
      {"01:00:00;12", "000:00:00;00"},
      {"100:00:00:00", "000:00:00:00"},
      {"frame 1012 \xC2\xB7 12 / 240", "frame 0000000 \xC2\xB7 0000000 / 0000000"},
      {"1012 \xC2\xB7 12 / 240", "0000000 \xC2\xB7 0000000 / 0000000"},
      {"-3", "-0000000"},
      {"x12.5", "x000.0"},
      {"abc", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimelineCounterReserve(c.text), c.want) << c.text;
}

TEST(TimelineCounter, RunsKeepTheirPlaces) {
  // Empty text: no runs, no width.
  TimelineCounterLayout l = TimelineCounterRuns("", Measure, false);
  EXPECT_TRUE(l.runs.empty());
  EXPECT_EQ(l.width, 0.0f);

  // Compact counter: numbers right-aligned in 7-digit slots, the total
  // starting right after the slash.
  l = TimelineCounterRuns("1012 \xC2\xB7 12 / 240", Measure, false);
  ASSERT_EQ(l.runs.size(), 5u);
  EXPECT_EQ(l.runs[0].text, "1012");
  EXPECT_FLOAT_EQ(l.runs[0].x, 49 - 28);
  EXPECT_EQ(l.runs[1].text, " \xC2\xB7 ");
  EXPECT_FLOAT_EQ(l.runs[1].x, 49);
  EXPECT_FLOAT_EQ(l.runs[2].x, 49 + 40 + 49 - 14);
  EXPECT_EQ(l.runs[3].text, " / ");
  EXPECT_FLOAT_EQ(l.runs[3].x, 49 + 40 + 49);
  EXPECT_EQ(l.runs[4].text, "240");
  EXPECT_FLOAT_EQ(l.runs[4].x, 49 + 40 + 49 + 30);
  EXPECT_FLOAT_EQ(l.width, 49 + 40 + 49 + 30 + 49);

  // In a proportional font the separator runs do not move as digits change.
  const TimelineCounterLayout a = TimelineCounterRuns("1011 \xC2\xB7 11 / 240", Proportional, false);
  const TimelineCounterLayout b = TimelineCounterRuns("1088 \xC2\xB7 88 / 240", Proportional, false);
  ASSERT_EQ(a.runs.size(), b.runs.size());
  EXPECT_FLOAT_EQ(a.runs[1].x, b.runs[1].x);
  EXPECT_FLOAT_EQ(a.runs[3].x, b.runs[3].x);
  EXPECT_FLOAT_EQ(a.width, b.width);
  // The digits end where their slot ends.
  EXPECT_FLOAT_EQ(a.runs[0].x + Proportional("1011"), b.runs[0].x + Proportional("1088"));

  // A number longer than 7 digits grows its slot to its own width.
  l = TimelineCounterRuns("123456789", Measure, false);
  EXPECT_FLOAT_EQ(l.runs[0].x, 0);
  EXPECT_FLOAT_EQ(l.width, 63);

  // Drop-frame timecode: the frame field's slot after ';' is two digits wide.
  l = TimelineCounterRuns("01:00:00;02", Measure, false);
  ASSERT_EQ(l.runs.size(), 7u);
  EXPECT_FLOAT_EQ(l.runs[0].x, 7);  // "01" in a 3-digit slot
  EXPECT_EQ(l.runs[6].text, "02");
  EXPECT_FLOAT_EQ(l.width - l.runs[6].x, 14);
  EXPECT_FLOAT_EQ(l.width, 21 + 10 + 14 + 10 + 14 + 10 + 14);
}

TEST(TimelineCounter, LeftAlignFlag) {
  // No slash: the first number starts at 0.
  TimelineCounterLayout l = TimelineCounterRuns("1012", Measure, true);
  EXPECT_FLOAT_EQ(l.runs[0].x, 0);
  EXPECT_FLOAT_EQ(l.width, 49);
  // With a slash the flag does nothing until the slash is passed.
  l = TimelineCounterRuns("12 / 240", Measure, true);
  EXPECT_FLOAT_EQ(l.runs[0].x, 49 - 14);
  EXPECT_FLOAT_EQ(l.runs[2].x, 49 + 30);
  // Without a measure everything is 0 wide.
  l = TimelineCounterRuns("12 / 240", nullptr, false);
  EXPECT_EQ(l.runs.size(), 3u);
  EXPECT_EQ(l.width, 0.0f);
}

}  // namespace
