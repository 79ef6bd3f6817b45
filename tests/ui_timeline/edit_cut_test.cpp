// The edit's cut over playlist rows, the band's pixel runs and the mapping
// between the pointer, the edit clock and the rows' own frames.
#include <gtest/gtest.h>

#include "ui/timeline/edit_cut.h"

namespace {

using Edit::RowLength;

RowLength Row(int frames, int in = -1, int out = -1, double fps = 24.0) { return RowLength{frames, in, out, fps}; }

TEST(EditCut, TrimsEachRowAndLaysThemEndToEnd) {
  struct Case {
    const char* name;
    RowLength row;
    int first, length;
  };
  const Case cases[] = {
      {"whole clip", Row(48), 0, 48},
      {"in only", Row(48, 10), 10, 38},
      {"out only", Row(48, -1, 19), 0, 20},
      {"in and out", Row(48, 5, 14), 5, 10},
      {"out past the end", Row(48, 40, 99), 40, 8},
      {"in past the end", Row(48, 60), 47, 1},
      {"out before in: whole clip", Row(48, 30, 10), 0, 48},
  };
  for (const Case& c : cases) {
    const Edit::Cut cut = Edit::BuildCut({Row(12), c.row});
    ASSERT_EQ(cut.segments.size(), 2u) << c.name;
    EXPECT_EQ(cut.segments[1].first, c.first) << c.name;
    EXPECT_EQ(cut.segments[1].length, c.length) << c.name;
    EXPECT_EQ(cut.segments[1].edit_start, 12) << c.name;
    EXPECT_EQ(cut.total_frames, 12 + c.length) << c.name;
  }
}

TEST(EditCut, RowsWithoutFramesHaveNoSegment) {
  const Edit::Cut empty = Edit::BuildCut({});
  EXPECT_TRUE(empty.valid);
  EXPECT_TRUE(empty.segments.empty());
  EXPECT_EQ(empty.total_frames, 0);
  EXPECT_EQ(empty.fps, 0.0);

  // No media, length not known yet, then a real shot.
  const Edit::Cut cut = Edit::BuildCut({Row(-1), Row(0), Row(30, -1, -1, 25.0)});
  EXPECT_EQ(cut.row_segment, (std::vector<int>{-1, -1, 0}));
  ASSERT_EQ(cut.segments.size(), 1u);
  EXPECT_EQ(cut.segments[0].row, 2);
  EXPECT_EQ(cut.fps, 25.0);  // the first row with frames sets the rate
  EXPECT_EQ(cut.other_rate_shots, 0);
}

TEST(EditCut, RetimesRowsAtAnotherRate) {
  const Edit::Cut cut = Edit::BuildCut({Row(24), Row(100, -1, -1, 25.0), Row(10)});
  ASSERT_EQ(cut.segments.size(), 3u);
  EXPECT_EQ(cut.fps, 24.0);
  EXPECT_EQ(cut.segments[1].edit_start, 24);
  EXPECT_EQ(cut.segments[1].edit_length, 96);
  EXPECT_EQ(cut.segments[1].length, 100);
  EXPECT_EQ(cut.segments[2].edit_start, 120);
  EXPECT_EQ(cut.total_frames, 130);
  EXPECT_EQ(cut.other_rate_shots, 1);

  // A rate that differs by less than 0.001 is the edit's own.
  const Edit::Cut near = Edit::BuildCut({Row(10, -1, -1, 23.976), Row(10, -1, -1, 23.9765)});
  EXPECT_EQ(near.other_rate_shots, 0);
  EXPECT_EQ(near.total_frames, 20);

  // A shot too short to reach a whole edit frame still takes one.
  const Edit::Cut tiny = Edit::BuildCut({Row(10, -1, -1, 24.0), Row(1, -1, -1, 60.0)});
  EXPECT_EQ(tiny.segments[1].edit_length, 1);
}

TEST(EditCut, RowRates) {
  EXPECT_DOUBLE_EQ(Edit::RowFps(0, 0), static_cast<double>(23.976f));
  EXPECT_EQ(Edit::RowFps(2, 0), 25.0);
  EXPECT_EQ(Edit::RowFps(5, 0), 60.0);
  EXPECT_EQ(Edit::RowFps(6, 12.5), 12.5);
  EXPECT_EQ(Edit::RowFps(6, 0), 24.0);
  EXPECT_FALSE(Edit::UsableRate(0.5));
  EXPECT_FALSE(Edit::UsableRate(2000));
  // An unusable row rate falls back to the edit's.
  const Edit::Cut cut = Edit::BuildCut({Row(10), Row(10, -1, -1, 5000.0)});
  EXPECT_EQ(cut.segments[1].fps, 24.0);
  EXPECT_EQ(cut.other_rate_shots, 0);
}

TEST(EditCut, PixelRunsMergeSegmentsNarrowerThanAPixel) {
  const Edit::Cut two = Edit::BuildCut({Row(48), Row(72)});
  const auto runs = Edit::BuildPixelRuns(two, 600);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FLOAT_EQ(runs[0].x0, 0);
  EXPECT_FLOAT_EQ(runs[0].x1, 240);
  EXPECT_FLOAT_EQ(runs[1].x0, 240);
  EXPECT_FLOAT_EQ(runs[1].x1, 600);

  // 1000 one-frame shots over 100 pixels: ten shots to a run.
  std::vector<RowLength> many(1000, Row(1));
  const auto dense = Edit::BuildPixelRuns(Edit::BuildCut(many), 100);
  ASSERT_EQ(dense.size(), 100u);
  EXPECT_EQ(dense[0].first, 0);
  EXPECT_EQ(dense[0].last, 9);
  EXPECT_FLOAT_EQ(dense.back().x1, 100);
  EXPECT_EQ(dense.back().last, 999);

  // A last shot under a pixel joins the run before it.
  const auto tail = Edit::BuildPixelRuns(Edit::BuildCut({Row(999), Row(1)}), 100);
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_EQ(tail[0].last, 1);
  EXPECT_FLOAT_EQ(tail[0].x1, 100);

  EXPECT_TRUE(Edit::BuildPixelRuns(two, 0).empty());
  EXPECT_TRUE(Edit::BuildPixelRuns(Edit::BuildCut({}), 100).empty());
}

TEST(EditCut, PlayheadAndDestinationMapBothWays) {
  // Row 0: frames 5..14 (10), row 1 at 25 fps in a 24 fps edit.
  const Edit::Cut cut = Edit::BuildCut({Row(48, 5, 14), Row(100, -1, -1, 25.0)});
  int seg = -9;
  EXPECT_EQ(Edit::PlayheadEditFrame(cut, 0, 5, &seg), 0);
  EXPECT_EQ(seg, 0);
  EXPECT_EQ(Edit::PlayheadEditFrame(cut, 0, 14, &seg), 9);
  EXPECT_EQ(Edit::PlayheadEditFrame(cut, 0, 4, &seg), -1);  // before the in point
  EXPECT_EQ(seg, -1);
  EXPECT_EQ(Edit::PlayheadEditFrame(cut, 0, 15, &seg), -1);  // after the out point
  EXPECT_EQ(Edit::PlayheadEditFrame(cut, 1, 25, &seg), 10 + 24);  // ceil(25 x 24 / 25)
  EXPECT_EQ(Edit::PlayheadEditFrame(cut, 1, 99, &seg), 10 + 95);  // never past the shot
  EXPECT_EQ(Edit::PlayheadEditFrame(cut, 7, 0, &seg), -1);

  struct Case {
    std::int64_t target;
    int row, frame;
  };
  const Case cases[] = {{0, 0, 5}, {9, 0, 14}, {10, 1, 0}, {34, 1, 25}, {105, 1, 98}, {106, -1, -1}, {-1, -1, -1}};
  for (const Case& c : cases) {
    const Edit::Destination d = Edit::DestinationForTarget(cut, c.target);
    EXPECT_EQ(d.row, c.row) << c.target;
    EXPECT_EQ(d.frame, c.frame) << c.target;
  }
}

TEST(EditCut, PointerToEditFrame) {
  struct Case {
    float x, w;
    std::int64_t total, target;
  };
  const Case cases[] = {
      {0, 100, 50, 0},     {-20, 100, 50, 0},  {50, 100, 50, 25},  {99.99f, 100, 50, 49},
      {100, 100, 50, 49},  {400, 100, 50, 49}, {10, 100, 0, -1},   {10, 0, 50, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Edit::TargetForPointer(c.x, c.w, c.total), c.target) << c.x << " " << c.w;
}

TEST(EditCut, Texts) {
  EXPECT_EQ(Edit::RateMarkText(25.0), "25");
  EXPECT_EQ(Edit::RateMarkText(24.0004), "24");
  EXPECT_EQ(Edit::RateMarkText(23.976), "23.976");
  EXPECT_EQ(Edit::RateMarkText(29.97), "29.97");
  EXPECT_EQ(Edit::RateMarkText(12.5), "12.5");

  const std::string dot = " \xC2\xB7 ";
  EXPECT_EQ(Edit::EditPrefix("", "", ""), "");
  EXPECT_EQ(Edit::EditPrefix("", "", "sh010"), "sh010" + dot);
  EXPECT_EQ(Edit::EditPrefix("SEQ", "", ""), "SEQ" + dot);
  EXPECT_EQ(Edit::EditPrefix("SEQ", "comp", "sh010"), "SEQ" + dot + "comp sh010" + dot);

  EXPECT_EQ(Edit::EditLine("sh010" + dot, 1001, 30, 24.0), "sh010" + dot + "frame 1001 / edit 00:00:01:06");
  EXPECT_EQ(Edit::EditLine("", 1001, -1, 24.0), "frame 1001 / edit --:--:--:--");
}

}  // namespace
