// The loop's drain of strip pictures, with stand-in textures: pictures for a
// row that still holds their clip are filed (with their raw pixels), stale
// ones are dropped and their textures deleted, and late worker pictures give
// way to what is already filed.
#include "playlist/strip_drain.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/sequence_layers.h"
#include "media/sequence_store.h"
#include "playlist/playlist_manager.h"
#include "playlist/row_switch.h"
#include "playlist/strip_textures.h"
#include "playlist/thumbnail_records.h"
#include "playlist/track_b_strip.h"
#include "playlist_test_support.h"

namespace {

// Stands in for the graphics side. Names count up from 100, so next - 100 is the number of
// uploads; live holds the names not yet deleted, and types the pixel type of each upload in order.
struct FakeTextures {
  uint32_t next = 100;
  std::set<uint32_t> live;
  std::vector<int32_t> types;
};
// The hooks reach the current test's fake through this pointer because they capture nothing. It is
// set in SetUp and null again after TearDown.
FakeTextures* g_fake = nullptr;

std::shared_ptr<ThumbnailData> Picture(int32_t row, const std::string& path, int32_t frame, int32_t layer = 0) {
  auto d = std::make_shared<ThumbnailData>();
  d->frame = frame;
  d->width = 2;
  d->height = 1;
  // Two pixels of four channels make 8 values, for the display bytes and the raw floats alike; the
  // sizes have to agree with width and height.
  d->pixels.assign(8, 200);
  d->raw_pixels.assign(8, 0.5f);
  d->raw_width = 2;
  d->raw_height = 1;
  d->row = row;
  d->path = path;
  d->layer = layer;
  return d;
}

TimelineThumbnailResult Result(int32_t track, const std::string& path, int32_t frame, int32_t row) {
  TimelineThumbnailResult r;
  r.path = path;
  r.track = track;
  r.frame = frame;
  r.row = row;
  // Row and frame share one path by default. For a sequence the tests replace item_path with the
  // row's own clip, while path stays the file of that single frame.
  r.item_path = path;
  r.width = 2;
  r.height = 1;
  r.pixels.assign(8, 90);
  r.raw_pixels.assign(8, 0.25f);
  r.raw_width = 2;
  r.raw_height = 1;
  return r;
}

class StripDrain : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = &fake_;
    // Textures can go two ways, through these ops or through the guard's release hook below. Both
    // erase from live, so the count holds whichever way the drain takes.
    SetStripTextureOps({[](int32_t, int32_t, int32_t type, const void*) {
                          const uint32_t t = g_fake->next++;
                          g_fake->live.insert(t);
                          g_fake->types.push_back(type);
                          return t;
                        },
                        [](uint32_t t) { g_fake->live.erase(t); }});
    StripTextures::StripTextureGuard::Instance().SetHooks([](uint32_t t, const std::string&) { g_fake->live.erase(t); }, nullptr);
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist.clear();
    g_current_playlist_idx.store(-1);
    g_active_layer_idx.store(0);
    g_active_layer_idx_b.store(0);
    g_drop_state.store(0);
    std::lock_guard<std::mutex> la(g_thumbnails_mut_a);
    g_thumbnails_a.clear();
  }
  void TearDown() override {
    // The fake ops and the hook go before the rows are cleared, so nothing released by that
    // clearing reaches the fake.
    SetStripTextureOps({});
    StripTextures::StripTextureGuard::Instance().SetHooks(nullptr, nullptr);
    {
      std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
      g_playlist.clear();
    }
    {
      std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
      g_layer_thumbnails_b.clear();
      g_thumbnails_b.clear();
      ClearTrackBRawThumbnails();
    }
    std::lock_guard<std::mutex> lk(g_video_path_mut);
    g_video_path.clear();
    g_video_path_b.clear();
    g_sequence_store_a.Clear();
    g_sequence_store_b.Clear();
    g_current_playlist_idx.store(-1);
    // Comes last, once nothing above can still call a hook that reads it.
    g_fake = nullptr;
  }
  static int AddRow(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist.push_back(pltest::Row(path, false));
    return int(g_playlist.size()) - 1;
  }
  static PlaylistItem RowCopy(int row) {
    PlaylistItem r;
    g_playlist.GetItemCopy(size_t(row), r);
    return r;
  }
  FakeTextures fake_;
};

