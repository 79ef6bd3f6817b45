// Timecode text and the drop-frame decision: what a file's metadata says,
// the memo of those answers per path, and the texts of the current row.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/core/timecode.h"
#include "media/clip_media_store.h"
#include "media/decode_workers.h"
#include "playlist/timecode_rules.h"
#include "playlist_test_support.h"

namespace {

using Meta = std::map<std::string, std::string>;

TEST(FileTimecodeDropFrame, WhatTheMetadataSays) {
  const struct {
    Meta meta;
    int want;
  } cases[] = {
      {{}, -1},
      {{{"timecode", "01:00:00:00"}}, 0},
      {{{"timecode", "01:00:00;00"}}, 1},
      {{{"timeCode", "00:59:59.29"}}, 1},
      {{{"TIMECODE", "01:00:00;00"}}, 1},
      // A separator that ends the value, or none at all, says nothing.
      {{{"timecode", "01:00:00;"}}, -1},
      {{{"timecode", "86400"}}, -1},
      {{{"timecode", ""}}, -1},
      // The packed SMPTE word: bit 6 is the drop-frame flag.
      {{{"smpte:TimeCode", "64"}}, 1},
      {{{"smpte:timecode", "  +65 trailing"}}, 1},
      {{{"smpte:timecode", "63"}}, 0},
      {{{"smpte:timecode", "-64"}}, 1},
      // No digits or out of range: skipped, so a later timecode key decides.
      {{{"smpte:timecode", "none"}, {"timecode", "01:00:00;00"}}, 1},
      {{{"smpte:timecode", "99999999999999999999"}, {"timecode", "01:00:00:00"}}, 0},
      // The first key that answers, in the map's order ("S" sorts before "t").
      {{{"SMPTE:timecode", "0"}, {"timecode", "01:00:00;00"}}, 0},
      {{{"other", "01:00:00;00"}}, -1},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& [k, v] : c.meta) label += k + "=" + v + " ";
    EXPECT_EQ(FileTimecodeDropFrame(c.meta), c.want) << label;
  }
}

TEST(TimecodeRates, OnlyTheNtscRatesCanDrop) {
  for (double r : {29.97, 30000.0 / 1001.0, 59.94, 60000.0 / 1001.0, 29.961, 29.979})
    EXPECT_TRUE(TimecodeRateCanDrop(r)) << r;
  for (double r : {23.976, 24.0, 25.0, 29.958, 29.981, 30.0, 50.0, 60.0, 0.0, -29.97})
    EXPECT_FALSE(TimecodeRateCanDrop(r)) << r;
}

TEST(ShortTimecode, CutsTheFrameFieldAndZeroHours) {
  const struct {
    const char* full;
    const char* want;
  } cases[] = {
      {"00:00:51:10", "00:51"}, {"00:00:00:00", "00:00"}, {"01:00:00;02", "01:00:00"},
      {"100:00:00:00", "100:00:00"}, {"00:10:00;00", "10:00"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortTimecodeOf(c.full), c.want) << c.full;
}

class TimecodeRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist.clear();
    g_current_playlist_idx = -1;
    g_timecode_drop_frame = false;
    SetVideoMetadata({});
  }
  void TearDown() override { SetUp(); }
  static void SetVideoMetadata(const Meta& m) {
    std::lock_guard<std::mutex> lock(g_video_metadata_mut);
    g_video_metadata = m;
  }
  static void Show(const std::string& path) {
    g_playlist.push_back(pltest::Row(path, true));
    g_current_playlist_idx = int32_t(g_playlist.size() - 1);
  }
  // A unique path per test: the store and the memo live for the process.
  static std::string Path(const std::string& leaf) {
    return std::string("/tc/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/" + leaf;
  }
};

TEST_F(TimecodeRulesTest, FileThenPreferenceAtDropRatesOnly) {
  const std::string drop = Path("drop.mov");
  const std::string plain = Path("plain.mov");
  const std::string silent = Path("silent.mov");
  ClipMediaMeta m;
  m.metadata = {{"timeCode", "01:00:00;00"}};
  g_clip_media_store.Record(drop, m);
  m.metadata = {{"timecode", "01:00:00:00"}};
  g_clip_media_store.Record(plain, m);
  m.metadata = {{"encoder", "x"}};
  g_clip_media_store.Record(silent, m);

  const double ntsc = 30000.0 / 1001.0;
  for (bool pref : {false, true}) {
    g_timecode_drop_frame = pref;
    SCOPED_TRACE(pref ? "preference drop" : "preference non-drop");
    EXPECT_TRUE(TimecodeIsDropFrameForPath(drop, 29.97));
    EXPECT_TRUE(TimecodeIsDropFrameForPath(drop, 59.94));
    EXPECT_FALSE(TimecodeIsDropFrameForPath(drop, 25));
    EXPECT_FALSE(TimecodeIsDropFrameForPath(drop, 23.976));
    EXPECT_FALSE(TimecodeIsDropFrameForPath(plain, ntsc));
    EXPECT_EQ(TimecodeIsDropFrameForPath(silent, ntsc), pref);
    EXPECT_EQ(TimecodeIsDropFrameForPath(Path("never-opened.mov"), ntsc), pref);
    EXPECT_FALSE(TimecodeIsDropFrameForPath(silent, 30));
  }
  EXPECT_EQ(ClipTimecode(drop, 1800, 29.97), "00:01:00;02");
  EXPECT_EQ(ClipTimecode(plain, 1800, 29.97), "00:01:00:00");
  EXPECT_EQ(ClipTimecode(drop, 1800, 30), "00:01:00:00");
  EXPECT_EQ(ClipTimecode(drop, 35964, 59.94), "00:10:00;00");
  EXPECT_EQ(ClipTimecode(drop, -3, 29.97), "00:00:00;00");
  EXPECT_EQ(ClipTimecode(plain, 1439, 23.976), "00:00:59:23");
}

