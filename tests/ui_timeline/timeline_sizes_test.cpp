// The timeline's heights in its forms, the shared mute toggle, the dimmed
// audio colours and the essential transport's frame label.
#include <gtest/gtest.h>

#include "playlist/playlist_manager.h"
#include "playlist/timecode_rules.h"
#include "ui/timeline/timeline_sizes.h"

namespace {

// Checks the timeline's row positions and panel heights, then the mute toggle, the audio row
// colours and the frame label, each against worked values. The sizes are computed from a scale and
// a few measured heights, with expected results in whole pixels. All but the last test use plain
// values alone; the label test also sets the global playlist and drop-frame flag, so it prepares
// them before it asks for any text.
TEST(TimelineSizes, EssentialLayout) {
  // The rows stack from the top: 32 + 6 = 38, + 18 = 56, + 10 + 2 = 68, + gap 2 = 70, + 10 + 6 =
  // 86, + 34 = 120. Changing one height moves every later top and the total.
  EssentialTimelineLayout l = EssentialTimelineLayoutFor(false, 0, 1);
  EXPECT_EQ(l.row1_top, 0);
  EXPECT_EQ(l.row1_h, 32);
  EXPECT_EQ(l.row2_top, 38);
  EXPECT_EQ(l.row2_h, 18);
  EXPECT_EQ(l.row3_top, 56);
  EXPECT_EQ(l.row3_h, 10);
  EXPECT_EQ(l.row3_end, 68);
  EXPECT_EQ(l.gap, 2);
  EXPECT_EQ(l.row4_top, 70);
  EXPECT_EQ(l.row4_h, 10);
  EXPECT_FALSE(l.fitted);
  EXPECT_EQ(l.row5_top, 86);
  EXPECT_EQ(l.row5_h, 34);
  EXPECT_EQ(l.total_h, 120);

  const struct {
    float height, scale;
    bool fitted;
    float row4_h, total_h;
  } cases[] = {
      {300, 1, true, 190, 300},     {300.7f, 1, true, 190, 300}, {134, 1, true, 24, 134},
      {133, 1, false, 10, 120},     {600, 2, true, 380, 600},    {260, 2, false, 20, 240},
      {300, 0, true, 190, 300},     {300, -2, true, 190, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " @ " + std::to_string(c.scale));
    l = EssentialTimelineLayoutFor(true, c.height, c.scale);
    EXPECT_EQ(l.fitted, c.fitted);
    EXPECT_FLOAT_EQ(l.row4_h, c.row4_h);
    EXPECT_FLOAT_EQ(l.total_h, c.total_h);
  }
  // The gap never goes under 2 pixels.
  EXPECT_EQ(EssentialTimelineLayoutFor(false, 0, 0.5f).gap, 2);
}

TEST(TimelineSizes, PanelHeights) {
  const struct {
    bool essential;
    float frame_h, padding, toolbar_h, scale, want;
  } cases[] = {
      {true, 20, 99, 99, 1, 182},     {true, 20, 0, 0, 0, 182},     {true, -5, 0, 0, 1, 162},
      {false, 0, 8, 42, 1, 267},      {false, 0, 8, 42, 0, 267},    {false, 0, -3, -1, 1, 217},
      {false, 0, 0, 0, 1.5f, 325},    {true, 0, 0, 0, 2, 324},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + (c.essential ? " essential" : " complete"));
    EXPECT_FLOAT_EQ(TimelinePanelContentPx(c.essential, c.frame_h, c.padding, c.toolbar_h, c.scale), c.want);
  }
  // 216 x 1.1 + 1 = 238.6: rounded up once, at the end.
  EXPECT_FLOAT_EQ(TimelinePanelContentPx(false, 0, 0, 0, 1.1f), 239);
}

