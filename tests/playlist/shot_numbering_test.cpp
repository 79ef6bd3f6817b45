/*
 * Checks which number the first frame of a shot carries. ShotNumberingForRow gathers a row's start
 * frame and file name digits, ShotFirstNumber chooses between them, and TrackANumbering keeps the
 * answer for the row on screen during one interface frame. Playlist, sequence store and current
 * index are shared globals, so the fixture empties them before and after each test.
 */
#include "media/sequence_store.h"
#include "playlist/shot_numbering.h"
#include "playlist_test_support.h"

namespace {

class ShotNumberingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist.clear();
    g_sequence_store_a.Clear();
    g_current_playlist_idx = -1;
    g_review_dirty.dirty = false;
  }
  void TearDown() override {
    g_playlist.clear();
    g_sequence_store_a.Clear();
    g_current_playlist_idx = -1;
    SetInterfaceFrameCounter(nullptr);
  }
};

TEST_F(ShotNumberingTest, FirstNumbers) {
  // A start frame of 0 or more wins, and -1 means none is set. Then come the digits, unless the
  // second field is true. Digits that are empty or too large for 32 bits give way to the last
  // field: 2147483647 is taken, 2147483648 is not.
  struct Case {
    ShotNumbering n;
    int32_t want;
  } cases[] = {
      {{1001, false, "0100", 1001}, 1001}, {{0, false, "0100", 1001}, 0},     {{-1, false, "0100", 1001}, 100},
      {{-1, true, "0100", 1001}, 1001},    {{-1, false, "", 1001}, 1001},     {{-1, false, "2147483648", 1001}, 1001},
      {{-1, false, "9999999999", 7}, 7},   {{-1, false, "2147483647", 1}, 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(ShotFirstNumber(c.n), c.want) << c.n.digits;
}

TEST_F(ShotNumberingTest, RowsAndTrackA) {
  g_playlist.push_back(pltest::Row("/s/shot.0100.exr", false));
  g_playlist.push_back(pltest::Row("/m/clip_1005.mov", true));
  g_playlist.push_back(pltest::Row("/s/other.0001.exr", false));
  EXPECT_EQ(ShotNumberingForRow(0).digits, "0100");
  EXPECT_TRUE(ShotNumberingForRow(1).digits.empty());
  EXPECT_EQ(ShotFirstNumber(ShotNumberingForRow(1)), 1001);
  EXPECT_EQ(ShotNumberingForRow(9).start_frame, -1);
  // Track A still shows another row's sequence: its digits are not used.
  g_current_playlist_idx = 2;
  g_sequence_store_a.Install({"/s/shot.0100.exr", "/s/shot.0101.exr"});
  EXPECT_EQ(ShotNumberingForRow(2).digits, "0001");
  g_current_playlist_idx = 0;
  g_sequence_store_a.Install({"/s/shot.0098.exr", "/s/shot.0099.exr"});
  EXPECT_EQ(ShotNumberingForRow(0).digits, "0098");
  // The lookup also writes the digits seen on track A back into the row, where 0098 replaces 0100.
  EXPECT_EQ(g_playlist.GetItem(0).first_frame_digits, "0098");
}

TEST_F(ShotNumberingTest, StartFrameAndMemo) {
  EXPECT_FALSE(SetCurrentShotStartFrame(5));
  g_playlist.push_back(pltest::Row("/s/a.0001.exr", false));
  g_current_playlist_idx = 0;
  // 20000000 is limited to 10000000. Setting that value again still returns true but does not mark
  // the review as changed, and a negative value is stored as -1.
  EXPECT_TRUE(SetCurrentShotStartFrame(20000000));
  EXPECT_EQ(CurrentShotStartFrame(), 10000000);
  EXPECT_TRUE(g_review_dirty.dirty);
  g_review_dirty.dirty = false;
  EXPECT_TRUE(SetCurrentShotStartFrame(10000000));
  EXPECT_FALSE(g_review_dirty.dirty);
  SetCurrentShotStartFrame(-5);
  EXPECT_EQ(CurrentShotStartFrame(), -1);

  // The answer is kept while this counter stands still: two calls cost one computation. Forgetting
  // it or moving the counter on costs one more each.
  int64_t frame = 10;
  SetInterfaceFrameCounter([&] { return frame; });
  const auto before = g_track_a_numbering.computations;
  TrackANumbering();
  TrackANumbering();
  EXPECT_EQ(g_track_a_numbering.computations, before + 1);
  ForgetTrackANumbering();
  TrackANumbering();
  EXPECT_EQ(g_track_a_numbering.computations, before + 2);
  ++frame;
  EXPECT_EQ(TrackANumbering().digits, "0001");
  EXPECT_EQ(g_track_a_numbering.computations, before + 3);
}

}  // namespace
