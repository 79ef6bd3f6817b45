// Track B's strip graded again from its kept raw pictures: the grade change
// that marks it, the debounced dispatch, and the results that reach (or miss)
// the strip's textures.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "color/input_space_detect.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "playlist/playlist_manager.h"
#include "playlist/strip_drain.h"
#include "playlist/strip_pregen.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"
#include "playlist/thumbnail_regrade.h"
#include "playlist/thumbnail_textures.h"
#include "playlist/track_b_strip.h"

namespace {

const std::string kClip = "/b/clip.mov";

void SetTrackBMovie(const std::string& path) {
  std::lock_guard<std::mutex> lk(g_video_path_mut);
  g_video_path_b = path;
}

std::vector<ThumbnailRegradeJob> TakeJobs() {
  std::vector<ThumbnailRegradeJob> out;
  ThumbnailRegradeJob j;
  while (thumbnail_regrade_queue.try_dequeue(j)) out.push_back(std::move(j));
  return out;
}

// A 2 x 1 mid-grey raw picture.
// Two opaque grey pixels.
std::vector<float> Grey() { return {0.25f, 0.25f, 0.25f, 1.0f, 0.25f, 0.25f, 0.25f, 1.0f}; }

GradingParams g_b_grade;

// Track B shows kClip; its strip keeps raw pictures at layer 0 frames 0, 1
// and 2 (2 has no texture) and layer 1 frame 0.
class TrackBRegrade : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetThumbnailRegradeStateForTests();
    TakeJobs();
    was_resolved_ = g_track_b_color_space_resolved.exchange(true);
    g_b_grade = GradingParams();
    StripPreGenEnvironment env;
    env.track_b_grade = [] { return g_b_grade; };
    SetStripPreGenEnvironment(std::move(env));
    SetTrackBMovie(kClip);
    std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
    ClearTrackBRawThumbnails();
    g_layer_thumbnails_b = {{0, {{0, 11u}, {1, 12u}}}, {1, {{0, 21u}}}};
    g_thumbnails_b = g_layer_thumbnails_b[0];
    for (auto [layer, frame] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}})
      StoreTrackBRawThumbnail(kClip, layer, frame, Grey(), 2, 1);
    ThumbnailTextureOps ops;
    ops.replace = [this](uint32_t tex, int32_t w, int32_t h, const uint8_t* px) {
      replaced_[tex] = std::vector<uint8_t>(px, px + size_t(w) * size_t(h) * 4);
      return true;
    };
    SetThumbnailTextureOps(std::move(ops));
  }
  void TearDown() override {
    SetThumbnailTextureOps({});
    SetStripPreGenEnvironment({});
    SetTrackBMovie("");
    {
      std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
      ClearTrackBRawThumbnails();
      g_layer_thumbnails_b.clear();
      g_thumbnails_b.clear();
    }
    g_track_b_color_space_resolved.store(was_resolved_);
    ResetThumbnailRegradeStateForTests();
    TakeJobs();
  }
  // Track B's grade becomes `exposure` and the strip is dispatched at `now`.
  std::vector<ThumbnailRegradeJob> ChangeAndDispatch(float exposure, double now) {
    g_b_grade.exposure = exposure;
    EXPECT_TRUE(MarkTrackBRegradeFromGrade(g_b_grade));
    EXPECT_GT(DispatchTrackBRegrade(now), 0);
    return TakeJobs();
  }
  static std::vector<ThumbnailRegradeResult> Regrade(std::vector<ThumbnailRegradeJob> jobs) {
    std::vector<ThumbnailRegradeResult> out;
    for (auto& j : jobs) {
      ThumbnailRegradeResult r;
      if (RegradeJob(std::move(j), RegradeGenerationsNow(), r)) out.push_back(std::move(r));
    }
    return out;
  }
  std::map<uint32_t, std::vector<uint8_t>> replaced_;
  bool was_resolved_ = false;
};

TEST_F(TrackBRegrade, OnlyARealGradeChangeMarksTheStrip) {
  // The first grade seen is the one the strip was made with.
  EXPECT_FALSE(MarkTrackBRegradeFromGrade(g_b_grade));
  EXPECT_FALSE(MarkTrackBRegradeFromGrade(g_b_grade));
  GradingParams g = g_b_grade;
  g.mask = 2;  // a channel view is no grade
  EXPECT_FALSE(MarkTrackBRegradeFromGrade(g));
  EXPECT_FALSE(g_regrade_b_dirty);
  g.exposure = 1.0f;
  EXPECT_TRUE(MarkTrackBRegradeFromGrade(g));
  EXPECT_TRUE(g_regrade_b_dirty);
  // Noted: the same grade again is no change.
  g_regrade_b_dirty = false;
  EXPECT_FALSE(MarkTrackBRegradeFromGrade(g));
  EXPECT_EQ(DispatchTrackBRegrade(1.0), 0);
}

