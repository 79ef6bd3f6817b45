// Track B's strip: which displaced textures may go, the raw store following
// the clip, and the movie job on real movies.
#include "playlist/track_b_strip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app/core/app_state.h"
#include "color/input_space_detect.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "playlist/strip_drain.h"
#include "playlist/strip_pregen.h"
#include "playlist/thumbnail_pixels.h"
#include "playlist/thumbnail_records.h"
#include "playlist_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The result is sorted, free of duplicates and without 0. Of the input, 5, 6 and 9 are still in
// the layer map and 7 is in the view; 8 appears twice but is returned once, as a second release of
// the same texture would be wrong. That leaves 3, 8 and 12.
TEST(TrackBStrip, OnlyTexturesNeitherMapHoldsAreFreed) {
  const std::map<int32_t, std::map<int32_t, uint32_t>> layers = {{0, {{0, 5u}, {1, 6u}}}, {2, {{0, 9u}}}};
  const std::map<int32_t, uint32_t> view = {{3, 7u}};
  EXPECT_EQ(StripTextures::TrackBDisplacedToFree({8, 5, 0, 12, 8, 7, 9, 6, 3}, layers, view),
            (std::vector<uint32_t>{3, 8, 12}));
  EXPECT_TRUE(StripTextures::TrackBDisplacedToFree({}, layers, view).empty());
}

TEST(TrackBStrip, RawPicturesBelongToOneClipAndMustMatchTheirSize) {
  // The raw store is shared state under this mutex, so the test holds it for all its direct reads
  // and writes.
  std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
  ClearTrackBRawThumbnails();
  StoreTrackBRawThumbnail("/b/one.mov", 0, 4, std::vector<float>(2 * 1 * 4, 0.5f), 2, 1);
  StoreTrackBRawThumbnail("/b/one.mov", 1, 5, std::vector<float>(2 * 1 * 4, 0.5f), 2, 1);
  EXPECT_EQ(g_track_b_raw_thumbnails.layers.size(), 2u);
  // The refusal counter runs on across tests, so only its increase is compared.
  const int64_t refused = g_raw_thumbnail_refusals.load();
  // A 2 x 1 RGBA picture needs 8 floats; 7 are refused and counted, and nothing is stored for
  // frame 6.
  StoreTrackBRawThumbnail("/b/one.mov", 0, 6, std::vector<float>(7, 0.5f), 2, 1);
  EXPECT_EQ(g_raw_thumbnail_refusals.load(), refused + 1);
  EXPECT_EQ(g_track_b_raw_thumbnails.layers[0].count(6), 0u);
  // Another clip starts the store afresh.
  StoreTrackBRawThumbnail("/b/two.mov", 0, 1, std::vector<float>(4, 0.25f), 1, 1);
  EXPECT_EQ(g_track_b_raw_thumbnails.clip, "/b/two.mov");
  // Checked before the layer is indexed, because operator[] on a map would create a missing layer
  // 0 and hide the fault.
  ASSERT_EQ(g_track_b_raw_thumbnails.layers.size(), 1u);
  EXPECT_EQ(g_track_b_raw_thumbnails.layers[0].size(), 1u);
  ClearTrackBRawThumbnails();
  EXPECT_TRUE(g_track_b_raw_thumbnails.layers.empty());
}

