/*
 * Checks the values a burn-in shows, which come from two sources: a view struct gives frame
 * numbers, rate, size, range and the drop-frame flag, and a playlist row gives clip, version,
 * status and notes. Each test changes one struct step by step, so later expectations rest on
 * fields set earlier.
 */
#include "export/viewport_burn_in.h"

#include <gtest/gtest.h>

#include "playlist/playlist_item.h"

namespace {

TEST(ViewportBurnIn, FrameNumbersRateAndRange) {
  ViewportBurnInView v;
  v.first_number = 1001;
  v.rate_choice = 2;
  BurnInInfo f = BurnInInfoFromView(v, 0, 640, 360);
  EXPECT_EQ(f.frame, 1001);
  EXPECT_EQ(f.file_number, 1001);
  EXPECT_EQ(f.source_frame, 0);
  EXPECT_EQ(f.fps, 25.0);
  EXPECT_EQ(f.width, 640);
  EXPECT_EQ(f.height, 360);

  // A sequence takes the number in its file name.
  v.is_movie = false;
  v.sequence_file_number = 86;
  f = BurnInInfoFromView(v, 0, 640, 360);
  EXPECT_EQ(f.frame, 1001);
  EXPECT_EQ(f.file_number, 86);
  EXPECT_EQ(f.layer, "Beauty");

  // Rates: the list, a custom rate, and 24 when the custom rate is unusable.
  const struct {
    int choice;
    float custom;
    // Rates are compared exactly as doubles, so the first entry widens the same float; a plain
    // 23.976 would not be equal.
    double want;
  } rates[] = {{0, 0, double(23.976f)}, {5, 0, 60.0}, {6, 12.5f, 12.5}, {6, 0.0f, 24.0}, {-1, -3.0f, 24.0}};
  for (const auto& r : rates) {
    v.rate_choice = r.choice;
    v.custom_rate = r.custom;
    EXPECT_EQ(BurnInInfoFromView(v, 0, 2, 2).fps, r.want) << r.choice;
  }

  // Without an out point the range ends on the last frame of the row.
  v.has_row = true;
  v.row.duration = 48;
  v.in_point = 4;
  v.out_point = -1;
  // Numbers count from first_number, still 1001: in point 4 gives 1005, index 10 gives 1011, and
  // the last of 48 frames, index 47, gives 1048.
  f = BurnInInfoFromView(v, 10, 2, 2);
  EXPECT_EQ(f.range_in, 1005);
  EXPECT_EQ(f.range_out, 1048);
  EXPECT_EQ(f.frame, 1011);
  // The sum saturates instead of wrapping.
  v.first_number = 2147483600;
  EXPECT_EQ(BurnInInfoFromView(v, 1000, 2, 2).frame, 2147483647);
}

TEST(ViewportBurnIn, SizeAndDropFrame) {
  ViewportBurnInView v;
  v.native_width = 4096;
  v.native_height = 2160;
  EXPECT_EQ(BurnInInfoFromView(v, 0, 1024, 540).width, 4096);
  v.native_width = 0;
  v.read_scale = 0.5f;
  // Without a native width both sides are the passed size divided by read_scale, 541 / 0.5 = 1082,
  // although native_height is still set.
  BurnInInfo f = BurnInInfoFromView(v, 0, 1024, 541);
  EXPECT_EQ(f.width, 2048);
  EXPECT_EQ(f.height, 1082);

  v.rate_choice = 6;
  v.custom_rate = 29.97f;
  v.drop_frame_pref = true;
  EXPECT_TRUE(BurnInInfoFromView(v, 0, 2, 2).drop_frame);
  // The file's flag overrides the preference, but at 30 fps even a file that asks for drop-frame
  // does not get it.
  v.timecode_file_says = 0;
  EXPECT_FALSE(BurnInInfoFromView(v, 0, 2, 2).drop_frame);
  v.custom_rate = 30.0f;
  v.timecode_file_says = 1;
  EXPECT_FALSE(BurnInInfoFromView(v, 0, 2, 2).drop_frame);
}

TEST(ViewportBurnIn, RowFacts) {
  PlaylistItem row;
  row.path = "/shots/sh020_comp_v003.mov";
  row.version_tag = "v003";
  row.status = 2;
  row.notes = "first line\nsecond line";
  row.duration_frames = 24;
  BurnInInfo f;
  // With these indexes both colour spaces stay empty; the clip falls back to the file stem while
  // display_name is empty.
  FillBurnInInfoFromItem(row, -1, 9999, f);
  EXPECT_EQ(f.clip, "sh020_comp_v003");
  EXPECT_EQ(f.version, "v003");
  EXPECT_EQ(f.status, "Not Approved");
  EXPECT_EQ(f.notes, "first line");
  EXPECT_EQ(f.duration, 24);
  EXPECT_EQ(f.input_space, "");
  EXPECT_EQ(f.display_space, "");
  EXPECT_FALSE(f.user.empty());
  row.display_name = "Hero shot";
  row.status = 0;
  FillBurnInInfoFromItem(row, 0, 0, f);
  EXPECT_EQ(f.clip, "Hero shot");
  EXPECT_EQ(f.status, "Pending");
  EXPECT_FALSE(f.input_space.empty());
}

}  // namespace
