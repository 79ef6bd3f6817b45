// Track B's clip: a movie or the sequence of a frame goes on B and turns
// compare on, the old clip's frames are cleared unless track A or a row
// still shows them, a sequence that is also a row reads that row's frames,
// and emptying B lets go of everything and unpins it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/compare/track_b_media.h"
#include "media/decode_workers.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/sequence_store.h"
#include "media/track_b_keys.h"
#include "playlist/playlist_manager.h"

namespace {

namespace fs = std::filesystem;

class TrackBMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs them side by side.
    dir_ = std::string(VP_BINARY_DIR) + "/tests/track-b-media/" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int f = 1; f <= 3; ++f) {
      std::ofstream(dir_ + "/shot.000" + std::to_string(f) + ".png", std::ios::binary) << "same size";
    }
    g_playlist.clear();
    EmptyTrackB(cache_, {});
  }
  void TearDown() override {
    EmptyTrackB(cache_, {});
    g_playlist.clear();
  }

  void Put(const std::string& clip, int frames) {
    for (int f = 0; f < frames; ++f) {
      SharedFrame fr = MakeFrame();
      fr->id = FrameID(clip, f, 0);
      fr->byte_count = 4;
      fr->state = 2;
      cache_.put(fr->id, fr);
    }
  }
  void AddRow(const std::string& path, bool movie) {
    PlaylistItem row;
    row.path = path;
    row.is_video = movie;
    g_playlist.push_back(row);
  }
  std::string Frame(int f) const { return dir_ + "/shot.000" + std::to_string(f) + ".png"; }

  std::string dir_;
  RAMCache cache_{1 << 20, nullptr};
  std::vector<bool> ab_;
  std::function<void(bool)> ab_mode_ = [this](bool on) { ab_.push_back(on); };
};

TEST_F(TrackBMedia, MovieThenSequenceThenEmpty) {
  EXPECT_FALSE(TrackBHoldsClip());
  PutPathOnTrackB("/shots/b_v002.MOV", cache_, ab_mode_);
  EXPECT_TRUE(g_is_video_b.load());
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    EXPECT_EQ(g_video_path_b, "/shots/b_v002.MOV");
  }
  EXPECT_TRUE(g_sequence_store_b.Empty());
  EXPECT_TRUE(TrackBHoldsClip());

  // Frames of the movie, and a request that must not survive the change.
  Put("/shots/b_v002.MOV", 3);
  {
    std::lock_guard<std::mutex> lock(g_req_mut_b);
    g_requested_frames_b.insert(RequestKey{});
  }
  PutPathOnTrackB(Frame(2), cache_, ab_mode_);
  EXPECT_TRUE(cache_.get_cached_frames("/shots/b_v002.MOV", 0).empty()) << "no row shows the old movie";
  EXPECT_FALSE(g_is_video_b.load());
  {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    EXPECT_TRUE(g_video_path_b.empty());
  }
  ASSERT_EQ(g_sequence_store_b.Size(), 3u) << "the whole sequence of the frame given";
  EXPECT_NE(g_sequence_store_b.First().find("shot.0001.png"), std::string::npos);
  EXPECT_TRUE(TrackBHoldsClip());
  {
    std::lock_guard<std::mutex> lock(g_req_mut_b);
    EXPECT_TRUE(g_requested_frames_b.empty());
  }

  g_track_b_pinned.store(true);
  Put(TrackBSequenceClipKeyOr(""), 2);
  EmptyTrackB(cache_, ab_mode_);
  EXPECT_FALSE(TrackBHoldsClip());
  EXPECT_FALSE(g_track_b_pinned.load());
  EXPECT_EQ(g_video_total_frames_b.load(), 0);
  EXPECT_EQ(ab_, (std::vector<bool>{true, true, false}));
}

TEST_F(TrackBMedia, FramesOfRowsAndTrackAStay) {
  AddRow("/shots/a_v001.mov", true);
  Put("/shots/a_v001.mov", 2);
  PutPathOnTrackB("/shots/a_v001.mov", cache_, ab_mode_);
  EXPECT_TRUE(TrackBFramesStay("/shots/a_v001.mov"));
  EXPECT_FALSE(TrackBFramesStay("/shots/other.mov"));
  EXPECT_FALSE(TrackBFramesStay(""));
  PutPathOnTrackB("/shots/c.mov", cache_, ab_mode_);
  EXPECT_EQ(cache_.get_cached_frames("/shots/a_v001.mov", 0).size(), 2u) << "a playlist row still shows it";
  Put("/shots/c.mov", 1);
  EmptyTrackB(cache_, ab_mode_);
  EXPECT_TRUE(cache_.get_cached_frames("/shots/c.mov", 0).empty());
  EXPECT_EQ(cache_.get_cached_frames("/shots/a_v001.mov", 0).size(), 2u);
}

TEST_F(TrackBMedia, ASequenceThatIsARowReadsTheRowsFrames) {
  AddRow(Frame(1), false);
  PutPathOnTrackB(Frame(1), cache_, ab_mode_);
  const std::string key = TrackBSequenceClipKeyOr("");
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(cache_.shared_from(key), FrameID(Frame(1), 0).path);
  // Another sequence that no row shows forgets the sharing.
  fs::create_directories(dir_ + "/other");
  std::ofstream(dir_ + "/other/x.0001.png", std::ios::binary) << "x";
  PutPathOnTrackB(dir_ + "/other/x.0001.png", cache_, ab_mode_);
  EXPECT_EQ(cache_.shared_from(key), "") << "the old key is no longer shared";
  EXPECT_EQ(cache_.shared_from(TrackBSequenceClipKeyOr("")), "");
}

}  // namespace