// Wide pictures are kept 160 wide; the byte cap refuses new frames only.
TEST(TrackBStrip, RawPicturesAreKeptNarrowAndWithinTheByteCap) {
  std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
  struct Case {
    int32_t w, h, want_w, want_h;
  };
  // Heights follow the width down to 160 but never reach 0: 161 x 1 would give 0.99 and 1000 x 3
  // would give 0.48, and both are kept one row tall. Pictures of 160 or less keep their size.
  for (const Case& c : {Case{320, 180, 160, 90}, Case{100, 50, 100, 50}, Case{161, 1, 160, 1}, Case{1000, 3, 160, 1},
                        Case{160, 90, 160, 90}}) {
    ClearTrackBRawThumbnails();
    std::vector<float> px(size_t(c.w) * c.h * 4);
    // A varying pattern, so that the comparison of unscaled pictures below would notice moved or
    // altered values, which a flat colour would not show.
    for (size_t i = 0; i < px.size(); ++i) px[i] = float(i % 97);
    StoreTrackBRawThumbnail("/b/wide.mov", 0, 0, px, c.w, c.h);
    const auto& kept = g_track_b_raw_thumbnails.layers[0][0];
    EXPECT_EQ(kept.width, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(kept.height, c.want_h) << c.w << "x" << c.h;
    EXPECT_EQ(kept.pixels.size(), size_t(c.want_w) * c.want_h * 4);
    // The running total counts bytes, not floats: a kept 160 x 90 picture adds 160 * 90 * 4 * 4 =
    // 230400.
    EXPECT_EQ(g_track_b_raw_thumbnails.bytes, kept.pixels.size() * sizeof(float));
    if (c.w == c.want_w) {
      EXPECT_EQ(kept.pixels, px);
    }
  }

  // An empty clip name keeps nothing.
  ClearTrackBRawThumbnails();
  StoreTrackBRawThumbnail("", 0, 0, std::vector<float>(4, 1.0f), 1, 1);
  EXPECT_TRUE(g_track_b_raw_thumbnails.layers.empty());

  // Fill up to just below the cap with one big picture, then: a new frame is
  // refused, a replacement of the kept one is stored and the total follows it.
  ClearTrackBRawThumbnails();
  // One row of 160 RGBA float pixels takes 2560 bytes. Rounding down leaves at least 64 and at
  // most 2623 bytes free, far too little for the 230400 of a 160 x 90 picture.
  const int32_t rows = int32_t((kTrackBRawMaxBytes - 64) / (160 * 4 * sizeof(float)));
  StoreTrackBRawThumbnail("/b/full.mov", 0, 0, std::vector<float>(size_t(160) * rows * 4, 0.5f), 160, rows);
  const uint64_t full = g_track_b_raw_thumbnails.bytes;
  ASSERT_EQ(full, uint64_t(160) * rows * 4 * sizeof(float));
  StoreTrackBRawThumbnail("/b/full.mov", 0, 1, std::vector<float>(size_t(160) * 90 * 4, 0.5f), 160, 90);
  EXPECT_EQ(g_track_b_raw_thumbnails.layers[0].count(1), 0u);
  // A refusal in a layer not seen before must not leave an empty layer entry behind.
  StoreTrackBRawThumbnail("/b/full.mov", 3, 1, std::vector<float>(size_t(160) * 90 * 4, 0.5f), 160, 90);
  EXPECT_EQ(g_track_b_raw_thumbnails.layers.count(3), 0u);
  EXPECT_EQ(g_track_b_raw_thumbnails.bytes, full);
  // Replacing frame 0 gives back the bytes of the big picture, so the total drops to those of the
  // new one alone.
  StoreTrackBRawThumbnail("/b/full.mov", 0, 0, std::vector<float>(size_t(160) * 90 * 4, 0.25f), 160, 90);
  EXPECT_EQ(g_track_b_raw_thumbnails.layers[0][0].height, 90);
  EXPECT_EQ(g_track_b_raw_thumbnails.bytes, uint64_t(160) * 90 * 4 * sizeof(float));
  // With room again a new frame is kept.
  StoreTrackBRawThumbnail("/b/full.mov", 0, 1, std::vector<float>(size_t(160) * 90 * 4, 0.5f), 160, 90);
  EXPECT_EQ(g_track_b_raw_thumbnails.layers[0].count(1), 1u);
  ClearTrackBRawThumbnails();
  EXPECT_EQ(g_track_b_raw_thumbnails.bytes, 0u);
}

// Runs strip jobs on movies made with ffmpeg. The jobs work in the background and hand over
// pictures through thumbnail_queue_b, so each test must start and end with that queue empty and no
// job alive.
class TrackBMovieJob : public ::testing::Test {
 protected:
  void SetUp() override {
    was_running_ = g_application_running.exchange(true);
    was_resolved_ = g_track_b_color_space_resolved.exchange(true);
    g_is_playing_state.store(false);
    Drain();
  }
  void TearDown() override {
    // Jobs have to end before the globals they depend on are put back; the final drain then also
    // catches their last pictures.
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (StripJobsAlive() > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(StripJobsAlive(), 0);
    SetTrackBMovie("");
    g_application_running.store(was_running_);
    g_track_b_color_space_resolved.store(was_resolved_);
    Drain();
  }
  static void Drain() {
    std::shared_ptr<ThumbnailData> d;
    while (thumbnail_queue_b.try_pop(d)) {
    }
  }
  static void SetTrackBMovie(const std::string& path) {
    std::lock_guard<std::mutex> lk(g_video_path_mut);
    g_video_path_b = path;
  }
  std::string dir_ = pltest::TestDir();
  // Returns an empty path when ffmpeg fails, for the caller to assert on. The colour source has no
  // end of its own, so the frame count is what stops it. Up to 30 frames the colours stay in
  // range: N = 29 gives red 223 and green 85.
  std::string Movie(const std::string& name, const std::string& size, int frames) {
    const std::string out = dir_ + "/" + name;
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=black:s=" + size +
                            ":r=24 -vf \"format=rgb24,geq=r='20+7*N':g='230-5*N':b='60'\" -frames:v " +
                            std::to_string(frames) + " -c:v ffv1 -pix_fmt bgr0 '" + out + "'";
    return std::system(cmd.c_str()) == 0 ? out : std::string();
  }
  // Collects pictures by frame number until the jobs are done or 60 seconds have passed. A frame
  // delivered twice keeps its later picture.
  static std::map<int32_t, std::shared_ptr<ThumbnailData>> RunToEnd() {
    std::map<int32_t, std::shared_ptr<ThumbnailData>> got;
    const auto until = Clock::now() + std::chrono::seconds(60);
    std::shared_ptr<ThumbnailData> d;
    for (;;) {
      // Read before the queue is emptied. The other way round, a job could push its last picture
      // and end between the two steps, and that picture would be lost.
      const bool alive = StripJobsAlive() > 0;
      while (thumbnail_queue_b.try_pop(d)) got[d->frame] = d;
      if (!alive || Clock::now() > until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
  }
  bool was_running_ = false, was_resolved_ = false;
};

TEST_F(TrackBMovieJob, EveryFrameOfAShortMovieInItsOwnColour) {
  const std::string movie = Movie("b.mkv", "320x180", 30);
  ASSERT_FALSE(movie.empty());
  // Track B has to show the movie before the job starts, as a job for a clip it does not show
  // delivers nothing.
  SetTrackBMovie(movie);
  const int64_t generation = g_regrade_generation_b.load();
  StartTrackBMovieStripJob(movie);
  const auto got = RunToEnd();
  ASSERT_EQ(got.size(), 30u);
  for (int f = 0; f < 30; ++f) {
    const auto& d = got.at(f);
    EXPECT_EQ(d->row, -1);
    EXPECT_EQ(d->path, movie);
    EXPECT_EQ(d->generation, generation);
    EXPECT_EQ(d->raw_width, 160);
    // Decoded at an eighth, 40 x 22 (even sizes): 160 x 88.
    EXPECT_EQ(d->raw_height, 88);
    ASSERT_EQ(d->raw_pixels.size(), size_t(160) * 88 * 4);
    // Centre pixel of the 160 x 88 picture, row 44 and column 80. Neighbouring frames differ by 7
    // in red and 5 in green, so a tolerance of 3 still tells them apart.
    const size_t mid = (size_t(44) * 160 + 80) * 4;
    EXPECT_NEAR(d->raw_pixels[mid] * 255.0f, 20 + 7 * f, 3) << f;
    EXPECT_NEAR(d->raw_pixels[mid + 1] * 255.0f, 230 - 5 * f, 3) << f;
  }
}

TEST_F(TrackBMovieJob, ANewJobTakesOverUnderANewGenerationAndTheDrainDropsOlderPictures) {
  const std::string movie = Movie("regen.mkv", "320x180", 30);
  ASSERT_FALSE(movie.empty());
  SetTrackBMovie(movie);
  StartTrackBMovieStripJob(movie);
  const int64_t first = g_track_b_strip_generation.load();
  // Started without waiting for the first job, so that the two can overlap and the takeover is put
  // to the test.
  StartTrackBMovieStripJob(movie);
  const int64_t second = g_track_b_strip_generation.load();
  EXPECT_EQ(second, first + 1);
  // Every picture carries the clip and a generation; the newest job makes
  // the whole strip; the old one stopped early, at most one picture in.
  std::map<int32_t, int> newest, older;
  const auto until = Clock::now() + std::chrono::seconds(60);
  std::shared_ptr<ThumbnailData> d;
  for (;;) {
    const bool alive = StripJobsAlive() > 0;
    while (thumbnail_queue_b.try_pop(d)) {
      EXPECT_EQ(d->path, movie);
      ASSERT_TRUE(d->strip_generation == first || d->strip_generation == second) << d->strip_generation;
      // Counts the picture in the map of the job that made it, so the two jobs can be judged
      // separately even for the same frame.
      ++(d->strip_generation == second ? newest : older)[d->frame];
    }
    if (!alive || Clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(newest.size(), 30u);
  EXPECT_LE(older.size(), 1u);
  // The drain drops a picture of an older generation and keeps the current.
  uint32_t uploads = 0;
  SetStripTextureOps({[&](int32_t, int32_t, int32_t, const void*) { return ++uploads + 900; }, [](uint32_t) {}});
  // Two rows of 160 RGBA pixels for frame 5, tagged with the first job's generation. The same
  // picture tagged with the second is uploaded below, so the generation alone makes the
  // difference.
  EnqueueTrackBVideoThumbnail(std::vector<uint8_t>(160 * 4 * 2, 100), 2, 5, movie, first);
  DrainStripPictures();
  EXPECT_EQ(uploads, 0u);
  EnqueueTrackBVideoThumbnail(std::vector<uint8_t>(160 * 4 * 2, 100), 2, 5, movie, second);
  DrainStripPictures();
  EXPECT_EQ(uploads, 1u);
  SetStripTextureOps({});
  std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
  // Empties the strip and the raw store, so that the made-up texture and its picture do not reach
  // later tests.
  ReleaseTrackBStripTextures();
  ClearTrackBRawThumbnails();
}

TEST_F(TrackBMovieJob, NothingForAMovieTrackBNoLongerShowsOrCannotOpen) {
  const std::string movie = Movie("gone.mkv", "320x180", 10);
  ASSERT_FALSE(movie.empty());
  // The movie exists and can be read; only the differing path in Track B keeps the job from
  // delivering.
  SetTrackBMovie(dir_ + "/other.mov");
  StartTrackBMovieStripJob(movie);
  EXPECT_TRUE(RunToEnd().empty());
  // Here Track B does show the requested path, so the empty result comes from the file that cannot
  // be opened.
  SetTrackBMovie(movie + ".missing");
  StartTrackBMovieStripJob(movie + ".missing");
  EXPECT_TRUE(RunToEnd().empty());
}

// Scaled to 160 wide, 400 x 2 would be 0.8 rows tall, which rounds down to 0. Such a movie yields
// no pictures at all, and its job still ends normally.
TEST_F(TrackBMovieJob, APictureFarWiderThanTallMakesNoThumbnail) {
  // At an eighth of its size 400 x 2: 160 times wider than tall, height 0.
  const std::string movie = Movie("wide.mkv", "3200x20", 4);
  ASSERT_FALSE(movie.empty());
  SetTrackBMovie(movie);
  StartTrackBMovieStripJob(movie);
  EXPECT_TRUE(RunToEnd().empty());
  // The same picture one row tall would have been kept.
  EnqueueTrackBVideoThumbnail(std::vector<uint8_t>(160 * 4, 128), 1, 3, movie);
  // The buffer is as large as for frame 3, so the height of 0 is what gets this one refused.
  EnqueueTrackBVideoThumbnail(std::vector<uint8_t>(160 * 4, 128), 0, 4, movie);
  std::shared_ptr<ThumbnailData> d;
  ASSERT_TRUE(thumbnail_queue_b.try_pop(d));
  EXPECT_EQ(d->frame, 3);
  EXPECT_FALSE(thumbnail_queue_b.try_pop(d));
}

}  // namespace
