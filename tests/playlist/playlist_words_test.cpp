/*
 * Checks the texts the playlist shows, such as the summary line, status counts, RAM fit lines and
 * menu labels, along with the cached tally behind the status counts. The text tests pass plain
 * numbers and compare whole strings. The tally test works on the global g_playlist and
 * g_review_dirty, so it starts from an emptied list and empties it again at the end.
 */
#include "playlist/playlist_words.h"
#include "playlist_test_support.h"

namespace {

TEST(PlaylistWords, Summary) {
  EXPECT_EQ(PlaylistSummary({}).text, "0 shots · 00:00:00:00");
  EXPECT_EQ(PlaylistSummary({{48, 24.0}}).text, "1 shot · 00:00:02:00");
  // The first known length sets the timecode's rate; unknown lengths are told.
  const PlaylistSummaryLine s = PlaylistSummary({{0, 30.0}, {25, 25.0}, {48, 24.0}, {-1, 0.0}});
  // Lengths are added as time, not as frames: 25 frames at 25 fps are 1 s and 48 at 24 are 2 s, so
  // 3 s, or 75 frames at the rate of 25. The 30 fps row has length 0, which is unknown, so it does
  // not set the rate.
  EXPECT_EQ(s.text, "4 shots · 00:00:03:00 · 2 unknown");
  EXPECT_EQ(s.total_frames, 75);
  EXPECT_EQ(s.fps, 25.0);
  // Two hours, then 61 seconds, then 5 frames, to see each field carry into the next.
  EXPECT_EQ(PlaylistSummary({{24 * 3600 * 2 + 24 * 61 + 5, 24.0}}).text, "1 shot · 02:01:01:05");
  EXPECT_EQ(PlaylistRowRate(0, 0), 23.976);
  EXPECT_EQ(PlaylistRowRate(5, 0), 60.0);
  EXPECT_EQ(PlaylistRowRate(-1, 12.5f), 12.5);
  // An index outside the known rates, with no rate of its own given, falls back to 24.
  EXPECT_EQ(PlaylistRowRate(9, 0), 24.0);
}

TEST(PlaylistWords, CountsLabelsAndRamWords) {
  EXPECT_EQ(PlaylistStatusCounts(3, 1, 0), "Pending 3 · Approved 1 · Not Approved 0");
  EXPECT_EQ(PlaylistShownLabel(2, 9), "2 of 9 shown");
  const PlaylistRamFitWords w = PlaylistRamFitLine(12.34, 8.0);
  EXPECT_EQ(w.label + w.amount + w.available, "Need: 12.3 GB · 8.0 GB available");
  EXPECT_EQ(PlaylistRamFitConsequence(false, 1, 2), "Fits: every frame can stay in RAM once loaded.");
  // The shortage is only 0.02 GB, yet it is told as 0.1, so the line does not claim a lack of 0.0
  // GB.
  EXPECT_EQ(PlaylistRamFitConsequence(true, 8.02, 8.0).substr(0, 33), "0.1 GB more than the RAM availabl");
  const PlaylistSelectionWords one = PlaylistSelectionMenuWords(1, 1, 1);
  EXPECT_EQ(one.delete_label, "Delete Shot");
  EXPECT_EQ(one.set_status_labels[2], "Set Shot to Not Approved");
  EXPECT_EQ(one.export_label, "Export This Clip...");
  // The three numbers are shots, folders and paths, each with its own plural; zero takes the
  // plural too.
  const PlaylistSelectionWords many = PlaylistSelectionMenuWords(3, 2, 0);
  EXPECT_EQ(many.delete_label, "Delete 3 Shots");
  EXPECT_EQ(many.open_folder_label, "Open 2 Folders");
  EXPECT_EQ(many.copy_path_label, "Copy 0 Paths");
  EXPECT_EQ(many.set_status_labels[1], "Set 3 Shots to Approved");
}

TEST(PlaylistWords, StatusCountsRecountOnlyOnChange) {
  g_playlist.SetAutoSavePath(pltest::TestDir() + "/autosave.vpl");
  g_playlist.clear();
  for (int s : {0, 1, 2, 2, 7}) {
    PlaylistItem r = pltest::Row("/m/" + std::to_string(s) + std::to_string(g_playlist.size()) + ".mov");
    r.status = s;
    g_playlist.push_back(r);
  }
  // This first call brings the tally up to date and keeps its recount number, the base for the
  // checks below.
  const uint64_t before = PlaylistStatusCountsNow().recounts;
  const PlaylistStatusTally& t = PlaylistStatusCountsNow();
  EXPECT_EQ(t.recounts, before);  // nothing changed: the cache answers
  EXPECT_EQ(t.pending, 1);
  EXPECT_EQ(t.approved, 1);
  EXPECT_EQ(t.not_approved, 2);  // the unknown status counts nowhere
  g_playlist[0].status = 1;
  g_review_dirty.MarkRow(0);  // a status change is a review change
  EXPECT_EQ(PlaylistStatusCountsNow().approved, 2);
  // Reads the cache directly, as another PlaylistStatusCountsNow() could itself recount.
  EXPECT_EQ(g_status_counts.recounts, before + 1);
  // Row 1 is the one added as approved, so only row 0, approved above, is left. No MarkRow is
  // needed: removing a row is noticed by itself.
  g_playlist.erase(1);
  EXPECT_EQ(PlaylistStatusCountsNow().approved, 1);
  g_playlist.clear();
}

}  // namespace