TEST_F(TimecodeRulesTest, CurrentRowTextsAndTheCallersDefault) {
  // No current row: the preference (or the caller's default) decides.
  EXPECT_EQ(FrameToTimecode(1800, 29.97), "00:01:00:00");
  EXPECT_TRUE(TimecodeIsDropFrameAsked(true, 29.97));
  EXPECT_FALSE(TimecodeIsDropFrameAsked(true, 25));
  g_timecode_drop_frame = true;
  EXPECT_EQ(FrameToTimecode(1800, 29.97), "00:01:00;02");
  EXPECT_FALSE(TimecodeIsDropFrameAsked(false, 29.97));

  // The current row's clip, known only through track A's metadata.
  const std::string shown = Path("shown.mov");
  Show(shown);
  SetVideoMetadata({{"timecode", "10:00:00:00"}});
  EXPECT_EQ(TimecodeFileSaysForPath(shown), 0);
  EXPECT_FALSE(TrackATimecodeIsDropFrame(29.97));
  EXPECT_FALSE(TimecodeIsDropFrameAsked(true, 29.97));
  EXPECT_EQ(FrameToTimecode(1800, 29.97), "00:01:00:00");
  // Short texts: frame field gone, zero hours dropped.
  EXPECT_EQ(FrameToShortTimecode(1234, 24), "00:51");
  EXPECT_EQ(FrameToShortTimecode(0, 29.97), "00:00");
  EXPECT_EQ(FrameToShortTimecode(0, 24), "00:00");
  EXPECT_EQ(FrameToShortTimecode(24 * 3600 + 5, 24), "01:00:00");
  EXPECT_EQ(FrameToShortTimecode(-100, 25), "00:00");
}

TEST_F(TimecodeRulesTest, MemoForgetsWhenTheStoreLearns) {
  const std::string later = Path("later.mov");
  // Not opened and not the current row: the file says nothing yet, and the
  // memo keeps that even when track A's metadata would answer.
  EXPECT_EQ(TimecodeFileSaysForPath(later), -1);
  const std::string shown = Path("shown.mov");
  Show(shown);
  SetVideoMetadata({{"timecode", "01:00:00;00"}});
  EXPECT_EQ(TimecodeFileSaysForPath(shown), 1);
  SetVideoMetadata({{"timecode", "01:00:00:00"}});
  EXPECT_EQ(TimecodeFileSaysForPath(shown), 1) << "memoised until the store changes";

  // The store records the clip: every answer is made again.
  ClipMediaMeta m;
  m.metadata = {{"timecode", "00:00:10;00"}};
  g_clip_media_store.Record(later, m);
  EXPECT_EQ(TimecodeFileSaysForPath(later), 1);
  EXPECT_EQ(TimecodeFileSaysForPath(shown), 0);
  // A path is remembered as spelt: the store's key reads the backslashes.
  EXPECT_EQ(TimecodeFileSaysForPath("\\tc\\" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                    "\\later.mov"),
            1);
  EXPECT_EQ(TimecodeFileSaysForPath(""), -1);
}

TEST_F(TimecodeRulesTest, NoDeadlockWithThePlaylistLockHeld) {
  // One thread keeps missing the memo (the store keeps changing) while
  // another asks with the playlist lock held.
  Show(Path("shown.mov"));
  SetVideoMetadata({{"timecode", "01:00:00;00"}});
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      ClipMediaMeta m;
      m.metadata = {{"n", std::to_string(i)}};
      g_clip_media_store.Record(Path("churn.mov"), m);
    }
  });
  std::thread asker([&] {
    for (int i = 0; i < 2000; ++i) TimecodeFileSaysForPath(Path("shown.mov"));
  });
  for (int i = 0; i < 2000; ++i) {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    EXPECT_TRUE(TrackATimecodeIsDropFrame(29.97));
  }
  asker.join();
  stop = true;
  writer.join();
}

}  // namespace

#include "playlist/shot_field_id.h"

namespace {

TEST(ShotFieldIdCache, NewIdPerRowAndPath) {
  ShotFieldIdCache c;
  EXPECT_EQ(c.row, -2);
  EXPECT_EQ(c.IdFor(3, "/s/shot.0101.exr"), PlaylistManager::MediaKeyOf("/s/shot.0101.exr") + "#3");
  // Another frame of the same sequence on the same row keeps the key's id.
  const std::string first = c.IdFor(3, "/s/shot.0101.exr");
  EXPECT_EQ(c.IdFor(3, "/s/shot.0101.exr"), first);
  // The same file on two rows: two ids.
  EXPECT_NE(c.IdFor(4, "/s/shot.0101.exr"), first);
  EXPECT_EQ(c.IdFor(4, "C:\\m\\a.mov"), "C:/m/a.mov#4");
  EXPECT_EQ(c.IdFor(-1, ""), "#-1");
}

}  // namespace