TEST(TimelineSizes, ThumbnailThresholdAndOneLine) {
  EXPECT_FLOAT_EQ(TimelineThumbsMinPxFor(false, 48, 1, 20), 48 + 4 + 24 + 1);
  // At scale 0 the 4 still counts as at scale 1, while the 24 drops out: 48 + 4 + 1 = 53.
  EXPECT_FLOAT_EQ(TimelineThumbsMinPxFor(false, 48, 0, 20), 53);   // 4 + 1 only
  EXPECT_FLOAT_EQ(TimelineThumbsMinPxFor(false, 48, -1, 20), 53);
  EXPECT_FLOAT_EQ(TimelineThumbsMinPxFor(false, 48.2f, 1.5f, 0), 92);  // 48.2 + 6 + 36 + 1, up
  // The essential form ignores the thumbnail height and adds the last argument to 142, with a
  // negative one taken as 0.
  EXPECT_FLOAT_EQ(TimelineThumbsMinPxFor(true, 0, 1, 20), 162);
  EXPECT_FLOAT_EQ(TimelineThumbsMinPxFor(true, 0, 0, 20), 162);
  EXPECT_FLOAT_EQ(TimelineThumbsMinPxFor(true, 0, 1, -4), 142);
  EXPECT_FLOAT_EQ(TimelineOneLinePanelPx(1), 48);
  EXPECT_FLOAT_EQ(TimelineOneLinePanelPx(0), 48);
  // The parts are rounded separately, so the sum is 61 and not 48 x 1.25 = 60.
  EXPECT_FLOAT_EQ(TimelineOneLinePanelPx(1.25f), 18 + 43);
  EXPECT_FLOAT_EQ(TimelineOneLinePanelPx(2), 96);
}

TEST(TimelineSizes, SharedMute) {
  const struct {
    SharedMute in;
    bool ab;
    SharedMute want;
  } cases[] = {
      // Sound on and something heard: off, tracks kept.
      {{true, true, false}, false, {false, true, false}},
      {{true, false, true}, true, {false, false, true}},
      // Sound on, nothing heard: track A becomes audible instead.
      {{true, false, true}, false, {true, true, true}},
      {{true, false, false}, true, {true, true, false}},
      // Sound off: on, with A made audible unless B is heard in A/B.
      {{false, true, false}, false, {true, true, false}},
      {{false, false, false}, false, {true, true, false}},
      {{false, false, true}, true, {true, false, true}},
      {{false, false, true}, false, {true, true, true}},
  };
  for (const auto& c : cases) {
    const SharedMute got = ToggleSharedMute(c.in, c.ab);
    SCOPED_TRACE(std::to_string(c.in.sound_on) + std::to_string(c.in.track_a) + std::to_string(c.in.track_b) +
                 (c.ab ? " ab" : ""));
    EXPECT_EQ(got.sound_on, c.want.sound_on);
    EXPECT_EQ(got.track_a, c.want.track_a);
    EXPECT_EQ(got.track_b, c.want.track_b);
  }
  // Two presses restore the start only if something was audible: all three off becomes sound and A
  // on, then sound off with A still on.
  const SharedMute twice = ToggleSharedMute(ToggleSharedMute({true, true, true}, false), false);
  EXPECT_TRUE(twice.sound_on && twice.track_a && twice.track_b);
}

TEST(TimelineSizes, DimmedAudioColours) {
  // Alpha sits in the top byte and is multiplied by 0.35 and rounded, so 44.8 becomes 45 (0x2D).
  // The other three bytes pass through.
  EXPECT_EQ(AudioRowColour(0xFF112233u, true), 0x59112233u);  // alpha 89
  EXPECT_EQ(AudioRowColour(0x00112233u, true), 0x00112233u);
  EXPECT_EQ(AudioRowColour(0x80FFFFFFu, true), 0x2DFFFFFFu);  // 128 x 0.35 = 44.8
  EXPECT_EQ(AudioRowColour(0xFF112233u, false), 0xFF112233u);
}

TEST(TimelineSizes, EssentialFrameLabel) {
  {
    // Tests in one program share the playlist, so it is emptied under its lock and the current
    // index is reset with it. The scope ends before the labels are made, which releases the lock.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist.clear();
    g_current_playlist_idx = -1;
  }
  g_timecode_drop_frame = false;
  EXPECT_EQ(EssentialFrameLabel(false, 24)(1234), "1234");
  EXPECT_EQ(EssentialFrameLabel(false, 24)(-7), "-7");
  // Partial seconds are cut off, 1234 / 24 = 51.4, and hours appear once there is a full one.
  EXPECT_EQ(EssentialFrameLabel(true, 24)(1234), "00:51");
  EXPECT_EQ(EssentialFrameLabel(true, 25)(0), "00:00");
  EXPECT_EQ(EssentialFrameLabel(true, 24)(24 * 3600), "01:00:00");
  g_timecode_drop_frame = true;
  // Ten minutes of drop-frame count 18000 numbers less 2 in nine of the minutes, 18000 - 18 =
  // 17982.
  EXPECT_EQ(EssentialFrameLabel(true, 29.97)(17982), "10:00");
  // Put back so that later tests do not inherit drop-frame labels.
  g_timecode_drop_frame = false;
}

}  // namespace