TEST_F(TrackBRegrade, DispatchQueuesEveryKeptPictureThatHasATextureUnderANewGeneration) {
  MarkTrackBRegradeFromGrade(g_b_grade);
  const int64_t before = g_regrade_generation_b.load();
  const auto jobs = ChangeAndDispatch(1.5f, 5.0);
  EXPECT_EQ(g_regrade_generation_b.load(), before + 1);
  EXPECT_FALSE(g_regrade_b_dirty);
  std::set<std::tuple<int32_t, int32_t, uint32_t>> seen;
  for (const auto& j : jobs) {
    EXPECT_EQ(j.kind, ThumbnailRegradeKind::TrackB);
    EXPECT_EQ(j.generation, before + 1);
    EXPECT_EQ(j.path, kClip);
    EXPECT_EQ(j.row, -1);
    EXPECT_EQ(j.item.grading.exposure, 1.5f);
    EXPECT_EQ(j.raw_width, 2);
    EXPECT_EQ(j.raw_height, 1);
    EXPECT_EQ(j.raw_pixels, Grey());
    seen.insert({j.layer, j.frame, j.texture});
  }
  EXPECT_EQ(seen, (std::set<std::tuple<int32_t, int32_t, uint32_t>>{{0, 0, 11u}, {0, 1, 12u}, {1, 0, 21u}}));
  EXPECT_EQ(jobs.size(), 3u);

  // A second change 0.05 s later waits for the 0.08 s since the first.
  g_b_grade.exposure = 2.0f;
  ASSERT_TRUE(MarkTrackBRegradeFromGrade(g_b_grade));
  EXPECT_EQ(DispatchTrackBRegrade(5.05), 0);
  EXPECT_TRUE(TakeJobs().empty());
  EXPECT_EQ(DispatchTrackBRegrade(5.08), 3);
  EXPECT_EQ(g_regrade_generation_b.load(), before + 2);
}

TEST_F(TrackBRegrade, ResultsReplaceTheStripTexturesWithTheNewGrade) {
  MarkTrackBRegradeFromGrade(g_b_grade);
  auto results = Regrade(ChangeAndDispatch(1.5f, 1.0));
  ASSERT_EQ(results.size(), 3u);
  const RegradeGenerations now = RegradeGenerationsNow();
  PlaylistManager store;
  for (auto& r : results) EXPECT_TRUE(AcceptRegradeResult(store, now, std::move(r)));
  ASSERT_EQ(replaced_.size(), 3u);
  // What the strip showed before: the same raw picture, ungraded.
  PlaylistItem plain = TrackBThumbnailItem(kClip);
  plain.grading = GradingParams();
  int32_t w = 2, h = 1;
  std::vector<uint8_t> before;
  ASSERT_TRUE(ProcessThumbnailPixels(Grey(), w, h, plain, before));
  for (uint32_t tex : {11u, 12u, 21u}) {
    ASSERT_EQ(replaced_.count(tex), 1u) << tex;
    EXPECT_GT(int(replaced_[tex][0]), int(before[0]) + 20) << tex;
  }
}

TEST_F(TrackBRegrade, OutdatedResultsAreDropped) {
  MarkTrackBRegradeFromGrade(g_b_grade);
  auto first = Regrade(ChangeAndDispatch(1.5f, 1.0));
  ASSERT_EQ(first.size(), 3u);
  PlaylistManager store;

  // A newer change was dispatched: the first generation's results are stale.
  auto second = Regrade(ChangeAndDispatch(-1.0f, 2.0));
  ASSERT_EQ(second.size(), 3u);
  for (auto& r : first) EXPECT_FALSE(AcceptRegradeResult(store, RegradeGenerationsNow(), std::move(r)));
  EXPECT_TRUE(replaced_.empty());

  // Current generation, but the strip moved on under some of them.
  {
    std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
    g_layer_thumbnails_b[0][1] = 99u;  // frame 1 got a new texture
    g_layer_thumbnails_b[1].erase(0);  // layer 1 frame 0 is gone
  }
  for (auto& r : second) AcceptRegradeResult(store, RegradeGenerationsNow(), std::move(r));
  EXPECT_EQ(replaced_.size(), 1u);
  EXPECT_EQ(replaced_.count(11u), 1u);

  // Track B shows another clip: nothing of the old one is applied.
  replaced_.clear();
  auto third = Regrade(ChangeAndDispatch(0.5f, 3.0));
  ASSERT_FALSE(third.empty());
  SetTrackBMovie("/b/other.mov");
  for (auto& r : third) EXPECT_FALSE(AcceptRegradeResult(store, RegradeGenerationsNow(), std::move(r)));
  EXPECT_TRUE(replaced_.empty());
}

TEST_F(TrackBRegrade, AStripPictureOfAnOlderGenerationMarksTheStrip) {
  uint32_t next = 500;
  SetStripTextureOps({[&next](int32_t, int32_t, int32_t, const void*) { return next++; }, [](uint32_t) {}});
  auto picture = [](int64_t generation, int32_t frame) {
    auto d = std::make_shared<ThumbnailData>();
    d->frame = frame;
    d->width = 2;
    d->height = 1;
    d->pixels.assign(2 * 1 * 4, 128);
    d->raw_pixels = Grey();
    d->raw_width = 2;
    d->raw_height = 1;
    d->pixel_type = 5121;
    d->row = -1;
    d->path = kClip;
    d->layer = 0;
    d->generation = generation;
    return d;
  };
  const int64_t current = g_regrade_generation_b.load();
  thumbnail_queue_b.push(picture(current, 5));
  DrainStripPictures();
  EXPECT_FALSE(g_regrade_b_dirty);
  thumbnail_queue_b.push(picture(current - 1, 6));
  DrainStripPictures();
  EXPECT_TRUE(g_regrade_b_dirty);
  {
    std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
    // Shown all the same, and kept for the regrade it asked for.
    EXPECT_NE(TrackBStripTexture(0, 6), 0u);
    EXPECT_EQ(g_track_b_raw_thumbnails.layers[0].count(6), 1u);
  }
  EXPECT_EQ(DispatchTrackBRegrade(1.0), 5);
  SetStripTextureOps({});
}

}  // namespace
