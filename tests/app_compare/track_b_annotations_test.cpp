// The home of track B's drawings follows B's media and the playlist rows,
// and drawings made on B while its clip was in no row join that row.
#include <gtest/gtest.h>

#include <mutex>

#include "app/compare/track_b_annotations.h"
#include "app/review/frame_drawings.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "playlist/playlist_manager.h"

namespace {

void PutMovieOnB(const std::string& path) {
  std::lock_guard<std::mutex> lk(g_video_path_mut);
  g_video_path_b = path;
  g_is_video_b = !path.empty();
}

PlaylistItem Row(const std::string& path, const std::string& version = "") {
  PlaylistItem r;
  r.path = path;
  r.is_video = true;
  r.version_tag = version;
  return r;
}

struct TrackBHome : ::testing::Test {
  void SetUp() override {
    g_playlist.clear();
    g_current_playlist_idx = -1;
    g_track_b_annotation_home = TrackBAnnotationHome();
    PutMovieOnB("");
  }
  void TearDown() override { SetUp(); }
};

TEST_F(TrackBHome, FollowsBsMediaAndTheRows) {
  g_playlist.push_back(Row("/m/a_v001.mov"));
  RefreshTrackBAnnotations();
  EXPECT_EQ(g_track_b_annotation_home.key, "") << "B shows nothing";
  EXPECT_EQ(AnnotationRowOfTrack(1), -1);

  // Drawn on B while its clip is in no row: kept with the clips off the rows.
  PutMovieOnB("/m/c_v002.mov");
  RefreshTrackBAnnotations();
  EXPECT_EQ(g_track_b_annotation_home.identity, "/m/c_v002.mov");
  EXPECT_EQ(g_track_b_annotation_home.key, "/m/c_v002.mov");
  EXPECT_EQ(g_track_b_annotation_home.row, -1);
  EXPECT_EQ(g_track_b_annotation_home.version_name, "v002") << "from the file name when no board knows it";
  GetAnnotations(1)[12].strokes.push_back(AnnotationStroke());
  EXPECT_EQ(g_playlist.KeptClipsWithDrawings(), 1);

  // The clip becomes a row: its drawings go with it and the row is changed.
  g_playlist.push_back(Row("/m/c_v002.mov"));
  {
    std::lock_guard<std::mutex> lk(g_review_dirty.rows_mutex);
    g_review_dirty.reviewRows.clear();
    g_review_dirty.reviewAllRows = false;
  }
  RefreshTrackBAnnotations();
  EXPECT_EQ(g_track_b_annotation_home.row, 1);
  EXPECT_EQ(g_track_b_annotation_home.row_path, "/m/c_v002.mov");
  EXPECT_EQ(AnnotationRowOfTrack(1), 1);
  EXPECT_EQ(g_playlist[1].annotations.at(12).strokes.size(), 1u);
  EXPECT_EQ(&GetAnnotations(1), &g_playlist[1].annotations);
  EXPECT_EQ(g_playlist.KeptClipsWithDrawings(), 0);
  {
    std::lock_guard<std::mutex> lk(g_review_dirty.rows_mutex);
    EXPECT_TRUE(g_review_dirty.reviewAllRows || g_review_dirty.reviewRows == std::vector<uint64_t>{1});
  }

  // Unchanged media and rows: the record stays as it is.
  g_track_b_annotation_home.version_name = "kept";
  RefreshTrackBAnnotations();
  EXPECT_EQ(g_track_b_annotation_home.version_name, "kept");

  // The row moves away from under B: looked up again.
  g_playlist.MoveRow(1, 0);
  RefreshTrackBAnnotations();
  EXPECT_EQ(g_track_b_annotation_home.row, 0);
  g_playlist[0].path = "/m/elsewhere.mov";
  RefreshTrackBAnnotations();
  EXPECT_EQ(g_track_b_annotation_home.row, -1);
  EXPECT_EQ(AnnotationRowOfTrack(1), -1);

  PutMovieOnB("");
  RefreshTrackBAnnotations();
  EXPECT_EQ(g_track_b_annotation_home.key, "");
  EXPECT_EQ(g_track_b_annotation_home.identity, "");
}

}  // namespace
