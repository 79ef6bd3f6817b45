// The pure choices of the track rows: header layout and folded controls, row
// heights, scrub frames and the nearer bracket, name shortening, strip slots
// and thumbnail picks, waveform bars and the peak badge's text.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ui/timeline/track_header_layout.h"
#include "ui/timeline/track_strip_plan.h"
#include "ui/timeline/waveform_columns.h"

namespace {

using Item = TrackHeaderItem;

TrackHeaderModel Header(float height, bool expanded, bool audio, bool chips, float scale = 1) {
  TrackHeaderModel m;
  m.scale = scale;
  m.height = height;
  m.expanded = expanded;
  m.has_audio = audio;
  m.b_chip = chips;
  return m;
}

TEST(TrackHeaderLayout, RowsAndFoldedControls) {
  const std::vector<Item> all_a = {Item::Version, Item::Layers, Item::Solo, Item::Equalizer};
  const std::vector<Item> all_b = {Item::Version, Item::Layers, Item::Solo, Item::Equalizer,
                                   Item::PinB,    Item::ReplaceB, Item::ClearB};
  const std::vector<Item> chips = {Item::PinB, Item::ReplaceB, Item::ClearB};
  const struct {
    const char* what;
    TrackHeaderModel m;
    bool row2, row3;
    std::vector<Item> more;
    float row1_top, row_size;
  } cases[] = {
      // Collapsed: one line whatever the height; everything in "More".
      {"collapsed tall", Header(200, false, true, true), false, false, all_b, 88, 24},
      {"collapsed no audio", Header(44, false, false, false), false, false, {Item::Version, Item::Layers}, 10, 24},
      // 3 pad + 2 button - 0.5 = 59.5 is the least for two rows.
      {"expanded too low", Header(59, true, true, false), false, false, all_a, 18, 24},
      {"expanded two rows", Header(60, true, true, false), true, false, {}, 4, 24},
      // With chips: 3 rows from 3 pad + 2 button + chip + pad - 0.5 = 85.5.
      {"chips two rows", Header(85, true, true, true), true, false, chips, 17, 24},
      {"chips three rows", Header(86, true, true, true), true, true, {}, 4, 24},
      // A header lower than a button: the button shrinks to height - 2.
      {"tiny", Header(10, true, false, false), false, false, {Item::Version, Item::Layers}, 1, 8},
      // Scale 0 is scale 1.
      {"scale 0", Header(86, true, true, true, 0), true, true, {}, 4, 24},
      {"scale 2", Header(172, true, true, true, 2), true, true, {}, 8, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TrackHeaderOut o = TrackHeaderLayoutFor(c.m);
    EXPECT_EQ(o.row2, c.row2);
    EXPECT_EQ(o.row3, c.row3);
    EXPECT_EQ(o.more_items, c.more);
    EXPECT_FLOAT_EQ(o.row1_top, c.row1_top);
    EXPECT_FLOAT_EQ(o.row_size, c.row_size);
    const float s = c.m.scale > 0 ? c.m.scale : 1;
    EXPECT_FLOAT_EQ(o.row2_top, o.row1_top + 28 * s);
    EXPECT_FLOAT_EQ(o.row3_top, o.row2_top + 28 * s);
    // Nothing is clicked by a layout.
    EXPECT_EQ(o.version_pick, -1);
    EXPECT_EQ(o.layer_pick, -1);
    EXPECT_FALSE(o.eye_clicked || o.box_clicked || o.solo_clicked || o.pin_clicked || o.clear_clicked);
  }
}

TEST(TrackRowGeometry, HeightsScrubFramesAndTheNearerBracket) {
  const struct {
    float left;
    int rows;
    bool expanded, audio;
    float audio_h, scale, picture, total;
  } rows[] = {
      {200, 1, false, false, 0, 1, 44, 44},   // collapsed: at most 44
      {200, 1, true, false, 0, 1, 88, 88},    // expanded: at most 88
      {10, 1, true, false, 0, 1, 24, 24},     // never below 24
      {100, 2, true, true, 64, 1, 50, 114},   // the share of two rows, plus the audio row
      {100, 0, true, false, 0, 1, 88, 88},    // no rows counts as one
      {400, 1, true, false, 0, 2, 176, 176},  // scaled
      {400, 1, false, false, 0, 0, 44, 44},   // scale 0 is 1
  };
  for (const auto& r : rows) {
    const TrackRowHeights h = TrackRowHeightsFor(r.left, r.rows, r.expanded, r.audio, r.audio_h, r.scale);
    EXPECT_FLOAT_EQ(h.picture, r.picture) << r.left << " " << r.rows;
    EXPECT_FLOAT_EQ(h.total, r.total) << r.left << " " << r.rows;
  }
  const struct {
    float mouse, x0, w;
    int n, frame;
  } scrubs[] = {
      {100, 100, 200, 50, 0},  {300, 100, 200, 50, 49}, {200, 100, 200, 50, 25}, {50, 100, 200, 50, 0},
      {900, 100, 200, 50, 49}, {250, 100, 200, 1, 0},   {250, 100, 0, 50, 0},    {250, 100, 200, 0, 0},
      {199, 100, 200, 2, 0},   {201, 100, 200, 2, 1},
  };
  for (const auto& c : scrubs) EXPECT_EQ(TrackScrubFrame(c.mouse, c.x0, c.w, c.n), c.frame) << c.mouse << " n " << c.n;
  // The out bracket only when strictly nearer; a tie moves the in bracket.
  EXPECT_EQ(NearerBracket(10, 0, 100), 1);
  EXPECT_EQ(NearerBracket(90, 0, 100), 2);
  EXPECT_EQ(NearerBracket(50, 0, 100), 1);
}

TEST(TrackHeaderLayout, NamesShortenToTheirSpan) {
  auto measure = [](const std::string& t) { return float(t.size()) * 10.0f; };
  EXPECT_EQ(ShortenNameToWidth("shot_010", 80, measure), "shot_010");
  EXPECT_EQ(ShortenNameToWidth("shot_010_v003.mov", 80, measure), "shot_...");
  EXPECT_EQ(ShortenNameToWidth("abc", 20, measure), "...");
  // A two-byte character is dropped whole.
  EXPECT_EQ(ShortenNameToWidth("ab\xC3\xA9xyz", 60, measure), "ab...");
}

TEST(TrackStripPlan, SlotAspectFollowsThePixelAspectChoice) {
  const struct {
    float strip;
    int w, h, choice;
    float meta, custom, aspect;
  } cases[] = {
      {0, 1920, 1080, 0, 0, 1, 1920.0f / 1080},
      {0, 1440, 1080, 0, 0, 1, 1.33f * 1440 / 1080},  // anamorphic HD
      {0, 2880, 2160, 0, 0, 1, 2.0f * 2880 / 2160},
      {0, 1440, 1080, 0, 1.5f, 1, 1.5f * 1440 / 1080},  // the metadata wins
      {0, 1440, 1080, 1, 0, 1, 1440.0f / 1080},         // square
      {0, 1000, 1000, 5, 0, 1.25f, 1.25f},              // custom
      {1.5f, 1920, 1080, 0, 0, 1, 1.5f},                // received thumbnails' shape first
      {0, 0, 0, 0, 0, 1, 16.0f / 9},                    // nothing known
      {0, 0, 0, 4, 0, 1, 2.0f * 16 / 9},
      {0, 0, 0, 1, 0, 1, 16.0f / 9},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(StripSlotAspect(c.strip, c.w, c.h, c.choice, c.meta, c.custom), c.aspect, 1e-3)
        << c.w << "x" << c.h << " choice " << c.choice;
}

TEST(TrackStripPlan, SlotFramesAndThumbnailPicks) {
  // 10 slots of 100 over 1000 px, timeline of 100 frames.
  EXPECT_EQ(StripSlotFrame(0, 100, 1000, 100, 100, false), 0);
  EXPECT_EQ(StripSlotFrame(3, 100, 1000, 100, 100, false), 30);
  EXPECT_EQ(StripSlotFrame(11, 100, 1000, 100, 100, false), 99);
  // After a short clip's end.
  EXPECT_EQ(StripSlotFrame(6, 100, 1000, 100, 50, false), -1);
  // Movie frames snap to 3 below 400 frames, to W / 100 at or above.
  EXPECT_EQ(StripSlotFrame(1, 70, 1000, 100, 100, true), 6);
  EXPECT_EQ(StripSlotFrame(1, 70, 1000, 1000, 1000, true), 70);
  EXPECT_EQ(StripSlotFrame(1, 77, 1000, 1000, 1000, true), 70);

  const std::map<int32_t, uint32_t> none;
  EXPECT_EQ(PickStripThumbnail(none, 5, 100).texture, 0u);
  const std::map<int32_t, uint32_t> m = {{10, 1}, {20, 2}, {100, 3}};
  const struct {
    int f, w;
    uint32_t tex;
    bool good;
  } picks[] = {
      {20, 100, 2, true},     // exact
      {14, 100, 1, false},    // nearer 10, too far
      {15, 100, 1, false},    // a tie goes to the smaller key
      {16, 100, 2, false},
      {0, 100, 1, false},     // all larger: the first
      {500, 100, 3, false},   // all smaller: the last
      {102, 600, 3, true},    // within max(2, W / 200) = 3
      {104, 600, 3, false},
      {12, 100, 1, true},     // within 2
  };
  for (const auto& p : picks) {
    const StripPick k = PickStripThumbnail(m, p.f, p.w);
    EXPECT_EQ(k.texture, p.tex) << p.f;
    EXPECT_EQ(k.good, p.good) << p.f;
  }
}

TEST(WaveformBars, BucketsPerColumnAndTheClipsShare) {
  // 8 buckets, a loud pair at bucket 5 (left 0.5, right 0.25).
  std::vector<float> pairs(16, 0.0f);
  pairs[10] = 0.5f;
  pairs[11] = -0.25f;  // a negative peak counts for the peak, not as a bar
  pairs[13] = 0.25f;  // bucket 6's right peak
  WaveformBars b = WaveformBarsFor(pairs, 4, 0, 0, 10);
  EXPECT_FLOAT_EQ(b.peak, 0.5f);
  EXPECT_FLOAT_EQ(b.gain, 2.0f);
  ASSERT_EQ(b.upper.size(), 4u);
  // Two buckets per column: buckets 4 and 5 in column 2, 6 and 7 in column 3.
  EXPECT_EQ(b.upper, (std::vector<float>{0, 0, 10, 0}));
  EXPECT_EQ(b.lower, (std::vector<float>{0, 0, 0, 5}));

  // A clip half as long as the timeline draws over half the columns.
  b = WaveformBarsFor(pairs, 8, 50, 100, 10);
  ASSERT_EQ(b.upper.size(), 4u);
  EXPECT_FLOAT_EQ(b.upper[2], 10);

  // Fewer buckets than columns: one bucket per column, then the data ends.
  b = WaveformBarsFor({0.1f, 0.2f, 0.4f, 0.0f}, 10, 0, 0, 4);
  ASSERT_EQ(b.upper.size(), 10u);
  EXPECT_FLOAT_EQ(b.upper[0], 1);
  EXPECT_FLOAT_EQ(b.lower[0], 2);
  EXPECT_FLOAT_EQ(b.upper[9], 4);

  // Silence: no gain, no bars; no columns or no data: nothing.
  b = WaveformBarsFor(std::vector<float>(8, 0.0001f), 4, 0, 0, 10);
  EXPECT_FLOAT_EQ(b.gain, 0);
  for (float v : b.upper) EXPECT_FLOAT_EQ(v, 0);
  EXPECT_TRUE(WaveformBarsFor(pairs, 0, 0, 0, 10).upper.empty());
  EXPECT_TRUE(WaveformBarsFor({}, 10, 0, 0, 10).upper.empty());
}

}  // namespace