TEST_F(StripDrain, TrackAPicturesAreFiledOnlyOnTheRowThatStillHoldsTheirClip) {
  const int a = AddRow("/s/a.0001.exr");
  const int b = AddRow("/s/b.0001.exr");
  // Only row a is on screen, so its two pictures should reach the track A view, while row b's
  // frame 3 is filed on the row alone.
  g_current_playlist_idx.store(a);
  thumbnail_queue.queue.enqueue(Picture(a, "/s/a.0001.exr", 0));
  thumbnail_queue.queue.enqueue(Picture(b, "/s/b.0001.exr", 3));
  thumbnail_queue.queue.enqueue(Picture(b, "/s/old.0001.exr", 4));  // row b was relinked since
  thumbnail_queue.queue.enqueue(Picture(7, "/s/a.0001.exr", 5));     // no such row
  auto half = Picture(a, "/s/a.0001.exr", 1);
  half->pixel_type = 5131;
  thumbnail_queue.queue.enqueue(half);
  DrainStripPictures();
  const PlaylistItem ra = RowCopy(a), rb = RowCopy(b);
  ASSERT_EQ(ra.timeline_thumbnails.at(0).size(), 2u);
  ASSERT_EQ(rb.timeline_thumbnails.at(0).size(), 1u);
  EXPECT_EQ(rb.timeline_thumbnails.at(0).count(3), 1u);
  EXPECT_EQ(ra.raw_thumbnails.at(0).count(0), 1u);
  EXPECT_EQ(rb.raw_thumbnails.at(0).count(3), 1u);
  // Five textures made, the two stale ones deleted again.
  EXPECT_EQ(fake_.next - 100, 5u);
  EXPECT_EQ(fake_.live.size(), 3u);
  EXPECT_EQ(fake_.types[4], 5131);  // a half-float picture keeps its samples
  // The row on screen's view follows its strip; the other row's does not show.
  std::lock_guard<std::mutex> lk(g_thumbnails_mut_a);
  EXPECT_EQ(g_thumbnails_a.size(), 2u);
  EXPECT_EQ(g_thumbnails_a.count(3), 0u);
}

TEST_F(StripDrain, AtMostEightPicturesAPass) {
  const int a = AddRow("/s/a.0001.exr");
  // Eleven pictures against a limit of eight: the first pass files 8, and the other 3 wait in the
  // queue for the next one instead of being lost.
  for (int f = 0; f < 11; ++f) thumbnail_queue.queue.enqueue(Picture(a, "/s/a.0001.exr", f));
  DrainStripPictures();
  EXPECT_EQ(RowCopy(a).timeline_thumbnails.at(0).size(), 8u);
  DrainStripPictures();
  EXPECT_EQ(RowCopy(a).timeline_thumbnails.at(0).size(), 11u);
}

TEST_F(StripDrain, TrackBKeepsOnlyPicturesOfItsCurrentClip) {
  {
    // The block frees the mutex before the drain, which has to compare the pictures with this
    // path.
    std::lock_guard<std::mutex> lk(g_video_path_mut);
    g_video_path_b = "/m/b.mov";
  }
  // Track B pictures carry no row (-1); only their path ties them to the clip, and the one from
  // earlier.mov fails that test.
  thumbnail_queue_b.queue.enqueue(Picture(-1, "/m/b.mov", 0));
  thumbnail_queue_b.queue.enqueue(Picture(-1, "/m/b.mov", 1, 2));  // another layer: filed, not shown
  thumbnail_queue_b.queue.enqueue(Picture(-1, "/m/earlier.mov", 2));
  thumbnail_queue_b.queue.enqueue(Picture(-1, "/m/b.mov", 0));  // replaces frame 0's texture
  DrainStripPictures();
  std::lock_guard<std::mutex> lk(g_thumbnails_mut_b);
  ASSERT_EQ(g_layer_thumbnails_b.size(), 2u);
  EXPECT_EQ(g_thumbnails_b.size(), 1u);
  // The view shows the same texture the layer map holds, not a copy, so replacing a frame has to
  // update both.
  EXPECT_EQ(g_thumbnails_b.at(0), g_layer_thumbnails_b.at(0).at(0));
  EXPECT_EQ(g_track_b_raw_thumbnails.clip, "/m/b.mov");
  EXPECT_EQ(g_track_b_raw_thumbnails.layers.at(0).count(0), 1u);
  // Three uploaded, the replaced one freed; the other clip's never uploaded.
  EXPECT_EQ(fake_.next - 100, 3u);
  EXPECT_EQ(fake_.live.size(), 2u);
  EXPECT_EQ(fake_.live.count(g_thumbnails_b.at(0)), 1u);
}

