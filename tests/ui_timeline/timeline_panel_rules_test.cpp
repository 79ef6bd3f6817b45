// The timeline panel's rules without a window: the label column, the range
// text, mouse x to frame, the in and out points (normalised, dragged, typed)
// and the fit of the track rows with their legend.
#include <gtest/gtest.h>

#include "ui/timeline/timeline_panel_rules.h"

namespace {

// Checks the timeline panel's pure layout and input rules by comparing returned values with worked
// tables, so no window or drawing is involved. In and out points are frame indexes with the out
// frame included, and an out of -1 means the end is open. Each test stands alone and shares
// nothing but this number-to-text helper, which is also handed to the range text as its formatter.
// Where a case fails, the message or trace names its inputs.
std::string Num(std::int64_t v) { return std::to_string(v); }

TEST(TimelinePanelRules, LabelColumnAndRangeText) {
  // The width does not simply follow the scale: 800 gives 240, 1000 gives 280, yet 1000 at scale 2
  // gives 400 rather than 560. A narrow 300 gives 150, half the room, a negative room gives 0, and
  // scale 0 gives the same width as 1.
  const struct {
    float avail, scale, width;
  } columns[] = {{1000, 1, 280}, {800, 1, 240}, {300, 1, 150}, {0, 1, 0}, {1000, 2, 400}, {1000, 0, 280}, {-50, 1, 0}};
  for (const auto& c : columns) EXPECT_EQ(TimelineLabelColumnPx(c.avail, c.scale), c.width) << c.avail << " @ " << c.scale;

  // The count includes both ends, so 10 to 33 is 33 - 10 + 1 = 24, and the total is left out when
  // the range covers everything. An open end of -1 counts to the last frame: 5 to 9 of 10 is 5. A
  // reversed range counts as 1 here and is not swapped.
  const struct {
    std::int64_t in, out, n;
    const char* text;
  } ranges[] = {
      {0, 99, 100, "range 100"},       {10, 33, 100, "range 24 / 100"}, {0, -1, 1, "range 1"},
      {0, 0, 1, "range 1"},            {5, -1, 10, "range 5 / 10"},     {50, 10, 100, "range 1 / 100"},
  };
  for (const auto& r : ranges) EXPECT_EQ(TimelineRangeText(r.in, r.out, r.n, Num), r.text) << r.in << ".." << r.out;
  // Both numbers go through the caller's formatter, so the same text can show frames or timecode.
  EXPECT_EQ(TimelineRangeText(10, 33, 100, [](std::int64_t v) { return "<" + Num(v) + ">"; }), "range <24> / <100>");

  const auto tc = [](std::int64_t v) { return "tc" + Num(v); };
  EXPECT_EQ(TimelineRangeTooltip(10, 33, 100, tc),
            "Timeline Playback Range:\n - Loop Selection: 24 frames (tc24)\n - Total Sequence: 100 frames (tc100)\n\n"
            "Ctrl+Click to toggle between Frame and Timecode display.");
  EXPECT_EQ(TimelineRangeTooltip(0, 99, 100, tc),
            "Timeline Playback Range:\n - Total Sequence: 100 frames (tc100)\n\nCtrl+Click to toggle between Frame "
            "and Timecode display.");
}

TEST(TimelinePanelRules, MouseToFrameAndPositions) {
  // The n frames are spread over n - 1 steps so that both edges can be reached: (201 - 100) / 200
  // x 100 = 50.5 gives frame 51. Positions outside clamp to the first or last frame, and a ruler
  // without width or a sequence without frames gives 0.
  const struct {
    float mx, x0, w;
    std::int64_t n;
    int frame;
  } cases[] = {
      {100, 100, 200, 101, 0}, {300, 100, 200, 101, 100}, {201, 100, 200, 101, 51},  // 50.5 rounds up
      {50, 100, 200, 101, 0},  {400, 100, 200, 101, 100}, {250, 100, 200, 1, 0},     // one frame
      {250, 100, 0, 101, 0},   {250, 100, -5, 101, 0},    {250, 100, 200, 0, 0},
      {300, 100, 200, 2, 1},   {199, 100, 200, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TimelineFrameAtX(c.mx, c.x0, c.w, c.n), c.frame) << c.mx << " n " << c.n;
  // With one frame there are zero steps to divide by, so the playhead has to fall back to the left
  // edge.
  EXPECT_FLOAT_EQ(TimelinePlayheadX(0, 1, 100, 200), 100) << "one frame: at x0";
  EXPECT_FLOAT_EQ(TimelinePlayheadX(50, 101, 100, 200), 200);
  EXPECT_FLOAT_EQ(TimelinePlayheadX(100, 101, 100, 200), 300);
  // Whole cells: in at in / n, out after its own cell.
  EXPECT_FLOAT_EQ(TimelineInX(10, 100, 0, 1000), 100);
  // Brackets divide by n while the playhead divides by n - 1. The out edge is (29 + 1) / 100 x
  // 1000 = 300, so the last frame's bracket closes exactly at the right end.
  EXPECT_FLOAT_EQ(TimelineOutX(29, 100, 0, 1000), 300);
  EXPECT_FLOAT_EQ(TimelineOutX(99, 100, 0, 1000), 1000);
}

TEST(TimelinePanelRules, InOutNormalisation) {
  const struct {
    InOutPoints p;
    std::int64_t n;
    InOutPoints want;
  } cases[] = {
      {{0, -1}, 100, {0, 99}},    {{-5, 50}, 100, {0, 50}},  {{-5, 150}, 100, {0, 99}}, {{120, 130}, 100, {99, 99}},
      {{60, 20}, 100, {20, 60}},  {{60, -1}, 100, {60, 99}}, {{10, 10}, 100, {10, 10}}, {{3, 7}, 5, {3, 4}},
  };
  for (const auto& c : cases) {
    const InOutPoints got = NormaliseInOut(c.p, c.n);
    EXPECT_EQ(got.in, c.want.in) << c.p.in << "," << c.p.out;
    EXPECT_EQ(got.out, c.want.out) << c.p.in << "," << c.p.out;
  }
}

TEST(TimelinePanelRules, DraggedAndSetBracketsPullTheOtherAlong) {
  // The second argument picks the bracket, 1 for in and 2 for out. The bracket being moved wins:
  // in moved to 30 drags out from 20 to 30, so in never passes out, and the pair is not swapped as
  // in normalising.
  InOutPoints p = SetBracket({10, 20}, 1, 30, 100);
  EXPECT_EQ(p.in, 30);
  EXPECT_EQ(p.out, 30);
  p = SetBracket({10, 20}, 2, 5, 100);
  EXPECT_EQ(p.in, 5);
  EXPECT_EQ(p.out, 5);
  p = SetBracket({10, 20}, 2, 500, 100);
  EXPECT_EQ(p.out, 99);
  // Cells of 10 px: the in point takes the nearest cell edge, the out point the cell before it.
  p = DragBracketTo({0, 9}, 1, 34, 0, 100, 10);
  EXPECT_EQ(p.in, 3);
  EXPECT_EQ(p.out, 9);
  p = DragBracketTo({5, 9}, 2, 34, 0, 100, 10);
  EXPECT_EQ(p.out, 2);
  EXPECT_EQ(p.in, 2);
  p = DragBracketTo({5, 9}, 1, 1000, 0, 100, 10);
  EXPECT_EQ(p.in, 9);
  p = DragBracketTo({5, 9}, 1, -40, 0, 100, 10);
  EXPECT_EQ(p.in, 0);
  p = DragBracketTo({5, 9}, 2, 60, 0, 0, 10);
  EXPECT_EQ(p.out, 0) << "a ruler without width puts the bracket at frame 0";
  EXPECT_EQ(p.in, 0);
  // The field is 60 px wide times the scale and centred on its bracket, 100 - 30 = 70. It is then
  // kept inside the ruler: at 995 it stops at 1000 - 60 = 940, or 880 at scale 2.
  EXPECT_EQ(TypedBracketFieldX(100, 0, 1000, 1), 70);
  EXPECT_EQ(TypedBracketFieldX(10, 0, 1000, 1), 0);
  EXPECT_EQ(TypedBracketFieldX(995, 0, 1000, 1), 940);
  EXPECT_EQ(TypedBracketFieldX(995, 0, 1000, 2), 880);
}

TEST(TimelinePanelRules, TypedPoints) {
  const struct {
    const char* text;
    std::int64_t current;
    bool ok;
    std::int64_t value;
  } cases[] = {
      {"1010", 0, true, 9},       {"+12", 9, true, 21},     {"-50", 21, true, 0},   {"  1020\t", 0, true, 19},
      {"900", 40, true, 0},       {"1000000000", 0, true, 99}, {"-3", 50, true, 47},
      {"", 40, false, 40},        {" \t ", 40, false, 40},  {"+", 40, false, 40},   {"-", 40, false, 40},
      {"10a", 40, false, 40},     {"1 0", 40, false, 40},   {"1000000001", 40, false, 40},
      {"+1000000001", 40, false, 40}, {"++5", 40, false, 40},
  };
  for (const auto& c : cases) {
    std::int64_t v = c.current;
    EXPECT_EQ(ParseTypedBracket(c.text, c.current, 1001, 100, v), c.ok) << "'" << c.text << "'";
    // Checked for refused text too: the output must still hold the current point.
    EXPECT_EQ(v, c.value) << "'" << c.text << "'";
  }
  std::int64_t v = 3;
  EXPECT_FALSE(ParseTypedBracket("+5", 3, 1001, 0, v)) << "an empty timeline takes nothing";
}

TEST(TimelinePanelRules, TrackRowsFitAndTheLegend) {
  const struct {
    bool compare, audio_a, audio_b;
    float room, scale;
    TimelineFit fit;
    float legend, height, audio_h, picture;
  } cases[] = {
      {false, false, false, 100, 1, {false, false, false, true, 1}, 20, 80, 31, 79},
      {false, true, false, 100, 1, {false, true, false, true, 1}, 20, 80, 31, 48},
      {false, true, false, 50, 1, {false, false, false, true, 1}, 20, 30, 28, 29},    // no room for the audio row
      {true, true, true, 200, 1, {true, true, true, true, 2}, 20, 180, 35, 108},
      {true, true, true, 100, 1, {false, true, false, true, 1}, 20, 80, 31, 48},     // B gives way, A keeps audio
      {true, true, false, 40, 1, {false, false, false, true, 1}, 0, 40, 28, 39},     // one bare row, no legend
      {true, false, false, 20, 1, {false, false, false, false, 1}, 0, 20, 28, 19},   // not even one row
      {false, false, false, 40, 1, {false, false, false, true, 1}, 0, 40, 28, 39},   // legend does not fit
      {false, false, false, 100, 0, {false, false, false, true, 1}, 20, 80, 31, 79}, // scale 0 reads as 1
      {false, false, false, 200, 2, {false, false, false, true, 1}, 40, 160, 63, 159},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(i);
    TimelineFitInput in;
    in.compare = c.compare;
    in.want_audio_a = c.audio_a;
    in.want_audio_b = c.audio_b;
    in.room = c.room;
    in.scale = c.scale;
    const TimelineTrackArea a = TimelineTrackAreaFor(in);
    EXPECT_EQ(a.fit.show_b, c.fit.show_b);
    EXPECT_EQ(a.fit.audio_a, c.fit.audio_a);
    EXPECT_EQ(a.fit.audio_b, c.fit.audio_b);
    EXPECT_EQ(a.fit.strips, c.fit.strips);
    EXPECT_EQ(a.fit.tracks, c.fit.tracks);
    EXPECT_EQ(a.legend_h, c.legend);
    EXPECT_EQ(a.height, c.height);
    EXPECT_EQ(a.audio_row_h, c.audio_h);
    EXPECT_EQ(a.picture_h, c.picture);
  }
}

TEST(TimelinePanelRules, AudioRowWantedFromTheProbe) {
  // The states are 0 for no audio, 1 while the probe is pending and 2 for audio found. A pending
  // probe ignores the third flag, which has no meaning yet.
  EXPECT_EQ(TrackAudioState(false, true, true), 0);
  EXPECT_EQ(TrackAudioState(true, false, true), 1);
  EXPECT_EQ(TrackAudioState(true, true, true), 2);
  EXPECT_EQ(TrackAudioState(true, true, false), 0);
  // This flag carries over from call to call, so the order of the steps below matters. It stops a
  // row from vanishing while a new probe runs: state 1 shows the row only if audio was known
  // before.
  bool had = false;
  NoteTrackAudioState(2, had);
  EXPECT_TRUE(had);
  NoteTrackAudioState(1, had);
  EXPECT_TRUE(had) << "a pending probe keeps what was known";
  EXPECT_TRUE(TrackAudioRowWanted(true, true, 1, had));
  NoteTrackAudioState(0, had);
  EXPECT_FALSE(had);
  EXPECT_FALSE(TrackAudioRowWanted(true, true, 1, had));
  EXPECT_TRUE(TrackAudioRowWanted(true, true, 2, false));
  // Both leading flags are needed, even with audio found and remembered.
  EXPECT_FALSE(TrackAudioRowWanted(false, true, 2, true));
  EXPECT_FALSE(TrackAudioRowWanted(true, false, 2, true));
}

}  // namespace