TEST_F(StripDrain, WorkerResultsForTheRowOnScreenAndLatePicturesGiveWay) {
  const int a = AddRow("/s/a.0001.exr");
  const int other = AddRow("/s/b.0001.exr");
  g_current_playlist_idx.store(a);
  // A frame number is an index into this list, so 0001 is frame 0 and 0003 is frame 2. That is how
  // a result whose file does not belong to its frame can be told apart.
  g_sequence_store_a.Install({"/s/a.0001.exr", "/s/a.0002.exr", "/s/a.0003.exr"});
  // Frame 1 is already filed, made from RAM.
  thumbnail_queue.queue.enqueue(Picture(a, "/s/a.0001.exr", 1));
  DrainStripPictures();
  const uint32_t from_ram = RowCopy(a).timeline_thumbnails.at(0).at(1);

  TimelineThumbnailResult late = Result(0, "/s/a.0002.exr", 1, a);
  late.item_path = "/s/a.0001.exr";
  // Frame 1 already has a picture, and with this flag set the late one gives way instead of
  // replacing it.
  late.drop_if_late = true;
  TimelineThumbnailResult fresh = Result(0, "/s/a.0003.exr", 2, a);
  fresh.item_path = "/s/a.0001.exr";
  TimelineThumbnailResult wrong_file = Result(0, "/s/a.0001.exr", 2, a);  // not frame 2's file
  wrong_file.item_path = "/s/a.0001.exr";
  // Names a row that is not on screen and whose clip differs from the result's, so that row must
  // stay without pictures.
  TimelineThumbnailResult other_row = Result(0, "/s/a.0003.exr", 2, other);
  TimelineThumbnailResult failed = Result(0, "/s/a.0003.exr", 0, a);
  failed.failed = true;
  for (auto* r : {&late, &fresh, &wrong_file, &other_row, &failed}) timeline_thumbnail_result_queue.push(std::move(*r));
  DrainStripPictures();
  const PlaylistItem ra = RowCopy(a);
  EXPECT_EQ(ra.timeline_thumbnails.at(0).at(1), from_ram);
  ASSERT_EQ(ra.timeline_thumbnails.at(0).count(2), 1u);
  EXPECT_EQ(ra.timeline_thumbnails.at(0).count(0), 0u);
  EXPECT_EQ(ra.raw_thumbnails.at(0).count(2), 1u);
  EXPECT_TRUE(RowCopy(other).timeline_thumbnails.empty());
  // Only the fresh result made a texture beside the RAM one.
  EXPECT_EQ(fake_.next - 100, 2u);
  std::lock_guard<std::mutex> lk(g_thumbnails_mut_a);
  EXPECT_EQ(g_thumbnails_a.at(2), ra.timeline_thumbnails.at(0).at(2));
}

TEST_F(StripDrain, ALayerSwitchShowsTheNewLayersStripAndKeepsTheOld) {
  const int a = AddRow("/s/a.0001.exr");
  g_current_playlist_idx.store(a);
  thumbnail_queue.queue.enqueue(Picture(a, "/s/a.0001.exr", 0, 0));
  thumbnail_queue.queue.enqueue(Picture(a, "/s/a.0001.exr", 4, 1));
  DrainStripPictures();
  // The switch changes only what the view shows. Frame 4 of layer 1 replaces frame 0 there, while
  // the row keeps the strips of both layers and neither texture is deleted, so going back needs no
  // new pictures.
  SwapStripThumbnails(0, 0, 1);
  {
    std::lock_guard<std::mutex> lk(g_thumbnails_mut_a);
    ASSERT_EQ(g_thumbnails_a.size(), 1u);
    EXPECT_EQ(g_thumbnails_a.count(4), 1u);
  }
  EXPECT_EQ(RowCopy(a).timeline_thumbnails.at(0).size(), 1u);
  EXPECT_EQ(fake_.live.size(), 2u);
}

}  // namespace
